// One article of the register's table as a read delivers it: code, name, taxes and groups,
// price, barcodes, counters and the connected article.
#pragma once

#include "Currency.h"

#include <QString>
#include <array>
#include <cstdint>

struct TArticlesRec {
    uint32_t Code = 0;
    QString Name;
    uint8_t Tax = 0;
    uint8_t Dep = 0;
    uint8_t Group = 0;
    uint8_t PriceType = 0;
    Currency Price;
    std::array<QString, 4> Barcodes;
    Currency Turnover;
    Currency SoldQty;
    Currency StockQty;
    uint32_t ConnectedPLU = 0;
};
