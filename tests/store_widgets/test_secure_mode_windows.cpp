// Secure mode in the browse and save windows: names, telephones and
// addresses masked in the grids and the panel, the number shown in full,
// and a save still stores the subject as it is.
#include "recordsfixture.h"

#include "core/securemode.h"
#include "store/subjectlist.h"
#include "store/widgets/recordswindow.h"
#include "store/widgets/savewindow.h"

#include <QTableView>

using namespace vyra;
using namespace vyra::testing;

namespace {

// One subject with every masked field filled is inserted, and secure mode is turned on in ws.
// qFatal stops the run if the insert fails, since every test reads grid row 0.
struct Fixture : RecordsFixture
{
    Fixture()
    {
        SubjectRecord s;
        s.CustNo = QStringLiteral("A0009");
        s.Name = QStringLiteral("胡雅婷");
        s.Sex = false;
        s.Addr = QStringLiteral("新北市中和區景平路72號");
        s.Tel = QStringLiteral("02-2632-7001");
        s.Tel2 = QStringLiteral("0970644487");
        s.EMail = QStringLiteral("hu6357@ms15.hinet.net");
        if (!insertSubject(db, s))
            qFatal("cannot add the subject");
        subject = s;
        ws.secureMode = true;
    }
    // Only the database is handed over; no sound-cue callback is set.
    RecordsServices services()
    {
        RecordsServices r;
        r.db = db;
        return r;
    }
    SubjectRecord subject;
};

// The row of the grid as shown, column by column.
QStringList shownRow(const QTableView* grid, int row)
{
    QStringList out;
    for (int c = 0; c < SubjectList::ColumnCount; ++c)
        out << grid->model()->index(row, c).data().toString();
    return out;
}

// Each column is compared with its mask function, with the number shown unmasked. Then no raw
// value may appear anywhere in the joined row, which also catches a value shown in a column other
// than its own.
void verifyMasked(const QStringList& row, const SubjectRecord& s)
{
    QCOMPARE(row[SubjectList::CustNoColumn], s.CustNo);
    QCOMPARE(row[SubjectList::NameColumn], maskName(s.Name));
    QCOMPARE(row[SubjectList::TelColumn], maskTelephone(s.Tel));
    QCOMPARE(row[SubjectList::AddrColumn], maskAddress(s.Addr));
    QCOMPARE(row[SubjectList::Tel2Column], maskTelephone(s.Tel2));
    QCOMPARE(row[SubjectList::EMailColumn], maskEmail(s.EMail));
    for (const QString& secret : {s.Name, s.Tel, s.Addr, s.Tel2, s.EMail})
        QVERIFY2(!row.join(QLatin1Char('|')).contains(secret), qPrintable(secret));
}

} // namespace

class TestSecureModeWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { MessageDialog::resetForTests(true); }

    void browseWindowMasksItsGrid()
    {
        Fixture f;
        RecordsWindow w(f.ws, true, f.services());
        verifyMasked(shownRow(w.subjectGrid(), 0), f.subject);

        // The same fixture with secure mode off shows the real name, so the masking follows
        // ws.secureMode as read when the window is built.
        f.ws.secureMode = false;
        RecordsWindow plain(f.ws, true, f.services());
        QCOMPARE(shownRow(plain.subjectGrid(), 0)[SubjectList::NameColumn], f.subject.Name);
    }

    // Grid and panel show the masks, but the save must keep the full name and address in the
    // database. It also puts the real name, not the mask, into ws.subject.name.
    void saveWindowMasksGridAndPanelAndStoresTheSubject()
    {
        Fixture f;
        f.ws.subject = currentSubjectOf(f.subject);
        for (int i = 0; i < 24; ++i)
            f.ws.measurement.values[size_t(i)] = 30 + i;
        f.ws.measurement.date = 46000.5;
        SaveWindow w(f.ws, f.services());
        verifyMasked(shownRow(w.grid(), 0), f.subject);
        QCOMPARE(w.panelNumber(), f.subject.CustNo);
        QCOMPARE(w.panelName(), maskName(f.subject.Name));
        QVERIFY(w.save());
        const auto stored = loadSubject(f.db, f.subject.CustNo);
        QVERIFY(stored);
        QCOMPARE(stored->Name, f.subject.Name);
        QCOMPARE(stored->Addr, f.subject.Addr);
        QCOMPARE(f.ws.subject.name, f.subject.Name);
    }
};

VYRA_BOTH_BACKENDS_MAIN(TestSecureModeWindows)
#include "test_secure_mode_windows.moc"
