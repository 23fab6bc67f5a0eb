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
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <xlsxwriter.h>

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("Report", text);
}

QString WriteError(const QString& path, const QString& reason) {
    return Tr("Не удалось записать файл \"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
}

void SetError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// Spreadsheet cell formats, one per distinct look.
class TXlsxFormats {
public:
    explicit TXlsxFormats(lxw_workbook* book) : FBook(book) {}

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
    TSaveFile target(path);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)) {
        SetError(error, WriteError(path, source.isOpen() ? target.errorString() : source.errorString()));
        return false;
    }
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 16);
        if (chunk.isEmpty() || target.write(chunk) != chunk.size()) {
            SetError(error, WriteError(path, chunk.isEmpty() ? source.errorString() : target.errorString()));
            return false;
        }
    }
    if (!target.commit()) {
        SetError(error, WriteError(path, target.errorString()));
        return false;
    }
    return true;
}

lxw_error WriteCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t first, lxw_col_t last, const TReportCell& cell,
                    lxw_format* format) {
    if (last > first) {
        // A merged range takes its format on every cell; the value goes into the first one.
        if (lxw_error e = worksheet_merge_range(sheet, row, first, row, last, "", format))
            return e;
    }
    if (cell.IsNumber())
        return worksheet_write_number(sheet, row, first, cell.NumberValue(), format);
    const QString text = cell.DisplayText();
    if (text.isEmpty())
        return worksheet_write_blank(sheet, row, first, format);
    return worksheet_write_string(sheet, row, first, text.toUtf8().constData(), format);
}

// The next band of the sheet and its height in units; false after the last one.
using TNextRow = std::function<bool(const TReportBand*& band, double& height)>;

lxw_error WriteSheet(lxw_workbook* book, const TReport& report, const TNextRow& next) {
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    if (!sheet)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    worksheet_set_paper(sheet, 9); // A4
    worksheet_set_portrait(sheet);
    const QMarginsF m = report.PageLayout().margins(QPageLayout::Inch);
    worksheet_set_margins(sheet, m.left(), m.right(), m.top(), m.bottom());
    worksheet_fit_to_pages(sheet, 1, 0);

    // Report units are close to screen pixels at 96 dpi, the spreadsheet's own pixel.
    const int columns = report.Columns().size();
    for (int c = 0; c < columns; ++c) {
        if (lxw_error e = worksheet_set_column_pixels(sheet, c, c, qRound(report.Columns()[c]), nullptr))
            return e;
    }
    TXlsxFormats formats(book);
    const TReportBand* band = nullptr;
    double height = 0;
    // Rows go out in order: the workbook keeps only the row being written.
    for (lxw_row_t row = 0; next(band, height); ++row) {
        if (lxw_error e = worksheet_set_row_pixels(sheet, row, std::max(1, qRound(height)), nullptr))
            return e;
        int column = 0;
        for (const TReportCell& cell : band->Cells) {
            if (column >= columns)
                break;
            const int span = cell.Span <= 0 ? columns - column : std::min(cell.Span, columns - column);
            if (lxw_error e =
                    WriteCell(sheet, row, lxw_col_t(column), lxw_col_t(column + span - 1), cell, formats.For(cell)))
                return e;
            column += span;
        }
    }
    return LXW_NO_ERROR;
}

// Pages drawn onto a PDF written to Path; Paint draws them all on a begun painter.
bool WritePdf(const TReport& report, const QString& path, QString* error,
              const std::function<bool(QPainter&, QPagedPaintDevice&, QString*)>& paint) {
    TSaveFile file(path);
    if (QFileInfo(path).isDir()) {
        SetError(error, WriteError(path, Tr("это папка")));
        return false;
    }
    if (!file.open(QIODevice::WriteOnly)) {
        SetError(error, WriteError(path, file.errorString()));
        return false;
    }
    QString reason;
    {
        QPdfWriter writer(&file);
        writer.setPageLayout(report.PageLayout());
        writer.setTitle(report.Title);
        writer.setCreator(QCoreApplication::applicationName());
        QPainter painter;
        if (!painter.begin(&writer)) {
            reason = Tr("Не удалось начать вывод страниц.");
        } else {
            const bool painted = paint(painter, writer, &reason);
            if (!painter.end() && painted)
                reason = Tr("Не удалось завершить вывод страниц.");
        }
    }
    if (!reason.isEmpty()) {
        file.cancelWriting();
        SetError(error, WriteError(path, reason));
        return false;
    }
    if (!file.commit()) {
        SetError(error, WriteError(path, file.errorString()));
        return false;
    }
    return true;
}

