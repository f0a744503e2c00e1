// The delivered program library and advice texts against measurements that
// show each pattern: every example of data/library/programs.json is
// analysed, matched against the built library, and every advice pane it
// would fill is read from the built advice file.
#include "analysis/analysis.h"
#include "core/daynumber.h"
#include "core/meridian.h"
#include "programs/findings.h"
#include "programs/matching.h"
#include "store/advicestore.h"
#include "store/connections.h"
#include "store/programstore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace vyra;

namespace {

// Meridian codes in meridian-number order, so Codes[m - 1] names meridian m; an example's "values"
// object is keyed by these codes.
const QStringList Codes{QStringLiteral("LU"), QStringLiteral("PC"), QStringLiteral("HT"),
                        QStringLiteral("SI"), QStringLiteral("TE"), QStringLiteral("LI"),
                        QStringLiteral("SP"), QStringLiteral("LR"), QStringLiteral("KI"),
                        QStringLiteral("BL"), QStringLiteral("GB"), QStringLiteral("ST")};

// A fixed measurement day, so the age derived from an example stays the same whenever the test
// runs.
const QDate Today(2026, 12, 13);

QJsonArray sourcePrograms()
{
    // QJsonDocument::array returns an empty array when the file is not a JSON array, which would
    // leave the data-driven test with no rows.
    QFile f(QStringLiteral(VYRA_SOURCE_DIR "/data/library/programs.json"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("programs.json missing");
    return QJsonDocument::fromJson(f.readAll()).array();
}

// A measurement whose compensated values are the example's: every meridian at
// `level` unless named, a named one at its value (both sides) or
// [left, right]; `leftScale` multiplies every left point.
AnalysisInput measurementOf(const QJsonObject& example)
{
    AnalysisInput in;
    const double level = example.value(QStringLiteral("level")).toDouble(40);
    const double leftScale = example.value(QStringLiteral("leftScale")).toDouble(1);
    const QJsonObject values = example.value(QStringLiteral("values")).toObject();
    // An unknown key stops the run, instead of leaving a mistyped meridian silently at the common
    // level.
    for (const QString& key : values.keys())
        if (!Codes.contains(key))
            qFatal("unknown meridian %s in an example", qPrintable(key));
    for (int m = 1; m <= MeridianCount; ++m) {
        double left = level, right = level;
        const QJsonValue v = values.value(Codes[m - 1]);
        if (v.isArray()) {
            left = v.toArray().at(0).toDouble();
            right = v.toArray().at(1).toDouble();
        } else if (v.isDouble()) {
            left = right = v.toDouble();
        }
        // The factor comes from a default AnalysisInput. Dividing by it makes the compensated
        // value equal the example's: a level of 40 with a factor f is stored as 40 / f.
        const double factor = in.meridianFactor[size_t(m - 1)];
        in.values[size_t(leftPoint(m) - 1)] = left * leftScale / factor;
        in.values[size_t(rightPoint(m) - 1)] = right / factor;
    }
    in.male = !example.value(QStringLiteral("female")).toBool();
    // The birthday falls mid-year, the example's age (45 if not given) before Today's year.
    in.birthday = DayNumber::fromDate(
        QDate(Today.year() - example.value(QStringLiteral("age")).toInt(45), 6, 1));
    in.measuredAt = DayNumber::fromDate(Today);
    return in;
}

// Relies on the fields being numbered DtMA1..DtMA3, then DtMH1..DtMH5, then DtML; DtMA1 is 0, so
// DtMA fields index their array directly and the others subtract the first of their group.
QString fieldOf(const AdviceRow& row, AdviceField f)
{
    const int i = int(f);
    if (i <= int(AdviceField::DtMA3))
        return row.DtMA[size_t(i)];
    if (i <= int(AdviceField::DtMH5))
        return row.DtMH[size_t(i - int(AdviceField::DtMH1))];
    return row.DtML[size_t(i - int(AdviceField::DtML1))];
}

} // namespace

class TestLibrary : public QObject
{
    Q_OBJECT

    QSqlDatabase library_;
    // Both connections are opened once in initTestCase and closed in cleanupTestCase.
    QSqlDatabase advice_;
    // Loaded once and shared by every test; matches refer back to them by index.
    std::vector<ExpertProgram> programs_;
    // Advice rows keyed by the code of a finding entry, meridians and whole-body entries alike.
    std::map<int, AdviceRow> rows_;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        const QString built = QStringLiteral(VYRA_BUILD_DIR "/data/");
        library_ =
            openDatabaseFile(built + QStringLiteral("vyraMTW.mdb"), QStringLiteral("Library"),
                             store::DbKind::ProgramLibrary, true, &error);
        QVERIFY2(library_.isValid(), qPrintable(error));
        advice_ = openDatabaseFile(built + QStringLiteral("vyraTw.mdb"), QStringLiteral("Advice"),
                                   store::DbKind::Advice, true, &error);
        QVERIFY2(advice_.isValid(), qPrintable(error));
        programs_ = loadPrograms(library_);
        rows_ = loadAllAdvice(advice_);
        // A library with fewer than 20 programs counts as a failed build of the data file.
        QVERIFY(programs_.size() >= 20);
    }

    void cleanupTestCase()
    {
        // The handles are cleared before the connections are closed, so no copy of a connection is
        // still held when it is closed.
        library_ = advice_ = QSqlDatabase();
        closeConnection(QStringLiteral("Library"));
        closeConnection(QStringLiteral("Advice"));
    }

    void eachPatternHoldsForItsExample_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonObject>("example");
        for (const auto& v : sourcePrograms()) {
            const QJsonObject p = v.toObject();
            // One row per program, tagged by its ProNo and carrying its name and example. A
            // program without an example gets an empty object, which the test then rejects.
            QTest::newRow(qPrintable(p.value(QStringLiteral("ProNo")).toString()))
                << p.value(QStringLiteral("ProName")).toString()
                << p.value(QStringLiteral("example")).toObject();
        }
    }

