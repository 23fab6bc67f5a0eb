// How the service reaches the user of the command line: messages on standard error, questions
// answered on standard input, and the status of long operations on standard error while it is a
// terminal.
#pragma once

#include "Notifier.h"

#include <cstdio>
#include <mutex>

class TVekLogFile;

class TConsoleNotifier : public INotifier {
public:
    // Err receives messages, questions and status; In gives the answers.
    TConsoleNotifier(std::FILE* Err = stderr, std::FILE* In = stdin);
    ~TConsoleNotifier() override;

    void ShowMessage(const QString& text) override;
    // "<text> [д/Н]: "; Yes only for an answer starting with "д" or "y", in any case.
    bool Confirm(const QString& text) override;
    // On a terminal the line is rewritten in place ("text NN%"); an empty text clears it.
    // Elsewhere (a log file, a pipe) status is left out.
    void Status(const QString& text, int percent) override;

    bool ShowsStatus() const { return FShowStatus; }
    // Messages also go into this log, so that an unattended run leaves its reasons behind.
    void SetLogFile(TVekLogFile* Log) { FLog = Log; }

private:
    void ClearStatusLine();

    // Several registers may be polled at once, each on a thread of its own: one line at a time.
    std::mutex FLock;
    std::FILE* FErr;
    std::FILE* FIn;
    bool FShowStatus;
    bool FStatusShown = false;
    TVekLogFile* FLog = nullptr;
};
