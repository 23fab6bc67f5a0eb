/*
 * Edits the register's receipt header and footer lines, shows its network settings read-only, and
 * writes the weighed-barcode prefix, all through the TTvRROInit service held by reference.
 * ReadFromRegister fills the line edits and keeps FHeader and FFooter as the register's own text.
 * While FLinesRead is set, each edit is compared with that copy: changed lines are tinted, and
 * ChangedLines gathers them for WriteChangedLines, for the warning before a new read and for the
 * warning in done. Every text change runs UpdateLineState, which refreshes the line's character
 * count and its problem. Lines can be written only after a successful read.
 */
#include "RegisterParamsDialog.h"

#include "HeaderHooterLine.h"
#include "Notifier.h"
#include "PageWidgets.h"
#include "SecretParams.h"
#include "TvRROInit.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// The network settings in the order the register gives them, with their captions.
const QList<QPair<QString, QString>>& NetworkFields() {
    // Built once. The order sets the order on screen, filled into two columns. Each key is the
    // name matched in the register's data, and it is also the edit's object name.
    static const QList<QPair<QString, QString>> fields = {
        {QStringLiteral("SimPin"), QStringLiteral("PIN-код SIM-карты:")},
        {QStringLiteral("APN0"), QStringLiteral("Точка доступа (APN) 1:")},
        {QStringLiteral("APN1"), QStringLiteral("Точка доступа (APN) 2:")},
        {QStringLiteral("APN_User0"), QStringLiteral("Пользователь APN 1:")},
        {QStringLiteral("APN_User1"), QStringLiteral("Пользователь APN 2:")},
        {QStringLiteral("APN_Pass0"), QStringLiteral("Пароль APN 1:")},
        {QStringLiteral("APN_Pass1"), QStringLiteral("Пароль APN 2:")},
        {QStringLiteral("LanMAC"), QStringLiteral("MAC-адрес:")},
        {QStringLiteral("DHCPenable"), QStringLiteral("DHCP:")},
        {QStringLiteral("LAN_IP"), QStringLiteral("IP-адрес:")},
        {QStringLiteral("LAN_NetMask"), QStringLiteral("Маска подсети:")},
        {QStringLiteral("LAN_Gateway"), QStringLiteral("Шлюз:")},
        {QStringLiteral("LAN_PriDNS"), QStringLiteral("DNS-сервер 1:")},
        {QStringLiteral("LAN_SecDNS"), QStringLiteral("DNS-сервер 2:")},
    };
    return fields;
}

} // namespace

