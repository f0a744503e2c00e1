// vyra-jet-reader FILE [TABLE]: reads a Jet 4 file for the program, in a
// process of its own (see JetChild). Without TABLE it writes the catalog,
// with it the table's rows, to standard output.
#include "store/jetfile.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.size() > 3)
        return 2;
    return vyra::store::runJetReader(args[1], args.value(2), 1);
}
