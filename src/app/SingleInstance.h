// One window per data folder: the first start holds a lock file there and listens on a local
// socket; a later start asks it to come to the front and ends.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

class TSingleInstance : public QObject {
public:
    explicit TSingleInstance(const QString& DataFolder);
    ~TSingleInstance() override;

    // True when this process is the first: it holds the lock and answers later starts.
    bool Claim();
    // After a refused Claim: true when the running window was asked to come to the front and said so.
    bool Raised() const { return FRaised; }
    // Runs in the first process when a later start asks for the window.
    std::function<void()> OnActivate;

    // The text a later start shows when the running window could not be asked.
    static QString AlreadyRunningText() { return QStringLiteral("Программа уже запущена."); }

private:
    bool AskRunning();

    QString FLockPath;
    QString FServerName;
    std::unique_ptr<QLockFile> FLock;
    QLocalServer* FServer = nullptr;
    bool FRaised = false;
};
