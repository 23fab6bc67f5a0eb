// The register's named parameters: header and footer lines, modem and network settings, and the
// prefix that marks weight barcodes. Each needs a connected register; the first register failure
// is shown and gives false, the lists keeping what was read before it.
#pragma once

#include "HeaderHooterLine.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

class TServiceConnection;
class TServiceContext;

// What a write of header and footer lines did.
struct THeaderHooterWriteResult {
    bool Ok = false;
    // The lines sent that the register accepted, in their order.
    QList<THeaderHooterLine> Written;
    explicit operator bool() const { return Ok; }
};

class TRegisterParams {
public:
    TRegisterParams(TServiceContext& Context, TServiceConnection& Link) : C(Context), FLink(Link) {}

    // Reads one parameter (Index -1: a plain one) into SL under the key ParamName, or ParamName
    // and the index; an empty value leaves no line. False without a message when the register
    // refuses (the context's LastError tells why).
    bool ReadParamToSL(const QString& ParamName, int32_t Index, QStringList& SL);
    // The modem and network settings as "key=value" lines: SimPin, APN0, APN1, APN_User0, ...
    bool ReadModemAndLANParams(QStringList& Data);
    // The ten header and ten footer lines, read in the order Header 0, Footer 0, Header 1, ...
    bool ReadHeaderHooter(QStringList& H, QStringList& F);
    // Writes line i of H and then of F for i from 0 to 9, as far as the lists reach.
    THeaderHooterWriteResult WriteHeaderHooter(const QStringList& H, const QStringList& F);
    // Writes the given lines in their order. Lines the register cannot take (too long, or with
    // characters it cannot hold) are all named in one message and nothing is sent. A register
    // failure ends the writing; its message names the line and those written before it.
    THeaderHooterWriteResult WriteHeaderHooterLines(const QList<THeaderHooterLine>& Lines);
    bool ReadWBarcodePrefix(QString& PrefixStr);
    // An empty prefix, or one the register cannot hold, is refused with a message, unsent.
    bool WriteWBarcodePrefix(const QString& PrefixStr);

private:
    TServiceContext& C;
    TServiceConnection& FLink;
};
