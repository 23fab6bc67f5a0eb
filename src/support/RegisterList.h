// The shop's registers as the settings file keeps them: a name the owner chooses and how the
// register is reached (TCP address and port, or a serial device and speed). Settings written
// before the list existed hold one address ("IP" and "Port"); it reads as the first register.
// What a poll learns (the serial number, when, how it went) is kept per register in a state file
// of its own, so that runs of the command line never rewrite the settings the window holds.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class TMyConfigFile;

struct TRegisterEntry {
    QString Name;
    QString IP;
    QString Port;
    QString Device; // a serial line instead of IP and port
    int Baud = 0;   // speed of the serial line; 0: the default

    bool OnSerialLine() const { return !Device.isEmpty(); }
    // "127.0.0.1:5999" or "/dev/ttyUSB0 (9600)": where the register is, for lists and messages.
    QString Where() const;
    bool operator==(const TRegisterEntry&) const = default;
};

// A register whose stored data (sales, payments, the journal's checks) are put together: the
// name its owner gave it (empty when none is known) and its serial number.
struct TSalesRegister {
    QString Name;
    QString Serial;
    bool operator==(const TSalesRegister&) const = default;
};

// The name the single register of older settings takes.
inline constexpr char FirstRegisterName[] = "Касса 1";

// The list as stored, empty as well. Of registers stored under one name (case and surrounding
// blanks aside) the first is in the list; the others are left in the file as they are (see
// RepeatedRegistersText), and WriteRegisterList keeps them there. Settings without a list of their own that name an
// address (written before the list existed) give one register, "Касса 1", at that address; settings that name none give
// an empty list: a register is only ever one the owner added.
QList<TRegisterEntry> ReadRegisterList(const TMyConfigFile& Cfg);
// True when the settings hold a list of their own, an empty one too (not only the address of
// older settings).
bool RegisterListStored(const TMyConfigFile& Cfg);
// Stores the list, an empty one too; the first register's address is also kept in "IP" and
// "Port", where the earlier versions of the program read it.
void WriteRegisterList(TMyConfigFile& Cfg, const QList<TRegisterEntry>& List);
// The same, with the registers of repeated names that RepeatedFrom holds (the file as it is now)
// kept in place of those of Cfg.
void WriteRegisterList(TMyConfigFile& Cfg, const QList<TRegisterEntry>& List, const TMyConfigFile& RepeatedFrom);
// Earlier versions of the list put a register "Касса 1" at the connection bar's default address
// into the list when the settings named no address. Such a register that never answered (no
// serial number known in its state file in DataDir, no poll that went through) is taken out of
// the list once; lists this version wrote are taken as they stand. True when Cfg changed (the
// caller saves it); Dropped then says what was taken out, for the log.
bool UpgradeRegisterList(TMyConfigFile& Cfg, const QString& DataDir, QString& Dropped);
// Empty when every register of the stored list has a name of its own; else a sentence per name
// stored more than once, for the log and the owner.
QString RepeatedRegistersText(const TMyConfigFile& Cfg);
// The longest name a register may have: its state file is named after it.
inline constexpr int MaxRegisterNameLength = 60;
// The index of the register of that name (case and surrounding blanks aside); -1 when none.
qsizetype FindRegister(const QList<TRegisterEntry>& List, const QString& Name);
// Why the entry cannot join the list (other registers of the list: Others); empty when it can.
// A name is refused when it is empty, longer than MaxRegisterNameLength, holds a control
// character or one a file name cannot hold, or is taken (case aside).
QString RegisterEntryError(const TRegisterEntry& Entry, const QList<TRegisterEntry>& Others);

// What the last poll of a register left behind.
struct TRegisterState {
    QString Serial;     // the register's serial number, once seen
    QDateTime LastPoll; // invalid: never polled
    bool LastPollOk = true;
    QString LastPollText; // what it stored, or why it failed
};

// The state file of a register in the data folder DataDir; read as empty when missing.
TRegisterState ReadRegisterState(const QString& DataDir, const QString& Name);
// False when the file could not be written.
bool WriteRegisterState(const QString& DataDir, const QString& Name, const TRegisterState& State);
