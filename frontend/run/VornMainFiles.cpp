// The handlers of TVornMainForm that choose files and addresses: the path
// fields, the browse and search dialogs, the batch list, the log's save, and
// the help and the web links. The rest of the window is in VornMain.cpp.
#include "run/VornMain.h"

#include <QFileInfo>
#include <QKeyEvent>

#include "mapview/MapView.h"
#include "report/logdlg.h"
#include "resources/VornStrings.h"
#include "search/SearchFrm.h"
#include "settings/VornSetting.h"
#include "util/VornUtils.h"

// ---------------------------------------------------------------------------
// Fields, browsing and dropping

void TVornMainForm::txtSrcFileChange() {
    // Only a non-empty source proposes a destination name; an empty source keeps whatever
    // destination was typed.
    const QString source = txtSrcFile->text();
    if (!source.isEmpty())
        txtDstFile->setText(GetDefaultDstFileName(source)); // fires txtDstFileChange
    // Called directly so the repair button follows the fields even when the source is empty and no
    // destination was set above.
    txtDstFileChange();
}

void TVornMainForm::txtDstFileChange() {
    // Both paths must hold more than whitespace; a destination of "  " keeps the button disabled.
    btnRepair->setEnabled(!txtSrcFile->text().trimmed().isEmpty() &&
                          !txtDstFile->text().trimmed().isEmpty());
}

void TVornMainForm::txtSrcFileDropFile(QObject*, const QString& AFile) {
    txtSrcFile->setText(AFile);
}

void TVornMainForm::btnSrcMoreClick() {
    TOpenDialogRequest request;
    // With settings, the dialog opens in the folder remembered there. Without settings, the form's
    // own field is used as it stands and is never updated by this handler.
    if (FSetting)
        FOpenDialogDirectory = FSetting->OpenDirectory;
    request.Directory = FOpenDialogDirectory;
    request.Filter = LoadStr(TStringId::DialogFilter);
    // Filter index 1 is the fallback when there are no settings.
    request.FilterIndex = FSetting ? FSetting->OpenFilterIndex : 1;
    const TOpenDialogResult result = Dialogs().Open(request);
    // A cancelled dialog or an empty selection changes neither the settings nor the field.
    if (!result.Accepted || result.Files.isEmpty())
        return;
    const QString file = result.Files.constFirst();
    if (FSetting) {
        // The folder is stored with a trailing slash: /data/db/a.dbf gives /data/db/.
        FSetting->OpenDirectory = QFileInfo(file).absolutePath() + '/';
        FSetting->OpenFilterIndex = result.FilterIndex;
    }
    txtSrcFile->setText(file);
}

void TVornMainForm::btnDstMoreClick() {
    TSaveDialogRequest request;
    request.Filter = LoadStr(TStringId::DialogFilter);
    request.FilterIndex = FSetting ? FSetting->SaveFilterIndex : 1;
    // The default extension comes from the filter index in effect before the dialog opens; a
    // filter whose extension is "*" gives no default extension.
    const QString ext = GetFilterExt(request.Filter, request.FilterIndex);
    request.DefaultExt = ext == "*" ? QString() : ext;
    const TSaveDialogResult result = Dialogs().Save(request);
    if (!result.Accepted)
        return;
    // Only the filter index is remembered for saving; no save folder is stored.
    if (FSetting)
        FSetting->SaveFilterIndex = result.FilterIndex;
    txtDstFile->setText(result.File);
}

void TVornMainForm::btnMoreDirClick() {
    QString folder;
    // The folder field changes only when the browse dialog reports a choice.
    if (Dialogs().BrowseFolder(LoadStr(TStringId::SelectTempDirPrompt), folder))
        txtTempDir->setText(folder);
}

// ---------------------------------------------------------------------------
// The log

void TVornMainForm::btnSaveLogClick() {
    QString fileName;
    // The log dialog yields the file name and whether system information goes with it; a cancel
    // writes nothing.
    if (!LogDialog().Execute(fileName))
        return;
    const bool includeSysInfo = LogDialog().IncludeSysInfo();
    QStringList settings;
    // Settings lines are gathered only when system information is included; otherwise an empty
    // list is passed.
    if (includeSysInfo)
        AddSettingsInfo(settings);
    try {
        WriteLogFile(fileName, LogViewLines(*txtRepairLog), includeSysInfo, settings);
    } catch (const TFileError& error) {
        // A file error ends in an error box rather than leaving the handler.
        SkinMessage().MessageDlg(error.Message(), TMsgDlgType::mtError, mbOK);
    }
}

// ---------------------------------------------------------------------------
// The batch list

void TVornMainForm::AddFileToList(const QString& AFileName) {
    // Duplicates are judged by source path. In a multi-file add, each duplicate gets its own error
    // box and the rest are still added.
    if (FBatchList.ContainsSource(AFileName)) {
        SkinMessage().MessageDlg(LoadStr(TStringId::FileAlreadyInList), TMsgDlgType::mtError, mbOK);
        return;
    }
    // New rows start with the default destination name and the not-recovered status text.
    FBatchList.Append(AFileName, GetDefaultDstFileName(AFileName),
                      LoadStr(TStringId::StatusNotRecovered));
}