    // The simulated subject shows the pattern: its program is among the
    // library findings, with every text, and every single-meridian pane the
    // analysis shows for it has its texts.
    void eachPatternHoldsForItsExample()
    {
        QFETCH(QString, name);
        QFETCH(QJsonObject, example);
        QVERIFY2(!example.isEmpty(), "every program comes with an example");
        const AnalysisInput in = measurementOf(example);
        const auto result = AnalyseMeasurement(in);
        QVERIFY(result);
        const auto matched =
            MatchPrograms(programs_, matchFactsOf(*result, in.male, in.birthday, Today));
        QStringList names;
        for (const auto& m : matched)
            names << m.ProName;
        QVERIFY2(names.contains(name),
                 qPrintable(name + QStringLiteral(" not among ") + names.join(u',')));
        for (const auto& m : matched) {
            // m.index refers back into programs_, as loaded in initTestCase.
            const ExpertProgram& p = programs_[size_t(m.index)];
            QVERIFY(!p.ProData.isEmpty());
            for (const QString& t : p.ProMed)
                QVERIFY2(!t.isEmpty(), qPrintable(p.ProName));
            for (const QString& t : p.ProHel)
                QVERIFY2(!t.isEmpty(), qPrintable(p.ProName));
        }

        const FindingLists lists = FillFindingLists(*result);
        // Every entry, whole-body or meridian, needs an advice row, and every field line of every
        // pane adviceFor builds for it must have text in that row. The message names the entry and
        // the field.
        auto check = [&](FindingListKind kind, const std::vector<FindingEntry>& list) {
            for (const FindingEntry& e : list) {
                QVERIFY(rows_.count(e.code));
                const AdviceRow& row = rows_.at(e.code);
                for (const AdvicePaneContent& pane : adviceFor(kind, e))
                    for (const AdviceLine& line : pane.lines)
                        if (line.kind == AdviceLine::Field)
                            QVERIFY2(!fieldOf(row, line.field).isEmpty(),
                                     qPrintable(e.text + QLatin1Char(' ') +
                                                adviceFieldName(line.field)));
            }
        };
        check(FindingListKind::Findings, lists.findings);
        check(FindingListKind::Diet, lists.diet);
        check(FindingListKind::Prescriptions, lists.prescriptions);
    }

