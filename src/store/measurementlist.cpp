/*
 * Holds one subject's measurements as a table model, newest first by EkDate and then MKEY. open
 * counts the matching EkData rows, resets the model and reads the first page. fetchMore appends
 * pages of PageSize rows, using the number of rows already held as the OFFSET, until that number
 * reaches the count taken at open. data and headerData turn each MeasurementRecord into text,
 * colours and fonts, and mark simulated rows. rowOfKey reads further pages until it finds a key.
 */
#include "store/measurementlist.h"

#include "core/simulated.h"

#include "core/daynumber.h"
#include "core/formats.h"
#include "store/rowio.h"
#include "store/subjectnumber.h"

#include <QColor>
#include <QFont>
#include <QSqlQuery>

#include <cmath>

namespace vyra {

using namespace store;

MeasurementList::MeasurementList(const QSqlDatabase& db, QObject* parent)
    : QAbstractTableModel(parent), db_(db)
{
}

bool MeasurementList::open(const QString& custNo, double dBirth)
{
    // Clearing the rows and resetting the count happen inside one reset, so views drop the old
    // rows before total_ changes.
    beginResetModel();
    rows_.clear();
    custNo_ = custNo.trimmed();
    dBirth_ = dBirth;
    total_ = 0;
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("SELECT count(*) FROM EkData WHERE %1 = ?")
                  .arg(store::subjectNumberKeySql()));
    q.addBindValue(subjectNumberKey(custNo_));
    // open_ is true only when the count query ran and returned a row. A failed count leaves an
    // empty, closed list, and canFetchMore stays false.
    open_ = q.exec() && q.next();
    if (open_)
        total_ = q.value(0).toInt();
    endResetModel();
    // The first page is read after endResetModel, so its row-insert signals go to a model that is
    // already consistent.
    if (open_ && total_ > 0)
        fetchMore({});
    return open_;
}

void MeasurementList::close()
{
    beginResetModel();
    rows_.clear();
    total_ = 0;
    open_ = false;
    endResetModel();
}

bool MeasurementList::refresh()
{
    return open(custNo_, dBirth_);
}

bool MeasurementList::canFetchMore(const QModelIndex& parent) const
{
    // Only the invisible root holds rows. This turns false once rows_ reaches the count taken at
    // open, so rows added later are read only after refresh.
    return !parent.isValid() && open_ && int(rows_.size()) < total_;
}

void MeasurementList::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    // QString::arg fills the lowest placeholder first: the columns go to %1, PageSize to %2, the
    // held row count to %3 and the key expression to %4. With 200 rows held, the next page asks
    // for LIMIT 200 OFFSET 200.
    q.prepare(QStringLiteral("SELECT %1 FROM EkData WHERE %4 = ? ORDER BY EkDate DESC, MKEY DESC "
                             "LIMIT %2 OFFSET %3")
                  .arg(measurementColumns())
                  .arg(PageSize)
                  .arg(rows_.size())
                  .arg(store::subjectNumberKeySql()));
    q.addBindValue(subjectNumberKey(custNo_));
    // A failed query leaves total_ unchanged, so canFetchMore stays true and a later call tries
    // again.
    if (!q.exec())
        return;
    std::vector<MeasurementRecord> page;
    const MeasurementColumns cols(q.record());
    while (q.next())
        page.push_back(readMeasurement(q, cols));
    // Lowering total_ to the held count makes canFetchMore false. This also ends rowOfKey's loop.
    if (page.empty()) {
        total_ = int(rows_.size()); // rows went away meanwhile
        return;
    }
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + int(page.size()) - 1);
    for (auto& m : page)
        rows_.push_back(std::move(m));
    endInsertRows();
}

std::optional<MeasurementRecord> MeasurementList::measurementAt(int row) const
{
    if (row < 0 || row >= int(rows_.size()))
        return std::nullopt;
    return rows_[size_t(row)];
}

int MeasurementList::rowOfKey(int mkey)
{
    // Each pass scans the held rows and then reads one more page. It can read the subject's whole
    // list before it returns -1.
    for (;;) {
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].MKEY == mkey)
                return int(i);
        if (!canFetchMore({}))
            return -1;
        fetchMore({});
    }
}

int MeasurementList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int MeasurementList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString MeasurementList::pointText(double value)
{
    // Zero, NaN and infinite values show as empty text. Otherwise the value is rounded to one
    // decimal, and a whole result drops its decimal: 3.0 gives "3" and 3.14 gives "3.1".
    if (value == 0 || !std::isfinite(value))
        return {};
    const double r = roundHalfEvenTo(value, 1);
    if (r == std::trunc(r))
        return QString::number(qint64(r));
    return QString::asprintf("%.1f", r);
}