// The service is held by reference, so it must outlive the dialog.
TRegisterParamsDialog::TRegisterParamsDialog(TTvRROInit& Service, QWidget* parent)
    : QDialog(parent), FService(Service) {
    setWindowTitle(QStringLiteral("Параметры ЭККА"));
    auto* layout = new QVBoxLayout(this);

    LineLengthLabel = new QLabel(
        QStringLiteral("Строка заголовка и окончания чека в ЭККА: до %1 символов.").arg(HeaderHooterLineLength), this);
    layout->addWidget(LineLengthLabel);
    auto* lines = new QHBoxLayout;
    lines->addWidget(CreateLinesBox(false));
    lines->addWidget(CreateLinesBox(true));
    layout->addLayout(lines);
    auto* lower = new QHBoxLayout;
    lower->addWidget(CreateNetworkBox(), 2);
    // CreatePrefixBox creates PrefixEdit and WritePrefixButton, so it must run before
    // SetObjectNames and the connections below use them.
    lower->addWidget(CreatePrefixBox(), 1, Qt::AlignTop);
    layout->addLayout(lower);

    auto* buttons = new QHBoxLayout;
    ReadButton = new QPushButton(QStringLiteral("Прочитать из ЭККА"), this);
    WriteLinesButton = new QPushButton(QStringLiteral("Записать измененные строки"), this);
    CloseButton = new QPushButton(QStringLiteral("Закрыть"), this);
    buttons->addWidget(ReadButton);
    buttons->addWidget(WriteLinesButton);
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    // Writing lines stays disabled until a read has brought the register's lines.
    WriteLinesButton->setEnabled(false);
    SetObjectNames({{LineLengthLabel, "LineLengthLabel"},
                    {PrefixEdit, "PrefixEdit"},
                    {ReadButton, "ReadButton"},
                    {WriteLinesButton, "WriteLinesButton"},
                    {WritePrefixButton, "WritePrefixButton"},
                    {CloseButton, "CloseButton"}});

    connect(ReadButton, &QPushButton::clicked, this, [this] { ReadButtonClick(); });
    connect(WriteLinesButton, &QPushButton::clicked, this, [this] { WriteChangedLines(); });
    connect(WritePrefixButton, &QPushButton::clicked, this, [this] { WritePrefix(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    // Fills every counter. FLinesRead is still false here, so no line is tinted.
    UpdateAllLineStates();
}

QWidget* TRegisterParamsDialog::CreateLinesBox(bool Footer) {
    auto* box = new QGroupBox(Footer ? QStringLiteral("Окончание чека") : QStringLiteral("Заголовок чека"), this);
    auto* grid = new QGridLayout(box);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Edits and counters are appended in index order, so entry i of each list belongs to line i.
    QList<QLineEdit*>& edits = Footer ? FooterEdits : HeaderEdits;
    QList<QLabel*>& counts = Footer ? FooterCounts : HeaderCounts;
    for (int i = 0; i < HeaderHooterLines; ++i) {
        auto* edit = new QLineEdit(box);
        edit->setFont(fixed);
        // Wide enough for the line limit plus two of the widest letter in the fixed font.
        edit->setMinimumWidth(QFontMetrics(fixed).horizontalAdvance(QString(HeaderHooterLineLength + 2, u'W')));
        auto* count = new QLabel(box);
        count->setMinimumWidth(QFontMetrics(count->font()).horizontalAdvance(QStringLiteral("000/00")));
        grid->addWidget(new QLabel(QString::number(i + 1), box), i, 0, Qt::AlignRight);
        grid->addWidget(edit, i, 1);
        grid->addWidget(count, i, 2);
        const QString kind = Footer ? QStringLiteral("Footer") : QStringLiteral("Header");
        edit->setObjectName(kind + QStringLiteral("Edit") + QString::number(i));
        count->setObjectName(kind + QStringLiteral("Count") + QString::number(i));
        edits << edit;
        counts << count;
        // Footer and i are captured by value, so each edit refreshes only its own line.
        connect(edit, &QLineEdit::textChanged, this, [this, Footer, i] { UpdateLineState(Footer, i); });
    }
    return box;
}

QWidget* TRegisterParamsDialog::CreateNetworkBox() {
    auto* box = new QGroupBox(QStringLiteral("Сеть (только чтение)"), this);
    auto* columns = new QHBoxLayout(box);
    const QList<QPair<QString, QString>>& fields = NetworkFields();
    // Half rounded up: 14 fields give 7 per column, and a new form opens at i = 0 and i = 7. With
    // 15 fields, the first column would hold 8.
    const int half = static_cast<int>((fields.size() + 1) / 2);
    QFormLayout* form = nullptr;
    for (int i = 0; i < fields.size(); ++i) {
        if (i % half == 0) {
            form = new QFormLayout;
            columns->addLayout(form);
        }
        auto* edit = new QLineEdit(box);
        edit->setReadOnly(true);
        // Wide enough for a MAC address; greyed as a field that is only shown.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00:00:00:00")) + 16);
        // palette(window) gives the window's background, marking the field as display only.
        edit->setStyleSheet(QStringLiteral("QLineEdit { background: palette(window); }"));
        form->addRow(fields[i].second, edit);
        edit->setObjectName(fields[i].first);
        // Keyed by field name, so ShowNetwork can find each edit by the key in the register's
        // data.
        NetworkEdits.insert(fields[i].first, edit);
    }
    return box;
}

QWidget* TRegisterParamsDialog::CreatePrefixBox() {
    auto* box = new QGroupBox(QStringLiteral("Весовые штрихкоды"), this);
    auto* form = new QFormLayout(box);
    PrefixEdit = new QLineEdit(box);
    PrefixEdit->setMaximumWidth(120);
    // The validator accepts 0 up to the full count of digits, so partial input can be typed. The
    // length itself is checked in WritePrefix.
    PrefixEdit->setMaxLength(WBarcodePrefixLength);
    // Only digits can be typed; a prefix of the wrong length is named when it is written.
    PrefixEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(WBarcodePrefixLength)), PrefixEdit));
    PrefixEdit->setPlaceholderText(QStringLiteral("%1 цифры").arg(WBarcodePrefixLength));
    form->addRow(QStringLiteral("Префикс:"), PrefixEdit);
    WritePrefixButton = new QPushButton(QStringLiteral("Записать префикс"), box);
    form->addRow(WritePrefixButton);
    return box;
}

void TRegisterParamsDialog::UpdateLineState(bool Footer, int Index) {
    // A non-empty Problem() means the line cannot be taken; it turns the counter bold red and
    // becomes its tooltip.
    const THeaderHooterLine line{Footer, Index, (Footer ? FooterEdits : HeaderEdits)[Index]->text()};
    QLabel* count = (Footer ? FooterCounts : HeaderCounts)[Index];
    const QString why = line.Problem();
    count->setText(QStringLiteral("%1/%2").arg(line.Text.size()).arg(HeaderHooterLineLength));
    count->setStyleSheet(why.isEmpty() ? QString() : QStringLiteral("color: #c00000; font-weight: bold;"));
    count->setToolTip(why);
    const QStringList& held = Footer ? FFooter : FHeader;
    // Nothing counts as changed before a read. value() yields an empty string for an index the
    // register did not return.
    const bool changed = FLinesRead && line.Text != held.value(Index);
    (Footer ? FooterEdits : HeaderEdits)[Index]->setStyleSheet(changed ? QStringLiteral("background: #fff4c2;")
                                                                       : QString());
}

