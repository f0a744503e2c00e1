#include "core/datafolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vyra {

QString DataFolder::defaultPath()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/torvix/vyra");
}

DataFolder DataFolder::fromArguments(const QStringList& arguments)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--data-dir") && i + 1 < arguments.size())
            return DataFolder(QDir::cleanPath(arguments[i + 1]));
        if (a.startsWith(QLatin1String("--data-dir=")))
            return DataFolder(QDir::cleanPath(a.mid(11)));
    }
    const QString env = qEnvironmentVariable("VYRA_DATA_DIR");
    if (!env.isEmpty())
        return DataFolder(QDir::cleanPath(env));
    return DataFolder(defaultPath());
}

bool DataFolder::ensureExists() const
{
    if (path_.isEmpty())
        return false;
    return QDir().mkpath(path_);
}

QString DataFolder::findCaseInsensitive(const QString& folder, const QString& name)
{
    const QString exact = folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(exact))
        return exact;
    QDir dir(folder);
    if (!dir.exists())
        return {};
    const QStringList entries = dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return folder + QLatin1Char('/') + e;
    return {};
}

QString DataFolder::file(const QString& name) const
{
    const QString found = findCaseInsensitive(path_, name);
    return found.isEmpty() ? path_ + QLatin1Char('/') + name : found;
}

QString DataFolder::file(const QString& subfolder, const QString& name) const
{
    QString sub = findCaseInsensitive(path_, subfolder);
    if (sub.isEmpty())
        sub = path_ + QLatin1Char('/') + subfolder;
    const QString found = findCaseInsensitive(sub, name);
    return found.isEmpty() ? sub + QLatin1Char('/') + name : found;
}

bool DataFolder::exists(const QString& name) const
{
    return !findCaseInsensitive(path_, name).isEmpty();
}

} // namespace vyra
