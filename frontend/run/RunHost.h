// TRunHost: what the single-file and the batch run need of the window that
// drives them: the product's hooks and the displays a run writes to. The
// main window is one; a test can be another. The runs keep their shared
// state in a TRunState and the batch rows in a TBatchList.
#pragma once

#include <QString>

#include <cstdint>

struct TSalvage;

enum class TRunKind { rkSingleFile, rkBatch };

class TRunHost {
public:
    virtual ~TRunHost() = default;

    // Hooks of the product, in the order the framework declares them.
    virtual bool IsValidDstFileExt(const QString& ATarget) const = 0;
    virtual bool HasEnoughFreeSpace(const QString& ASource, const QString& ATarget) const = 0;
    // Runs one recovery and waits for it while the window stays usable;
    // returns the engine's result (success when not 0; 0 for a run that
    // stopped when asked). `AResume`: go on from the map left beside the
    // target. `ASalvage` receives what the run found.
    virtual int32_t RecoverOneFile(const QString& ASource, const QString& ADest, bool AResume,
                                   TSalvage& ASalvage) = 0;
    virtual void EnableInputControls(bool AEnabled) = 0;
    virtual QString GetSuccessText() const = 0;
    virtual QString GetOpenHintText() const = 0;
    // Size of the file `APath`, 0 when there is none.
    virtual qint64 FileSizeOf(const QString& APath) const = 0;

    // The start button of the run of kind `AKind` as the start or the stop
    // button.
    virtual void ShowRunButton(TRunKind AKind, bool ARunning) = 0;
    // The log: emptied (and repainted), or one line added at its end.
    virtual void ClearLog() = 0;
    virtual void AppendLog(const QString& ALine) = 0;
    // Starts the main timer and shows the elapsed text of zero (the run has
    // set its start time); StopTiming stops the timer and leaves the text.
    virtual void StartTiming() = 0;
    virtual void StopTiming() = 0;
    // Whether the output of a successful single-file run is to be opened,
    // read when the run has ended.
    virtual bool OpenWhenFinished() const = 0;
    // Whether a map is kept beside each output, so a stopped run can resume.
    virtual bool KeepMaps() const = 0;
};
