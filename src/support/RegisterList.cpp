/*
 * Reads and writes the settings' list of registers as Register elements under a Registers element,
 * and keeps each register's poll results in a state file of its own. Reading trims values, fills
 * TCP defaults, skips nameless entries and keeps only the first of each name. WriteRegisterList
 * rebuilds the element, stamps it with the Version attribute and carries repeated-name elements
 * over after the list. RegisterListStored and UpgradeRegisterList use that attribute to tell a
 * list this code wrote from one left by earlier versions, and RegisterEntryError checks an entry
 * before it joins a list.
 */
#include "RegisterList.h"

#include "DataFolder.h"
#include "MyConfigFile.h"
#include "ProgramSettings.h"
#include "XmlElement.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

const QString kListKey = QStringLiteral("Registers");
const QString kEntryName = QStringLiteral("Register");
// A list written by this version carries it: the list stands as it is, an empty one too. Earlier
// versions left an empty list element behind whenever they read the settings.
const QString kVersionAttribute = QStringLiteral("Version");
// Compared as exact text: a list element whose Version holds any other value counts as older, and
// UpgradeRegisterList rewrites it once if it has children.
const QString kListVersion = QStringLiteral("2");

// The first element of that name below the root, depth-first, without adding one.
const TXmlElement* FindKey(const TXmlElement& Parent, const QString& Name) {
    // Names match case-insensitively, and each child is tried before its own descendants, so a
    // match nested under an earlier child wins over a later sibling.
    for (const auto& child : Parent.Children) {
        if (child->Name.compare(Name, Qt::CaseInsensitive) == 0)
            return child.get();
        if (const TXmlElement* below = FindKey(*child, Name))
            return below;
    }
    return nullptr;
}

QString KeyText(const TMyConfigFile& Cfg, const char* Key) {
    // The element's text is read directly rather than through ReadString with a default, so an
    // absent or blank key gives an empty string; ReadRegisterList relies on that to tell settings
    // that named an address from those that did not.
    const TXmlElement* e = FindKey(Cfg.Root(), QString::fromLatin1(Key));
    return e ? e->Text.trimmed() : QString();
}

QString Attribute(const TXmlElement& E, const QString& Name) {
    // The first attribute whose key matches case-insensitively wins; a missing attribute gives an
    // empty string.
    for (const auto& [key, value] : E.Attributes)
        if (key.compare(Name, Qt::CaseInsensitive) == 0)
            return value;
    return QString();
}

bool IsPort(const QString& Text) {
    bool ok = false;
    const int port = Text.toInt(&ok);
    // A failed conversion (empty or non-numeric text) and values outside 1..65535, such as "0" or
    // "65536", are all refused.
    return ok && port >= 1 && port <= 65535;
}

// A file name that any register name maps to, one to one.
QString StateFileName(const QString& DataDir, const QString& Name) {
    // The name is trimmed and lowercased before its UTF-8 bytes are hex-encoded, so names that
    // differ only in case or surrounding blanks share one file; for example "Ab" becomes
    // "Registers/6162.cfg". Hex digits are the only characters in the result, and each byte takes
    // two of them.
    return QDir(DataDir).filePath(
        QStringLiteral("Registers/%1.cfg").arg(QString::fromLatin1(Name.trimmed().toLower().toUtf8().toHex())));
}

// Every register stored, in the file's order, the repeated names too.
QList<TRegisterEntry> StoredEntries(const TMyConfigFile& Cfg) {
    QList<TRegisterEntry> list;
    if (const TXmlElement* stored = FindKey(Cfg.Root(), kListKey))
        for (const auto& child : stored->Children) {
            // Children of any other element name are skipped.
            if (child->Name.compare(kEntryName, Qt::CaseInsensitive) != 0)
                continue;
            TRegisterEntry e;
            e.Name = Attribute(*child, QStringLiteral("Name")).trimmed();
            e.IP = Attribute(*child, QStringLiteral("IP")).trimmed();
            e.Port = Attribute(*child, QStringLiteral("Port")).trimmed();
            e.Device = Attribute(*child, QStringLiteral("Device")).trimmed();
            // A missing or non-numeric Baud converts to 0, which means the default speed.
            e.Baud = Attribute(*child, QStringLiteral("Baud")).toInt();
            // Only TCP entries get defaults: a blank IP becomes DefaultEcrAddress and an invalid
            // port becomes DefaultEcrPort. A serial entry keeps its IP and Port as stored.
            if (!e.OnSerialLine() && e.IP.isEmpty())
                e.IP = QString::fromLatin1(DefaultEcrAddress);
            if (!e.OnSerialLine() && !IsPort(e.Port))
                e.Port = QString::fromLatin1(DefaultEcrPort);
            // Nameless entries are left out of the list, and since RepeatedElements never marks
            // them, a WriteRegisterList over this file drops them.
            if (!e.Name.isEmpty())
                list << e;
        }
    return list;
}

