// The command line of talvora-zevo-cli: the options shared by every command and the command with
// its own arguments.
#pragma once

#include <QString>
#include <QStringList>

struct TCliOptions {
    QString Command;
    QStringList Arguments;     // after the command, in order
    QString IP;                // empty: from the settings file
    QString Port;              // empty: from the settings file
    QString SerialPort;        // the register on a serial line (a device, or COM1 ...) instead of IP and port
    int Baud = 0;              // speed of the serial line; 0: the default
    QString DBFile;            // empty: the database the window uses
    QString PdfFile;           // print-articles: the PDF to write
    QString XlsxFile;          // print-articles: the spreadsheet to write
    QString CsvFile;           // sales: the CSV file to write
    bool Autonomous = false;   // sales: from the journal stored earlier, without the register
    QString Find;              // receipts: words or a receipt number
    QString WriteFile;         // params header-footer: the lines to write
    QString SetValue;          // params prefix: the prefix to write
    bool Yes = false;          // destructive commands do not ask
    QString Date;              // journal downloads, receipts and sales: the first day, YYYY-MM-DD
    QString To;                // journal downloads, receipts and sales: the last day (empty: the first)
    bool KeepExisting = false; // journal downloads: update stored rows in place
    QStringList Registers;     // --register NAME, in order (repeatable)
    bool AllRegisters = false; // sales, receipts: --all, every register of the list
    QString By;                // sales: day, week, month, hour or department
    bool Articles = false;     // poll: read the articles too
    QString Map;               // import-prices: which column holds what, "code=A,name=B,price=C"
    QString Sheet;             // import-prices: the sheet of a spreadsheet, from 1
    QString HeaderRows;        // import-prices: title rows at the top
    bool DryRun = false;       // import-prices, write-articles --changed: show what would change, change nothing
    bool Changed = false;      // write-articles: only the new, changed and deleted articles
    QString Listen;            // serve: ADDRESS:PORT (empty: from the settings file)
    bool SetPassword = false;  // serve: store the web view's password read from standard input
    bool LoginLink = false;    // serve: print a one-time login link
    bool NotifyTest = false;   // poll: send a test message instead of polling
    bool Help = false;
    bool Version = false; // --version: print the version and end
};

// Reads the arguments after the program name. False with Error for wrong usage; a wrong command
// name or argument count is found later, against the command table.
bool ParseCliOptions(const QStringList& Args, TCliOptions& Options, QString& Error);
