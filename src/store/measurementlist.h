#pragma once

// MeasurementList: the measurements of one subject, newest first,
// as a table model that reads pages as the view scrolls (canFetchMore /
// fetchMore). The number is passed as a bound value.

#include "core/records.h"

#include <QAbstractTableModel>
#include <QSqlDatabase>

#include <vector>

namespace vyra {

class MeasurementList : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        IndexColumn = 0,  // STNO
        DateColumn,       // EKDATE_C
        TimeColumn,       // EKDATE_T
        AverageColumn,    // Dta_Avg
        AgeColumn,        // Mea_Age
        PotentialColumn,  // EKVOTA_C
        FirstPointColumn, // EK1; EK24 is FirstPointColumn + 23
        ColumnCount = FirstPointColumn + 24
    };
    enum Role
    {
        MkeyRole = Qt::UserRole + 1
    };

    explicit MeasurementList(const QSqlDatabase& db, QObject* parent = nullptr);

    // Opens the list of the subject's measurements: CustNo equal to the
    // trimmed number. `dBirth` is the subject's birthday, for Mea_Age.
    bool open(const QString& custNo, double dBirth);
    bool open(const SubjectRecord& subject) { return open(subject.CustNo, subject.DBirth); }
    void close();
    bool refresh();
    QString custNo() const { return custNo_; }

    // All rows of the subject (counted when the list opens).
    int count() const { return total_; }
    std::optional<MeasurementRecord> measurementAt(int row) const;
    // The row of a measurement key, reading pages as needed; -1 when absent.
    int rowOfKey(int mkey);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    static QStringList headings();
    // "###.#": one decimal only when needed; 0 shows empty.
    static QString pointText(double value);
    static double average(const MeasurementRecord& m);
    static QString ageAtMeasurementText(double ekDate, double dBirth);

    static constexpr int PageSize = 200;

private:
    QSqlDatabase db_;
    QString custNo_;
    double dBirth_ = 0;
    int total_ = 0;
    bool open_ = false;
    std::vector<MeasurementRecord> rows_;
};

} // namespace vyra