// Whether the stored register element repeats the name of one before it.
std::vector<bool> RepeatedElements(const TXmlElement& Stored) {
    // One flag per child, in the order of Stored.Children, so WriteRegisterList can index it
    // alongside them. For children named A, a, B, A the flags are false, true, false, true.
    // Children that are not Register elements or have no name are never flagged and never count as
    // a first.
    std::vector<bool> repeated;
    QList<TRegisterEntry> seen;
    for (const auto& child : Stored.Children) {
        const QString name = Attribute(*child, QStringLiteral("Name")).trimmed();
        const bool entry = child->Name.compare(kEntryName, Qt::CaseInsensitive) == 0 && !name.isEmpty();
        repeated.push_back(entry && FindRegister(seen, name) >= 0);
        if (entry)
            seen << TRegisterEntry{name, QString(), QString(), QString(), 0};
    }
    return repeated;
}

} // namespace

QString TRegisterEntry::Where() const {
    if (OnSerialLine())
        return Baud > 0 ? QStringLiteral("%1 (%2)").arg(Device).arg(Baud) : Device;
    return IP + QLatin1Char(':') + Port;
}

QList<TRegisterEntry> ReadRegisterList(const TMyConfigFile& Cfg) {
    QList<TRegisterEntry> list;
    // StoredEntries keeps the file's order, so for each name only its first stored entry enters
    // the list.
    for (const TRegisterEntry& e : StoredEntries(Cfg))
        if (FindRegister(list, e.Name) < 0)
            list << e;
    // The old single address is used only when no list is stored. A list element with neither a
    // Version attribute nor any Register child counts as not stored, so its settings still fall
    // back to "IP" and "Port".
    if (list.isEmpty() && !RegisterListStored(Cfg)) {
        // The single address of older settings, when they name one.
        const QString ip = KeyText(Cfg, EcrAddressKey);
        const QString port = KeyText(Cfg, EcrPortKey);
        // Without an address the list stays empty; an address with an invalid port gets
        // DefaultEcrPort.
        if (!ip.isEmpty())
            list << TRegisterEntry{QString::fromUtf8(FirstRegisterName), ip,
                                   IsPort(port) ? port : QString::fromLatin1(DefaultEcrPort), QString(), 0};
    }
    return list;
}

QString RepeatedRegistersText(const TMyConfigFile& Cfg) {
    const QList<TRegisterEntry> all = StoredEntries(Cfg);
    QStringList texts;
    QList<TRegisterEntry> told;
    // Each name is reported once, at its first entry, which is the one ReadRegisterList keeps.
    for (const TRegisterEntry& e : all) {
        if (FindRegister(told, e.Name) >= 0)
            continue;
        told << e;
        QStringList others;
        bool first = true;
        // std::exchange runs only for entries of the same name, so it skips the first of them (e
        // itself) and collects every later one.
        for (const TRegisterEntry& o : all)
            if (o.Name.compare(e.Name, Qt::CaseInsensitive) == 0 && !std::exchange(first, false))
                others << QStringLiteral("\"%1\" (%2)").arg(o.Name, o.Where());
        if (others.isEmpty())
            continue;
        // n counts every entry of the name, the working one included. A name stored three times
        // gives n = 3, which the next line puts in the "few" form; 12 or 13 would take the other
        // form, and 22 the "few" one again.
        const qsizetype n = others.size() + 1;
        const bool few = n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14);
        texts << QStringLiteral("В файле настроек ЭККА с названием \"%1\" записан %2 %3: работает первый (%4); %5")
                     .arg(e.Name, QString::number(n), few ? QStringLiteral("раза") : QStringLiteral("раз"), e.Where(),
                          others.size() == 1
                              ? QStringLiteral("%1 не используется и остаётся в файле, пока его не переименуют или "
                                               "не удалят")
                                    .arg(others.first())
                              : QStringLiteral("%1 не используются и остаются в файле, пока их не переименуют или "
                                               "не удалят")
                                    .arg(others.join(QStringLiteral(", "))));
    }
    // One sentence per repeated name, joined by line breaks; empty when no name repeats.
    return texts.join(QLatin1Char('\n'));
}

bool RegisterListStored(const TMyConfigFile& Cfg) {
    const TXmlElement* stored = FindKey(Cfg.Root(), kListKey);
    if (!stored)
        return false;
    // A Register child counts even without a name, so such a list is stored although
    // ReadRegisterList yields nothing from it.
    return Attribute(*stored, kVersionAttribute) == kListVersion ||
           std::any_of(stored->Children.begin(), stored->Children.end(),
                       [](const auto& c) { return c->Name.compare(kEntryName, Qt::CaseInsensitive) == 0; });
}

