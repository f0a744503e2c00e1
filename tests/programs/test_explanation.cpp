// The meridian explanation window: what it shows on opening and for each
// meridian, the texts that cannot be copied out, and the delivered rows.
#include "core/meridian.h"
#include "programs/widgets/meridianexplanationwindow.h"
#include "store/advicestore.h"
#include "store/connections.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace vyra;

namespace {

// A row whose every text names its field and meridian: "DtMH3 of 2".
AdviceRow fakeRow(int m)
{
    AdviceRow r;
    r.MKEY = m;
    auto name = [m](const char* field, size_t i) {
        return QStringLiteral("%1%2 of %3").arg(QLatin1String(field)).arg(i + 1).arg(m);
    };
    for (size_t i = 0; i < 5; ++i) {
        r.DtEA[i] = name("DtEA", i);
        r.DtMH[i] = name("DtMH", i);
        r.DtML[i] = name("DtML", i);
    }
    for (size_t i = 0; i < 3; ++i) {
        r.DtPot[i] = name("DtPot", i);
        r.DtMA[i] = name("DtMA", i);
    }
    return r;
}

template <typename T> T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

QString pane(QWidget& w, const char* name)
{
    return child<QPlainTextEdit>(w, name)->toPlainText();
}

// Shows a page as the user does: a click on its tab.
void clickTab(QWidget& w, int page)
{
    QTabBar* bar = child<QTabWidget>(w, "pages")->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
}

// The number of pixels of the pane's visible text area that differ from its
// background: the ink of the text drawn there.
int inkIn(QPlainTextEdit* p)
{
    const QImage image = p->viewport()->grab().toImage();
    const QRgb background = p->viewport()->palette().color(QPalette::Base).rgb();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < qGray(background) - 64)
                ++ink;
    return ink;
}

// The panes of each text page, top to bottom, and their texts.
struct PagePanes
{
    int page;
    std::vector<std::pair<const char*, QString MeridianExplanation::*>> panes;
};
const std::vector<PagePanes>& textPages()
{
    static const std::vector<PagePanes> pages{
        {1,
         {{"generalPane", &MeridianExplanation::general},
          {"excessPane", &MeridianExplanation::excess},
          {"deficiencyPane", &MeridianExplanation::deficiency}}},
        {2,
         {{"ryodorakuExcessPane", &MeridianExplanation::ryodorakuExcess},
          {"ryodorakuDeficiencyPane", &MeridianExplanation::ryodorakuDeficiency}}},
        {3,
         {{"prescriptionExcessPane", &MeridianExplanation::prescriptionExcess},
          {"prescriptionDeficiencyPane", &MeridianExplanation::prescriptionDeficiency}}},
        {4,
         {{"dietExcessPane", &MeridianExplanation::dietExcess},
          {"dietDeficiencyPane", &MeridianExplanation::dietDeficiency}}},
    };
    return pages;
}

// Every pane of every text page, for each of the twelve meridians chosen in
// the list, is on screen with its text drawn in it. The meridians are chosen
// while the drawing is shown, so that every pane is filled on a page in the
// background, and once more on the page itself.
void everyPaneShowsItsText(QWidget& w, const MeridianExplanationWindow::AdviceSource& advice)
{
    auto* list = child<QListWidget>(w, "meridianList");
    for (const PagePanes& page : textPages())
        for (int m = 1; m <= MeridianCount; ++m) {
            clickTab(w, 0);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(m - 1)).center());
            for (bool refilled : {false, true}) {
                if (!refilled)
                    clickTab(w, page.page);
                else
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                      list->visualItemRect(list->item(m - 1)).center());
                QCOMPARE(child<QTabWidget>(w, "pages")->currentIndex(), page.page);
                const MeridianExplanation e = explainMeridian(advice(m));
                for (const auto& [name, text] : page.panes) {
                    const QString where = QStringLiteral("meridian %1, %2").arg(m).arg(name);
                    auto* p = child<QPlainTextEdit>(w, name);
                    QVERIFY2(p->isVisible(), qPrintable(where));
                    QVERIFY2(p->viewport()->visibleRegion().boundingRect().height() > 40,
                             qPrintable(where));
                    QCOMPARE(p->toPlainText(), e.*text);
                    QVERIFY2(inkIn(p) > 20, qPrintable(where));
                }
            }
        }
}

} // namespace

