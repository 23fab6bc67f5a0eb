/*
 * Builds the shared widgets the pages put in their bars and grids; each is made with its parent
 * and returned ready, so a page only places it. The menu button widens its size hint by the
 * arrow's width on both sides. The cell menu moves the current index before its actions are
 * enabled. The warning label hides itself whenever it is given no lines.
 */
#include "PageWidgets.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>

#include "FormatSettings.h"

#include <QAbstractItemView>
#include <QDateEdit>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>

namespace {

class TMenuButton : public QToolButton {
public:
    using QToolButton::QToolButton;

    QSize sizeHint() const override {
        // The text is centred: room for the arrow on both sides keeps it clear of the arrow.
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // With a 12-pixel indicator and a 60-pixel hint from the base class, the button asks for
        // 84 pixels, which keeps the centred text off the arrow on either side.
        const int arrow = style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
        const QSize size = QToolButton::sizeHint();
        return {size.width() + 2 * arrow, size.height()};
    }
    // Using the full hint as the minimum stops a layout from squeezing the button below the room
    // the arrow needs.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

} // namespace

QToolButton* MenuButton(QMenu* Menu, QWidget* Parent) {
    auto* b = new TMenuButton(Parent);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setMenu(Menu);
    return b;
}

void LetShrink(QWidget* Bar) {
    // Without a size constraint the bar's layout no longer sets the bar's minimum size, and the
    // ignored horizontal policy lets the window become narrower than the bar's buttons.
    Bar->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    Bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QPushButton* FlatBoldButton(const QString& Text, QWidget* Parent) {
    auto* b = new QPushButton(Text, Parent);
    b->setFlat(true);
    QFont bold = b->font();
    bold.setBold(true);
    b->setFont(bold);
    return b;
}

QDateEdit* DatePicker(const QDate& Date, QWidget* Parent) {
    auto* d = new QDateEdit(Date, Parent);
    d->setCalendarPopup(true);
    d->setDisplayFormat(ShortDateDisplayFormat());
    return d;
}

void AttachCellMenu(QAbstractItemView* Grid, QMenu* Menu, const std::function<void()>& BeforePopup) {
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(Grid, &QWidget::customContextMenuRequested, Menu, [Grid, Menu, BeforePopup](const QPoint& At) {
        const QModelIndex index = Grid->indexAt(At);
        // A click outside any cell leaves the current index where it was, so BeforePopup then
        // works on the cell that was current before.
        if (index.isValid())
            Grid->setCurrentIndex(index);
        if (BeforePopup)
            BeforePopup();
        Menu->popup(Grid->viewport()->mapToGlobal(At));
    });
}

void SetObjectNames(std::initializer_list<std::pair<QObject*, const char*>> Named) {
    for (const auto& [object, name] : Named)
        object->setObjectName(QString::fromLatin1(name));
}

QLabel* WarningLabel(QWidget* Parent) {
    auto* label = new QLabel(Parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel { color: #a00000; font-weight: bold; padding: 4px; }"));
    label->hide();
    return label;
}

void SetWarning(QLabel* Label, const QStringList& Lines) {
    Label->setText(Lines.join(u'\n'));
    Label->setVisible(!Lines.isEmpty());
}

QPlainTextEdit* PrintedReceiptView(QWidget* Parent) {
    auto* view = new QPlainTextEdit(Parent);
    view->setObjectName(QStringLiteral("ReceiptText"));
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The register lines its columns up with blanks: only a fixed-pitch font keeps them in place.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setStyleHint(QFont::Monospace);
    view->setFont(fixed);
    // The minimum width is measured in the fixed font itself, so it follows the font's size rather
    // than a fixed pixel count.
    view->setMinimumWidth(QFontMetrics(fixed).horizontalAdvance(QString(42, u'0')) + 24);
    return view;
}
