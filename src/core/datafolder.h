#pragma once

#include <QString>
#include <QStringList>

namespace vyra {

// The folder that holds the settings file, the databases and the pictures.
// $XDG_DATA_HOME/torvix/vyra by default; VYRA_DATA_DIR or --data-dir DIR
// choose another.
class DataFolder
{
public:
    DataFolder() = default;
    explicit DataFolder(QString path) : path_(std::move(path)) {}

    // The folder chosen by the command line (--data-dir DIR or
    // --data-dir=DIR), else the environment, else the default.
    static DataFolder fromArguments(const QStringList& arguments);
    static QString defaultPath();

    const QString& path() const { return path_; }
    bool isEmpty() const { return path_.isEmpty(); }

    // Creates the folder when it does not exist. False when it cannot.
    bool ensureExists() const;

    // The path of `name` in the folder. An existing file whose name differs
    // only in letter case is found; otherwise the name as given.
    QString file(const QString& name) const;
    // As file(), inside a subfolder of the data folder ("Data").
    QString file(const QString& subfolder, const QString& name) const;
    bool exists(const QString& name) const;

    // Finds `name` in `folder` without regard to case; empty when absent.
    static QString findCaseInsensitive(const QString& folder, const QString& name);

private:
    QString path_;
};

} // namespace vyra
