// Process set-up the Firebird client needs before its first attachment.
#pragma once

#include <QSqlError>
#include <QString>

// The embedded engine runs in its shared mode (SuperClassic), so that the window, the command line
// and the timer's runs can use the one database file at once: the engine's own folder (FIREBIRD)
// is a private one holding that setting beside links to the system's plugins and messages.
// The embedded engine keeps its lock files in /tmp/firebird. When that folder belongs to another
// user (a server installed on the machine, or the program run once as root), a private lock folder
// is used instead, so the program runs as any user. Called before every attachment; cheap.
void PrepareFirebirdEnvironment();
// The engine's process-shared mutexes are made robust: a process killed while it holds one leaves
// the others waiting no longer than it takes the next one to lock it. Called by
// PrepareFirebirdEnvironment.
void KeepEngineMutexesRecoverable();
// The engine folder made for the shared mode; empty when FIREBIRD was set before the program
// started or the folder could not be made (the engine then holds the file for one process).
QString SharedEngineRoot();

// Closes every attachment and stops the embedded engine's threads. Called once, as the program
// ends and after its last connection is gone: the engine then winds down while its code is still
// loaded, instead of racing the process's own exit.
void ShutdownFirebirdEngine();

// The engine ends every attachment when the process gets an interrupt (Ctrl+C) or a termination
// signal, and the work in progress fails with "connection shutdown". After this call it keeps
// them and calls OnSignal instead (from a thread of its own), so the program can stop its work at
// a safe point. Call before the first attachment.
void KeepEngineOnSignal(void (*OnSignal)());

// The engine's message of a Qt SQL error, without Qt's own prefix when the engine said more.
QString EngineMessage(const QSqlError& Error);

// True when the engine's message says the file is held by another process.
bool IsDatabaseInUse(const QString& EngineText);
// True when the engine's message says another connection changes the same rows. With the bounded
// wait the engine says the same whether the other connection changed them and committed or still
// holds them after LockWaitSeconds.
bool IsWriteConflict(const QString& EngineText);
// How long a transaction waits for a row or table another connection holds before it gives up
// with the engine's "lock time-out": every transaction the program starts waits at most this long.
constexpr int LockWaitSeconds = 15;
// True when the engine's message says a wait for another connection's lock ran out.
bool IsLockWaitTimeout(const QString& EngineText);
// True when the engine's message says the statement was cancelled (a stop, TCancelOnStop).
bool IsStatementCancelled(const QString& EngineText);
// True when the engine's message says the disk with the database file is full.
bool IsDiskFull(const QString& EngineText);

// True when the engine's message says the database server could not be reached over the network
// (nothing listens, the host is unknown or the line dropped).
bool IsServerUnreachable(const QString& EngineText);
