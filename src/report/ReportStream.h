// Reports too long to hold whole: bands handed over one at a time and laid out into pages as they
// come, each page given away as soon as no band can land on it any more.
#pragma once

#include "ReportLayout.h"
#include "ReportPainter.h"

#include <deque>
#include <functional>
#include <map>

class TBandSource {
public:
    virtual ~TBandSource() = default;
    // The next band in the order of output; false after the last one.
    virtual bool Next(TReportBand& band) = 0;
};

// The bands of a report built whole.
class TBandListSource : public TBandSource {
public:
    explicit TBandListSource(const QList<TReportBand>& bands) : FBands(bands) {}
    bool Next(TReportBand& band) override;

private:
    const QList<TReportBand>& FBands;
    qsizetype FNext = 0;
};

// The same pages as TReportLayout over the same bands, while only the open page, the running
// column header and the bands waiting for the band they keep with are held.
class TPageStream {
public:
    // Takes a complete page; false stops the stream (the output failed).
    using TPageOut = std::function<bool(const QList<TPlacedBand>& page, const reportpainter::TBandAt& bandAt)>;

    // The report gives the page set-up and the columns; its own bands are not used.
    TPageStream(const TReport& setup, TPageOut out);

    // False once a page could not be given away.
    bool Add(const TReportBand& band);
    // The same with the band's measure taken already.
    bool Add(const TReportBand& band, const TMeasuredBand& measured);
    // Places what is left and gives away the last page.
    bool Finish();
    // Pages given away so far.
    int Pages() const { return FPages; }
    // Bands held at the moment: those of the open page, the running header and the waiting ones.
    int Held() const { return static_cast<int>(FKept.size()); }

private:
    struct TKept {
        TReportBand Band;
        TMeasuredBand Measured;
    };

    bool PlaceWaiting(bool end);
    bool GiveAway(const QList<TPlacedBand>& page);
    void Forget();

    const TReport& FSetup;
    TPageOut FOut;
    std::map<int, TKept> FKept; // bands a page not yet given away may show
    std::deque<int> FWaiting;   // measured, not placed: waiting for the band they keep with
    int FCount = 0;
    int FPages = 0;
    bool FFailed = false;
    TPagination FPagination;
};
