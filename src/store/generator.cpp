/*
 * Writes database files from scratch: the empty main template, the advice and program-library
 * files from parsed JSON, and synthetic main databases for tests and benchmarks. Each builder
 * opens its target through fresh(), which deletes any old file and turns bulk loading on, and
 * hands its result to finish(), which turns it off and releases the connection. The inserts run
 * inside an immediately invoked lambda holding one Transaction, so an early return on a bad row
 * still passes through finish. All builders share one connection name, so they must not run at the
 * same time.
 */
#include "store/generator.h"

#include "core/daynumber.h"
#include "core/textcodec.h"
#include "store/advicestore.h"
#include "store/connections.h"
#include "store/dialect.h"
#include "store/measurementstore.h"
#include "store/qualityscore.h"
#include "store/rowio.h"
#include "store/schema.h"

#include <QFile>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <random>

namespace vyra::store {

namespace {

// finish() removes this connection, so one builder must end before the next begins.
const QString Conn = QStringLiteral("VyraGenerator");

// Opens a fresh file at `path` (an existing one is replaced).
QSqlDatabase fresh(const QString& path, QString* error)
{
    // Deleting first means no stale tables or rows survive; the result of remove is ignored, so a
    // missing file is not an error.
    QFile::remove(path);
    QSqlDatabase db = openRawFile(path, Conn, false, error);
    if (db.isValid())
        dialect::setBulkLoad(db, true);
    return db;
}

// Returns ok unchanged, so callers can write return finish(db, result). The local handle is reset
// before closeConnection because Qt keeps a connection in use while any QSqlDatabase copy of it
// lives. An invalid db from a failed fresh() is accepted too.
bool finish(QSqlDatabase& db, bool ok)
{
    if (db.isValid()) {
        dialect::setBulkLoad(db, false);
        db.close();
    }
    db = QSqlDatabase();
    closeConnection(Conn);
    return ok;
}

QString text(const QJsonValue& v)
{
    // A JSON array of strings is one multi-line text joined with CRLF: ["a","b"] becomes "a\r\nb".
    // Other values go through toString, so numbers and null give an empty string.
    if (v.isArray()) {
        QStringList lines;
        for (const auto& l : v.toArray())
            lines << l.toString();
        return lines.join(QStringLiteral("\r\n"));
    }
    return v.toString();
}

// Always returns false, so a failure can be written as return fail(error, why).
bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

bool buildTemplate(const QString& path, QString* error)
{
    QSqlDatabase db = fresh(path, error);
    if (!db.isValid())
        return false;
    return finish(db, ensureSchema(db, DbKind::Main, false, error));
}

bool buildAdvice(const QString& path, const QJsonArray& rows, QString* error)
{
    QSqlDatabase db = fresh(path, error);
    if (!db.isValid() || !ensureSchema(db, DbKind::Advice, false, error))
        return finish(db, false);
    return finish(db, [&] {
        // One placeholder per advice field, so bind index i is the i-th name of fieldNames.
        const QStringList fields = ekMtDb().fieldNames();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO EKMTDB (%1) VALUES (%2)")
                      .arg(fields.join(QStringLiteral(", ")),
                           QStringList(int(fields.size()), QStringLiteral("?"))
                               .join(QStringLiteral(", "))));
        Transaction tx(db);
        for (const auto& r : rows) {
            const QJsonObject o = r.toObject();
            for (int i = 0; i < fields.size(); ++i) {
                const QString& f = fields[i];
                // MKEY is read as an integer; a missing key binds 0.
                if (f == QLatin1String("MKEY")) {
                    q.bindValue(i, o.value(f).toInt());
                } else if (f == QLatin1String("DtGpM")) {
                    // The picture, when the row carries one, as base64.
                    const QByteArray picture =
                        QByteArray::fromBase64(o.value(f).toString().toLatin1());
                    // A missing or empty picture is stored as a typed null BLOB, not as an empty
                    // byte array.
                    q.bindValue(i, picture.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>())
                                                     : QVariant(picture));
                } else {
                    const QString plain = text(o.value(f));
                    // Each line is checked on its own; the first line that cannot be encoded as
                    // Big5 aborts the whole build, and the message names the row's MKEY, the field
                    // and the line.
                    for (const QString& line : plain.split(QStringLiteral("\r\n")))
                        if (!Big5::canEncode(line))
                            return (
                                fail(error, QStringLiteral("advice row %1, %2: \"%3\" is not Big5")
                                                .arg(o.value(QStringLiteral("MKEY")).toInt())
                                                .arg(f, line)));
                    // The database keeps the text as encipherAdviceText returns it, not as read
                    // from the JSON.
                    const QString stored = encipherAdviceText(plain);
                    q.bindValue(i, stored);
                }
            }
            if (!q.exec())
                return (fail(error, q.lastError().text()));
        }
        // Succeeds only if the commit works; otherwise the transaction's error text becomes the
        // error.
        return tx.commit() || fail(error, tx.error());
    }());
}

