#pragma once

// The printed comparisons: one page with the heading, the measurements'
// particulars and the chart, laid out in millimetres on any paged device (a
// printer, a PDF file) through the shared page machinery of the printouts.

#include "analysis/report/reportpages.h"
#include "compare/comparisoncharts.h"
#include "compare/comparisonset.h"
#include "compare/comparisonside.h"
#include "compare/progress.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vyra {

// What every comparison page carries in its heading.
struct ComparisonPrintHeading
{
    QString practiceLine1;
    QString practiceLine2;
    QDateTime printedAt;
    bool colour = true;
};

struct ComparisonPrint
{
    ComparisonSide current;
    std::optional<ComparisonSide> comparison;
    ComparisonStyle style = ComparisonStyle::Bars;
    PointTables tables;
    ComparisonPrintHeading heading;
};

struct MultipleComparisonPrint
{
    ComparisonSet set;
    int chosen = 0; // the entry picked in the list, 0 none
    PointTables tables;
    ComparisonPrintHeading heading;
};

struct ProgressPrint
{
    SubjectRecord subject;
    std::vector<ProgressPoint> points;
    ComparisonPrintHeading heading;
};

QString comparisonJobTitle();         // "V.Y.R.A 能量比對資料."
QString multipleComparisonJobTitle(); // "V.Y.R.A 多重能量比對資料."
QString progressJobTitle(const QString& subjectNumber);

// Lays the page out on the painter's paged device; `abortRequested` is asked
// between the blocks of the page.
ReportOutcome PrintComparison(QPainter& painter, const ComparisonPrint& content,
                              const std::function<bool()>& abortRequested = {});
ReportOutcome PrintMultipleComparison(QPainter& painter, const MultipleComparisonPrint& content,
                                      const std::function<bool()>& abortRequested = {});

ReportOutcome PrintProgress(QPainter& painter, const ProgressPrint& content,
                            const std::function<bool()>& abortRequested = {});

// The same as layouts for the printing, preview and PDF functions.
PrintoutLayout comparisonLayout(ComparisonPrint content);
PrintoutLayout multipleComparisonLayout(MultipleComparisonPrint content);
PrintoutLayout progressLayout(ProgressPrint content);

} // namespace vyra
