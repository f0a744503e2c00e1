// Printing the report through the real printing system: a throwaway CUPS
// scheduler of its own (configuration, spool and socket in a temporary
// folder), one PDF printer queue that writes its output into a file, and
// Qt's CUPS support in between. Skipped, saying why, where no scheduler can be
// started. Waiting here is for another program (the scheduler), bounded.

#include "analysis/report/printreport.h"
#include "analysis/report/widgets/reportprinting.h"
#include "report/reportfixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vyra;
using namespace vyra::testing;

namespace {

// Searches PATH first, then the usual sbin folders, where cupsd and lpadmin are commonly
// installed. An empty result means the tool was not found, and initTestCase then skips.
QString tool(const QString& name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    return path;
}

// code stays -1 when the program did not finish in time.
struct Ran
{
    int code = -1;
    QString out;
};

// Waits up to 30 s. On timeout it returns the default Ran. Otherwise standard output and error are
// joined, so callers can search either, such as lpstat's status line or lpadmin's error text.
Ran run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

bool writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    // True only when the file opens and every byte of the UTF-8 text is written.
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

class TestReportCups : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_{QDir::temp().filePath(QStringLiteral("vyra-cups-XXXXXX"))};
    // The cupsd child process. It is started in initTestCase and stopped in cleanupTestCase.
    QProcess scheduler_;
    QString lpstat_;
    // Name of the queue this test creates. CUPS job ids take the form "<queue>-<number>", which
    // printsThroughTheQueue searches for.
    const QString queue_ = QStringLiteral("VyraReportTest");

