// The outcome of writing one article to the register: its code, the register's result code and
// the message shown for it. A write keeps the articles that failed, in the order they were sent.
#pragma once

#include "OperationResult.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

struct TArtResult {
    int64_t Code = 0;
    int32_t Result = 0;
    QString ErrText;
};

using TArtResults = QList<TArtResult>;

// An article code that several rows of ARTICLES hold. Only one of them goes to the register (the
// register would keep the last one sent anyway): the last row in the table's order. Rows are
// numbered from 1 in the order the write walks the table.
struct TRepeatedCode {
    int64_t Code = 0;
    QList<int64_t> Rows;
    int64_t WinningRow = 0;
    QString WinningName;
};

using TRepeatedCodes = QList<TRepeatedCode>;

// How a write to the register went, article by article.
struct TArticleWriteSummary {
    // Rows of the table and distinct codes among them (each code is sent once).
    int64_t Rows = 0;
    int64_t Codes = 0;
    // Articles the register stored, and those it refused (with the ones refused before sending).
    int64_t Written = 0;
    int64_t Refused = 0;
    // Articles the register cleared (a write of the changes clears the deleted ones).
    int64_t Cleared = 0;
    // Articles never sent, or sent without an answer, because the write was stopped.
    int64_t Unanswered = 0;
    // The write ended early: no answer, a lost connection or an answer that was none.
    bool Stopped = false;
    TRepeatedCodes Repeated;
};

// The repeated codes as lines for the user: "Код 7: строки 2, 5; записана строка 5 (Молоко)".
// At most MaxLines lines, then one that says how many more there are.
QStringList RepeatedCodesLines(const TRepeatedCodes& Repeated, int MaxLines = 20);

// What a write of articles to the register did. Ok: the last article attempted was accepted (a
// write of the changes: every one was); the summary: "Записано: 5, не принято: 1" (a write of the
// changes: "Записано: 5, удалено: 2, не принято: 1").
struct TArticleWriteResult : TOperationResult {
    // Articles sent, refused ones included (those refused before sending too).
    int64_t Count = 0;
    TArticleWriteSummary Summary;
    // The articles the register refused, with its reason, in the order they were sent.
    TArtResults Refusals;
};
