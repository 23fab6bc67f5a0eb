// One column of a table view or statement result, read and written through the current row.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>

class TDataSetBase;

class TMyField {
public:
    TMyField(TDataSetBase* DataSet, int Index, const QString& Name, QMetaType Type, int Size, bool Required);

    const QString& FieldName() const { return FName; }
    QMetaType DataType() const { return FType; }
    int Size() const { return FSize; }
    int Index() const { return FIndex; }
    bool Required() const { return FRequired; }
    void SetRequired(bool Value) { FRequired = Value; }
    // True for character columns.
    bool IsText() const;

    QVariant Value() const;
    void SetValue(const QVariant& Value);
    bool IsNull() const { return Value().isNull(); }
    void Clear() { SetValue(QVariant()); }

    // Null reads as an empty text, 0 or an invalid date.
    QString AsString() const;
    // A value as AsString shows it: doubles with up to 15 digits, dates as dd.MM.yyyy, NULL empty.
    static QString TextOf(const QVariant& V);
    qint32 AsInteger() const;
    qint64 AsInt64() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDate AsDate() const;
    QDateTime AsDateTime() const;
    void SetAsString(const QString& V) { SetValue(V); }
    void SetAsInteger(qint32 V) { SetValue(V); }
    void SetAsInt64(qint64 V) { SetValue(V); }

private:
    TDataSetBase* FDataSet;
    int FIndex;
    QString FName;
    QMetaType FType;
    int FSize;
    bool FRequired;
};
