#include "app/application.h"
#include "core/widgets/mainwindow.h"
#include "core/widgets/messagedialog.h"

#include <QApplication>
#include <QFont>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("torvix"));
    QApplication::setApplicationName(QStringLiteral("vyra"));
    QApplication::setApplicationVersion(QStringLiteral("6.5.0"));
    // Chinese is always drawn with Traditional Chinese glyph shapes.
    QFont font(QStringLiteral("Noto Sans CJK TC"));
    font.setPointSize(10);
    QApplication::setFont(font);

    QStringList args = QApplication::arguments();
    args.removeFirst();
    vyra::Application program(args);
    if (!program.ok()) {
        vyra::ShowMessageDialog(vyra::MessageKind::Error, program.error());
        return 1;
    }
    program.mainWindow().showMaximized();
    return app.exec();
}
