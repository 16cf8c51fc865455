// TVornMainForm: the framework's main window, built from the design
// resources/MainForm.ui. It connects the controls to the runs, bridges the
// engine's messages and switches the tabs, and knows nothing of the kind of
// file that is repaired: the product fills its hooks.
#pragma once

#include <QDateTime>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "run/BatchList.h"
#include "run/RunHost.h"
#include "run/RunState.h"
#include "run/VornMainThread.h"
#include "util/FileDialogs.h"
#include "util/SkinMessage.h"

#include "ui_MainForm.h"

class QPushButton;
class QScrollBar;
class QTimer;
class TVornSetting;
class TSearchForm;
class TLogDialog;
class TMapView;

// What the window asks a person or the desktop: message boxes, file
// dialogs and the shell's "open". Null members give the program's own.
// Whatever is given must outlive the form.
struct TFormServices {
    TSkinMessage* Message = nullptr;
    TFileDialogs* Dialogs = nullptr;
    TShell* Shell = nullptr;
    TLogDialog* LogDialog = nullptr;
};

class TVornMainForm : public QWidget, public Ui::MainForm, public TEngineForm, public TRunHost {
    Q_OBJECT
public:
    static constexpr int FORM_WIDTH = 955;
    static constexpr int FORM_HEIGHT = 545;

    explicit TVornMainForm(const TFormServices& AServices, QWidget* AParent = nullptr);
    ~TVornMainForm() override;

    // Hooks, in the order the framework declares them.
    virtual QString GetDefaultDstFileName(const QString& ASource) const = 0;
    bool IsValidDstFileExt(const QString& ATarget) const override;
    bool HasEnoughFreeSpace(const QString& ASource, const QString& ATarget) const override;
    void EnableInputControls(bool AEnabled) override;
    QString GetOpenHintText() const override;
    // Appends the settings block of a saved log, describing the option
    // controls as they stand.
    virtual void AddSettingsInfo(QStringList& ALines) const = 0;
    qint64 FileSizeOf(const QString& APath) const override;

    void AppendLog(const QString& ALine) override;
    // The Options tab's choice to keep a map beside each output.
    bool KeepMaps() const override;

    // Adds `AFileName` to the batch list with its default target, or shows
    // "File already exists in the list" when a row holds the same path. Paths
    // are compared exactly: names that differ in letter case are different
    // files here.
    void AddFileToList(const QString& AFileName);

    // The rows of the batch list, which FileList shows.
    TBatchList& BatchList() { return FBatchList; }
    const TBatchList& BatchList() const { return FBatchList; }
    // The state of the run in progress, which the runs keep.
    TRunState& RunState() { return FRunState; }
    const TRunState& RunState() const { return FRunState; }

    // True once a command-line run with the E switch asked the program to end.
    bool TerminateRequested() const { return FTerminateRequested; }

    // Event handlers, named as in the window design.
    void btnRepairClick();
    void btnSaveLogClick();
    void btnRepairFilesClick();
    void btnAddFilesClick();
    void btnRemoveFilesClick();
    void btnRemoveAllClick();
    void btnSearchFilesClick();
    void btnSrcSearchClick();
    void txtSrcFileChange();
    void txtDstFileChange();
    void btnSrcMoreClick();
    void btnDstMoreClick();
    void btnMoreDirClick();
    void txtSrcFileDropFile(QObject* Sender, const QString& AFile);
    void MainTabChange(int ATag);
    void SubTabChange(int ATag);
    void TimerTimer();
    void vsbRepairLogChange();
    void btnHelpClick();
    void labHomepageClick();
    void labSupportCenterClick();
    void labEmailClick();
    void imgLogoClick();
    void btnFacebookLikeClick();
    void btnFeedbackClick();
    // A double click on a batch row the batch has recovered shows its
    // file's map.
    void FileListDblClick(const QModelIndex& AIndex);

    // The controls are those of the design (resources/MainForm.ui), named as
    // there; the log's scroll bar is the log view's own.
    QScrollBar* vsbRepairLog;
    // The Map View tab, at the tabs' place; its pass line feeds labPassLine.
    TMapView* palMapTab;
    QTimer* Timer;

    // The search window: made with this window and kept for its life.
    TSearchForm* FSearchForm;

    int FMainTab = 1;
    int FSubTab = 1;

protected:
    // First-level dispatch of an engine message, on the window's thread:
    // progress moves the gauge (when it changed) and lets pending events
    // run; every other code goes to HandleEngineMessage.
    void DispatchEngineMessage(int32_t ACode, const void* AArg, bool& AHandled);
    virtual void HandleEngineMessage(int32_t ACode, const void* AArg, bool& AHandled) = 0;
    virtual void LoadSettings() = 0;
    virtual void SaveSettings() = 0;

    // Creation and destruction steps that need the product's overrides; the
    // product's constructor and destructor call them. `AArguments` are the
    // program's arguments without the program name.
    void FormCreate(const QStringList& AArguments);
    void FormDestroy();
    void FormShow();

    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    // FileListKeyDown: Delete and Shift+Delete on the batch list.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

    TSkinMessage& SkinMessage() const { return *FServices.Message; }
    TFileDialogs& Dialogs() const { return *FServices.Dialogs; }
    TShell& Shell() const { return *FServices.Shell; }
    TLogDialog& LogDialog() const { return *FServices.LogDialog; }

    // The settings object, owned from LoadSettings to SaveSettings.
    std::unique_ptr<TVornSetting> FSetting;

private:
    // Builds the design and connects the handlers.
    void CreateControls();
    // The texts, hints and text-dependent positions from the string table.
    void ApplyTexts();
    // Shows `AText` as the elapsed time, the label sized to it at the right
    // edge of the progress panel and its prompt just left of it.
    void ShowConsumedTime(const QString& AText);
    // Turns `AButton` into the start or the stop button of a run.
    static void SetRunButton(QPushButton* AButton, bool ARunning);
    // What the runs need of the window besides the hooks.
    void ShowRunButton(TRunKind AKind, bool ARunning) override;
    void ClearLog() override;
    void StartTiming() override;
    void StopTiming() override;
    bool OpenWhenFinished() const override;
    // Opens a web or mail address through the desktop; nothing is reported
    // when that fails.
    void OpenLink(const QString& AAddress, bool AWithTracking);
    void ProcessCommandLine(const QStringList& AArguments);
    QString HelpFile() const;
    intptr_t MsgWndProc(int32_t AMessage, const void* AArg);

    std::unique_ptr<TSkinMessage> FOwnMessage;
    std::unique_ptr<TFileDialogs> FOwnDialogs;
    std::unique_ptr<TShell> FOwnShell;
    std::unique_ptr<TLogDialog> FOwnLogDialog;
    TFormServices FServices;
    TRunState FRunState;
    TBatchList FBatchList;
    QString FOpenDialogDirectory; // where the shared open dialog was last pointed
    bool FShown = false;
    bool FTerminateRequested = false;
};
