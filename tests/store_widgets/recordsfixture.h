#pragma once

// A main database with a few subjects and measurements, for the tests of
// the record windows: a file in a temporary folder, or a scratch database on
// the test server while a suite runs there (VYRA_BOTH_BACKENDS_MAIN).

#include "core/clock.h"
#include "core/daynumber.h"
#include "core/settings.h"
#include "core/widgets/messagedialog.h"
#include "core/workspace.h"
#include "store/connections.h"
#include "store/measurementstore.h"
#include "store/storetestutil.h"

#include <QApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace vyra::testing {

class RecordsFixture : public TempMainDb
{
public:
    RecordsFixture() : TempMainDb(connectionName()) { MessageDialog::resetForTests(true); }

    static QString connectionName() { return QStringLiteral("RecordsTest"); }

    SubjectRecord addSubject(const QString& number, const QString& name, bool male = true,
                             double birthday = 0)
    {
        SubjectRecord s;
        s.CustNo = number;
        s.Name = name;
        s.Sex = male;
        s.DBirth = birthday;
        if (!insertSubject(db, s))
            qFatal("cannot add subject %s", qPrintable(number));
        return s;
    }

    // A measurement of `number` at `date` whose values are base + point/10.
    MeasurementRecord addMeasurement(const QString& number, double date, double base = 40,
                                     const QString& std = QString())
    {
        MeasurementRecord m;
        m.CustNo = number;
        m.EkDate = date;
        for (int i = 0; i < 24; ++i)
            m.EK[size_t(i)] = base + (i + 1) / 10.0;
        m.STD = std;
        m.MEMO1 = QStringLiteral("note of %1").arg(date);
        if (!insertMeasurement(db, m))
            qFatal("cannot add a measurement");
        refreshPreMea(db, number);
        return m;
    }

    Settings settings;
    VirtualClock clock;
    Workspace ws{settings, dir.filePath(QStringLiteral("EkDefTw6c.ini")), clock,
                 DataFolder(dir.path())};
};

// Runs `fn` on the modal window of type W as soon as it is shown.
template <typename W, typename Fn> void onModal(Fn fn)
{
    QTimer::singleShot(0, [fn] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!w)
            qFatal("the expected modal window is not open");
        fn(w);
    });
}

// The texts of the message dialogs shown since the last reset.
inline QStringList shownTexts()
{
    QStringList out;
    for (const auto& s : MessageDialog::history())
        out << s.text;
    return out;
}

} // namespace vyra::testing

// main() of a window suite that runs on both backends.
#define VYRA_BOTH_BACKENDS_MAIN(TestObject)                                                        \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return vyra::test::runOnBothBackends<TestObject>(argc, argv);                              \
    }
