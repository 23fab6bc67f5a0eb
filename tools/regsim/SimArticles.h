// The simulated register's article table: codes 1 to 100000 with every field a read reports,
// the walking reads, validated writes and deletion, as command 107 answers them.
#pragma once

#include "Currency.h"
#include "SimPacket.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <array>
#include <cstdint>

namespace regsim {

// One article; texts in Windows-1251 as the register keeps them.
struct TSimArticle {
    uint32_t Code = 0;
    QByteArray Name;
    int Tax = 0;
    int Dep = 0;
    int Group = 0;
    int PriceType = 0;
    Currency Price;
    std::array<QByteArray, 4> Barcodes;
    Currency Turnover;
    Currency SoldQty;
    Currency StockQty;
    uint32_t ConnectedPLU = 0;

    // The 15 answer fields: code, tax, department, group, price type, price, turnover, sold,
    // stock, four barcodes, name, connected article.
    QList<QByteArray> AnswerFields() const;
    bool operator==(const TSimArticle&) const = default;

    // An article of made-up but valid values for Code: Cyrillic name, price, stock, barcode.
    static TSimArticle Sample(uint32_t Code);
};

class TSimArticleTable {
public:
    static constexpr uint32_t MaxCode = 100000;

    // Answers one command 107 request.
    TSimAnswer Answer(const QList<QByteArray>& Fields);

    QMap<uint32_t, TSimArticle> Articles;
    // How many articles fit; a write of a new code beyond it answers E0106.
    int Capacity = static_cast<int>(MaxCode);
    // Deleting answers -3004 while a Z report is due.
    bool ZReportDue = false;
    // How long deleting the whole table takes the register.
    int ClearAllDelayMs = 0;
    // The code the last read stopped at; "N" continues after it.
    uint32_t Cursor = 0;

private:
    TSimAnswer Read(const QList<QByteArray>& Fields);
    TSimAnswer ReadFirst(const QList<QByteArray>& Fields);
    TSimAnswer ReadLast(const QList<QByteArray>& Fields);
    TSimAnswer ReadNext();
    TSimAnswer Write(const QList<QByteArray>& Fields);
    TSimAnswer Delete(const QList<QByteArray>& Fields);
    TSimAnswer Found(const TSimArticle& Article);
};

} // namespace regsim