double MeasurementList::average(const MeasurementRecord& m)
{
    double sum = 0;
    for (double v : m.EK)
        sum += v;
    // The sum of EK is always divided by 24, one for each point column, so a zero point lowers the
    // average.
    return sum / 24.0;
}

QString MeasurementList::ageAtMeasurementText(double ekDate, double dBirth)
{
    // The age is the span in days divided by 365: measured 3650 days after the birthday, the cell
    // shows 10 years, formatted by Format::f3_1.
    if (!birthdayKnown(dBirth, BirthdayUse::MeasurementList))
        return {};
    return Format::f3_1((ekDate - dBirth) / 365.0);
}

QStringList MeasurementList::headings()
{
    // Six fixed headings come first, then 24 point headings in four groups of six: hand left, hand
    // right, foot left and foot right. Only the first heading of each group carries the side
    // prefix.
    QStringList h{QStringLiteral("Index"),     QStringLiteral("測量日期"),
                  QStringLiteral("時間"),      QStringLiteral("平均體能"),
                  QStringLiteral(" 測量年齡"), QStringLiteral("測量方式")};
    const QStringList hand{QStringLiteral("肺經"), QStringLiteral("心包"), QStringLiteral("心經"),
                           QStringLiteral("小腸"), QStringLiteral("三焦"), QStringLiteral("大腸")};
    const QStringList foot{QStringLiteral("脾經"), QStringLiteral("肝經"), QStringLiteral("腎經"),
                           QStringLiteral("膀胱"), QStringLiteral("膽經"), QStringLiteral("胃經")};
    for (const QStringList* names : {&hand, &foot})
        for (const char* side : {"左-", "右-"})
            for (int i = 0; i < 6; ++i)
                h << (i == 0 ? QString::fromUtf8(side) + names->at(i) : names->at(i));
    return h;
}

QVariant MeasurementList::data(const QModelIndex& index, int role) const
{
    // A row that is not yet fetched yields no data.
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const MeasurementRecord& m = rows_[size_t(index.row())];
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (col) {
        case IndexColumn:
            // Invented values never pass for a measurement of the subject.
            if (m.Simulated)
                return QStringLiteral("%1 %2").arg(index.row() + 1).arg(Simulated::dataText());
            // The index is the 1-based position in the list, not the stored MKEY.
            return index.row() + 1;
        case DateColumn:
            return Format::shortDate(m.EkDate);
        case TimeColumn:
            return DayNumber::toDateTime(m.EkDate).time().toString(QLatin1String(Format::LongTime));
        case AverageColumn:
            return Format::f3_1(average(m));
        case AgeColumn:
            return ageAtMeasurementText(m.EkDate, dBirth_);
        case PotentialColumn:
            return m.EkVota ? QStringLiteral("HI") : QStringLiteral("NRM");
        default:
            // Point columns map straight onto EK: column FirstPointColumn + 5 shows EK[5].
            if (col >= FirstPointColumn && col < ColumnCount)
                return pointText(m.EK[size_t(col - FirstPointColumn)]);
        }
        return {};
    case Qt::BackgroundRole:
        if (m.Simulated)
            return QColor(246, 226, 240);
        return {};
    case Qt::ToolTipRole:
        if (m.Simulated)
            return Simulated::dataText() + QStringLiteral("：由模擬儀器產生，並非真實測量");
        return {};
    case Qt::ForegroundRole:
        if (col == AverageColumn)
            return QColor(Qt::blue);
        if (col == PotentialColumn)
            return m.EkVota ? QColor(Qt::red) : QColor(Qt::darkGreen);
        return {};
    case Qt::FontRole:
        if (col == AverageColumn || col == PotentialColumn) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::TextAlignmentRole:
        // Numeric columns are right-aligned.
        if (col == AverageColumn || col == AgeColumn || col >= FirstPointColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    // MkeyRole gives the stored key, so a view can identify a record whatever its row position.
    case MkeyRole:
        return m.MKEY;
    default:
        return {};
    }
}

QVariant MeasurementList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    // point is the 1-based point number. Sections before FirstPointColumn give 0 or less and never
    // count as left.
    const int point = section - FirstPointColumn + 1;
    // Left points are 1 to 6 (hand) and 13 to 18 (foot), which follows the group order in
    // headings(). For example, section FirstPointColumn + 12 gives point 13, which is bold and
    // navy.
    const bool left = point >= 1 && ((point <= 6) || (point >= 13 && point <= 18));
    switch (role) {
    case Qt::DisplayRole:
        // headings() builds the whole list again for each header request.
        return headings().at(section);
    case Qt::ForegroundRole:
        return left ? QVariant(QColor(0, 0, 128)) : QVariant();
    case Qt::FontRole:
        if (left) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    default:
        return {};
    }
}

} // namespace vyra
