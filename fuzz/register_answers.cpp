// Register answers of any shape through the packet layer: the first byte picks a sequence of
// exchanges (session, journal, articles, parameters, bare packets); every following byte is the
// peer's side, packet after packet. Also the field split of any answer text.
#include "EcrHarness.h"

#include "Currency.h"

#include <QDate>
#include <cstdlib>

namespace {

// Example: "\ta\t\tb\t" leaves the inner text "a\t\tb", so the fields can only be "a", "" and "b".
// For "\t\t", both TABs are stripped and the join must be empty.
void CheckSplit(const QByteArray& A) {
    const QList<QByteArray> fields = TTalvora25Ecr::SplitFields(A);
    // The fields are the runs between TABs: joined again they give the text without one leading
    // and one trailing TAB.
    QByteArray inner = A;
    if (inner.startsWith('\t'))
        inner.remove(0, 1);
    if (inner.endsWith('\t'))
        inner.chop(1);
    for (const QByteArray& f : fields)
        if (f.contains('\t'))
            std::abort();
    if (fields.join('\t') != inner)
        std::abort();
}

// The three exchanges run in this fixed order, and each one is wrapped in TEcrHarness::Step.
void Session(TTalvora25Ecr& E) {
    TEcrHarness::Step(E, [&] {
        QString serial;
        const int32_t r = E.GetSerial(serial);
        // A successful read must give either a 10-character serial or the literal "#ERROR#". Any
        // other length aborts the run.
        if (r == 0 && serial.size() != 10 && serial != QLatin1String("#ERROR#"))
            std::abort();
        return r;
    });
    TEcrHarness::Step(E, [&] {
        int32_t a = 0, b = 0, c = 0;
        return E.GetOnLineStatus(a, b, c);
    });
    TEcrHarness::Step(E, [&] { return E.Sound(1000, 100); });
    (void)E.LastCashErrorText();
}

// The ReadCheckNext calls and ReadTextCheckNext come after ReadCheck(7), so they run on whatever
// state that read leaves behind.
void Journal(TTalvora25Ecr& E) {
    TEcrHarness::Step(E, [&] { return E.ReadChecksInfo(); });
    TEcrHarness::Step(E, [&] { return E.FindEJRecByDates(QDate(2024, 3, 1), QDate(2024, 3, 31)); });
    TEcrHarness::Step(E, [&] { return E.ReadCheck(7); });
    for (int i = 0; i < 3; ++i)
        TEcrHarness::Step(E, [&] { return E.ReadCheckNext(); });
    TEcrHarness::Step(E, [&] { return E.ReadTextCheckNext(); });
}

void Articles(TTalvora25Ecr& E) {
    TEcrHarness::Step(E, [&] { return E.ReadFirstArticle(); });
    TEcrHarness::Step(E, [&] { return E.ReadNextArticle(); });
    TEcrHarness::Step(E, [&] { return E.ReadArticle(5); });
    // The write goes through with a fixed price of 12.50 (1250 at scale 2) and a quantity of 3.
    TEcrHarness::Step(E, [&] {
        return E.WriteArticle(5, 1, 1, 1, 0, Currency::FromScaled(1250, 2), false, Currency::FromScaled(3, 0),
                              QStringLiteral("4820000000001|||"), QStringLiteral("Хлеб"), 0);
    });
    TEcrHarness::Step(E, [&] {
        QByteArray prefix;
        return E.ReadWBarcodePrefix(prefix);
    });
}

void Parameters(TTalvora25Ecr& E) {
    // Each name gets its own Step with the same index "1". The lambda captures the loop variable
    // by reference, which is fine because Step is called inside the loop body.
    for (const char* name : {"IDnumber", "Header", "EcrScaleBarMask"}) {
        TEcrHarness::Step(E, [&] {
            QByteArray value;
            return E.SendCommand255(name, "1", QByteArray(), value);
        });
    }
    TEcrHarness::Step(E, [&] {
        QByteArray value;
        return E.SendCommandQ(255, "Header\t2\t\t", value, true);
    });
}

// OpenSet05 and CloseSet05 bracket the bare SendCommand__ exchange.
void Packets(TTalvora25Ecr& E) {
    TEcrHarness::Step(E, [&] {
        QByteArray a;
        return E.CallOnLineSet(9, a);
    });
    TEcrHarness::Step(E, [&] { return E.OpenSet05(); });
    TEcrHarness::Step(E, [&] {
        QByteArray a;
        return E.SendCommand__(5, ecrpacket::CopCommand, 1, "80\t", a, true);
    });
    TEcrHarness::Step(E, [&] { return E.CloseSet05(); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TEcrHarness harness;
    const QByteArray input(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    // The split check also runs on empty input and on the selector byte, before the empty case
    // returns.
    CheckSplit(input);
    if (input.isEmpty())
        return 0;
    void (*const sequences[])(TTalvora25Ecr&) = {Session, Journal, Articles, Parameters, Packets};
    // The byte is cast to uint8_t so that bytes of 0x80 and above index from 128 to 255 rather
    // than going negative. Examples: 0x07 gives 7 % 5 = 2, which is Articles; 0xFF gives 255 % 5 =
    // 0, which is Session.
    const auto sequence = sequences[static_cast<uint8_t>(input[0]) % std::size(sequences)];
    // Everything after the selector byte is the peer's side of the exchanges.
    harness.Run(input.mid(1), sequence);
    return 0;
}
