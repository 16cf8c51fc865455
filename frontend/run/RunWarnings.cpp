#include "run/RunWarnings.h"

#include <QDir>
#include <QFileInfo>

#include "resources/VornStrings.h"
#include "run/RunHost.h"
#include "run/Salvage.h"
#include "util/SkinMessage.h"
#include "util/VornUtils.h"

TRunWarnings::TRunWarnings(const TRunHost& AHost, TSkinMessage& AMessage, TMode AMode)
    : FHost(AHost), FMessage(AMessage), FMode(AMode) {}

bool TRunWarnings::Confirm(int ANumber, const QString& AText, bool& ACancel) {
    if (FMode == TMode::wmWithToAll)
        return ConfirmWithToAll(&FMessage, AText, FToAll[ANumber].Yes, ACancel, FToAll[ANumber].No);
    ACancel = false;
    return FMessage.MessageDlg(AText, TMsgDlgType::mtConfirmation, mbYes | mbNo) ==
           TModalResult::mrYes;
}

TRunWarnings::TOutcome TRunWarnings::Ask(const QString& ASource, const QString& ATarget) {
    if (FHost.KeepMaps() && QFileInfo(ATarget).isFile()) {
        const QString mapPath = MapPathOf(ATarget);
        const TMapSummary map = ReadMap(mapPath);
        const uint64_t unreadable = map.UnreadableBytes();
        if (map.Valid && map.Size == static_cast<uint64_t>(FHost.FileSizeOf(ASource)) &&
            map.Pending + unreadable != 0) {
            const QString question =
                Format(LoadStr(TStringId::ResumeQuestion),
                       {ATarget, ASource, Format(QStringLiteral("%.0n"), {map.Size - map.Pending}),
                        Format(QStringLiteral("%.0n"), {map.Size}),
                        Format(QStringLiteral("%.0n"), {unreadable}), mapPath});
            switch (FMessage.MessageDlg(question, TMsgDlgType::mtConfirmation,
                                        mbResume | mbStartOver | mbCancel)) {
            case TModalResult::mrResume:
                return TOutcome::woResume;
            case TModalResult::mrStartOver:
                break;
            default:
                return TOutcome::woCancel;
            }
        }
    }

    const QString targetName = FileNamePart(ATarget);
    bool cancel = false;
    // The outcome of a warning that was asked.
    auto outcome = [&cancel](bool AGo) {
        return cancel ? TOutcome::woCancel : AGo ? TOutcome::woProceed : TOutcome::woDecline;
    };

    if (!FHost.IsValidDstFileExt(ATarget)) {
        const TOutcome answer =
            outcome(Confirm(2, Format(LoadStr(TStringId::Warning2), {targetName}), cancel));
        if (answer != TOutcome::woProceed)
            return answer;
    }

    const QString folder = TargetFolderOf(ATarget);
    if (!QFileInfo(folder).isDir()) {
        const TOutcome answer =
            outcome(Confirm(4, Format(LoadStr(TStringId::Warning4), {folder, targetName}), cancel));
        if (answer != TOutcome::woProceed)
            return answer;
        if (!QDir().mkpath(folder)) {
            FMessage.MessageDlg(Format(LoadStr(TStringId::CannotCreateDir), {folder}),
                                TMsgDlgType::mtError, mbOK);
            return TOutcome::woDecline;
        }
    }

    if (QFileInfo(ATarget).isFile()) {
        const TOutcome answer =
            outcome(Confirm(1, Format(LoadStr(TStringId::Warning1), {targetName}), cancel));
        if (answer != TOutcome::woProceed)
            return answer;
    }

    if (!FHost.HasEnoughFreeSpace(ASource, ATarget))
        return outcome(Confirm(
            3, Format(LoadStr(TStringId::Warning3), {DrivePartOf(ATarget), ATarget}), cancel));
    return TOutcome::woProceed;
}
