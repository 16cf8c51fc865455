/*
 * The search dialog collects criteria from its controls into the TFileSearch `lf`, runs the search
 * on the window's own thread and lists each found file as a row of the tree `fl`. btnSearchClick
 * copies the criteria, switches the window into its searching state and calls StartSearch, which
 * returns only after OnEnd. While the search runs, the lf* slots are called from inside that call,
 * and clicks and timer ticks arrive through the events the search processes. FSearching and
 * FReportCancel are shared by the search button, the timer and the close path; FReportCancel
 * decides whether a cancelled search is reported.
 */
#include "search/SearchFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include "resources/VornStrings.h"
#include "util/Drives.h"
#include "util/VornUtils.h"
#include "widgets/Skin.h"
#include "widgets/VornCtrlUtils.h"
#include "widgets/VornPanel.h"

namespace {

// Elapsed time goes to FormatElapsedTime in days: 90 seconds is 90000 / 86400000 ≈ 0.00104.
constexpr double kMsPerDay = 86400000.0;

// Default locale's short date, then a 24-hour time with seconds.
QString TimeText(const QDateTime& ATime) {
    const QLocale locale;
    return locale.toString(ATime.date(), QLocale::ShortFormat) + ' ' +
           locale.toString(ATime.time(), QStringLiteral("HH:mm:ss"));
}

} // namespace

TSearchForm::TSearchForm(TSkinMessage& AMessage, TFileDialogs& ADialogs, TShell& AShell,
                         const QString& AHelpFile, QWidget* AParent)
    : QDialog(AParent), FMessage(AMessage), FDialogs(ADialogs), FShell(AShell),
      FHelpFile(AHelpFile) {
    setObjectName("SearchForm");
    setWindowTitle(LoadStr(TStringId::ProductTitle));
    setModal(true);
    // Created before setupUi and the signal connections below, so every connection can use it.
    lf = new TFileSearch(this);
    lf->setObjectName("lf");

    setupUi(this);
    palHeader->SetTransparent(true);
    ApplyTexts();
    // Masks are not applied in a search by contents, so the name drop-down is disabled while that
    // box is ticked.
    connect(chkDatafilesByContents, &QCheckBox::toggled, cmbFileName, &QWidget::setDisabled);
    SetSkinElement(btnSearch, "startbutton");

    fl->setHeaderLabels({LoadStr(TStringId::ColumnName), LoadStr(TStringId::ColumnDirectory),
                         LoadStr(TStringId::ColumnSize), LoadStr(TStringId::ColumnCreated),
                         LoadStr(TStringId::ColumnAccessed), LoadStr(TStringId::ColumnModified),
                         LoadStr(TStringId::ColumnDatabase), LoadStr(TStringId::ColumnTablespace)});
    // Pixel widths in the order of the eight header labels above.
    const int widths[] = {129, 200, 65, 112, 112, 112, 90, 150};
    for (int i = 0; i < 8; ++i)
        fl->setColumnWidth(i, widths[i]);
    // These two columns stay hidden until a search by contents shows them.
    fl->setColumnHidden(COL_DATABASE, true);
    fl->setColumnHidden(COL_TABLESPACE, true);
    // Column 2 holds sizes; its header is right-aligned like its cells.
    fl->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);

    Timer = new QTimer(this);
    // The elapsed-time label is refreshed once a minute while a search runs.
    Timer->setInterval(60000);

    const std::pair<QPushButton*, void (TSearchForm::*)()> clicks[] = {
        {btnSearch, &TSearchForm::btnSearchClick},
        {btnSelectDir, &TSearchForm::btnSelectDirClick},
        {btnAdvOptions, &TSearchForm::btnAdvOptionsClick},
        {btnSelectAll, &TSearchForm::btnSelectAllClick},
        {btnUnselectAll, &TSearchForm::btnUnselectAllClick},
        {btnAddSelected, &TSearchForm::btnAddSelectedClick},
        {btnClose, &TSearchForm::btnCloseClick},
        {btnHelp, &TSearchForm::btnHelpClick},
    };
    for (const auto& [button, handler] : clicks)
        connect(button, &QPushButton::clicked, this, handler);
    // Any group or check box toggle re-applies the enabled state of the number boxes.
    for (QGroupBox* group : {gbFileSize, gbFileAttr, gbFileTime})
        connect(group, &QGroupBox::toggled, this, &TSearchForm::SetAdvOptControls);
    for (QCheckBox* box : {chkFileMinSize, chkFileMaxSize, chkFileCreatedTime,
                           chkFileLastAccessedTime, chkFileModifiedTime})
        connect(box, &QCheckBox::toggled, this, &TSearchForm::SetAdvOptControls);
    connect(Timer, &QTimer::timeout, this, &TSearchForm::TimerTimer);
    // The search runs on this thread, so these slots run inside lf->StartSearch, before it
    // returns.
    connect(lf, &TFileSearch::OnFound, this, &TSearchForm::lfFound);
    connect(lf, &TFileSearch::OnDirChange, this, &TSearchForm::lfDirChange);
    connect(lf, &TFileSearch::OnFinished, this, &TSearchForm::lfFinished);
    connect(lf, &TFileSearch::OnCancel, this, &TSearchForm::lfCancel);
    connect(lf, &TFileSearch::OnEnd, this, &TSearchForm::lfEnd);

    // Runs last, after the texts are set and the slots connected.
    FormCreate();
}

