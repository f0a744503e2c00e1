/*
 * Shows EkCust as a table model without reading it all. open() only counts the rows, and data()
 * asks row() for a position, which reads pages of 64 rows into a position-keyed cache. A page is
 * read by continuing from a neighbouring cached row's sort key, or by OFFSET from the nearer end
 * of the list, so positions follow the sort expression and then the row identity. The sort is a
 * signed column number whose sign gives the direction, remembered process-wide by
 * SubjectSortColumn. Locating and searching find the first matching row's key, then turn it into a
 * position by counting the rows ahead of it.
 */
#include "store/subjectlist.h"

#include "core/securemode.h"

#include "core/daynumber.h"
#include "core/formats.h"
#include "store/dialect.h"
#include "store/rowio.h"
#include "store/schema.h"
#include "store/subjectnumber.h"

#include <QColor>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace vyra {

using namespace store;

namespace {

// The sort value shared by every list in the process. It starts as column 1 ascending.
int g_sortColumn = 1;
// Rows per page read. The cache is trimmed back whenever it holds more than CacheLimit rows.
constexpr int PageSize = 64;
constexpr int CacheLimit = 4096;

QString direction(bool descending)
{
    return descending ? QStringLiteral(" DESC") : QString();
}

// The sort value of a row read before, taken again from the table; the value
// read (bound after the row identity) when the row has gone meanwhile. A text
// read back is not always the stored one: the SQLite driver reads U+FFFE and
// U+FFFF as U+FFFD, which would misplace that row and its neighbours.
QString storedSortValue(const QString& expression)
{
    // For the expression "Name" this gives coalesce((SELECT Name FROM EkCust WHERE <row identity>
    // = ?), ?). It is bound first with the row identity, then with the value read before.
    return QStringLiteral("coalesce((SELECT %1 FROM EkCust WHERE %2 = ?), ?)")
        .arg(expression, dialect::rowIdentity());
}

} // namespace

// --- SubjectSortColumn ------------------------------------------------------

int SubjectSortColumn::value()
{
    return g_sortColumn;
}

void SubjectSortColumn::setValue(int v)
{
    g_sortColumn = v;
}

int SubjectSortColumn::forOpening()
{
    // A stored 0 becomes -1, and the shared value is updated too.
    if (g_sortColumn == 0)
        g_sortColumn = -1;
    return g_sortColumn;
}

int SubjectSortColumn::afterClick(int current, int clickedColumn)
{
    // Clicking column 0, the Index column, sorts by column 1. A column outside 1 to 11 leaves the
    // sort unchanged.
    int col = clickedColumn == 0 ? 1 : clickedColumn;
    if (col < 1 || col > 11)
        return current;
    if (current == 0)
        current = -1;
    // Clicking the current column flips the direction, and another column keeps the current
    // direction. If column(4) is 4, current 4 clicked on 4 gives -4, and clicked on 7 gives 7.
    const bool desc = current < 0;
    if (col == column(current))
        return desc ? col : -col;
    return desc ? -col : col;
}

bool SubjectSortColumn::searchable(int c)
{
    // Going by sortField: CustNo, Name, DBirth (column 4) and the fields of columns 7 to 11. Sex,
    // age and PreMea are not searchable.
    return c == 1 || c == 2 || c == 4 || (c >= 7 && c <= 11);
}

QString SubjectSortColumn::sortField(int c)
{
    // Entries 0 and 1 are both CustNo, and 4 and 5 are both DBirth, so the Index column sorts like
    // the number and age sorts like the birthday. Any out-of-range column falls back to 1.
    static const char* fields[] = {"CustNo", "CustNo", "Name", "Sex",   "DBirth", "DBirth",
                                   "PreMea", "Tel",    "Addr", "EMail", "Tel2",   "Tel3"};
    if (c < 0 || c > 11)
        c = 1;
    return QString::fromLatin1(fields[c]);
}

QString SubjectSortColumn::queryText(int v)
{
    // This text orders by the field alone, without the row identity tie-break that the paging
    // queries add.
    return QStringLiteral("select * from EkCust ORDER BY ") + sortField(column(v)) +
           direction(descending(v));
}

// --- SubjectList --------------------------------------------------------------

SubjectList::SubjectList(const QSqlDatabase& db, QObject* parent)
    : QAbstractTableModel(parent), db_(db)
{
}

