#include "core/launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace vyra {

namespace {

// Returns the path to use, or a null string when a drive path exists on none
// of the drives.
QString driveSearch(const QString& path, const std::function<bool(const QString&)>& exists)
{
    const int colon = int(path.indexOf(QLatin1Char(':'))) + 1; // counted from 1
    if ((colon != 2 && colon != 3) || exists(path))
        return path;
    QString probe = path;
    for (char letter = 'C'; letter <= 'Q'; ++letter) {
        probe[colon - 2] = QLatin1Char(letter);
        if (exists(probe))
            return probe;
    }
    return QString();
}

// Splits a parameter text into arguments the way a POSIX shell splits words:
// blanks separate, single quotes keep everything, double quotes keep all but
// backslash escapes, a backslash outside quotes takes the next character as
// it is. Nothing is expanded or run.
QStringList splitArguments(const QString& text)
{
    QStringList out;
    QString word;
    bool inWord = false;
    enum { Plain, Single, Double } state = Plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (state == Single) {
            if (c == QLatin1Char('\''))
                state = Plain;
            else
                word += c;
        } else if (state == Double) {
            if (c == QLatin1Char('"'))
                state = Plain;
            else if (c == QLatin1Char('\\') && i + 1 < text.size() &&
                     QStringLiteral("\"\\$`").contains(text[i + 1]))
                word += text[++i];
            else
                word += c;
        } else if (c.isSpace()) {
            if (inWord)
                out << word;
            word.clear();
            inWord = false;
        } else {
            inWord = true;
            if (c == QLatin1Char('\''))
                state = Single;
            else if (c == QLatin1Char('"'))
                state = Double;
            else if (c == QLatin1Char('\\') && i + 1 < text.size())
                word += text[++i];
            else
                word += c;
        }
    }
    if (inWord)
        out << word;
    return out;
}

bool isDrivePath(const QString& path)
{
    const int colon = int(path.indexOf(QLatin1Char(':'))) + 1;
    return colon == 2 || colon == 3;
}

class SystemLauncher final : public Launcher
{
public:
    void start(const LaunchPlan& plan) override
    {
        if (plan.kind == LaunchPlan::Program)
            QProcess::startDetached(plan.program, plan.arguments);
        else if (plan.kind == LaunchPlan::Document)
            QDesktopServices::openUrl(QUrl::fromUserInput(plan.document, QString(), QUrl::AssumeLocalFile));
    }
};

Launcher* currentLauncher = nullptr;

} // namespace

bool Launcher::fileExists(const QString& path) const { return QFileInfo::exists(path); }

Launcher& Launcher::current()
{
    static SystemLauncher system;
    return currentLauncher ? *currentLauncher : system;
}

void Launcher::setCurrent(Launcher* launcher) { currentLauncher = launcher; }

LaunchPlan planLaunch(const QString& program, const QString& parameter,
                      const std::function<bool(const QString&)>& fileExists)
{
    LaunchPlan plan;
    QString path = program;
    if (!path.isEmpty() && isDrivePath(path)) {
        path = driveSearch(path, fileExists);
        if (path.isNull())
            return plan;
    }
    QString param = parameter;
    if (isDrivePath(param)) {
        const QString found = driveSearch(param, fileExists);
        if (!found.isNull())
            param = found;
    }
    path = path.trimmed();
    param = param.trimmed();
    if (!path.isEmpty()) {
        plan.kind = LaunchPlan::Program;
        plan.program = path;
        plan.arguments = splitArguments(param);
    } else if (!param.isEmpty()) {
        plan.kind = LaunchPlan::Document;
        plan.document = param;
    }
    return plan;
}

void LaunchExternal(const QString& program, const QString& parameter)
{
    Launcher& l = Launcher::current();
    const LaunchPlan plan = planLaunch(program, parameter, [&l](const QString& p) { return l.fileExists(p); });
    if (plan.kind != LaunchPlan::Nothing)
        l.start(plan);
}

} // namespace vyra
