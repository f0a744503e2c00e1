// The real program on the simulated instrument with its main database on a
// server that another workstation uses at the same time. The other
// workstation is a second connection doing what its windows would do.
#include "app/application.h"
#include "app/modalscript.h"
#include "core/widgets/mainwindow.h"
#include "core/widgets/messagedialog.h"
#include "core/workspace.h"
#include "measure/widgets/measurementwindow.h"
#include "store/connections.h"
#include "store/dialect.h"
#include "store/mainlocation.h"
#include "store/measurementlist.h"
#include "store/measurementstore.h"
#include "store/subjectlist.h"
#include "store/widgets/recordswindow.h"
#include "store/widgets/savewindow.h"
#include "store/widgets/subjectgrid.h"
#include "support/testserver.h"

#include <QAction>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vyra;
using vyra::testing::ModalScript;

namespace {

const QString Number = QStringLiteral("S100");

MeasurementRecord measurementOf(double date)
{
    MeasurementRecord m;
    m.CustNo = Number;
    m.EkDate = date;
    for (size_t i = 0; i < m.EK.size(); ++i)
        m.EK[i] = 40.0 + double(i);
    return m;
}

bool execOn(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

} // namespace

class TestSharedDatabase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { VYRA_REQUIRE_SERVER(); }
    void init() { MessageDialog::resetForTests(true); }

    // Each workstation sees the other's measurements of one subject, the
    // program's lists after F5; a save while the server cannot be reached
    // keeps the measurement in hand, and it saves once the server is back.
    void twoWorkstationsOnOneSubject()
    {
        test::ScratchDatabase server;
        QVERIFY2(server.isValid(), qPrintable(server.error()));
        QTemporaryDir dir;
        VirtualClock clock;
        Application program({QStringLiteral("--simulator"), QStringLiteral("--data-dir"),
                             dir.path(), QStringLiteral("--database"), server.url()},
                            &clock);
        QVERIFY2(program.ok(), qPrintable(program.error()));
        MainWindow& main = program.mainWindow();
        Workspace& ws = program.workspace();
        main.show();
        QTRY_COMPARE(main.state(), MainWindow::State::Ready);
        QCOMPARE(store::dialect::backendOf(mainDb()), store::dialect::Backend::PostgreSQL);

        // The other workstation: its own program, its own connection.
        QString error;
        QSqlDatabase other = openServerDatabase(*parseServerUrl(server.url()),
                                                QStringLiteral("other"), false, &error);
        QVERIFY2(other.isValid(), qPrintable(error));
        int otherPid = 0;
        {
            QSqlQuery q(other);
            QVERIFY(q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next());
            otherPid = q.value(0).toInt();
        }
        // The server's administrator, on its maintenance database.
        QSqlDatabase admin =
            test::addServerConnection(*test::testServerUrl(), QStringLiteral("admin"));
        QVERIFY(admin.open());
        SubjectRecord subject;
        subject.CustNo = Number;
        subject.Name = QStringLiteral("林美玲");
        QVERIFY(insertSubject(other, subject));
        MeasurementRecord first = measurementOf(46000.25);
        QVERIFY(saveMeasurement(other, first, subject.rowKey));

        const auto trigger = [&](const char* action) {
            auto* a = main.findChild<QAction*>(QString::fromLatin1(action));
            QVERIFY(a && a->isEnabled());
            a->trigger();
        };
        ModalScript script;

        // This workstation measures and saves for the subject the other one
        // added; the first save finds the server gone.
        script.expect(QStringLiteral("MeasurementWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<MeasurementWindow*>(d);
            QVERIFY(w);
            w->toolButton(MeasurementWindow::Tool::Measure)->click();
            QCOMPARE(ws.measurement.pointsMeasured, 24);
            w->toolButton(MeasurementWindow::Tool::Save)->click();
            QVERIFY(ws.measurement.key > 0);
            w->toolButton(MeasurementWindow::Tool::Leave)->click();
        });
        script.expect(QStringLiteral("SaveWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<SaveWindow*>(d);
            QVERIFY(w);
            w->chooseRow(w->subjects()->findNumber(Number));
            QCOMPARE(w->selected().CustNo, Number);
            // The server goes away: this program's connection breaks and no
            // new one is let in.
            QVERIFY(execOn(
                admin,
                QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(server.name())));
            QVERIFY(execOn(admin, QStringLiteral("SELECT pg_terminate_backend(pid) FROM "
                                                 "pg_stat_activity WHERE datname = '%1' AND "
                                                 "pid <> %2")
                                      .arg(server.name())
                                      .arg(otherPid)));
            QVERIFY(!w->save());
            QVERIFY(w->isVisible());
            QVERIFY(MessageDialog::history().last().text.contains(
                QStringLiteral("與資料庫伺服器的連線中斷")));
            QCOMPARE(ws.measurement.key, 0);
            QCOMPARE(ws.measurement.pointsMeasured, 24); // still in hand
            QCOMPARE(countMeasurements(other, Number), 1);
            // Back again: the same measurement saves.
            QVERIFY(execOn(
                other,
                QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(server.name())));
            QVERIFY(w->save());
        });
        trigger("actionMeasure");
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join(u',')));
        QCOMPARE(script.pending(), 0);
        if (QTest::currentTestFailed())
            return;
        const int mine = ws.measurement.key;
        // The other workstation sees it at once.
        const auto seen = loadMeasurements(other, Number);
        QCOMPARE(int(seen.size()), 2);
        QCOMPARE(seen.front().MKEY, mine);
        QCOMPARE(loadSubject(other, Number)->PreMea, seen.front().EkDate);

        // The server restarts while this workstation stands idle: its browse
        // window opens on a fresh connection, and the other's next
        // measurement shows after F5, on the same subject.
        QVERIFY(execOn(admin, QStringLiteral("SELECT pg_terminate_backend(pid) FROM "
                                             "pg_stat_activity WHERE datname = '%1' AND pid <> %2")
                                  .arg(server.name())
                                  .arg(otherPid)));
        script.expect(QStringLiteral("RecordsWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<RecordsWindow*>(d);
            QVERIFY(w);
            QCOMPARE(w->subjects()->count(), 1);
            QCOMPARE(w->measurements()->count(), 2);
            MeasurementRecord later = measurementOf(46100.5);
            QVERIFY(saveMeasurement(other, later, subject.rowKey));
            SubjectRecord second;
            second.CustNo = QStringLiteral("S200");
            second.Name = QStringLiteral("黃志強");
            QVERIFY(insertSubject(other, second));
            QCOMPARE(w->measurements()->count(), 2);
            auto* refresh = w->findChild<QAction*>(QStringLiteral("actionRefresh"));
            QVERIFY(refresh);
            QCOMPARE(refresh->shortcut(), QKeySequence(QKeySequence::Refresh));
            refresh->trigger();
            QCOMPARE(w->subjects()->count(), 2);
            QCOMPARE(w->measurements()->count(), 3);
            QVERIFY(w->measurements()->rowOfKey(later.MKEY) >= 0);
            QCOMPARE(w->subjects()->subjectAt(SubjectGrid::currentRow(w->subjectGrid()))->CustNo,
                     Number);
            w->reject();
        });
        trigger("actionRecords");
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join(u',')));
        QCOMPARE(script.pending(), 0);

        other = QSqlDatabase();
        admin = QSqlDatabase();
        closeConnection(QStringLiteral("other"));
        closeConnection(QStringLiteral("admin"));
        MessageDialog::setNextAnswer(true);
        main.close();
    }
};

QTEST_MAIN(TestSharedDatabase)
#include "test_shared_database.moc"