bool UpgradeRegisterList(TMyConfigFile& Cfg, const QString& DataDir, QString& Dropped) {
    Dropped.clear();
    const TXmlElement* stored = FindKey(Cfg.Root(), kListKey);
    // Nothing changes when there is no list element, when it has no children, or when this version
    // already wrote it.
    if (!stored || stored->Children.empty() || Attribute(*stored, kVersionAttribute) == kListVersion)
        return false;
    // The list as ReadRegisterList gives it, so a list with no entry of FirstRegisterName is only
    // rewritten with the Version attribute.
    QList<TRegisterEntry> list = ReadRegisterList(Cfg);
    const qsizetype i = FindRegister(list, QString::fromUtf8(FirstRegisterName));
    if (i >= 0) {
        const TRegisterEntry& e = list[i];
        const TRegisterState s = ReadRegisterState(DataDir, e.Name);
        // ReadRegisterState defaults LastPollOk to true, so a valid LastPoll in a state file
        // without a LastPollOk value counts as an answer.
        const bool answered = !s.Serial.isEmpty() || (s.LastPoll.isValid() && s.LastPollOk);
        // Only a TCP entry with exactly the default address and port is taken out.
        if (!e.OnSerialLine() && e.IP == QLatin1String(DefaultEcrAddress) && e.Port == QLatin1String(DefaultEcrPort) &&
            !answered) {
            Dropped =
                QStringLiteral("Из списка ЭККА убран \"%1\" (%2): его добавила прежняя версия программы по адресу "
                               "по умолчанию, и он ни разу не ответил")
                    .arg(e.Name, e.Where());
            list.removeAt(i);
        }
    }
    // Written even when nothing was removed, so that the Version attribute is added and the next
    // call returns false.
    WriteRegisterList(Cfg, list);
    return true;
}

void WriteRegisterList(TMyConfigFile& Cfg, const QList<TRegisterEntry>& List) {
    // The file itself is the source of its repeated elements.
    WriteRegisterList(Cfg, List, Cfg);
}

void WriteRegisterList(TMyConfigFile& Cfg, const QList<TRegisterEntry>& List, const TMyConfigFile& RepeatedFrom) {
    // Registers stored under a name taken before them stay in the file as they are, after the list.
    std::vector<std::unique_ptr<TXmlElement>> repeated;
    // The repeated elements are copied before the list element is cleared below, because
    // RepeatedFrom may be Cfg itself and clearing would destroy them.
    if (const TXmlElement* from = FindKey(RepeatedFrom.Root(), kListKey)) {
        const std::vector<bool> isRepeated = RepeatedElements(*from);
        for (std::size_t i = 0; i < from->Children.size(); ++i)
            if (isRepeated[i]) {
                // Only the element's name and attributes are copied, not its text or children.
                auto copy = std::make_unique<TXmlElement>(from->Children[i]->Name);
                copy->Attributes = from->Children[i]->Attributes;
                repeated.push_back(std::move(copy));
            }
    }
    TXmlElement* stored = Cfg.XmlValue(kListKey);
    // Attributes other than Version stay on the list element.
    stored->Children.clear();
    stored->Text.clear();
    // Every existing Version attribute is removed first, matched case-insensitively, so exactly
    // one remains after the append.
    stored->Attributes.removeIf(
        [](const auto& a) { return a.first.compare(kVersionAttribute, Qt::CaseInsensitive) == 0; });
    stored->Attributes << qMakePair(kVersionAttribute, kListVersion);
    for (const TRegisterEntry& e : List) {
        TXmlElement* child = stored->AddChild(kEntryName);
        child->Attributes << qMakePair(QStringLiteral("Name"), e.Name);
        // A serial entry writes Device and, when set, Baud, but no IP or Port; a TCP entry writes
        // IP and Port only.
        if (e.OnSerialLine()) {
            child->Attributes << qMakePair(QStringLiteral("Device"), e.Device);
            if (e.Baud > 0)
                child->Attributes << qMakePair(QStringLiteral("Baud"), QString::number(e.Baud));
        } else {
            child->Attributes << qMakePair(QStringLiteral("IP"), e.IP) << qMakePair(QStringLiteral("Port"), e.Port);
        }
    }
    // Appended after the list, so on the next read each name's first element is still the list's
    // own entry.
    for (auto& r : repeated)
        stored->Children.push_back(std::move(r));
    // With an empty list or a serial first register the old "IP" and "Port" keys are left as they
    // were.
    if (!List.isEmpty() && !List.first().OnSerialLine())
        WriteEcrAddress(Cfg, {List.first().IP, List.first().Port});
}

