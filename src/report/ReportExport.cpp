/*
 * Exports a report to PDF and XLSX files, either from a finished TReportLayout or from bands
 * handed over one at a time. TPdfOut draws pages with a QPainter on a QPdfWriter that writes into
 * a TSaveFile, either every page of a layout or each page that a TPageStream hands back once it is
 * full. TXlsxOut writes one worksheet row per band with libxlsxwriter in constant-memory mode into
 * a temporary file, and TXlsxFormats lets cells with the same look share one format. Both outputs
 * are used in the order Open, then Add or PaintLayout, then Finish, and put failures into the
 * caller's error text through Fail. Write drives any number of outputs over one pass of a
 * TBandSource, and the stream overloads of ToPdf and ToXlsx are Write with a single target.
 */
#include "ReportExport.h"

#include "ReportPainter.h"
#include "ReportStream.h"
#include "SaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
#include <xlsxwriter.h>

namespace {

// Looked up under the "Report" translation context, so every message of this file is translated
// together.
QString Tr(const char* text) {
    return QCoreApplication::translate("Report", text);
}

// The path is shown with the platform's separators, followed by the reason the write failed.
QString WriteError(const QString& path, const QString& reason) {
    return Tr("Не удалось записать файл \"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
}

// A null error pointer means the caller does not want the text, so it is dropped.
void SetError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// Spreadsheet cell formats, one per distinct look.
class TXlsxFormats {
public:
    // Formats are created by the workbook itself, so the cached pointers are valid only while
    // FBook is open.
    explicit TXlsxFormats(lxw_workbook* book) : FBook(book) {}

    // The key holds every property that reaches the format, so cells that look the same share one
    // lxw_format. The number part is filled in only when the cell counts as a number, so a text
    // cell and a number cell with the same style still get two formats.
    lxw_format* For(const TReportCell& cell) {
        const TCellStyle& s = cell.Style;
        const auto number = cell.IsNumber() ? cell.NumberFormat() : std::nullopt;
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                                .arg(s.Font.Family)
                                .arg(s.Font.PointSize)
                                .arg(s.Font.Bold)
                                .arg(int(s.Align))
                                .arg(s.Frames)
                                .arg(s.Fill.isValid() ? s.Fill.name() : QString())
                                .arg(number ? number->SpreadsheetFormat() : QString());
        if (lxw_format* f = FFormats.value(key))
            return f;
        lxw_format* f = workbook_add_format(FBook);
        format_set_font_name(f, s.Font.Family.toUtf8().constData());
        format_set_font_size(f, s.Font.PointSize);
        if (s.Font.Bold)
            format_set_bold(f);
        // Center is checked before right, and anything else, including no horizontal flag at all,
        // is written as left.
        if (s.Align & Qt::AlignHCenter)
            format_set_align(f, LXW_ALIGN_CENTER);
        else if (s.Align & Qt::AlignRight)
            format_set_align(f, LXW_ALIGN_RIGHT);
        else
            format_set_align(f, LXW_ALIGN_LEFT);
        if (s.Align & Qt::AlignVCenter)
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        else if (s.Align & Qt::AlignBottom)
            format_set_align(f, LXW_ALIGN_VERTICAL_BOTTOM);
        else
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        // Wrapping is always on, so text with several lines stays on several lines in the
        // spreadsheet as it does in the layout.
        format_set_text_wrap(f);
        if (s.Frames & fsLeft)
            format_set_left(f, LXW_BORDER_THIN);
        if (s.Frames & fsTop)
            format_set_top(f, LXW_BORDER_THIN);
        if (s.Frames & fsRight)
            format_set_right(f, LXW_BORDER_THIN);
        if (s.Frames & fsBottom)
            format_set_bottom(f, LXW_BORDER_THIN);
        if (s.Fill.isValid()) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            // QColor::rgb() carries alpha in its top byte; the mask leaves the plain 0xRRGGBB
            // value that the format takes.
            format_set_bg_color(f, s.Fill.rgb() & 0xFFFFFF);
        }
        if (number)
            format_set_num_format(f, number->SpreadsheetFormat().toUtf8().constData());
        FFormats.insert(key, f);
        return f;
    }

private:
    lxw_workbook* FBook;
    QHash<QString, lxw_format*> FFormats;
};

// The finished file's bytes written into a target that cannot be replaced.
bool CopyInto(QFile& source, const QString& path, QString* error) {
    // Used when the target cannot be replaced by renaming: the finished temporary file is read
    // back and written into the target in 64 KiB chunks.
    TSaveFile target(path);
    // If the source is not open, its own open failed; otherwise the target's open failed. The
    // message names whichever one it was.
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)) {
        SetError(error, WriteError(path, source.isOpen() ? target.errorString() : source.errorString()));
        return false;
    }
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 16);
        // An empty chunk before atEnd is a read failure; a short write is a target failure.
        if (chunk.isEmpty() || target.write(chunk) != chunk.size()) {
            SetError(error, WriteError(path, chunk.isEmpty() ? source.errorString() : target.errorString()));
            return false;
        }
    }
    // The export counts as written only when commit succeeds.
    if (!target.commit()) {
        SetError(error, WriteError(path, target.errorString()));
        return false;
    }
    return true;
}

