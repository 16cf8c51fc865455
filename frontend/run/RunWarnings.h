// TRunWarnings: the four numbered warnings asked before a file is
// recovered, in the order 2, 4, 1, 3, with the folder of the target created
// after a yes to Warning 4; before them, when the target and its map are
// left from a recovery of the source that did not finish, whether to resume
// it (a resumed run asks no warning). Warning 1 also names a map at the
// target's map path that the run would replace and this program did not
// write for this output. The single-file run asks them as Yes/No
// questions; the batch run keeps one object for the whole run, so an answer
// "to all" covers the later rows of that warning.
#pragma once

#include <QString>

class TRunHost;
class TSkinMessage;

class TRunWarnings {
public:
    enum class TMode { wmYesNo, wmWithToAll };
    enum class TOutcome {
        woProceed, // recover the file
        woDecline, // a warning was declined or the folder could not be made
        woCancel,  // Cancel: end the whole run
        woResume,  // go on with the recovery the target's map describes
    };

    // `AHost` and `AMessage` must outlive the object.
    TRunWarnings(const TRunHost& AHost, TSkinMessage& AMessage, TMode AMode);

    // Asks what applies to recovering `ASource` into `ATarget` (the target
    // as the caller holds it) and creates the target's folder when the user
    // agrees.
    TOutcome Ask(const QString& ASource, const QString& ATarget);

private:
    // Asks warning `ANumber`; false when the user declined it.
    bool Confirm(int ANumber, const QString& AText, bool& ACancel);

    const TRunHost& FHost;
    TSkinMessage& FMessage;
    const TMode FMode;
    // The Yes to All and No to All answers given to each warning (index:
    // its number).
    struct TToAll {
        bool Yes = false;
        bool No = false;
    } FToAll[5];
};