bool SubjectList::open()
{
    return open(SubjectSortColumn::forOpening());
}

bool SubjectList::open(int sortValue)
{
    beginResetModel();
    rows_.clear();
    // A sort value of 0 is read as -1, and a column above 11 falls back to 1.
    sort_ = sortValue == 0 ? -1 : sortValue;
    if (SubjectSortColumn::column(sort_) > 11)
        sort_ = 1;
    open_ = false;
    count_ = 0;
    error_.clear();
    // now_ is taken once, at the first opening. Every age shown is measured from it.
    if (now_ == 0)
        now_ = DayNumber::now();
    QSqlQuery q(db_);
    // Only the count is read here. On failure the list stays closed with count 0, and error_ keeps
    // the driver's text.
    if (q.exec(QStringLiteral("SELECT count(*) FROM EkCust")) && q.next()) {
        count_ = q.value(0).toInt();
        open_ = true;
    } else {
        error_ = q.lastError().text();
    }
    endResetModel();
    return open_;
}

void SubjectList::close()
{
    beginResetModel();
    rows_.clear();
    count_ = 0;
    open_ = false;
    endResetModel();
}

bool SubjectList::refresh()
{
    // Reopens with the same sort, which drops every cached row and counts them again.
    return open(sort_);
}

int SubjectList::headerClicked(int column, const QString& currentCustNo)
{
    // The new sort is stored for later lists too, before the reopening. The result is the position
    // of the first row, in the new order, whose number starts with the trimmed current number: 0
    // when it is empty, -1 when none matches.
    const int next = SubjectSortColumn::afterClick(sort_, column);
    SubjectSortColumn::setValue(next);
    open(next);
    return locate(currentCustNo.trimmed());
}

const SubjectList::Row* SubjectList::row(int r) const
{
    // Positions outside the count give null. A cache miss loads a page, and a failed read still
    // gives null. The returned pointer stays valid until that row is evicted or the cache is
    // cleared.
    if (!open_ || r < 0 || r >= count_)
        return nullptr;
    auto it = rows_.find(r);
    if (it == rows_.end()) {
        load(r);
        it = rows_.find(r);
        if (it == rows_.end())
            return nullptr;
    }
    return &it->second;
}

