/*
 * Converts the report options between the 43-character settings line and a flag string plus a
 * header space. fromText and toText are the two directions, with positions 36..38 of the line
 * carrying the millimetres, while on and set read and write single flags by one-based position.
 */
#include "analysis/report/reportoptions.h"

namespace vyra {

QString ReportOptions::defaultText()
{
    return QStringLiteral("0111000000000000000000000000001000002011111");
}

ReportOptions ReportOptions::fromText(const QString& line)
{
    ReportOptions o;
    o.flags = QString(Length, QLatin1Char('0'));
    for (int i = 0; i < Length && i < line.size(); ++i)
        o.flags[i] = line[i];
    bool ok = false;
    // mid(35, 3) is positions 36..38. For example "  5" trims to 5 mm, while "abc" fails to parse
    // and gives 20.
    const int mm = line.mid(35, 3).trimmed().toInt(&ok);
    o.headerSpaceMm = ok ? heldHeaderSpace(mm) : 20;
    return o;
}

double ReportOptions::heldHeaderSpace(double mm)
{
    return std::clamp(mm, 0.0, MaxHeaderSpaceMm);
}

QString ReportOptions::toText() const
{
    QString t = flags.leftJustified(Length, QLatin1Char('0'), true);
    const QString mm = QString::asprintf("%3.0f", headerSpaceMm).right(3);
    t.replace(35, 3, mm);
    return t;
}

bool ReportOptions::on(int position) const
{
    return position >= 1 && position <= flags.size() && flags[position - 1] == QLatin1Char('1');
}

void ReportOptions::set(int position, bool value)
{
    if (position < 1 || position > Length)
        return;
    if (flags.size() < Length)
        flags = flags.leftJustified(Length, QLatin1Char('0'));
    flags[position - 1] = value ? QLatin1Char('1') : QLatin1Char('0');
}

} // namespace vyra
