#include "SlotGuard.h"

#include "Dialogs.h"
#include "UserError.h"

#include <QString>
#include <exception>
#include <new>

bool RunGuarded(QWidget* Parent, const std::function<void()>& Work) {
    QString text;
    try {
        Work();
        return true;
    } catch (const TUserError& e) {
        text = e.Message();
    } catch (const std::bad_alloc&) {
        text = QStringLiteral("Недостаточно памяти для выполнения операции.");
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Операция прервана непредвиденной ошибкой.");
    }
    // Showing the error must not throw out of the slot either.
    try {
        TDialogs::Error(Parent, text);
    } catch (...) {
    }
    return false;
}
