// The database layer's error type.
#include "EDatabaseError.h"

namespace {
QString Join(const QString& text, const QString& detail) {
    return detail.isEmpty() ? text : text + QStringLiteral(": ") + detail;
}
} // namespace

EDatabaseError::EDatabaseError(const QString& Text, const QString& Detail)
    : std::runtime_error(Join(Text, Detail).toStdString()), FText(Text), FDetail(Detail) {}

QString EDatabaseError::Message() const {
    return Join(FText, FDetail);
}
