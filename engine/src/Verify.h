// The block check of a whole datafile, for BrevikVerifyDatafile and for the
// check of a rescued copy, and the public report of a finished check.
#pragma once

#include <vector>

#include "BrevikVerify.h"
#include "OracleBlocks.h"

// Reads the file at `pszPath` from start to end with plain reads (only its
// first CBlockChecker::DETECT_PREFIX bytes when they show it is not a
// datafile) and checks
// its blocks, `unreadable` (any order) and the sectors that answer EIO
// counting as unreadable. Failing blocks go to `pSink` (may be null). Fills
// `report` and returns a BREVIK_VERIFY_ result. Throws std::bad_alloc.
int VerifyFile(const char* pszPath, std::vector<ZeroSpan> unreadable, CBlockChecker::CSink* pSink,
               BrevikVerifyReport& report);

// The layout and counts of a checker that was finished, into `report`; the
// result: BREVIK_VERIFY_SOUND, _FAILING, _TOO_SHORT or _NOT_DATAFILE.
int ReportCheck(const CBlockChecker& checker, BrevikVerifyReport& report);

// A failing block as the public interface hands it out.
BrevikFailingBlock PublicBlock(const CBlockReport& report);
