// The simulated electronic journal.
#include "SimJournal.h"

#include "RegisterSimulator.h"
#include "Win1251.h"

#include <QDateTime>

namespace regsim {

namespace {

// Texts put into answers here pass through this, so they leave in the register's Windows-1251
// encoding.
QByteArray Cp(const QString& Text) {
    return win1251::Encode(Text);
}

QByteArray DateTimeText(const QDateTime& When) {
    return Cp(jw::EcrDateTimeText(When));
}

// DD-MM-YY hh:mm:ss, as the register reads it.
std::optional<QDateTime> ParseDateTime(const QByteArray& Text) {
    if (Text.size() != 17)
        return std::nullopt;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        v[i] = Text.mid(i * 3, 2).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Two-digit years map to 2000 to 2099. An impossible date such as 31-02-24 gives an invalid
    // QDateTime, which is refused below.
    const QDateTime when(QDate(2000 + v[2], v[1], v[0]), QTime(v[3], v[4], v[5]));
    if (!when.isValid())
        return std::nullopt;
    return when;
}

} // namespace

// Documents are keyed by their header's number. Adding one with a number already present replaces
// the entry with a fresh TDoc, which drops any scripted header, record answers or break it had.
void TSimJournal::Add(const jw::TJournalDocument& Document) {
    std::lock_guard<std::mutex> guard(FLock);
    FDocs.insert(Document.Header().DocNumber, std::make_shared<TDoc>(Document));
}

void TSimJournal::Remove(uint32_t DocNumber) {
    std::lock_guard<std::mutex> guard(FLock);
    FDocs.remove(DocNumber);
}

// The selection is dropped as well. The cursors are left as they are, but the next select resets
// them.
void TSimJournal::Clear() {
    std::lock_guard<std::mutex> guard(FLock);
    FDocs.clear();
    FSelected.reset();
}

// Each generated document is written with operation numbers that continue from FNextOperation, and
// the counter then moves on by that document's record count.
std::vector<jw::TDocumentDescription> TSimJournal::Generate(const jw::TGeneratorOptions& Options) {
    std::vector<jw::TDocumentDescription> all;
    jw::TJournalGenerator generator(Options);
    while (std::optional<jw::TDocumentDescription> d = generator.Next()) {
        uint16_t first = 0;
        {
            std::lock_guard<std::mutex> guard(FLock);
            first = FNextOperation;
        }
        const jw::TJournalDocument written = jw::WriteDocument(*d, first);
        {
            std::lock_guard<std::mutex> guard(FLock);
            // The counter is uint16_t and wraps, so 65530 plus 10 records gives 4.
            FNextOperation = static_cast<uint16_t>(first + written.Records().size());
        }
        Add(written);
        // Descriptions come back in generator order, which is the order in which the documents
        // were added.
        all.push_back(std::move(*d));
    }
    return all;
}

// Nothing happens for an unknown number. The fields are later sent as they stand in place of the
// document's own header, with no encoding.
void TSimJournal::SetHeaderAnswer(uint32_t DocNumber, const QList<QByteArray>& Fields) {
    std::lock_guard<std::mutex> guard(FLock);
    if (FDocs.contains(DocNumber))
        FDocs[DocNumber]->Header = Fields;
}

// Index is 0-based among the document's records. Only record reads (mode 2) use it; printed lines
// are unaffected.
void TSimJournal::SetRecordAnswer(uint32_t DocNumber, int Index, const QByteArray& Text) {
    std::lock_guard<std::mutex> guard(FLock);
    if (FDocs.contains(DocNumber))
        FDocs[DocNumber]->RecordAnswers.insert(Index, Text);
}

// Each document holds one break, and setting another replaces it. It stays in force until
// ClearBreaks runs or the document is replaced.
void TSimJournal::SetBreak(uint32_t DocNumber, const TSimBreak& Break) {
    std::lock_guard<std::mutex> guard(FLock);
    if (FDocs.contains(DocNumber))
        FDocs[DocNumber]->Break = Break;
}

void TSimJournal::ClearBreaks() {
    std::lock_guard<std::mutex> guard(FLock);
    for (auto& d : FDocs)
        d->Break.reset();
}

QList<jw::TJournalDocument> TSimJournal::Documents() const {
    std::lock_guard<std::mutex> guard(FLock);
    QList<jw::TJournalDocument> out;
    // Documents are copied out in ascending document number, which is the QMap's order.
    for (const auto& d : FDocs)
        out.append(d->Document);
    return out;
}

int TSimJournal::RecordCount() const {
    std::lock_guard<std::mutex> guard(FLock);
    int n = 0;
    for (const auto& d : FDocs)
        n += static_cast<int>(d->Document.Records().size());
    return n;
}

// Both date-times are given or both are empty. If only one is empty, that empty one fails to
// parse: the first field answers header error 13 with E0104, the second with E0204.
TSimAnswer TSimJournal::AnswerFind(const QList<QByteArray>& Fields) {
    std::lock_guard<std::mutex> guard(FLock);
    const QByteArray fromText = Fields.value(0);
    const QByteArray toText = Fields.value(1);
    QDateTime from, to;
    if (!fromText.isEmpty() || !toText.isEmpty()) {
        const std::optional<QDateTime> f = ParseDateTime(fromText);
        if (!f)
            return TSimAnswer::HeaderError(13, "E0104");
        const std::optional<QDateTime> t = ParseDateTime(toText);
        if (!t)
            return TSimAnswer::HeaderError(13, "E0204");
        from = *f;
        to = *t;
    }
    // With no bounds, every document counts as inside the period.
    const bool whole = !from.isValid();
    std::shared_ptr<TDoc> first, last;
    uint32_t before = 0;
    // Documents are visited in ascending number. So before ends as the highest number dated
    // earlier than from, and first and last are the lowest and highest numbers dated within from
    // to to, inclusive.
    for (const auto& d : FDocs) {
        const QDateTime when = d->Document.Header().When;
        if (!whole && when < from)
            before = d->Document.Header().DocNumber;
        if (!whole && (when < from || when > to))
            continue;
        if (!first)
            first = d;
        last = d;
    }
    // Example: with documents 1 to 5, where 1 to 3 are dated before from and 4 and 5 after to, the
    // answer gives the numbers 4 and 3. An empty journal read whole gives 1 and 0, with both dates
    // at the start of 2000.
    if (!first) {
        // Nothing in the period: the last number comes out below the first.
        const QByteArray fromShown = whole ? DateTimeText(QDateTime(QDate(2000, 1, 1), QTime(0, 0))) : fromText;
        const QByteArray toShown = whole ? fromShown : toText;
        return TSimAnswer::Data({fromShown, toShown, QByteArray::number(before + 1), QByteArray::number(before)});
    }
    // The dates shown are those of the first and last documents found, not the bounds asked for.
    return TSimAnswer::Data({DateTimeText(first->Document.Header().When), DateTimeText(last->Document.Header().When),
                             QByteArray::number(first->Document.Header().DocNumber),
                             QByteArray::number(last->Document.Header().DocNumber)});
}

// Modes 1 and 2 read on from the current selection, while mode 0 selects anew.
TSimAnswer TSimJournal::AnswerDocument(const QList<QByteArray>& Fields) {
    const QByteArray mode = Fields.value(0);
    if (mode == "1" || mode == "2") {
        std::lock_guard<std::mutex> guard(FLock);
        return Next(mode == "2");
    }
    // Any mode other than 0, 1 or 2 is refused with E0104.
    if (mode != "0")
        return TSimAnswer::HeaderError(13, "E0104");
    bool ok = false;
    const qlonglong number = Fields.value(1).toLongLong(&ok);
    if (!ok)
        return TSimAnswer::HeaderError(13, "E0204");
    std::lock_guard<std::mutex> guard(FLock);
    // The cursors and the selection are reset before the lookup. A failed select therefore leaves
    // nothing selected, and later reads answer NoDocument.
    FRecordCursor = 0;
    FLineCursor = 0;
    FSelected.reset();
    // A negative number cannot match a key and counts as absent.
    const auto it = number >= 0 ? FDocs.constFind(static_cast<uint32_t>(number)) : FDocs.constEnd();
    if (it == FDocs.constEnd())
        return TSimAnswer::Failure(NoDocument, Cp(QStringLiteral("КСЕФ отсутствует за данный период")));
    FSelected = *it;
    // A scripted header wins over the document's own header, which is otherwise encoded field by
    // field.
    if (FSelected->Header)
        return TSimAnswer::Data(*FSelected->Header);
    QList<QByteArray> header;
    for (const QString& f : FSelected->Document.HeaderAnswer())
        header << Cp(f);
    return TSimAnswer::Data(header);
}

// Called with FLock held. Records and printed lines have separate cursors, so reading lines does
// not move the record position. Each call delivers one item and advances only its own cursor.
TSimAnswer TSimJournal::Next(bool Records) {
    if (!FSelected)
        return TSimAnswer::Failure(NoDocument, Cp(QStringLiteral("КСЕФ отсутствует за данный период")));
    int& cursor = Records ? FRecordCursor : FLineCursor;
    const int count =
        static_cast<int>(Records ? FSelected->Document.Records().size() : FSelected->Document.PrintedLines().size());
    // The break fires once the cursor reaches After while items remain, and the cursor is not
    // advanced, so every later call breaks the same way. With After 2 and 5 records, reads 0 and 1
    // succeed and the third read onward answers the break. An After at or beyond the count never
    // fires, and EndOfDocument comes instead.
    if (FSelected->Break && cursor >= FSelected->Break->After && cursor < count) {
        const TSimBreak& b = *FSelected->Break;
        if (b.Close) {
            TSimAnswer closed;
            closed.Close = true;
            return closed;
        }
        if (b.HeaderError)
            return TSimAnswer::HeaderError(13, "E0001");
        return TSimAnswer::Failure(b.Code, Cp(QString::fromUtf8(b.Text)));
    }
    if (cursor >= count)
        return TSimAnswer::Failure(EndOfDocument, Cp(QStringLiteral("Конец документа")));
    const int index = cursor++;
    if (!Records)
        return TSimAnswer::Data({Cp(FSelected->Document.PrintedLines().at(index))});
    // A scripted record text is sent as it stands, in place of the Base64 form.
    if (FSelected->RecordAnswers.contains(index))
        return TSimAnswer::Data({FSelected->RecordAnswers.value(index)});
    return TSimAnswer::Data({jw::ToBase64(FSelected->Document.Records().at(index)).toLatin1()});
}

// Each lambda holds its own shared_ptr copy of Journal. Both ignore the simulator state and answer
// only from the journal.
void InstallJournal(TRegisterSimulator& Sim, const std::shared_ptr<TSimJournal>& Journal) {
    Sim.SetHandler(124, QByteArray(),
                   [Journal](const TSimRequest& Request, TSimState&) { return Journal->AnswerFind(Request.Fields()); });
    Sim.SetHandler(125, QByteArray(), [Journal](const TSimRequest& Request, TSimState&) {
        return Journal->AnswerDocument(Request.Fields());
    });
}

} // namespace regsim
