#include "ReportExport.h"

#include "ReportPainter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

lxw_error WriteSheet(lxw_workbook* book, const TReportLayout& layout) {
    const TReport& report = layout.Report();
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
    const QList<TReportBand>& bands = report.Bands();
    for (int b = 0; b < bands.size(); ++b) {
        const lxw_row_t row = lxw_row_t(b);
        if (lxw_error e = worksheet_set_row_pixels(sheet, row, std::max(1, qRound(layout.Measured(b).Height)), nullptr))
            return e;
        int column = 0;
        for (const TReportCell& cell : bands[b].Cells) {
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

} // namespace

bool TReportExport::ToPdf(const TReportLayout& layout, const QString& path, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        SetError(error, WriteError(path, file.errorString()));
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setPageLayout(layout.Report().PageLayout());
        writer.setTitle(layout.Report().Title);
        writer.setCreator(QCoreApplication::applicationName());
        QString reason;
        if (!reportpainter::PaintAll(writer, layout, &reason)) {
            file.cancelWriting();
            SetError(error, WriteError(path, reason));
            return false;
        }
    }
    if (!file.commit()) {
        SetError(error, WriteError(path, file.errorString()));
        return false;
    }
    return true;
}

bool TReportExport::ToXlsx(const TReportLayout& layout, const QString& path, QString* error) {
    const QFileInfo target(path);
    if (target.isDir()) {
        SetError(error, WriteError(path, Tr("это папка")));
        return false;
    }
    // The workbook is written under a temporary name in the same folder and renamed when complete.
    QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!temp.open()) {
        SetError(error, WriteError(path, temp.errorString()));
        return false;
    }
    const QByteArray tempName = QFile::encodeName(temp.fileName());
    temp.close();

    lxw_workbook* book = workbook_new(tempName.constData());
    if (!book) {
        SetError(error, WriteError(path, Tr("не удалось создать книгу")));
        return false;
    }
    lxw_error e = WriteSheet(book, layout);
    // The workbook is closed (and freed) also after a failure.
    const lxw_error closed = workbook_close(book);
    if (e == LXW_NO_ERROR)
        e = closed;
    if (e != LXW_NO_ERROR) {
        SetError(error, WriteError(path, QString::fromUtf8(lxw_strerror(e))));
        return false;
    }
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