void SubjectList::load(int r) const
{
    // Drop the rows farthest from r when the cache is full.
    while (int(rows_.size()) > CacheLimit) {
        const int first = rows_.begin()->first;
        const int last = rows_.rbegin()->first;
        if (std::abs(first - r) > std::abs(last - r))
            rows_.erase(rows_.begin());
        else
            rows_.erase(std::prev(rows_.end()));
    }
    const QString expr = subjectSortExpression(sortColumn());
    const QString id = dialect::rowIdentity();
    const QString from =
        QStringLiteral("EkCust") +
        dialect::indexHint(dialect::backendOf(db_), subjectSortIndex(sortColumn()));
    const bool desc = SubjectSortColumn::descending(sort_);
    ++pageReads_;

    // Stores each row read at position at, moving by step. It stops at either end of the list, and
    // column 0, the SortKey, is kept as the row's key.
    auto store = [&](QSqlQuery& q, int& at, int step) {
        const SubjectColumns cols(q.record());
        int n = 0;
        while (q.next() && at >= 0 && at < count_) {
            rows_[at] = Row{readSubject(q, cols), q.value(0)};
            at += step;
            ++n;
        }
        return n;
    };

    // Next to a row already read: continue from its key, first among the
    // rows with the same sort value (by row identity), then beyond it.
    const bool forward = rows_.count(r - 1) > 0;
    if (forward || rows_.count(r + 1) > 0) {
        const Row& anchor = rows_.at(forward ? r - 1 : r + 1);
        const QVariant key = anchor.key;
        const qint64 anchorId = anchor.rec.rowKey;
        // Forward in an ascending list reads ascending, and forward in a descending list reads
        // descending. Reading backward reverses both.
        const bool sqlDesc = desc == forward; // against the list order when reading back
        int at = r;
        const int step = forward ? 1 : -1;
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        const QString anchorKey = storedSortValue(expr);
        q.prepare(QStringLiteral("SELECT %1 AS SortKey, %2 FROM %3 WHERE %1 = %8 AND %4 %5 ? "
                                 "ORDER BY %4%6 LIMIT %7")
                      .arg(expr, subjectColumns(), from, id,
                           sqlDesc ? QStringLiteral("<") : QStringLiteral(">"), direction(sqlDesc))
                      .arg(PageSize)
                      .arg(anchorKey));
        // The first two binds fill the stored sort value (row identity, value read). The third
        // bounds the row identity beyond the anchor's.
        q.addBindValue(anchorId);
        q.addBindValue(key);
        q.addBindValue(anchorId);
        if (!q.exec())
            return;
        const int got = store(q, at, step);
        // A full page of rows sharing the anchor's sort value ends the read. Otherwise a second
        // query fills the rest of the page.
        if (got >= PageSize)
            return;
        // finish() releases the first result before the query object is prepared again.
        q.finish();
        q.prepare(QStringLiteral("SELECT %1 AS SortKey, %2 FROM %3 WHERE %1 %4 %8 "
                                 "ORDER BY %1%5, %6%5 LIMIT %7")
                      .arg(expr, subjectColumns(), from,
                           sqlDesc ? QStringLiteral("<") : QStringLiteral(">"), direction(sqlDesc),
                           id)
                      .arg(PageSize - got)
                      .arg(anchorKey));
        // The second query's only placeholders are the two in the stored sort value.
        q.addBindValue(anchorId);
        q.addBindValue(key);
        if (q.exec())
            store(q, at, step);
        return;
    }
    // A jump: count from the nearer end of the list.
    const bool fromStart = r <= count_ - 1 - r;
    const bool sqlDesc = fromStart ? desc : !desc;
    int at = r;
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(
        QStringLiteral("SELECT %1 AS SortKey, %2 FROM %3 ORDER BY %1%4, %5%4 LIMIT %6 OFFSET %7")
            .arg(expr, subjectColumns(), from, direction(sqlDesc), id)
            .arg(PageSize)
            .arg(fromStart ? r : count_ - 1 - r));
    if (q.exec())
        store(q, at, fromStart ? 1 : -1);
}

int SubjectList::countBefore(const QVariant& key, qint64 rowKey) const
{
    const bool desc = SubjectSortColumn::descending(sort_);
    const QString expr = subjectSortExpression(sortColumn());
    const QString from =
        QStringLiteral("EkCust") +
        dialect::indexHint(dialect::backendOf(db_), subjectSortIndex(sortColumn()));
    // Counts the rows ahead in list order: those with a lower sort value (higher when descending),
    // plus those with the same value and a row identity before this one.
    const QString op = desc ? QStringLiteral(">") : QStringLiteral("<");
    QSqlQuery q(db_);
    const QString stored = storedSortValue(expr);
    q.prepare(QStringLiteral("SELECT (SELECT count(*) FROM %1 WHERE %2 %3 %5) + "
                             "(SELECT count(*) FROM %1 WHERE %2 = %5 AND %4 %3 ?)")
                  .arg(from, expr, op, dialect::rowIdentity(), stored));
    // Each subquery's stored sort value takes the row identity and then the value read. The last
    // bind compares row identities.
    for (int i = 0; i < 2; ++i) {
        q.addBindValue(rowKey);
        q.addBindValue(key);
    }
    q.addBindValue(rowKey);
    if (q.exec() && q.next())
        return q.value(0).toInt();
    return -1;
}

int SubjectList::positionOf(const QVariant& key, qint64 rowKey)
{
    const int pos = countBefore(key, rowKey);
    // A position outside the count gives -1, for example for a row added after open() counted the
    // table.
    if (pos < 0 || pos >= count_)
        return -1;
    // Only this one row is placed in the cache. Its neighbours are then read by continuing from it
    // when the view asks for them.
    if (rows_.find(pos) == rows_.end()) {
        // Read the page at that row through its key, so that the view finds
        // it in the cache.
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT %1 AS SortKey, %2 FROM EkCust WHERE %3 = ?")
                      .arg(subjectSortExpression(sortColumn()), subjectColumns(),
                           dialect::rowIdentity()));
        q.addBindValue(rowKey);
        if (q.exec() && q.next())
            rows_[pos] = Row{readSubject(q, SubjectColumns(q.record())), q.value(0)};
    }
    return pos;
}

