/*
 * Reads and writes expert programs (EkPro rows), their conditions (EkPrDt rows, tied to a program
 * only by equal ProNo text) and the program groups (EKProGP), always with bound values on the
 * given connection. All program reads go through queryPrograms, which picks the EkPro column list
 * from the live table, maps columns by name and can attach each program's conditions. Every write
 * first checks text lengths against the schema and returns TooLong before any SQL runs. The
 * changes that touch more than one row (insertProgram, deleteProgram, storeConditionAndPhoto) open
 * a Transaction and reach commit only after every statement has succeeded.
 */
#include "store/programstore.h"

#include "store/dialect.h"
#include "store/rowio.h"
#include "store/schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <map>

namespace vyra {

using namespace store;

namespace {

StoreStatus dbError(const QString& text)
{
    return StoreStatus::failure(StoreStatus::DatabaseError, text);
}

// The record tableRecord returns for the table lists the columns that actually exist in the
// connected database; indexOf gives -1 for an absent name.
bool hasField(const QSqlDatabase& db, const QString& table, const QString& field)
{
    return tableRecord(db, table).indexOf(field) >= 0;
}

// A table with the ProMed1 column is read with the ekProLibrary() list, otherwise with the ekPro()
// list, so one binary reads both table layouts.
QStringList programFields(const QSqlDatabase& db)
{
    QStringList f = ekPro().fieldNames();
    if (hasField(db, QStringLiteral("EkPro"), QStringLiteral("ProMed1")))
        f = ekProLibrary().fieldNames();
    return f;
}

ExpertProgram readProgram(const QSqlQuery& q, const QSqlRecord& r)
{
    // Looks values up by column name in `r`, so the SELECT column order does not matter. An absent
    // column gives an invalid QVariant, which converts to 0, false or an empty text; for example,
    // without ProMed1 all three ProMed entries stay empty.
    auto v = [&](const QString& name) {
        const int i = r.indexOf(name);
        return i >= 0 ? q.value(i) : QVariant();
    };
    ExpertProgram p;
    p.MKEY = v(QStringLiteral("MKEY")).toInt();
    p.ProNo = v(QStringLiteral("ProNo")).toString();
    p.ProName = v(QStringLiteral("ProName")).toString();
    p.ProData = v(QStringLiteral("ProData")).toString();
    p.ProPict = v(QStringLiteral("ProPict")).toByteArray();
    p.ProScal = v(QStringLiteral("ProScal")).toInt() != 0;
    p.PrtFG = v(QStringLiteral("PrtFG")).toInt() != 0;
    p.ProFN = v(QStringLiteral("ProFN")).toString();
    // Column suffixes count from 1 while the arrays count from 0, so ProScrp1 goes to ProScrp[0]
    // and ProScrp4 to ProScrp[3].
    for (int i = 0; i < 4; ++i) {
        p.ProScrp[size_t(i)] = v(QStringLiteral("ProScrp%1").arg(i + 1)).toString();
        p.ProPrg[size_t(i)] = v(QStringLiteral("ProPrg%1").arg(i + 1)).toString();
        p.ProParm[size_t(i)] = v(QStringLiteral("ProParm%1").arg(i + 1)).toString();
    }
    p.ProGrp = v(QStringLiteral("ProGrp")).toString();
    for (int i = 0; i < 3; ++i)
        p.ProMed[size_t(i)] = v(QStringLiteral("ProMed%1").arg(i + 1)).toString();
    for (int i = 0; i < 5; ++i)
        p.ProHel[size_t(i)] = v(QStringLiteral("ProHel%1").arg(i + 1)).toString();
    return p;
}

// Reads by position rather than by name, so the indices 0 to 10 must follow the order of
// conditionColumns.
ProgramCondition readCondition(const QSqlQuery& q)
{
    ProgramCondition c;
    c.MKEY = q.value(0).toInt();
    c.ProNo = q.value(1).toString();
    c.ProSubN = q.value(2).toString();
    c.ProNote = q.value(3).toString();
    c.ProAnd = q.value(4).toString();
    c.ProCond = q.value(5).toString();
    c.ProAGL = q.value(6).toInt();
    c.ProAGH = q.value(7).toInt();
    c.ProEng = q.value(8).toDouble();
    c.ProFlg = q.value(9).toInt() != 0;
    c.PrtFG = q.value(10).toInt() != 0;
    return c;
}

const QString conditionColumns = QStringLiteral(
    "MKEY, ProNo, ProSubN, ProNote, ProAnd, ProCond, ProAGL, ProAGH, ProEng, ProFlg, PrtFG");

// `where` is spliced into the SQL text and its values are bound from `binds` in order. A failed
// program query returns an empty vector, which the caller cannot tell apart from finding no rows.
std::vector<ExpertProgram> queryPrograms(const QSqlDatabase& db, const QString& where,
                                         const QVariantList& binds, bool withConditions)
{
    std::vector<ExpertProgram> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM EkPro %2 ORDER BY ProNo, MKEY")
                  .arg(programFields(db).join(QStringLiteral(", ")), where));
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec())
        return out;
    const QSqlRecord r = q.record();
    while (q.next())
        out.push_back(readProgram(q, r));
    if (!withConditions || out.empty())
        return out;
    // Each program gets its conditions in MKEY order, because the query sorts by MKEY and a
    // multimap keeps equal keys in insertion order.
    std::multimap<QString, ProgramCondition> byNo;
    QSqlQuery c(db);
    c.setForwardOnly(true);
    // With one program only its own conditions are read. With several, the whole EkPrDt table is
    // read in a single query and sorted out in memory, instead of running one query per program.
    if (out.size() == 1) {
        c.prepare(QStringLiteral("SELECT %1 FROM EkPrDt WHERE ProNo = ? ORDER BY MKEY")
                      .arg(conditionColumns));
        c.addBindValue(out.front().ProNo);
    } else {
        c.prepare(QStringLiteral("SELECT %1 FROM EkPrDt ORDER BY MKEY").arg(conditionColumns));
    }
    // If the condition query fails, the programs are still returned, just with empty condition
    // lists.
    if (c.exec())
        while (c.next()) {
            ProgramCondition pc = readCondition(c);
            byNo.emplace(pc.ProNo, std::move(pc));
        }
    // Conditions are matched to programs by exact ProNo text. A condition whose number belongs to
    // no loaded program is dropped, and two programs with the same ProNo would each get a copy of
    // the same conditions.
    for (ExpertProgram& p : out) {
        auto [b, e] = byNo.equal_range(p.ProNo);
        for (auto it = b; it != e; ++it)
            p.conditions.push_back(it->second);
    }
    return out;
}