// First and last are inclusive column indexes, so a cell covering one column has last equal to
// first.
lxw_error WriteCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t first, lxw_col_t last, const TReportCell& cell,
                    lxw_format* format) {
    if (last > first) {
        // A merged range takes its format on every cell; the value goes into the first one.
        if (lxw_error e = worksheet_merge_range(sheet, row, first, row, last, "", format))
            return e;
    }
    // Numbers go in as numeric values with the format, so the spreadsheet applies the decimals
    // itself and can compute with them. An empty text is written as a blank so its frames and fill
    // still show.
    if (cell.IsNumber())
        return worksheet_write_number(sheet, row, first, cell.NumberValue(), format);
    const QString text = cell.DisplayText();
    if (text.isEmpty())
        return worksheet_write_blank(sheet, row, first, format);
    return worksheet_write_string(sheet, row, first, text.toUtf8().constData(), format);
}

// A PDF written page by page: bands go in as they come, each page is drawn once it is complete.
class TPdfOut {
public:
    // The file is opened only in Open, so constructing this object writes nothing.
    TPdfOut(const TReport& setup, const QString& path) : FSetup(setup), FPath(path), FFile(path) {}
    // Teardown goes painter, writer, file because the painter draws onto the writer and the writer
    // writes into the file. It runs on every path, including a failure part way through.
    ~TPdfOut() {
        if (FPainter.isActive())
            FPainter.end();
        FWriter.reset();
        FFile.cancelWriting();
    }
    TPdfOut(const TPdfOut&) = delete;
    TPdfOut& operator=(const TPdfOut&) = delete;

    bool Open(QString* error) {
        // A folder is rejected first so the user gets a clear reason rather than the file's open
        // error.
        if (QFileInfo(FPath).isDir())
            return Fail(error, Tr("это папка"));
        if (!FFile.open(QIODevice::WriteOnly))
            return Fail(error, FFile.errorString());
        FWriter = std::make_unique<QPdfWriter>(&FFile);
        FWriter->setPageLayout(FSetup.PageLayout());
        FWriter->setTitle(FSetup.Title);
        FWriter->setCreator(QCoreApplication::applicationName());
        if (!FPainter.begin(FWriter.get()))
            return Fail(error, Tr("Не удалось начать вывод страниц."));
        // The painter's origin is the top-left corner of the printable area.
        FScale = reportpainter::PixelsPerUnit(FWriter->logicalDpiX());
        return true;
    }

    bool Add(const TReportBand& band, const TMeasuredBand& measured) {
        // The page stream is created on the first band. Its callback paints each page as soon as
        // the stream hands it over, and it returns false when a new page cannot be started.
        if (!FPages)
            FPages = std::make_unique<TPageStream>(
                FSetup, [this](const QList<TPlacedBand>& page, const reportpainter::TBandAt& bandAt) {
                    if (!NextPage())
                        return false;
                    reportpainter::PaintPlaced(FPainter, page, bandAt, QPointF(0, 0), FScale);
                    return true;
                });
        return FPages->Add(band, measured);
    }

