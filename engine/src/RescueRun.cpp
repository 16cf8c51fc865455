/*
 * Implements the state the passes share. Reads of the source are counted into the current pass and
 * the run. Each outcome goes through Finish or GiveUp: each writes the target (the data, or
 * zeros), marks the map, records the change, and feeds the block check when the bytes continue its
 * stream at m_nFed. Write puts the header magic into any write that covers offset 0 with a whole
 * header. SendProgress sends the recorded changes as map spans before each progress event.
 * Continue saves the map when due and decides whether to stop. CompleteCheck reads the target back
 * from where the stream stopped.
 */
#include "RescueRun.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "DBFFile5.h"
#include "Messages.h"
#include "StringTable.h"

namespace {

using Clock = std::chrono::steady_clock;

// Timed progress in the passes after the first copy round.
constexpr auto PROGRESS_INTERVAL = std::chrono::seconds(1);

ULONGLONG MillisecondsSince(Clock::time_point then) {
    return static_cast<ULONGLONG>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - then).count());
}

// The return after the switch covers a value outside the enumerators, which would otherwise leave
// the function without a result.
UINT PassTextId(ERescuePass ePass) {
    switch (ePass) {
    case ERescuePass::header:
        return IDS_PASS_HEADER;
    case ERescuePass::copy:
        return IDS_PASS_COPY;
    case ERescuePass::trim:
        return IDS_PASS_TRIM;
    case ERescuePass::scrape:
        return IDS_PASS_SCRAPE;
    case ERescuePass::retry:
        return IDS_PASS_RETRY;
    case ERescuePass::lostBlocks:
        return IDS_PASS_LOST_BLOCKS;
    }
    return IDS_PASS_COPY;
}

} // namespace

CRescueRun::CRescueRun(CFileEx& source, CFile& dest, CRescueLedger& ledger,
                       const CRescueOptions& options, const CCommunicator& comm, CByteArray& buffer,
                       BOOL bCheck)
    : m_source(source), m_dest(dest), m_ledger(ledger), m_options(options), m_comm(comm),
      m_buffer(buffer),
      m_nTries(options.nSectorTries != 0 ? options.nSectorTries : CFileEx::SECTOR_READ_TRIES) {
    // Without bCheck there is no checker, and Feed, GiveUp's feeding and CompleteCheck all return
    // early.
    if (bCheck)
        m_checker.emplace(Length(), options.pObserver);
    // The rate baseline starts at what the ledger already calls finished, so a resumed run's
    // earlier bytes do not count toward its first rate.
    m_nDoneAtLastProgress = ledger.Finished();
}

void CRescueRun::FindBlockSize(ULONGLONG nPrefix) {
    // Once set, the block size is never looked for again.
    if (m_nBlockSize != 0)
        return;
    // A decided checker settles it: the block size of its layout, or 0 for good when it found no
    // datafile. The target is not read again either way.
    if (m_checker && m_checker->IsDecided()) {
        if (const CDatafileLayout* layout = m_checker->GetLayout())
            m_nBlockSize = layout->m_nBlockSize;
        return;
    }
    std::vector<BYTE> prefix;
    std::vector<ZeroSpan> untrusted;
    // The prefix is capped at the checker's detection prefix. A target shorter than that prefix
    // leaves the block size at 0 for a later call.
    if (!ReadPrefix(std::min<ULONGLONG>(nPrefix, CBlockChecker::DETECT_PREFIX), prefix, untrusted))
        return;
    if (const std::optional<CDatafileLayout> layout =
            CDatafileLayout::Detect(prefix, Length(), untrusted))
        m_nBlockSize = layout->m_nBlockSize;
    else if (const std::optional<CFileHeaderWord> word = CFileHeaderWord::Read(prefix, untrusted))
        m_nBlockSize = word->m_nBlockSize; // block 0 alone, the rest not read yet
}