// Binds 19 values in the order of programWritableFields: 6 single fields, then the four ProScrp,
// four ProPrg and four ProParm entries, then ProGrp. insertProgram and updateProgram both depend
// on this order. An empty photo is bound as a typed null QByteArray rather than as an empty value.
void bindProgramFields(QSqlQuery& q, const ExpertProgram& p)
{
    q.addBindValue(p.ProName);
    q.addBindValue(p.ProData);
    q.addBindValue(p.ProPict.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>())
                                       : QVariant(p.ProPict));
    q.addBindValue(p.ProScal ? 1 : 0);
    q.addBindValue(p.PrtFG ? 1 : 0);
    q.addBindValue(p.ProFN);
    for (const auto* arr : {&p.ProScrp, &p.ProPrg, &p.ProParm})
        for (const QString& s : *arr)
            q.addBindValue(s);
    q.addBindValue(p.ProGrp);
}

// The number of names here must equal the 19 placeholders that insertProgram repeats, and
// updateProgram splits this text on ", ". Adding a field therefore means changing this list,
// bindProgramFields and that count together.
const QString programWritableFields = QStringLiteral(
    "ProName, ProData, ProPict, ProScal, PrtFG, ProFN, ProScrp1, ProScrp2, ProScrp3, ProScrp4, "
    "ProPrg1, ProPrg2, ProPrg3, ProPrg4, ProParm1, ProParm2, ProParm3, ProParm4, ProGrp");

// Returns the first text that is too long, as TooLong with checkTextSize's message. The array
// fields are checked by index, so the order is ProScrp1, ProPrg1, ProParm1, then ProScrp2, and so
// on.
std::optional<StoreStatus> checkProgramSizes(const ExpertProgram& p)
{
    auto check = [&](const char* f, const QString& v) -> std::optional<StoreStatus> {
        if (auto e = checkTextSize(ekPro(), QString::fromLatin1(f), v))
            return StoreStatus::failure(StoreStatus::TooLong, *e);
        return std::nullopt;
    };
    if (auto e = check("ProNo", p.ProNo))
        return e;
    if (auto e = check("ProName", p.ProName))
        return e;
    if (auto e = check("ProFN", p.ProFN))
        return e;
    if (auto e = check("ProGrp", p.ProGrp))
        return e;
    for (int i = 0; i < 4; ++i)
        for (const auto& [base, arr] :
             {std::pair{"ProScrp", &p.ProScrp}, {"ProPrg", &p.ProPrg}, {"ProParm", &p.ProParm}})
            if (auto e = checkTextSize(ekPro(), QString::fromLatin1(base) + QString::number(i + 1),
                                       (*arr)[size_t(i)]))
                return StoreStatus::failure(StoreStatus::TooLong, *e);
    return std::nullopt;
}