bool buildLibrary(const QString& path, const QJsonArray& programs, QString* error)
{
    QSqlDatabase db = fresh(path, error);
    if (!db.isValid() || !ensureSchema(db, DbKind::ProgramLibrary, false, error))
        return finish(db, false);
    return finish(db, [&] {
        Transaction tx(db);
        // The names from fieldNames(false) are the columns written, with placeholders in the same
        // order.
        const QStringList fields = ekProLibrary().fieldNames(false);
        QSqlQuery p(db);
        p.prepare(QStringLiteral("INSERT INTO EkPro (%1) VALUES (%2)")
                      .arg(fields.join(QStringLiteral(", ")),
                           QStringList(int(fields.size()), QStringLiteral("?"))
                               .join(QStringLiteral(", "))));
        QSqlQuery c(db);
        c.prepare(
            QStringLiteral("INSERT INTO EkPrDt (ProNo, ProSubN, ProNote, ProAnd, ProCond, ProAGL, "
                           "ProAGH, ProEng, ProFlg, PrtFG) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"));
        for (const auto& v : programs) {
            const QJsonObject o = v.toObject();
            for (int i = 0; i < fields.size(); ++i) {
                const QString& f = fields[i];
                // The field definition picks the binding: YesNo becomes 1 or 0, Binary is always a
                // null BLOB whatever the JSON holds, and every other type is bound as text.
                const FieldDef* def = ekProLibrary().field(f);
                if (def->type == FieldType::YesNo)
                    p.bindValue(i, o.value(f).toBool() ? 1 : 0);
                else if (def->type == FieldType::Binary)
                    p.bindValue(i, QVariant(QMetaType::fromType<QByteArray>()));
                else {
                    const QString t = text(o.value(f));
                    // A message from checkTextSize ends the build with that message as the error.
                    if (auto e = checkTextSize(ekProLibrary(), f, t))
                        return (fail(error, *e));
                    p.bindValue(i, t);
                }
            }
            if (!p.exec())
                return (fail(error, p.lastError().text()));
            // Conditions sit inside their program in the JSON and are tied to it only through the
            // parent's ProNo, bound again for each condition.
            for (const auto& cv : o.value(QStringLiteral("conditions")).toArray()) {
                const QJsonObject co = cv.toObject();
                c.bindValue(0, o.value(QStringLiteral("ProNo")).toString());
                c.bindValue(1, co.value(QStringLiteral("ProSubN")).toString());
                c.bindValue(2, co.value(QStringLiteral("ProNote")).toString());
                c.bindValue(3, co.value(QStringLiteral("ProAnd")).toString());
                c.bindValue(4, co.value(QStringLiteral("ProCond")).toString());
                c.bindValue(5, co.value(QStringLiteral("ProAGL")).toInt());
                c.bindValue(6, co.value(QStringLiteral("ProAGH")).toInt());
                c.bindValue(7, co.value(QStringLiteral("ProEng")).toDouble());
                c.bindValue(8, co.value(QStringLiteral("ProFlg")).toBool() ? 1 : 0);
                if (!c.exec())
                    return (fail(error, c.lastError().text()));
            }
        }
        return tx.commit() || fail(error, tx.error());
    }());
}

