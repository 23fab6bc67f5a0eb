/*
 * Loads and saves the XML settings document, which holds the database password. LoadConfig resets
 * its error state, then reads and parses the file. When the file cannot be parsed, it keeps a
 * byte-for-byte copy beside it and falls back to an empty root. When no copy can be made, it
 * remembers the file, so that SaveConfig refuses to overwrite it until a copy succeeds. SaveConfig
 * replaces the file through QSaveFile with owner-only permissions. Reading a key creates it, so
 * the next save writes it. ErrorToTell shares one record across all instances, so each problem is
 * told once per process.
 */
#include "MyConfigFile.h"

#include "DataFolder.h"
#include "Helpers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSet>

namespace {
const QString RootName = QStringLiteral("Config");
}

TMyConfigFile::TMyConfigFile()
    : ProgCfgFileName(QDir(DataDir()).filePath(FileNameWithoutExt(GetExeFileName()) + QStringLiteral(".cfg"))),
      FXml(std::make_unique<TXmlElement>(RootName)) {}

QString TMyConfigFile::ResolvedName(const QString& FileName) const {
    // The name is made absolute so that the remembered unreadable file matches even when it is
    // named relative in one call and absolute in another.
    return QFileInfo(FileName.isEmpty() ? ProgCfgFileName : FileName).absoluteFilePath();
}

int TMyConfigFile::LoadConfig(const QString& FileName) {
    const QString path = ResolvedName(FileName);
    // All error state is cleared, so that it describes this call alone.
    FErrorText.clear();
    FErrorKey.clear();
    FUnreadableFile.clear();
    FKeptAside = false;
    // A missing file is no error: the document already held (the empty one after construction)
    // stays, and 0 is returned.
    if (QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            FErrorText = QStringLiteral("Не удалось открыть файл настроек «%1»: %2. Действуют настройки по умолчанию.")
                             .arg(QDir::toNativeSeparators(path), file.errorString());
            // The key includes the message, so a different open error of the same file is told
            // again.
            FErrorKey = path + QLatin1Char('\n') + FErrorText;
            FXml = std::make_unique<TXmlElement>(RootName);
            return 1;
        }
        const QByteArray content = file.readAll();
        QString reason;
        std::unique_ptr<TXmlElement> root = ParseXmlDocument(content, &reason);
        if (!root) {
            QString why;
            const QString copy = KeepCopy(path, content, why);
            FKeptAside = !copy.isEmpty();
            if (FKeptAside) {
                FErrorText = QStringLiteral("Файл настроек «%1» не прочитан (%2). Действуют настройки по умолчанию; "
                                            "прежний файл сохранён рядом под именем «%3».")
                                 .arg(QDir::toNativeSeparators(path), reason, QFileInfo(copy).fileName());
            } else {
                FUnreadableFile = path;
                FErrorText = QStringLiteral("Файл настроек «%1» не прочитан (%2). Действуют настройки по умолчанию; "
                                            "копию прежнего файла сохранить не удалось (%3), поэтому настройки не "
                                            "будут записаны поверх него: исправьте или удалите его.")
                                 .arg(QDir::toNativeSeparators(path), reason, why);
            }
            // The key is the path plus a SHA-1 of the content, so the same broken content is told
            // once, while a changed file is told anew.
            FErrorKey = path + QLatin1Char('\n') +
                        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex());
            FXml = std::make_unique<TXmlElement>(RootName);
            return 1;
        }
        FXml = std::move(root);
    }
    // Whatever the root of the file was called, it is renamed to "Config".
    FXml->Name = RootName;
    return 0;
}

QString TMyConfigFile::KeepCopy(const QString& path, const QByteArray& Content, QString& Why) {
    // An existing copy with identical bytes is reused (sizes are compared first), so repeated
    // loads of one broken file do not pile up copies.
    for (const QString& copy : UnreadableCopies(path)) {
        QFile kept(copy);
        if (kept.size() == Content.size() && kept.open(QIODevice::ReadOnly) && kept.readAll() == Content)
            return copy;
    }
    QString copy = UnreadableFileName(path);
    QFile out(copy);
    // The copy holds the database password as the file did: readable by its owner only.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || out.write(Content) != Content.size() ||
        !out.flush()) {
        Why = QStringLiteral("«%1»: %2").arg(QDir::toNativeSeparators(copy), out.errorString());
        out.close();
        QFile::remove(copy);
        return QString();
    }
    return copy;
}