BOOL CRescueRun::ReadPrefix(ULONGLONG nLength, std::vector<BYTE>& prefix,
                            std::vector<ZeroSpan>& untrusted) {
    const DWORD length = static_cast<DWORD>(std::min(nLength, Length()));
    prefix.resize(length);
    if (ReadTarget(0, length, prefix.data()) < length)
        return FALSE;
    // What is not finished is not the source's.
    untrusted.clear();
    // Walks the map's blocks from 0 and dereferences each one unchecked, so the map must cover
    // every position below the prefix length. Example: finished [0,4096) and non-tried [4096,8192)
    // with a length of 6000 give the untrusted span {4096, 1904}.
    for (ULONGLONG pos = 0; pos < length;) {
        const std::optional<CRescueMap::Block> b = Map().BlockAt(pos);
        const ULONGLONG end = std::min<ULONGLONG>(length, b->nPos + b->nSize);
        if (b->cStatus != CRescueMap::FINISHED)
            untrusted.push_back({pos, end - pos});
        pos = end;
    }
    NormalizeSpans(untrusted);
    return TRUE;
}

void CRescueRun::NoteIdentity() {
    std::vector<BYTE> prefix;
    std::vector<ZeroSpan> untrusted;
    if (!ReadPrefix(HEADER_AREA, prefix, untrusted))
        return;
    if (const std::optional<CDatafileIdentity> identity =
            CDatafileIdentity::Read(prefix, untrusted))
        Map().SetIdentity(identity->Describe());
}

// Only a negative result is a failed read. Any other result, 0 included, restarts the clock behind
// nMsSinceGoodRead.
void CRescueRun::Count(long long nResult) {
    CPassFigures& figures = Current();
    ++figures.nReads;
    if (nResult < 0) {
        ++figures.nFailedReads;
        ++m_nFailedReads;
    } else {
        m_lastGoodRead = Clock::now();
    }
}

long long CRescueRun::ReadOnce(ULONGLONG nPos, DWORD nCount, BYTE* pDest) {
    const long long n = m_source.ReadOnce(nPos, nCount, pDest);
    Count(n);
    return n;
}

// CFileEx adds to the pass figures itself, so the run's total takes only the growth of the pass's
// failed-read count across the call.
DWORD CRescueRun::ReadLarge(ULONGLONG nPos, DWORD nCount, BYTE* pDest, DWORD nPiece,
                            DWORD& nFailed) {
    CPassFigures& figures = Current();
    const ULONGLONG failedBefore = figures.nFailedReads;
    const DWORD n = m_source.ReadLarge(nPos, nCount, pDest, nPiece, nFailed, figures.nReads,
                                       figures.nFailedReads);
    m_nFailedReads += figures.nFailedReads - failedBefore;
    if (n != 0)
        m_lastGoodRead = Clock::now();
    return n;
}

