// TVornMainForm as the host of the runs: the start buttons, the product's
// default hooks, the log, the timing, the progress and the engine's messages.
// The rest of the window is in VornMain.cpp.
#include "run/VornMain.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include "Brevik.h"
#include "resources/VornStrings.h"
#include "run/BatchRun.h"
#include "run/SingleFileRun.h"
#include "util/VornUtils.h"

namespace {

// A day in milliseconds: durations are handed around in days.
constexpr double kMsPerDay = 86400000.0;

} // namespace

// ---------------------------------------------------------------------------
// The runs

void TVornMainForm::btnRepairClick() {
    // Each click builds a fresh run object on the form's run state; the run reads the two path
    // fields as they are at the click.
    TSingleFileRun(*this, FRunState, SkinMessage(), Shell())
        .Click(txtSrcFile->text(), txtDstFile->text());
}

void TVornMainForm::btnRepairFilesClick() {
    // The batch run shares FRunState with the single-file run and works on the batch list.
    TBatchRun(*this, FRunState, FBatchList, SkinMessage()).Click();
}

void TVornMainForm::ShowRunButton(TRunKind AKind, bool ARunning) {
    // Any kind other than single-file maps to the batch button.
    SetRunButton(AKind == TRunKind::rkSingleFile ? btnRepair : btnRepairFiles, ARunning);
}

void TVornMainForm::ClearLog() {
    txtRepairLog->clear();
    // Repainted at once rather than at a later event-loop pass.
    txtRepairLog->repaint();
}

void TVornMainForm::StartTiming() {
    Timer->start();
    // The label is reset to zero right away instead of waiting for the first timer tick.
    ShowConsumedTime(FormatElapsedTime(LoadStr(TStringId::ElapsedLabelPattern), 0.0));
}

void TVornMainForm::StopTiming() {
    Timer->stop();
}

bool TVornMainForm::OpenWhenFinished() const {
    return chkOpenFixed->isChecked();
}

bool TVornMainForm::KeepMaps() const {
    return chkKeepMap->isChecked();
}

// ---------------------------------------------------------------------------
// Hooks

bool TVornMainForm::IsValidDstFileExt(const QString&) const {
    // Default hook: every destination extension is accepted.
    return true;
}

bool TVornMainForm::HasEnoughFreeSpace(const QString&, const QString&) const {
    // Default hook: free space is never checked.
    return true;
}

void TVornMainForm::EnableInputControls(bool AEnabled) {
    // The input widgets of the single-file page and the batch page are enabled or disabled
    // together.
    for (QWidget* control : std::initializer_list<QWidget*>{
             txtSrcFile, btnSrcMore, btnSrcSearch, txtDstFile, btnDstMore, btnSaveLog,
             palSrcFileList, btnAddFiles, btnSearchFiles, btnRemoveFiles, btnRemoveAll})
        control->setEnabled(AEnabled);
}

QString TVornMainForm::GetOpenHintText() const {
    // The destination field's text fills the hint pattern.
    return Format(LoadStr(TStringId::OpenHintText), {txtDstFile->text()});
}

qint64 TVornMainForm::FileSizeOf(const QString& APath) const {
    return RegularFileSize(APath);
}

// ---------------------------------------------------------------------------
// Progress and log

void TVornMainForm::AppendLog(const QString& ALine) {
    txtRepairLog->appendPlainText(ALine);
}

void TVornMainForm::ShowConsumedTime(const QString& AText) {
    labConsumedTime->setText(AText);
    labConsumedTime->adjustSize();
    // The label is first sized to its text and then right-aligned in the progress panel, at y 4
    // and 20 high. With a panel 600 wide and a label 80 wide, the label sits at x 520 and the
    // 120-wide prompt at x 400.
    labConsumedTime->setGeometry(palProgress->width() - labConsumedTime->width(), 4,
                                 labConsumedTime->width(), 20);
    labConsumedTime->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    labConsumedTimePrompt->setGeometry(labConsumedTime->x() - 120, 4, 120, 20);
}

void TVornMainForm::TimerTimer() {
    // Elapsed milliseconds are turned into days: 90,000 ms / 86,400,000 ≈ 0.00104 day. Ticks
    // outside a repair leave the label as it is.
    if (FRunState.FRepairing)
        ShowConsumedTime(FormatElapsedTime(LoadStr(TStringId::ElapsedLabelPattern),
                                           static_cast<double>(FRunState.FStartTime.msecsTo(
                                               QDateTime::currentDateTime())) /
                                               kMsPerDay));
}

void TVornMainForm::vsbRepairLogChange() {
    const int position = vsbRepairLog->value();
    QTextCursor cursor = txtRepairLog->textCursor();
    // At the scroll bar's maximum the cursor goes to the end. Otherwise the value is taken as a
    // zero-based block number, so 10 jumps to the eleventh line.
    if (position == vsbRepairLog->maximum()) {
        cursor.movePosition(QTextCursor::End);
    } else {
        const QTextBlock block = txtRepairLog->document()->findBlockByNumber(position);
        // A value beyond the last block leaves the view unchanged.
        if (!block.isValid())
            return;
        cursor.setPosition(block.position());
    }
    txtRepairLog->setTextCursor(cursor);
    txtRepairLog->ensureCursorVisible();
    txtRepairLog->viewport()->update();
}

intptr_t TVornMainForm::MsgWndProc(int32_t AMessage, const void* AArg) {
    bool handled = false;
    DispatchEngineMessage(AMessage, AArg, handled);
    return 0; // handled or not, a message of ours has no other result
}

void TVornMainForm::DispatchEngineMessage(int32_t ACode, const void* AArg, bool& AHandled) {
    // Only progress is handled here; every other code goes to HandleEngineMessage with the flag
    // preset to true.
    AHandled = true;
    if (ACode == MSG_PROGRESS) {
        // A progress message's argument points to one byte holding the percentage.
        const int percent = *static_cast<const uint8_t*>(AArg);
        // The label is rewritten only when the percentage changes, but events are processed for
        // every progress message so the window keeps responding.
        if (percent != Gauge->value()) {
            Gauge->setValue(percent);
            labProgress->setText(Format(LoadStr(TStringId::ProgressCompleted), {Gauge->value()}));
        }
        QCoreApplication::processEvents();
        return;
    }
    HandleEngineMessage(ACode, AArg, AHandled);
}
