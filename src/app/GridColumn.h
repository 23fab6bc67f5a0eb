// One column of a data grid: the field it shows, its title and width, whether its title is a
// button, and the pick list that shows stored numbers as texts.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

struct TPickItem {
    qint64 Value = 0;
    QString Text;
};

struct TGridColumn {
    QString Field;
    QString Title;
    int Width = 0; // pixels; 0: the width the field's size calls for
    bool Visible = true;
    bool TitleButton = false;
    bool WrapTitle = false;
    // Digits after the point of a floating-point value; -1: as many as the value needs.
    int Decimals = -1;
    QList<TPickItem> PickList;
    // Toggled by clicks on a title button; the page decides what it means.
    int Tag = 0;

    // The text shown for a stored value; an unlisted value shows as itself.
    QString PickText(const QVariant& value) const;
    // The stored value of a shown text; invalid when the text is not in the list.
    QVariant PickValue(const QString& text) const;
};

// A column of Field (Latin letters) titled Title (UTF-8), Width pixels wide.
TGridColumn MakeGridColumn(const char* Field, const char* Title, int Width, bool TitleButton);
