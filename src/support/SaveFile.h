// A file that is saved whole or not at all. Over a regular file, or where nothing stands yet, the
// data goes beside the target under a temporary name and replaces it on commit, so a failed save
// leaves the old file as it was. What else already stands under the name (a device, a pipe) cannot
// be replaced by a file: it is written straight into, and a write it refuses is reported.
#pragma once

#include <QIODevice>
#include <QString>
#include <memory>

class TSaveFile : public QIODevice {
public:
    explicit TSaveFile(const QString& name);
    ~TSaveFile() override;

    // True when Path names something that is written straight into instead of being replaced.
    static bool WritesStraight(const QString& path);

    QString fileName() const { return FName; }
    bool open(OpenMode mode) override;
    // Completes the save; false and errorString() when any write or the replacing failed.
    bool commit();
    // Drops what was written (a regular target stays as it was).
    void cancelWriting();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    QString FName;
    std::unique_ptr<QIODevice> FTarget;
    bool FStraight = false;
    bool FWriteFailed = false;
};
