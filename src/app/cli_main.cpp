#include "app/cli/commands.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("torvix"));
    QCoreApplication::setApplicationName(QStringLiteral("vyra"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const int rc = vyra::cli::run(args, {out, err});
    out.flush();
    err.flush();
    return rc;
}
