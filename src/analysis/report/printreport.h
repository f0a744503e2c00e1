#pragma once

// The printed analysis report: heading, subject, measured values, any of
// twenty charts and the text sections, laid out line by line on a paged
// device by ReportPages. No windows: the analysis window hands it a
// printer, vyra-cli and the tests a PDF writer.

#include "analysis/analysis.h"
#include "analysis/report/reportoptions.h"
#include "analysis/report/reportpages.h"
#include "core/meridian.h"
#include "core/workspace.h"
#include "programs/findings.h"
#include "store/advicestore.h"

#include <QDateTime>
#include <QPainter>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace vyra {

// Everything the report prints.
struct ReportContent
{
    AnalysisInput input;   // the analysed measurement
    AnalysisResult result; // its analysis
    PointTables tables;    // column order of the values table and the charts
    CurrentSubject subject;

    // The practice's texts: report title and the two lines under it.
    QString reportTitle;
    QString practiceLine1;
    QString practiceLine2;
    QString product = QStringLiteral("V.Y.R.A.");

    FindingLists findings;
    std::map<int, AdviceRow> advice; // by finding code, deciphered

    struct Program
    {
        QString name;
        QString description; // ProData
    };
    std::vector<Program> programs; // the practice programs that hold

    QString notes; // treatment notes
    QDateTime printedAt;
    QString pictureFolder;          // chart background pictures
    QString installedPictureFolder; // the ones delivered with the program
};

// The job title of a report: "VYRA Analysis Report_" + trimmed subject number.
QString reportJobTitle(const QString& subjectNumber);

// The page style the options ask for: font size, colour, page numbers,
// heading and header space.
PageStyle reportPageStyle(const ReportOptions& options);

// Lays the report out on the painter's paged device, whose first page is
// open. `abortRequested` is asked before every section and every chart;
// after it answers true nothing more is printed and no page is added.
ReportOutcome PrintReport(QPainter& painter, const ReportContent& content,
                          const ReportOptions& options,
                          const std::function<bool()>& abortRequested = {});

// Writes the report as an A4 PDF file (replacing the file only when the whole
// report was written). False with a message when the file cannot be written.
bool WriteReportPdf(const QString& path, const ReportContent& content, const ReportOptions& options,
                    QString* error = nullptr, int resolution = 600);

} // namespace vyra
