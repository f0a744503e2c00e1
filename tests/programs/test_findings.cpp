// The finding lists and the advice each entry shows.
#include "programs/findings.h"

#include <QTest>

using namespace vyra;

namespace {

using F = AdviceField;
using Lines = std::vector<AdviceLine>;

// A line that stands for the text of an advice field, with no text of its own.
AdviceLine fieldLine(F f)
{
    return {AdviceLine::Field, f, {}};
}
// A line of literal text; its field slot holds DtMA1.
AdviceLine textLine(const QString& t)
{
    return {AdviceLine::Text, F::DtMA1, t};
}
// The default line: the empty line placed between parts of a pane.
const AdviceLine Blank{};

// pointClass is indexed by 0-based point, while leftPoint and rightPoint give 1-based point
// numbers.
void setMeridian(AnalysisResult& r, int m, int left, int right)
{
    r.pointClass[leftPoint(m) - 1] = left;
    r.pointClass[rightPoint(m) - 1] = right;
}

QStringList texts(const std::vector<FindingEntry>& list)
{
    QStringList t;
    for (const auto& e : list)
        t << e.text;
    return t;
}

// Finds the lines of one pane. qFatal stops the run when adviceFor did not fill that pane, so a
// missing pane fails loudly instead of comparing against nothing.
const Lines& pane(const std::vector<AdvicePaneContent>& panes, AdvicePane which)
{
    for (const auto& p : panes)
        if (p.pane == which)
            return p.lines;
    qFatal("pane not filled");
}

} // namespace

