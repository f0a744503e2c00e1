// vyra-mkdata: builds the delivered database files from the readable sources
// in data/, and large realistic databases for benchmarks.
//
//   vyra-mkdata template OUT
//   vyra-mkdata advice SOURCE.json OUT
//   vyra-mkdata illustrations OUTDIR
//   vyra-mkdata library SOURCE.json OUT
//   vyra-mkdata bigdb OUT [--subjects N] [--measurements N] [--seed N] [--legacy]
//
// The output is written to OUT.part first and renamed when complete.

#include "meridianillustration.h"
#include "store/generator.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

namespace {

// Returns an empty array and sets the error when the file cannot be opened, does not parse, or
// does not hold an array at its top level.
QJsonArray readArray(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path;
        return {};
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isArray()) {
        *error = QStringLiteral("%1: %2").arg(path, pe.errorString());
        return {};
    }
    return doc.array();
}

// Takes the value after "--name" and removes both words from args, so that the count of what is
// left can be checked afterwards: ["out.db", "--seed", "7"] gives 7 and leaves ["out.db"]. A
// missing flag, or a flag as the last word, returns the fallback and leaves args as it is; a value
// that is not a number gives 0.
int option(QStringList& args, const QString& name, int fallback)
{
    const int i = args.indexOf(QStringLiteral("--") + name);
    if (i < 0 || i + 1 >= args.size())
        return fallback;
    const int v = args.at(i + 1).toInt();
    args.remove(i, 2);
    return v;
}

// The meridian rows (1..12) carry their drawing, as base64 PNG in DtGpM.
QJsonArray withIllustrations(QJsonArray rows)
{
    // rows is a copy, and assigning to the reference v writes the changed object back into it.
    for (auto&& v : rows) {
        QJsonObject o = v.toObject();
        const int m = o.value(QStringLiteral("MKEY")).toInt();
        // A row that already carries a drawing keeps it; a row without MKEY reads as 0 and is
        // skipped.
        if (m >= 1 && m <= 12 && !o.contains(QStringLiteral("DtGpM"))) {
            o.insert(QStringLiteral("DtGpM"),
                     QString::fromLatin1(vyra::illustrations::meridianPng(m).toBase64()));
            v = o;
        }
    }
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    // The drawings need fonts but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 2) {
        err << "usage: vyra-mkdata template OUT | advice SRC OUT | library SRC OUT | illustrations "
               "OUTDIR | "
               "bigdb OUT [--subjects N] [--measurements N] [--seed N] [--legacy]\n";
        return 2;
    }
    const QString command = args.takeFirst();
    QString error;
    bool ok = false;
    QString out;
    // Illustrations are written straight into the folder and return here, skipping the .part file
    // and the rename.
    if (command == QLatin1String("illustrations") && args.size() == 1) {
        // The drawings as PNG files, for looking at them.
        const QDir dir(args[0]);
        QDir().mkpath(dir.path());
        for (int m = 1; m <= 12; ++m)
            if (!vyra::illustrations::drawMeridian(m).save(
                    dir.filePath(QStringLiteral("meridian%1.png").arg(m)))) {
                err << "vyra-mkdata: cannot write " << dir.path() << "\n";
                return 1;
            }
        return 0;
    }
    if (command == QLatin1String("template") && args.size() == 1) {
        out = args[0];
        ok = vyra::store::buildTemplate(out + QStringLiteral(".part"), &error);
    } else if ((command == QLatin1String("advice") || command == QLatin1String("library")) &&
               args.size() == 2) {
        out = args[1];
        QJsonArray rows = readArray(args[0], &error);
        if (command == QLatin1String("advice"))
            rows = withIllustrations(rows);
        // When reading fails, the error is already set and ok stays false, so the failure branch
        // below reports it.
        if (error.isEmpty())
            ok = command == QLatin1String("advice")
                     ? vyra::store::buildAdvice(out + QStringLiteral(".part"), rows, &error)
                     : vyra::store::buildLibrary(out + QStringLiteral(".part"), rows, &error);
    } else if (command == QLatin1String("bigdb")) {
        vyra::store::GeneratorOptions o;
        o.subjects = option(args, QStringLiteral("subjects"), o.subjects);
        o.measurements = option(args, QStringLiteral("measurements"), o.measurements);
        o.seed = quint32(option(args, QStringLiteral("seed"), int(o.seed)));
        // removeAll returns how many copies it removed, so "--legacy" may stand anywhere and more
        // than once.
        o.legacyLayout = args.removeAll(QStringLiteral("--legacy")) > 0;
        // After the options are removed, exactly one word must be left; an unknown flag or a flag
        // without a value also makes this count wrong.
        if (args.size() != 1) {
            err << "vyra-mkdata bigdb: one output file\n";
            return 2;
        }
        out = args[0];
        ok = vyra::store::generateDatabase(out + QStringLiteral(".part"), o, &error);
    } else {
        err << "vyra-mkdata: unknown command " << command << "\n";
        return 2;
    }
    if (!ok) {
        // A failed build leaves no partial .part file behind.
        QFile::remove(out + QStringLiteral(".part"));
        err << "vyra-mkdata: " << error << "\n";
        return 1;
    }
    // The old file is removed first because QFile::rename does not replace an existing file.
    QFile::remove(out);
    if (!QFile::rename(out + QStringLiteral(".part"), out)) {
        err << "vyra-mkdata: cannot write " << out << "\n";
        return 1;
    }
    return 0;
}