void TSearchForm::ApplyTexts() {
    using S = TStringId;
    // Sized to their texts.
    const std::pair<QLabel*, S> labels[] = {
        {labSearchFileNamePrompt, S::SearchFileNamePrompt},
        {Label1, S::SearchLookIn},
        {labAdvOptionsPrompt, S::SearchAdvOptions},
        {Label3, S::UnitKB},
        {Label4, S::UnitKB},
        {Label7, S::UnitDays},
        {Label8, S::UnitDays},
        {Label9, S::UnitDays},
        {Label6, S::TimeConsumedPrompt},
        {Label5, S::SearchResults},
    };
    // Each label is sized to its text now, because LayoutControls places other controls from the
    // widths of some of these labels.
    for (const auto& [label, text] : labels) {
        label->setText(LoadStr(text));
        label->adjustSize();
    }
    // The prompts' buddies come after their sizes, as when the window was
    // built by hand.
    labSearchFileNamePrompt->setBuddy(cmbFileName);
    Label1->setBuddy(cmbDirectory);
    labAdvOptionsPrompt->setBuddy(btnAdvOptions);
    Label5->setBuddy(fl);
    RecurseSubDirs->setText(LoadStr(S::SearchSubfolders));
    RecurseSubDirs->adjustSize();
    // Check boxes with a hint, sized to their texts.
    const std::tuple<QCheckBox*, S, S> checks[] = {
        {chkDatafilesByContents, S::SearchByContents, S::HintSearchByContents},
        {chkFileMinSize, S::AtLeast, S::HintAtLeast},
        {chkFileMaxSize, S::AtMost, S::HintAtMost},
        {chkFileReadOnlyAttr, S::AttrReadOnly, S::HintAttrReadOnly},
        {chkFileHiddenAttr, S::AttrHidden, S::HintAttrHidden},
        {chkFileSystemAttr, S::AttrSystem, S::HintAttrSystem},
        {chkFileArchiveAttr, S::AttrArchive, S::HintAttrArchive},
        {chkFileCreatedTime, S::CreatedIn, S::HintCreatedIn},
        {chkFileLastAccessedTime, S::LastAccessedIn, S::HintLastAccessedIn},
        {chkFileModifiedTime, S::ModifiedIn, S::HintModifiedIn},
    };
    for (const auto& [box, text, hint] : checks) {
        box->setText(LoadStr(text));
        box->setToolTip(LoadStr(hint));
        box->adjustSize();
    }
    const std::tuple<QGroupBox*, S, S> groups[] = {
        {gbFileSize, S::GroupFileSize, S::HintGroupFileSize},
        {gbFileAttr, S::GroupFileAttr, S::HintGroupFileAttr},
        {gbFileTime, S::GroupFileTime, S::HintGroupFileTime},
    };
    for (const auto& [group, text, hint] : groups) {
        group->setTitle(LoadStr(text));
        group->setToolTip(LoadStr(hint));
    }
    const std::pair<QPushButton*, S> buttons[] = {
        {btnSearch, S::StartSearch},         {btnAdvOptions, S::AdvOptionsShow},
        {btnHelp, S::HelpButton},            {btnAddSelected, S::AddSelectedButton},
        {btnSelectAll, S::SelectAllButton},  {btnUnselectAll, S::UnselectAllButton},
        {btnClose, S::CloseButton},
    };
    for (const auto& [button, text] : buttons)
        button->setText(LoadStr(text));
}

