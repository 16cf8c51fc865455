/*
 * Builds the main window and connects it to the runs. The constructor fills each service the
 * caller left null with one the form owns, then builds the design; CreateControls wires every
 * handler. FormCreate, called by the product, sets the titles, creates the engine message window,
 * centres the form, applies the texts, resets the run state and tabs, loads the settings and acts
 * on a command line. ApplyTexts loads every string and places the controls whose position depends
 * on a text's width. MainTabChange and SubTabChange choose the visible panels, and MainTabChange
 * moves the one progress panel that the run tabs share beneath the chosen tab.
 */
#include "run/VornMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include "mapview/MapView.h"
#include "report/VornInfo.h"
#include "report/logdlg.h"
#include "resources/VornStrings.h"
#include "run/CommandLine.h"
#include "run/MsgWnd.h"
#include "search/SearchFrm.h"
#include "settings/VornSetting.h"
#include "util/VornUtils.h"
#include "widgets/QtFileDialogs.h"
#include "widgets/QtSkinMessage.h"
#include "widgets/Skin.h"

namespace {

// Places `ALabel` `AGap` pixels right of where `APrompt` ends.
void PlaceRightOf(QLabel* ALabel, const QLabel* APrompt, int AGap) {
    // The width is taken after adjustSize, so the label must be sized to its text first. For
    // example, a prompt at x 20 and 80 wide, with a gap of 10, puts the label at x 110.
    ALabel->adjustSize();
    ALabel->move(APrompt->x() + APrompt->width() + AGap, APrompt->y());
}

} // namespace

TVornMainForm::TVornMainForm(const TFormServices& AServices, QWidget* AParent)
    : QWidget(AParent), FServices(AServices) {
    // Each missing service is replaced by one the form owns through a unique_ptr, and FServices, a
    // copy of the caller's struct, then points at it. CreateControls needs all of them filled,
    // because the map view and the search form take them by reference.
    if (!FServices.Message) {
        FOwnMessage = std::make_unique<TQtSkinMessage>(this);
        FServices.Message = FOwnMessage.get();
    }
    if (!FServices.Dialogs) {
        FOwnDialogs = std::make_unique<TQtFileDialogs>(this);
        FServices.Dialogs = FOwnDialogs.get();
    }
    if (!FServices.Shell) {
        FOwnShell = std::make_unique<TXdgShell>();
        FServices.Shell = FOwnShell.get();
    }
    if (!FServices.LogDialog) {
        FOwnLogDialog = std::make_unique<TSaveLogDialog>(this);
        FServices.LogDialog = FOwnLogDialog.get();
    }
    setObjectName("MainForm");
    CreateControls();
}

TVornMainForm::~TVornMainForm() = default;

// ---------------------------------------------------------------------------
// The window: its design, handlers and texts

