// Saves pictures of the program list in its three modes, the program edit
// window and the group list over a small data folder of invented programs:
//   vyra-program-shots OUTPUT_DIR
// Run it under a display (xvfb-run) or the offscreen platform.
#include "core/datafolder.h"
#include "core/records.h"
#include "programs/condition.h"
#include "programs/widgets/programeditwindow.h"
#include "programs/widgets/programgroupwindow.h"
#include "programs/widgets/programlistwindow.h"
#include "store/connections.h"
#include "store/programstore.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

using namespace vyra;

namespace {

// Builds a 320×240 PNG in memory, a warm gradient with a dark ellipse at the centre, used as the
// stored picture of program A001.
QByteArray photo()
{
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 320, 240);
    g.setColorAt(0, QColor(250, 230, 200));
    g.setColorAt(1, QColor(190, 120, 80));
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(120, 60, 30));
    p.drawEllipse(QPoint(160, 120), 60, 40);
    p.end();
    QByteArray bytes;
    // The buffer writes into bytes, so the returned array holds the encoded PNG.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QFont font(QStringLiteral("Noto Sans CJK TC"));
    font.setPointSize(10);
    QApplication::setFont(font);
    // Only argv[1] is used; any further arguments are ignored.
    if (argc < 2) {
        std::fputs("usage: vyra-program-shots OUTPUT_DIR\n", stderr);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir data;
    QString error;
    // The database is created in a temporary folder under the connection name Shots, which is
    // released at the end through closeConnection.
    QSqlDatabase db = openDatabaseFile(data.filePath(QString::fromLatin1(FileNames::Main)),
                                       QStringLiteral("Shots"), store::DbKind::Main, false, &error);
    if (!db.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Each row gives number, name and text. Every program gets the same two script entries, and
    // only A001 gets the photo.
    const char* programs[][3] = {
        {"A001", "艾灸足三里",
         "每日艾灸足三里穴十五分鐘，溫補脾胃，提振體能。\n飯後一小時內不宜施灸。"},
        {"A002", "肺經按摩", "沿手太陰肺經自中府至少商輕推按摩，每側三分鐘。"},
        {"B010", "安神茶飲", "酸棗仁、茯神、百合煎水代茶，睡前一小時飲用。"},
        {"C100", "五行體操", "配合五行屬性之伸展動作，每日早晚各一次。"}};
    for (const auto& pr : programs) {
        ExpertProgram p;
        p.ProNo = QString::fromUtf8(pr[0]);
        p.ProName = QString::fromUtf8(pr[1]);
        p.ProData = QString::fromUtf8(pr[2]);
        p.ProFN = QStringLiteral("1100");
        p.ProScrp[0] = QStringLiteral("穴位圖說");
        p.ProPrg[0] = QStringLiteral("/usr/bin/xdg-open");
        p.ProParm[0] = QStringLiteral("/home/practice/穴位圖說.pdf");
        p.ProScrp[1] = QStringLiteral("衛教網頁");
        // The second entry has a parameter but no program path.
        p.ProParm[1] = QStringLiteral("https://example.org/health");
        if (p.ProNo == QLatin1String("A001"))
            p.ProPict = photo();
        insertProgram(db, p);
    }
    // Each row gives name, note, flag, condition string and and-string. The flag is true only when
    // the third field begins with '1', and all three rows belong to A001 with low and high both
    // set to 40.
    const char* conditions[][5] = {
        {"體能虛弱", "整體能量偏低", "1", "100000000000000000000000", "100000000000000000000000"},
        {"脾胃虛證", "脾經與胃經皆虛", "0", "000000000001100000000000", ""},
        {"四十歲以上女性", "", "0", "000000000000000000000012", ""}};
    for (const auto& c : conditions) {
        ProgramCondition row;
        row.ProNo = QStringLiteral("A001");
        row.ProSubN = QString::fromUtf8(c[0]);
        row.ProNote = QString::fromUtf8(c[1]);
        row.ProFlg = c[2][0] == '1';
        row.ProCond = QString::fromLatin1(c[3]);
        row.ProAnd = QString::fromLatin1(c[4]);
        row.ProAGL = 40;
        row.ProAGH = 40;
        insertCondition(db, row);
    }
    // The two groups are handed straight to the group window and are not stored in the database.
    std::vector<ProgramGroup> groups(2);
    groups[0].ProGrp = QStringLiteral("G01");
    groups[0].ProName = QStringLiteral("日常保健");
    groups[1].ProGrp = QStringLiteral("G02");
    groups[1].ProName = QStringLiteral("調理療程");
    // Shows the window and handles events before the grab so it is laid out and painted; files go
    // into out.
    const auto save = [&](QWidget& w, const QString& name) {
        w.show();
        QApplication::processEvents();
        w.grab().save(out + QLatin1Char('/') + name);
        std::printf("saved %s\n", qPrintable(name));
    };
    {
        // Every window lives inside this block, so all are destroyed before the database handle is
        // released.
        ProgramListWindow w(db, {});
        save(w, QStringLiteral("programs-list-browse.png"));
        // Each save captures one state of the list: browsing, a condition being changed, then a
        // new condition with its range box ticked, with drop called between the states.
        w.enterGrid(ProgramListWindow::Grid::Conditions);
        w.selectCondition(2);
        w.changeCondition();
        save(w, QStringLiteral("programs-list-change-condition.png"));
        w.drop();
        w.addCondition();
        // Looked up by object name; if no child is named rangeBox, findChild returns null.
        w.findChild<QCheckBox*>(QStringLiteral("rangeBox"))->setChecked(true);
        save(w, QStringLiteral("programs-list-add-condition.png"));
        w.drop();
        // front() needs a non-empty list, which the four programs inserted above supply.
        ProgramEditWindow edit(db, ProgramEditWindow::Mode::Change, w.programs().front(), {});
        save(edit, QStringLiteral("programs-edit.png"));
        edit.close();
        ProgramEditWindow blank(db, ProgramEditWindow::Mode::New, {}, {});
        save(blank, QStringLiteral("programs-edit-new.png"));
        blank.close();
        ProgramGroupWindow groupWindow(groups, 0);
        save(groupWindow, QStringLiteral("programs-groups.png"));
        groupWindow.close();
        w.close();
    }
    // The last handle is dropped first so that closeConnection does not remove a connection still
    // in use.
    db = QSqlDatabase();
    closeConnection(QStringLiteral("Shots"));
    return 0;
}
