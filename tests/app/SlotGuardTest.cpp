#include "SlotGuard.h"
#include "AppError.h"
#include "ConvertError.h"
#include "Dialogs.h"
#include "EDatabaseError.h"

#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

namespace {

struct TGuardCase {
    const char* name;
    std::function<void()> work;
    QString shown;
};

} // namespace

// Whatever an operation throws ends in one error box with the text meant for the user, and the
// slot goes on; a TUserError of any layer shows its text, its detail (the engine's words) goes to
// the log alone. A grid model's
// step on the database is guarded the same way, its text handed back instead of shown.
TEST(SlotGuard, EveryErrorEndsInOneBoxWithItsText) {
    const std::vector<TGuardCase> cases = {
        {"program's own check", [] { throw TAppError(QStringLiteral("Не удалось открыть журнал")); },
         QStringLiteral("Не удалось открыть журнал")},
        {"database with the engine's words",
         [] { throw EDatabaseError(QStringLiteral("Ошибка базы данных"), QStringLiteral("lock conflict")); },
         QStringLiteral("Ошибка базы данных. Подробности ошибки записаны в журнал программы (папка Logs); повторите "
                        "операцию, а если ошибка повторится, передайте журнал тому, кто обслуживает программу.")},
        {"database without detail", [] { throw EDatabaseError(QStringLiteral("Нет базы данных")); },
         QStringLiteral("Нет базы данных")},
        {"outside text", [] { throw EConvertError(QStringLiteral("'x1' не является числом")); },
         QStringLiteral("'x1' не является числом")},
        {"number out of range", [] { throw ERangeError(std::string("300 > 255")); }, QStringLiteral("300 > 255")},
        {"any other exception", [] { throw std::runtime_error("boom"); }, QStringLiteral("boom")},
        {"memory", [] { throw std::bad_alloc(); }, QStringLiteral("Недостаточно памяти для выполнения операции.")},
        {"not an exception", [] { throw 42; }, QStringLiteral("Операция прервана непредвиденной ошибкой.")},
    };
    TDialogs::SetUnattended(true);
    QWidget owner;
    for (const TGuardCase& c : cases) {
        TDialogs::ClearAnswered();
        EXPECT_FALSE(RunGuarded(&owner, c.work)) << c.name;
        EXPECT_EQ(TDialogs::AnsweredTexts(), QStringList{c.shown}) << c.name;
        // A model's step gets the same text, and shows nothing itself.
        TDialogs::ClearAnswered();
        EXPECT_EQ(GuardModelStep(c.work), c.shown) << c.name;
        EXPECT_TRUE(TDialogs::AnsweredTexts().isEmpty()) << c.name;
    }
    EXPECT_EQ(GuardModelStep([] {}), QString());
    TDialogs::ClearAnswered();
    EXPECT_TRUE(RunGuarded(&owner, [] {}));
    EXPECT_TRUE(TDialogs::AnsweredTexts().isEmpty());
    TDialogs::SetUnattended(false);
}

// The error types keep their own accessors and share the base's.
TEST(SlotGuard, ErrorTypesShareOneBase) {
    try {
        throw EDatabaseError(QStringLiteral("Ошибка"), QStringLiteral("detail"));
    } catch (const TUserError& e) {
        // The engine's words are the detail; the text says where they are and what to do.
        EXPECT_TRUE(e.Text().startsWith(QStringLiteral("Ошибка. Подробности ошибки записаны в журнал программы")));
        EXPECT_EQ(e.Detail(), QStringLiteral("detail"));
        EXPECT_EQ(e.Message(), e.Text() + QStringLiteral(": detail"));
        EXPECT_EQ(QString::fromUtf8(e.what()), e.Message());
    }
    const TAppError app(QStringLiteral("Текст"));
    EXPECT_EQ(app.Text(), QStringLiteral("Текст"));
    EXPECT_TRUE(app.Detail().isEmpty());
    const EConvertError convert(QStringLiteral("Запись"));
    EXPECT_EQ(convert.Message(), QStringLiteral("Запись"));
    EXPECT_STREQ(convert.what(), "Запись");
}