class TestFindings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // With nothing abnormal, only the five whole-body entries appear, coded 13 to 17 and indented
    // by three blanks. The diet and prescription lists stay empty.
    void noAbnormalMeridian()
    {
        const FindingLists l = FillFindingLists(AnalysisResult{});
        QCOMPARE(texts(l.findings),
                 QStringList({QStringLiteral("   身體能量狀況"), QStringLiteral("   精神壓力狀態"),
                              QStringLiteral("   肌肉骨骼系統"), QStringLiteral("   機體新陳代謝"),
                              QStringLiteral("   自律神經功能")}));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(l.findings[i].code, 13 + i);
        QVERIFY(l.diet.empty());
        QVERIFY(l.prescriptions.empty());
    }

    // Meridians are set out of order but listed by meridian number: 1, 2, 12. A meridian is listed
    // only when both sides are non-zero, so KI is left out. Opposite signs give state 0 and no
    // prescription entry, which is why PC appears in the findings and diet but not the
    // prescriptions. Whole-body entries carry their class as state: energy -1 first, autonomic 2
    // fifth.
    void meridiansInNumberOrder()
    {
        AnalysisResult r;
        r.energyClass = -1;
        r.autonomicClass = 2;
        setMeridian(r, 12, -1, -3); // ST both deficient
        setMeridian(r, 2, 1, -1);   // PC opposite signs
        setMeridian(r, 1, 2, 1);    // LU both excess
        setMeridian(r, 9, 0, -2);   // KI one side only: not listed
        const FindingLists l = FillFindingLists(r);
        QCOMPARE(texts(l.findings).mid(5), QStringList({QStringLiteral("【肺經異常辨證】"),
                                                        QStringLiteral("【心包經異常辨證】"),
                                                        QStringLiteral("【胃經異常辨證】")}));
        QCOMPARE(texts(l.diet), QStringList({QStringLiteral("【肺經異常食療】"),
                                             QStringLiteral("【心包經異常食療】"),
                                             QStringLiteral("【胃經異常食療】")}));
        QCOMPARE(texts(l.prescriptions),
                 QStringList({QStringLiteral("【肺經異常】"), QStringLiteral("【胃經異常】")}));
        QCOMPARE(l.findings[0].state, -1);
        QCOMPARE(l.findings[4].state, 2);
        QCOMPARE(l.findings[5].code, 1);
        QCOMPARE(l.findings[5].state, 1);
        QCOMPARE(l.findings[6].state, 0);
        QCOMPARE(l.diet[2].code, 12);
        QCOMPARE(l.prescriptions[1].state, -1);
    }

    // With every point deficient, all twelve meridians get a prescription entry; the joined names
    // show the numbering order.
    void allMeridianNames()
    {
        AnalysisResult r;
        r.pointClass.fill(-1);
        QStringList names;
        for (const auto& e : FillFindingLists(r).prescriptions)
            names << e.text;
        QCOMPARE(names.join(QString()),
                 QStringLiteral("【肺經異常】【心包經異常】【心經異常】【小腸經異常】【三焦經異常】"
                                "【大腸經異常】【脾經異常】【肝經異常】【腎經異常】【膀胱經異常】"
                                "【膽經異常】【胃經異常】"));
    }

    // Codes 13, 14, 16 and 17 are energy, stress, metabolism and autonomic. A negative class picks
    // DtML1, zero picks DtMA2 and a positive class picks DtMH1. Only energy at -3 adds the
    // low-energy warning; energy at -2 and metabolism at -3 do not.
    void wholeBodyAdvice_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("cls");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<int>("classField");
        QTest::newRow("energy -3 warns") << 13 << -3 << true << int(F::DtML1);
        QTest::newRow("energy -2 does not") << 13 << -2 << false << int(F::DtML1);
        QTest::newRow("energy 0") << 13 << 0 << false << int(F::DtMA2);
        QTest::newRow("metabolism -3 does not warn") << 16 << -3 << false << int(F::DtML1);
        QTest::newRow("autonomic 2") << 17 << 2 << false << int(F::DtMH1);
        QTest::newRow("stress 1") << 14 << 1 << false << int(F::DtMH1);
    }
    void wholeBodyAdvice()
    {
        QFETCH(int, code);
        QFETCH(int, cls);
        QFETCH(bool, warning);
        QFETCH(int, classField);
        // An entry is built as text, code and state.
        const auto panes = adviceFor(FindingListKind::Findings, {QString(), code, cls});
        Lines upper{fieldLine(F::DtMA1), Blank, fieldLine(F(classField))};
        if (warning)
            upper.insert(upper.end(), {Blank, textLine(lowEnergyWarning())});
        QVERIFY(pane(panes, AdvicePane::FindingUpper) == upper);
        QVERIFY(pane(panes, AdvicePane::FindingLower).empty());
    }

    void meridianAdvice_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("both excess") << 1;
        QTest::newRow("both deficient") << -1;
        QTest::newRow("opposite signs") << 0;
    }
    // A meridian finding starts with its title, DtMA2 and DtMA1. A non-zero state adds DtMH1 or
    // DtML1 above and DtMH5 or DtML5 below. Diet starts with DtMA3 and adds DtMH4 or DtML4. A
    // prescription exists only for a non-zero state. For state 0 the upper pane ends on a blank
    // line and the other panes are empty or hold only their common lines.
    void meridianAdvice()
    {
        QFETCH(int, state);
        const QString title = QStringLiteral("【肺經異常辨證】");
        const auto f = adviceFor(FindingListKind::Findings, {title, 1, state});
        Lines upper{textLine(title), Blank, fieldLine(F::DtMA2), Blank, fieldLine(F::DtMA1), Blank};
        Lines lower;
        Lines diet{fieldLine(F::DtMA3), Blank};
        Lines prescription;
        if (state > 0) {
            upper.push_back(fieldLine(F::DtMH1));
            lower.push_back(fieldLine(F::DtMH5));
            diet.push_back(fieldLine(F::DtMH4));
            prescription = {fieldLine(F::DtMH3), Blank, fieldLine(F::DtMH2)};
        } else if (state < 0) {
            upper.push_back(fieldLine(F::DtML1));
            lower.push_back(fieldLine(F::DtML5));
            diet.push_back(fieldLine(F::DtML4));
            prescription = {fieldLine(F::DtML3), Blank, fieldLine(F::DtML2)};
        }
        QVERIFY(pane(f, AdvicePane::FindingUpper) == upper);
        QVERIFY(pane(f, AdvicePane::FindingLower) == lower);
        QVERIFY(pane(adviceFor(FindingListKind::Diet, {QString(), 1, state}), AdvicePane::Diet) ==
                diet);
        QVERIFY(pane(adviceFor(FindingListKind::Prescriptions, {QString(), 1, state}),
                     AdvicePane::Prescription) == prescription);
    }

    // Lines are joined with '\n' and an empty field renders as an empty line. Tracing it: title,
    // blank, "DtMA2\nmore", blank, DtMA1 (empty), blank and "DtML1\nmore" give the four newlines
    // in a row.
    void renderedText()
    {
        const QString title = QStringLiteral("【肺經異常辨證】");
        const auto panes = adviceFor(FindingListKind::Findings, {title, 1, -1});
        const auto fieldText = [](F f) {
            return f == F::DtMA1 ? QString() : adviceFieldName(f) + QStringLiteral("\nmore");
        };
        QCOMPARE(renderAdvice(pane(panes, AdvicePane::FindingUpper), fieldText),
                 title + QStringLiteral("\n\nDtMA2\nmore\n\n\n\nDtML1\nmore"));
        QCOMPARE(renderAdvice(pane(panes, AdvicePane::FindingLower), fieldText),
                 QStringLiteral("DtML5\nmore"));
    }
};

QTEST_APPLESS_MAIN(TestFindings)
#include "test_findings.moc"
