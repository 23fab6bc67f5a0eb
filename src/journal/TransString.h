// The text forms of a journal record: Base64 as the register delivers it, and the TransString text
// (two upper-case hexadecimal digits per byte) kept in memory and stored in the journal table.
#pragma once

#include "JournalRecords.h"

#include <QString>
#include <QStringView>
#include <cstdint>

// The TransString text of the bytes a Base64 text decodes to. The text is read in whole groups of
// four characters; characters beyond the last whole group are ignored. A character outside the
// Base64 alphabet, or "=" in the first half of a group, throws EConvertError.
QString Base64ToHexString(QStringView text);

// Writes the bytes of a TransString text into the buffer and returns how many were written (at most
// 120; digits beyond 240 are not read). The rest of the buffer keeps its bytes. An odd last digit is
// a byte of its own. An empty text or a pair that is not hexadecimal throws EConvertError and leaves
// the buffer as it was.
int HexStringToBytes(QStringView text, TRecordBuffer& buffer);

// The TransString text of count bytes.
QString BytesToHexString(const uint8_t* bytes, int count);
