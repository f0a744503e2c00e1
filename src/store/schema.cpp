/*
 * Defines every table of the three database kinds as TableDef values, built once by the make
 * functions and handed out through static accessors, and turns them into CREATE TABLE text per
 * backend. Each kind has numbered migrations. ensureSchema compares the version stored in
 * VyraSchema with the last migration's number and refuses newer files and files holding tables of
 * their own. It runs each missing migration in its own transaction that also rewrites the stored
 * version, then checks that every defined table and field exists. The subject sort expressions and
 * their index names are kept in step here.
 */
#include "store/schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace vyra::store {

namespace {

using F = FieldType;

// Text is the only type whose size is carried; the other helpers pass 0, which createTableSql and
// checkTextSize read as no limit.
FieldDef text(const char* n, int size)
{
    return {QString::fromLatin1(n), F::Text, size};
}
FieldDef memo(const char* n)
{
    return {QString::fromLatin1(n), F::Memo, 0};
}
FieldDef yesNo(const char* n)
{
    return {QString::fromLatin1(n), F::YesNo, 0};
}
FieldDef dateTime(const char* n)
{
    return {QString::fromLatin1(n), F::DateTime, 0};
}
FieldDef dbl(const char* n)
{
    return {QString::fromLatin1(n), F::Double, 0};
}
FieldDef lng(const char* n)
{
    return {QString::fromLatin1(n), F::Long, 0};
}
// Every table using autoKey names its key MKEY; EKMTDB instead holds a plain Long MKEY, which
// fieldNames(false) keeps and createTableSql makes the primary key.
FieldDef autoKey()
{
    return {QStringLiteral("MKEY"), F::AutoNumber, 0};
}
FieldDef binary(const char* n)
{
    return {QString::fromLatin1(n), F::Binary, 0};
}

// EkCust has no AutoNumber field, so fieldNames returns the same list with or without the key.
TableDef makeEkCust()
{
    return {QStringLiteral("EkCust"),
            {text("CustNo", 15), text("Name", 50), yesNo("Sex"), dateTime("DBirth"),
             text("Addr", 100), text("Tel", 30), text("Tel2", 30), text("Tel3", 30),
             text("EMail", 50), text("BType", 20), dbl("Height"), dbl("Weight"), memo("Memo"),
             text("CustCat", 20), text("CustFG", 20), yesNo("PrtFG"), dateTime("PreMea")}};
}

// `simulated`: the layout since measurements on the simulated instrument are
// marked; the first layout lacks the field and a later step adds it.
TableDef makeEkData(bool simulated)
{
    // Built field by field so the order is fixed: four leading fields, EK1 to EK24, five trailing
    // ones, then Simulated, which makes 33 fields or 34 with it. Migration 3 appends Simulated by
    // ALTER TABLE, so it lands last in a migrated table just as here; ekData() uses the true form,
    // which is the layout after all migrations.
    TableDef t{QStringLiteral("EkData"),
               {autoKey(), text("CustNo", 15), dateTime("EkDate"), yesNo("EkVota")}};
    for (int i = 1; i <= 24; ++i)
        t.fields.push_back({QStringLiteral("EK%1").arg(i), F::Double, 0});
    t.fields.push_back(memo("MEMO1"));
    t.fields.push_back(memo("MEMO2"));
    t.fields.push_back(text("AutoKey", 50));
    t.fields.push_back(text("STD", 200));
    t.fields.push_back(yesNo("PrtFG"));
    // Taken on the simulated instrument: never a measurement of a person.
    if (simulated)
        t.fields.push_back(yesNo("Simulated"));
    return t;
}

TableDef makeEkPro(bool library)
{
    // ProScrp1-4, ProPrg1-4 and ProParm1-4 follow the eight fixed fields, then ProGrp, for 21
    // fields; the library form adds ProMed1-3 and ProHel1-5 for 29.
    TableDef t{QStringLiteral("EkPro"),
               {autoKey(), text("ProNo", 12), text("ProName", 24), memo("ProData"),
                binary("ProPict"), yesNo("ProScal"), yesNo("PrtFG"), text("ProFN", 50)}};
    for (const char* base : {"ProScrp", "ProPrg", "ProParm"})
        for (int i = 1; i <= 4; ++i)
            t.fields.push_back({QString::fromLatin1(base) + QString::number(i), F::Text, 150});
    t.fields.push_back(text("ProGrp", 60));
    if (library) {
        for (int i = 1; i <= 3; ++i)
            t.fields.push_back({QStringLiteral("ProMed%1").arg(i), F::Memo, 0});
        for (int i = 1; i <= 5; ++i)
            t.fields.push_back({QStringLiteral("ProHel%1").arg(i), F::Memo, 0});
    }
    return t;
}

TableDef makeEkPrDt()
{
    return {QStringLiteral("EkPrDt"),
            {autoKey(), text("ProNo", 12), text("ProSubN", 24), text("ProNote", 50),
             text("ProAnd", 30), text("ProCond", 30), lng("ProAGL"), lng("ProAGH"), dbl("ProEng"),
             yesNo("ProFlg"), yesNo("PrtFG")}};
}

TableDef makeEkProGP()
{
    return {QStringLiteral("EKProGP"),
            {autoKey(), text("ProGrp", 60), text("ProName", 60), text("ProAss1", 60),
             text("ProAss2", 60), text("ProDsc", 60), yesNo("ProFG1")}};
}

TableDef makeEkMtDb()
{
    // MKEY is a Long rather than autoKey(), so the column does not generate its values; the table
    // continues with 21 memo fields (DtEA1-5, DtPot1-3, DtMA1-3, DtMH1-5, DtML1-5) and ends with
    // the binary DtGpM.
    TableDef t{QStringLiteral("EKMTDB"), {lng("MKEY")}};
    auto add = [&](const char* base, int n) {
        for (int i = 1; i <= n; ++i)
            t.fields.push_back({QString::fromLatin1(base) + QString::number(i), F::Memo, 0});
    };
    add("DtEA", 5);
    add("DtPot", 3);
    add("DtMA", 3);
    add("DtMH", 5);
    add("DtML", 5);
    t.fields.push_back(binary("DtGpM"));
    return t;
}

// Builds one column clause per field in definition order, so a fresh table lists its columns in
// TableDef order. For example text("Name", 50) becomes the name, the backend's type for a
// 50-character text, then the backend's length check; yesNo fields get NOT NULL DEFAULT 0, so
// unset flags read as 0 and never as NULL.
QString createTableSql(const TableDef& t, dialect::Backend backend)
{
    QStringList cols;
    // EkCust has no key of its own; on the server its rows get a hidden one.
    if (t.name == QLatin1String("EkCust"))
        if (const QString id = dialect::rowIdentityColumn(backend); !id.isEmpty())
            cols << id;
    for (const FieldDef& f : t.fields) {
        if (f.type == F::AutoNumber) {
            cols << dialect::autonumberColumn(backend, f.name);
            continue;
        }
        QString c = f.name + QLatin1Char(' ') + dialect::columnType(backend, f.type, f.size);
        if (f.type == F::YesNo)
            c += QStringLiteral(" NOT NULL DEFAULT 0");
        if (t.name == QLatin1String("EKMTDB") && f.name == QLatin1String("MKEY"))
            c += QStringLiteral(" PRIMARY KEY");
        if (f.type == F::Text && f.size > 0)
            c += QLatin1Char(' ') + dialect::lengthCheck(f.name, f.size);
        cols << c;
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, cols.join(QStringLiteral(", ")));
}

// A numbered step: all its statements run in one transaction, after which the stored version
// equals version.
struct Migration
{
    int version;
    QStringList statements;
};

// One index per distinct sort expression: list columns 0 and 5 share the expressions of 1 and 4,
// so only ten columns are listed, and subjectSortIndex maps those two onto the same names.
QStringList sortIndexes(dialect::Backend backend)
{
    const std::pair<int, const char*> columns[] = {
        {1, "CustNo"}, {2, "Name"}, {3, "Sex"},   {4, "DBirth"}, {6, "PreMea"},
        {7, "Tel"},    {8, "Addr"}, {9, "EMail"}, {10, "Tel2"},  {11, "Tel3"}};
    QStringList s;
    for (const auto& [col, field] : columns)
        s << dialect::createSortIndexSql(backend, subjectSortIndex(col), subjectSortExpression(col),
                                         QString::fromLatin1(field));
    return s;
}

// The backend only shapes the SQL text; currentSchemaVersion calls this with the default just to
// read the last version number, which does not depend on the backend. Versions must rise in list
// order, since ensureSchemaLocked runs them in that order and skips those at or below the stored
// one.
std::vector<Migration> migrations(DbKind kind, dialect::Backend backend = dialect::Backend::SQLite)
{
    std::vector<Migration> m;
    switch (kind) {
    case DbKind::Main: {
        QStringList v1{createTableSql(ekCust(), backend),
                       createTableSql(makeEkData(false), backend),
                       createTableSql(ekPro(), backend),
                       createTableSql(ekPrDt(), backend),
                       createTableSql(ekProGP(), backend),
                       QStringLiteral("CREATE INDEX EkProB ON EkPro (ProNo)"),
                       QStringLiteral("CREATE INDEX ProGrp ON EKProGP (ProGrp)"),
                       QStringLiteral("CREATE INDEX EkPrDt_ProNo ON EkPrDt (ProNo)"),
                       QStringLiteral("CREATE INDEX EkData_CustDate ON EkData (CustNo, EkDate)"),
                       QStringLiteral("CREATE INDEX EkCust_CustNo ON EkCust (CustNo)")};
        v1 << sortIndexes(backend);
        // The conversions that reached this database, so that a conversion
        // whose commit landed but whose file move did not is not repeated.
        v1 << QStringLiteral("CREATE TABLE VyraConversion (Fingerprint VARCHAR(200) NOT NULL, "
                             "SourceName VARCHAR(255), Converted DOUBLE PRECISION)");
        m.push_back({1, v1});
        // Measurements are matched to their subject by the trimmed number,
        // letter case ignored; these indexes serve that comparison.
        m.push_back(
            {2,
             {QStringLiteral(
                  "CREATE INDEX EkData_CustKey ON EkData ((lower(trim(CustNo))), EkDate)"),
              QStringLiteral("CREATE INDEX EkCust_CustKey ON EkCust ((lower(trim(CustNo))))")}});
        // Measurements taken on the simulated instrument say so; every
        // measurement stored before was taken on an instrument or typed in.
        m.push_back(
            {3,
             {QStringLiteral("ALTER TABLE EkData ADD COLUMN Simulated %1 NOT NULL DEFAULT 0")
                  .arg(dialect::columnType(backend, F::YesNo, 0))}});
        break;
    }
    case DbKind::Advice:
        // The other kinds stop at version 1, so currentSchemaVersion is 1 for them and 3 for Main.
        m.push_back({1, {createTableSql(ekMtDb(), backend)}});
        break;
    case DbKind::ProgramLibrary:
        m.push_back({1,
                     {createTableSql(ekProLibrary(), backend), createTableSql(ekPrDt(), backend),
                      QStringLiteral("CREATE INDEX EkProB ON EkPro (ProNo)"),
                      QStringLiteral("CREATE INDEX EkPrDt_ProNo ON EkPrDt (ProNo)")}});
        break;
    }
    return m;
}

// The name under which the engine lists a table (the server folds names
// that were not quoted to lower case); empty when there is none.
QString storedTableName(const QSqlDatabase& db, const QString& name)
{
    // The first case-insensitive match in db.tables() wins.
    for (const QString& t : db.tables())
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    return {};
}

bool hasTable(const QSqlDatabase& db, const QString& name)
{
    return !storedTableName(db, name).isEmpty();
}

} // namespace

