#include "RescuePasses.h"

#include <algorithm>

#include "DBFFile5.h"

namespace {

ULONGLONG AlignDown(ULONGLONG pos, ULONGLONG unit) {
    return pos - pos % unit;
}
ULONGLONG AlignUp(ULONGLONG pos, ULONGLONG unit) {
    return AlignDown(pos + unit - 1, unit);
}

// Announces a pass the first time it has work, and ends it with the scope.
class CPassScope {
public:
    CPassScope(CRescueRun& run, ERescuePass ePass, DWORD nRound, char cMapStatus, int nMapPass)
        : m_run(run), m_ePass(ePass), m_nRound(nRound), m_cMapStatus(cMapStatus),
          m_nMapPass(nMapPass) {}
    ~CPassScope() {
        if (m_bBegun)
            m_run.EndPass();
    }
    CPassScope(const CPassScope&) = delete;
    CPassScope& operator=(const CPassScope&) = delete;

    // Begins the pass if it has not begun, then answers CRescueRun::Continue:
    // asked again after the pass's event, so that a stop its receiver asks
    // for comes before the pass reads anything.
    BOOL Next() {
        if (!m_bBegun) {
            if (!m_run.Continue())
                return FALSE;
            m_run.BeginPass(m_ePass, m_nRound, m_cMapStatus, m_nMapPass);
            m_bBegun = TRUE;
        }
        return m_run.Continue();
    }

private:
    CRescueRun& m_run;
    ERescuePass m_ePass;
    DWORD m_nRound;
    char m_cMapStatus;
    int m_nMapPass;
    BOOL m_bBegun = FALSE;
};

// The status of the byte at `nPos`; 0 past the end of the map.
char StatusAt(const CRescueMap& map, ULONGLONG nPos) {
    const std::optional<CRescueMap::Block> block = map.BlockAt(nPos);
    return block ? block->cStatus : '\0';
}

// Reads the sector (or the part of it inside [nPos, nEnd)) at `nPos` up to
// `nTries` times: finished when it reads, given up when it never does.
// Returns the end of what it read and whether it read.
ULONGLONG ReadSector(CRescueRun& run, ULONGLONG nPos, ULONGLONG nEnd, DWORD nTries, BOOL& bRead) {
    const ULONGLONG end = std::min(nEnd, AlignDown(nPos, run.SectorSize()) + run.SectorSize());
    const DWORD count = static_cast<DWORD>(end - nPos);
    bRead = FALSE;
    for (DWORD attempt = 0; attempt < nTries && !bRead; ++attempt)
        bRead = run.ReadOnce(nPos, count, run.Buffer()) == static_cast<long long>(count);
    if (bRead)
        run.Finish(nPos, run.Buffer(), count);
    else
        run.GiveUp(nPos, count);
    run.SetPosition(end);
    return end;
}

// Once the block that holds `nPos` has no bad sector left, reads the
// sectors the scrape put off in it, until one fails. FALSE when the run must
// end.
BOOL ScrapeBlock(CRescueRun& run, CPassScope& scope, ULONGLONG nPos) {
    const DWORD block = run.BlockSize();
    if (block == 0)
        return TRUE;
    const ULONGLONG start = AlignDown(nPos, block);
    const ULONGLONG end = std::min(start + block, run.Length());
    CRescueMap& map = run.Map();
    if (map.AnyWith(start, end - start, CRescueMap::BAD_SECTOR))
        return TRUE;
    for (ULONGLONG p = start; p < end;) {
        const std::optional<CRescueMap::Block> span = map.NextWith(CRescueMap::NON_SCRAPED, p);
        if (!span || span->nPos >= end)
            return TRUE;
        p = span->nPos;
        const ULONGLONG spanEnd = std::min(end, span->nPos + span->nSize);
        while (p < spanEnd) {
            if (!scope.Next())
                return FALSE;
            BOOL read = FALSE;
            p = ReadSector(run, p, spanEnd, 1, read);
            if (!read)
                return TRUE;
        }
    }
    return TRUE;
}

// The put-off sectors next to finished bytes first, from each such edge
// inward until a sector fails: they tend to read as their neighbours did,
// while the rest lies among bad sectors and may cost the drive its life.
// FALSE when the run must end.
BOOL ReadFragmentEdges(CRescueRun& run, CPassScope& scope) {
    CRescueMap& map = run.Map();
    ULONGLONG pos = 0;
    while (const std::optional<CRescueMap::Block> span =
               map.NextWith(CRescueMap::NON_SCRAPED, pos)) {
        ULONGLONG a = span->nPos;
        ULONGLONG b = span->nPos + span->nSize;
        pos = b;
        BOOL read = StatusAt(map, b) == CRescueMap::FINISHED;
        while (read && a < b) {
            if (!scope.Next())
                return FALSE;
            const ULONGLONG start = std::max(a, AlignDown(b - 1, run.SectorSize()));
            ReadSector(run, start, b, 1, read);
            b = start;
        }
        read = a > 0 && StatusAt(map, a - 1) == CRescueMap::FINISHED;
        while (read && a < b) {
            if (!scope.Next())
                return FALSE;
            a = ReadSector(run, a, b, 1, read);
        }
    }
    return TRUE;
}

// The block size where known, else the size a careful read takes.
DWORD SmallRead(const CRescueRun& run) {
    return run.BlockSize() != 0 ? run.BlockSize() : CFileEx::RESCUE_CLUSTER_SIZE;
}

} // namespace