// Sizes and centres the window, fills both drop-downs, resets the search state and lays out the
// controls.
void TSearchForm::FormCreate() {
    resize(FORM_WIDTH, FORM_HEIGHT);
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    labBanner->setText(LoadStr(TStringId::SearchBanner));
    labBanner->adjustSize();

    // The filter's description and mask are separated by "|".
    const QStringList filter = LoadStr(TStringId::SearchFilter).split('|');
    // value() yields an empty string for a missing part, so a filter text without "|" gives an
    // empty mask, and the search treats no mask as matching every name.
    cmbFileName->addItem(filter.value(0), filter.value(1));
    cmbFileName->setCurrentIndex(0);

    // The drive list is kept so btnSearchClick can search it while the drop-down still shows this
    // entry's text.
    FLocalDrives = GetLocalHardDrives();
    FDriveEntry = Format(LoadStr(TStringId::LocalHarddrives), {FLocalDrives});
    cmbDirectory->addItem(FDriveEntry);
    cmbDirectory->setCurrentIndex(0);

    // Stays disabled until btnAdvOptionsClick expands the panel.
    palAdvOptions->setEnabled(false);
    SetAdvOptControls();
    ClearResults();
    Timer->stop();
    FSearching = false;
    FReportCancel = true;

    cmbDirectory->setToolTip(LoadStr(TStringId::HintLookIn));
    btnSelectDir->setToolTip(LoadStr(TStringId::HintSelectDir));
    btnAdvOptions->setToolTip(LoadStr(TStringId::HintAdvOptions));
    btnAddSelected->setToolTip(LoadStr(TStringId::HintAddSelected));
    btnSelectAll->setToolTip(LoadStr(TStringId::HintSelectAll));
    btnUnselectAll->setToolTip(LoadStr(TStringId::HintUnselectAll));
    btnClose->setToolTip(LoadStr(TStringId::HintClose));
    // Called before LayoutControls, which places btnAddSelected by whether btnSelectAll is hidden.
    SetMultiSelectMode(true);
    LayoutControls();
}