class TestExplanation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensOnTheLungWithoutChoosingAnEntry()
    {
        MeridianExplanationWindow w([](int m) { return std::optional<AdviceRow>(fakeRow(m)); });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* list = child<QListWidget>(w, "meridianList");
        QCOMPARE(list->count(), 12);
        QCOMPARE(list->item(0)->text(), QStringLiteral(" 1. 手太陰  肺經"));
        QCOMPARE(list->item(11)->text(), QStringLiteral("12. 足陽明  胃經"));
        QVERIFY(list->selectedItems().isEmpty());
        QCOMPARE(w.shownMeridian(), 1);
        QCOMPARE(child<QTabWidget>(w, "pages")->currentIndex(), 0);
        QCOMPARE(child<QTabWidget>(w, "pages")->tabText(2), QStringLiteral("良導絡資料"));
        QCOMPARE(child<QLabel>(w, "statusLine")->text(),
                 QStringLiteral("請至 [經絡名稱] 欄中,點選需要查詢的經絡資料"));
        QVERIFY(w.width() <= 1024 && w.height() <= 768);

        // Every field and pane of meridian 1, as the window lays them out.
        const auto check = [&](int m) {
            const QString of = QStringLiteral(" of %1").arg(m);
            QCOMPARE(child<QLineEdit>(w, "interiorExterior")->text(), QStringLiteral("DtEA1") + of);
            QCOMPARE(child<QLineEdit>(w, "meridianClock")->text(), QStringLiteral("DtEA5") + of);
            QCOMPARE(child<QLineEdit>(w, "measuringPoint")->text(), QStringLiteral("DtPot1") + of);
            QCOMPARE(child<QLineEdit>(w, "tonificationPoint")->text(),
                     QStringLiteral("DtPot3") + of);
            QCOMPARE(pane(w, "generalPane"), QStringLiteral("DtMA1") + of);
            QCOMPARE(pane(w, "excessPane"), QStringLiteral("DtMH1") + of);
            QCOMPARE(pane(w, "deficiencyPane"), QStringLiteral("DtML1") + of);
            QCOMPARE(pane(w, "ryodorakuExcessPane"), QStringLiteral("DtMH5") + of);
            QCOMPARE(pane(w, "ryodorakuDeficiencyPane"), QStringLiteral("DtML5") + of);
            QCOMPARE(pane(w, "prescriptionExcessPane"),
                     QStringLiteral("DtMH3%1\n\nDtMH2%1").arg(of));
            QCOMPARE(pane(w, "prescriptionDeficiencyPane"),
                     QStringLiteral("DtML3%1\n\nDtML2%1").arg(of));
            QCOMPARE(pane(w, "dietExcessPane"), QStringLiteral("DtMA3%1\n\nDtMH4%1").arg(of));
            QCOMPARE(pane(w, "dietDeficiencyPane"), QStringLiteral("DtML4") + of);
        };
        check(1);
        // Another meridian, then a click on entry 1 shows the same as opening.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(7)).center());
        QCOMPARE(w.shownMeridian(), 8);
        check(8);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(0)).center());
        check(1);
    }

    // Each text page shows its panes and their texts for every meridian,
    // whichever page was in front when the meridian was chosen.
    void everyPageShowsItsTexts()
    {
        const MeridianExplanationWindow::AdviceSource advice = [](int m) {
            return std::optional<AdviceRow>(fakeRow(m));
        };
        MeridianExplanationWindow w(advice);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        everyPaneShowsItsText(w, advice);
    }

    void textsCannotBeCopiedOut()
    {
        MeridianExplanationWindow w([](int m) { return std::optional<AdviceRow>(fakeRow(m)); });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        child<QTabWidget>(w, "pages")->setCurrentIndex(3);
        QClipboard* clipboard = QApplication::clipboard();
        for (const char* name : {"prescriptionExcessPane", "dietDeficiencyPane"}) {
            clipboard->setText(QStringLiteral("before"));
            QCOMPARE(clipboard->text(), QStringLiteral("before")); // the platform keeps a clipboard
            auto* p = child<QPlainTextEdit>(w, name);
            p->setFocus();
            p->selectAll();
            QTest::keyClick(p, Qt::Key_C, Qt::ControlModifier);
            QVERIFY2(clipboard->text().isEmpty(), name);
        }
        // A click in a pane empties it as well.
        clipboard->setText(QStringLiteral("before"));
        auto* p = child<QPlainTextEdit>(w, "generalPane");
        QTest::mouseClick(p->viewport(), Qt::LeftButton);
        QVERIFY(clipboard->text().isEmpty());
        QCOMPARE(p->contextMenuPolicy(), Qt::NoContextMenu);

        // Text selected with the mouse or the keyboard does not reach the
        // selection that a middle click pastes (on platforms that have one).
        if (!clipboard->supportsSelection())
            return;
        auto* q = child<QPlainTextEdit>(w, "prescriptionDeficiencyPane");
        QTest::mouseDClick(q->viewport(), Qt::LeftButton, {}, QPoint(12, 8));
        QVERIFY(q->textCursor().hasSelection());
        QTRY_VERIFY(clipboard->text(QClipboard::Selection).isEmpty());
        QTest::keyClick(q, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(q, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(q->textCursor().hasSelection());
        QTRY_VERIFY(clipboard->text(QClipboard::Selection).isEmpty());
    }

    void missingTextsAndRows()
    {
        MeridianExplanationWindow w([](int m) -> std::optional<AdviceRow> {
            if (m == 3)
                return std::nullopt;
            AdviceRow r = fakeRow(m);
            r.DtMH[1].clear(); // DtMH2
            return r;
        });
        // The first prescription, an empty line and the empty second one.
        QCOMPARE(pane(w, "prescriptionExcessPane"), QStringLiteral("DtMH3 of 1\n\n"));
        QVERIFY(child<QLabel>(w, "picture")->pixmap().isNull());

        // A meridian without a row shows nothing of the one before.
        w.showMeridian(3);
        QVERIFY(child<QLineEdit>(w, "interiorExterior")->text().isEmpty());
        for (const char* name :
             {"generalPane", "prescriptionExcessPane", "dietExcessPane", "dietDeficiencyPane"})
            QVERIFY2(pane(w, name).isEmpty(), name);
        QCOMPARE(child<QLabel>(w, "statusLine")->text(), QStringLiteral("心經 沒有解說資料"));
    }

    // The delivered advice file: every meridian has its drawing at its own
    // size and every pane filled.
    void deliveredRows()
    {
        QString error;
        QSqlDatabase db =
            openDatabaseFile(QStringLiteral(VYRA_BUILD_DIR "/data/vyraTw.mdb"),
                             QStringLiteral("Advice"), store::DbKind::Advice, true, &error);
        QVERIFY2(db.isValid(), qPrintable(error));
        {
            const MeridianExplanationWindow::AdviceSource advice = [&db](int m) {
                return loadAdvice(db, m);
            };
            MeridianExplanationWindow w(advice);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            auto* picture = child<QLabel>(w, "picture");
            for (int m = 1; m <= MeridianCount; ++m) {
                w.showMeridian(m);
                QVERIFY(!picture->pixmap().isNull());
                QCOMPARE(picture->size(), picture->pixmap().size());
                QCOMPARE(child<QLineEdit>(w, "measuringPoint")->text(),
                         MeridianTable(m).SourcePoint);
                for (QPlainTextEdit* p : w.findChildren<QPlainTextEdit*>())
                    QVERIFY2(!p->toPlainText().trimmed().isEmpty(), qPrintable(p->objectName()));
            }
            // The drawing is larger than its page: the page scrolls.
            auto* area = child<QScrollArea>(w, "pictureArea");
            QVERIFY(area->widget() == picture);
            everyPaneShowsItsText(w, advice);
        }
        db = QSqlDatabase();
        closeConnection(QStringLiteral("Advice"));
    }
};

QTEST_MAIN(TestExplanation)
#include "test_explanation.moc"
