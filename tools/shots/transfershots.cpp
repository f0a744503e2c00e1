// Saves pictures of both pages of the import and export window over a small
// data folder of invented records:
//   vyra-transfer-shots OUTPUT_DIR
// Run it under a display (xvfb-run) or the offscreen platform.
#include "core/datafolder.h"
#include "core/records.h"
#include "store/connections.h"
#include "store/measurementstore.h"
#include "store/widgets/transferwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cstdio>

using namespace vyra;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QFont font(QStringLiteral("Noto Sans CJK TC"));
    font.setPointSize(10);
    QApplication::setFont(font);
    if (argc < 2) {
        std::fputs("usage: vyra-transfer-shots OUTPUT_DIR\n", stderr);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir data, medium;
    QString error;
    QSqlDatabase db = openDatabaseFile(data.filePath(QString::fromLatin1(FileNames::Main)),
                                       QStringLiteral("Shots"), store::DbKind::Main, false, &error);
    if (!db.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Eight subjects are inserted. The address for index n joins towns[n % 4] with house number 10
    // + 7n, so n = 5 gives the second town and 45號.
    const char* names[][2] = {{"A0001", "陳怡君"}, {"A0002", "林志明"}, {"A0003", "黃淑芬"},
                              {"A0004", "張家豪"}, {"A0005", "李美玲"}, {"B0101", "王建國"},
                              {"B0102", "吳雅婷"}, {"C0009", "劉俊傑"}};
    const char* towns[] = {"臺北市大安區新生南路三段", "新北市板橋區文化路一段", "臺中市西區民生路",
                           "高雄市苓雅區四維三路"};
    int n = 0;
    for (const auto& s : names) {
        SubjectRecord r;
        r.CustNo = QString::fromUtf8(s[0]);
        r.Name = QString::fromUtf8(s[1]);
        r.Addr =
            QString::fromUtf8(towns[n % 4]) + QString::number(10 + 7 * n) + QStringLiteral("號");
        insertSubject(db, r);
        ++n;
    }
    // An empty file under the transfer name is written in the medium folder, so the import page
    // has a transfer file to find.
    QFile transfer(medium.filePath(QString::fromLatin1(FileNames::Transfer)));
    transfer.open(QIODevice::WriteOnly);
    transfer.close();

    // Must be set before the window is built.
    TransferWindow::setStartFolderForTests(medium.path());
    {
        TransferWindow w(DataFolder(data.path()), db, {});
        // Both export boxes are ticked before the first picture is taken.
        w.findChild<QCheckBox*>(QStringLiteral("exportRecords"))->setChecked(true);
        w.findChild<QCheckBox*>(QStringLiteral("exportPrograms"))->setChecked(true);
        w.show();
        QApplication::processEvents();
        // Each capture handles events for 500 ms of real time, then points both folder views at
        // medium and handles events once more before the grab.
        auto save = [&](const QString& name) {
            // The folder trees fill in the background.
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 500)
                QApplication::processEvents();
            w.setExportFolder(medium.path());
            w.setImportFolder(medium.path());
            QApplication::processEvents();
            w.grab().save(out + QLatin1Char('/') + name);
            std::printf("saved %s\n", qPrintable(name));
        };
        save(QStringLiteral("transfer-export.png"));
        // The import page is shown with records chosen and replace mode set, then captured with
        // the same wait.
        w.showPage(TransferWindow::Page::Import);
        w.findChild<QCheckBox*>(QStringLiteral("importRecords"))->setChecked(true);
        w.findChild<QRadioButton*>(QStringLiteral("replaceMode"))->setChecked(true);
        save(QStringLiteral("transfer-import.png"));
        w.close();
    }
    // The handle is released before closeConnection so the Shots connection is no longer in use.
    db = QSqlDatabase();
    closeConnection(QStringLiteral("Shots"));
    return 0;
}