// Places every control at fixed pixel positions; everything under the advanced-options panel moves
// down by its height. Example: a 70-pixel-wide first label gives left = 12 + 70 + 9 = 91 and
// combos 376 wide; with the panel at height 0 and a 600-pixel window, top is 188 and the file list
// is 600 − 270 − 52 = 278 high.
void TSearchForm::LayoutControls() {
    const int w = width();
    const int h = height();
    palHeader->setGeometry(0, 0, w, 50);
    labSearchFileNamePrompt->move(12, 66);
    // Both drop-downs start 9 pixels right of the first label and end at 467.
    const int left = labSearchFileNamePrompt->x() + labSearchFileNamePrompt->width() + 9;
    cmbFileName->setGeometry(left, 62, 467 - left, 26);
    Label1->move(12, 100);
    cmbDirectory->setGeometry(left, 96, 467 - left, 26);
    btnSelectDir->setGeometry(473, 96, 30, 26);
    RecurseSubDirs->move(left, 130);
    chkDatafilesByContents->move(RecurseSubDirs->x() + RecurseSubDirs->width() + 24, 130);
    btnSearch->setGeometry(w - 170, 62, 156, 40);
    labAdvOptionsPrompt->move(12, 160);
    btnAdvOptions->setGeometry(labAdvOptionsPrompt->x() + labAdvOptionsPrompt->width() + 8, 156, 28,
                               24);
    const int advHeight = palAdvOptions->height();
    palAdvOptions->setGeometry(12, 184, w - 24, advHeight);
    // A collapsed panel has height 0 and is hidden.
    palAdvOptions->setVisible(advHeight > 0);

    const int top = 188 + advHeight;
    palProgress->setGeometry(12, top, w - 24, 42);
    labProgress->setGeometry(0, 0, 300, 20);
    labConsumedTime->adjustSize();
    labConsumedTime->setGeometry(palProgress->width() - 200, 0, 200, 20);
    Label6->setGeometry(labConsumedTime->x() - 110, 0, 110, 20);
    Label6->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Gauge->setGeometry(0, 24, palProgress->width(), 14);
    labDir->setGeometry(12, top + 44, w - 24, 18);
    Label5->move(12, top + 64);
    palFileList->setGeometry(12, top + 82, w - 24, h - (top + 82) - 52);
    fl->setGeometry(0, 0, palFileList->width(), palFileList->height());

    const int y = h - 42;
    btnHelp->setGeometry(12, y, 100, 30);
    // In single selection the select buttons are hidden and Add Selected takes their place at 527.
    btnAddSelected->setGeometry(btnSelectAll->isHidden() ? 527 : 307, y, 104, 30);
    btnSelectAll->setGeometry(417, y, 104, 30);
    btnUnselectAll->setGeometry(527, y, 104, 30);
    btnClose->setGeometry(w - 118, y, 106, 30);
}

void TSearchForm::resizeEvent(QResizeEvent* AEvent) {
    QDialog::resizeEvent(AEvent);
    LayoutControls();
}

// Multiple selection shows both select buttons and moves Add Selected left to make room for them.
void TSearchForm::SetMultiSelectMode(bool AMulti) {
    // Rows selected in multiple selection would otherwise stay selected, and
    // only the first would be handed over.
    if (!AMulti)
        fl->clearSelection();
    fl->setSelectionMode(AMulti ? QAbstractItemView::ExtendedSelection
                                : QAbstractItemView::SingleSelection);
    btnSelectAll->setVisible(AMulti);
    btnUnselectAll->setVisible(AMulti);
    btnAddSelected->move(AMulti ? 307 : 527, btnAddSelected->y());
}

// The set of listed paths is cleared with the rows, so a new search can list the same files again.
void TSearchForm::ClearResults() {
    fl->clear();
    FListed.clear();
    UpdateFoundCount();
    labDir->clear();
    labConsumedTime->setText(FormatElapsedTime(LoadStr(TStringId::ElapsedLabelPattern), 0.0));
}

// Puts the window back in its idle state. It can run twice for one search (on finish or cancel,
// then on end); running it again only sets the same values.
void TSearchForm::SearchStopped() {
    btnSearch->setText(LoadStr(TStringId::StartSearch));
    SetSkinElement(btnSearch, "startbutton");
    Timer->stop();
    labDir->clear();
    FSearching = false;
    // Leaves the busy indicator that btnSearchClick started with range 0..0.
    Gauge->setRange(0, 1);
    Gauge->setValue(0);
}

// Counts rows, so a path reported twice counts once.
void TSearchForm::UpdateFoundCount() {
    labProgress->setText(Format(LoadStr(TStringId::FilesFound), {fl->topLevelItemCount()}));
}

// Acts only on ticked groups.
void TSearchForm::SetAdvOptControls() {
    // A group's tick enables or disables everything inside it; ticked, a
    // number box follows its own check box.
    if (gbFileSize->isChecked()) {
        txtMinSize->setEnabled(chkFileMinSize->isChecked());
        txtMaxSize->setEnabled(chkFileMaxSize->isChecked());
    }
    if (gbFileTime->isChecked()) {
        txtFileCreatedTime->setEnabled(chkFileCreatedTime->isChecked());
        txtFileLastAccessedTime->setEnabled(chkFileLastAccessedTime->isChecked());
        txtFileModifiedTime->setEnabled(chkFileModifiedTime->isChecked());
    }
}