namespace {

// Pools of surname, given-name, city and road pieces; pick combines them into synthetic names and
// addresses.
const char16_t* const Surnames[] = {u"陳", u"林", u"黃", u"張", u"李", u"王", u"吳",
                                    u"劉", u"蔡", u"楊", u"許", u"鄭", u"謝", u"郭",
                                    u"洪", u"曾", u"邱", u"廖", u"賴", u"周"};
const char16_t* const Given[] = {u"志明", u"淑芬", u"俊傑", u"美玲", u"建宏", u"雅婷", u"家豪",
                                 u"怡君", u"宗翰", u"佩珊", u"冠宇", u"惠如", u"承恩", u"欣怡",
                                 u"文雄", u"秀英", u"柏翰", u"靜宜", u"明哲", u"玉蘭"};
const char16_t* const Cities[] = {u"臺北市大安區", u"新北市板橋區", u"臺中市西屯區",
                                  u"高雄市苓雅區", u"臺南市東區",   u"桃園市中壢區",
                                  u"新竹市東區",   u"嘉義市西區"};
const char16_t* const Roads[] = {u"中山路",   u"民生路", u"復興南路",
                                 u"忠孝東路", u"成功路", u"和平路"};

QString pick(std::mt19937& rng, const char16_t* const* list, size_t n)
{
    // Draws an index uniformly from 0 to n - 1; n must be at least 1.
    return QString::fromUtf16(list[std::uniform_int_distribution<size_t>(0, n - 1)(rng)]);
}

bool createLegacyTables(QSqlDatabase& db, QString* error)
{
    // The 24 measurement column definitions EK1 to EK24.
    QStringList ek;
    for (int i = 1; i <= 24; ++i)
        ek << QStringLiteral("EK%1 DOUBLE PRECISION").arg(i);
    // These tables are made with plain SQL, not ensureSchema; the first statement that fails stops
    // the creation and its error text is returned.
    const QStringList sql = {
        QStringLiteral(
            "CREATE TABLE EkCust (CustNo VARCHAR(15), Name VARCHAR(50), Sex SMALLINT, DBirth "
            "DOUBLE PRECISION, "
            "Addr VARCHAR(100), Tel VARCHAR(30), Tel2 VARCHAR(30), Tel3 VARCHAR(30), EMail "
            "VARCHAR(50), "
            "BType VARCHAR(20), Height DOUBLE PRECISION, Weight DOUBLE PRECISION, Memo TEXT, "
            "CustCat VARCHAR(20), CustFG VARCHAR(20), PrtFG SMALLINT)"),
        QStringLiteral(
            "CREATE TABLE EkData (MKEY INTEGER PRIMARY KEY AUTOINCREMENT, CustNo VARCHAR(15), "
            "EkDate DOUBLE PRECISION, EkVota SMALLINT, %1, MEMO1 TEXT, MEMO2 TEXT, AutoKey "
            "VARCHAR(50), "
            "PrtFG SMALLINT)")
            .arg(ek.join(QStringLiteral(", "))),
        QStringLiteral(
            "CREATE TABLE EkPro (MKEY INTEGER PRIMARY KEY AUTOINCREMENT, ProNo VARCHAR(12), "
            "ProName VARCHAR(24), ProData TEXT, ProPict BLOB, ProScal SMALLINT, PrtFG SMALLINT)"),
        QStringLiteral(
            "CREATE TABLE EkPrDt (MKEY INTEGER PRIMARY KEY AUTOINCREMENT, ProNo VARCHAR(12), "
            "ProSubN VARCHAR(24), ProNote VARCHAR(50), ProAnd VARCHAR(30), ProCond VARCHAR(30), "
            "ProEng DOUBLE PRECISION)"),
    };
    QSqlQuery q(db);
    for (const QString& s : sql)
        if (!q.exec(s))
            return fail(error, q.lastError().text());
    return true;
}

} // namespace