// Returns the first field whose name matches without regard to case, or null; checkTextSize treats
// null as no constraint.
const FieldDef* TableDef::field(const QString& fieldName) const
{
    for (const FieldDef& f : fields)
        if (f.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// With withKey false only AutoNumber fields are dropped, so EKMTDB's Long MKEY stays.
QStringList TableDef::fieldNames(bool withKey) const
{
    QStringList names;
    for (const FieldDef& f : fields)
        if (withKey || f.type != FieldType::AutoNumber)
            names << f.name;
    return names;
}

const TableDef& ekCust()
{
    // Function-local statics build each definition once on first use; the references stay valid
    // for the whole program, which tablesOf and findTable rely on when they return pointers.
    static const TableDef t = makeEkCust();
    return t;
}
const TableDef& ekData()
{
    static const TableDef t = makeEkData(true);
    return t;
}
const TableDef& ekPro()
{
    static const TableDef t = makeEkPro(false);
    return t;
}
const TableDef& ekProLibrary()
{
    static const TableDef t = makeEkPro(true);
    return t;
}
const TableDef& ekPrDt()
{
    static const TableDef t = makeEkPrDt();
    return t;
}
const TableDef& ekProGP()
{
    static const TableDef t = makeEkProGP();
    return t;
}
const TableDef& ekMtDb()
{
    static const TableDef t = makeEkMtDb();
    return t;
}

// VyraSchema and VyraConversion are not listed, so checkLayout and the older-generation test in
// ensureSchemaLocked ignore them.
std::vector<const TableDef*> tablesOf(DbKind kind)
{
    switch (kind) {
    case DbKind::Main:
        return {&ekCust(), &ekData(), &ekPro(), &ekPrDt(), &ekProGP()};
    case DbKind::Advice:
        return {&ekMtDb()};
    case DbKind::ProgramLibrary:
        return {&ekProLibrary(), &ekPrDt()};
    }
    return {};
}

const TableDef* findTable(DbKind kind, const QString& name)
{
    for (const TableDef* t : tablesOf(kind))
        if (t->name.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    return nullptr;
}

int currentSchemaVersion(DbKind kind)
{
    // Every kind's migration list has at least one entry, so back() has an element.
    return migrations(kind).back().version;
}

int storedSchemaVersion(const QSqlDatabase& db)
{
    if (!hasTable(db, QStringLiteral("VyraSchema")))
        return 0;
    QSqlQuery q(db);
    // max over an empty table yields NULL, which toInt turns into 0, so a VyraSchema without rows
    // counts like none; a failing query also gives 0.
    if (!q.exec(QStringLiteral("SELECT max(Version) FROM VyraSchema")) || !q.next())
        return 0;
    return q.value(0).toInt();
}

QSqlRecord tableRecord(const QSqlDatabase& db, const QString& table)
{
    const QString stored = storedTableName(db, table);
    return stored.isEmpty() ? QSqlRecord() : db.record(stored);
}

bool checkLayout(const QSqlDatabase& db, DbKind kind, QString* error)
{
    QStringList missing;
    for (const TableDef* t : tablesOf(kind)) {
        const QString stored = storedTableName(db, t->name);
        if (stored.isEmpty()) {
            missing << QStringLiteral("table %1").arg(t->name);
            continue;
        }
        const QSqlRecord rec = db.record(stored);
        for (const FieldDef& f : t->fields)
            if (rec.indexOf(f.name) < 0)
                missing << QStringLiteral("%1.%2").arg(t->name, f.name);
    }
    if (missing.isEmpty())
        return true;
    if (error)
        *error = QStringLiteral("missing in %1: %2")
                     .arg(db.databaseName(), missing.join(QStringLiteral(", ")));
    return false;
}

namespace {
bool ensureSchemaLocked(QSqlDatabase& db, DbKind kind, bool readOnly, QString* error);
}

bool ensureSchema(QSqlDatabase& db, DbKind kind, bool readOnly, QString* error)
{
    // Workstations that start together against one server take turns: the
    // first migrates, the others find the layout current.
    if (readOnly || dialect::backendOf(db) != dialect::Backend::PostgreSQL)
        return ensureSchemaLocked(db, kind, readOnly, error);
    // The lock is taken before the stored version is read, so a second workstation waiting here
    // reads the version the first committed and runs nothing. The lock is released once the locked
    // part returns, whatever its result.
    if (!dialect::lockSchema(db, error))
        return false;
    const bool ok = ensureSchemaLocked(db, kind, readOnly, error);
    dialect::unlockSchema(db);
    return ok;
}

namespace {
bool ensureSchemaLocked(QSqlDatabase& db, DbKind kind, bool readOnly, QString* error)
{
    const dialect::Backend backend = dialect::backendOf(db);
    const int stored = storedSchemaVersion(db);
    const int current = currentSchemaVersion(kind);
    // Example: a Main file at version 4 opened by this program, whose current version is 3, is
    // refused before anything is written.
    if (stored > current) {
        if (error)
            *error = QStringLiteral("%1 was written by a newer version of V.Y.R.A. (schema %2, "
                                    "this program knows %3)")
                         .arg(db.databaseName())
                         .arg(stored)
                         .arg(current);
        return false;
    }
    // A database with no VyraSchema, or with an empty one, reports 0; only then are the layout's
    // own table names looked for.
    if (stored == 0) {
        // Only an empty database gets a fresh layout; a file with tables of
        // its own is an older generation that conversion reads instead.
        for (const TableDef* t : tablesOf(kind))
            if (hasTable(db, t->name)) {
                if (error)
                    *error = QStringLiteral("%1 holds tables of an older generation; it must "
                                            "be converted")
                                 .arg(db.databaseName());
                return false;
            }
    }
    if (stored < current) {
        if (readOnly) {
            if (error)
                *error = QStringLiteral("%1 has schema version %2; %3 is needed")
                             .arg(db.databaseName())
                             .arg(stored)
                             .arg(current);
            return false;
        }
        // Example: stored 1 and current 3 runs migrations 2 and 3, each committed on its own; if 3
        // fails, the file stays at version 2 and the next call resumes at 3.
        for (const Migration& m : migrations(kind, backend)) {
            if (m.version <= stored)
                continue;
            if (!db.transaction()) {
                if (error)
                    *error = db.lastError().text();
                return false;
            }
            QSqlQuery q(db);
            QStringList statements = m.statements;
            // Version 1 creates the version table inside the same transaction, so a failed first
            // migration leaves no VyraSchema and the file still reads as version 0.
            if (m.version == 1)
                statements.prepend(
                    QStringLiteral("CREATE TABLE VyraSchema (Version INTEGER NOT NULL)"));
            // The version is rewritten in the same transaction as the step it records, and the
            // DELETE keeps the table at a single row.
            statements
                << QStringLiteral("DELETE FROM VyraSchema")
                << QStringLiteral("INSERT INTO VyraSchema (Version) VALUES (%1)").arg(m.version);
            for (const QString& s : statements) {
                if (!q.exec(s)) {
                    const QString why = q.lastError().text();
                    // The query is finished before the rollback, so no statement of this
                    // transaction is still active when it ends.
                    q.finish();
                    db.rollback();
                    if (error)
                        *error = QStringLiteral("schema migration %1 of %2 failed: %3 (%4)")
                                     .arg(m.version)
                                     .arg(db.databaseName(), why, s);
                    return false;
                }
            }
            q.finish();
            if (!db.commit()) {
                if (error)
                    *error = db.lastError().text();
                db.rollback();
                return false;
            }
        }
    }
    // Reached also when the file was already current, so every call that gets this far ends with
    // the presence check.
    return checkLayout(db, kind, error);
}
} // namespace

// Column 0 and unknown columns fall back to CustNo, and 4 and 5 share the birth date. Texts are
// lowered and NULL becomes empty; Sex, DBirth and PreMea use 0 for NULL.
QString subjectSortExpression(int column)
{
    auto textExpr = [](const char* f) {
        return QStringLiteral("coalesce(lower(%1), '')").arg(QLatin1String(f));
    };
    switch (column) {
    case 0:
    case 1:
        return textExpr("CustNo");
    case 2:
        return textExpr("Name");
    case 3:
        return QStringLiteral("coalesce(Sex, 0)");
    case 4:
    case 5:
        return QStringLiteral("coalesce(DBirth, 0)");
    case 6:
        return QStringLiteral("coalesce(PreMea, 0)");
    case 7:
        return textExpr("Tel");
    case 8:
        return textExpr("Addr");
    case 9:
        return textExpr("EMail");
    case 10:
        return textExpr("Tel2");
    case 11:
        return textExpr("Tel3");
    default:
        return textExpr("CustNo");
    }
}

// Mirrors the fallbacks of subjectSortExpression so that equal expressions get equal names: 0, 12
// or -1 give EkCust_Sort1, and 5 gives EkCust_Sort4; no index is named for 0 or 5.
QString subjectSortIndex(int column)
{
    if (column <= 1 || column > 11)
        column = 1;
    if (column == 5)
        column = 4;
    return QStringLiteral("EkCust_Sort%1").arg(column);
}

// Counts a surrogate pair as one character and a lone surrogate as one too: a Latin letter
// followed by one character outside the Basic Multilingual Plane has size 3 in UTF-16 but length
// 2.
int textLength(const QString& text)
{
    int n = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

std::optional<QString> checkTextSize(const TableDef& table, const QString& field,
                                     const QVariant& value)
{
    const FieldDef* f = table.field(field);
    // Unknown fields, non-text types, sizes of 0 and NULL values are not checked at all.
    if (!f || f->type != FieldType::Text || f->size <= 0 || value.isNull())
        return std::nullopt;
    const int n = textLength(value.toString());
    // Example: Name has size 50; a 50-character value passes, while a 51-character one returns
    // "EkCust.Name holds at most 50 characters; the value has 51".
    if (n <= f->size)
        return std::nullopt;
    return QStringLiteral("%1.%2 holds at most %3 characters; the value has %4")
        .arg(table.name, f->name)
        .arg(f->size)
        .arg(n);
}

} // namespace vyra::store
