/*
 * Fills in this product's hooks in the framework window. It names outputs by putting a suffix
 * before the source's extension, and it accepts targets whose extension is in a
 * semicolon-separated list. It requires free space of the source size plus one percent. It runs
 * each recovery on a TMainThread, with the map tab's live view wrapped around it. Engine messages
 * become log lines or an information box. The TSetting object exists only from LoadSettings until
 * SaveSettings, which copies the controls into it, saves it and releases it.
 */
#include "run/MainFrm.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "Brevik.h"
#include "mapview/MapView.h"
#include "resources/VornStrings.h"
#include "run/MainThread.h"
#include "run/Salvage.h"
#include "settings/Registry.h"
#include "settings/Setting.h"
#include "util/VornUtils.h"
#include "widgets/DragEdit.h"

TMainForm::TMainForm(const TFormServices& AServices, const QStringList& AArguments,
                     QWidget* AParent)
    : TVornMainForm(AServices, AParent) {
    chkOpenFixed->setText(LoadStr(TStringId::OpenFixedCaption));
    FormCreate(AArguments);
}

TMainForm::~TMainForm() {
    FormDestroy();
}

QString TMainForm::GetDefaultDstFileName(const QString& ASource) const {
    const QString stem = RemoveFileExt(ASource);
    // If RemoveFileExt turns "d/users01.dbf" into "d/users01", the result is that stem, then the
    // suffix text, then ".dbf". A source with no extension gets the suffix at its end.
    return stem + LoadStr(TStringId::RecoveredSuffix) + ASource.mid(stem.size());
}

bool TMainForm::IsValidDstFileExt(const QString& ATarget) const {
    const QString stem = RemoveFileExt(ATarget);
    const QString ext = ATarget.mid(stem.size());
    // Each item is trimmed and compared without regard to case, and empty items are skipped, so a
    // doubled or trailing ';' cannot match a target that has no extension.
    for (const QString& item : LoadStr(TStringId::ValidDstExts).split(';'))
        if (!item.trimmed().isEmpty() &&
            QString::compare(ext, item.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool TMainForm::HasEnoughFreeSpace(const QString& ASource, const QString& ATarget) const {
    // Passes whenever the free space cannot be learned.
    const qint64 free = FreeSpaceOf(ATarget);
    if (free < 0)
        return true;
    const qint64 size = FileSizeOf(ASource);
    // The target needs one percent more than the source, for example 10,100 free bytes for a
    // 10,000-byte source. Integer division makes the margin zero for sources under 100 bytes.
    return free >= size + size / 100;
}

int32_t TMainForm::RecoverOneFile(const QString& ASource, const QString& ADest, bool AResume,
                                  TSalvage& ASalvage) {
    TRescueJob job;
    // A target the engine cannot be given whole gets no map either.
    if (KeepMaps() && !ADest.isEmpty() && ADest.size() <= ENGINE_PATH_MAX)
        job.Map = MapPathOf(ADest);
    // Resuming needs a map path, so a resume request without one runs from the start.
    job.Resume = AResume && !job.Map.isEmpty();
    // The worker reads the run state's stop flag through this pointer, so RequestStop reaches the
    // engine while it copies.
    job.Stop = &RunState().FStopEngine;
    job.Live = &palMapTab->Live();
    palMapTab->Live().Begin(ASource, ADest);
    TMainThread worker(this, ASource, ADest, job);
    const int32_t result = RunWorker(worker);
    palMapTab->Live().End();
    // Taken only after RunWorker has returned, because the worker's salvage may be read only once
    // its thread has ended.
    ASalvage = worker.Salvage();
    return result;
}

QString TMainForm::GetSuccessText() const {
    return Format(LoadStr(TStringId::SuccessText), {FileNamePart(txtSrcFile->text())});
}

void TMainForm::AddSettingsInfo(QStringList& ALines) const {
    const QString separator = LoadStr(TStringId::LogSeparator);
    ALines.append(LoadStr(TStringId::InfoSettingHeading));
    ALines.append(CheckBoxInfoText(chkOpenFixed->text(), chkOpenFixed->isChecked()));
    ALines.append(labTempDir->text() + u' ' + txtTempDir->text());
    ALines.append(labBufSize->text() + u' ' + QString::number(txtBufSize->value()));
    ALines.append(separator);
    ALines.append(LoadStr(TStringId::InfoSettingEnd));
    ALines.append(separator);
}

void TMainForm::HandleEngineMessage(int32_t ACode, const void* AArg, bool& AHandled) {
    // Handled is the default, and only the default branch clears it. MSG_OUTPUT_SIZE therefore
    // counts as handled while doing nothing.
    AHandled = true;
    switch (ACode) {
    case MSG_LOG_TEXT:
        // The argument is a zero-terminated UTF-16 string. fromUtf16 without a length reads up to
        // that terminator.
        AppendLog(QString::fromUtf16(static_cast<const char16_t*>(AArg)));
        break;
    case MSG_LOG_ERROR:
        AppendLog(LoadStr(TStringId::LogSeparator));
        AppendLog(QString::fromUtf16(static_cast<const char16_t*>(AArg)));
        AppendLog(LoadStr(TStringId::LogSeparator));
        break;
    case MSG_OUTPUT_SIZE:
        break;
    case MSG_SHOW_ERROR:
        SkinMessage().MessageDlg(QString::fromUtf16(static_cast<const char16_t*>(AArg)),
                                 TMsgDlgType::mtInformation, mbOK);
        break;
    default: // MSG_SOURCE_FILE among them: no visible effect
        AHandled = false;
        break;
    }
}

TSetting* TMainForm::Setting() const {
    // LoadSettings only ever makes FSetting as a TSetting, so the downcast holds. The result is
    // null while no object is held.
    return static_cast<TSetting*>(FSetting.get());
}

void TMainForm::ShowRegistryError(const TRegistryError& AError) {
    const QString text =
        AError.Cause().isEmpty() ? AError.Message() : AError.Message() + "\n" + AError.Cause();
    SkinMessage().MessageDlg(text, TMsgDlgType::mtError, mbOK);
}

void TMainForm::LoadSettings() {
    // A fresh TSetting is made even when loading then fails, so SaveSettings later still writes
    // the controls' values.
    FSetting = std::make_unique<TSetting>();
    try {
        Setting()->Load();
    } catch (const TRegistryError& error) {
        // The option controls keep their design-time state.
        ShowRegistryError(error);
        return;
    }
    chkOpenFixed->setChecked(Setting()->OpenFixed);
    chkKeepMap->setChecked(Setting()->KeepMap);
    txtTempDir->setText(Setting()->TempDir);
    txtBufSize->setValue(Setting()->BufSize);
}

void TMainForm::SaveSettings() {
    // There is nothing to save when LoadSettings never ran or SaveSettings has already released
    // the object.
    if (!FSetting)
        return;
    Setting()->OpenFixed = chkOpenFixed->isChecked();
    Setting()->KeepMap = chkKeepMap->isChecked();
    Setting()->TempDir = txtTempDir->text();
    Setting()->BufSize = txtBufSize->value();
    try {
        Setting()->Save();
    } catch (const TRegistryError& error) {
        ShowRegistryError(error);
    }
    // Released even after a failed save, so a second call returns at once.
    FSetting.reset();
}
