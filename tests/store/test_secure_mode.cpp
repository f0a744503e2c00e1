// Secure mode: the masking rule, the subject list that every list window
// shows under it, and the state kept apart from the settings file.
#include "storetestutil.h"

#include "core/securemode.h"
#include "store/generator.h"
#include "store/subjectlist.h"

#include <QFile>
#include <QSignalSpy>

#include <sys/stat.h>

using namespace vyra;

// Checks the masking functions on fixed values, SubjectList's masked display over a generated
// database, and the on/off state written to a file of its own.
class TestSecureMode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void maskingRule_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("masked");
        // A name keeps its first character and each later character becomes ○; for example, a
        // three-character name becomes its first character plus ○○.
        QTest::newRow("name") << "name"
                              << "王小明"
                              << "王○○";
        QTest::newRow("two-character name") << "name"
                                            << "林 "
                                            << "林○";
        QTest::newRow("empty name stays empty") << "name"
                                                << ""
                                                << "";
        // In these rows a telephone keeps its separators and last three digits and stars every
        // other digit; a number of only three digits stays unchanged.
        QTest::newRow("telephone") << "tel"
                                   << "02-2632-7001#176"
                                   << "**-****-****#176";
        QTest::newRow("mobile") << "tel"
                                << "0970644487"
                                << "*******487";
        QTest::newRow("short number") << "tel"
                                      << "123"
                                      << "123";
        // In this row the address keeps its first three characters and the rest becomes four ＊.
        // The e-mail row replaces the part before @ and keeps the domain.
        QTest::newRow("address") << "addr"
                                 << "新北市中和區景平路72號"
                                 << "新北市＊＊＊＊";
        QTest::newRow("e-mail") << "email"
                                << "hu6357@ms15.hinet.net"
                                << "＊＊＊@ms15.hinet.net";
    }

    void maskingRule()
    {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(QString, masked);
        // Any kind other than name, tel or addr goes to maskEmail.
        const QString got = kind == QLatin1String("name")   ? maskName(value)
                            : kind == QLatin1String("tel")  ? maskTelephone(value)
                            : kind == QLatin1String("addr") ? maskAddress(value)
                                                            : maskEmail(value);
        QCOMPARE(got, masked);
    }

    // Names, telephones, addresses and e-mail are masked in every row; the
    // number and the other columns are not, and a search still finds by
    // the stored name.
    void subjectListMasksItsColumns()
    {
        QTemporaryDir dir;
        store::GeneratorOptions options;
        options.subjects = 40;
        options.measurements = 40;
        QString error;
        const QString path = dir.filePath(QStringLiteral("vyra6.mdb"));
        QVERIFY(store::generateDatabase(path, options, &error));
        QSqlDatabase db = openRawFile(path, QStringLiteral("TestMasked"), false, &error);
        {
            SubjectList list(db);
            QVERIFY(list.open(2));
            QVERIFY(list.rowCount() > 0);
            // The six columns that masking may change; every other column must read the same
            // masked or not.
            const int masked[] = {SubjectList::NameColumn, SubjectList::TelColumn,
                                  SubjectList::AddrColumn, SubjectList::EMailColumn,
                                  SubjectList::Tel2Column, SubjectList::Tel3Column};
            // The unmasked values are captured first, to compare against after setMasked.
            QList<QStringList> plain;
            for (int r = 0; r < list.rowCount(); ++r) {
                QStringList row;
                for (int c = 0; c < SubjectList::ColumnCount; ++c)
                    row << list.data(list.index(r, c)).toString();
                plain << row;
            }
            QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
            list.setMasked(true);
            // Switching the mask must raise exactly one dataChanged signal.
            QCOMPARE(changed.size(), 1);
            for (int r = 0; r < list.rowCount(); ++r) {
                for (int c = 0; c < SubjectList::ColumnCount; ++c) {
                    const QString shown = list.data(list.index(r, c)).toString();
                    const bool isMasked =
                        std::find(std::begin(masked), std::end(masked), c) != std::end(masked);
                    if (!isMasked)
                        QCOMPARE(shown, plain[r][c]);
                    else if (plain[r][c].trimmed().size() > 3)
                        QVERIFY2(shown != plain[r][c], qPrintable(shown));
                }
            }
            // Row 5 is read from a list generated with 40 subjects; the search uses the stored
            // name and must still find it while masked.
            const QString someName = plain[5][SubjectList::NameColumn];
            const auto found = list.search(someName);
            QCOMPARE(found.state, SubjectList::SearchState::Found);
            list.setMasked(false);
            QCOMPARE(list.data(list.index(5, SubjectList::NameColumn)).toString(), someName);
        }
        // The local handle is dropped first, so no copy of the connection is still held when
        // closeConnection runs.
        db = QSqlDatabase();
        closeConnection(QStringLiteral("TestMasked"));
    }

    // The state survives a restart in a file of its own, private like
    // every other file of the data folder.
    void stateIsKeptApartFromTheSettings()
    {
        QTemporaryDir dir;
        const DataFolder folder(dir.path());
        // A new folder has no state file, so secure mode reads as off.
        QVERIFY(!loadSecureMode(folder));
        QVERIFY(saveSecureMode(folder, true));
        QVERIFY(loadSecureMode(folder));
        struct stat st
        {
        };
        QCOMPARE(
            ::stat(QFile::encodeName(folder.file(QStringLiteral("vyra-view.conf"))).constData(),
                   &st),
            0);
        // The state file's permission bits must be 0600, as for the other files in the data
        // folder.
        QCOMPARE(st.st_mode & 0777, 0600u);
        QVERIFY(saveSecureMode(folder, false));
        QVERIFY(!loadSecureMode(folder));
    }
};

QTEST_GUILESS_MAIN(TestSecureMode)
#include "test_secure_mode.moc"