bool NewPage(QPagedPaintDevice& device, int page, QString* reason) {
    if (page > 0 && !device.newPage()) {
        *reason = Tr("Не удалось начать новую страницу.");
        return false;
    }
    return true;
}

// The workbook of the rows Next hands over, written to Path.
bool WriteXlsx(const TReport& report, const QString& path, QString* error, const TNextRow& next) {
    const QFileInfo target(path);
    if (target.isDir()) {
        SetError(error, WriteError(path, Tr("это папка")));
        return false;
    }
    // The workbook is written under a temporary name and then takes the target's place: beside a
    // regular file it is renamed over it; a device or pipe gets the bytes written into it.
    const bool straight = TSaveFile::WritesStraight(path);
    QTemporaryFile temp(straight ? QDir::temp().filePath(QStringLiteral("report.XXXXXX.xlsx"))
                                 : target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!temp.open()) {
        SetError(error, WriteError(path, temp.errorString()));
        return false;
    }
    const QByteArray tempName = QFile::encodeName(temp.fileName());
    temp.close();

    // Constant memory: each row is written out as soon as the next one starts.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(tempName.constData(), &options);
    if (!book) {
        SetError(error, WriteError(path, Tr("не удалось создать книгу")));
        return false;
    }
    lxw_error e = WriteSheet(book, report, next);
    // The workbook is closed (and freed) also after a failure.
    const lxw_error closed = workbook_close(book);
    if (e == LXW_NO_ERROR)
        e = closed;
    if (e != LXW_NO_ERROR) {
        SetError(error, WriteError(path, QString::fromUtf8(lxw_strerror(e))));
        return false;
    }
    if (straight)
        return CopyInto(temp, path, error);
    // An existing file keeps its permissions; a new one gets the usual read access for others.
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                           QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (target.exists())
        permissions = QFile::permissions(path);
    temp.setPermissions(permissions);
    if (std::rename(tempName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        SetError(error, WriteError(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    temp.setAutoRemove(false);
    return true;
}

} // namespace

bool TReportExport::ToPdf(const TReportLayout& layout, const QString& path, QString* error) {
    return WritePdf(layout.Report(), path, error, [&](QPainter& painter, QPagedPaintDevice& device, QString* reason) {
        const double scale = reportpainter::PixelsPerUnit(device.logicalDpiX());
        for (int page = 0; page < layout.PageCount(); ++page) {
            if (!NewPage(device, page, reason))
                return false;
            reportpainter::PaintPage(painter, layout, page, QPointF(0, 0), scale);
        }
        return true;
    });
}

bool TReportExport::ToPdf(const TReport& setup, TBandSource& bands, const QString& path, QString* error) {
    return WritePdf(setup, path, error, [&](QPainter& painter, QPagedPaintDevice& device, QString* reason) {
        const double scale = reportpainter::PixelsPerUnit(device.logicalDpiX());
        int page = 0;
        TPageStream pages(setup, [&](const QList<TPlacedBand>& placed, const reportpainter::TBandAt& bandAt) {
            if (!NewPage(device, page++, reason))
                return false;
            reportpainter::PaintPlaced(painter, placed, bandAt, QPointF(0, 0), scale);
            return true;
        });
        TReportBand band;
        while (bands.Next(band))
            if (!pages.Add(band))
                return false;
        return pages.Finish();
    });
}

bool TReportExport::ToXlsx(const TReportLayout& layout, const QString& path, QString* error) {
    const QList<TReportBand>& bands = layout.Report().Bands();
    int next = 0;
    return WriteXlsx(layout.Report(), path, error, [&](const TReportBand*& band, double& height) {
        if (next >= bands.size())
            return false;
        band = &bands[next];
        height = layout.Measured(next++).Height;
        return true;
    });
}

bool TReportExport::ToXlsx(const TReport& setup, TBandSource& bands, const QString& path, QString* error) {
    TReportBand band;
    return WriteXlsx(setup, path, error, [&](const TReportBand*& row, double& height) {
        if (!bands.Next(band))
            return false;
        row = &band;
        height = TReportLayout::Measure(setup, band).Height;
        return true;
    });
}
