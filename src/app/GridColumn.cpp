/*
 * Translates between the numbers a column stores and the texts of its pick list, and builds
 * columns from Latin-1 field names and UTF-8 titles.
 */
#include "GridColumn.h"

QString TGridColumn::PickText(const QVariant& value) const {
    if (value.isNull())
        return QString();
    bool ok = false;
    // A value that does not convert to an integer skips the list and shows as its own text.
    const qint64 n = value.toLongLong(&ok);
    if (ok)
        for (const TPickItem& item : PickList)
            if (item.Value == n)
                return item.Text;
    return value.toString();
}

QVariant TGridColumn::PickValue(const QString& text) const {
    // With repeated texts, the first item's value is taken.
    for (const TPickItem& item : PickList)
        if (item.Text == text)
            return item.Value;
    return QVariant();
}

TGridColumn MakeGridColumn(const char* Field, const char* Title, int Width, bool TitleButton) {
    TGridColumn c;
    c.Field = QString::fromLatin1(Field);
    c.Title = QString::fromUtf8(Title);
    c.Width = Width;
    c.TitleButton = TitleButton;
    return c;
}
