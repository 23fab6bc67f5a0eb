// Fiscal-printer answers of any shape: the frame's status bytes and data field taken apart on
// their own, then the same bytes as the printer's side of a network link, frame after frame,
// through the commands that read answers (receipt number, article, sale).
#include "ConvertError.h"
#include "FPFrame.h"
#include "LoopbackPeer.h"
#include "TalvoraFP.h"

#include <QByteArray>
#include <cstdlib>

namespace {

void CheckFrame(const QByteArray& A) {
    fpframe::TStatusBytes status{};
    const bool found = fpframe::StatusBytes(A, status);
    if (!found)
        for (uint8_t b : status)
            if (b != 0)
                std::abort();
    const QByteArray data = fpframe::AnswerData(A);
    // The data field is a piece of the answer itself.
    if (!data.isEmpty() && !A.contains(data))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TLoopbackPeer peer(TLoopbackPeer::pmPrinterFrames);
    static TTalvoraFP fp;
    const QByteArray input(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    CheckFrame(input);

    peer.Arm(Data, Size);
    // The peer answers at once or closes. The link waits for an answer's whole tail even after its
    // ETX, until the timeout: a short one keeps the many short frames of a run cheap.
    fp.SetReadTimeout(5);
    if (fp.ConnectLan(QStringLiteral("127.0.0.1"), QString::number(peer.Port())) == 0) {
        try {
            fp.GetLastReceiptNum();
            fp.GetArticle(12);
            for (int i = 0; i < TTalvoraFP::RecvFieldCount; ++i)
                (void)fp.GetRecvFields(i);
            (void)fp.GetFPResultStr(false);
            (void)fp.GetBufHex();
            fp.Sale(12, QStringLiteral("Хлеб"), 1, 1, Currency::FromScaled(1250, 2), Currency::FromScaled(2, 0),
                    Currency(), Currency(), false, QStringLiteral("0000"));
        } catch (const EFPError&) {
        } catch (const EConvertError&) {
        }
        // Closing the socket is the whole of a disconnect here; the link's own pause is not needed.
        fp.WorkSocket()->Close();
    }
    peer.WaitServed();
    return 0;
}
