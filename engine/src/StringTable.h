// The engine's string table: every text the engine sends, in English, UTF-16.
#pragma once

#include "afx/AfxString.h"
#include "afx/AfxTypes.h"

enum EngineStringId : UINT {
    IDS_ANALYZING = 7,
    IDS_ERROR_OPEN = 10,
    IDS_ERROR_GENERAL = 11,
    IDS_ERROR_UNKNOWN = 12,
    IDS_ERROR_TARGET = 13,
    IDS_SHARE_VIOLATION = 28,
    IDS_WHOLE_PROCESS = 29,
    // Texts of a rescue run with a map.
    IDS_MAP_UNUSABLE = 40,
    IDS_MAP_NOT_SAVED = 41,
    IDS_MAP_RESUMING = 42,
    IDS_MAP_OTHER_SIZE = 43,
    IDS_MAP_TARGET_SHORT = 44,
    IDS_MAP_TARGET_MISSING = 45,
    IDS_MAP_NAMES_A_FILE = 46,
    IDS_MAP_NOTHING_DONE = 47,
    IDS_MAP_OTHER_DATAFILE = 48,
    // The passes of a rescue run, as each begins.
    IDS_PASS_HEADER = 50,
    IDS_PASS_COPY = 51,
    IDS_PASS_TRIM = 52,
    IDS_PASS_SCRAPE = 53,
    IDS_PASS_RETRY = 54,
    IDS_PASS_LOST_BLOCKS = 55,
};

// The text stored under `id`; an empty text for an id the table lacks.
CStringW LoadEngineString(UINT id);