    // Every page of a report laid out whole.
    bool PaintLayout(const TReportLayout& layout) {
        for (int page = 0; page < layout.PageCount(); ++page) {
            if (!NextPage())
                return false;
            reportpainter::PaintPage(FPainter, layout, page, QPointF(0, 0), FScale);
        }
        return true;
    }

    bool Finish(QString* error) {
        // FPages->Finish hands over the pages still pending. If a new page could not be started
        // there, FReason holds why.
        if (FPages && !FPages->Finish())
            return Fail(error, FReason);
        // The painter is ended and the writer destroyed before the commit, so the PDF's last bytes
        // are already in the file when it is committed.
        if (!FPainter.end())
            return Fail(error, Tr("Не удалось завершить вывод страниц."));
        FWriter.reset();
        if (!FFile.commit())
            return Fail(error, FFile.errorString());
        return true;
    }

    // Why the last page could not be started.
    bool Failed(QString* error) { return Fail(error, FReason); }

private:
    bool NextPage() {
        // QPdfWriter already has its first page when the painter begins, so only the later pages
        // call newPage. With FPage at 0 the first call skips newPage and leaves FPage at 1.
        if (FPage++ > 0 && !FWriter->newPage()) {
            FReason = Tr("Не удалось начать новую страницу.");
            return false;
        }
        return true;
    }
    bool Fail(QString* error, const QString& reason) {
        SetError(error, WriteError(FPath, reason));
        return false;
    }

    const TReport& FSetup;
    QString FPath;
    TSaveFile FFile;
    std::unique_ptr<QPdfWriter> FWriter;
    QPainter FPainter;
    std::unique_ptr<TPageStream> FPages;
    double FScale = 1;
    int FPage = 0;
    QString FReason;
};

// A workbook of one sheet written row by row in constant memory: each row is written out as soon
// as the next one starts. The workbook goes under a temporary name and then takes the target's
// place: beside a regular file it is renamed over it; a device or pipe gets the bytes written into it.
class TXlsxOut {
public:
    // FTemp's name depends on FStraight, which works because FStraight is declared before FTemp.
    // For a device the temporary file goes to the system temp folder. Otherwise it gets a hidden
    // name beside the target so the later rename stays on one file system: "/out/r.xlsx" gives
    // "/out/.r.xlsx.XXXXXX".
    TXlsxOut(const TReport& setup, const QString& path)
        : FSetup(setup), FPath(path), FStraight(TSaveFile::WritesStraight(path)),
          FTemp(FStraight ? QDir::temp().filePath(QStringLiteral("report.XXXXXX.xlsx"))
                          : QFileInfo(path).absoluteDir().filePath(
                                QStringLiteral(".%1.XXXXXX").arg(QFileInfo(path).fileName()))) {}
    // Finish sets FBook to null after closing it, so the workbook is never closed twice.
    ~TXlsxOut() {
        // The workbook is closed (and freed) also after a failure.
        if (FBook)
            workbook_close(FBook);
    }
    TXlsxOut(const TXlsxOut&) = delete;
    TXlsxOut& operator=(const TXlsxOut&) = delete;

