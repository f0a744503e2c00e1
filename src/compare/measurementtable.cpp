/*
 * Turns stored measurement records into spreadsheet text. heading() writes the byte-order mark and
 * the column headings, and row() writes one record: its raw values, its compensated values and the
 * indices that AnalyseMeasurement recomputes. measurementTableCsv() joins a heading to a row for
 * each record the store yields for a range. Each cell of a row passes through number() or
 * textCell(), and the cells of row() follow columns() one for one.
 */
#include "compare/measurementtable.h"

#include "core/daynumber.h"
#include "core/simulated.h"
#include "store/qualityscore.h"

#include <QDateTime>

#include <cmath>

namespace vyra {

namespace {

const QLatin1Char Separator(',');
const QByteArray LineEnd("\r\n"); // as spreadsheet programs write it

QString number(double v, int decimals)
{
    // NaN or infinite values give an empty cell, not text that a spreadsheet would fail to read as
    // a number.
    if (!std::isfinite(v))
        return {};
    return QString::number(v, 'f', decimals);
}

// "LU-L", "LU-R", ... in point order.
QString pointName(int p)
{
    const int m = meridianOfPoint(p);
    return MeridianTable(m).Code + (isLeftPoint(p) ? QStringLiteral("-L") : QStringLiteral("-R"));
}

} // namespace

MeasurementTable::MeasurementTable(const PointTables& tables) : tables_(tables) {}

QStringList MeasurementTable::columns() const
{
    QStringList c{QStringLiteral("編號"), QStringLiteral("測量日期"), QStringLiteral("測量電位"),
                  Simulated::dataText()};
    for (int p = 1; p <= PointCount; ++p)
        c << pointName(p);
    for (int p = 1; p <= PointCount; ++p)
        c << QStringLiteral("補償 ") + pointName(p);
    c << QStringLiteral("平均體能") << QStringLiteral("整體平衡指標 E.C.I.")
      << QStringLiteral("經絡平衡指標") << QStringLiteral("上下比") << QStringLiteral("左右比")
      << QStringLiteral("陰陽比") << QStringLiteral("自律神經比") << QStringLiteral("平均測量檢定");
    return c;
}

QString MeasurementTable::textCell(const QString& text)
{
    QString t = text;
    // Tab and carriage return are caught as well as the four formula signs. The apostrophe goes in
    // before quoting, so "=a,b" is written as "'=a,b" inside quotes.
    if (!t.isEmpty() && QStringLiteral("=+-@\t\r").contains(t.front()))
        t.prepend(QLatin1Char('\''));
    if (t.contains(Separator) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\n')) ||
        t.contains(QLatin1Char('\r'))) {
        t.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        t = QLatin1Char('"') + t + QLatin1Char('"');
    }
    return t;
}

QByteArray MeasurementTable::heading() const
{
    QStringList cells;
    for (const QString& c : columns())
        cells << textCell(c);
    // The mark goes only before the heading, so it stands once, at the very start of the file.
    return QByteArray("\xEF\xBB\xBF") + cells.join(Separator).toUtf8() + LineEnd;
}

QByteArray MeasurementTable::row(const MeasurementRecord& m, bool male) const
{
    QStringList cells;
    // The subject number is trimmed and passes through textCell. The date, potential and simulated
    // cells are written as they are, and a date of 0 or less leaves the date cell empty.
    cells << textCell(m.CustNo.trimmed())
          << (m.EkDate > 0
                  ? DayNumber::toDateTime(m.EkDate).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                  : QString())
          << (m.EkVota ? QStringLiteral("HI") : QStringLiteral("NRM"))
          << (m.Simulated ? QStringLiteral("1") : QStringLiteral("0"));
    for (double v : m.EK)
        cells << number(v, 1);
    for (int p = 1; p <= PointCount; ++p)
        cells << number(tables_.compensate(p, m.EK[std::size_t(p - 1)]), 2);

    AnalysisInput input;
    input.values = m.EK;
    input.measuredAt = m.EkDate;
    input.highPotential = m.EkVota;
    input.male = male;
    // The analysis takes its meridian factors from the same tables used for the compensated
    // columns.
    for (int k = 1; k <= MeridianCount; ++k)
        input.meridianFactor[std::size_t(k - 1)] = tables_.MeridianFactor(k);
    if (const auto r = AnalyseMeasurement(input)) {
        cells << number(r->averageEnergy, 2) << number(r->eci, 2)
              << number(r->meridianBalanceIndex, 2) << number(r->upperLowerRatio(), 3)
              << number(r->leftRightRatio(), 3) << number(r->yinYangRatio(), 3)
              << number(r->autonomicRatio(), 3);
    } else {
        // Seven empty cells stand for the seven index columns, which keeps the last column in its
        // place.
        for (int i = 0; i < 7; ++i)
            cells << QString();
    }
    // The stability scores travel in STD; rows without them leave it empty.
    if (m.STD.trimmed().isEmpty()) {
        cells << QString();
    } else {
        double sum = 0;
        for (double q : QualityScoreText::decode(m.STD))
            sum += q;
        // The decoded scores are summed and divided by PointCount, whatever number of scores
        // decoding returned.
        cells << number(sum / PointCount, 1);
    }
    return cells.join(Separator).toUtf8() + LineEnd;
}

bool measurementTableCsv(const QSqlDatabase& db, const MeasurementRange& range,
                         const PointTables& tables, QByteArray* csv, int* rows, QString* error)
{
    // The heading is written and the count zeroed before any record is read. Whatever rows were
    // appended before a read failure stay in csv.
    const MeasurementTable table(tables);
    *csv = table.heading();
    *rows = 0;
    return forEachMeasurement(
        db, range,
        [&](const MeasurementRecord& m, const MeasuredSubject& s) {
            *csv += table.row(m, s.male);
            ++*rows;
            return true;
        },
        error);
}

} // namespace vyra
