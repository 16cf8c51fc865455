// CRescueRun: what the passes of one run share. It reads the source through
// CFileEx and counts the reads, writes what was read (or zeros for what is
// given up) to the target at the same offset, keeps the map in step through
// the ledger, sends the progress of both interfaces (the numbered chunk
// percentages and the typed events), feeds the block check of the copy, and
// answers whether the run must stop.
//
// The target is written only where the map is not finished, so a resumed
// run leaves the finished bytes of an earlier run as they are. Bytes 28 to
// 31 of the target get the datafile header magic wherever a write covers the
// first 32 bytes.
//
// One thread at a time; no locks.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "Communicator.h"
#include "FileEx.h"
#include "OracleBlocks.h"
#include "RescueLedger.h"
#include "RescueOptions.h"

class CRescueRun {
public:
    // The first two blocks of the largest block size: the datafile header
    // blocks lie in it whatever the block size.
    static constexpr DWORD HEADER_AREA = 65536;

    // `source`, `dest` (open for reading and writing), `ledger`, `options`,
    // `comm` and `buffer` must outlive the run. With `bCheck` the blocks of
    // the copy are checked and typed events carry the pass figures.
    CRescueRun(CFileEx& source, CFile& dest, CRescueLedger& ledger, const CRescueOptions& options,
               const CCommunicator& comm, CByteArray& buffer, BOOL bCheck);

    // ---- The domain ---------------------------------------------------------
    CRescueMap& Map() { return m_ledger.Map(); }
    ULONGLONG Length() const { return m_ledger.Map().GetSize(); }
    DWORD SectorSize() const { return m_source.GetSectorSize(); }
    // The datafile's block size; 0 while it is not known (or not a datafile).
    DWORD BlockSize() const { return m_nBlockSize; }
    // Learns the block size from the first `nPrefix` bytes of the target
    // (the layout the block check finds in what is finished of them, else
    // what block 0's header says), unless it is known already.
    void FindBlockSize(ULONGLONG nPrefix);
    // Names in the map the datafile the header blocks of the target show,
    // when they are finished and sound.
    void NoteIdentity();
    DWORD Tries() const { return m_nTries; }
    BYTE* Buffer() { return m_buffer.GetData(); }
    DWORD BufferSize() const { return static_cast<DWORD>(m_buffer.GetSize()); }

    // ---- Reads of the source, counted ---------------------------------------
    long long ReadOnce(ULONGLONG nPos, DWORD nCount, BYTE* pDest);
    DWORD ReadLarge(ULONGLONG nPos, DWORD nCount, BYTE* pDest, DWORD nPiece, DWORD& nFailed);
    // Reads `nCount` bytes of the target at `nPos` into `pDest`; the bytes
    // read (fewer at its end). Throws CFileException.
    DWORD ReadTarget(ULONGLONG nPos, DWORD nCount, BYTE* pDest);

    // ---- Outcomes -----------------------------------------------------------
    // `n` bytes read at `nPos`: written to the target and finished.
    void Finish(ULONGLONG nPos, const BYTE* pData, DWORD n);
    // `n` bytes at `nPos` that could not be read: zeros in the target, bad
    // sectors in the map.
    void GiveUp(ULONGLONG nPos, ULONGLONG n);
    // Any other status for a span ('*' or '/'); the target is not written.
    void Mark(ULONGLONG nPos, ULONGLONG n, char cStatus) {
        Map().Mark(nPos, n, cStatus);
        NoteChange(nPos, n);
    }

    // ---- Passes -------------------------------------------------------------
    // A pass with work to do begins: the map's status line says so, and the
    // observer hears it.
    void BeginPass(ERescuePass ePass, DWORD nRound, char cMapStatus, int nMapPass);
    void EndPass();
    void SetPosition(ULONGLONG nPos) { Map().SetCurrentPos(nPos); }
    // The first copy round reached `nPos`: sends the chunk progress of every
    // 4 MiB chunk boundary passed on the way.
    void ReachChunk(ULONGLONG nPos);
    // Between reads: saves the map when due, sends the timed progress of the
    // passes after the first copy round, and asks whether to stop. FALSE
    // when the run must end (a stop, or a map that cannot be saved).
    BOOL Continue();
    // Sends a progress event now; `bChunk` after a full chunk of the first
    // copy round. TRUE asks for a stop.
    BOOL SendProgress(BOOL bChunk = FALSE);