void CHeaderPass::Run(CRescueRun& run) {
    CRescueMap& map = run.Map();
    ULONGLONG area = std::min<ULONGLONG>(CRescueRun::HEADER_AREA, run.Length());
    CPassScope scope(run, ERescuePass::header, 1, CRescueMap::NON_TRIED, 1);
    for (ULONGLONG pos = 0; pos < area;) {
        const std::optional<CRescueMap::Block> block = map.BlockAt(pos);
        const ULONGLONG end = std::min(area, block->nPos + block->nSize);
        if (block->cStatus == CRescueMap::FINISHED) {
            pos = end;
            continue;
        }
        if (!scope.Next())
            return;
        const DWORD count = static_cast<DWORD>(end - pos);
        if (run.ReadOnce(pos, count, run.Buffer()) == static_cast<long long>(count)) {
            run.Finish(pos, run.Buffer(), count);
            pos = end;
            continue;
        }
        // To the sector, with the retries, but only as far as the header
        // blocks reach once block 0 tells their size.
        while (pos < std::min(end, area) && scope.Next()) {
            BOOL read = FALSE;
            pos = ReadSector(run, pos, end, run.Tries(), read);
            run.FindBlockSize(CDBFFile5::HEADER_SIZE);
            if (run.BlockSize() != 0)
                area = std::min<ULONGLONG>(area, 2ULL * run.BlockSize());
        }
        if (!run.Continue())
            return;
    }
    run.FindBlockSize(std::min<ULONGLONG>(CRescueRun::HEADER_AREA, run.Length()));
    run.NoteIdentity();
}

void CCopyPass::Run(CRescueRun& run) {
    CRescueMap& map = run.Map();
    CPassScope scope(run, ERescuePass::copy, m_nRound, CRescueMap::NON_TRIED,
                     static_cast<int>(m_nRound));
    const DWORD small = SmallRead(run);
    const ULONGLONG maxSkip =
        AlignDown(std::max<ULONGLONG>(CFileEx::DIRECT_READ_SIZE, run.Length() / 100), small);
    ULONGLONG carefulUntil = 0;
    ULONGLONG skip = 0;
    ULONGLONG pos = m_nStart;
    while (const std::optional<CRescueMap::Block> span = map.NextWith(CRescueMap::NON_TRIED, pos)) {
        ULONGLONG p = span->nPos;
        const ULONGLONG end = span->nPos + span->nSize;
        while (p < end) {
            if (!scope.Next())
                return;
            const bool careful = p < carefulUntil;
            const ULONGLONG limit =
                careful ? AlignUp(p + 1, small) : AlignUp(p + 1, CDBFFile5::COPY_CHUNK_SIZE);
            const DWORD count = static_cast<DWORD>(std::min(end, limit) - p);
            DWORD failed = 0;
            const DWORD n = run.ReadLarge(p, count, run.Buffer(),
                                          careful ? small : CFileEx::DIRECT_READ_SIZE, failed);
            run.Finish(p, run.Buffer(), n);
            p += n;
            if (n != 0)
                skip = 0;
            if (failed != 0) {
                carefulUntil = p + failed + CAREFUL_DISTANCE;
                if (careful) {
                    run.Mark(p, failed, CRescueMap::NON_TRIMMED);
                    p += failed;
                    if (m_nRound == 1) {
                        skip = skip == 0 ? small
                                         : std::min(2 * skip, std::max<ULONGLONG>(maxSkip, small));
                        p += skip;
                    }
                }
                // Else the failed large read is read again in small reads.
            } else if (n < count) {
                run.SetEnded(); // the source is shorter than when it was opened
                return;
            }
            run.SetPosition(std::min(p, run.Length()));
            if (m_nRound == 1)
                run.ReachChunk(p);
        }
        pos = p;
    }
    if (m_nRound == 1)
        run.ReachChunk(run.Length());
}

void CTrimPass::Run(CRescueRun& run) {
    CRescueMap& map = run.Map();
    CPassScope scope(run, ERescuePass::trim, 1, CRescueMap::NON_TRIMMED, 1);
    ULONGLONG pos = 0;
    while (const std::optional<CRescueMap::Block> span =
               map.NextWith(CRescueMap::NON_TRIMMED, pos)) {
        ULONGLONG a = span->nPos;
        ULONGLONG b = span->nPos + span->nSize;
        pos = b;
        // An edge next to a bad sector was found before (a stopped trim).
        const bool leftKnown = a > 0 && StatusAt(map, a - 1) == CRescueMap::BAD_SECTOR;
        const bool rightKnown = StatusAt(map, b) == CRescueMap::BAD_SECTOR;
        BOOL read = TRUE;
        while (!leftKnown && read && a < b) {
            if (!scope.Next())
                return;
            a = ReadSector(run, a, b, 1, read);
        }
        // A block the leading edge found lost keeps its other sectors for
        // the last pass.
        const DWORD block = run.BlockSize();
        const ULONGLONG stop = block != 0 && a > span->nPos && !read ? AlignUp(a, block) : a;
        read = TRUE;
        while (!rightKnown && read && stop < b) {
            if (!scope.Next())
                return;
            const ULONGLONG start = std::max(stop, AlignDown(b - 1, run.SectorSize()));
            ReadSector(run, start, b, 1, read);
            b = start;
        }
        if (a < b)
            run.Mark(a, b - a, CRescueMap::NON_SCRAPED);
    }
}

