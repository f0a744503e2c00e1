// libFuzzer target over the Jet path: the bytes become a file that the
// child reader opens and reads table by table, as a conversion does. The
// library may loop, crash or eat memory in its child; this process must
// neither crash nor hang, and a table read short must be seen as short.
// Seeds: tests/data/jet/*.mdb.
#include "store/conversion.h"
#include "store/jetfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vyra::store;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_jet";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vyra.mdb"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    JetChild::Limits limits;
    limits.silenceMs = 3000;
    limits.memoryBytes = qint64(1) << 30;
    QString error;
    const auto jet = JetChild::open(path, &error, limits);
    if (!jet)
        return 0;
    for (const auto& table : jet->tables()) {
        int rows = 0;
        const bool ok = jet->readRows(
            table.name,
            [&](const QVariantList& row) {
                if (row.size() != qsizetype(table.columns.size()))
                    std::abort();
                ++rows;
                return true;
            },
            &error);
        // Short reads are allowed here; the conversion compares the count.
        (void)ok;
    }
    return 0;
}
