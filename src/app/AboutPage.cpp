/*
 * Builds the about page. PaintLogo draws the logo into a 400 × 75 transparent pixmap: a rounded
 * gradient band, a receipt slip from PaintReceipt, and two lines of text. The page's constructor
 * stacks that logo, a version label and a selectable notice in a vertical layout, then adds a
 * stretch at the end. Every widget is created with the page as its parent, so Qt deletes them
 * along with it.
 */
#include "AboutPage.h"

#include "Helpers.h"
#include "PageWidgets.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Starts from the application's default font and sets only its point size and bold weight.
QFont BoldFont(int points) {
    QFont font;
    font.setPointSize(points);
    font.setBold(true);
    return font;
}

// Example with r = (18, 10, 42, 55): step = 8.4 and the bottom is at 65. Starting from the
// bottom-right corner, the edge zigzags between y = 60 and y = 65 down to (18, 65), and
// closeSubpath then returns to the top-left corner.
void PaintReceipt(QPainter& p, const QRectF& r) {
    // A paper slip with a torn lower edge and a few printed lines.
    QPainterPath slip;
    slip.moveTo(r.topLeft());
    slip.lineTo(r.topRight());
    const int teeth = 5;
    const qreal step = r.width() / teeth;
    slip.lineTo(r.right(), r.bottom());
    for (int i = teeth; i > 0; --i) {
        slip.lineTo(r.left() + (i - 0.5) * step, r.bottom() - 5);
        slip.lineTo(r.left() + (i - 1) * step, r.bottom());
    }
    slip.closeSubpath();
    // The slip is filled with no pen so it has no outline; the blue pen is set only afterwards,
    // for the printed lines.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(slip);
    p.setPen(QPen(QColor(0x1f, 0x3a, 0x68), 2));
    for (int line = 0; line < 4; ++line) {
        const qreal y = r.top() + 10 + line * 9;
        p.drawLine(QPointF(r.left() + 7, y), QPointF(r.right() - (line == 3 ? 7 : 18), y));
    }
}

} // namespace

QPixmap PaintLogo() {
    QPixmap pixmap(400, 75);
    // Transparent fill keeps the corners outside the rounded rectangle see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 400, 0);
    band.setColorAt(0, QColor(0x12, 0x2b, 0x55));
    band.setColorAt(1, QColor(0x1c, 0x8a, 0x8f));
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRoundedRect(QRectF(0, 0, 400, 75), 10, 10);
    // 10 + 55 = 65 leaves a 10-pixel margin above and below the slip inside the 75-pixel band.
    PaintReceipt(p, QRectF(18, 10, 42, 55));

    p.setPen(Qt::white);
    QFont title = BoldFont(22);
    // setPixelSize replaces the 22-point size, so the title is 32 pixels tall at any screen
    // density; only the bold weight carries over from BoldFont.
    title.setPixelSize(32);
    p.setFont(title);
    p.drawText(QRectF(78, 6, 310, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Talvora Zevo"));
    QFont subtitle;
    subtitle.setPixelSize(13);
    p.setFont(subtitle);
    p.drawText(QRectF(80, 44, 310, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("товары, продажи и чеки вашего ЭККА"));
    return pixmap;
}

TAboutPage::TAboutPage(QWidget* parent) : TPage(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);

    Logo = new QLabel(this);
    Logo->setPixmap(PaintLogo());
    // The fixed size matches the pixmap, so the layout neither stretches nor crops the logo.
    Logo->setFixedSize(400, 75);
    layout->addWidget(Logo);

    Label9 = new QLabel(this);
    Label9->setFont(BoldFont(10));
    Label9->setStyleSheet(QStringLiteral("color: navy;"));
    Label9->setText(QStringLiteral("Версия: ") + GetVersionString());
    layout->addWidget(Label9);

    NoticeLabel = new QLabel(this);
    NoticeLabel->setFont(BoldFont(10));
    NoticeLabel->setText(QStringLiteral("Talvora Zevo ведёт таблицу товаров ЭККА Talvora, собирает продажи из "
                                        "электронного журнала и сохраняет тексты чеков.\n"
                                        "Вопросы и предложения: support@talvora-zevo.example\n"
                                        "Jabber: support@talvora-zevo.example"));
    NoticeLabel->setWordWrap(true);
    NoticeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(NoticeLabel);
    SetObjectNames({{Logo, "Logo"}, {Label9, "Label9"}, {NoticeLabel, "NoticeLabel"}});
    // The stretch keeps the labels packed at the top of the page.
    layout->addStretch(1);
}
