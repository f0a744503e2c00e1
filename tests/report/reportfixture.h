/*
 * Builds fixed report inputs for the report tests. reportContent sets the left and right point of
 * each of 12 meridians from a level table, analyses that measurement and derives the findings from
 * the result. It then adds a subject, practice lines, advice rows, programs and notes padded with
 * filler text. allOptions gives the option set that the full-report tests start from.
 */
#pragma once

// A measurement with many findings, its subject, advice texts long enough to
// wrap, and matched programs: the report's content without a database.

#include "analysis/report/printreport.h"
#include "core/daynumber.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace vyra::testing {

// Appends a fixed 19-character phrase repeats times after head, so filler("GEN1-1", 4) yields 6 +
// 76 = 82 characters.
inline QString filler(const QString& head, int repeats)
{
    QString s = head;
    for (int i = 0; i < repeats; ++i)
        s += QStringLiteral("經絡能量調和宜早睡早起飲食清淡適度運動");
    return s;
}

// `strong`: most meridians far from the average on both sides.
inline ReportContent reportContent(bool strong = true)
{
    ReportContent c;
    // Strong levels alternate high and low (95, 12, 88, …), so most meridians sit far above or
    // below the mean; the weak set stays between 39 and 44.
    const std::array<double, 12> level =
        strong ? std::array<double, 12>{95, 12, 88, 15, 80, 18, 92, 10, 85, 14, 78, 20}
               : std::array<double, 12>{42, 40, 44, 41, 43, 39, 40, 42, 41, 43, 40, 44};
    // m is 1-based and the point numbers are used as 1-based positions, hence the -1; the right
    // side is 2% higher, e.g. 95 left gives 96.9 right.
    for (int m = 1; m <= 12; ++m) {
        c.input.values[std::size_t(leftPoint(m) - 1)] = level[std::size_t(m - 1)];
        c.input.values[std::size_t(rightPoint(m) - 1)] = level[std::size_t(m - 1)] * 1.02;
    }
    c.input.quality.fill(85);
    c.input.measuredAt = DayNumber::fromDateTime(QDateTime(QDate(2026, 11, 2), QTime(9, 30, 15)));
    c.input.male = true;
    c.input.birthday = DayNumber::fromDate(QDate(1970, 5, 1));
    // Dereferenced without a check, so the fixture relies on the analysis yielding a result for
    // both level sets.
    c.result = *AnalyseMeasurement(c.input);
    c.subject.number = QStringLiteral("A0001");
    c.subject.name = QStringLiteral("王小明");
    c.subject.male = true;
    c.subject.birthday = c.input.birthday;
    c.subject.address = QStringLiteral("台北市中正區重慶南路一段");
    c.subject.telephone = QStringLiteral("02-2345-6789");
    c.practiceLine1 = QStringLiteral("健康診所 PracticeLineOne");
    c.practiceLine2 = QStringLiteral("電話 PracticeLineTwo");
    // Built from result, so this must come after AnalyseMeasurement.
    c.findings = FillFindingLists(c.result);
    // One row per code 1 to 17, keyed by code; each high and low text carries a second paragraph
    // after a line break.
    for (int code = 1; code <= 17; ++code) {
        AdviceRow row;
        row.MKEY = code;
        const QString n = QString::number(code);
        row.DtMA[0] = filler(QStringLiteral("GEN1-") + n, 4);
        row.DtMA[1] = filler(QStringLiteral("GEN2-") + n, 2);
        row.DtMA[2] = filler(QStringLiteral("DIET-") + n, 2);
        for (int k = 0; k < 5; ++k) {
            row.DtMH[std::size_t(k)] =
                filler(QStringLiteral("HIGH%1-").arg(k + 1) + n, 3) + QStringLiteral("\n第二段。");
            row.DtML[std::size_t(k)] =
                filler(QStringLiteral("LOW%1-").arg(k + 1) + n, 3) + QStringLiteral("\n第二段。");
        }
        c.advice[code] = row;
    }
    // The first name has leading and trailing blanks, which the textForms test expects trimmed in
    // print.
    c.programs = {{QStringLiteral("  ProgramOne 舒壓療程 "), filler(QStringLiteral("DESC-1 "), 6)},
                  {QStringLiteral("ProgramTwo 調氣療程"), filler(QStringLiteral("DESC-2 "), 3)}};
    c.notes = filler(QStringLiteral("NOTES "), 5) + QStringLiteral("\n\n複診。");
    c.printedAt = QDateTime(QDate(2026, 12, 13), QTime(10, 0));
    return c;
}

// Every option ticked: detailed, colour, normal size, header space off.
inline ReportOptions allOptions()
{
    ReportOptions o;
    // Positions run from 1 to Length inclusive.
    for (int p = 1; p <= ReportOptions::Length; ++p)
        o.set(p, true);
    o.set(ReportOption::SmallFont, false);
    o.set(ReportOption::HeaderSpace, false);
    return o;
}

} // namespace vyra::testing
