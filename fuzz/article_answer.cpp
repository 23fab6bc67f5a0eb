// The register's answer to an article read, of any shape, through the command layer into the
// article record: whatever the answer, the read either fails or the record holds exactly what the
// answer's fields say.
#include "EcrHarness.h"

#include "Win1251.h"

#include <cmath>
#include <cstdlib>

namespace {

[[noreturn]] void Wrong() {
    std::abort();
}

// The answer text as the command layer hands it on: zero bytes shown as "#0", "P" and TAB dropped.
QByteArray AnswerText(const QByteArray& Payload) {
    QByteArray a = Payload;
    a.replace(QByteArrayView("\0", 1), QByteArrayView("#0"));
    if (a.startsWith("P\t"))
        a = TTalvora25Ecr::TrimAnswer(a.mid(1));
    return a;
}

// An independent reading of a number field: strtod over the trimmed text.
void CheckAmount(const QByteArray& Field, Currency Value) {
    const QByteArray text = Field.trimmed();
    char* end = nullptr;
    const double expected = std::strtod(text.constData(), &end);
    if (end == text.constData())
        Wrong(); // accepted text that holds no number
    if (std::fabs(Value.ToDouble() - expected) > 0.00005 + std::fabs(expected) * 1e-12)
        Wrong();
}

void CheckInteger(const QByteArray& Field, int64_t Value) {
    const QByteArray text = Field.trimmed();
    char* end = nullptr;
    const long long expected = std::strtoll(text.constData(), &end, 10);
    if (end == text.constData() || *end != '\0' || expected != Value)
        Wrong();
}

void CheckText(const QByteArray& Field, const QString& Value) {
    if (Value != win1251::Decode(Field))
        Wrong();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TEcrHarness harness;
    const QByteArray payload =
        QByteArray(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size)).left(ecrpacket::MaxPayload);
    // The set opens, the article answer comes, the set closes.
    const QByteArray answers = EcrAnswer(QByteArray(), 0, 5, ecrpacket::CopOpenSet) + EcrAnswer(payload) +
                               EcrAnswer(QByteArray(), 0, 5, ecrpacket::CopCloseSet);
    harness.Run(answers, [&](TTalvora25Ecr& E) {
        int32_t r = -1;
        try {
            r = E.ReadFirstArticle();
        } catch (const EConvertError&) {
            return;
        }
        const QByteArray text = AnswerText(payload);
        if (text.startsWith("F\t")) {
            if (r == 0)
                Wrong(); // a refusal read as an article
            return;
        }
        if (r != 0)
            return;
        const QList<QByteArray> f = TTalvora25Ecr::SplitFields(text);
        if (f.size() < 15)
            Wrong(); // an article from too few fields
        const TArticlesRec& a = E.ArticleRec();
        CheckInteger(f[0], a.Code);
        CheckInteger(f[1], a.Tax);
        CheckInteger(f[2], a.Dep);
        CheckInteger(f[3], a.Group);
        CheckInteger(f[4], a.PriceType);
        CheckAmount(f[5], a.Price);
        CheckAmount(f[6], a.Turnover);
        CheckAmount(f[7], a.SoldQty);
        CheckAmount(f[8], a.StockQty);
        for (int i = 0; i < 4; ++i)
            CheckText(f[9 + i], a.Barcodes[i]);
        CheckText(f[13], a.Name);
        CheckInteger(f[14], a.ConnectedPLU);
    });
    return 0;
}