std::optional<StoreStatus> checkConditionSizes(const ProgramCondition& c)
{
    const std::pair<const char*, const QString*> texts[] = {{"ProNo", &c.ProNo},
                                                            {"ProSubN", &c.ProSubN},
                                                            {"ProNote", &c.ProNote},
                                                            {"ProAnd", &c.ProAnd},
                                                            {"ProCond", &c.ProCond}};
    for (const auto& [f, v] : texts)
        if (auto e = checkTextSize(ekPrDt(), QString::fromLatin1(f), *v))
            return StoreStatus::failure(StoreStatus::TooLong, *e);
    return std::nullopt;
}

// The order here must match conditionWritableFields and the SET list in updateConditionRow. Flags
// are stored as 1 or 0.
void bindConditionFields(QSqlQuery& q, const ProgramCondition& c)
{
    q.addBindValue(c.ProNo);
    q.addBindValue(c.ProSubN);
    q.addBindValue(c.ProNote);
    q.addBindValue(c.ProAnd);
    q.addBindValue(c.ProCond);
    q.addBindValue(c.ProAGL);
    q.addBindValue(c.ProAGH);
    q.addBindValue(c.ProEng);
    q.addBindValue(c.ProFlg ? 1 : 0);
    q.addBindValue(c.PrtFG ? 1 : 0);
}

const QString conditionWritableFields = QStringLiteral(
    "ProNo, ProSubN, ProNote, ProAnd, ProCond, ProAGL, ProAGH, ProEng, ProFlg, PrtFG");

// insertSqlForKey adapts the INSERT to the backend so that execInsertReturningKey can return the
// new MKEY. `c.MKEY` is set only after the insert succeeds.
StoreStatus insertConditionRow(const QSqlDatabase& db, ProgramCondition& c)
{
    if (auto e = checkConditionSizes(c))
        return *e;
    QSqlQuery q(db);
    q.prepare(dialect::insertSqlForKey(
        dialect::backendOf(db),
        QStringLiteral("INSERT INTO EkPrDt (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(conditionWritableFields),
        QStringLiteral("MKEY")));
    bindConditionFields(q, c);
    QString error;
    const auto key = dialect::execInsertReturningKey(q, QStringLiteral("MKEY"), &error);
    if (!key)
        return dbError(error);
    c.MKEY = int(*key);
    return StoreStatus::ok();
}

StoreStatus updateConditionRow(const QSqlDatabase& db, const ProgramCondition& c)
{
    if (auto e = checkConditionSizes(c))
        return *e;
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("UPDATE EkPrDt SET ProNo = ?, ProSubN = ?, ProNote = ?, ProAnd = ?, "
                       "ProCond = ?, ProAGL = ?, ProAGH = ?, ProEng = ?, ProFlg = ?, PrtFG = ? "
                       "WHERE MKEY = ?"));
    bindConditionFields(q, c);
    q.addBindValue(c.MKEY);
    if (!q.exec())
        return dbError(q.lastError().text());
    // No row with this MKEY is reported as NotFound rather than as success.
    if (q.numRowsAffected() == 0)
        return StoreStatus::failure(StoreStatus::NotFound,
                                    QStringLiteral("condition %1 not found").arg(c.MKEY));
    return StoreStatus::ok();
}

} // namespace

// Every program, ordered by ProNo then MKEY, each with its conditions.
std::vector<ExpertProgram> loadPrograms(const QSqlDatabase& db)
{
    return queryPrograms(db, {}, {}, true);
}

std::optional<ExpertProgram> loadProgram(const QSqlDatabase& db, int mkey)
{
    auto v = queryPrograms(db, QStringLiteral("WHERE MKEY = ?"), {mkey}, true);
    if (v.empty())
        return std::nullopt;
    return v.front();
}

// Compares the engine's lower() of the stored number with dialect::fold of the trimmed input. The
// first query skips conditions; only the first match is then reloaded by key with its conditions.
std::optional<ExpertProgram> findProgramByNo(const QSqlDatabase& db, const QString& proNo)
{
    auto v = queryPrograms(db, QStringLiteral("WHERE lower(ProNo) = ?"),
                           {dialect::fold(proNo.trimmed())}, false);
    if (v.empty())
        return std::nullopt;
    return loadProgram(db, v.front().MKEY);
}

