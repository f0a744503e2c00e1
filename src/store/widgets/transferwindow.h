#pragma once

// "檔案匯入/匯出作業": exports the expert programs and/or the subject records
// into a transfer file "EkTran.mdb" in a chosen folder, or imports one,
// appended or replacing. The work is done by the store's transfer
// operations; the window asks, shows the progress and the outcome.

#include "core/datafolder.h"

#include <QDialog>
#include <QSqlDatabase>

#include <functional>

class QCheckBox;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QProgressBar;
class QRadioButton;
class QSqlQueryModel;
class QStatusBar;
class QTabWidget;
class QTableView;
class QToolButton;
class QTreeView;

namespace vyra {

class TransferWindow : public QDialog
{
    Q_OBJECT
public:
    enum class Page
    {
        Export = 0,
        Import = 1
    };

    // `playSoundCue` plays the instrument's cues (1 before a question or an
    // empty-source caution, 2 before a failure); may be empty.
    TransferWindow(const DataFolder& folder, QSqlDatabase mainDb,
                   std::function<void(int)> playSoundCue, QWidget* parent = nullptr);
    ~TransferWindow() override;

    // The folders of the two trees (as the operator picks them in the tree).
    void setExportFolder(const QString& path);
    void setImportFolder(const QString& path);
    QString exportFolder() const { return exportFolder_; }
    QString importFolder() const { return importFolder_; }
    // The folder both trees start in (tests give a temporary one).
    static void setStartFolderForTests(const QString& path);

    void showPage(Page page);
    int progressPosition() const;

    // The tool buttons' actions.
    void runExport();
    void runImport();

private:
    QWidget* buildExportPage();
    QWidget* buildImportPage();
    QTreeView* folderTree(const QString& objectName, QFileSystemModel** model);
    void pageChanged();
    void refreshCounts();
    void updateCommands();
    void updateImportFiles();
    void setBusy(bool busy);
    void cue(int n) const;

    DataFolder folder_;
    QSqlDatabase db_;
    std::function<void(int)> playSoundCue_;
    QString exportFolder_;
    QString importFolder_;

    QToolButton* exportButton_ = nullptr;
    QToolButton* importButton_ = nullptr;
    QToolButton* exitButton_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QCheckBox* exportPrograms_ = nullptr;
    QCheckBox* exportRecords_ = nullptr;
    QLabel* programCount_ = nullptr;
    QLabel* subjectCount_ = nullptr;
    QTableView* programList_ = nullptr;
    QTableView* subjectList_ = nullptr;
    QSqlQueryModel* programModel_ = nullptr;
    QSqlQueryModel* subjectModel_ = nullptr;
    QTreeView* exportTree_ = nullptr;
    QFileSystemModel* exportModel_ = nullptr;
    QLabel* exportTarget_ = nullptr;
    QCheckBox* importPrograms_ = nullptr;
    QCheckBox* importRecords_ = nullptr;
    QRadioButton* append_ = nullptr;
    QRadioButton* replace_ = nullptr;
    QTreeView* importTree_ = nullptr;
    QFileSystemModel* importModel_ = nullptr;
    QListWidget* importFiles_ = nullptr;
    QLabel* importSource_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QStatusBar* status_ = nullptr;
    bool busy_ = false;
};

} // namespace vyra
