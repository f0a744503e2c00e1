#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace vyra {

// What starting an external function comes down to.
struct LaunchPlan
{
    enum Kind { Nothing, Program, Document };
    Kind kind = Nothing;
    QString program;
    QStringList arguments; // the parameter text split as a shell would
    QString document;      // a document, folder or web address
};

// Works out the launch of a program path and parameter text. A path of the
// form "X:..." carried over from a Windows installation that does not exist
// is looked for on the drive letters C to Q in turn; when none exists the
// program is not started. Other paths stand as they are. The parameter is
// never run through a shell.
LaunchPlan planLaunch(const QString& program, const QString& parameter,
                      const std::function<bool(const QString&)>& fileExists);

// Carries out a plan. Tests install a recorder in place of the system's.
class Launcher
{
public:
    virtual ~Launcher() = default;
    virtual void start(const LaunchPlan& plan) = 0;
    virtual bool fileExists(const QString& path) const;

    // The launcher in use; the system's one unless a test replaced it.
    static Launcher& current();
    static void setCurrent(Launcher* launcher); // nullptr restores the system's
};

// Starts an external program or opens a document with the desktop's default
// handler. Neither waits nor reports success, like a double click.
void LaunchExternal(const QString& program, const QString& parameter);

} // namespace vyra