int SubjectList::firstInOrder(const QString& where, const QVariantList& binds, bool viaSortIndex)
{
    if (!open_ || count_ == 0)
        return -1;
    const QString expr = subjectSortExpression(sortColumn());
    const QString id = dialect::rowIdentity();
    const bool desc = SubjectSortColumn::descending(sort_);
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    // With the sort index, the engine orders by the sort expression and the row identity and
    // returns only the first row.
    if (viaSortIndex) {
        q.prepare(QStringLiteral("SELECT %1, %2 FROM EkCust WHERE %3 ORDER BY %1%4, %2%4 LIMIT 1")
                      .arg(expr, id, where, direction(desc)));
        for (const QVariant& b : binds)
            q.addBindValue(b);
        if (!q.exec() || !q.next())
            return -1;
        return positionOf(q.value(0), q.value(1).toLongLong());
    }
    // The condition selects few rows through another index: read their keys
    // and take the first in list order here. When it selects many, let the
    // engine walk the sort index instead.
    constexpr int FewRows = 2000;
    // Asking for FewRows+1 rows shows whether the condition selects more than 2000; in that case
    // the search falls back to the ordered query.
    q.prepare(QStringLiteral("SELECT %1, %2 FROM EkCust WHERE %3 LIMIT %4")
                  .arg(expr, id, where)
                  .arg(FewRows + 1));
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec())
        return -1;
    std::vector<std::pair<QVariant, qint64>> candidates;
    while (q.next())
        candidates.emplace_back(q.value(0), q.value(1).toLongLong());
    if (candidates.size() > size_t(FewRows))
        return firstInOrder(where, binds, true);
    // Strings are compared by their UTF-8 bytes, anything else as double, and equal values are
    // ordered by row identity.
    auto less = [](const QVariant& a, qint64 ida, const QVariant& b, qint64 idb) {
        if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) {
            const QByteArray x = a.toString().toUtf8(), y = b.toString().toUtf8();
            if (x != y)
                return x < y;
        } else if (a.toDouble() != b.toDouble()) {
            return a.toDouble() < b.toDouble();
        }
        return ida < idb;
    };
    std::optional<std::pair<QVariant, qint64>> best;
    for (const auto& [k, rowId] : candidates) {
        // An ascending list keeps the smallest candidate and a descending list the largest,
        // matching the row that comes first in list order.
        if (!best || (desc ? less(best->first, best->second, k, rowId)
                           : less(k, rowId, best->first, best->second)))
            best = {k, rowId};
    }
    if (!best)
        return -1;
    return positionOf(best->first, best->second);
}

int SubjectList::locate(const QString& prefix)
{
    if (!open_ || count_ == 0)
        return -1;
    if (prefix.isEmpty())
        return 0;
    // The folded prefix is matched as the range from itself up to prefixRangeHigh. The sort index
    // is used only when the list is sorted by column 1.
    const QString folded = dialect::fold(prefix);
    const QString cn = subjectSortExpression(1);
    return firstInOrder(QStringLiteral("%1 >= ? AND %1 < ?").arg(cn),
                        {folded, dialect::prefixRangeHigh(folded)}, sortColumn() == 1);
}

int SubjectList::findNumber(const QString& custNo)
{
    if (!open_ || count_ == 0)
        return -1;
    // An exact match on the number key, never through the sort index.
    return firstInOrder(QStringLiteral("%1 = ?").arg(store::subjectNumberKeySql()),
                        {subjectNumberKey(custNo)}, false);
}

SubjectList::SearchState SubjectList::idleState(const QString& text) const
{
    if (!searchEnabled())
        return SearchState::NotPossible;
    Q_UNUSED(text);
    return SearchState::Ready;
}

