// Ctrl+C on the command line: the first one asks the running operation to stop at its next safe
// point (the database engine is kept running for it), a second one ends the program at once.
#pragma once

#include <QString>

class ECancelled;
class TCancelFlag;

// While it lives, an interrupt (Ctrl+C) or a termination signal requests a stop through Flag.
class TStopOnInterrupt {
public:
    explicit TStopOnInterrupt(TCancelFlag& Flag);
    ~TStopOnInterrupt();
    TStopOnInterrupt(const TStopOnInterrupt&) = delete;
    TStopOnInterrupt& operator=(const TStopOnInterrupt&) = delete;
};

// What the user is told after Command stopped: where it stopped and what of its work was kept.
// WritesFile: the command was to write a file (an export, a report asked for as a file).
QString StoppedText(const QString& Command, bool WritesFile, const ECancelled& Stop);
// What of Command's work stays when it stops part-way, in one sentence.
QString KeptText(const QString& Command, bool WritesFile);
