// The database layer's error type.
#include "EDatabaseError.h"

#include "FirebirdEnvironment.h"

namespace {
QString Join(const QString& text, const QString& detail) {
    if (IsWriteConflict(detail))
        // Two programs met on the same rows; the engine's words about transactions say nothing
        // the user could act on.
        return text + QStringLiteral(": эти же строки в это время изменяет другая программа (окно Talvora Zevo или "
                                     "talvora-zevo-cli). Изменения не сохранены; повторите операцию, когда "
                                     "другая программа закончит");
    return detail.isEmpty() ? text : text + QStringLiteral(": ") + detail;
}
} // namespace

EDatabaseError::EDatabaseError(const QString& Text, const QString& Detail)
    : std::runtime_error(Join(Text, Detail).toStdString()), FText(Text), FDetail(Detail) {}

QString EDatabaseError::Message() const {
    return Join(FText, FDetail);
}
