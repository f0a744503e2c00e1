/*
 * Runs the start-up check of the data folder and its databases in a fixed order. run() first
 * decides whether the main database is a local file or lives on a server. It then calls stepFiles
 * to prepare the folder's files, stepConnections to open the databases and check the main file
 * after an unclean end, and stepConversion to convert an older file before handing over to
 * stepPreMea. Every step reports through setters that both update state_ and emit a signal, and
 * appends to report_. Two flags carry results between steps: state_.ready, cleared by notReady,
 * makes conversion skip, and blocked_ means a file must not be touched, so nothing is opened.
 */
#include "store/startupcheck.h"

#include "store/backup.h"
#include "store/connections.h"
#include "store/mainlocation.h"
#include "store/measurementstore.h"
#include "store/schema.h"

#include "core/privatefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

#ifndef VYRA_SHARE_DIR
// An empty default makes the compiled share directory an empty candidate, and findDeliveredFolder
// skips empty candidates.
#define VYRA_SHARE_DIR ""
#endif
#ifndef VYRA_BUILD_DATA_DIR
// Empty by default for the same reason: an empty build data directory is never searched.
#define VYRA_BUILD_DATA_DIR ""
#endif

namespace vyra {

using namespace store;

namespace {

// Converts the FileNames constants with Latin-1, so every folder lookup and message below uses the
// same QString form of a name.
QString name(const char* n)
{
    return QString::fromLatin1(n);
}

// The files that come with the program and are copied into the data folder when they are missing.
// The main database is not among them: stepFiles makes it from the template.
const char* const deliveredFiles[] = {FileNames::Template, FileNames::Advice,
                                      FileNames::ProgramLibrary};

// What an SQLite file under the main database's name is.
enum class SqliteKind
{
    Ours,
    OlderGeneration,
    Foreign
};

// Ours: it has our schema version, or no tables at all. An older
// generation: the old tables but no schema version. Anything else belongs
// to another program and is left alone.
SqliteKind sqliteKind(const QString& path)
{
    // The probe opens under a connection name of its own, so it never replaces one of the
    // program's named connections.
    const QString conn = QStringLiteral("VyraCheckProbe");
    // Stays Ours when the file cannot be opened or already has a nonzero stored schema version.
    SqliteKind kind = SqliteKind::Ours;
    {
        QString error;
        QSqlDatabase db = openRawFile(path, conn, true, &error);
        if (db.isValid() && storedSchemaVersion(db) == 0) {
            const QStringList tables = db.tables();
            bool hasOld = false;
            // Table names are compared without regard to case, so a table listed as "ekcust" also
            // marks the older generation.
            for (const QString& t : tables)
                if (t.compare(QLatin1String("EkCust"), Qt::CaseInsensitive) == 0)
                    hasOld = true;
            if (hasOld)
                kind = SqliteKind::OlderGeneration;
            else if (!tables.isEmpty())
                kind = SqliteKind::Foreign;
        }
    }
    closeConnection(conn);
    return kind;
}

// SQLite's quick check of the main database: empty when it is sound.
QString quickCheck(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA quick_check")))
        return q.lastError().text();
    QStringList problems;
    // Keeps at most five problem lines, so a badly damaged file still gives a short message.
    while (q.next() && problems.size() < 5)
        problems << q.value(0).toString();
    // Only exactly one row reading "ok" counts as sound. Any other set of rows is returned joined
    // by newlines.
    if (problems == QStringList{QStringLiteral("ok")})
        return {};
    return problems.join(QLatin1Char('\n'));
}

} // namespace

// Each text is passed to message(), which puts the detail, when there is one, on a line of its own
// below it.
QString DatabaseCheck::templateMissingText()
{
    return QStringLiteral("您沒有完全安裝 V.Y.R.A.，資料庫不存在！請重新安裝V.Y.R.A.");
}

QString DatabaseCheck::openFailedText()
{
    return QStringLiteral("V.Y.R.A.資料庫啟動錯誤！如果您的作業系統是 Windows 98, SE 或 NT 4.0，"
                          "請先安裝 Microsoft ADO 驅動程式再執行");
}

QString DatabaseCheck::serverOpenFailedText()
{
    return QStringLiteral("V.Y.R.A. 無法連線到資料庫伺服器！請確認網路、伺服器與密碼檔後再啟動。");
}

QString DatabaseCheck::serverAddressRefusedText()
{
    return QStringLiteral("V.Y.R.A. 無法使用所設定的資料庫伺服器位址！請修正 --database、"
                          "VYRA_DATABASE 或 vyra-database.conf 中的位址後再啟動。");
}

QString DatabaseCheck::conversionFailedText()
{
    return QStringLiteral(
        "V.Y.R.A. 資料庫轉換失敗！現有資料庫沒有任何變更，舊資料庫仍保留在 vyra.mdb。");
}

QString DatabaseCheck::readOnlyFolderText()
{
    return QStringLiteral("V.Y.R.A. "
                          "資料夾無法寫入（唯讀或磁碟已滿），資料無法儲存！請確認資料夾可以寫入並有"
                          "足夠空間後再啟動。");
}

QString DatabaseCheck::foreignMainText()
{
    return QStringLiteral("V.Y.R.A. 主資料庫 vyra6.mdb "
                          "是其他程式的資料庫檔案，沒有變更它。請將它移出資料夾後再啟動。");
}

QString DatabaseCheck::notAFileText(const QString& fileName)
{
    return QStringLiteral(
               "V.Y.R.A. 資料夾中的 %1 不是一般檔案，沒有使用它。請將它移出資料夾後再啟動。")
        .arg(fileName);
}

QString DatabaseCheck::damagedMainText()
{
    return QStringLiteral("V.Y.R.A. 主資料庫 vyra6.mdb 已損壞（上次程式沒有正常結束）。請結束程式，"
                          "以最近的備份取代 vyra6.mdb 後再啟動。");
}

// Whether the data folder takes a new file; the reason when not (read-only,
// full). `context` goes in front of the reason.
QString DatabaseCheck::writeProblem(const QString& context) const
{
    // The probe is written into the data folder itself. It holds 64 KiB of zeros, so a nearly full
    // disk fails the probe as well as a read-only folder does.
    const QString probe = QDir(folder_.path()).filePath(QStringLiteral(".vyra-write-probe"));
    QString why;
    const bool ok = writeFileAtomically(probe, QByteArray(64 * 1024, '\0'), &why);
    // The probe is removed whether or not it was written.
    QFile::remove(probe);
    if (ok)
        return {};
    // The context and the reason are joined on separate lines. For example, context "cannot copy a
    // to b" and reason "No space left" give two lines.
    return context.isEmpty() ? why : context + QLatin1Char('\n') + why;
}

// Today's date names the dated backup in stepConversion, unless setToday replaces it.
DatabaseCheck::DatabaseCheck(const DataFolder& folder, QObject* parent)
    : QObject(parent), folder_(folder), today_(QDate::currentDate())
{
}

void DatabaseCheck::setLamp(int lamp, Lamp s)
{
    // Lamp numbers outside 1 to 7 are ignored. Lamp n is stored at index n-1, so lamp 3 is
    // lamps[2].
    if (lamp < 1 || lamp > 7)
        return;
    state_.lamps[size_t(lamp - 1)] = s;
    Q_EMIT lampChanged(lamp, s);
}

void DatabaseCheck::setLabel(const QString& t)
{
    state_.label = t;
    Q_EMIT labelChanged(t);
}

void DatabaseCheck::setStatus(const QString& t)
{
    state_.status = t;
    Q_EMIT statusChanged(t);
}

void DatabaseCheck::setProgress(int p)
{
    // The value is clamped to 0 to 100. An unchanged value emits no signal, so repeated progress
    // callbacks do not flood the window.
    p = std::clamp(p, 0, 100);
    if (p == state_.progress)
        return;
    state_.progress = p;
    Q_EMIT progressChanged(p);
}

void DatabaseCheck::message(const QString& text, const QString& detail)
{
    // The message is kept in report_.messages. It is also logged with a "message: " prefix, so
    // report_.steps holds it in its place among the steps, and it is emitted as an error.
    const QString full = detail.isEmpty() ? text : text + QLatin1Char('\n') + detail;
    report_.messages << full;
    log(QStringLiteral("message: ") + full);
    Q_EMIT messageRequested(MessageKind::Error, full);
}

void DatabaseCheck::log(const QString& line)
{
    report_.steps << line;
    Q_EMIT stepLogged(line);
}

bool DatabaseCheck::moveFile(const QString& from, const QString& to)
{
    // Names without regard to letter case; a move whose source is missing
    // or whose target exists does nothing.
    if (!folder_.exists(from) || folder_.exists(to))
        return false;
    // The source is resolved to the name actually on disk, while the target is built from `to`
    // exactly as given. The log therefore shows the real source name.
    const QString src = folder_.file(from);
    const QString dst = QDir(folder_.path()).filePath(to);
    if (!QFile::rename(src, dst)) {
        log(QStringLiteral("could not move %1 to %2").arg(from, to));
        return false;
    }
    log(QStringLiteral("moved %1 to %2").arg(QFileInfo(src).fileName(), to));
    return true;
}

bool DatabaseCheck::copyFile(const QString& from, const QString& to)
{
    const QString src = folder_.file(from);
    const QString dst = QDir(folder_.path()).filePath(to);
    // QFile::copy does not overwrite an existing file, so an existing target is removed first.
    // Unlike moveFile, copyFile replaces its target.
    if (QFile::exists(dst))
        QFile::remove(dst);
    if (!QFile::copy(src, dst)) {
        log(QStringLiteral("could not copy %1 to %2").arg(from, to));
        return false;
    }
    // The copy is made private, like the rest of the data folder's files.
    makePrivate(dst);
    log(QStringLiteral("copied %1 to %2").arg(QFileInfo(src).fileName(), to));
    return true;
}

void DatabaseCheck::stepFiles()
{
    // Lamp 1 shows this step running. Every other lamp is reset to dark for the new run.
    for (int i = 1; i <= 7; ++i)
        setLamp(i, i == 1 ? Lamp::Yellow : Lamp::Dark);
    if (!folder_.ensureExists()) {
        message(readOnlyFolderText(), folder_.path());
        notReady();
        return;
    }
    // Health records: the folder and its files are private to their owner.
    const QStringList tightened = tightenDataFolder(folder_);
    if (!tightened.isEmpty()) {
        report_.tightened = tightened;
        log(QStringLiteral("made private: ") + tightened.join(QStringLiteral(", ")));
        setStatus(tightenedText(tightened));
    }
    // Restores only concern a local main database, so a main database on a server skips this.
    if (!onServer_) {
        // A restore stopped half-way is finished or undone before anything
        // looks for the main database.
        const QString restore = finishInterruptedRestore(folder_);
        // A result starting with '!' reports a failure, with the detail after the mark. Any other
        // non-empty result is a line for the log.
        if (restore.startsWith(QLatin1Char('!'))) {
            message(readOnlyFolderText(), restore.mid(1));
            notReady();
            blocked_ = true;
            setLamp(1, Lamp::Failed);
            return;
        }
        if (!restore.isEmpty())
            log(restore);
    }
    // What killed backups, restores and imports left behind.
    if (const QStringList gone = removeLeftovers(folder_); !gone.isEmpty())
        log(QStringLiteral("removed leftovers: ") + gone.join(QStringLiteral(", ")));
    // A FIFO, device or folder under a database's name would block or
    // mislead every step: the check touches nothing then.
    for (const char* n :
         {FileNames::Main, FileNames::NewMain, FileNames::Previous, FileNames::Legacy,
          FileNames::Template, FileNames::Advice, FileNames::ProgramLibrary}) {
        // Only names that exist and are not regular files are reported. Each such name gets its
        // own message before the step returns.
        if (folder_.exists(name(n)) && !isRegularOrMissing(folder_.file(name(n)))) {
            message(notAFileText(name(n)), folder_.file(name(n)));
            notReady();
            blocked_ = true;
        }
    }
    if (blocked_) {
        setLamp(1, Lamp::Failed);
        return;
    }
    // Delivered files are copied only when a delivered folder was set. Files already present are
    // left as they are.
    if (!delivered_.isEmpty()) {
        QStringList copied;
        QString error;
        if (!installDeliveredFiles(folder_, delivered_, &copied, &error)) {
            // A full or read-only folder: say so, not that the program is
            // not installed.
            log(error);
            message(readOnlyFolderText(), writeProblem(error));
            notReady();
            blocked_ = true;
            setLamp(1, Lamp::Failed);
            return;
        }
        for (const QString& c : copied)
            log(QStringLiteral("installed %1").arg(c));
    }
    if (onServer_) {
        // The main database is the server's: no file of this folder becomes
        // it, none is converted into it and none is made from the template.
        setLamp(1, Lamp::Green);
        setLamp(2, Lamp::Yellow);
        return;
    }
    const QString main = name(FileNames::Main);
    const QString legacy = name(FileNames::Legacy);
    // A missing template makes the check not ready, but the renames below still run. No main
    // database is made from the template in this case.
    if (!folder_.exists(name(FileNames::Template))) {
        message(templateMissingText());
        notReady();
    }
    // With NewMain and Main present, Main becomes Legacy and NewMain becomes Main. With NewMain
    // and Previous, Previous becomes Legacy. An existing Legacy makes moveFile refuse those moves;
    // Main then stays in place, so NewMain is not moved either.
    if (folder_.exists(name(FileNames::NewMain))) {
        if (folder_.exists(main))
            moveFile(main, legacy);
        else if (folder_.exists(name(FileNames::Previous)))
            moveFile(name(FileNames::Previous), legacy);
        moveFile(name(FileNames::NewMain), main);
    } else if (folder_.exists(name(FileNames::Previous))) {
        moveFile(name(FileNames::Previous), legacy);
    }
    // Mend: a main database under the current name that is a Jet file (a
    // data folder copied from an older installation) or an SQLite file of an
    // older generation is converted like "vyra.mdb".
    if (folder_.exists(main)) {
        const QString path = folder_.file(main);
        const FileFormat fmt = detectFormat(path);
        // Only an SQLite file is probed for its kind. Any other format counts as Ours for the
        // Foreign test.
        const SqliteKind sqlite = fmt == FileFormat::SQLite ? sqliteKind(path) : SqliteKind::Ours;
        const bool older = fmt == FileFormat::Jet4 || fmt == FileFormat::Jet3 ||
                           sqlite == SqliteKind::OlderGeneration;
        // Setting blocked_ keeps stepConnections from opening the file, so no tables are added to
        // it.
        if (sqlite == SqliteKind::Foreign) {
            // Adding our tables into another program's file would change it.
            message(foreignMainText(), path);
            notReady();
            blocked_ = true;
        }
        if (older) {
            // An older main file is not moved while vyra.mdb still waits, because moveFile would
            // refuse the existing target.
            if (folder_.exists(legacy)) {
                message(QStringLiteral(
                            "V.Y.R.A. 主資料庫 vyra6.mdb 是舊版格式 (%1)，但 vyra.mdb 正等待轉換；"
                            "請先處理 vyra.mdb。")
                            .arg(formatName(fmt)));
                notReady();
            } else {
                log(QStringLiteral("%1 is %2: it is converted").arg(main, formatName(fmt)));
                // Under the legacy name the file is converted by stepConversion. The main name is
                // then free, so the template copy below makes a new main database.
                moveFile(main, legacy);
            }
        } else if (fmt == FileFormat::Unknown) {
            message(QStringLiteral("V.Y.R.A. 主資料庫 vyra6.mdb 不是資料庫檔案，沒有變更它。"),
                    path);
            notReady();
        }
    }
    if (!folder_.exists(main) && folder_.exists(name(FileNames::Template))) {
        // Not being able to make the main database blocks the check. The detail names the folder
        // and the probe's reason.
        if (!copyFile(name(FileNames::Template), main)) {
            message(readOnlyFolderText(), writeProblem(folder_.path()));
            notReady();
            blocked_ = true;
        }
    }
    // The write probe runs only while the check is still ready, so a folder already reported is
    // not reported twice.
    if (state_.ready) {
        const QString problem = writeProblem({});
        if (!problem.isEmpty()) {
            message(readOnlyFolderText(), problem);
            notReady();
        }
    }
    // Lamp 1 turns green whenever the step reaches its end, ready or not; state_.ready carries any
    // problem found.
    setLamp(1, Lamp::Green);
    setLamp(2, Lamp::Yellow);
}

void DatabaseCheck::stepConnections()
{
    // Only blocked_ stops the opening. A check that is merely not ready still opens the databases.
    if (blocked_)
        return;
    QString error;
    if (!OpenDatabases(folder_, &error)) {
        // A server that does not answer is not a missing driver.
        message(onServer_ && error.startsWith(report_.server) ? serverOpenFailedText()
                                                              : openFailedText(),
                error);
        notReady();
        setLamp(2, Lamp::Failed);
        return;
    }
    log(QStringLiteral("opened MainDb, AdviceDb, ProgramLibraryDb"));
    // After a program that did not end cleanly (killed, power lost), the
    // main database file is checked before it is used. A server looks after
    // its own.
    if (!onServer_ && markDatabasesOpen(folder_)) {
        report_.quickChecked = true;
        const QString problems = quickCheck(mainDb());
        log(QStringLiteral("the last program did not end cleanly: quick check %1")
                .arg(problems.isEmpty() ? QStringLiteral("ok") : problems));
        if (!problems.isEmpty()) {
            message(damagedMainText(), problems);
            notReady();
            setLamp(2, Lamp::Failed);
            return;
        }
    }
    setLamp(2, Lamp::Green);
}

void DatabaseCheck::stepConversion()
{
    const QString legacyName = name(FileNames::Legacy);
    // Conversion and PreMea upkeep run only while the check is still ready.
    if (!state_.ready)
        return;
    // With no legacy file, or with the main database on a server, the step goes straight to the
    // PreMea upkeep.
    if (onServer_ || !folder_.exists(legacyName)) {
        stepPreMea();
        return;
    }
    const QString legacyPath = folder_.file(legacyName);
    report_.legacyFile = legacyPath;
    report_.legacyFormat = detectFormat(legacyPath);
    setLamp(3, Lamp::Yellow);
    setLabel(QStringLiteral("DBT Prog:"));
    setStatus(QStringLiteral("V.Y.R.A. 資料庫轉換中，請稍候.."));
    setProgress(0);
    log(QStringLiteral("converting %1 (%2)").arg(legacyName, formatName(report_.legacyFormat)));

    ConversionCallbacks cb;
    // Table t lights lamp 3+t. When a table below t=3 finishes, the next table's lamp 4+t turns
    // yellow ahead of it. For example, table 1 done makes lamp 4 green and lamp 5 yellow.
    cb.tableStarted = [this](int t, const QString& table, int rows) {
        setLamp(3 + t, Lamp::Yellow);
        setProgress(0);
        log(QStringLiteral("  %1: %2 rows").arg(table).arg(rows));
    };
    cb.tableDone = [this](int t) {
        setLamp(3 + t, Lamp::Green);
        if (t < 3)
            setLamp(4 + t, Lamp::Yellow);
    };
    cb.progress = [this](int p) { setProgress(p); };
    cb.pumpEvents = pump_;
    cb.stage = stage_;
    const ConversionResult r = convertLegacyDatabase(mainDb(), legacyPath, cb);
    for (const QString& n : r.notes)
        log(QStringLiteral("  note: ") + n);
    // Lamps 3 to 6 that are still yellow turn failed, and the error shows in both the message and
    // the status line. The step returns before the backup move and the PreMea upkeep.
    if (!r.ok) {
        for (int i = 3; i <= 6; ++i)
            if (state_.lamps[size_t(i - 1)] == Lamp::Yellow)
                setLamp(i, Lamp::Failed);
        message(conversionFailedText(), r.error);
        setStatus(r.error);
        return;
    }
    // alreadyConverted means an earlier run had already converted the file but had not yet moved
    // it to its backup name. Such a file is not counted as converted now.
    report_.converted = !r.alreadyConverted;
    report_.alreadyConverted = r.alreadyConverted;
    report_.counts = r.counts;
    if (r.alreadyConverted)
        log(QStringLiteral("  already converted before (its backup move had not happened)"));
    else
        log(QStringLiteral("  converted: EkCust %1, EkData %2, EkPro %3, EkPrDt %4, EKProGP %5")
                .arg(r.counts.EkCust)
                .arg(r.counts.EkData)
                .arg(r.counts.EkPro)
                .arg(r.counts.EkPrDt)
                .arg(r.counts.EKProGP));
    for (int i = 3; i <= 6; ++i)
        setLamp(i, Lamp::Green);

    // Step 4: the dated backup, only after the commit.
    setProgress(state_.progress + 1);
    const QString backup = FileNames::backupName(today_);
    // A backup of the same day's name is removed first, because moveFile refuses a target that
    // exists.
    if (folder_.exists(backup)) {
        QFile::remove(folder_.file(backup));
        log(QStringLiteral("removed the older backup %1").arg(backup));
    }
    setProgress(state_.progress + 1);
    // A failed rename only produces a message. The check still goes on to the PreMea upkeep.
    if (moveFile(legacyName, backup)) {
        report_.backupFile = QDir(folder_.path()).filePath(backup);
    } else {
        message(QStringLiteral(
                    "V.Y.R.A. 無法將 vyra.mdb 改名為備份檔 %1；資料已轉換，下次啟動不會重複轉換。")
                    .arg(backup));
    }
    setProgress(state_.progress + 1);
    stepPreMea();
}

void DatabaseCheck::stepPreMea()
{
    // Runs only while the databases are open and the main database marks the upkeep as pending.
    // Otherwise no lamp changes.
    if (!databasesOpen() || !preMeaUpkeepPending(mainDb()))
        return;
    // Step 5: PreMea of every subject; also at the start after a
    // conversion whose program ended before this step was done.
    setLamp(6, Lamp::Green);
    setLamp(7, Lamp::Yellow);
    struct Progress : PreMeaProgress
    {
        DatabaseCheck* self;
        void progress(int done, int total) override
        {
            // Dividing by total+1 keeps the divisor above zero and the value below 100 until
            // setProgress(100). For example, done 9 of total 9 gives 9/10, or 90.
            self->setProgress(int(std::lround(double(done) / double(total + 1) * 100.0)));
            if (self->pump_)
                self->pump_();
        }
    } progress;
    progress.self = this;
    QString error;
    const auto written = recomputeAllPreMea(mainDb(), &error, &progress);
    // An empty result means the recompute failed, and the error holds why.
    if (!written) {
        message(QStringLiteral("V.Y.R.A. 最近測量時間無法更新"), error);
        setLamp(7, Lamp::Failed);
        return;
    }
    // The pending mark is cleared only after every subject is written, so an interrupted run
    // repeats the whole recompute at the next start.
    if (!clearPreMeaUpkeep(mainDb(), &error)) {
        message(QStringLiteral("V.Y.R.A. 最近測量時間無法更新"), error);
        setLamp(7, Lamp::Failed);
        return;
    }
    report_.preMeaWritten = *written;
    log(QStringLiteral("PreMea written for %1 subjects").arg(*written));
    setProgress(100);
    setLamp(7, Lamp::Green);
}

bool DatabaseCheck::run()
{
    // Each run starts from a fresh state and report, so run() can be called again.
    state_ = State{};
    report_ = Report{};
    blocked_ = false;
    state_.running = true;
    log(QStringLiteral("data folder %1").arg(folder_.path()));
    QString why;
    const auto where = mainDatabaseLocation(folder_, &why);
    // An empty location means the configured address was refused; onServer_ is false then.
    // blocked_ is set, so stepFiles stops at its blocked check with lamp 1 failed and
    // stepConnections opens nothing.
    onServer_ = where && where->onServer;
    report_.server = onServer_ ? where->display() : QString();
    if (onServer_)
        log(QStringLiteral("main database on %1 (chosen by %2)")
                .arg(report_.server, where->chosenBy));
    if (!where) {
        // An address that cannot be used is not replaced by the local file:
        // the practice would work on two databases without noticing. The
        // message names the address, not a missing driver.
        message(serverAddressRefusedText(), why);
        notReady();
        blocked_ = true;
    }
    // The order is required: files are prepared before the databases are opened, and conversion
    // needs the open main database.
    stepFiles();
    stepConnections();
    stepConversion();
    state_.running = false;
    log(state_.ready ? QStringLiteral("ready") : QStringLiteral("not ready"));
    Q_EMIT finished(state_.ready);
    return state_.ready;
}

bool installDeliveredFiles(const DataFolder& folder, const QString& sourceDir, QStringList* copied,
                           QString* error)
{
    if (!folder.ensureExists()) {
        if (error)
            *error = QStringLiteral("cannot create the data folder %1").arg(folder.path());
        return false;
    }
    // A failed copy does not stop the others. The returned flag turns false, and error holds the
    // last failure.
    bool ok = true;
    for (const char* f : deliveredFiles) {
        const QString n = name(f);
        // A file already in the folder is skipped. A delivered file missing from the source folder
        // is skipped without error.
        if (folder.exists(n))
            continue;
        const QString src = DataFolder(sourceDir).file(n);
        if (!QFile::exists(src))
            continue;
        const QString dst = QDir(folder.path()).filePath(n);
        if (!QFile::copy(src, dst)) {
            ok = false;
            if (error)
                *error = QStringLiteral("cannot copy %1 to %2").arg(src, dst);
            continue;
        }
        makePrivate(dst);
        if (copied)
            *copied << n;
    }
    return ok;
}

QString findDeliveredFolder()
{
    QStringList candidates;
    // Candidates in order: the VYRA_SHARE_DIR variable, the compiled share directory, share/vyra
    // beside the program, and the build data directory. The program's directory is asked for only
    // when an application object exists.
    candidates << qEnvironmentVariable("VYRA_SHARE_DIR") << QStringLiteral(VYRA_SHARE_DIR);
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vyra");
    candidates << QStringLiteral(VYRA_BUILD_DATA_DIR);
    // The first candidate that holds the template wins, returned as an absolute path.
    for (const QString& c : candidates)
        if (!c.isEmpty() && DataFolder(c).exists(name(FileNames::Template)))
            return QDir(c).absolutePath();
    return {};
}

} // namespace vyra
