#pragma once

// The start-up database check as a widget-free object: it
// performs the five steps and reports lamps, label, status line, progress
// and messages through signals and a state struct, so that the status window
// only displays them and a command-line run can print them.

#include "core/datafolder.h"
#include "core/messagekind.h"
#include "store/conversion.h"

#include <QDate>
#include <QObject>

#include <array>
#include <functional>

namespace vyra {

class DatabaseCheck : public QObject
{
    Q_OBJECT

public:
    enum class Lamp
    {
        Dark,
        Yellow,
        Green,
        Failed
    };
    Q_ENUM(Lamp)

    struct State
    {
        std::array<Lamp, 7> lamps{}; // lamp 1 is lamps[0]
        QString label;
        QString status;
        int progress = 0;
        bool ready = true;
        bool running = false;
    };

    // What the check did, for the command line and the tests.
    struct Report
    {
        QStringList steps;    // one line per thing done, in order
        QStringList messages; // the texts shown to the operator
        QString legacyFile;   // the older file that was converted, if any
        store::FileFormat legacyFormat = store::FileFormat::Missing;
        bool converted = false;
        bool alreadyConverted = false;
        store::ConversionCounts counts;
        QString backupFile;
        int preMeaWritten = -1;
        bool quickChecked = false; // the last program had not ended cleanly
        QStringList tightened;     // files other users could read, now private
        QString server;            // the server of the main database, if it lives on one
    };

    // The message texts (kind 6).
    static QString templateMissingText();
    static QString openFailedText();
    // The configured server address cannot be used (a password in it, an
    // unknown keyword).
    static QString serverAddressRefusedText();
    static QString serverOpenFailedText();
    static QString conversionFailedText();
    static QString readOnlyFolderText();
    static QString foreignMainText();
    static QString notAFileText(const QString& fileName);
    static QString damagedMainText();

    explicit DatabaseCheck(const DataFolder& folder, QObject* parent = nullptr);

    // The folder of the delivered files ("EkSpa_60.mdb", "vyraTw.mdb",
    // "vyraMTW.mdb"); missing ones are copied from it first. Empty: none.
    void setDeliveredFolder(const QString& dir) { delivered_ = dir; }
    // The date of the backup name (default: today).
    void setToday(const QDate& d) { today_ = d; }
    // Called between rows so that a window stays responsive.
    void setEventPump(std::function<void()> pump) { pump_ = std::move(pump); }
    // Test hook, passed to the conversion (see ConversionCallbacks::stage).
    void setStageHook(std::function<void(const QString&)> hook) { stage_ = std::move(hook); }

    // Runs the check once. The three connections stay open when it ends
    // (CloseDatabases closes them). Returns the ready flag.
    bool run();

    const State& state() const { return state_; }
    const Report& report() const { return report_; }

Q_SIGNALS:
    void lampChanged(int lamp, vyra::DatabaseCheck::Lamp state); // lamp 1 to 7
    void labelChanged(const QString& text);
    void statusChanged(const QString& text);
    void progressChanged(int percent);
    // A message for the message dialog , kind 6 unless said.
    void messageRequested(vyra::MessageKind kind, const QString& text);
    void stepLogged(const QString& line);
    void finished(bool ready);

private:
    void setLamp(int lamp, Lamp s);
    void setLabel(const QString& t);
    void setStatus(const QString& t);
    void setProgress(int p);
    void message(const QString& text, const QString& detail = {});
    void log(const QString& line);
    void notReady() { state_.ready = false; }

    bool moveFile(const QString& from, const QString& to);
    bool copyFile(const QString& from, const QString& to);
    void stepFiles();
    void stepConnections();
    void stepConversion();
    void stepPreMea();
    QString writeProblem(const QString& context) const;

    DataFolder folder_;
    QString delivered_;
    QDate today_;
    std::function<void()> pump_;
    std::function<void(const QString&)> stage_;
    State state_;
    Report report_;
    bool blocked_ = false;  // a step found a file it must not touch
    bool onServer_ = false; // the main database lives on a server
};

// Copies the delivered files that are missing from the data folder (names
// matched without regard to letter case) out of `sourceDir`, writable.
// Returns the names copied; false with a message when one cannot be copied.
bool installDeliveredFiles(const DataFolder& folder, const QString& sourceDir,
                           QStringList* copied = nullptr, QString* error = nullptr);
// Where the delivered files are: $VYRA_SHARE_DIR, the installed share
// directory, share/vyra beside the program, the build tree. First that holds
// "EkSpa_60.mdb"; empty when none.
QString findDeliveredFolder();

} // namespace vyra