void TVornMainForm::CreateControls() {
    setupUi(this);
    palHeader->SetTransparent(true);
    vsbRepairLog = txtRepairLog->verticalScrollBar();
    vsbRepairLog->setObjectName("vsbRepairLog");
    // The batch list's rows come from FBatchList. The event filter sends FileList's key presses
    // through eventFilter.
    FileList->setModel(&FBatchList);
    FileList->installEventFilter(this);
    SetRunButton(btnRepair, false);
    SetRunButton(btnRepairFiles, false);
    connect(FileList, &QAbstractItemView::doubleClicked, this, &TVornMainForm::FileListDblClick);
    // The map view is made in code at the Repair tab's place. It sits under the progress panel,
    // which must stay on top on every run tab.
    palMapTab = new TMapView(*FServices.Dialogs, *FServices.Message, this);
    palMapTab->setGeometry(palRepairTab->geometry());
    palMapTab->stackUnder(palProgress);
    connect(palMapTab, &TMapView::PassLineChanged, labPassLine, &QLabel::setText);

    // Each tab button's design property "tag" is read once and captured by value. Tags 1 to 5 are
    // the cases of MainTabChange, and 1 and 2 those of SubTabChange.
    for (QPushButton* button :
         {btnRepairTab, btnBatchRepairTab, btnOptionsTab, btnAboutTab, btnMapTab}) {
        const int tag = button->property("tag").toInt();
        connect(button, &QPushButton::clicked, this, [this, tag] { MainTabChange(tag); });
    }
    for (QPushButton* button : {btnOptionsSubTab, btnAdvOptionsSubTab}) {
        const int tag = button->property("tag").toInt();
        connect(button, &QPushButton::clicked, this, [this, tag] { SubTabChange(tag); });
    }
    const std::pair<QPushButton*, void (TVornMainForm::*)()> clicks[] = {
        {btnSaveLog, &TVornMainForm::btnSaveLogClick},
        {btnSrcMore, &TVornMainForm::btnSrcMoreClick},
        {btnSrcSearch, &TVornMainForm::btnSrcSearchClick},
        {btnDstMore, &TVornMainForm::btnDstMoreClick},
        {btnRepair, &TVornMainForm::btnRepairClick},
        {btnRepairFiles, &TVornMainForm::btnRepairFilesClick},
        {btnAddFiles, &TVornMainForm::btnAddFilesClick},
        {btnSearchFiles, &TVornMainForm::btnSearchFilesClick},
        {btnRemoveFiles, &TVornMainForm::btnRemoveFilesClick},
        {btnRemoveAll, &TVornMainForm::btnRemoveAllClick},
        {btnMoreDir, &TVornMainForm::btnMoreDirClick},
        {imgLogo, &TVornMainForm::imgLogoClick},
        {btnHelp, &TVornMainForm::btnHelpClick},
        {btnFacebookLike, &TVornMainForm::btnFacebookLikeClick},
        {btnFeedback, &TVornMainForm::btnFeedbackClick},
    };
    for (const auto& [button, handler] : clicks)
        connect(button, &QPushButton::clicked, this, handler);
    connect(txtSrcFile, &QLineEdit::textChanged, this, &TVornMainForm::txtSrcFileChange);
    connect(txtDstFile, &QLineEdit::textChanged, this, &TVornMainForm::txtDstFileChange);
    connect(txtSrcFile, &TDragEdit::OnDropFile, this, &TVornMainForm::txtSrcFileDropFile);
    const std::pair<QLabel*, void (TVornMainForm::*)()> links[] = {
        {labHomepage, &TVornMainForm::labHomepageClick},
        {labSupportCenter, &TVornMainForm::labSupportCenterClick},
        {labEmail, &TVornMainForm::labEmailClick},
    };
    for (const auto& [label, handler] : links)
        connect(label, &QLabel::linkActivated, this, handler);

    FSearchForm =
        new TSearchForm(*FServices.Message, *FServices.Dialogs, *FServices.Shell, HelpFile(), this);

    // Fires TimerTimer once a minute (60000 ms). FormCreate stops it again.
    Timer = new QTimer(this);
    Timer->setObjectName("Timer");
    Timer->setInterval(60000);
    connect(Timer, &QTimer::timeout, this, &TVornMainForm::TimerTimer);
}

// One button serves as both start and stop; only its text and its skin element change.
void TVornMainForm::SetRunButton(QPushButton* AButton, bool ARunning) {
    AButton->setText(LoadStr(ARunning ? TStringId::StopRecovery : TStringId::StartRecovery));
    SetSkinElement(AButton, ARunning ? "stopbutton" : "startbutton");
}

// ---------------------------------------------------------------------------
// Creation, showing and destruction

void TVornMainForm::FormCreate(const QStringList& AArguments) {
    QApplication::setApplicationName(LoadStr(TStringId::ProductTitle));
    QApplication::setApplicationDisplayName(LoadStr(TStringId::ProductTitle));
    setWindowTitle(LoadStr(TStringId::ProductTitle));
    // Engine messages, as a code and an argument, reach MsgWndProc through this window. The form
    // deletes it in FormDestroy.
    FMsgWnd = new TMsgWnd(
        [this](int32_t AMessage, const void* AArg) { return MsgWndProc(AMessage, AArg); }, this);

    // The form keeps its fixed size of 955 by 545 and is centred in the primary screen's free
    // area. It stays where it was when there is no primary screen.
    setFixedSize(FORM_WIDTH, FORM_HEIGHT);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    ApplyTexts();

    Timer->stop();
    connect(vsbRepairLog, &QScrollBar::valueChanged, this, &TVornMainForm::vsbRepairLogChange);

    // Nothing is running and no stop is pending. The Repair tab and the Options sub tab are marked
    // chosen, and their siblings are hidden until the first show calls MainTabChange(1).
    FRunState.FRepairing = false;
    FRunState.ClearStop();
    FMainTab = 1;
    FSubTab = 1;
    btnRepairTab->setChecked(true);
    btnOptionsSubTab->setChecked(true);
    for (QWidget* panel : std::initializer_list<QWidget*>{palBatchRepairTab, palOptionsTab,
                                                          palAboutTab, palAdvOptionsSubTab})
        panel->hide();

    // The product's settings are loaded before a command line is acted on.
    LoadSettings();
    txtSrcFile->SetAcceptFiles(true);
    if (!AArguments.isEmpty())
        ProcessCommandLine(AArguments);
}

