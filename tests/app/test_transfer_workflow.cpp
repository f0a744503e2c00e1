// Import and export through the real program on the simulated instrument:
// "檔案匯入/匯出" opens the window from the main window, an export and an
// append import of it double the subjects, a transfer file of a Windows
// installation imports, and "離  開" hands control back to the main window.
#include "app/application.h"
#include "app/modalscript.h"
#include "core/widgets/mainwindow.h"
#include "core/widgets/messagedialog.h"
#include "store/connections.h"
#include "store/widgets/transferwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vyra;
using vyra::testing::ModalScript;

namespace {

// Returns the row count of a table in the main database, or -1 when the query fails or yields no
// row, so a missing table fails the comparison instead of passing as zero.
int count(const QString& table)
{
    QSqlQuery q(mainDb());
    if (q.exec(QStringLiteral("SELECT count(*) FROM ") + table) && q.next())
        return q.value(0).toInt();
    return -1;
}

} // namespace

class TestTransferWorkflow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { MessageDialog::resetForTests(true); }

    void exportImportAndBack()
    {
        // Three separate folders: the program's data, the medium the export writes to and the
        // first import reads, and a folder holding only the Windows transfer file.
        QTemporaryDir dir, medium, windows;
        // The fixture is copied as EkTran.mdb into its own folder, which the second import is
        // pointed at.
        QVERIFY(QFile::copy(QStringLiteral(VYRA_TEST_DATA "/jet/EkTran-current.mdb"),
                            windows.filePath(QStringLiteral("EkTran.mdb"))));
        VirtualClock clock;
        Application app{{QStringLiteral("--simulator"), QStringLiteral("--data-dir"), dir.path()},
                        &clock};
        QVERIFY(app.ok());
        app.mainWindow().show();
        QVERIFY(QTest::qWaitFor(
            [&] { return app.mainWindow().state() == MainWindow::State::Ready; }, 10000));
        {
            // One subject, T1, so the export has a record to carry and the append import brings
            // back a second copy of it.
            QSqlQuery q(mainDb());
            QVERIFY2(
                q.exec(QStringLiteral(
                    "INSERT INTO EkCust (CustNo, Name, Sex, PrtFG) VALUES ('T1', '甲', 1, 0)")),
                qPrintable(q.lastError().text()));
        }
        // The export starts in the medium folder, so its file lands there and never in the data
        // folder.
        TransferWindow::setStartFolderForTests(medium.path());

        auto* action = app.mainWindow().findChild<QAction*>(QStringLiteral("actionTransfer"));
        QVERIFY(action && action->isEnabled());
        auto* button = app.mainWindow().findChild<QToolButton*>(QStringLiteral("transferButton"));
        QVERIFY(button && button->isEnabled());

        ModalScript script;
        script.expect(QStringLiteral("TransferWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<TransferWindow*>(d);
            QVERIFY(w);
            w->findChild<QCheckBox*>(QStringLiteral("exportRecords"))->setChecked(true);
            // The answer is set again before each run because each run asks its own question and
            // takes one answer.
            MessageDialog::setNextAnswer(true);
            w->runExport();
            w->showPage(TransferWindow::Page::Import);
            w->findChild<QCheckBox*>(QStringLiteral("importRecords"))->setChecked(true);
            w->findChild<QCheckBox*>(QStringLiteral("importPrograms"))->setChecked(true);
            w->setImportFolder(medium.path());
            MessageDialog::setNextAnswer(true);
            w->runImport();
            w->setImportFolder(windows.path());
            MessageDialog::setNextAnswer(true);
            w->runImport();
            // Leaving through the window's own exit button is what hands control back to the main
            // window.
            w->findChild<QToolButton*>(QStringLiteral("exitButton"))->click();
        });
        action->trigger();
        // Nothing opened that the script did not expect, and every expected window was seen.
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join(u',')));
        QCOMPARE(script.pending(), 0);

        QStringList texts;
        for (const auto& s : MessageDialog::history())
            texts << s.text;
        // One export and two appending imports, each reporting success once.
        QCOMPARE(texts.count(QStringLiteral("資料匯出成功 !!")), 1);
        QCOMPARE(texts.count(QStringLiteral("資料匯入成功，資料已經附加 !!")), 2);
        // T1 plus its exported copy make 2, and the Windows file adds 25 subjects.
        QCOMPARE(count(QStringLiteral("EkCust")), 2 + 25);
        QCOMPARE(count(QStringLiteral("EkData")), 150);
        QCOMPARE(count(QStringLiteral("EkPro")), 3);
        // The export's file must not be left in the data folder; it belongs on the medium only.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("EkTran.mdb"))));
        // Back in the main window as before.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(app.mainWindow().state(), MainWindow::State::Ready);
        QVERIFY(action->isEnabled() && button->isEnabled());

        // Answers yes to the question asked when the main window closes.
        MessageDialog::setNextAnswer(true);
        app.mainWindow().close();
    }
};

QTEST_MAIN(TestTransferWorkflow)
#include "test_transfer_workflow.moc"