// Scans every program in ProNo order and compares trimmed names exactly, letter case included; the
// first match is loaded with its conditions. A failed read returns nullopt, just as no match does.
std::optional<ExpertProgram> findProgramByName(const QSqlDatabase& db, const QString& name)
{
    const QString wanted = name.trimmed();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT MKEY, ProName FROM EkPro ORDER BY ProNo, MKEY")))
        return std::nullopt;
    while (q.next())
        if (q.value(1).toString().trimmed() == wanted)
            return loadProgram(db, q.value(0).toInt());
    return std::nullopt;
}

// Returns 0 when the count cannot be read.
int countPrograms(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SELECT count(*) FROM EkPro")) && q.next())
        return q.value(0).toInt();
    return 0;
}

// Groups are ordered by ProGrp then MKEY, and a nonzero ProFG1 becomes true. A failed read returns
// an empty list.
std::vector<ProgramGroup> loadProgramGroups(const QSqlDatabase& db)
{
    std::vector<ProgramGroup> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT MKEY, ProGrp, ProName, ProAss1, ProAss2, ProDsc, ProFG1 "
                               "FROM EKProGP ORDER BY ProGrp, MKEY")))
        return out;
    while (q.next()) {
        ProgramGroup g;
        g.MKEY = q.value(0).toInt();
        g.ProGrp = q.value(1).toString();
        g.ProName = q.value(2).toString();
        g.ProAss1 = q.value(3).toString();
        g.ProAss2 = q.value(4).toString();
        g.ProDsc = q.value(5).toString();
        g.ProFG1 = q.value(6).toInt() != 0;
        out.push_back(g);
    }
    return out;
}

// Works on a copy, so `p` is unchanged after any failure. Only after the commit does it receive
// the trimmed number and the new MKEY.
StoreStatus insertProgram(const QSqlDatabase& db, ExpertProgram& p)
{
    ExpertProgram copy = p;
    copy.ProNo = copy.ProNo.trimmed();
    if (copy.ProNo.isEmpty())
        return StoreStatus::failure(StoreStatus::Invalid,
                                    QStringLiteral("the program number is empty"));
    if (auto e = checkProgramSizes(copy))
        return *e;
    Transaction tx(db);
    if (!tx.active())
        return dbError(tx.error());
    {
        // Two workstations adding one number take turns: the second sees
        // the first's program.
        QString why;
        if (!dialect::lockKey(db, dialect::LockSpace::ProgramNumber, dialect::fold(copy.ProNo),
                              &why))
            return dbError(why);
        // This duplicate check runs after the lock in the same transaction, so the check and the
        // insert see the same rows. It ignores letter case: "ab1" is refused when "AB1" exists,
        // and duplicateName holds the trimmed name of the first holder.
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "SELECT ProName FROM EkPro WHERE lower(ProNo) = ? ORDER BY ProNo, MKEY"));
        q.addBindValue(dialect::fold(copy.ProNo));
        if (!q.exec())
            return dbError(q.lastError().text());
        if (q.next()) {
            StoreStatus st = StoreStatus::failure(
                StoreStatus::Duplicate, QStringLiteral("program number %1 exists").arg(copy.ProNo));
            st.duplicateName = q.value(0).toString().trimmed();
            return st;
        }
    }
    QSqlQuery q(db);
    // Builds 20 placeholders: one "?" for ProNo plus 19 repeats of ", ?", bound as ProNo and then
    // the bindProgramFields values.
    q.prepare(dialect::insertSqlForKey(
        dialect::backendOf(db),
        QStringLiteral("INSERT INTO EkPro (ProNo, %1) VALUES (?%2)")
            .arg(programWritableFields, QStringLiteral(", ?").repeated(19)),
        QStringLiteral("MKEY")));
    q.addBindValue(copy.ProNo);
    bindProgramFields(q, copy);
    QString error;
    const auto key = dialect::execInsertReturningKey(q, QStringLiteral("MKEY"), &error);
    if (!key)
        return dbError(error);
    if (!tx.commit())
        return dbError(tx.error());
    p.ProNo = copy.ProNo;
    p.MKEY = int(*key);
    return StoreStatus::ok();
}

