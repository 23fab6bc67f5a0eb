// The program's log: one time-stamped line per message, Windows-1251 text with CR LF line ends,
// in a file per day under "Logs" in the data folder (or one fixed file in the simple mode).
#pragma once

#include <QString>
#include <mutex>

class TVekLogFile {
public:
    // Prefix: the program file's name without extension; simple-mode folder: the data folder.
    TVekLogFile();
    ~TVekLogFile();
    TVekLogFile(const TVekLogFile&) = delete;
    TVekLogFile& operator=(const TVekLogFile&) = delete;

    // Dated mode: Logs/yyyy/MM/<prefix>ddMMyyyy.log, the folders created as needed.
    // Simple mode: <LogFileDir>/<prefix>.log, whose folder must exist.
    // A new file starts with the line "; Файл: <name>" and an empty line; an existing one is
    // appended to. Throws TAppError "OpenLogFile: Ошибка открытия файла <path>" on failure.
    // A file still open from before is closed first.
    void OpenLogFile(bool SimpleMode);
    void CloseLogFile();
    // The data folder and "Logs".
    QString LogsDir() const;

    // Appends one whole line; from any thread. Lost without an error while no file is open.
    void AddToConsole(const QString& S);
    // Formats by printf rules (%s takes UTF-8 text) and appends the result.
    void AddToConsoleFmt(const char* S, ...) __attribute__((format(printf, 2, 3)));
    // "Запуск программы: < d месяца yyyy >", "Версия: …", "---------------".
    void AddStartInfo();
    // "Выход из программы: < d месяца yyyy >" and an empty line.
    void AddExitInfo();

    QString FileNamePrefix() const { return FFileNamePrefix; }
    void SetFileNamePrefix(const QString& prefix) { FFileNamePrefix = prefix; }
    // Lines hold the message text alone, without date and time.
    bool WithOutTime() const { return FWOTime; }
    void SetWithOutTime(bool on) { FWOTime = on; }
    QString LogFileDir() const { return FLogFileDir; }
    void SetLogFileDir(const QString& dir) { FLogFileDir = dir; }
    bool IsOpen() const;
    // Full path of the file last opened (or tried).
    QString FileName() const { return FFileName; }

private:
    QString LineFor(const QString& S) const;
    void WriteBytes(const QByteArray& bytes);
    int OpenOrCreate(const QString& path);

    int hLogFile = -1;
    QString FFileNamePrefix;
    bool FWOTime = false;
    mutable std::mutex LogCS;
    bool FSimpleMode = false;
    QString FLogFileDir;
    QString FFileName;
};

// Month names in the genitive case, index 1 to 12 ("января" … "декабря"); index 0 is empty.
extern const char* const MonthNamesGen[13];
