// A built report kept in a file, to be opened in the preview again later exactly as it was: page
// set-up, columns and every band with its cells, their values and styles (JSON text).
#pragma once

#include "Report.h"

#include <QString>
#include <optional>

namespace reportfile {
// The file dialog's filter and the file's suffix.
inline const QString Filter = QStringLiteral("Отчет Talvora Zevo (*.tzr)");
inline const QString Suffix = QStringLiteral("tzr");

QByteArray ToBytes(const TReport& Report);
// Nothing for a file that is not a saved report; Error says why.
std::optional<TReport> FromBytes(const QByteArray& Bytes, QString* Error = nullptr);

// Written whole or not at all: an existing file is replaced only by a complete one.
bool Save(const TReport& Report, const QString& Path, QString* Error = nullptr);
std::optional<TReport> Open(const QString& Path, QString* Error = nullptr);
} // namespace reportfile
