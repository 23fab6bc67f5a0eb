// The help of talvora-zevo-cli, made from the command table and each command's options, so that it
// says what the parser takes. Every line fits 80 columns.
#pragma once

#include <QString>

struct TCliCommand;

// The text of --help: every command with its summary, every option, the exit codes.
QString CliUsage();
// The text of "help COMMAND" and "COMMAND --help": its arguments, its summary, the options it
// takes, the exit codes.
QString CliCommandUsage(const TCliCommand& Command);