SubjectList::SearchResult SubjectList::search(const QString& text)
{
    const QString t = text.trimmed();
    if (!searchEnabled() || t.isEmpty())
        return {SearchState::NotPossible, -1};
    const QString expr = subjectSortExpression(sortColumn());
    int r = -1;
    if (searchByDate()) {
        QDate date;
        // The first of the four formats that parses wins. For example, "2020/1/5" parses with
        // "yyyy/M/d".
        for (const char* f : {"yyyy/MM/dd", "yyyy/M/d", "yyyy-MM-dd", "yyyy-M-d"}) {
            date = QDate::fromString(t, QLatin1String(f));
            if (date.isValid())
                break;
        }
        if (!date.isValid())
            return {SearchState::NotFound, -1};
        const double day = DayNumber::fromDate(date);
        // The range from day to day + 1 matches any time within that day.
        r = firstInOrder(QStringLiteral("%1 >= ? AND %1 < ?").arg(expr), {day, day + 1}, true);
    } else {
        const QString folded = dialect::fold(t);
        r = firstInOrder(QStringLiteral("%1 >= ? AND %1 < ?").arg(expr),
                         {folded, dialect::prefixRangeHigh(folded)}, true);
    }
    return {r >= 0 ? SearchState::Found : SearchState::NotFound, r};
}

QString SubjectList::searchHint() const
{
    if (!searchByDate())
        return {};
    // The example date lies 5000 days before today.
    return QStringLiteral("範例：") + Format::shortDate(DayNumber::today() - 5000);
}

std::optional<SubjectRecord> SubjectList::subjectAt(int r) const
{
    const Row* row = this->row(r);
    if (!row)
        return std::nullopt;
    return row->rec;
}

int SubjectList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count_;
}

int SubjectList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString SubjectList::sexText(bool male)
{
    return male ? QStringLiteral("男") : QStringLiteral("女");
}

QString SubjectList::birthdayText(double dBirth)
{
    return birthdayKnown(dBirth, BirthdayUse::SubjectList) ? Format::shortDate(dBirth) : QString();
}

QString SubjectList::ageText(double dBirth, double now)
{
    if (!birthdayKnown(dBirth, BirthdayUse::SubjectList))
        return {};
    // The age in years of 365 days, to one decimal. A birthday 7300 days before now_ gives 20.0.
    return Format::f3_1((now - dBirth) / 365.0);
}

QString SubjectList::lastMeasuredText(double preMea)
{
    return DayNumber::isKnown(preMea) ? Format::dateTime(preMea) : QString();
}

QStringList SubjectList::headings()
{
    return {QStringLiteral("Index"),        QStringLiteral("編號"),     QStringLiteral("姓名"),
            QStringLiteral("性別"),         QStringLiteral("生日"),     QStringLiteral("年齡"),
            QStringLiteral("最近測量時間"), QStringLiteral("電話"),     QStringLiteral("地址"),
            QStringLiteral("e-mail"),       QStringLiteral("行動電話"), QStringLiteral("傳真")};
}

void SubjectList::setMasked(bool masked)
{
    // An unchanged setting emits nothing. A change repaints the display role of the whole table.
    if (masked == masked_)
        return;
    masked_ = masked;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::DisplayRole});
}

QVariant SubjectList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Row* r = row(index.row());
    if (!r)
        return {};
    const SubjectRecord& s = r->rec;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case IndexColumn:
            // The Index column shows the 1-based position in the current order.
            return index.row() + 1;
        case CustNoColumn:
            return s.CustNo;
        case NameColumn:
            return masked_ ? maskName(s.Name) : s.Name;
        case SexColumn:
            return sexText(s.Sex);
        case BirthdayColumn:
            return birthdayText(s.DBirth);
        case AgeColumn:
            return ageText(s.DBirth, now_);
        case LastMeasuredColumn:
            return lastMeasuredText(s.PreMea);
        case TelColumn:
            return masked_ ? maskTelephone(s.Tel) : s.Tel;
        case AddrColumn:
            return masked_ ? maskAddress(s.Addr) : s.Addr;
        case EMailColumn:
            return masked_ ? maskEmail(s.EMail) : s.EMail;
        case Tel2Column:
            return masked_ ? maskTelephone(s.Tel2) : s.Tel2;
        case Tel3Column:
            return masked_ ? maskTelephone(s.Tel3) : s.Tel3;
        }
        return {};
    case Qt::ForegroundRole:
        if (index.column() == SexColumn)
            return s.Sex ? QColor(Qt::darkGreen) : QColor(Qt::red);
        return {};
    case CustNoRole:
        return s.CustNo;
    case RowKeyRole:
        return s.rowKey;
    default:
        return {};
    }
}

QVariant SubjectList::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections outside the columns are left to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return headings().at(section);
    return {};
}

} // namespace vyra