    BOOL IsStopped() const { return m_bStopped; }
    BOOL MapFailed() const { return m_bMapFailed; }
    // The source came up short of its length at open; nothing more is read.
    void SetEnded() { m_bEnded = TRUE; }
    BOOL IsEnded() const { return m_bEnded; }

    // ---- The end ------------------------------------------------------------
    // Puts the header magic in a target whose first 32 bytes an earlier run
    // (perhaps another tool's) wrote without it.
    void FixHeaderMagic();
    // Sends an unreadable event for every span the map gives up.
    void ReportUnreadable();
    // Checks the blocks the stream did not reach by reading the target
    // back, then finishes the check. Needs the whole copy.
    void CompleteCheck();
    const std::optional<CBlockChecker>& Checker() const { return m_checker; }

    ULONGLONG BytesRead() const { return m_nBytesRead; }
    ULONGLONG BytesWritten() const { return m_nBytesWritten; }
    ULONGLONG FailedReads() const { return m_nFailedReads; }
    const CPassFigures& Figures(ERescuePass ePass) const {
        return m_aPasses[static_cast<DWORD>(ePass) - 1];
    }

private:
    using Clock = std::chrono::steady_clock;
    void Write(ULONGLONG nPos, const BYTE* pData, DWORD n);
    // The first `nLength` bytes of the target (fewer when the source is
    // shorter) into `prefix`, with the spans the map does not call finished
    // in `untrusted`. FALSE when the target holds fewer.
    BOOL ReadPrefix(ULONGLONG nLength, std::vector<BYTE>& prefix, std::vector<ZeroSpan>& untrusted);
    // Feeds the check with bytes written at `nPos` when they continue its
    // stream.
    void Feed(ULONGLONG nPos, const BYTE* pData, DWORD n);
    void Count(long long nResult);
    // Remembers that the map changed in [nPos, nPos + n), to be sent as
    // spans with the next progress report.
    void NoteChange(ULONGLONG nPos, ULONGLONG n);
    // Sends the spans of the map that changed since the last report.
    void SendChanges();
    CPassFigures& Current() { return m_aPasses[static_cast<DWORD>(m_ePass) - 1]; }

    CFileEx& m_source;
    CFile& m_dest;
    CRescueLedger& m_ledger;
    const CRescueOptions& m_options;
    const CCommunicator& m_comm;
    CByteArray& m_buffer;
    DWORD m_nTries;
    DWORD m_nBlockSize = 0;

    ERescuePass m_ePass = ERescuePass::header;
    DWORD m_nRound = 1;
    Clock::time_point m_passStart = Clock::now();
    CPassFigures m_aPasses[RESCUE_PASS_COUNT] = {};

    ULONGLONG m_nChunksSent = 0;
    BYTE m_nChunkPercent = 0; // of the last chunk sent
    ULONGLONG m_nBytesRead = 0;
    ULONGLONG m_nBytesWritten = 0;
    ULONGLONG m_nFailedReads = 0;
    Clock::time_point m_lastGoodRead = Clock::now();
    Clock::time_point m_lastProgress = Clock::now();
    ULONGLONG m_nDoneAtLastProgress = 0;
    ULONGLONG m_nRate = 0;

    // Where the map changed since the last progress report, in the order the
    // changes came, touching spans joined; past MAX_CHANGES spans they
    // collapse into the one span covering them all, so that sending them
    // costs the map's blocks in it at worst. The first report sends the
    // whole map.
    static constexpr size_t MAX_CHANGES = 64;
    std::vector<ZeroSpan> m_changes;
    BOOL m_bAllChanged = TRUE;

    BOOL m_bStopped = FALSE;
    BOOL m_bMapFailed = FALSE;
    BOOL m_bEnded = FALSE;

    // The check of the copy runs on the bytes as they are written while they
    // come in file order; m_nFed is where that stream stands.
    std::optional<CBlockChecker> m_checker;
    ULONGLONG m_nFed = 0;
    std::vector<ZeroSpan> m_fedUnreadable;
};