    QString path(const QString& name) const { return dir_.filePath(name); }

private Q_SLOTS:
    // Order matters: find the tools, prepare folders and configuration, start cupsd, point CUPS
    // clients at it, wait until it answers, then add the queue. Any step that cannot be done here
    // skips the test rather than failing it.
    void initTestCase()
    {
        const QString cupsd = tool(QStringLiteral("cupsd"));
        const QString lpadmin = tool(QStringLiteral("lpadmin"));
        lpstat_ = tool(QStringLiteral("lpstat"));
        if (cupsd.isEmpty() || lpadmin.isEmpty() || lpstat_.isEmpty())
            QSKIP("CUPS (cupsd, lpadmin, lpstat) is not installed: tools/setup.sh installs it");
        QVERIFY(dir_.isValid());
        // The scheduler runs its backends as another user, who must reach the
        // output folder.
        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                               QFileDevice::ExeGroup);
        // These folders are the locations named in cups-files.conf below.
        for (const char* sub : {"etc", "spool", "cache", "run", "tmp", "log", "out"})
            QVERIFY(QDir(dir_.path()).mkpath(QString::fromLatin1(sub)));
        // The spool's temporary files and the queue's output are written by the scheduler's other
        // user, so these two folders get read, write and execute for everyone.
        for (const char* open : {"tmp", "out"})
            QFile::setPermissions(path(QString::fromLatin1(open)),
                                  QFileDevice::Permissions(0x7777));
        // cupsd listens on a socket file in the temporary folder, so no network port is used and
        // any system scheduler is not touched.
        const QString socket = path(QStringLiteral("cups.sock"));
        // Any client may connect, and the web interface and printer browsing are off.
        QVERIFY(
            writeFile(path(QStringLiteral("etc/cupsd.conf")),
                      QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                     "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                     "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                     "  </Limit>\n</Policy>\n")
                          .arg(socket)));
        const QString d = dir_.path();
        QVERIFY(
            writeFile(path(QStringLiteral("etc/cups-files.conf")),
                      QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                                     "StateDir %1/run\nTempDir %1/tmp\nServerBin /usr/lib/cups\n"
                                     "DataDir /usr/share/cups\nAccessLog %1/log/access_log\n"
                                     "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
                                     "FileDevice Yes\nSandboxing Relaxed\n")
                          .arg(d)));
        // Merged channels make the skip message below carry cupsd's error output too.
        scheduler_.setProcessChannelMode(QProcess::MergedChannels);
        // -f keeps cupsd in the foreground as a child of scheduler_, so terminate() reaches it. -c
        // and -s name the two configuration files.
        scheduler_.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"),
                                 path(QStringLiteral("etc/cupsd.conf")), QStringLiteral("-s"),
                                 path(QStringLiteral("etc/cups-files.conf"))});
        if (!scheduler_.waitForStarted(10000))
            QSKIP("the CUPS scheduler cannot be started here");
        // Every CUPS client of this process, Qt's included, talks to it.
        qputenv("CUPS_SERVER", socket.toLocal8Bit());
        // Polls for up to 15 s, stopping early if cupsd exits.
        QDeadlineTimer deadline(15000);
        bool running = false;
        while (!deadline.hasExpired() && scheduler_.state() == QProcess::Running) {
            // lpstat is run only once the socket file exists. lpstat -r reports "scheduler is
            // running" when the scheduler answers.
            if (QFileInfo::exists(socket) &&
                run(lpstat_, {QStringLiteral("-r")}).out.contains(QLatin1String("is running"))) {
                running = true;
                break;
            }
            // qWait keeps the event loop running between polls.
            QTest::qWait(50);
        }
        if (!running)
            QSKIP(qPrintable(QStringLiteral("the CUPS scheduler did not come up: ") +
                             QString::fromLocal8Bit(scheduler_.readAll())));
        // -E enables the queue and lets it accept jobs, -v sends its output to out/job.pdf, and -m
        // picks the generic PDF printer driver.
        const Ran added =
            run(lpadmin, {QStringLiteral("-p"), queue_, QStringLiteral("-E"), QStringLiteral("-v"),
                          QStringLiteral("file://") + path(QStringLiteral("out/job.pdf")),
                          QStringLiteral("-m"),
                          QStringLiteral("lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd")});
        if (added.code != 0)
            QSKIP(qPrintable(QStringLiteral("no print queue could be added: ") + added.out));
    }

    // terminate() asks cupsd to stop; after 10 s it is killed.
    void cleanupTestCase()
    {
        if (scheduler_.state() != QProcess::NotRunning) {
            scheduler_.terminate();
            if (!scheduler_.waitForFinished(10000))
                scheduler_.kill();
        }
    }

    void printsThroughTheQueue()
    {
        // Qt sees the queue only through CUPS_SERVER, so this also checks that Qt talks to the
        // test scheduler.
        QVERIFY(QPrinterInfo::availablePrinterNames().contains(queue_));
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(queue_);
        // NativeFormat means Qt hands the job to CUPS rather than writing a PDF itself.
        QCOMPARE(printer.outputFormat(), QPrinter::NativeFormat);
        const ReportContent c = reportContent();
        const ReportOptions o = ReportOptions::fromText(ReportOptions::defaultText());
        const PrintoutLayout layout = [&](QPainter& painter, const std::function<bool()>& hook) {
            return PrintReport(painter, c, o, hook);
        };
        QCOMPARE(printPrintout(printer, reportJobTitle(c.subject.number), layout, nullptr),
                 PrintResult::Printed);

        // The job counts as delivered only once lpstat lists it among completed jobs; the wait is
        // at most 30 s.
        QDeadlineTimer deadline(30000);
        QString completed;
        while (!deadline.hasExpired()) {
            completed = run(lpstat_, {QStringLiteral("-W"), QStringLiteral("completed"),
                                      QStringLiteral("-o"), queue_})
                            .out;
            if (completed.contains(queue_ + QLatin1Char('-')))
                break;
            QTest::qWait(100);
        }
        // On failure, the message lists the jobs that are still not completed.
        QVERIFY2(completed.contains(queue_ + QLatin1Char('-')),
                 qPrintable(QStringLiteral("no completed job; not completed: ") +
                            run(lpstat_, {QStringLiteral("-o")}).out));
        // What the queue received is the report.
        const Ran text = run(QStringLiteral("pdftotext"),
                             {path(QStringLiteral("out/job.pdf")), QStringLiteral("-")});
        // pdftotext fails when the queue's file is missing or not a PDF. The failure message then
        // includes the last 3000 characters of the scheduler's error log.
        if (text.code != 0) {
            QFile log(path(QStringLiteral("log/error_log")));
            log.open(QIODevice::ReadOnly);
            QFAIL(qPrintable(QStringLiteral("nothing readable reached the queue's file:\n") +
                             QString::fromUtf8(log.readAll()).right(3000)));
        }
        // The report title and the fixture's subject number must both be in the printed output.
        QVERIFY(text.out.contains(QStringLiteral("經絡能量分析系統報表")));
        QVERIFY(text.out.contains(QStringLiteral("A0001")));
    }
};

QTEST_MAIN(TestReportCups)
#include "test_report_cups.moc"