void CScrapePass::Run(CRescueRun& run) {
    CRescueMap& map = run.Map();
    const bool lostBlocks = m_bLostBlocks;
    CPassScope scope(run, lostBlocks ? ERescuePass::lostBlocks : ERescuePass::scrape, 1,
                     CRescueMap::NON_SCRAPED, lostBlocks ? 2 : 1);
    const DWORD block = lostBlocks ? 0 : run.BlockSize();
    if (lostBlocks && !ReadFragmentEdges(run, scope))
        return;
    ULONGLONG pos = 0;
    while (const std::optional<CRescueMap::Block> span =
               map.NextWith(CRescueMap::NON_SCRAPED, pos)) {
        const ULONGLONG end = span->nPos + span->nSize;
        for (ULONGLONG p = span->nPos; p < end;) {
            const ULONGLONG blockEnd = block != 0 ? AlignDown(p, block) + block : end;
            if (block != 0 && map.AnyWith(AlignDown(p, block), block, CRescueMap::BAD_SECTOR)) {
                p = std::min(end, blockEnd); // put off: the block is lost already
                continue;
            }
            if (!scope.Next())
                return;
            BOOL read = FALSE;
            const ULONGLONG sectorEnd = ReadSector(run, p, end, 1, read);
            p = !read && block != 0 ? std::min(end, blockEnd) : sectorEnd;
        }
        pos = end;
    }
}

void CRetryPass::Run(CRescueRun& run) {
    CRescueMap& map = run.Map();
    const std::vector<ZeroSpan> spans = UnreadableSpans(map);
    CPassScope scope(run, ERescuePass::retry, m_nRound, CRescueMap::BAD_SECTOR,
                     static_cast<int>(m_nRound));
    const DWORD block = run.BlockSize();
    const DWORD sector = run.SectorSize();
    // A block would be whole once its bad sectors read: nothing else of it is
    // missing.
    auto wholeOnceRead = [&map, block](ULONGLONG pos) {
        if (block == 0)
            return true;
        const ULONGLONG start = AlignDown(pos, block);
        return !map.AnyWith(start, block, CRescueMap::NON_TRIED) &&
               !map.AnyWith(start, block, CRescueMap::NON_TRIMMED) &&
               !map.AnyWith(start, block, CRescueMap::NON_SCRAPED);
    };
    for (const bool first : {true, false}) {
        for (const ZeroSpan& span : spans) {
            const ULONGLONG end = span.nOffset + span.nLength;
            for (ULONGLONG p = span.nOffset; p < end;) {
                const ULONGLONG sectorEnd = std::min(end, AlignDown(p, sector) + sector);
                if (wholeOnceRead(p) == first &&
                    map.AllWith(p, sectorEnd - p, CRescueMap::BAD_SECTOR)) {
                    if (!scope.Next())
                        return;
                    const DWORD count = static_cast<DWORD>(sectorEnd - p);
                    if (run.ReadOnce(p, count, run.Buffer()) == static_cast<long long>(count)) {
                        run.Finish(p, run.Buffer(), count);
                        // A block the scrape gave up for lost is not lost any more.
                        if (!first && !ScrapeBlock(run, scope, p))
                            return;
                    }
                    run.SetPosition(sectorEnd);
                }
                p = sectorEnd;
            }
        }
    }
}

void RunRescuePasses(CRescueRun& run) {
    // Where the map was left, before the header pass moves it.
    const char status = run.Map().GetCurrentStatus();
    const DWORD pass = static_cast<DWORD>(std::max(1, run.Map().GetCurrentPass()));
    const ULONGLONG position = run.Map().GetCurrentPos();
    auto going = [&run] { return !run.IsStopped() && !run.MapFailed() && !run.IsEnded(); };

    CHeaderPass().Run(run);
    if (going() && status == CRescueMap::NON_TRIED && pass == 1)
        CCopyPass(1, position).Run(run);
    if (going())
        CCopyPass(2).Run(run);
    if (going())
        CTrimPass().Run(run);
    if (going()) {
        run.FindBlockSize(CBlockChecker::DETECT_PREFIX);
        CScrapePass().Run(run);
    }
    const DWORD firstRetry = status == CRescueMap::BAD_SECTOR ? pass : 1;
    for (DWORD round = firstRetry; round < run.Tries() && going(); ++round)
        CRetryPass(round).Run(run);
    if (going())
        CScrapePass(TRUE).Run(run);
}