QString TMyConfigFile::ErrorToTell() const {
    // The lock and the set are static, shared by every instance and thread in the process.
    static QMutex lock;
    static QSet<QString> told;
    if (FErrorText.isEmpty())
        return QString();
    QMutexLocker g(&lock);
    if (told.contains(FErrorKey))
        return QString();
    told.insert(FErrorKey);
    return FErrorText;
}

int TMyConfigFile::SaveConfig(const QString& FileName) {
    const QString path = ResolvedName(FileName);
    FErrorText.clear();
    if (FUnreadableFile == path && QFile::exists(path)) {
        // Its copy is tried once more: the file is not replaced without one.
        QFile file(path);
        QString why;
        // The file is read again at save time, so the copy holds what is on disk now.
        if (!file.open(QIODevice::ReadOnly) || KeepCopy(path, file.readAll(), why).isEmpty()) {
            FErrorText = QStringLiteral("Настройки не сохранены: файл настроек «%1» не прочитан, а его копию сохранить "
                                        "не удалось (%2); исправьте или удалите его.")
                             .arg(QDir::toNativeSeparators(path), why.isEmpty() ? file.errorString() : why);
            return 1;
        }
        // With a copy made, the file no longer blocks saving and is treated as kept aside.
        FUnreadableFile.clear();
        FKeptAside = true;
    }
    QSaveFile file(path);
    // The file holds the database password: readable by its owner only, also when an older one
    // was open to others; a stricter mode of the old file is kept.
    // (The owner's bits only: the "user" ones tell what this process may do, not the file's mode.)
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // An existing file's owner bits are kept and all others are dropped: 0644 becomes 0600; a new
    // file gets 0600.
    const QFileDevice::Permissions mode = QFileInfo::exists(path) ? QFile::permissions(path) & owner : owner;
    // QSaveFile writes a temporary file and renames it on commit, so any failure in this chain
    // leaves the old file as it was.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(mode) || file.write(WriteXmlDocument(*FXml)) < 0 ||
        !file.commit()) {
        FErrorText = QStringLiteral("Не удалось сохранить файл настроек «%1»: %2.")
                         .arg(QDir::toNativeSeparators(path), file.errorString());
        return 1;
    }
    return 0;
}

TXmlElement* TMyConfigFile::XmlValue(const QString& AName) {
    // A missing key is added as an empty child of the root, so a read also creates the key and the
    // next save writes it.
    if (TXmlElement* found = FXml->FindDescendant(AName))
        return found;
    return FXml->AddChild(AName);
}

QString TMyConfigFile::ReadString(const QString& AName, const QString& DefValue) {
    const TXmlElement* node = XmlValue(AName);
    return node->IsEmpty() ? DefValue : node->Text;
}

int TMyConfigFile::ReadInteger(const QString& AName, int DefValue) {
    bool ok = false;
    // " 12 " gives 12; "12a" gives DefValue.
    const int value = ReadString(AName, QString()).trimmed().toInt(&ok);
    return ok ? value : DefValue;
}

bool TMyConfigFile::ReadBool(const QString& AName, bool DefValue) {
    const QString text = ReadString(AName, QString()).trimmed();
    // Case is ignored: "TRUE" gives true, any other integer gives number != 0 ("2" is true), and
    // text such as "yes" gives DefValue.
    if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? number != 0 : DefValue;
}

int TMyConfigFile::WriteString(const QString& AName, const QString& Value) {
    XmlValue(AName)->Text = Value;
    return 0;
}

int TMyConfigFile::WriteInteger(const QString& AName, int Value) {
    return WriteString(AName, QString::number(Value));
}

int TMyConfigFile::WriteBool(const QString& AName, bool Value) {
    return WriteString(AName, BoolToText(Value));
}

QString UnreadableFileName(const QString& path) {
    QString name = path + QStringLiteral(".unreadable");
    // Counts up from 1 until a name is free.
    for (int n = 1; QFile::exists(name); ++n)
        name = path + QStringLiteral(".unreadable.%1").arg(n);
    return name;
}

QStringList UnreadableCopies(const QString& path) {
    QStringList copies;
    QString name = path + QStringLiteral(".unreadable");
    // The list stops at the first missing name; when "<name>.unreadable" is absent, none of the
    // numbered copies are listed.
    for (int n = 1; QFile::exists(name); ++n) {
        copies << name;
        name = path + QStringLiteral(".unreadable.%1").arg(n);
    }
    return copies;
}
