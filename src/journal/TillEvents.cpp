/*
 * Maps each exception kind to its Russian name and back by its position in one fixed table, and
 * gives the number of decimals a kind's sum is written with.
 */
#include "TillEvents.h"

#include <array>

namespace {

const std::array<QString, ExceptionKindCount>& KindNames() {
    static const std::array<QString, ExceptionKindCount> names{
        QStringLiteral("СТОРНО"), QStringLiteral("АННУЛИРОВАНИЕ"), QStringLiteral("ВОЗВРАТ"),
        QStringLiteral("СКИДКА"), QStringLiteral("НАДБАВКА"),      QStringLiteral("НЕСОВПАДЕНИЕ"),
    };
    return names;
}

} // namespace

QString ExceptionKindName(TExceptionKind Kind) {
    // at() checks the index, so a value outside the six kinds throws std::out_of_range instead of
    // reading past the table.
    return KindNames().at(static_cast<std::size_t>(Kind));
}

std::optional<TExceptionKind> ExceptionKindFromName(const QString& Name) {
    for (std::size_t i = 0; i < KindNames().size(); ++i)
        if (KindNames()[i] == Name)
            return static_cast<TExceptionKind>(i);
    return std::nullopt;
}

int ExceptionSumDecimals(TExceptionKind Kind) {
    return Kind == TExceptionKind::ekDiscount || Kind == TExceptionKind::ekMarkup ? 4 : 2;
}
