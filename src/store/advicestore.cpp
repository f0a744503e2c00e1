/*
 * Reads rows of the EKMTDB table through Qt SQL into AdviceRow values, deciphering every text
 * column with the advice key as it is read. loadAdvice fetches one row by MKEY, and loadAllAdvice
 * fetches every row into a map keyed by MKEY. Both select the schema's column list and pass the
 * row to readRow. A text that fails to decipher is left empty, and its column name is noted in
 * undecipherable.
 */
#include "store/advicestore.h"

#include "core/linecipher.h"
#include "store/schema.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace vyra {

namespace {

// A stored text is one hexadecimal line, the whole text (line breaks
// included) enciphered at once. Texts stored as several hexadecimal lines
// joined with CR LF, one per text line, are read as well.
QString decipherText(const QString& stored, bool* ok)
{
    *ok = true;
    if (stored.isEmpty())
        return {};
    QStringList out;
    // Each CR LF part is deciphered on its own, so a one-line stored text gives a single part.
    const QStringList lines = stored.split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        if (line.isEmpty()) {
            // An empty part is kept as an empty line, so the join restores the original line
            // breaks.
            out << QString();
            continue;
        }
        auto plain = DecipherLine(line, CipherKeys::Advice);
        // One bad line fails the whole text: the result is empty and ok is false.
        if (!plain) {
            *ok = false;
            return {};
        }
        out << *plain;
    }
    return out.join(QStringLiteral("\r\n"));
}

AdviceRow readRow(const QSqlQuery& q, const QSqlRecord& r)
{
    AdviceRow a;
    a.MKEY = q.value(r.indexOf(QStringLiteral("MKEY"))).toInt();
    auto text = [&](const QString& name) {
        const int i = r.indexOf(name);
        // A column absent from the result gives an empty text and is not noted as undecipherable.
        if (i < 0)
            return QString();
        bool ok = true;
        QString plain = decipherText(q.value(i).toString(), &ok);
        if (!ok)
            a.undecipherable << name;
        return plain;
    };
    // Column names count from 1, so index 0 reads DtEA1 and index 4 reads DtEA5.
    for (int i = 0; i < 5; ++i)
        a.DtEA[size_t(i)] = text(QStringLiteral("DtEA%1").arg(i + 1));
    for (int i = 0; i < 3; ++i)
        a.DtPot[size_t(i)] = text(QStringLiteral("DtPot%1").arg(i + 1));
    for (int i = 0; i < 3; ++i)
        a.DtMA[size_t(i)] = text(QStringLiteral("DtMA%1").arg(i + 1));
    for (int i = 0; i < 5; ++i)
        a.DtMH[size_t(i)] = text(QStringLiteral("DtMH%1").arg(i + 1));
    for (int i = 0; i < 5; ++i)
        a.DtML[size_t(i)] = text(QStringLiteral("DtML%1").arg(i + 1));
    const int pic = r.indexOf(QStringLiteral("DtGpM"));
    if (pic >= 0)
        a.DtGpM = q.value(pic).toByteArray();
    return a;
}

} // namespace

QString encipherAdviceText(const QString& plain)
{
    if (plain.isEmpty())
        return {};
    // A text that cannot be enciphered yields an empty string, the same stored form as an empty
    // text.
    return EncipherLine(plain, CipherKeys::Advice).value_or(QString());
}

std::optional<AdviceRow> loadAdvice(const QSqlDatabase& db, int mkey)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM EKMTDB WHERE MKEY = ?")
                  .arg(store::ekMtDb().fieldNames().join(QStringLiteral(", "))));
    q.addBindValue(mkey);
    // A failed query and an unknown MKEY both give nullopt.
    if (!q.exec() || !q.next())
        return std::nullopt;
    return readRow(q, q.record());
}

std::map<int, AdviceRow> loadAllAdvice(const QSqlDatabase& db)
{
    std::map<int, AdviceRow> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM EKMTDB ORDER BY MKEY")
                    .arg(store::ekMtDb().fieldNames().join(QStringLiteral(", ")))))
        return out;
    const QSqlRecord r = q.record();
    while (q.next()) {
        AdviceRow a = readRow(q, r);
        // emplace keeps the first row if an MKEY repeats.
        out.emplace(a.MKEY, std::move(a));
    }
    return out;
}

} // namespace vyra
