// TSearchForm: the window that finds candidate datafiles on the local fixed
// drives or in named folders and hands the rows the user selects back to
// the main window. Created once with the main window and kept for the life
// of the program, so results and criteria remain between openings.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QSet>

#include "search/FileSearch.h"
#include "util/FileDialogs.h"
#include "util/SkinMessage.h"

#include "ui_SearchForm.h"

class QTimer;

class TSearchForm : public QDialog, public Ui::SearchForm {
    Q_OBJECT
public:
    static constexpr int FORM_WIDTH = 765;
    static constexpr int FORM_HEIGHT = 505;
    static constexpr int MIN_WIDTH = 757;
    static constexpr int MIN_HEIGHT = 497;
    static constexpr int ADV_OPTIONS_HEIGHT = 131;
    // Columns of `fl`; the database and tablespace columns show only the
    // rows of a search by contents and are hidden otherwise.
    static constexpr int COL_DATABASE = 6;
    static constexpr int COL_TABLESPACE = 7;

    // `AMessage`, `ADialogs` and `AShell` answer the window's boxes, its
    // folder browser and its help; they must outlive the window.
    TSearchForm(TSkinMessage& AMessage, TFileDialogs& ADialogs, TShell& AShell,
                const QString& AHelpFile, QWidget* AParent = nullptr);

    void SetMultiSelectMode(bool AMulti);
    void ClearResults();
    void SearchStopped();
    // Full paths of the selected rows, first to last.
    QStringList SelectedFiles() const;

    void btnSearchClick();
    void btnSelectDirClick();
    void btnAdvOptionsClick();
    void btnSelectAllClick();
    void btnUnselectAllClick();
    void btnAddSelectedClick();
    void btnCloseClick();
    void btnHelpClick();
    void SetAdvOptControls();
    void TimerTimer();

    // 1 when the user chose Add Selected; the opener clears it before each
    // opening and reads it afterwards.
    int Tag = 0;

    QString FLocalDrives;
    bool FSearching = false;
    bool FReportCancel = true;
    QDateTime FSearchStartTime;

    TFileSearch* lf;

    // The controls are those of the design (resources/SearchForm.ui), named
    // as there.
    QTimer* Timer;

public slots:
    // Esc and Close: a close request.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    void FormCreate();
    // The texts and hints from the string table, the sizes that follow them.
    void ApplyTexts();
    void LayoutControls();
    // Whether a close request may close the window; during a search asks
    // whether to cancel it, and cancels it on Yes.
    bool ConfirmClose();
    void PostCloseRequest();
    void UpdateFoundCount();
    static QString FullPathOf(const QString& ADir, const QString& AName);

    void lfFound(TFileSearch* ASender, const TSearchFileRecord& AFileData);
    void lfDirChange(TFileSearch* ASender, const QString& AFileName);
    void lfFinished(TFileSearch* ASender);
    void lfCancel(TFileSearch* ASender);
    void lfEnd(TFileSearch* ASender);

    TSkinMessage& FMessage;
    TFileDialogs& FDialogs;
    TShell& FShell;
    QString FHelpFile;
    QString FDriveEntry;   // the text of the drive entry of cmbDirectory
    QSet<QString> FListed; // full paths of the rows
};