void TVornMainForm::ApplyTexts() {
    using S = TStringId;
    const std::pair<QAbstractButton*, S> buttons[] = {
        {btnRepairTab, S::TabRepair},
        {btnBatchRepairTab, S::TabBatchRepair},
        {btnOptionsTab, S::TabOptions},
        {btnAboutTab, S::TabAbout},
        {btnMapTab, S::TabMap},
        {btnOptionsSubTab, S::SubTabOptions},
        {btnAdvOptionsSubTab, S::SubTabAdvOptions},
        {btnAddFiles, S::AddFilesButton},
        {btnSearchFiles, S::SearchFilesButton},
        {btnSrcSearch, S::SrcSearchButton},
        {btnRemoveFiles, S::RemoveFilesButton},
        {btnRemoveAll, S::RemoveAllButton},
        {btnSaveLog, S::SaveLogButton},
        {btnHelp, S::HelpButton},
        {btnFacebookLike, S::FacebookLikeButton},
        {btnFeedback, S::FeedbackButton},
        {chkKeepMap, S::KeepMapCaption},
    };
    for (const auto& [button, text] : buttons)
        button->setText(LoadStr(text));
    // Labels sized to their texts.
    const std::pair<QLabel*, S> labels[] = {
        {labSelSrcFile, S::LabelSelSrcFile},
        {labSelDstFile, S::LabelSelDstFile},
        {Label9, S::LabelFileList},
        {labRepairLogPrompt, S::LabelRepairLogPrompt},
        {labTempDir, S::LabelTempDir},
        {labBufSize, S::LabelBufSize},
        {labBufSizeUnit, S::LabelBytes},
        {labHomepagePrompt, S::HomepagePrompt},
        {labSupportCenterPrompt, S::SupportCenterPrompt},
        {labEmailPrompt, S::EmailPrompt},
    };
    // Sizing each label to its text here lets the layout below, and PlaceRightOf, use its real
    // width.
    for (const auto& [label, text] : labels) {
        label->setText(LoadStr(text));
        label->adjustSize();
    }
    chkOpenFixed->adjustSize();
    chkKeepMap->adjustSize();
    const std::pair<QWidget*, S> hints[] = {
        {btnRepairTab, S::HintTabRepair},      {btnBatchRepairTab, S::HintTabBatchRepair},
        {btnOptionsTab, S::HintTabOptions},    {btnAboutTab, S::HintTabAbout},
        {txtSrcFile, S::HintSrcFile},          {btnSrcMore, S::HintSrcMore},
        {txtDstFile, S::HintDstFile},          {btnDstMore, S::HintDstMore},
        {btnSrcSearch, S::HintSrcSearch},      {btnAddFiles, S::HintAddFiles},
        {btnSearchFiles, S::HintSearchFiles},  {btnRemoveFiles, S::HintRemoveFiles},
        {btnRemoveAll, S::HintRemoveAll},      {btnMapTab, S::HintTabMap},
        {FileList, S::HintBatchDamagedBlocks},
    };
    for (const auto& [widget, text] : hints)
        widget->setToolTip(LoadStr(text));

    // The two path fields fill the room between the source's prompt, as wide
    // as its text was before the prompts had their fields as buddies, and the
    // browse buttons.
    labSelSrcFile->setBuddy(txtSrcFile);
    labSelDstFile->setBuddy(txtDstFile);
    // Both path fields start 7 px right of the end of the source prompt and stop 5 px short of the
    // browse button. For example, a prompt at x 10 and 100 wide, with the button at x 600, gives a
    // left of 117 and a width of 600 − 5 − 117 = 478.
    const int editLeft = labSelSrcFile->x() + labSelSrcFile->width() + 7;
    const int editWidth = btnSrcMore->x() - 5 - editLeft;
    txtSrcFile->setGeometry(editLeft, 14, editWidth, 26);
    txtDstFile->setGeometry(editLeft, 50, editWidth, 26);
    // The init-statement counts the columns: 0 and 1 get 270 px, 2 gets 98 and 3 gets 118.
    for (int column = 0; const int width : {270, 270, 98, 118})
        FileList->setColumnWidth(column++, width);
    // The run buttons, the progress text (0 completed) and the elapsed time (0 days) start in
    // their idle state.
    SetRunButton(btnRepairFiles, false);
    SetRunButton(btnRepair, false);
    labProgress->setText(Format(LoadStr(S::ProgressCompleted), {0}));
    labConsumedTimePrompt->setText(LoadStr(S::TimeConsumedPrompt));
    labConsumedTime->setText(FormatElapsedTime(LoadStr(S::ElapsedLabelPattern), 0.0));

    // The About tab: the links right of their prompts, the mail prompt right
    // of the support link.
    labNotice->setText(LoadStr(S::Notice));
    auto setLink = [](QLabel* ALabel, const QString& AAddress) {
        // The escaped address fills both %1 places, as the link target and as its visible text.
        ALabel->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(AAddress.toHtmlEscaped()));
    };
    setLink(labHomepage, LoadStr(S::HomepageAddress));
    PlaceRightOf(labHomepage, labHomepagePrompt, 10);
    setLink(labSupportCenter, LoadStr(S::SupportCenterAddress));
    PlaceRightOf(labSupportCenter, labSupportCenterPrompt, 10);
    // The mail prompt goes 22 px right of the support link's end, on the same row. The support
    // link must therefore be filled and sized before this step, and the mail link only after it.
    labEmailPrompt->move(labSupportCenter->x() + labSupportCenter->width() + 22,
                         labSupportCenter->y());
    setLink(labEmail, LoadStr(S::SupportEmail));
    PlaceRightOf(labEmail, labEmailPrompt, 10);
    labTitle->setText(QApplication::applicationDisplayName());
    labTitle->adjustSize();
    labVersion->setText(
        GetFileVersionText(QCoreApplication::applicationFilePath(), TVersionKind::FileVersion));
    labVersion->adjustSize();
}