    // Conditions that hold for anyone would flood every analysis.
    void aBalancedSubjectShowsNoLibraryFinding_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<bool>("female");
        QTest::newRow("man, 40") << 40.0 << false;
        QTest::newRow("woman, 50") << 50.0 << true;
    }

    // Every meridian is at one level on both sides, so no program condition should hold.
    void aBalancedSubjectShowsNoLibraryFinding()
    {
        QFETCH(double, level);
        QFETCH(bool, female);
        QJsonObject example{{QStringLiteral("level"), level}, {QStringLiteral("female"), female}};
        const AnalysisInput in = measurementOf(example);
        const auto result = AnalyseMeasurement(in);
        QVERIFY(result);
        const auto matched =
            MatchPrograms(programs_, matchFactsOf(*result, in.male, in.birthday, Today));
        // On failure, the first program that matched is named.
        QVERIFY2(matched.empty(),
                 qPrintable(matched.empty() ? QString() : matched.front().ProName));
    }

    // Whatever a subject is told to do at home (massage, tea, diet, the
    // whole-body advice) and names a point or herb to be avoided in
    // pregnancy says so in the same line. The acupuncture lines are for the
    // practitioner and are left out.
    void layInstructionsCarryThePregnancyCaution()
    {
        const QStringList avoidedInPregnancy{QStringLiteral("三陰交"), QStringLiteral("合谷"),
                                             QStringLiteral("益母草")};
        QStringList missing;
        auto check = [&](const QString& where, const QString& text) {
            // Texts are split at CRLF. Lines starting with 針灸 are skipped, and any other line
            // naming a listed point or herb must also contain 孕.
            for (const QString& line : text.split(QStringLiteral("\r\n"))) {
                if (line.startsWith(QStringLiteral("針灸")))
                    continue;
                for (const QString& name : avoidedInPregnancy)
                    if (line.contains(name) && !line.contains(QStringLiteral("孕")))
                        missing << where + QStringLiteral(": ") + line;
            }
        };
        for (const auto& [mkey, row] : rows_) {
            const QString where = QStringLiteral("advice row %1 ").arg(mkey);
            // Rows with a key above MeridianCount are whole-body rows: all of DtMA and the first
            // DtMH and DtML are checked. Meridian rows check DtMA3 and the third and fourth DtMH
            // and DtML, the texts the diet and prescription panes show.
            if (mkey > MeridianCount) {
                for (size_t i = 0; i < row.DtMA.size(); ++i)
                    check(where + QStringLiteral("DtMA%1").arg(i + 1), row.DtMA[i]);
                check(where + QStringLiteral("DtMH1"), row.DtMH[0]);
                check(where + QStringLiteral("DtML1"), row.DtML[0]);
                continue;
            }
            check(where + QStringLiteral("DtMA3"), row.DtMA[2]);
            for (size_t i : {size_t(2), size_t(3)}) {
                check(where + QStringLiteral("DtMH%1").arg(i + 1), row.DtMH[i]);
                check(where + QStringLiteral("DtML%1").arg(i + 1), row.DtML[i]);
            }
        }
        for (const ExpertProgram& p : programs_) {
            check(p.ProNo + QStringLiteral(" ProMed3"), p.ProMed[2]);
            for (size_t i = 0; i < p.ProHel.size(); ++i)
                check(p.ProNo + QStringLiteral(" ProHel%1").arg(i + 1), p.ProHel[i]);
        }
        // Every offending line is collected first, so one run reports them all.
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
    }

    // Every library program is found by its name, the way the advice pages
    // find it from the list entry.
    void namesAreUniqueAndFound()
    {
        QSet<QString> seen;
        for (const ExpertProgram& p : programs_) {
            // Names are compared after trimming, so two names that differ only in blanks count as
            // the same.
            QVERIFY2(!seen.contains(p.ProName.trimmed()), qPrintable(p.ProName));
            seen.insert(p.ProName.trimmed());
            const auto found = findProgramByName(library_, p.ProName);
            QVERIFY(found);
            QCOMPARE(found->ProNo, p.ProNo);
        }
    }
};

QTEST_GUILESS_MAIN(TestLibrary)
#include "test_library.moc"
