// Settings files of any content: read as the program reads its settings file, every setting read
// in each of its forms, then saved and read again: the saved file must be readable, and what was
// read must come back unchanged.
#include "MyConfigFile.h"
#include "XmlElement.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

QList<QPair<QString, QString>> Settings(TMyConfigFile& Config) {
    QList<QPair<QString, QString>> values;
    QStringList names;
    for (const auto& child : Config.Root().Children)
        names << child->Name;
    for (const QString& name : names) {
        (void)Config.ReadInteger(name, -7);
        (void)Config.ReadBool(name, true);
        // A character no XML file can hold is saved as U+FFFD, so that the file stays readable.
        values.append({name, XmlStorableText(Config.ReadString(name, QStringLiteral("#default#")))});
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tz-fuzz-settings-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("tz.cfg"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(Data), static_cast<qint64>(Size));
    }
    TMyConfigFile config;
    if (config.LoadConfig(path) != 0) {
        // Unreadable: the defaults hold and nothing was read.
        if (!config.Root().Children.empty() || config.ErrorText().isEmpty())
            std::abort();
        QFile::remove(path);
        return 0;
    }
    const auto before = Settings(config);
    config.WriteString(QStringLiteral("FuzzWritten"), QStringLiteral("значение"));
    if (config.SaveConfig(path) != 0)
        std::abort();
    TMyConfigFile again;
    if (again.LoadConfig(path) != 0)
        std::abort();
    auto after = Settings(again);
    if (again.ReadString(QStringLiteral("FuzzWritten"), QString()) != QStringLiteral("значение"))
        std::abort();
    after.removeIf([](const auto& v) { return v.first == QLatin1String("FuzzWritten"); });
    auto expected = before;
    expected.removeIf(
        [](const auto& v) { return v.first.compare(QLatin1String("FuzzWritten"), Qt::CaseInsensitive) == 0; });
    if (after != expected)
        std::abort();
    return 0;
}