void TVornMainForm::ProcessCommandLine(const QStringList& AArguments) {
    // The window is shown before anything runs, so an error box or the run has a visible owner.
    show();
    const TCommandLine line = ParseCommandLine(AArguments);
    // Anything that is not an existing regular file, including an empty name, gets the error box
    // and no run.
    if (!QFileInfo(line.FileName).isFile()) {
        SkinMessage().MessageDlg(Format(LoadStr(TStringId::CannotOpenFile), {line.FileName}),
                                 TMsgDlgType::mtError, mbOK);
        return;
    }
    txtSrcFile->setText(line.FileName);
    chkOpenFixed->setChecked(line.OpenWhenFinished);
    // The source field's handler runs before the repair click, so the click sees what the handler
    // derives from the source.
    txtSrcFileChange();
    btnRepairClick();
    // The quit is queued, so it takes effect only once the event loop runs. FTerminateRequested
    // lets callers see that the end was asked for.
    if (line.ExitAfterwards) {
        FTerminateRequested = true;
        // Delivered once the application's event loop runs, which ends it.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

void TVornMainForm::FormShow() {
    btnRepairTab->setFocus();
    MainTabChange(1);
}

void TVornMainForm::showEvent(QShowEvent* AEvent) {
    QWidget::showEvent(AEvent);
    // FShown keeps FormShow to the first show; later shows do not reset the tab.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TVornMainForm::FormDestroy() {
    // The message window is deleted and nulled before SaveSettings runs.
    delete FMsgWnd;
    FMsgWnd = nullptr;
    SaveSettings();
}

void TVornMainForm::closeEvent(QCloseEvent* AEvent) {
    // The worker sends to this window until its engine call returns: closing
    // asks the run to stop and waits for it to end.
    if (FRunState.FRepairing) {
        // The close is ignored and the window stays open. Closing again once FRepairing is false
        // goes through.
        FRunState.RequestStop();
        AEvent->ignore();
        return;
    }
    QWidget::closeEvent(AEvent);
}

void TVornMainForm::keyPressEvent(QKeyEvent* AEvent) {
    // F1 does what the Help button does, and the key is not passed on.
    if (AEvent->key() == Qt::Key_F1) {
        btnHelpClick();
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

// ---------------------------------------------------------------------------
// Tabs

void TVornMainForm::MainTabChange(int ATag) {
    FMainTab = ATag;
    // Every tab's panels are hidden first. An unknown tag therefore leaves them all hidden, with
    // only FMainTab changed.
    for (QWidget* widget : std::initializer_list<QWidget*>{
             palRepairTab, palBatchRepairTab, palOptionsTab, palOptionsSubTab, palAdvOptionsSubTab,
             palAboutTab, palProgress, btnHelp, palFacebookLikeMask, palFeedbackMask, palMapTab})
        widget->hide();

    // The gauge's bottom edge lies `ABaseline` + its height below the tab
    // panel's top; what the design puts under the gauge in the progress panel
    // comes below that.
    auto showRunTab = [this](QPushButton* AButton, TVornPanel* APanel, int ALeft, int AWidth,
                             int ABaseline) {
        AButton->setChecked(true);
        APanel->show();
        APanel->lower();
        const int gaugeBottom = Gauge->y() + Gauge->height();
        // The progress panel's top is chosen so the gauge's top lands ABaseline below the tab
        // panel's top. For example, with the panel at y 60, a baseline of 29, a gauge 16 high and
        // gaugeBottom 36, the top is 60 + 29 + 16 − 36 = 69, and the gauge's top is 69 + 20 = 89.
        palProgress->setGeometry(ALeft, APanel->y() + ABaseline + Gauge->height() - gaugeBottom,
                                 AWidth, palProgress->height());
        ShowConsumedTime(labConsumedTime->text());
        // The gauge and the pass line span the panel's new width; the gauge is fixed at 16 px
        // high.
        Gauge->setGeometry(0, Gauge->y(), palProgress->width(), 16);
        labPassLine->setGeometry(0, labPassLine->y(), palProgress->width(), labPassLine->height());
        palProgress->show();
        palProgress->raise();
        labProgress->update();
        labConsumedTimePrompt->update();
        labConsumedTime->update();
        btnHelp->show();
        palFacebookLikeMask->show();
        palFeedbackMask->show();
    };

    switch (ATag) {
    case 1:
        // On the Repair tab the progress panel lines up with the log view's left edge and width.
        // Its gauge sits 40 px below the target field's bottom.
        showRunTab(btnRepairTab, palRepairTab, palRepairTab->x() + txtRepairLog->x(),
                   txtRepairLog->width(), txtDstFile->y() + txtDstFile->height() + 40);
        break;
    case 2:
        showRunTab(btnBatchRepairTab, palBatchRepairTab,
                   palBatchRepairTab->x() + palSrcFileList->x(), palSrcFileList->width(), 29);
        break;
    case 3:
        btnOptionsTab->setChecked(true);
        palOptionsTab->show();
        palOptionsTab->lower();
        // Whichever sub tab was checked is shown again. The Options tab has no progress panel.
        if (btnOptionsSubTab->isChecked())
            SubTabChange(1);
        else if (btnAdvOptionsSubTab->isChecked())
            SubTabChange(2);
        btnHelp->show();
        break;
    case 4:
        btnAboutTab->setChecked(true);
        palAboutTab->show();
        palAboutTab->lower();
        break;
    case 5:
        // The map tab's progress panel has a fixed width of 906 px.
        showRunTab(btnMapTab, palMapTab, palMapTab->x() + palMapTab->Grid->x(), 906, 44);
        break;
    default:
        break;
    }
}

void TVornMainForm::SubTabChange(int ATag) {
    FSubTab = ATag;
    palOptionsSubTab->hide();
    palAdvOptionsSubTab->hide();
    // Any tag other than 1 chooses the advanced sub tab.
    QPushButton* button = ATag == 1 ? btnOptionsSubTab : btnAdvOptionsSubTab;
    TVornPanel* panel = ATag == 1 ? palOptionsSubTab : palAdvOptionsSubTab;
    button->setChecked(true);
    panel->show();
    panel->lower();
}