void TRegisterParamsDialog::UpdateAllLineStates() {
    for (int i = 0; i < HeaderHooterLines; ++i) {
        UpdateLineState(false, i);
        UpdateLineState(true, i);
    }
}

// Empty before a read. Header and footer alternate per index: header 0, footer 0, header 1, and so
// on.
QList<THeaderHooterLine> TRegisterParamsDialog::ChangedLines() const {
    QList<THeaderHooterLine> changed;
    if (!FLinesRead)
        return changed;
    for (int i = 0; i < HeaderHooterLines; ++i) {
        if (HeaderEdits[i]->text() != FHeader.value(i))
            changed.append({false, i, HeaderEdits[i]->text()});
        if (FooterEdits[i]->text() != FFooter.value(i))
            changed.append({true, i, FooterEdits[i]->text()});
    }
    return changed;
}

// Each data line is "key=value". section(1) keeps everything after the first '=', and the last
// line with a key wins. A key missing from the data clears its field.
void TRegisterParamsDialog::ShowNetwork(const QStringList& Data) {
    for (auto it = NetworkEdits.cbegin(); it != NetworkEdits.cend(); ++it) {
        QString value;
        for (const QString& line : Data)
            if (line.section(QLatin1Char('='), 0, 0) == it.key())
                value = line.section(QLatin1Char('='), 1);
        // A secret is never put into the window, only whether it is set.
        it.value()->setText(IsSecretParamKey(it.key()) && !value.isEmpty() ? QString::fromLatin1(SecretMask) : value);
    }
}

bool TRegisterParamsDialog::ReadFromRegister() {
    const TRegisterParamsResult read = FService.ReadRegisterParams();
    // A register that did not answer leaves the window as it was.
    if (!read.Connected)
        return false;
    // A read whose lines part failed resets FLinesRead, so the edits keep their text but no longer
    // count as changed, and writing is disabled.
    FLinesRead = read.Lines.Ok;
    if (FLinesRead) {
        FHeader = read.Lines.Header;
        FFooter = read.Lines.Footer;
        for (int i = 0; i < HeaderHooterLines; ++i) {
            HeaderEdits[i]->setText(FHeader.value(i));
            FooterEdits[i]->setText(FFooter.value(i));
        }
    }
    WriteLinesButton->setEnabled(FLinesRead);
    UpdateAllLineStates();
    // The network and prefix parts are optional; each is shown only when the register returned it.
    if (read.Network)
        ShowNetwork(read.Network->Lines);
    if (read.Prefix)
        PrefixEdit->setText(read.Prefix->Prefix);
    return read.Ok;
}

void TRegisterParamsDialog::ReadButtonClick() {
    // Asks before unwritten edits are overwritten by the register's lines; declining skips the
    // read.
    if (!ChangedLines().isEmpty() &&
        !FService.Notifier().Confirm(
            QStringLiteral("Измененные строки не записаны и будут заменены строками из ЭККА. Продолжить?")))
        return;
    ReadFromRegister();
}

// accept, reject, Escape and the window's close button all end here. Returning without calling
// QDialog::done keeps the dialog open.
void TRegisterParamsDialog::done(int r) {
    if (!ChangedLines().isEmpty() &&
        !FService.Notifier().Confirm(QStringLiteral("Измененные строки не записаны в ЭККА. Закрыть без записи?")))
        return;
    QDialog::done(r);
}

bool TRegisterParamsDialog::WriteChangedLines() {
    const QList<THeaderHooterLine> changed = ChangedLines();
    // Nothing to write after a read returns true. Never having read returns false.
    if (!FLinesRead || changed.isEmpty()) {
        FService.Notifier().ShowMessage(FLinesRead ? QStringLiteral("Строки не изменены: записывать нечего.")
                                                   : QStringLiteral("Сначала прочитайте строки из ЭККА."));
        return FLinesRead;
    }
    // Checked before connecting: nothing is sent while any line cannot be taken.
    if (const QString problems = HeaderHooterProblems(changed); !problems.isEmpty()) {
        FService.Notifier().ShowMessage(problems);
        return false;
    }
    const THeaderHooterWriteResult written = FService.WriteHeaderHooterLines(changed);
    const bool ok = written.Ok;
    // What the register accepted is now its text, also when a later line was refused.
    for (const THeaderHooterLine& l : written.Written)
        (l.Footer ? FFooter : FHeader)[l.Index] = l.Text;
    // Accepted lines lose their tint; refused ones keep it and are still offered by ChangedLines.
    UpdateAllLineStates();
    if (ok)
        ShowOperationDone(FService.Notifier());
    return ok;
}

bool TRegisterParamsDialog::WritePrefix() {
    const QString prefix = PrefixEdit->text();
    // Named before the register is called.
    if (const QString refusal = WBarcodePrefixRefusal(prefix); !refusal.isEmpty()) {
        FService.Notifier().ShowMessage(refusal);
        return false;
    }
    // The done message is shown only when the register accepted the prefix.
    const bool ok = FService.WriteWBarcodePrefix(prefix).Ok;
    if (ok)
        ShowOperationDone(FService.Notifier());
    return ok;
}
