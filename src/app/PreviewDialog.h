// What an operation would change, shown before it runs: the counts in bold, then the lines of each
// group (group titles bold, the articles indented under them), an optional question, and the button
// that goes on ("Записать", "Сохранить") beside "Отмена".
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

class TPreviewDialog : public QDialog {
    Q_OBJECT
public:
    // Rows per group shown; the counts above say how many there are in all.
    static constexpr int ShownPerGroup = 500;

    // Shown: the counts first, then the groups. ListName: the list's object name. The lines of the
    // group titled TintedGroup take the colour Tint. CanGo: the button that goes on is enabled.
    TPreviewDialog(const QString& Title, const QStringList& Shown, const QString& ListName, const QString& TintedGroup,
                   const QColor& Tint, const QString& Question, const QString& GoText, bool CanGo, QWidget* parent);

    // Whose data it is, above the counts; hidden while empty.
    void SetHeading(const QString& Text);

private:
    // Named "PreviewHeading", "PreviewCounts", ListName and "PreviewGo".
    QLabel* Heading;
    QLabel* Counts;
    QListWidget* Lines;
    QPushButton* GoButton;
};