    bool Open(QString* error) {
        if (QFileInfo(FPath).isDir())
            return Fail(error, Tr("это папка"));
        // The temporary file is opened only to reserve a unique name; it is closed again and
        // libxlsxwriter writes under that name.
        if (!FTemp.open())
            return Fail(error, FTemp.errorString());
        const QByteArray tempName = QFile::encodeName(FTemp.fileName());
        FTemp.close();
        lxw_workbook_options options{};
        // In constant-memory mode a row cannot be written again once a later row has begun, which
        // is why Add only ever moves FRow forward.
        options.constant_memory = LXW_TRUE;
        FBook = workbook_new_opt(tempName.constData(), &options);
        if (!FBook)
            return Fail(error, Tr("не удалось создать книгу"));
        FFormats = std::make_unique<TXlsxFormats>(FBook);
        FSheet = workbook_add_worksheet(FBook, nullptr);
        if (!FSheet)
            return Fail(error, QString::fromUtf8(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED)));
        worksheet_set_paper(FSheet, 9); // A4
        worksheet_set_portrait(FSheet);
        // libxlsxwriter takes its margins in inches.
        const QMarginsF m = FSetup.PageLayout().margins(QPageLayout::Inch);
        worksheet_set_margins(FSheet, m.left(), m.right(), m.top(), m.bottom());
        // One page wide and, with 0, any number of pages tall.
        worksheet_fit_to_pages(FSheet, 1, 0);
        // Report units are close to screen pixels at 96 dpi, the spreadsheet's own pixel.
        for (int c = 0; c < FSetup.Columns().size(); ++c)
            if (lxw_error e = worksheet_set_column_pixels(FSheet, c, c, qRound(FSetup.Columns()[c]), nullptr))
                return Fail(error, QString::fromUtf8(lxw_strerror(e)));
        return true;
    }

    bool Add(const TReportBand& band, double height) {
        // Errors stick: once a write has failed, every later Add returns false at once and writes
        // nothing.
        if (FError != LXW_NO_ERROR)
            return false;
        const lxw_row_t row = FRow++;
        // The height is rounded to whole pixels, with at least 1.
        FError = worksheet_set_row_pixels(FSheet, row, std::max(1, qRound(height)), nullptr);
        const int columns = FSetup.Columns().size();
        int column = 0;
        for (const TReportCell& cell : band.Cells) {
            if (column >= columns || FError != LXW_NO_ERROR)
                break;
            // A span of 0 or less covers the remaining columns, and a larger span is cut to what
            // remains. With 5 columns, a cell at column 3 with span 4 covers columns 3 and 4.
            // Cells that start past the last column are dropped.
            const int span = cell.Span <= 0 ? columns - column : std::min(cell.Span, columns - column);
            FError = WriteCell(FSheet, row, lxw_col_t(column), lxw_col_t(column + span - 1), cell, FFormats->For(cell));
            column += span;
        }
        return FError == LXW_NO_ERROR;
    }

    bool Finish(QString* error) {
        // The file is produced by workbook_close. Its error is kept only when no earlier write had
        // failed, so the first failure is the one reported.
        const lxw_error closed = workbook_close(FBook);
        FBook = nullptr;
        if (FError == LXW_NO_ERROR)
            FError = closed;
        if (FError != LXW_NO_ERROR)
            return Fail(error, QString::fromUtf8(lxw_strerror(FError)));
        if (FStraight)
            return CopyInto(FTemp, FPath, error);
        // An existing file keeps its permissions; a new one gets the usual read access for others.
        const QFileInfo target(FPath);
        // Read and write for the owner, read for group and others.
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup |
                                               QFileDevice::ReadOther;
        if (target.exists())
            permissions = QFile::permissions(FPath);
        // The permissions are set on the temporary file before the rename, so the file has them as
        // soon as it appears under the target's name.
        FTemp.setPermissions(permissions);
        // The finished workbook is moved to the target's name. On failure, errno's text is the
        // reason.
        if (std::rename(QFile::encodeName(FTemp.fileName()).constData(),
                        QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
            return Fail(error, QString::fromLocal8Bit(std::strerror(errno)));
        // After the rename, the QTemporaryFile must not try to delete its file when it is
        // destroyed.
        FTemp.setAutoRemove(false);
        return true;
    }

    // Reports the error that stopped Add.
    bool Failed(QString* error) { return Fail(error, QString::fromUtf8(lxw_strerror(FError))); }

private:
    bool Fail(QString* error, const QString& reason) {
        SetError(error, WriteError(FPath, reason));
        return false;
    }

    const TReport& FSetup;
    QString FPath;
    bool FStraight;
    QTemporaryFile FTemp;
    lxw_workbook* FBook = nullptr;
    lxw_worksheet* FSheet = nullptr;
    std::unique_ptr<TXlsxFormats> FFormats;
    lxw_row_t FRow = 0;
    lxw_error FError = LXW_NO_ERROR;
};

} // namespace

