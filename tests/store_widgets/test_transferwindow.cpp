// The import and export window: enabling rules, lists and counts, the
// questions and their answers, the outcome messages, the empty-source
// caution and the size.

#include "recordsfixture.h"

#include "store/widgets/transferwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>

using namespace vyra;
using vyra::testing::RecordsFixture;

namespace {

// Builds the template database file inside `dir` and closes it again. The inner scope drops the
// QSqlDatabase handle before closeConnection runs. A failed QVERIFY2 returns from this helper
// only, so the calling test goes on and fails later.
void makeTemplate(const QString& dir)
{
    QString error;
    {
        QSqlDatabase t =
            openDatabaseFile(dir + QStringLiteral("/EkSpa_60.mdb"), QStringLiteral("Template"),
                             store::DbKind::Main, false, &error);
        QVERIFY2(t.isValid(), qPrintable(error));
    }
    closeConnection(QStringLiteral("Template"));
}

// Looks a widget up by its objectName. qFatal stops the whole test process when the name is
// missing, so a renamed widget gives a clear message instead of a null dereference.
template <typename T> T* child(QObject* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no %s", name);
    return c;
}

// The text of every dialog recorded since the last reset, in the order the dialogs were shown.
QStringList shownTexts()
{
    QStringList out;
    for (const auto& s : MessageDialog::history())
        out << s.text;
    return out;
}

} // namespace

class TestTransferWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function, so every history check sees only the messages of its own
    // test.
    void init() { MessageDialog::resetForTests(true); }

    // The commands follow the page, the boxes and, for import, the folder's
    // transfer file; lists and counts show only with their box.
    void enablingRules()
    {
        RecordsFixture f;
        f.addSubject(QStringLiteral("A1"), QStringLiteral("甲"));
        // `empty` is the start folder, so the import page first looks at a folder with no files in
        // it. `medium` gets its files only later.
        QTemporaryDir empty, medium;
        TransferWindow::setStartFolderForTests(empty.path());
        TransferWindow w(DataFolder(f.dir.path()), f.db, {});
        w.show();
        // The window has to fit a 1024×768 screen.
        QVERIFY(w.width() <= 1024 && w.height() <= 768);
        auto* exportButton = child<QToolButton>(&w, "exportButton");
        auto* importButton = child<QToolButton>(&w, "importButton");
        auto* records = child<QCheckBox>(&w, "exportRecords");
        auto* status = child<QStatusBar>(&w, "statusBar");
        QCOMPARE(
            status->currentMessage(),
            QStringLiteral("本功能會將系統工作目錄下的檔案資料，匯出到您所指定的磁碟或目錄中。"));
        QVERIFY(!exportButton->isEnabled());
        QVERIFY(!importButton->isEnabled());
        QVERIFY(!child<QTableView>(&w, "subjectList")->isVisible());
        records->setChecked(true);
        QVERIFY(exportButton->isEnabled());
        QVERIFY(child<QTableView>(&w, "subjectList")->isVisible());
        // The count is right-aligned in six places inside the brackets, so one subject reads as
        // five spaces and then "1".
        QCOMPARE(child<QLabel>(&w, "subjectCount")->text(), QStringLiteral("[     1]"));
        QVERIFY(!child<QTableView>(&w, "programList")->isVisible());

        w.showPage(TransferWindow::Page::Import);
        QCOMPARE(
            status->currentMessage(),
            QStringLiteral("本功能會將您所指定的磁碟或目錄中檔案資料，匯入到系統工作目錄中。"));
        QVERIFY(!exportButton->isEnabled());
        child<QCheckBox>(&w, "importRecords")->setChecked(true);
        // The start folder holds no transfer file, so a checked box alone does not enable import.
        QVERIFY(!importButton->isEnabled()); // no EkTran.mdb in the folder
        QCOMPARE(child<QListWidget>(&w, "importFiles")->count(), 0);
        // QFile::open with WriteOnly creates an empty file. This gives the folder one unrelated
        // .mdb file and one transfer file.
        QFile other(medium.filePath(QStringLiteral("other.mdb")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        QFile transfer(medium.filePath(QStringLiteral("EkTran.mdb")));
        QVERIFY(transfer.open(QIODevice::WriteOnly));
        w.setImportFolder(medium.path());
        QVERIFY(importButton->isEnabled());
        // The unrelated .mdb file is left out of the list.
        QCOMPARE(child<QListWidget>(&w, "importFiles")->count(), 1); // only the transfer file
        child<QCheckBox>(&w, "importRecords")->setChecked(false);
        QVERIFY(!importButton->isEnabled());
        // Returning to export keeps the records box checked from before, so export is enabled
        // again while import stays off.
        w.showPage(TransferWindow::Page::Export);
        QVERIFY(exportButton->isEnabled());
        QVERIFY(!importButton->isEnabled());
    }

    // Export, then import into the same folder: No changes nothing; Yes
    // runs with the cues, the messages, the bar back at 0, and the counts
    // refreshed. An empty source group gives its caution.
    void exportAndImport()
    {
        RecordsFixture f;
        // The template file must be in the data folder before anything is exported.
        makeTemplate(f.dir.path());
        f.addSubject(QStringLiteral("A1"), QStringLiteral("甲"));
        f.addMeasurement(QStringLiteral("A1"), 45000.5);
        QTemporaryDir medium;
        TransferWindow::setStartFolderForTests(medium.path());
        QList<int> cues;
        // The callback records, in order, each number the window passes it.
        TransferWindow w(DataFolder(f.dir.path()), f.db, [&](int c) { cues << c; });
        w.show();
        child<QCheckBox>(&w, "exportRecords")->setChecked(true);
        // Answering No to the confirmation must leave the medium without a transfer file.
        MessageDialog::setNextAnswer(false);
        child<QToolButton>(&w, "exportButton")->click();
        QVERIFY(!QFileInfo::exists(medium.filePath(QStringLiteral("EkTran.mdb"))));
        MessageDialog::setNextAnswer(true);
        child<QToolButton>(&w, "exportButton")->click();
        QVERIFY(QFileInfo::exists(medium.filePath(QStringLiteral("EkTran.mdb"))));
        QCOMPARE(shownTexts().last(), QStringLiteral("資料匯出成功 !!"));
        QCOMPARE(MessageDialog::history().last().kind, MessageKind::Error);
        // The two clicks together leave cue 1 twice.
        QCOMPARE(cues, QList<int>({1, 1}));
        QCOMPARE(w.progressPosition(), 0);
        QVERIFY(child<QToolButton>(&w, "exitButton")->isEnabled());

        // Clearing the history means shownTexts below lists only the import's messages.
        MessageDialog::resetForTests(true);
        cues.clear();
        w.showPage(TransferWindow::Page::Import);
        child<QCheckBox>(&w, "importRecords")->setChecked(true);
        // The programs box is checked, but only records were exported. The source's program group
        // is therefore empty, which brings the caution into the expected list.
        child<QCheckBox>(&w, "importPrograms")->setChecked(true);
        w.setImportFolder(medium.path());
        child<QRadioButton>(&w, "appendMode")->setChecked(true);
        MessageDialog::setNextAnswer(true);
        child<QToolButton>(&w, "importButton")->click();
        QCOMPARE(shownTexts(),
                 QStringList({"執行本功能會將資料附加至現有的資料中，您確定要匯入嗎 ?",
                              "來源的 [專家療程] 資料是空的，將跳過匯入動作。",
                              "資料匯入成功，資料已經附加 !!"}));
        // Cue 2, then cue 1, in the same order as the caution and the success message.
        QCOMPARE(cues, QList<int>({2, 1}));
        // The one exported subject is appended back into the folder that already holds it: 1 + 1 =
        // 2.
        QCOMPARE(child<QLabel>(&w, "subjectCount")->text(), QStringLiteral("[     2]"));
        QCOMPARE(w.progressPosition(), 0);
    }

    // The lists show more subjects than they have read so far; imports
    // still run one after the other on the same connection.
    void importsWhileListsAreOpen()
    {
        RecordsFixture f;
        makeTemplate(f.dir.path());
        // The codes are zero-padded to four digits, S0000 to S0599.
        for (int i = 0; i < 600; ++i)
            f.addSubject(QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0')),
                         QStringLiteral("名"));
        QTemporaryDir medium;
        TransferWindow::setStartFolderForTests(medium.path());
        TransferWindow w(DataFolder(f.dir.path()), f.db, {});
        w.show();
        child<QCheckBox>(&w, "exportRecords")->setChecked(true);
        MessageDialog::setNextAnswer(true);
        // runExport is called directly instead of clicking the button.
        w.runExport();
        w.showPage(TransferWindow::Page::Import);
        child<QCheckBox>(&w, "importRecords")->setChecked(true);
        w.setImportFolder(medium.path());
        // Both rounds read the same 600-subject file and append it, and the import mode is left at
        // the window's default. That gives 600 + 600 + 600 = 1800.
        for (int round = 1; round <= 2; ++round) {
            MessageDialog::setNextAnswer(true);
            w.runImport();
            QCOMPARE(shownTexts().last(), QStringLiteral("資料匯入成功，資料已經附加 !!"));
        }
        QCOMPARE(child<QLabel>(&w, "subjectCount")->text(), QStringLiteral("[  1800]"));
    }

    // A failed copy: the caution with its suffix after cue 2, and the
    // replace question.
    void failureAndReplaceQuestion()
    {
        RecordsFixture f;
        makeTemplate(f.dir.path());
        QTemporaryDir medium;
        TransferWindow::setStartFolderForTests(medium.path());
        QList<int> cues;
        TransferWindow w(DataFolder(f.dir.path()), f.db, [&](int c) { cues << c; });
        // The window is never shown here; the export still runs.
        child<QCheckBox>(&w, "exportPrograms")->setChecked(true);
        // The medium has no "gone" subfolder, so the copy fails.
        w.setExportFolder(medium.filePath(QStringLiteral("gone")));
        MessageDialog::setNextAnswer(true);
        child<QToolButton>(&w, "exportButton")->click();
        // The destination is named, not the source.
        QCOMPARE(
            shownTexts().last(),
            QStringLiteral("匯出的目的地資料夾不存在，無法寫入 !! 請排除問題後重新匯出資料。"));
        QCOMPARE(MessageDialog::history().last().kind, MessageKind::Warning);
        QCOMPARE(cues, QList<int>({1, 2}));

        MessageDialog::resetForTests(true);
        QFile bad(medium.filePath(QStringLiteral("EkTran.mdb")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a database");
        bad.close();
        w.showPage(TransferWindow::Page::Import);
        child<QCheckBox>(&w, "importRecords")->setChecked(true);
        w.setImportFolder(medium.path());
        child<QRadioButton>(&w, "replaceMode")->setChecked(true);
        MessageDialog::setNextAnswer(false);
        child<QToolButton>(&w, "importButton")->click();
        QCOMPARE(
            shownTexts(),
            QStringList(
                {"執行本功能將會取代現有的資料，原有的資料將刪除而且無法回復！您確定要匯入嗎 ?"}));
        // The question that deletes data defaults to No.
        QCOMPARE(MessageDialog::history().first().defaultAnswer, DefaultAnswer::No);
        QVERIFY(QFileInfo::exists(bad.fileName())); // untouched
    }
};

VYRA_BOTH_BACKENDS_MAIN(TestTransferWindow)
#include "test_transferwindow.moc"