void TVornMainForm::btnAddFilesClick() {
    TOpenDialogRequest request;
    // Unlike the single-file browse, this one neither reads nor stores the open folder in the
    // settings; only the filter index is kept.
    request.Directory = FOpenDialogDirectory;
    request.Filter = LoadStr(TStringId::DialogFilter);
    request.FilterIndex = FSetting ? FSetting->OpenFilterIndex : 1;
    request.MultiSelect = true;
    const TOpenDialogResult result = Dialogs().Open(request);
    if (!result.Accepted)
        return;
    if (FSetting)
        FSetting->OpenFilterIndex = result.FilterIndex;
    for (const QString& file : result.Files)
        AddFileToList(file);
}

void TVornMainForm::btnSearchFilesClick() {
    FSearchForm->SetMultiSelectMode(true);
    // Tag is reset before the modal dialog runs; a non-zero Tag afterwards is taken as an accepted
    // selection.
    FSearchForm->Tag = 0;
    FSearchForm->exec();
    if (FSearchForm->Tag != 0)
        for (const QString& file : FSearchForm->SelectedFiles())
            AddFileToList(file);
}

void TVornMainForm::btnSrcSearchClick() {
    FSearchForm->SetMultiSelectMode(false);
    FSearchForm->Tag = 0;
    FSearchForm->exec();
    const QStringList files = FSearchForm->SelectedFiles();
    // In single-select mode the first selected entry, if any, becomes the source.
    if (FSearchForm->Tag != 0 && !files.isEmpty())
        txtSrcFile->setText(files.constFirst());
}

void TVornMainForm::btnRemoveFilesClick() {
    QList<int> rows;
    for (const QModelIndex& index : FileList->selectionModel()->selectedRows())
        rows.append(index.row());
    // All selected rows go to the batch list in one call, in selection order.
    FBatchList.Remove(rows);
}

void TVornMainForm::btnRemoveAllClick() {
    FBatchList.Clear();
}

void TVornMainForm::FileListDblClick(const QModelIndex& AIndex) {
    // Only a file the batch has recovered has a map to show.
    const int row = AIndex.row();
    // A map is shown only outside a repair, for a valid index, and for a row whose damaged-blocks
    // column has text.
    if (FRunState.FRepairing || !AIndex.isValid() ||
        FBatchList.Text(row, TBatchList::colDamagedBlocks).isEmpty())
        return;
    palMapTab->ShowTarget(FBatchList.Target(row));
    // The target is set before the tab change so the map tab opens on this file.
    MainTabChange(5);
}

bool TVornMainForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == FileList && AEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        if (key->key() == Qt::Key_Delete) {
            // Delete removes the selected rows; Shift+Delete clears the whole list.
            if (key->modifiers() & Qt::ShiftModifier)
                btnRemoveAllClick();
            else
                btnRemoveFilesClick();
        }
    }
    return QWidget::eventFilter(AWatched, AEvent); // the key goes on to the list
}

// ---------------------------------------------------------------------------
// Help and links

QString TVornMainForm::HelpFile() const {
    // The help page is the executable's path with its extension removed and ".html" appended.
    return RemoveFileExt(QCoreApplication::applicationFilePath()) + QStringLiteral(".html");
}

void TVornMainForm::btnHelpClick() {
    Shell().Open(HelpFile());
}

void TVornMainForm::OpenLink(const QString& AAddress, bool AWithTracking) {
    QString address = AAddress;
    if (AWithTracking) {
        try {
            // If adding the tracking parameter raises a registry error, the error is shown and the
            // plain address is still opened.
            address = AddTrackingParam(AAddress);
        } catch (const TRegistryError& error) {
            SkinMessage().MessageDlg(error.Message(), TMsgDlgType::mtError, mbOK);
        }
    }
    Shell().Open(address);
}

void TVornMainForm::labHomepageClick() {
    OpenLink(LoadStr(TStringId::HomepageAddress), true);
}

void TVornMainForm::labSupportCenterClick() {
    OpenLink(LoadStr(TStringId::SupportCenterAddress), true);
}

void TVornMainForm::labEmailClick() {
    // The mail address is opened without tracking.
    OpenLink(QStringLiteral("mailto:") + LoadStr(TStringId::SupportEmail), false);
}

void TVornMainForm::imgLogoClick() {
    OpenLink(LoadStr(TStringId::MakerHomepageAddress), true);
}

void TVornMainForm::btnFacebookLikeClick() {
    OpenLink(LoadStr(TStringId::SocialPageAddress), true);
}

void TVornMainForm::btnFeedbackClick() {
    OpenLink(LoadStr(TStringId::FeedbackAddress), true);
}
