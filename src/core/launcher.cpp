#include "core/launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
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
    enum
    {
        Plain,
        Single,
        Double
    } state = Plain;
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

// The address or local file a document text stands for; an empty URL for a
// local file that does not exist.
QUrl documentUrl(const QString& document)
{
    if (isAddress(document)) {
        const QUrl url = QUrl::fromUserInput(document);
        return url.isValid() ? url : QUrl();
    }
    const QFileInfo file(document);
    if (!file.exists())
        return QUrl();
    return QUrl::fromLocalFile(file.absoluteFilePath());
}

class SystemLauncher final : public Launcher
{
public:
    bool start(const LaunchPlan& plan) override
    {
        if (plan.kind == LaunchPlan::Program)
            return QProcess::startDetached(plan.program, plan.arguments);
        if (plan.kind == LaunchPlan::Document) {
            const QUrl url = documentUrl(plan.document);
            return !url.isEmpty() && QDesktopServices::openUrl(url);
        }
        return false;
    }
};

Launcher* currentLauncher = nullptr;

} // namespace

bool isAddress(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return true;
    // "C:..." is a drive, not a scheme (the pattern asks for two letters).
    return scheme.match(t).hasMatch();
}

bool Launcher::fileExists(const QString& path) const
{
    return QFileInfo::exists(path);
}

bool Launcher::isProgram(const QString& path) const
{
    if (!path.contains(QLatin1Char('/'))) {
        const QString found = QStandardPaths::findExecutable(path);
        return !found.isEmpty();
    }
    const QFileInfo file(path);
    return file.isFile() && file.isExecutable();
}

Launcher& Launcher::current()
{
    static SystemLauncher system;
    return currentLauncher ? *currentLauncher : system;
}

void Launcher::setCurrent(Launcher* launcher)
{
    currentLauncher = launcher;
}

LaunchPlan planLaunch(const QString& program, const QString& parameter,
                      const std::function<bool(const QString&)>& fileExists,
                      const std::function<bool(const QString&)>& isProgram)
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
    if (!path.isEmpty() && (isAddress(path) || (isProgram && !isProgram(path)))) {
        plan.kind = LaunchPlan::Document;
        plan.document = path;
    } else if (!path.isEmpty()) {
        plan.kind = LaunchPlan::Program;
        plan.program = path;
        plan.arguments = splitArguments(param);
    } else if (!param.isEmpty()) {
        plan.kind = LaunchPlan::Document;
        plan.document = param;
    }
    return plan;
}

bool LaunchExternal(const QString& program, const QString& parameter, QString* failure)
{
    Launcher& l = Launcher::current();
    const LaunchPlan plan = planLaunch(
        program, parameter, [&l](const QString& p) { return l.fileExists(p); },
        [&l](const QString& p) { return l.isProgram(p); });
    bool started = true;
    QString what;
    switch (plan.kind) {
    case LaunchPlan::Nothing:
        // A drive path found on no drive; an empty path and parameter ask
        // for nothing.
        started = program.trimmed().isEmpty() && parameter.trimmed().isEmpty();
        what = program.trimmed();
        break;
    case LaunchPlan::Program:
        started = l.start(plan);
        what = plan.program;
        break;
    case LaunchPlan::Document:
        started = l.start(plan);
        what = plan.document;
        break;
    }
    if (!started && failure)
        *failure = QStringLiteral("無法開啟「%1」，請檢查程式或檔案的路徑。").arg(what);
    return started;
}

} // namespace vyra
