/*
 * Maps each engine string id to its English UTF-16 text with one switch. Texts holding %s are
 * templates that the caller fills, as BeginPass does for the copy and retry rounds. Any id not
 * listed yields an empty text.
 */
#include "StringTable.h"

CStringW LoadEngineString(UINT id) {
    switch (id) {
    case IDS_ANALYZING:
        return u"Analyzing the source file ...";
    case IDS_ERROR_OPEN:
        return u"Error 1: Cannot open the file to be repaired. %s";
    case IDS_ERROR_GENERAL:
        return u"Error 2: General error. %s";
    case IDS_ERROR_UNKNOWN:
        return u"Error 3: Unknown error in %s.";
    case IDS_ERROR_TARGET:
        return u"Error 4: Cannot create the recovered file. %s";
    case IDS_SHARE_VIOLATION:
        return u"Share violation when opening the source file '%s'.\n"
               u"Please close any other applications accessing the file and try again.\n"
               u"If this still cannot work, then please make a copy of the source PST file, "
               u"then use Pelmark to repair the copy instead.";
    case IDS_WHOLE_PROCESS:
        return u"whole recovery process";
    case IDS_MAP_UNUSABLE:
        // The first %s is the map's path, the second the reason. The lowercase texts below read as
        // such reasons.
        return u"The map '%s' cannot be used: %s. Nothing was written.";
    case IDS_MAP_NOT_SAVED:
        return u"The map '%s' cannot be saved: %s.";
    case IDS_MAP_RESUMING:
        return u"Resuming from the map: %s of %s bytes are already done.";
    case IDS_MAP_OTHER_SIZE:
        return u"it describes %s bytes, but the source has %s";
    case IDS_MAP_TARGET_SHORT:
        return u"the target holds %s bytes, but the map says %s are done";
    case IDS_MAP_TARGET_MISSING:
        return u"the map says part of the copy is done, but the target does not exist";
    case IDS_MAP_NAMES_A_FILE:
        return u"it is the source or the target itself";
    case IDS_MAP_OTHER_DATAFILE:
        return u"it was written for the datafile with %s, but the source is the datafile with %s";
    case IDS_MAP_NOTHING_DONE:
        return u"it says nothing of the copy is done, but the target already holds %s bytes, "
               u"so the target may be another file";
    case IDS_PASS_HEADER:
        return u"Reading the datafile header blocks.";
    case IDS_PASS_COPY:
        // The %s takes the copy round number.
        return u"Copying, round %s: large reads, leaving what fails for later.";
    case IDS_PASS_TRIM:
        return u"Trimming the areas that failed, sector by sector from their edges.";
    case IDS_PASS_SCRAPE:
        return u"Scraping what is left, sector by sector, blocks that can still be whole first.";
    case IDS_PASS_RETRY:
        // The %s takes the retry round number, one round per try left.
        return u"Retrying the unreadable sectors, round %s.";
    case IDS_PASS_LOST_BLOCKS:
        return u"Reading the sectors left in blocks already lost.";
    // An id without a case gives an empty text, not an error, so a caller sees no text at all.
    default:
        return {};
    }
}
