// Small functions shared across the program: the program folder and version, a Yes/No question,
// Boolean text, and the string splitting the register and printer answers are taken apart with.
#pragma once

#include "Clock.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

class INotifier;

// Result of SplitAtChar.
struct TSepStr {
    QString First;
    QString Second;
};

// Folder of the program file, without a trailing separator (the root folder stays "/").
QString GetExeDir();
// Folder part of a file path, as GetExeDir gives it for the program file.
QString FolderOf(const QString& filePath);
// File name of the program, without its folder.
QString GetExeFileName();

// The program's version as shown to the user ("1.0.18" for 1.0.18.0); empty when unknown.
QString GetVersionString();
// The shown form of a four-number version "a.b.c.d": a.b, then .c when c is not 0, then .d when
// d is not 0 (with .0 in front when c is 0). Empty for text that is not four numbers.
QString FormatVersion(const QString& fourNumbers);

// Asks the user a Yes/No question; true for Yes.
bool ConfirmDlg(INotifier& notifier, const QString& Text);

// "True" or "False".
QString BoolToText(bool B);
// The name up to its last "."; unchanged without a "."; empty for an empty name.
QString FileNameWithoutExt(const QString& Name);

// Text before and after the first C; without C, First is empty and Second is all of S.
TSepStr SplitAtChar(const QString& S, QChar C);
// Fills List with the texts between neighbouring separators, taking S as if it began and ended
// with Sep: "a;b" gives a, b; ";a;;b;" gives a, "", b. Empty S or Sep leaves List as it was.
// A separator of more than one character throws TAppError.
void SplitStrSLEx(const QString& S, const QString& Sep, QStringList& List);
QStringList SplitToNewList(const QString& S, const QString& Sep);
// Pieces of N characters, the last one shorter; N below 1 throws TAppError.
QStringList SplitByLength(const QString& S, int N);
// The N-th field (from 1) of S, where a field counts only when C follows it: for "A;B;C;"
// field 3 is C, for "A;B;C" it is empty. N below 1 gives an empty text.
QString GetSepField(const QString& S, QChar C, int N);

// The day of D at 00:00:00.000 and at 23:59:59.999.
QDateTime StartOfDayOf(const QDateTime& D);
QDateTime EndOfDayOf(const QDateTime& D);

// The calling thread's identifier cut to its low 16 bits.
uint16_t CurrentThreadId16();
