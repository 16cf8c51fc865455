// The passes of a rescue run, one class each, and the order they run in.
//
// A failing drive gets worse with every failed read, so the passes take the
// good data first and spend failed reads where they save the most: whole
// Oracle blocks before fragments of blocks already lost. Every pass works
// from the map alone (what it leaves with its status), so a run stopped in
// any pass, or a map another tool wrote in any phase, continues there.
//
//   CHeaderPass   the datafile header blocks (the first two blocks, or the
//                 first 64 KiB while the block size is not known), to the
//                 sector, each sector tried as often as the run tries.
//   CCopyPass     non-tried spans front to back in large reads. Near a
//                 failure the reads shrink to one Oracle block (64 KiB when
//                 the block size is not known), so that a failed read marks
//                 one block for trimming, not a megabyte. Round 1 skips
//                 ahead after a failed read, the skip doubling while reads
//                 keep failing and starting over after a good one; what it
//                 skips stays non-tried for round 2, which skips nothing.
//   CTrimPass     each non-trimmed span sector by sector from its leading
//                 edge until a sector fails, then from its trailing edge;
//                 what lies between is left for scraping.
//   CScrapePass   the non-scraped sectors one by one. Once the block size is
//                 known, a block that holds a bad sector is lost to the
//                 database, so its other sectors are put off for the last
//                 pass; the lost-blocks variant reads them, once each (the
//                 tries are spent where they can make a block whole), those
//                 next to finished bytes first, from that edge inward.
//   CRetryPass    bad sectors read again, one round per try left; sectors
//                 whose block would then be whole come first. Where a retry
//                 leaves a block without bad sectors, the sectors put off in
//                 it are read at once: the block can be whole after all.
#pragma once

#include <vector>

#include "RescueRun.h"

class CRescuePass {
public:
    virtual ~CRescuePass() = default;
    // Works through what the map leaves for this pass; returns when that is
    // done or when the run must end.
    virtual void Run(CRescueRun& run) = 0;
};

class CHeaderPass : public CRescuePass {
public:
    // Reads CRescueRun::HEADER_AREA in one go where it reads.
    void Run(CRescueRun& run) override;
};

class CCopyPass : public CRescuePass {
public:
    // After a failed read the reads stay one block small for this many bytes.
    static constexpr DWORD CAREFUL_DISTANCE = 2 * 1048576;
    // Round 1 begins at `nStart` (where a stopped round 1 was).
    explicit CCopyPass(DWORD nRound, ULONGLONG nStart = 0) : m_nRound(nRound), m_nStart(nStart) {}
    void Run(CRescueRun& run) override;

private:
    DWORD m_nRound;
    ULONGLONG m_nStart;
};

class CTrimPass : public CRescuePass {
public:
    void Run(CRescueRun& run) override;
};

class CScrapePass : public CRescuePass {
public:
    // With `bLostBlocks` this is the lost-blocks pass: it reads the sectors
    // the scrape put off, once each.
    explicit CScrapePass(BOOL bLostBlocks = FALSE) : m_bLostBlocks(bLostBlocks) {}
    void Run(CRescueRun& run) override;

private:
    BOOL m_bLostBlocks;
};

class CRetryPass : public CRescuePass {
public:
    // Round `nRound` over every bad sector of the map.
    explicit CRetryPass(DWORD nRound) : m_nRound(nRound) {}
    void Run(CRescueRun& run) override;

private:
    DWORD m_nRound;
};

// Runs the passes in order, continuing the pass the map's status line names
// (round 1 of the copy only when the map was left in it).
void RunRescuePasses(CRescueRun& run);
