// The command line of talvora-zevo-cli: the options shared by every command and the command with
// its own arguments.
#pragma once

#include <QString>
#include <QStringList>

struct TCliOptions {
    QString Command;
    QStringList Arguments; // after the command, in order
    QString IP;            // empty: from the settings file
    QString Port;          // empty: from the settings file
    QString DBFile;        // empty: the database the window uses
    QString PdfFile;       // print-articles: the PDF to write
    QString XlsxFile;      // print-articles: the spreadsheet to write
    bool Yes = false;      // destructive commands do not ask
    bool Help = false;
    bool Version = false; // --version: print the version and end
};

// Reads the arguments after the program name. False with Error for wrong usage; a wrong command
// name or argument count is found later, against the command table.
bool ParseCliOptions(const QStringList& Args, TCliOptions& Options, QString& Error);
