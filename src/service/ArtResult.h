// The outcome of writing one article to the register: its code, the register's result code and
// the message shown for it. A write keeps the articles that failed, in the order they were sent.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>

struct TArtResult {
    int64_t Code = 0;
    int32_t Result = 0;
    QString ErrText;
};

using TArtResults = QList<TArtResult>;
