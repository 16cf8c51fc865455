/*
 * Decides, before each recovery, whether to resume, proceed, skip the file or end the run. A
 * resumable map is offered first. The warnings that apply are then asked, and the first answer
 * other than yes decides the outcome. In with-to-all mode the Yes to All and No to All answers are
 * kept per warning number in FToAll. They last as long as the object, so one object per run makes
 * them cover that run's later files.
 */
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
    // In this mode the stored to-all answers for this number can answer the question without a
    // dialog. In Yes/No mode cancel is never set.
    if (FMode == TMode::wmWithToAll)
        return ConfirmWithToAll(&FMessage, AText, FToAll[ANumber].Yes, ACancel, FToAll[ANumber].No);
    ACancel = false;
    return FMessage.MessageDlg(AText, TMsgDlgType::mtConfirmation, mbYes | mbNo) ==
           TModalResult::mrYes;
}

TRunWarnings::TOutcome TRunWarnings::Ask(const QString& ASource, const QString& ATarget) {
    const QString mapPath = MapPathOf(ATarget);
    // Resuming is offered only when maps are kept and the target is an existing regular file whose
    // map the reader judges resumable.
    if (FHost.KeepMaps() && QFileInfo(ATarget).isFile()) {
        const BrevikMapInfo map = ReadMap(mapPath, ASource, ATarget);
        if (map.nVerdict == BREVIK_MAP_RESUMES) {
            // The done count is size minus left. For example, a map of 8,192,000 bytes with
            // 1,000,000 left shows 7,192,000 as done.
            const QString question =
                Format(LoadStr(TStringId::ResumeQuestion),
                       {ATarget, ASource, Format(QStringLiteral("%.0n"), {map.nSize - map.nLeft}),
                        Format(QStringLiteral("%.0n"), {map.nSize}),
                        Format(QStringLiteral("%.0n"), {map.nUnreadable}), mapPath});
            switch (FMessage.MessageDlg(question, TMsgDlgType::mtConfirmation,
                                        mbResume | mbStartOver | mbCancel)) {
            case TModalResult::mrResume:
                return TOutcome::woResume;
            case TModalResult::mrStartOver:
                // Start Over falls through to the warnings. Any other result, including a closed
                // box, cancels.
                break;
            default:
                return TOutcome::woCancel;
            }
        }
    }
    // A map this program did not write for this output is replaced by the
    // run only with the user's yes.
    const QFileInfo mapInfo(mapPath);
    // isSymLink also catches a dangling link, for which exists() is false, so such a link also
    // counts as a map to replace.
    const bool foreignMap = FHost.KeepMaps() && (mapInfo.exists() || mapInfo.isSymLink()) &&
                            !IsOwnMap(mapPath, ASource, ATarget);

    const QString targetName = FileNamePart(ATarget);
    bool cancel = false;
    // The outcome of a warning that was asked.
    auto outcome = [&cancel](bool AGo) {
        // Cancel is checked first because a cancelled question also returns false.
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
        // The folder is made only after a yes. If it cannot be made, the error is shown and only
        // this file is declined; the run goes on.
        if (!QDir().mkpath(folder)) {
            FMessage.MessageDlg(Format(LoadStr(TStringId::CannotCreateDir), {folder}),
                                TMsgDlgType::mtError, mbOK);
            return TOutcome::woDecline;
        }
    }

    const bool targetExists = QFileInfo(ATarget).isFile();
    if (targetExists || foreignMap) {
        const QString mapName = FileNamePart(mapPath);
        // If only the target exists, the warning names the target. If only a foreign map exists,
        // it names the map. If both exist, the combined text names both.
        const QString text =
            !foreignMap     ? Format(LoadStr(TStringId::Warning1), {targetName})
            : !targetExists ? Format(LoadStr(TStringId::Warning1), {mapName})
                            : Format(LoadStr(TStringId::Warning1WithMap), {targetName, mapName});
        const TOutcome answer = outcome(Confirm(1, text, cancel));
        if (answer != TOutcome::woProceed)
            return answer;
    }

    // The free-space warning is the last question, so its outcome is returned as it stands.
    if (!FHost.HasEnoughFreeSpace(ASource, ATarget))
        return outcome(Confirm(
            3, Format(LoadStr(TStringId::Warning3), {DrivePartOf(ATarget), ATarget}), cancel));
    return TOutcome::woProceed;
}