// Loops because pread may return fewer bytes than asked: EINTR is retried, a 0 return ends the
// loop at the end of the target, and any other error throws with the target's path.
DWORD CRescueRun::ReadTarget(ULONGLONG nPos, DWORD nCount, BYTE* pDest) {
    DWORD done = 0;
    while (done < nCount) {
        const ssize_t n = ::pread(m_dest.GetHandle(), pDest + done, nCount - done,
                                  static_cast<off_t>(nPos + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw CFileException(CFileException::genericException, errno, m_dest.GetFilePath());
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    return done;
}

void CRescueRun::Write(ULONGLONG nPos, const BYTE* pData, DWORD n) {
    m_dest.Seek(static_cast<LONGLONG>(nPos), CFile::begin);
    // Applies to a write at 0 of at least a whole header, or of the whole source. Example: a
    // 20-byte source written in one go becomes 32 bytes: 20 of data, zeros, then the magic.
    // m_nBytesWritten counts the 32, and n drops to 0, so the second write adds nothing. Shorter
    // first writes get the magic later from FixHeaderMagic.
    if (nPos == 0 && (n >= CDBFFile5::HEADER_SIZE || n == Length())) {
        // The copy's header carries the magic; a source shorter than the
        // header still gives a whole one, padded with zeros.
        BYTE header[CDBFFile5::HEADER_SIZE] = {};
        const DWORD own = std::min<DWORD>(n, CDBFFile5::HEADER_SIZE);
        std::memcpy(header, pData, own);
        PutHeaderMagic(header);
        m_dest.Write(header, CDBFFile5::HEADER_SIZE);
        m_nBytesWritten += CDBFFile5::HEADER_SIZE;
        pData += own;
        n -= own;
    }
    m_dest.Write(pData, n);
    m_nBytesWritten += n;
}

void CRescueRun::Finish(ULONGLONG nPos, const BYTE* pData, DWORD n) {
    if (n == 0)
        return;
    // The write comes first: if it throws, the map never calls the span finished.
    Write(nPos, pData, n);
    Map().Mark(nPos, n, CRescueMap::FINISHED);
    NoteChange(nPos, n);
    m_nBytesRead += n;
    Current().nBytesFinished += n;
    Feed(nPos, pData, n);
}

void CRescueRun::Feed(ULONGLONG nPos, const BYTE* pData, DWORD n) {
    // Only bytes starting exactly at m_nFed continue the stream. Anything out of order is left for
    // CompleteCheck to read back from the target.
    if (!m_checker || nPos != m_nFed)
        return;
    m_nFed += n;
    if (nPos == 0 && n >= CDBFFile5::HEADER_SIZE) {
        // The check sees the copy as written, magic included.
        BYTE header[CDBFFile5::HEADER_SIZE];
        std::memcpy(header, pData, sizeof header);
        PutHeaderMagic(header);
        m_checker->Feed(header, sizeof header, m_fedUnreadable);
        pData += sizeof header;
        n -= sizeof header;
    }
    m_checker->Feed(pData, n, m_fedUnreadable);
}

void CRescueRun::GiveUp(ULONGLONG nPos, ULONGLONG n) {
    if (n == 0)
        return;
    // Zeros go out in pieces of at most 64 KiB, so any length of span is written from this one
    // static buffer.
    static const BYTE zeros[65536] = {};
    for (ULONGLONG done = 0; done < n;) {
        const DWORD piece = static_cast<DWORD>(std::min<ULONGLONG>(n - done, sizeof zeros));
        Write(nPos + done, zeros, piece);
        done += piece;
    }
    Map().Mark(nPos, n, CRescueMap::BAD_SECTOR);
    NoteChange(nPos, n);
    // A given-up span that continues the stream is recorded as unreadable before its zeros are
    // fed, so the check treats those bytes as unreadable, not as data. A span touching the last
    // one extends it: {8192,512} followed by GiveUp(8704,512) gives {8192,1024}.
    if (!m_checker || nPos != m_nFed)
        return;
    if (!m_fedUnreadable.empty() &&
        m_fedUnreadable.back().nOffset + m_fedUnreadable.back().nLength == nPos)
        m_fedUnreadable.back().nLength += n;
    else
        m_fedUnreadable.push_back({nPos, n});
    for (ULONGLONG done = 0; done < n;) {
        const DWORD piece = static_cast<DWORD>(std::min<ULONGLONG>(n - done, sizeof zeros));
        // Each Feed advances m_nFed by its piece, so the next piece continues the stream.
        Feed(nPos + done, zeros, piece);
        done += piece;
    }
}

void CRescueRun::BeginPass(ERescuePass ePass, DWORD nRound, char cMapStatus, int nMapPass) {
    m_ePass = ePass;
    m_nRound = nRound;
    m_passStart = Clock::now();
    Map().SetCurrentPhase(cMapStatus, nMapPass);
    if (!m_options.pObserver)
        return;
    CStringW text = LoadEngineString(PassTextId(ePass));
    // Only the copy and retry texts carry a %s, filled with the round number.
    if (ePass == ERescuePass::copy || ePass == ERescuePass::retry)
        text = FormatString(text, {PathFromNative(std::to_string(nRound))});
    m_options.pObserver->OnPass(ePass, nRound, ToNative(text));
}

void CRescueRun::EndPass() {
    // Adds, not sets, so a pass that runs again adds its time to the figures.
    Current().nMilliseconds += MillisecondsSince(m_passStart);
}

void CRescueRun::ReachChunk(ULONGLONG nPos) {
    // The k-th chunk is done once the copy reached k * 4 MiB. Its count and
    // percentage are those of a copy in chunks from the end of the 32-byte
    // header, as the numbered interface has always sent them: a chunk
    // counts while 32 + k * 4 MiB lies inside the source.
    const ULONGLONG length = Length();
    // Example with a 10 MiB source, reaching 8 MiB: chunk 1's boundary is 4 MiB + 32 bytes, sent
    // as 40 %. Chunk 2's boundary is 8 MiB + 32 bytes, sent as 80 %. Chunk 3's boundary lies
    // beyond the source, so the loop ends. A stop asked for midway does not end the loop; Continue
    // ends the run.
    for (;;) {
        const ULONGLONG next = m_nChunksSent + 1;
        const ULONGLONG boundary = CDBFFile5::HEADER_SIZE + next * CDBFFile5::COPY_CHUNK_SIZE;
        if (next * CDBFFile5::COPY_CHUNK_SIZE > nPos || boundary > length)
            return;
        ++m_nChunksSent;
        const double ratio = static_cast<double>(boundary) * 100.0 / static_cast<double>(length);
        m_nChunkPercent = static_cast<BYTE>(static_cast<ULONGLONG>(ratio));
        m_comm.Send(MSG_PROGRESS, &m_nChunkPercent);
        if (SendProgress(TRUE))
            m_bStopped = TRUE;
    }
}

BOOL CRescueRun::SendProgress(BOOL bChunk) {
    const Clock::time_point now = Clock::now();
    const ULONGLONG done = m_ledger.Finished();
    const ULONGLONG elapsed = MillisecondsSince(m_lastProgress);
    // The rate is recomputed only after at least 500 ms, as bytes finished per second since the
    // last recompute; until then the last rate repeats. Example: 3145728 more bytes over 1500 ms
    // give 2097152. This happens even without an observer.
    if (elapsed >= 500) {
        m_nRate =
            (done > m_nDoneAtLastProgress ? done - m_nDoneAtLastProgress : 0) * 1000 / elapsed;
        m_nDoneAtLastProgress = done;
        m_lastProgress = now;
    }
    if (!m_options.pObserver)
        return FALSE;
    SendChanges();
    CRescueProgress progress;
    progress.nDone = done;
    progress.nTotal = Length();
    progress.ePass = m_ePass;
    progress.nRound = m_nRound;
    progress.nFailedReads = m_nFailedReads;
    progress.nMsSinceGoodRead = MillisecondsSince(m_lastGoodRead);
    progress.nRate = m_nRate;
    progress.nUnreadableAreas = Map().BlocksWith(CRescueMap::BAD_SECTOR);
    const bool firstCopy =
        m_ePass == ERescuePass::header || (m_ePass == ERescuePass::copy && m_nRound == 1);
    // The header pass and the first copy round report the last chunk percentage, so both
    // interfaces agree. Later passes report finished bytes over the length, and an empty source
    // reports 100.
    progress.nPercent =
        firstCopy ? m_nChunkPercent
        : Length() == 0
            ? 100
            : static_cast<DWORD>(static_cast<double>(done) * 100.0 / static_cast<double>(Length()));
    progress.bChunk = bChunk;
    progress.nBlockSize = m_nBlockSize;
    return m_options.pObserver->OnProgress(progress);
}

void CRescueRun::NoteChange(ULONGLONG nPos, ULONGLONG n) {
    // While m_bAllChanged holds, the next send covers the whole map anyway, so nothing is
    // recorded.
    if (m_bAllChanged || n == 0)
        return;
    if (!m_changes.empty()) {
        ZeroSpan& last = m_changes.back();
        // Joins only with the last span, when the two overlap or touch. Example: {0,4096} followed
        // by {4096,512} gives {0,4608}.
        if (nPos <= last.nOffset + last.nLength && last.nOffset <= nPos + n) {
            const ULONGLONG end = std::max(last.nOffset + last.nLength, nPos + n);
            last.nOffset = std::min(last.nOffset, nPos);
            last.nLength = end - last.nOffset;
            return;
        }
    }
    // A full list collapses into one span covering every change and the new one, which bounds the
    // work of the next send.
    if (m_changes.size() == MAX_CHANGES) {
        ULONGLONG lo = nPos, hi = nPos + n;
        for (const ZeroSpan& span : m_changes) {
            lo = std::min(lo, span.nOffset);
            hi = std::max(hi, span.nOffset + span.nLength);
        }
        m_changes.assign(1, ZeroSpan{lo, hi - lo});
        return;
    }
    m_changes.push_back({nPos, n});
}

void CRescueRun::SendChanges() {
    if (m_bAllChanged)
        m_changes.assign(1, ZeroSpan{0, Length()});
    m_bAllChanged = FALSE;
    std::sort(m_changes.begin(), m_changes.end(),
              [](const ZeroSpan& a, const ZeroSpan& b) { return a.nOffset < b.nOffset; });
    // Sorting by offset lets one running end mark (sent) skip what an earlier span already
    // reported.
    ULONGLONG sent = 0; // spans overlapping one already sent start after it
    for (const ZeroSpan& span : m_changes) {
        ULONGLONG pos = std::max(span.nOffset, sent);
        const ULONGLONG end = span.nOffset + span.nLength;
        // Each span is split at the map's block edges, so every OnSpan carries one status. A
        // position with no block ends the span.
        while (pos < end) {
            const std::optional<CRescueMap::Block> block = Map().BlockAt(pos);
            if (!block)
                break;
            const ULONGLONG stop = std::min(end, block->nPos + block->nSize);
            m_options.pObserver->OnSpan(pos, stop - pos, block->cStatus);
            pos = stop;
        }
        sent = std::max(sent, pos);
    }
    m_changes.clear();
}

BOOL CRescueRun::Continue() {
    // Both flags stick: once the run is stopped or its map could not be saved, every later call
    // answers FALSE.
    if (m_bStopped || m_bMapFailed)
        return FALSE;
    if (!m_ledger.SaveIfDue(m_dest)) {
        m_bMapFailed = TRUE;
        return FALSE;
    }
    const bool chunked = m_ePass == ERescuePass::copy && m_nRound == 1;
    // The first copy round reports per chunk through ReachChunk, so it gets no timed progress
    // here. The stop request is checked on every call whatever the pass.
    if (!chunked && Clock::now() - m_lastProgress >= PROGRESS_INTERVAL && SendProgress())
        m_bStopped = TRUE;
    if (m_options.pStop && m_options.pStop->IsRequested())
        m_bStopped = TRUE;
    return !m_bStopped;
}

void CRescueRun::FixHeaderMagic() {
    // With both empty, a write of 0 bytes at 0 matches n == Length() in Write, which writes a
    // 32-byte header of zeros and the magic.
    if (Length() == 0 && m_dest.GetLength() == 0) {
        // An empty source still gives a header: zeros and the magic.
        const BYTE none = 0;
        Write(0, &none, 0);
        return;
    }
    // Acts only once no byte of the header still waits for the copy, trim or scrape. Only the 4
    // magic bytes are rewritten, and nothing is when PutHeaderMagic returns FALSE.
    if (Length() < CDBFFile5::HEADER_SIZE ||
        Map().AnyWith(0, CDBFFile5::HEADER_SIZE, CRescueMap::NON_TRIED) ||
        Map().AnyWith(0, CDBFFile5::HEADER_SIZE, CRescueMap::NON_TRIMMED) ||
        Map().AnyWith(0, CDBFFile5::HEADER_SIZE, CRescueMap::NON_SCRAPED))
        return;
    BYTE header[CDBFFile5::HEADER_SIZE] = {};
    if (ReadTarget(0, CDBFFile5::HEADER_SIZE, header) < CDBFFile5::HEADER_SIZE)
        return;
    if (!PutHeaderMagic(header))
        return;
    m_dest.Seek(CDBFFile5::HEADER_MAGIC_OFFSET, CFile::begin);
    m_dest.Write(header + CDBFFile5::HEADER_MAGIC_OFFSET, 4);
    m_nBytesWritten += 4;
}

void CRescueRun::ReportUnreadable() {
    if (!m_options.pObserver)
        return;
    for (const ZeroSpan& span : m_ledger.Unreadable())
        m_options.pObserver->OnUnreadable(span.nOffset, span.nLength);
}

void CRescueRun::CompleteCheck() {
    if (!m_checker)
        return;
    // Uses the ledger's full list of unreadable spans, since m_fedUnreadable holds only the spans
    // given up while the stream stood at them.
    const std::vector<ZeroSpan> unreadable = m_ledger.Unreadable();
    BYTE* buffer = Buffer();
    while (m_nFed < Length()) {
        // Reads in pieces the size of the shared buffer, continuing from m_nFed so bytes already
        // fed are not fed twice.
        const DWORD want = static_cast<DWORD>(std::min<ULONGLONG>(BufferSize(), Length() - m_nFed));
        const DWORD got = ReadTarget(m_nFed, want, buffer);
        if (got == 0)
            break; // a target cut short: the check counts what is missing
        m_checker->Feed(buffer, got, unreadable);
        m_nFed += got;
    }
    m_checker->Finish(unreadable);
}
