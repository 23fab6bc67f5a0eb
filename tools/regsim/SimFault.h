// A misbehaviour the simulated register shows on request: a wrong or failed answer, a late or
// cut answer, silence, raw bytes, or a connection closed in the middle of an answer.
#pragma once

#include "SimPacket.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace regsim {

struct TSimFault {
    // Which requests it applies to: an operation (0 = any) and, for commands, a command number
    // (-1 = any) and a data prefix.
    int MatchCop = 0;
    int MatchCommand = -1;
    QByteArray MatchPrefix;
    // How many matching requests it applies to; -1 for all of them.
    int Count = 1;

    // Replaces the answer the register would give.
    std::optional<TSimAnswer> Answer;
    // Sent instead of any encoded answer.
    std::optional<QByteArray> Raw;
    // No answer at all.
    bool Silent = false;
    // Waits this long before the first byte of the answer.
    int DelayMs = 0;
    // Sends the answer in pieces of these sizes (the rest as a last piece), pausing in between.
    QList<int> Segments;
    int PauseMs = 0;
    // Sends this many bytes of the answer and then closes the connection; -1 for all.
    int CloseAfterBytes = -1;

    static TSimFault HeaderError(uint8_t Error, const QByteArray& Code) {
        TSimFault f;
        f.Answer = TSimAnswer::HeaderError(Error, Code);
        return f;
    }
    static TSimFault Failure(int Code, const QByteArray& Text) {
        TSimFault f;
        f.Answer = TSimAnswer::Failure(Code, Text);
        return f;
    }
    static TSimFault WithAnswer(const TSimAnswer& Answer) {
        TSimFault f;
        f.Answer = Answer;
        return f;
    }
    static TSimFault RawBytes(const QByteArray& Bytes) {
        TSimFault f;
        f.Raw = Bytes;
        return f;
    }
    static TSimFault Silence() {
        TSimFault f;
        f.Silent = true;
        return f;
    }
    static TSimFault Late(int Ms) {
        TSimFault f;
        f.DelayMs = Ms;
        return f;
    }
    static TSimFault Segmented(const QList<int>& Sizes, int PauseMs) {
        TSimFault f;
        f.Segments = Sizes;
        f.PauseMs = PauseMs;
        return f;
    }
    static TSimFault CutAndClose(int Bytes) {
        TSimFault f;
        f.CloseAfterBytes = Bytes;
        return f;
    }

    TSimFault& ForCop(int Cop) {
        MatchCop = Cop;
        return *this;
    }
    TSimFault& ForCommand(int Command, const QByteArray& Prefix = QByteArray()) {
        MatchCop = SimCommand;
        MatchCommand = Command;
        MatchPrefix = Prefix;
        return *this;
    }
    TSimFault& Times(int N) {
        Count = N;
        return *this;
    }

    bool Matches(const TSimRequest& Request) const {
        if (MatchCop != 0 && Request.Cop != MatchCop)
            return false;
        if (MatchCommand >= 0 && Request.Command != MatchCommand)
            return false;
        return Request.Data.startsWith(MatchPrefix);
    }
};

} // namespace regsim
