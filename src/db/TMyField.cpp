// A column of a table view or statement result.
#include "TMyField.h"

#include "TDataSetBase.h"

TMyField::TMyField(TDataSetBase* DataSet, int Index, const QString& Name, QMetaType Type, int Size, bool Required)
    : FDataSet(DataSet), FIndex(Index), FName(Name), FType(Type), FSize(Size), FRequired(Required) {}

bool TMyField::IsText() const {
    return FType.id() == QMetaType::QString || FType.id() == QMetaType::QByteArray;
}

QVariant TMyField::Value() const {
    return FDataSet->FieldValue(FIndex);
}

void TMyField::SetValue(const QVariant& Value) {
    FDataSet->SetFieldValue(FIndex, Value);
}

QString TMyField::AsString() const {
    return TextOf(Value());
}

// A NULL value gives an empty text before any type is looked at. Doubles use up to 15 significant
// digits, so 1234.5 gives "1234.5" and 1e20 gives "1e+20". Dates use the dd.MM.yyyy pattern, so a
// date of 5 March 2024 gives "05.03.2024". Every other type goes through QVariant::toString.
QString TMyField::TextOf(const QVariant& v) {
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    return v.toString();
}

// The value is read as 64 bits and then cut to 32, so a value above 2147483647 does not keep its
// number.
qint32 TMyField::AsInteger() const {
    return static_cast<qint32>(Value().toLongLong());
}

qint64 TMyField::AsInt64() const {
    return Value().toLongLong();
}

double TMyField::AsFloat() const {
    return Value().toDouble();
}

bool TMyField::AsBoolean() const {
    return Value().toBool();
}

// A timestamp gives only its date part; any other type goes through toDate.
QDate TMyField::AsDate() const {
    const QVariant v = Value();
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

// A date-only value becomes the start of that day in local time; any other type goes through
// toDateTime.
QDateTime TMyField::AsDateTime() const {
    const QVariant v = Value();
    return v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
}