// Writes the 19 fields by MKEY in one statement. ProNo is never written, so the links to the
// program's conditions stay intact. The SET list is built from programWritableFields, giving
// "ProName = ?, ProData = ?, …" in the order of bindProgramFields.
StoreStatus updateProgram(const QSqlDatabase& db, const ExpertProgram& p)
{
    if (auto e = checkProgramSizes(p))
        return *e;
    QStringList sets;
    for (const QString& f : programWritableFields.split(QStringLiteral(", ")))
        sets << f + QStringLiteral(" = ?");
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("UPDATE EkPro SET %1 WHERE MKEY = ?").arg(sets.join(QStringLiteral(", "))));
    bindProgramFields(q, p);
    q.addBindValue(p.MKEY);
    if (!q.exec())
        return dbError(q.lastError().text());
    if (q.numRowsAffected() == 0)
        return StoreStatus::failure(StoreStatus::NotFound,
                                    QStringLiteral("program %1 not found").arg(p.MKEY));
    return StoreStatus::ok();
}

StoreStatus deleteProgram(const QSqlDatabase& db, int mkey)
{
    // The query outlives the transaction: after a refused statement the
    // server frees its prepared statement only once the transaction ended.
    QSqlQuery q(db);
    Transaction tx(db);
    if (!tx.active())
        return dbError(tx.error());
    // The number is read first because conditions link to a program by ProNo, not by key. A
    // missing program returns NotFound before anything is deleted.
    q.prepare(QStringLiteral("SELECT ProNo FROM EkPro WHERE MKEY = ?"));
    q.addBindValue(mkey);
    if (!q.exec())
        return dbError(q.lastError().text());
    if (!q.next())
        return StoreStatus::failure(StoreStatus::NotFound,
                                    QStringLiteral("program %1 not found").arg(mkey));
    const QString proNo = q.value(0).toString();
    // Releases the SELECT result before the same query object is prepared again.
    q.finish();
    // Conditions are deleted by exact ProNo text, before the program row, and the commit is
    // reached only after both deletes have succeeded.
    q.prepare(QStringLiteral("DELETE FROM EkPrDt WHERE ProNo = ?"));
    q.addBindValue(proNo);
    if (!q.exec())
        return dbError(q.lastError().text());
    q.prepare(QStringLiteral("DELETE FROM EkPro WHERE MKEY = ?"));
    q.addBindValue(mkey);
    if (!q.exec())
        return dbError(q.lastError().text());
    if (!tx.commit())
        return dbError(tx.error());
    return StoreStatus::ok();
}

// Unlike storeConditionAndPhoto, these three condition changes each run as one statement without a
// transaction.
StoreStatus insertCondition(const QSqlDatabase& db, ProgramCondition& c)
{
    return insertConditionRow(db, c);
}

StoreStatus updateCondition(const QSqlDatabase& db, const ProgramCondition& c)
{
    return updateConditionRow(db, c);
}

StoreStatus deleteCondition(const QSqlDatabase& db, int mkey)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM EkPrDt WHERE MKEY = ?"));
    q.addBindValue(mkey);
    if (!q.exec())
        return dbError(q.lastError().text());
    if (q.numRowsAffected() == 0)
        return StoreStatus::failure(StoreStatus::NotFound,
                                    QStringLiteral("condition %1 not found").arg(mkey));
    return StoreStatus::ok();
}

// Saves a condition and the program's ProScal and photo together in one transaction. Writing goes
// through a copy, so `c`, including a newly assigned MKEY, changes only after the commit.
StoreStatus storeConditionAndPhoto(const QSqlDatabase& db, ProgramCondition& c, int programMkey,
                                   bool proScal, const QByteArray& proPict)
{
    QSqlQuery q(db); // outlives the transaction, as in deleteProgram()
    Transaction tx(db);
    if (!tx.active())
        return dbError(tx.error());
    ProgramCondition copy = c;
    // An MKEY of 0 means a new row: insertConditionRow gives the copy its new key. Any other value
    // updates that row and returns NotFound when the row is gone.
    StoreStatus st = copy.MKEY == 0 ? insertConditionRow(db, copy) : updateConditionRow(db, copy);
    if (!st)
        return st;
    q.prepare(QStringLiteral("UPDATE EkPro SET ProScal = ?, ProPict = ? WHERE MKEY = ?"));
    q.addBindValue(proScal ? 1 : 0);
    q.addBindValue(proPict.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>())
                                     : QVariant(proPict));
    q.addBindValue(programMkey);
    if (!q.exec())
        return dbError(q.lastError().text());
    // A missing program returns NotFound after the condition was already written, but the commit
    // is never reached.
    if (q.numRowsAffected() == 0)
        return StoreStatus::failure(StoreStatus::NotFound,
                                    QStringLiteral("program %1 not found").arg(programMkey));
    if (!tx.commit())
        return dbError(tx.error());
    c = copy;
    return StoreStatus::ok();
}

} // namespace vyra
