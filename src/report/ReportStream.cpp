/*
 * Feeds bands one by one into a TPagination and hands each complete page to the output callback.
 * Bands are held in FKept under their running index until no page still to be given away can show
 * them. Add is called for every band in order, then Finish once.
 */
#include "ReportStream.h"

#include <algorithm>

bool TBandListSource::Next(TReportBand& band) {
    if (FNext >= FBands.size())
        return false;
    // The list is held by reference, so it must outlive the source.
    band = FBands[FNext++];
    return true;
}

TPageStream::TPageStream(const TReport& setup, TPageOut out)
    : FSetup(setup), FOut(std::move(out)),
      FPagination(setup.PrintableHeight(),
                  [this](int band) -> const TMeasuredBand& { return FKept.at(band).Measured; }) {}

bool TPageStream::Add(const TReportBand& band) {
    return Add(band, TReportLayout::Measure(FSetup, band));
}

bool TPageStream::Add(const TReportBand& band, const TMeasuredBand& measured) {
    if (FFailed)
        return false;
    const int index = FCount++;
    FKept.emplace(index, TKept{band, measured});
    FWaiting.push_back(index);
    return PlaceWaiting(false);
}

bool TPageStream::Finish() {
    if (!PlaceWaiting(true))
        return false;
    if (auto last = FPagination.TakeLast())
        return GiveAway(*last);
    return true;
}

bool TPageStream::PlaceWaiting(bool end) {
    while (!FWaiting.empty() && !FFailed) {
        // A title or header is placed together with the bands it keeps with, once they are known.
        double need = 0;
        bool known = false;
        // need runs from the front through the first band that does not keep with the next.
        // Waiting bands of 20 and 10 that keep with a following row of 8 are placed with needs 38,
        // 18 and 8.
        for (int index : FWaiting) {
            const TKept& kept = FKept.at(index);
            need += kept.Measured.Height;
            if (!kept.Band.KeepsWithNext()) {
                known = true;
                break;
            }
        }
        if (!known && !end)
            return true;
        const int band = FWaiting.front();
        FWaiting.pop_front();
        FPagination.Place(band, FKept.at(band).Band.Kind, need);
        for (const QList<TPlacedBand>& page : FPagination.TakeComplete())
            if (!GiveAway(page))
                return false;
        Forget();
    }
    return !FFailed;
}

bool TPageStream::GiveAway(const QList<TPlacedBand>& page) {
    // These pointers lead into FKept and last only until Forget erases those bands, so the output
    // must not keep them.
    const reportpainter::TBandAt bandAt = [this](int band) {
        const TKept& kept = FKept.at(band);
        return std::make_pair(&kept.Band, &kept.Measured);
    };
    ++FPages;
    if (!FOut(page, bandAt))
        FFailed = true;
    return !FFailed;
}

void TPageStream::Forget() {
    // Bands before the first one still to be drawn or placed are done with, except the header
    // that repeats on the pages to come and a header repeated on the open page.
    int needed = FWaiting.empty() ? FCount : FWaiting.front();
    QList<int> keep{FPagination.RunningHeader()};
    for (const TPlacedBand& placed : FPagination.OpenPage()) {
        if (placed.Repeated)
            keep << placed.Band;
        else
            needed = std::min(needed, placed.Band);
    }
    for (auto it = FKept.begin(); it != FKept.end() && it->first < needed;)
        it = keep.contains(it->first) ? std::next(it) : FKept.erase(it);
}
