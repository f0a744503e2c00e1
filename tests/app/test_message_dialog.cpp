// The message dialog shows its whole text: a long one (a refused server
// address, a path, a server's own words) makes it taller, never cut off, and
// one beyond the screen's height scrolls.
#include "core/widgets/messagedialog.h"

#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace vyra;

class TestMessageDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void wholeTextIsShown_data()
    {
        QTest::addColumn<int>("repeats");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("short") << 1 << false;
        QTest::newRow("long") << 8 << false;
        QTest::newRow("longer than the screen") << 400 << true;
    }
    void wholeTextIsShown()
    {
        QFETCH(int, repeats);
        QFETCH(bool, scrolls);
        const QString sentence =
            QStringLiteral("資料庫伺服器的位址不能含有密碼，請改用密碼檔 ~/.pgpass 或服務檔。");
        QString text;
        for (int i = 0; i < repeats; ++i)
            text += sentence;
        MessageDialog d(MessageKind::Error, text);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.width(), MessageDialog::Width);
        QVERIFY(d.height() >= MessageDialog::MinimumHeight);
        QVERIFY(d.frameGeometry().height() <= d.screen()->availableGeometry().height());
        if (repeats == 1)
            QCOMPARE(d.height(), MessageDialog::MinimumHeight);
        auto* message = d.findChild<QLabel*>(QStringLiteral("Message"));
        auto* area = d.findChild<QScrollArea*>(QStringLiteral("MessageArea"));
        QVERIFY(message && area);
        QCOMPARE(area->verticalScrollBar()->isVisible(), scrolls);
        if (!scrolls) // every line within the visible area
            QVERIFY2(message->heightForWidth(message->width()) <= area->viewport()->height(),
                     qPrintable(QStringLiteral("%1 > %2")
                                    .arg(message->heightForWidth(message->width()))
                                    .arg(area->viewport()->height())));
    }
};

QTEST_MAIN(TestMessageDialog)
#include "test_message_dialog.moc"