// Toggles the advanced-options panel between height 0 and ADV_OPTIONS_HEIGHT. The window and its
// minimum height change by the same amount, and the window moves by half of it so its centre stays
// put. Without a screen, a 65536-pixel square stands in for its bounds.
void TSearchForm::btnAdvOptionsClick() {
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, 1 << 16, 1 << 16);
    if (palAdvOptions->height() == 0) {
        palAdvOptions->setEnabled(true);
        palAdvOptions->resize(palAdvOptions->width(), ADV_OPTIONS_HEIGHT);
        // The minimum is raised before the resize, and lowered before the resize below, so the old
        // minimum never clamps the new height.
        setMinimumHeight(minimumHeight() + ADV_OPTIONS_HEIGHT);
        resize(width(), height() + ADV_OPTIONS_HEIGHT);
        // Moving up stops at the top of the screen.
        move(x(), std::max(screen.top(), y() - ADV_OPTIONS_HEIGHT / 2));
        btnAdvOptions->setText(LoadStr(TStringId::AdvOptionsHide));
    } else {
        palAdvOptions->setEnabled(false);
        palAdvOptions->resize(palAdvOptions->width(), 0);
        setMinimumHeight(minimumHeight() - ADV_OPTIONS_HEIGHT);
        resize(width(), height() - ADV_OPTIONS_HEIGHT);
        // Moving down stops where the bottom edge still fits on the screen.
        move(x(), std::min(screen.bottom() - height(), y() + ADV_OPTIONS_HEIGHT / 2));
        btnAdvOptions->setText(LoadStr(TStringId::AdvOptionsShow));
    }
    LayoutControls();
}

// While a search runs, this button stops it; the click arrives through the events the search
// processes on entering each folder. Otherwise it copies the criteria into lf and starts a search.
void TSearchForm::btnSearchClick() {
    if (FSearching) {
        FReportCancel = true;
        lf->CancelSearch();
        return;
    }
    lf->FileMasks = cmbFileName->currentData().toString();
    // When the drop-down still shows the local drives entry, its text is replaced by the list of
    // those drives.
    lf->Dirs =
        cmbDirectory->currentText() == FDriveEntry ? FLocalDrives : cmbDirectory->currentText();
    lf->RecurseSubDirs = RecurseSubDirs->isChecked();
    lf->DatafilesByContents = chkDatafilesByContents->isChecked();

    std::uint64_t minSize = 0;
    std::uint64_t maxSize = 0;
    if (gbFileSize->isChecked()) {
        // Sizes are entered in KB. For example, at least 10 and at most 5 give 10240 > 5120; an
        // error is shown and no search starts.
        const std::uint64_t atLeast = static_cast<std::uint64_t>(txtMinSize->value()) * 1024;
        const std::uint64_t atMost = static_cast<std::uint64_t>(txtMaxSize->value()) * 1024;
        if (chkFileMinSize->isChecked() && chkFileMaxSize->isChecked() && atMost < atLeast) {
            FMessage.MessageDlg(LoadStr(TStringId::SizeBoundsError), TMsgDlgType::mtError, mbOK);
            return;
        }
        if (chkFileMinSize->isChecked())
            minSize = atLeast;
        if (chkFileMaxSize->isChecked())
            maxSize = atMost;
    }
    lf->MinSize = minSize;
    lf->MaxSize = maxSize;

    // When the attribute group is unticked, any file matches. Ticked with no boxes, the set is
    // empty, which the search also treats as accepting any file.
    TFileSearchAttrs attributes = fmAnyfile;
    if (gbFileAttr->isChecked()) {
        attributes = {};
        if (chkFileReadOnlyAttr->isChecked())
            attributes |= fmReadOnly;
        if (chkFileHiddenAttr->isChecked())
            attributes |= fmHidden;
        if (chkFileSystemAttr->isChecked())
            attributes |= fmSystem;
        if (chkFileArchiveAttr->isChecked())
            attributes |= fmArchive;
    }
    lf->Attributes = attributes;

    const QDateTime now = QDateTime::currentDateTime();
    // All three bounds are always set, for example now minus 7 days, but the search applies only
    // the kinds added to CheckDates below.
    lf->CreatedAfter = now.addDays(-txtFileCreatedTime->value());
    lf->AccessedAfter = now.addDays(-txtFileLastAccessedTime->value());
    lf->ModifiedAfter = now.addDays(-txtFileModifiedTime->value());
    TSearchCheckDates dates;
    if (gbFileTime->isChecked()) {
        if (chkFileCreatedTime->isChecked())
            dates |= scdCreateAfter;
        if (chkFileLastAccessedTime->isChecked())
            dates |= scdAccessedAfter;
        if (chkFileModifiedTime->isChecked())
            dates |= scdModifiedAfter;
    }
    lf->CheckDates = dates;

    // The window switches to its searching state before StartSearch, because that call returns
    // only after OnEnd, when lfEnd has already reset it.
    btnSearch->setText(LoadStr(TStringId::StopSearch));
    SetSkinElement(btnSearch, "stopbutton");
    ClearResults();
    fl->setColumnHidden(COL_DATABASE, !lf->DatafilesByContents);
    fl->setColumnHidden(COL_TABLESPACE, !lf->DatafilesByContents);
    // The clock starts at the same moment the date bounds were computed from.
    FSearchStartTime = now;
    Timer->start();
    FReportCancel = true;
    FSearching = true;
    // A range of 0..0 makes the progress bar show a busy indicator.
    Gauge->setRange(0, 0);
    lf->StartSearch();
}