qsizetype FindRegister(const QList<TRegisterEntry>& List, const QString& Name) {
    // Only Name is trimmed here; the entries read by StoredEntries are already trimmed. The first
    // match wins, or -1.
    for (qsizetype i = 0; i < List.size(); ++i)
        if (List[i].Name.compare(Name.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString RegisterEntryError(const TRegisterEntry& Entry, const QList<TRegisterEntry>& Others) {
    // The checks run in order and the first failure's message is returned. The length check allows
    // at most 60 code points and at most 120 UTF-8 bytes: 60 Cyrillic letters take 120 bytes and
    // pass, while 60 characters of three bytes each take 180 and are refused.
    const QString name = Entry.Name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("У ЭККА должно быть название");
    // The state file's name is the name's UTF-8 bytes in hex: 120 bytes fill most of a file name.
    if (name.toUcs4().size() > MaxRegisterNameLength || name.toUtf8().size() > 2 * MaxRegisterNameLength)
        return QStringLiteral("Название ЭККА слишком длинное: не больше %1 знаков").arg(MaxRegisterNameLength);
    // The name is checked by code point: control, format, line and paragraph separator characters
    // are refused, and so are the ASCII characters in the quoted set.
    for (const char32_t c : name.toUcs4()) {
        if (QChar::category(c) == QChar::Other_Control || QChar::category(c) == QChar::Other_Format ||
            QChar::category(c) == QChar::Separator_Line || QChar::category(c) == QChar::Separator_Paragraph)
            return QStringLiteral("Название ЭККА не может содержать управляющие знаки");
        if (c < 128 && QByteArrayView("/\\:*?\"<>|").contains(char(c)))
            return QStringLiteral("Название ЭККА не может содержать знак «%1»: название входит в имена файлов")
                .arg(QChar(c));
    }
    // Compared after trimming, so " .. " is refused too.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("Название ЭККА не может быть «.» или «..»: название входит в имена файлов");
    // The match ignores case and surrounding blanks, as in FindRegister.
    if (FindRegister(Others, Entry.Name) >= 0)
        return QStringLiteral("ЭККА с названием \"%1\" уже есть в списке").arg(Entry.Name.trimmed());
    // A serial entry needs only a non-negative speed, 0 being the default; its IP and Port are not
    // checked.
    if (Entry.OnSerialLine())
        return Entry.Baud < 0 ? QStringLiteral("Скорость порта должна быть положительным числом") : QString();
    // The address is only checked for being non-blank, not for its form.
    if (Entry.IP.trimmed().isEmpty())
        return QStringLiteral("Укажите адрес ЭККА");
    if (!IsPort(Entry.Port))
        return QStringLiteral("Порт должен быть числом от 1 до 65535: %1").arg(Entry.Port);
    return QString();
}

TRegisterState ReadRegisterState(const QString& DataDir, const QString& Name) {
    TMyConfigFile cfg;
    TRegisterState s;
    const QString file = StateFileName(DataDir, Name);
    // A missing or unreadable file gives the default state: empty serial, invalid LastPoll and
    // LastPollOk true.
    if (!QFileInfo::exists(file) || cfg.LoadConfig(file) != 0)
        return s;
    s.Serial = cfg.ReadString(QStringLiteral("Serial"), QString());
    // An empty or malformed stored time converts to an invalid QDateTime, which reads as never
    // polled.
    s.LastPoll = QDateTime::fromString(cfg.ReadString(QStringLiteral("LastPoll"), QString()), Qt::ISODate);
    s.LastPollOk = cfg.ReadBool(QStringLiteral("LastPollOk"), true);
    s.LastPollText = cfg.ReadString(QStringLiteral("LastPollText"), QString());
    return s;
}

bool WriteRegisterState(const QString& DataDir, const QString& Name, const TRegisterState& State) {
    const QString file = StateFileName(DataDir, Name);
    // The Registers folder must be present or created before saving; false when MakePrivatePath
    // reports failure.
    if (!MakePrivatePath(QFileInfo(file).absolutePath()))
        return false;
    // A fresh config is written whole, so the previous state file's contents are replaced. The
    // trimmed name is stored alongside because the file name holds it only lowercased and
    // hex-encoded.
    TMyConfigFile cfg;
    cfg.WriteString(QStringLiteral("Name"), Name.trimmed());
    cfg.WriteString(QStringLiteral("Serial"), State.Serial);
    // An invalid time is written as empty text, which ReadRegisterState turns back into an invalid
    // time.
    cfg.WriteString(QStringLiteral("LastPoll"),
                    State.LastPoll.isValid() ? State.LastPoll.toString(Qt::ISODate) : QString());
    cfg.WriteBool(QStringLiteral("LastPollOk"), State.LastPollOk);
    cfg.WriteString(QStringLiteral("LastPollText"), State.LastPollText);
    return cfg.SaveConfig(file) == 0;
}
