// Option and key-mode types of the database layer.
#pragma once

#include <QFlags>
#include <QMetaType>
#include <QString>
#include <array>

enum TMyDBOption {
    qoStartTransaction = 0x01,
    qoAutoCommit = 0x02,
    qoTrimCharFields = 0x04,
    qoNoForceIsNull = 0x08,
    qoFreeHandleAfterExecute = 0x10,
    poStartTransaction = 0x20,
};
Q_DECLARE_FLAGS(TMyDBOptions, TMyDBOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMyDBOptions)

// When a table view takes a new row's key from the table's generator.
enum TGetGenIDMode { igNever, igOnNewRecord, igBeforePost };

// The generator mode word of each TGetGenIDMode, in its order.
inline const std::array<QString, 3> GeneratorModeNames = {QString(), QStringLiteral("gmInsert"),
                                                          QStringLiteral("gmPost")};

// Field value types (QMetaType ids) that hold whole numbers, and those that hold fractions.
inline bool IsIntegerType(int Type) {
    switch (Type) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}
inline bool IsFloatType(int Type) {
    return Type == QMetaType::Double || Type == QMetaType::Float;
}
