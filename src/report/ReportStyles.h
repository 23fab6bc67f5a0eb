// The looks the program's table reports share: the title, the section headers, the column titles,
// the rows and the totals, in Arial as the sales report has always been printed.
#pragma once

#include "Report.h"

#include <QColor>
#include <QString>

namespace reportstyle {

inline const TCellStyle Title = TCellStyle().WithFont(14, true).WithAlign(Qt::AlignHCenter | Qt::AlignTop);
// A section: a shift.
inline const TCellStyle Section = TCellStyle()
                                      .WithFont(10, true)
                                      .WithAlign(Qt::AlignCenter)
                                      .WithFrames(fsLeft | fsTop | fsRight)
                                      .WithFill(QColor(192, 192, 192));
// A section of a register.
inline const TCellStyle RegisterSection = Section.WithFont(11, true).WithFill(QColor(170, 190, 215));
inline const TCellStyle Header =
    TCellStyle().WithFont(10, true).WithAlign(Qt::AlignCenter).WithFrames(fsAll).WithFill(QColor(228, 228, 228));
inline const TCellStyle Row = TCellStyle().WithFont(10, false).WithFrames(fsLeft | fsRight | fsBottom);
inline const TCellStyle Number = Row.WithAlign(Qt::AlignRight | Qt::AlignTop);
inline const TCellStyle Footer = TCellStyle().WithFont(12, true).WithAlign(Qt::AlignLeft | Qt::AlignTop);
inline const TCellStyle FooterNumber = Footer.WithAlign(Qt::AlignRight | Qt::AlignTop);

inline const QString Money = QStringLiteral("%2.2f");
inline const QString Quantity = QStringLiteral("%2.3f");

// A report of these columns that opens with its title.
inline TReport NewReport(const QString& TitleText, const QList<double>& Columns) {
    TReport report;
    report.Title = TitleText;
    report.SetColumns(Columns);
    report.AddBand(TBandKind::bkTitle, 26).AddText(TitleText, Title, 0);
    return report;
}

} // namespace reportstyle