QString TSearchForm::FullPathOf(const QString& ADir, const QString& AName) {
    // Found records end in "/" only for the root, so "/" and "a" give "/a", and "/home" and "a"
    // give "/home/a".
    return ADir.endsWith('/') ? ADir + AName : ADir + '/' + AName;
}

void TSearchForm::lfFound(TFileSearch*, const TSearchFileRecord& AFileData) {
    const QString path = FullPathOf(AFileData.Dir, AFileData.Name);
    // Rows are keyed by full path; a path already listed adds no row.
    if (!FListed.contains(path)) {
        FListed.insert(path);
        auto* row = new QTreeWidgetItem(
            fl, {AFileData.Name, AFileData.Dir, QString::number(AFileData.Size),
                 TimeText(AFileData.CreationTime), TimeText(AFileData.LastAccessTime),
                 TimeText(AFileData.LastWriteTime)});
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        // lf's criteria cannot change during a search, because btnSearchClick returns early while
        // one runs.
        if (lf->DatafilesByContents) {
            // An empty name, meaning the header block could not be read or was not plausible, is
            // shown as the unknown text.
            const QString unknown = LoadStr(TStringId::FieldUnknown);
            row->setText(COL_DATABASE,
                         AFileData.DatabaseName.isEmpty() ? unknown : AFileData.DatabaseName);
            row->setText(COL_TABLESPACE,
                         AFileData.TablespaceName.isEmpty() ? unknown : AFileData.TablespaceName);
        }
    }
    UpdateFoundCount();
}

void TSearchForm::lfDirChange(TFileSearch*, const QString& AFileName) {
    labDir->setText(LoadStr(TStringId::SearchIn) + ' ' + AFileName);
}

void TSearchForm::lfFinished(TFileSearch*) {
    SearchStopped();
    FMessage.MessageDlg(Format(LoadStr(TStringId::SearchCompleted), {fl->topLevelItemCount()}),
                        TMsgDlgType::mtInformation, mbOK);
}

