#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace vyra {

// What starting an external function comes down to.
struct LaunchPlan
{
    enum Kind
    {
        Nothing,
        Program,
        Document
    };
    Kind kind = Nothing;
    QString program;
    QStringList arguments; // the parameter text split as a shell would
    QString document;      // a document, folder or web address
};

// Works out the launch of a program path and parameter text. A path of the
// form "X:..." carried over from a Windows installation that does not exist
// is looked for on the drive letters C to Q in turn; when none exists the
// program is not started. Other paths stand as they are. A program path
// that is not an executable program (a document, a folder, a web address,
// or a program of another system such as "winword.exe") is opened with the
// desktop's handler instead. The parameter is never run through a shell.
LaunchPlan planLaunch(const QString& program, const QString& parameter,
                      const std::function<bool(const QString&)>& fileExists,
                      const std::function<bool(const QString&)>& isProgram = {});

// True for a text that names an address ("https://...", "mailto:...",
// "www...") rather than a file.
bool isAddress(const QString& text);

// Carries out a plan. Tests install a recorder in place of the system's.
class Launcher
{
public:
    virtual ~Launcher() = default;
    // False when the program could not be started or no handler took the
    // document.
    virtual bool start(const LaunchPlan& plan) = 0;
    virtual bool fileExists(const QString& path) const;
    // An executable file, or a bare name found on the search path.
    virtual bool isProgram(const QString& path) const;

    // The launcher in use; the system's one unless a test replaced it.
    static Launcher& current();
    static void setCurrent(Launcher* launcher); // nullptr restores the system's
};

// Starts an external program or opens a document, folder or address with the
// desktop's default handler, like a double click: it does not wait for the
// program. False, with the message to show in `failure`, when nothing could
// be started (an empty path and parameter start nothing and are no failure).
bool LaunchExternal(const QString& program, const QString& parameter, QString* failure = nullptr);

} // namespace vyra
