/*
 * Small shared helpers. The program's location comes from Qt, or from /proc/self/exe when no
 * application object exists. Version text is shortened for display, and a Yes/No question is
 * passed on to a notifier. The remaining functions split register and printer answers, where a
 * field counts only when separators frame it.
 */
#include "Helpers.h"

#include "AppError.h"
#include "Notifier.h"
#include "Version.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <unistd.h>

namespace {

QString ProgramFilePath() {
    // Without an application object Qt cannot name the program; the kernel can.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // canonicalFilePath resolves the link to the program file; it is empty when that fails.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace

QString FolderOf(const QString& filePath) {
    return QFileInfo(filePath).absolutePath();
}

QString GetExeDir() {
    return FolderOf(ProgramFilePath());
}

QString GetExeFileName() {
    return QFileInfo(ProgramFilePath()).fileName();
}

QString FormatVersion(const QString& fourNumbers) {
    const QStringList parts = fourNumbers.split(u'.');
    if (parts.size() != 4)
        return {};
    unsigned n[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        n[i] = parts[i].toUInt(&ok);
        // Each part must be an unsigned number of at most 65535; otherwise the whole text is
        // refused with an empty result.
        if (!ok || n[i] > 0xFFFF)
            return {};
    }
    QString text = QStringLiteral("%1.%2").arg(n[0]).arg(n[1]);
    if (n[2] != 0)
        text += QStringLiteral(".%1").arg(n[2]);
    if (n[3] != 0)
        text += (n[2] != 0 ? QStringLiteral(".%1") : QStringLiteral(".0.%1")).arg(n[3]);
    return text;
}

QString GetVersionString() {
    return FormatVersion(QStringLiteral(TZ_VERSION_TEXT));
}

bool ConfirmDlg(INotifier& notifier, const QString& Text) {
    return notifier.Confirm(Text);
}

QString BoolToText(bool B) {
    return B ? QStringLiteral("True") : QStringLiteral("False");
}

QString FileNameWithoutExt(const QString& Name) {
    // Only the last dot counts: "a.b.c" gives "a.b".
    const qsizetype dot = Name.lastIndexOf(u'.');
    return dot < 0 ? Name : Name.left(dot);
}

TSepStr SplitAtChar(const QString& S, QChar C) {
    const qsizetype at = S.indexOf(C);
    if (at < 0)
        return {QString(), S};
    return {S.left(at), S.mid(at + 1)};
}

// The separator is checked before List is cleared, so empty input and the exception both leave
// List as it was.
void SplitStrSLEx(const QString& S, const QString& Sep, QStringList& List) {
    if (Sep.isEmpty() || S.isEmpty())
        return;
    if (Sep.size() != 1)
        throw TAppError(QStringLiteral("SplitStrSLEx: separator \"%1\" is not one character").arg(Sep));
    // The text is taken as framed by separators; every text between two neighbouring separators
    // is one entry. A text that is one separator is its own frame and holds no entry.
    const QChar sep = Sep[0];
    // "a;b" is framed as ";a;b;" and splits into "", "a", "b", ""; the entries are the pieces
    // between the first and the last. A lone ";" splits into two empty pieces and gives no entry.
    QString w = S;
    if (!w.startsWith(sep))
        w.prepend(sep);
    if (!w.endsWith(sep))
        w.append(sep);
    const QStringList pieces = w.split(sep);
    List.clear();
    for (qsizetype i = 1; i + 1 < pieces.size(); ++i)
        List.append(pieces[i]);
}

QStringList SplitToNewList(const QString& S, const QString& Sep) {
    QStringList list;
    SplitStrSLEx(S, Sep, list);
    return list;
}

// "abcde" with N=2 gives ab, cd, e; an empty S gives an empty list.
QStringList SplitByLength(const QString& S, int N) {
    if (N < 1)
        throw TAppError(QStringLiteral("SplitByLength: piece length %1 is below 1").arg(N));
    QStringList list;
    for (qsizetype at = 0; at < S.size(); at += N)
        list.append(S.mid(at, N));
    return list;
}

QString GetSepField(const QString& S, QChar C, int N) {
    if (N < 1)
        return {};
    // A separator is put in front so that field N begins after the N-th C. For "A;B;C" with N=3,
    // the third ';' is found but no C follows it, so the result is empty.
    const QString w = C + S;
    qsizetype at = -1;
    for (int count = 0; count < N; ++count) {
        at = w.indexOf(C, at + 1);
        if (at < 0)
            return {};
    }
    const qsizetype next = w.indexOf(C, at + 1);
    if (next < 0)
        return {};
    return w.mid(at + 1, next - at - 1);
}

QDateTime StartOfDayOf(const QDateTime& D) {
    QDateTime result = D;
    // Only the time is replaced; the date and the time-zone setting of D are kept.
    result.setTime(QTime(0, 0, 0, 0));
    return result;
}

QDateTime EndOfDayOf(const QDateTime& D) {
    QDateTime result = D;
    result.setTime(QTime(23, 59, 59, 999));
    return result;
}

uint16_t CurrentThreadId16() {
    // The cast keeps the low 16 bits of the kernel thread id.
    return static_cast<uint16_t>(gettid());
}
