// Settings of the register that are secrets (the SIM card's PIN, the mobile network passwords):
// shown and printed only as a mask, never as they are.
#pragma once

#include <QString>

// The text shown in place of a secret value; its length tells nothing about the value's.
inline constexpr char SecretMask[] = "********";

// True for the key of a secret setting: "SimPin", "APN_Pass0", "APN_Pass1".
inline bool IsSecretParamKey(const QString& Key) {
    return Key.compare(QStringLiteral("SimPin"), Qt::CaseInsensitive) == 0 ||
           Key.startsWith(QStringLiteral("APN_Pass"), Qt::CaseInsensitive);
}
