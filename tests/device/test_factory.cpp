// Whether the instrument is attached, read from sysfs: tools/run.sh and the
// status window's advice depend on it.
#include "device/instrumentfactory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vyra;

class TestFactory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row lists the HID_ID of every fake hidraw device; the second and third fields are
    // vendor and product, padded to eight hex digits, and only C925:A13F (the DeviceSpec defaults)
    // counts, in either letter case.
    void attachedInstrumentIsFoundInSysfs_data()
    {
        QTest::addColumn<QStringList>("hidIds");
        QTest::addColumn<bool>("attached");
        QTest::newRow("none") << QStringList() << false;
        QTest::newRow("a keyboard")
            << QStringList{QStringLiteral("0003:0000046D:0000C31C")} << false;
        QTest::newRow("the instrument")
            << QStringList{QStringLiteral("0003:0000C925:0000A13F")} << true;
        QTest::newRow("lower-case digits")
            << QStringList{QStringLiteral("0003:0000c925:0000a13f")} << true;
        QTest::newRow("beside a mouse") << QStringList{QStringLiteral("0003:0000046D:0000C077"),
                                                       QStringLiteral("0003:0000C925:0000A13F")}
                                        << true;
        QTest::newRow("same vendor, other product")
            << QStringList{QStringLiteral("0003:0000C925:0000A140")} << false;
    }
    void attachedInstrumentIsFoundInSysfs()
    {
        QFETCH(QStringList, hidIds);
        QFETCH(bool, attached);
        // Builds a fake sysfs root with one hidraw<i>/device/uevent file per id, holding DRIVER,
        // HID_ID and HID_NAME lines, and passes its path to instrumentAttached instead of the real
        // one.
        QTemporaryDir sys;
        for (int i = 0; i < hidIds.size(); ++i) {
            const QString node = sys.filePath(QStringLiteral("hidraw%1/device").arg(i));
            QVERIFY(QDir().mkpath(node));
            QFile uevent(node + QStringLiteral("/uevent"));
            QVERIFY(uevent.open(QIODevice::WriteOnly));
            uevent.write("DRIVER=hid-generic\nHID_ID=" + hidIds[i].toLatin1() + "\nHID_NAME=x\n");
        }
        QCOMPARE(instrumentAttached(sys.path()), attached);
    }
};

QTEST_GUILESS_MAIN(TestFactory)
#include "test_factory.moc"