bool generateDatabase(const QString& path, const GeneratorOptions& o, QString* error)
{
    QSqlDatabase db = fresh(path, error);
    if (!db.isValid())
        return finish(db, false);
    if (o.legacyLayout ? !createLegacyTables(db, error)
                       : !ensureSchema(db, DbKind::Main, false, error))
        return finish(db, false);
    return finish(db, [&] {
        // Every random value comes from this one generator, so a seed gives the same file only
        // while the order of draws below stays unchanged.
        std::mt19937 rng(o.seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        Transaction tx(db);
        {
            QSqlQuery q(db);
            q.prepare(QStringLiteral(
                "INSERT INTO EkCust (CustNo, Name, Sex, DBirth, Addr, Tel, Tel2, Tel3, EMail, "
                "BType, Height, Weight, Memo, CustCat, CustFG, PrtFG) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"));
            // Birthdays lie between these two day numbers.
            const double from = DayNumber::fromDate(QDate(1940, 1, 1));
            const double to = DayNumber::fromDate(QDate(2010, 12, 31));
            for (int i = 0; i < o.subjects; ++i) {
                // About 48 percent of subjects are male (Sex 1).
                const bool male = unit(rng) < 0.48;
                // Customer numbers are A plus the 1-based index in six digits: index 0 becomes
                // A000001. Measurements name their subject in the same form.
                q.bindValue(0, QStringLiteral("A%1").arg(i + 1, 6, 10, QLatin1Char('0')));
                q.bindValue(1, pick(rng, Surnames, std::size(Surnames)) +
                                   pick(rng, Given, std::size(Given)));
                q.bindValue(2, male ? 1 : 0);
                // About 3 percent get 0.0, an unknown birthday, and the rest a whole day number in
                // the range; the first draw decides which, the second picks the day.
                q.bindValue(3, unit(rng) < 0.03 ? 0.0 : std::floor(from + unit(rng) * (to - from)));
                q.bindValue(4, pick(rng, Cities, std::size(Cities)) +
                                   pick(rng, Roads, std::size(Roads)) +
                                   QStringLiteral("%1號%2樓")
                                       .arg(1 + int(unit(rng) * 400))
                                       .arg(1 + int(unit(rng) * 12)));
                // Landline numbers take the form 0N-NNNN-NNNN; the smallest draws give
                // 02-2000-1000.
                q.bindValue(5, QStringLiteral("0%1-%2-%3")
                                   .arg(2 + int(unit(rng) * 7))
                                   .arg(2000 + int(unit(rng) * 7999))
                                   .arg(1000 + int(unit(rng) * 8999)));
                // About 70 percent get a mobile number 09NN-NNNNNN, the rest an empty string.
                q.bindValue(6, unit(rng) < 0.7 ? QStringLiteral("09%1-%2")
                                                     .arg(10 + int(unit(rng) * 89))
                                                     .arg(100000 + int(unit(rng) * 899999))
                                               : QString());
                q.bindValue(7, QString());
                q.bindValue(8, unit(rng) < 0.4 ? QStringLiteral("user%1@example.com.tw").arg(i + 1)
                                               : QString());
                // BType, CustCat and CustFG are bound as null values of string type.
                q.bindValue(9, QVariant(QMetaType::fromType<QString>()));
                // Height from 150 to 190 and weight from 45 to 90, unrounded.
                q.bindValue(10, 150 + unit(rng) * 40);
                q.bindValue(11, 45 + unit(rng) * 45);
                q.bindValue(12, unit(rng) < 0.2 ? QStringLiteral("主訴：肩頸痠痛，睡眠品質不佳。")
                                                : QString());
                q.bindValue(13, QVariant(QMetaType::fromType<QString>()));
                q.bindValue(14, QVariant(QMetaType::fromType<QString>()));
                if (!q.exec())
                    return (fail(error, q.lastError().text()));
            }
        }
        {
            // Measurements in time order, each for a random subject.
            const double from = DayNumber::fromDate(QDate(2003, 1, 1));
            const double to = DayNumber::fromDate(QDate(2025, 12, 31));
            // A negative measurement count is treated as zero.
            std::vector<double> dates(size_t(std::max(0, o.measurements)));
            // Each date is a whole day in the range plus a time from 08:00 to before 19:00 as a
            // day fraction: 8 * 3600 seconds gives 0.3333, the largest draws come near 19 / 24 =
            // 0.7917.
            for (double& d : dates)
                d = std::floor(from + unit(rng) * (to - from)) +
                    (8 * 3600 + std::floor(unit(rng) * 11 * 3600)) / 86400.0;
            // Sorting makes the rows go into EkData in time order.
            std::sort(dates.begin(), dates.end());
            // This order fixes the bind indices below: 0 CustNo, 1 EkDate, 2 EkVota, 3 to 26 EK1
            // to EK24, 27 MEMO1, 28 PrtFG and, only in the current layout, 29 STD.
            QStringList cols = {QStringLiteral("CustNo"), QStringLiteral("EkDate"),
                                QStringLiteral("EkVota")};
            for (int i = 1; i <= 24; ++i)
                cols << QStringLiteral("EK%1").arg(i);
            cols << QStringLiteral("MEMO1") << QStringLiteral("PrtFG");
            if (!o.legacyLayout)
                cols << QStringLiteral("STD");
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO EkData (%1) VALUES (%2)")
                          .arg(cols.join(QStringLiteral(", ")),
                               QStringList(int(cols.size()), QStringLiteral("?"))
                                   .join(QStringLiteral(", "))));
            // max(1, ...) keeps the distribution valid when subjects is 0; measurements then name
            // A000001, which has no EkCust row.
            std::uniform_int_distribution<int> who(1, std::max(1, o.subjects));
            std::normal_distribution<double> value(55.0, 18.0);
            for (double d : dates) {
                q.bindValue(0, QStringLiteral("A%1").arg(who(rng), 6, 10, QLatin1Char('0')));
                q.bindValue(1, d);
                q.bindValue(2, unit(rng) < 0.1 ? 1 : 0);
                std::array<double, 24> scores{};
                for (int i = 0; i < 24; ++i) {
                    // Values are normal around 55 with spread 18, clamped to 1..200 and rounded to
                    // one decimal: a draw of 212.37 is stored as 200.0.
                    q.bindValue(3 + i, std::round(std::clamp(value(rng), 1.0, 200.0) * 10) / 10);
                    // Scores run from 0.0 to 100.0 in steps of 0.1 and go into STD only in the
                    // current layout, but they are drawn for both layouts, so the draw sequence is
                    // the same either way.
                    scores[size_t(i)] = std::round(unit(rng) * 1000) / 10;
                }
                q.bindValue(27, QString());
                q.bindValue(28, 0);
                if (!o.legacyLayout)
                    q.bindValue(29, QualityScoreText::encode(scores).text);
                if (!q.exec())
                    return (fail(error, q.lastError().text()));
            }
        }
        {
            QSqlQuery p(db);
            p.prepare(QStringLiteral("INSERT INTO EkPro (ProNo, ProName, ProData, ProScal, PrtFG) "
                                     "VALUES (?, ?, ?, 0, 0)"));
            QSqlQuery c(db);
            c.prepare(QStringLiteral("INSERT INTO EkPrDt (ProNo, ProSubN, ProNote, ProAnd, "
                                     "ProCond, ProEng) VALUES (?, ?, ?, ?, ?, 0)"));
            for (int i = 0; i < o.programs; ++i) {
                // Program numbers are P plus the 1-based index in four digits: P0001.
                const QString no = QStringLiteral("P%1").arg(i + 1, 4, 10, QLatin1Char('0'));
                p.bindValue(0, no);
                p.bindValue(1, QStringLiteral("自訂療程%1").arg(i + 1));
                p.bindValue(2, QStringLiteral("療程說明"));
                if (!p.exec())
                    return (fail(error, p.lastError().text()));
                for (int k = 0; k < 3; ++k) {
                    // Each condition is 24 '0' characters with one position from 5 to 16 set:
                    // position 5 + (i + k) % 12 gets '1' for k 0 and 2 and '2' for k 1. For i = 0,
                    // k = 1 position 6 becomes '2'.
                    QString cond(24, QLatin1Char('0'));
                    cond[5 + (i + k) % 12] = QLatin1Char('1' + k % 2);
                    c.bindValue(0, no);
                    c.bindValue(1, QStringLiteral("條件%1").arg(k + 1));
                    c.bindValue(2, QString());
                    c.bindValue(3, QString(24, QLatin1Char('0')));
                    c.bindValue(4, cond);
                    if (!c.exec())
                        return (fail(error, c.lastError().text()));
                }
            }
        }
        // PreMea is recomputed only after the commit, over the stored rows, and only for the
        // current layout.
        if (!tx.commit())
            return (fail(error, tx.error()));
        if (!o.legacyLayout && !recomputeAllPreMea(db, error))
            return false;
        if (!o.legacyLayout)
            QSqlQuery(db).exec(QStringLiteral("ANALYZE")); // statistics for the planner
        return true;
    }());
}

} // namespace vyra::store
