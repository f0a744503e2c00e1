#pragma once

// SubjectList: the subjects as a lazily read table model shared by
// the browse, save, comparison and comparison selection windows, with the
// shared sort state SubjectSortColumn and search by the sort column.
//
// The model counts the rows once when it opens and then reads the rows that
// a view asks for in pages, by key (sort value, row identity) from the
// nearest page already read. It never holds the whole table: at most a few
// thousand rows are cached. Positioning and searching count the rows before
// a key through the sort column's index.

#include "core/records.h"

#include <QAbstractTableModel>
#include <QSqlDatabase>

#include <map>
#include <optional>

namespace vyra {

// The shared sort state: magnitude = column 1 to 11, sign = direction
// (negative = descending). Starts at 1; the measurement window's clear
// command resets it to 1.
class SubjectSortColumn
{
public:
    static int value();
    static void setValue(int v);
    static void reset() { setValue(1); }
    // The value a window opens with: 0 becomes -1 (and is stored).
    static int forOpening();
    // The header click rules 1 to 3: column 0 counts as 1; the current
    // column reverses the direction; another column keeps it.
    static int afterClick(int current, int clickedColumn);

    static int column(int v) { return v < 0 ? -v : (v == 0 ? 1 : v); }
    static bool descending(int v) { return v < 0; }
    // Columns 1, 2, 4 and 7 to 11 can be searched; 4 by date.
    static bool searchable(int column);
    static bool searchesByDate(int column) { return column == 4; }
    // The stored field a column sorts by ("CustNo", "DBirth", ...).
    static QString sortField(int column);
    // "select * from EkCust ORDER BY <field>[ DESC]", the list's query text.
    static QString queryText(int v);
};

class SubjectList : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        IndexColumn = 0, // RENO
        CustNoColumn,
        NameColumn,
        SexColumn,          // Sex_S
        BirthdayColumn,     // DBIRTH_C
        AgeColumn,          // EKAGE
        LastMeasuredColumn, // PREMEA_C
        TelColumn,
        AddrColumn,
        EMailColumn,
        Tel2Column,
        Tel3Column,
        ColumnCount
    };
    enum Role
    {
        CustNoRole = Qt::UserRole + 1, // the stored number of the row
        RowKeyRole,                    // SubjectRecord::rowKey
    };
    enum class SearchState
    {
        NotPossible,
        Ready,
        Found,
        NotFound
    };
    struct SearchResult
    {
        SearchState state = SearchState::NotPossible;
        int row = -1;
    };

    explicit SubjectList(const QSqlDatabase& db, QObject* parent = nullptr);

    // Opens the list in a sort order (signed, as SubjectSortColumn). The
    // overload without argument opens in SubjectSortColumn::forOpening().
    bool open(int sortValue);
    bool open();
    void close();
    // Reopens with the same order (after a change of the table).
    bool refresh();
    bool isOpen() const { return open_; }
    QString lastError() const { return error_; }

    int sortValue() const { return sort_; }
    int sortColumn() const { return SubjectSortColumn::column(sort_); }
    QString queryText() const { return SubjectSortColumn::queryText(sort_); }

    // A click on a column heading (rules 1 to 5): the new order is stored in
    // SubjectSortColumn, the list reopens, and the returned row is the first
    // subject whose number begins with `currentCustNo` (-1 when none).
    int headerClicked(int column, const QString& currentCustNo);

    // First subject in list order whose number begins with `prefix` (letter
    // case ignored); an empty prefix gives row 0. -1 when none.
    int locate(const QString& prefix);
    // First subject in list order whose number equals `custNo`, whole value,
    // letter case ignored. -1 when none.
    int findNumber(const QString& custNo);
    // Search by the sort column: the first subject in list order whose field
    // begins with the trimmed text (letter case ignored); the birthday column
    // searches for the date typed (yyyy/mm/dd); a text that is not a date
    // finds nothing.
    SearchResult search(const QString& text);

    // The search box follows the sort column.
    bool searchEnabled() const { return SubjectSortColumn::searchable(sortColumn()); }
    bool searchByDate() const { return SubjectSortColumn::searchesByDate(sortColumn()); }
    // "範例：" + today minus 5000 days, for the birthday column; else empty.
    QString searchHint() const;
    // The indicator state of an idle search box with this text.
    SearchState idleState(const QString& text) const;

    std::optional<SubjectRecord> subjectAt(int row) const;
    int count() const { return count_; }

    // The moment the age column is computed against (default: now at open).
    void setNow(double dayNumber) { now_ = dayNumber; }
    // Secure mode: names, telephones, addresses and e-mail addresses are
    // shown masked; searching still finds by the stored values.
    void setMasked(bool masked);
    bool masked() const { return masked_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Derived column texts.
    static QString sexText(bool male);
    static QString birthdayText(double dBirth);
    static QString ageText(double dBirth, double now);
    static QString lastMeasuredText(double preMea);
    static QStringList headings();

    // For the benchmark: the number of page reads so far.
    int pageReads() const { return pageReads_; }

private:
    struct Row
    {
        SubjectRecord rec;
        QVariant key;
    };
    const Row* row(int r) const;
    void load(int r) const;
    int countBefore(const QVariant& key, qint64 rowKey) const;
    // Finds the list position of the row with this key and reads its page.
    int positionOf(const QVariant& key, qint64 rowKey);
    int firstInOrder(const QString& where, const QVariantList& binds, bool viaSortIndex);

    QSqlDatabase db_;
    bool open_ = false;
    int sort_ = 1;
    int count_ = 0;
    double now_ = 0;
    bool masked_ = false;
    QString error_;
    mutable std::map<int, Row> rows_;
    mutable int pageReads_ = 0;
};

} // namespace vyra
