// The register's named parameters: header and footer lines, modem and network settings, and the
// prefix that marks weight barcodes. Each needs a connected register; the first register failure
// is shown and ends the operation (not Ok), the lists keeping what was read before it.
#pragma once

#include "HeaderHooterLine.h"
#include "OperationResult.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class TServiceConnection;
class TServiceContext;

// What a write of header and footer lines did.
struct THeaderHooterWriteResult : TOperationResult {
    // The lines sent that the register accepted, in their order.
    QList<THeaderHooterLine> Written;
};

// Parameters read as "key=value" lines (SimPin=1234, APN0=internet, ...).
struct TParamLinesResult : TOperationResult {
    QStringList Lines;
};

// The ten header and the ten footer lines, as far as they were read.
struct THeaderHooterReadResult : TOperationResult {
    QStringList Header;
    QStringList Footer;
};

struct TWBarcodePrefixResult : TOperationResult {
    QString Prefix;
};

// Everything the register's parameters window shows, read over one connection: the lines, then
// the network settings, then the prefix; a part is read only when the one before it was. Ok when
// all three were.
struct TRegisterParamsResult : TOperationResult {
    THeaderHooterReadResult Lines;
    std::optional<TParamLinesResult> Network;
    std::optional<TWBarcodePrefixResult> Prefix;
};

class TRegisterParams {
public:
    TRegisterParams(TServiceContext& Context, TServiceConnection& Link) : C(Context), FLink(Link) {}

    // Reads one parameter (Index -1: a plain one) into the lines SL under the key ParamName, or
    // ParamName and the index: its line is replaced or added, or removed for an empty value. Not
    // Ok, SL as it was, without a message when the register refuses (LastError tells why).
    TParamLinesResult ReadParamToSL(const QString& ParamName, int32_t Index, const QStringList& SL = {});
    // The modem and network settings as "key=value" lines: SimPin, APN0, APN1, APN_User0, ...
    TParamLinesResult ReadModemAndLANParams();
    // The ten header and ten footer lines, read in the order Header 0, Footer 0, Header 1, ...
    THeaderHooterReadResult ReadHeaderHooter();
    // Writes line i of H and then of F for i from 0 to 9, as far as the lists reach.
    THeaderHooterWriteResult WriteHeaderHooter(const QStringList& H, const QStringList& F);
    // Writes the given lines in their order. Lines the register cannot take (too long, or with
    // characters it cannot hold) are all named in one message and nothing is sent. A register
    // failure ends the writing; its message names the line and those written before it.
    THeaderHooterWriteResult WriteHeaderHooterLines(const QList<THeaderHooterLine>& Lines);
    TWBarcodePrefixResult ReadWBarcodePrefix();
    // An empty prefix, or one the register cannot hold, is refused with a message, unsent.
    TOperationResult WriteWBarcodePrefix(const QString& PrefixStr);
    // The lines, the network settings and the prefix, as the parameters window shows them.
    TRegisterParamsResult ReadRegisterParams();

private:
    // ReadParamToSL into SL, whose line of that key is replaced (or removed for an empty value).
    bool ReadParamInto(const QString& ParamName, int32_t Index, QStringList& SL);

    TServiceContext& C;
    TServiceConnection& FLink;
};