// Paints every page of a layout that is already fully measured and paginated.
bool TReportExport::ToPdf(const TReportLayout& layout, const QString& path, QString* error) {
    TPdfOut pdf(layout.Report(), path);
    if (!pdf.Open(error))
        return false;
    if (!pdf.PaintLayout(layout))
        return pdf.Failed(error);
    return pdf.Finish(error);
}

// Bands and their measured heights share an index, so band b is written with the height of
// Measured(b).
bool TReportExport::ToXlsx(const TReportLayout& layout, const QString& path, QString* error) {
    TXlsxOut xlsx(layout.Report(), path);
    if (!xlsx.Open(error))
        return false;
    const QList<TReportBand>& bands = layout.Report().Bands();
    for (int b = 0; b < bands.size(); ++b)
        if (!xlsx.Add(bands[b], layout.Measured(b).Height))
            return xlsx.Failed(error);
    return xlsx.Finish(error);
}

void TReportExport::Write(const TReport& setup, TBandSource& bands, QList<TTarget>& targets) {
    // Each band is read and measured once for every file; a file that fails is dropped and the
    // others are written to their end.
    struct TOpen {
        TTarget* Target;
        std::unique_ptr<TPdfOut> Pdf;
        std::unique_ptr<TXlsxOut> Xlsx;
        bool Ok = true;
    };
    std::vector<TOpen> open;
    // Each target is reset first. A target whose Open fails stays in the list with Ok false, so it
    // gets no bands and is never finished.
    for (TTarget& t : targets) {
        t.Written = false;
        t.Error.clear();
        TOpen o{&t, nullptr, nullptr};
        if (t.Kind == TTarget::tkPdf) {
            o.Pdf = std::make_unique<TPdfOut>(setup, t.Path);
            o.Ok = o.Pdf->Open(&t.Error);
        } else {
            o.Xlsx = std::make_unique<TXlsxOut>(setup, t.Path);
            o.Ok = o.Xlsx->Open(&t.Error);
        }
        open.push_back(std::move(o));
    }
    TReportBand band;
    const auto anyOk = [&] { return std::any_of(open.begin(), open.end(), [](const TOpen& o) { return o.Ok; }); };
    // Reading stops as soon as every output has failed, so the remaining bands are not taken from
    // the source.
    while (anyOk() && bands.Next(band)) {
        // Measured once here and shared by every output: PDF pages use the whole measurement, the
        // sheet only its height.
        const TMeasuredBand measured = TReportLayout::Measure(setup, band);
        for (TOpen& o : open) {
            if (!o.Ok)
                continue;
            o.Ok = o.Pdf ? o.Pdf->Add(band, measured) : o.Xlsx->Add(band, measured.Height);
            if (!o.Ok)
                o.Pdf ? o.Pdf->Failed(&o.Target->Error) : o.Xlsx->Failed(&o.Target->Error);
        }
    }
    // Only outputs that are still working are finished. The others are cleaned up by their
    // destructors when open goes out of scope.
    for (TOpen& o : open)
        if (o.Ok)
            o.Target->Written = o.Pdf ? o.Pdf->Finish(&o.Target->Error) : o.Xlsx->Finish(&o.Target->Error);
}

bool TReportExport::ToPdf(const TReport& setup, TBandSource& bands, const QString& path, QString* error) {
    // A single target through Write. Its error is copied to the caller even when it is empty.
    QList<TTarget> targets{{path, TTarget::tkPdf}};
    Write(setup, bands, targets);
    SetError(error, targets[0].Error);
    return targets[0].Written;
}

bool TReportExport::ToXlsx(const TReport& setup, TBandSource& bands, const QString& path, QString* error) {
    QList<TTarget> targets{{path, TTarget::tkXlsx}};
    Write(setup, bands, targets);
    SetError(error, targets[0].Error);
    return targets[0].Written;
}
