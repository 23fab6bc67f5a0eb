#include "MyConfigFile.h"

#include "DataFolder.h"
#include "Helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
const QString RootName = QStringLiteral("Config");
}

TMyConfigFile::TMyConfigFile()
    : ProgCfgFileName(QDir(DataDir()).filePath(FileNameWithoutExt(GetExeFileName()) + QStringLiteral(".cfg"))),
      FXml(std::make_unique<TXmlElement>(RootName)) {}

QString TMyConfigFile::ResolvedName(const QString& FileName) const {
    return QFileInfo(FileName.isEmpty() ? ProgCfgFileName : FileName).absoluteFilePath();
}

int TMyConfigFile::LoadConfig(const QString& FileName) {
    const QString path = ResolvedName(FileName);
    FErrorText.clear();
    if (QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            FErrorText = QStringLiteral("Не удалось открыть файл настроек «%1»: %2. Действуют настройки по умолчанию.")
                             .arg(QDir::toNativeSeparators(path), file.errorString());
            FXml = std::make_unique<TXmlElement>(RootName);
            return 1;
        }
        QString reason;
        std::unique_ptr<TXmlElement> root = ParseXmlDocument(file.readAll(), &reason);
        if (!root) {
            FUnreadableFile = path;
            FErrorText =
                QStringLiteral("Файл настроек «%1» не прочитан (%2). Действуют настройки по умолчанию; "
                               "прежний файл будет сохранён рядом под именем «%3».")
                    .arg(QDir::toNativeSeparators(path), reason, QFileInfo(UnreadableFileName(path)).fileName());
            FXml = std::make_unique<TXmlElement>(RootName);
            return 1;
        }
        FXml = std::move(root);
    }
    FXml->Name = RootName;
    return 0;
}

bool TMyConfigFile::MoveUnreadableAside(const QString& path) {
    if (FUnreadableFile != path || !QFile::exists(path))
        return true;
    const QString aside = UnreadableFileName(path);
    if (!QFile::rename(path, aside)) {
        FErrorText =
            QStringLiteral("Не удалось переименовать нечитаемый файл настроек «%1» в «%2»; настройки не сохранены.")
                .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(aside));
        return false;
    }
    FUnreadableFile.clear();
    return true;
}

int TMyConfigFile::SaveConfig(const QString& FileName) {
    const QString path = ResolvedName(FileName);
    FErrorText.clear();
    if (!MoveUnreadableAside(path))
        return 1;
    QSaveFile file(path);
    // The file holds the database password: readable by its owner only, also when an older one
    // was open to others; a stricter mode of the old file is kept.
    // (The owner's bits only: the "user" ones tell what this process may do, not the file's mode.)
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions mode = QFileInfo::exists(path) ? QFile::permissions(path) & owner : owner;
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(mode) || file.write(WriteXmlDocument(*FXml)) < 0 ||
        !file.commit()) {
        FErrorText = QStringLiteral("Не удалось сохранить файл настроек «%1»: %2.")
                         .arg(QDir::toNativeSeparators(path), file.errorString());
        return 1;
    }
    return 0;
}

TXmlElement* TMyConfigFile::XmlValue(const QString& AName) {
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
    const int value = ReadString(AName, QString()).trimmed().toInt(&ok);
    return ok ? value : DefValue;
}

bool TMyConfigFile::ReadBool(const QString& AName, bool DefValue) {
    const QString text = ReadString(AName, QString()).trimmed();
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
    for (int n = 1; QFile::exists(name); ++n)
        name = path + QStringLiteral(".unreadable.%1").arg(n);
    return name;
}