// FReportCancel is false only when ConfirmClose cancelled the search, so closing the window shows
// no extra message.
void TSearchForm::lfCancel(TFileSearch*) {
    SearchStopped();
    if (FReportCancel)
        FMessage.MessageDlg(LoadStr(TStringId::SearchCancelled), TMsgDlgType::mtInformation, mbOK);
}

// Runs after either lfFinished or lfCancel, so the window is reset however the search ended.
void TSearchForm::lfEnd(TFileSearch*) {
    SearchStopped();
}

// Ticks come through the events the search processes, so the label advances while the search runs.
void TSearchForm::TimerTimer() {
    if (FSearching)
        labConsumedTime->setText(FormatElapsedTime(
            LoadStr(TStringId::ElapsedLabelPattern),
            static_cast<double>(FSearchStartTime.msecsTo(QDateTime::currentDateTime())) /
                kMsPerDay));
}

// Browsing starts from the typed folder only when it exists as a folder. On success BrowseFolder
// has set `folder`, which becomes the drop-down's text.
void TSearchForm::btnSelectDirClick() {
    QString folder =
        QFileInfo(cmbDirectory->currentText()).isDir() ? cmbDirectory->currentText() : QString();
    if (!FDialogs.BrowseFolder(LoadStr(TStringId::SearchLookIn), folder))
        return;
    // With no item current, the text shown is the chosen folder rather than an item.
    cmbDirectory->setCurrentIndex(-1);
    cmbDirectory->setEditText(folder);
}

void TSearchForm::btnSelectAllClick() {
    fl->selectAll();
    fl->setFocus();
}

void TSearchForm::btnUnselectAllClick() {
    fl->clearSelection();
}

// Rebuilds each selected path from the Directory and Name columns, in list order.
QStringList TSearchForm::SelectedFiles() const {
    QStringList files;
    for (int i = 0; i < fl->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = fl->topLevelItem(i);
        if (row->isSelected())
            files.append(FullPathOf(row->text(1), row->text(0)));
    }
    return files;
}

void TSearchForm::btnAddSelectedClick() {
    if (fl->selectedItems().isEmpty()) {
        FMessage.MessageDlg(LoadStr(TStringId::SelectFilesFirst), TMsgDlgType::mtError, mbOK);
        return;
    }
    // Tag 1 is all that sets this apart from Close; both end through reject.
    Tag = 1;
    PostCloseRequest();
}

void TSearchForm::btnCloseClick() {
    PostCloseRequest();
}

void TSearchForm::PostCloseRequest() {
    // Queued, so reject runs from the event loop after the click handler has returned.
    QMetaObject::invokeMethod(this, &TSearchForm::reject, Qt::QueuedConnection);
}

// Outside a search, closing always goes ahead. During one, a confirmed close cancels it quietly:
// the dialog closes while StartSearch is still running, and the search ends with OnCancel and
// OnEnd at its next test.
bool TSearchForm::ConfirmClose() {
    if (!FSearching)
        return true;
    if (FMessage.MessageDlg(LoadStr(TStringId::CancelSearchAndClose), TMsgDlgType::mtConfirmation,
                            mbYes | mbNo) != TModalResult::mrYes)
        return false;
    FReportCancel = false;
    lf->CancelSearch();
    return true;
}

// Both buttons, through PostCloseRequest, end here; a refused confirmation keeps the dialog open.
void TSearchForm::reject() {
    if (ConfirmClose())
        QDialog::reject();
}

// The window's own close button goes through the same confirmation as reject.
void TSearchForm::closeEvent(QCloseEvent* AEvent) {
    if (!ConfirmClose()) {
        AEvent->ignore();
        return;
    }
    AEvent->accept();
    done(QDialog::Rejected);
}

void TSearchForm::keyPressEvent(QKeyEvent* AEvent) {
    // F1 opens help wherever the focus is, instead of reaching QDialog's key handling.
    if (AEvent->key() == Qt::Key_F1) {
        btnHelpClick();
        return;
    }
    QDialog::keyPressEvent(AEvent);
}

void TSearchForm::btnHelpClick() {
    FShell.Open(FHelpFile);
}
