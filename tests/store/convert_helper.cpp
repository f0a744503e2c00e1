// Runs the start-up check on a data folder and kills itself at a stage of
// the conversion, as a power failure or a killed process would.

#include "core/datafolder.h"
#include "store/startupcheck.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString stage = QString::fromLocal8Bit(argv[2]);
    vyra::DatabaseCheck check{vyra::DataFolder(QString::fromLocal8Bit(argv[1]))};
    check.setStageHook([&](const QString& s) {
        if (s == stage)
            std::raise(SIGKILL);
    });
    check.run();
    return 0;
}
