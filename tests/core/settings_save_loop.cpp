// Saves the settings file over and over with alternating values until it is
// killed; the settings test kills it at random moments.
#include "core/settings.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    vyra::Settings s;
    for (int i = 0;; ++i) {
        s.set(vyra::Settings::SystemTitle,
              i % 2 ? QStringLiteral("甲診所") : QStringLiteral("乙診所"));
        s.save(path);
        std::fputs("saved\n", stdout);
        std::fflush(stdout);
    }
}
