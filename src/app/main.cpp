#include "core/datafolder.h"
#include "core/settings.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("torvix"));
    QApplication::setApplicationName(QStringLiteral("vyra"));
    // Chinese must always be drawn with Traditional Chinese glyph shapes.
    QFont font(QStringLiteral("Noto Sans CJK TC"));
    font.setPointSize(10);
    QApplication::setFont(font);

    const vyra::DataFolder folder = vyra::DataFolder::fromArguments(QApplication::arguments());
    vyra::Settings settings;
    QString error;
    if (!folder.ensureExists() || !settings.startup(folder.path(), &error)) {
        QMessageBox::critical(nullptr, QStringLiteral("V.Y.R.A."),
                              error.isEmpty() ? QStringLiteral("無法建立資料夾 ") + folder.path() : error);
    }

    QMainWindow window;
    window.setWindowTitle(settings.value(vyra::Settings::SystemTitle));
    auto* label = new QLabel(QStringLiteral("V.Y.R.A. 6.5.0"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(800, 500);
    window.show();
    return app.exec();
}
