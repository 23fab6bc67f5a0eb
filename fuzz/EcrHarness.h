// The register object of the fuzz targets: one object for the whole run, connected afresh to the
// loopback peer for every input, so that each input meets a new connection and an empty buffer.
#pragma once

#include "ConvertError.h"
#include "LoopbackPeer.h"
#include "PacketHeader.h"
#include "SimPacket.h"
#include "Talvora25Ecr.h"

#include <QByteArray>
#include <QString>

class TEcrHarness {
public:
    TEcrHarness() : FPeer(TLoopbackPeer::pmRegisterPackets) {
        // The peer answers at once or closes; the timeout only bounds a fault of the harness.
        FEcr.SetWaitTimeout(2000);
    }

    // Connects to the peer armed with Answers, runs Exchange, disconnects. Exchange deals with the
    // answers the register object refuses (EConvertError, see Step); any other exception escapes
    // and is a finding.
    template <typename F> void Run(const QByteArray& Answers, F&& Exchange) {
        FPeer.Arm(reinterpret_cast<const uint8_t*>(Answers.constData()), static_cast<size_t>(Answers.size()));
        if (FEcr.Connect(QStringLiteral("127.0.0.1"), QString::number(FPeer.Port())) == 0)
            Exchange(FEcr);
        FEcr.Disconnect();
        FPeer.WaitServed();
    }

    // One step of an exchange: a refused answer ends only this step.
    template <typename F> static void Step(TTalvora25Ecr& Ecr, F&& Action) {
        try {
            const int32_t r = Action();
            (void)Ecr.GetLastErrorMessage(r);
        } catch (const EConvertError&) {
        }
    }

private:
    TLoopbackPeer FPeer;
    TTalvora25Ecr FEcr;
};

// A whole answer packet: header and payload (cut to the largest payload a packet holds).
inline QByteArray EcrAnswer(const QByteArray& Payload, uint8_t Error = 0, uint8_t CSet = 5,
                            uint8_t Cop = ecrpacket::CopCommand) {
    return regsim::EncodePacket(CSet, Cop, 1, Error, Payload.left(ecrpacket::MaxPayload));
}
