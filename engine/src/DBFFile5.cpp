#include "DBFFile5.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>

#include "FileEx.h"
#include "Messages.h"
#include "OracleBlocks.h"
#include "StringTable.h"
#include "Verify.h"

CDBFFile5::CDBFFile5(const CCommunicator* pCommunicator, CFileIo& io)
    : m_pCommunicator(pCommunicator), m_io(io) {
    m_buffer.SetSize(COPY_CHUNK_SIZE);
}

void CDBFFile5::ReportOpenFailure(const CFileException& error, CStringW& strError) const {
    strError = GetExceptionText(error, IDS_ERROR_OPEN);
    Send(MSG_LOG_ERROR, strError.c_str());
    if (error.m_cause == CFileException::sharingViolation)
        SendFormattedMessage(*m_pCommunicator, MSG_SHOW_ERROR, IDS_SHARE_VIOLATION,
                             {error.m_strFileName});
    else
        Send(MSG_SHOW_ERROR, strError.c_str());
}

void CDBFFile5::ReportException(const CException* pError) const {
    // Building the texts may itself run out of memory; the finishing
    // messages must go out all the same.
    try {
        if (pError) {
            const CStringW text = GetExceptionText(*pError, IDS_ERROR_GENERAL);
            Send(MSG_LOG_ERROR, text.c_str());
            Send(MSG_SHOW_ERROR, text.c_str());
        } else {
            const CStringW where = LoadEngineString(IDS_WHOLE_PROCESS);
            SendFormattedMessage(*m_pCommunicator, MSG_LOG_ERROR, IDS_ERROR_UNKNOWN, {where});
            SendFormattedMessage(*m_pCommunicator, MSG_SHOW_ERROR, IDS_ERROR_UNKNOWN, {where});
        }
    } catch (...) {
    }
}

BOOL CDBFFile5::OpenDestination(const CFile& source, const CStringW& strDest, CFile& dest,
                                BOOL bKeep) {
    // The copy holds the source's data: whoever may not read the source may
    // not read the copy either.
    dest.SetCreatePermissions(source.GetPermissions());
    // A kept destination is also read: its header is checked.
    const UINT mode =
        bKeep ? CFile::modeNoTruncate | CFile::modeReadWrite : CFile::modeCreate | CFile::modeWrite;
    return dest.Open(strDest.c_str(), mode | CFile::shareExclusive | CFile::typeBinary);
}

namespace {

using Clock = std::chrono::steady_clock;

// Sets bytes 28 to 31 of the 32-byte file header `header` to the header
// magic unless they already hold it in either byte order: big-endian when
// the block size at offset 20 is plausible only read big-endian (a file from
// a big-endian platform), else little-endian. Returns whether it changed them.
BOOL PutHeaderMagic(BYTE* header) {
    static_assert(CDBFFile5::HEADER_MAGIC == (0x7Au << 24 | 0x7Bu << 16 | 0x7Cu << 8 | 0x7Du));
    const BYTE little[4] = {0x7D, 0x7C, 0x7B, 0x7A};
    const BYTE big[4] = {0x7A, 0x7B, 0x7C, 0x7D};
    BYTE* magic = header + CDBFFile5::HEADER_MAGIC_OFFSET;
    if (std::memcmp(magic, little, 4) == 0 || std::memcmp(magic, big, 4) == 0)
        return FALSE;
    const BYTE* size = header + 20;
    const DWORD sizeBig =
        DWORD{size[0]} << 24 | DWORD{size[1]} << 16 | DWORD{size[2]} << 8 | size[3];
    const DWORD sizeLittle =
        DWORD{size[3]} << 24 | DWORD{size[2]} << 16 | DWORD{size[1]} << 8 | size[0];
    const bool bigEndian = IsDatafileBlockSize(sizeBig) && !IsDatafileBlockSize(sizeLittle);
    std::memcpy(magic, bigEndian ? big : little, 4);
    return TRUE;
}

std::string Format(UINT id, std::initializer_list<std::u16string_view> args) {
    return ToNative(FormatString(LoadEngineString(id), args));
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The map side of a rescue run: what is finished, when it was last saved,
// and the events for what each chunk found.
class CRescueLedger {
public:
    CRescueLedger(const CRescueOptions& options, ULONGLONG length)
        : m_options(options), m_map(length), m_strPath(options.strMapPath) {}

    BOOL HasMap() const { return !m_strPath.empty(); }
    const CRescueMap& Map() const { return m_map; }

    // Reads the map to resume from, or starts a new one. FALSE after an
    // error event when the map cannot be used.
    BOOL Load(int sourceFd, const std::string& strTarget) {
        if (!HasMap())
            return TRUE;
        struct stat mapStat {};
        struct stat other {};
        if (::stat(m_strPath.c_str(), &mapStat) == 0) {
            if ((::fstat(sourceFd, &other) == 0 && SameFile(mapStat, other)) ||
                (::stat(strTarget.c_str(), &other) == 0 && SameFile(mapStat, other)))
                return Refuse(IDS_MAP_NAMES_A_FILE);
        }
        if (!m_options.bResume)
            return Save();
        std::string text, error;
        BOOL missing = FALSE;
        if (!ReadMapFile(m_strPath, text, missing, error))
            return missing ? Save() : Refuse(error);
        CRescueMap loaded;
        if (!loaded.Parse(text, error))
            return Refuse(error);
        if (loaded.GetSize() != m_map.GetSize())
            return Refuse(Format(IDS_MAP_OTHER_SIZE,
                                 {FromText(loaded.GetSize()), FromText(m_map.GetSize())}));
        m_map = std::move(loaded);
        m_bResuming = m_map.TriedEnd() != 0;
        if (m_bResuming && ::stat(strTarget.c_str(), &other) != 0 && errno == ENOENT)
            return Refuse(IDS_MAP_TARGET_MISSING);
        if (m_bResuming)
            Log(Format(IDS_MAP_RESUMING, {FromText(Finished()), FromText(m_map.GetSize())}));
        return TRUE;
    }

    // A resumed target must hold everything the map says was done.
    BOOL Fits(ULONGLONG targetLength) {
        if (targetLength >= m_map.TriedEnd())
            return TRUE;
        return Refuse(
            Format(IDS_MAP_TARGET_SHORT, {FromText(targetLength), FromText(m_map.TriedEnd())}));
    }

    BOOL IsResuming() const { return m_bResuming; }

    // Pending spans of the source, in file order.
    std::vector<CRescueMap::Block> Pending() const {
        std::vector<CRescueMap::Block> pending;
        for (const CRescueMap::Block& b : m_map.GetBlocks())
            if (b.cStatus != CRescueMap::FINISHED)
                pending.push_back(b);
        return pending;
    }

    // Records `n` bytes at `pos` as processed, with the reader's unreadable
    // spans among them. Unless `bFinal` (the end of what is to be read
    // there), a last part sector is held back until the next call: a map
    // that ends its finished bytes on sector boundaries lets a resumed run's
    // direct reads begin without touching them. TRUE when the observer asked
    // for a stop.
    BOOL Account(ULONGLONG pos, ULONGLONG n, DWORD sector, BOOL bFinal,
                 const std::vector<ZeroSpan>& spans) {
        const ULONGLONG from = m_nHeldFrom < pos ? m_nHeldFrom : pos;
        ULONGLONG to = pos + n;
        if (!bFinal)
            to = std::max(from, to - to % sector);
        m_nHeldFrom = bFinal ? ~0ULL : to;
        if (to == from)
            return FALSE;
        BOOL stop = FALSE;
        m_map.Mark(from, to - from, CRescueMap::FINISHED);
        m_map.SetCurrentPos(to);
        auto it = std::lower_bound(
            spans.begin(), spans.end(), from,
            [](const ZeroSpan& s, ULONGLONG value) { return s.nOffset + s.nLength <= value; });
        for (; it != spans.end() && it->nOffset < to; ++it) {
            const ULONGLONG start = std::max(from, it->nOffset);
            const ULONGLONG end = std::min(to, it->nOffset + it->nLength);
            m_map.Mark(start, end - start, CRescueMap::BAD_SECTOR);
            m_nThisRunUnreadable += end - start;
            if (m_options.pObserver && m_options.pObserver->OnUnreadable(start, end - start))
                stop = TRUE;
        }
        return stop;
    }

    // The spans the map gives up as unreadable.
    std::vector<ZeroSpan> Unreadable() const {
        std::vector<ZeroSpan> spans;
        for (const CRescueMap::Block& b : m_map.GetBlocks())
            if (b.cStatus == CRescueMap::BAD_SECTOR)
                spans.push_back({b.nPos, b.nSize});
        return spans;
    }

    ULONGLONG Finished() const {
        return m_map.GetSize() - m_map.BytesWith(CRescueMap::NON_TRIED) - m_map.BytesWith('*') -
               m_map.BytesWith('/');
    }
    ULONGLONG UnreadableThisRun() const { return m_nThisRunUnreadable; }

    // Saves the map when MAP_SAVE_SECONDS passed since the last save; `dest`
    // is flushed first so the map never calls finished what the medium lacks.
    BOOL SaveIfDue(CFile& dest) {
        if (!HasMap() ||
            Clock::now() - m_lastSave < std::chrono::seconds(CDBFFile5::MAP_SAVE_SECONDS))
            return TRUE;
        dest.Flush();
        return Save();
    }

    BOOL Save() {
        if (!HasMap())
            return TRUE;
        std::string error;
        if (!WriteMapFile(m_strPath, m_map.Format("the Brevik rescue engine"), error)) {
            Error(Format(IDS_MAP_NOT_SAVED, {PathFromNative(m_strPath), PathFromNative(error)}));
            return FALSE;
        }
        m_lastSave = Clock::now();
        return TRUE;
    }

private:
    static CStringW FromText(ULONGLONG value) { return PathFromNative(std::to_string(value)); }

    BOOL Refuse(const std::string& reason) {
        Error(Format(IDS_MAP_UNUSABLE, {PathFromNative(m_strPath), PathFromNative(reason)}));
        return FALSE;
    }
    BOOL Refuse(UINT id) { return Refuse(ToNative(LoadEngineString(id))); }
    void Log(const std::string& text) {
        if (m_options.pObserver)
            m_options.pObserver->OnLog(text);
    }
    void Error(const std::string& text) {
        if (m_options.pObserver)
            m_options.pObserver->OnError(text);
    }

    const CRescueOptions& m_options;
    CRescueMap m_map;
    std::string m_strPath;
    BOOL m_bResuming = FALSE;
    ULONGLONG m_nThisRunUnreadable = 0;
    ULONGLONG m_nHeldFrom = ~0ULL; // start of the part sector held back, if any
    Clock::time_point m_lastSave = Clock::now();
};

} // namespace

BOOL CDBFFile5::Repair(const CStringW& strSource, const CStringW& strDest,
                       const CRescueOptions* pOptions, CRescueOutcome* pOutcome) {
    CFileEx source(m_io);
    CFile dest;
    CFileException fileError;
    CStringW strError;
    ULONGLONG written = 0;
    ULONGLONG readTotal = 0;
    ULONGLONG length = 0;
    BYTE percent = 0;
    const CRescueOptions noOptions;
    const CRescueOptions& options = pOptions ? *pOptions : noOptions;
    CRescueOutcome outcome;
    std::optional<CRescueLedger> ledger;
    auto stopAsked = [&options] { return options.pStop && options.pStop->IsRequested(); };
    Send(MSG_PROGRESS, &percent);

    try {
        Send(MSG_SOURCE_FILE, strSource.c_str());
        source.SetStopSignal(options.pStop);
        if (options.nSectorTries != 0)
            source.SetSectorTries(options.nSectorTries);
        const BOOL opened =
            source.Open(strSource.c_str(),
                        CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &fileError);
        if (opened)
            ledger.emplace(options, source.GetLengthAtOpen());
        if (!opened) {
            ReportOpenFailure(fileError, strError);
            outcome.nResult = CRescueOutcome::failedSource;
        } else if (!ledger->Load(source.GetHandle(), ToNative(strDest))) {
            // The map cannot be used: nothing is created or written.
            source.Close();
            outcome.nResult = CRescueOutcome::failedMap;
        } else if (!OpenDestination(source, strDest, dest, ledger->IsResuming())) {
            // Also where the destination is the source itself: the share
            // check refuses it before anything is truncated.
            source.Close();
            outcome.nResult = CRescueOutcome::failedTarget;
        } else if (ledger->IsResuming() && !ledger->Fits(dest.GetLength())) {
            dest.Close();
            source.Close();
            outcome.nResult = CRescueOutcome::failedMap;
        } else {
            SendStringMessage(*m_pCommunicator, MSG_LOG_TEXT, IDS_ANALYZING);
            source.Seek(0, CFile::begin);
            dest.SeekToBegin();
            length = source.GetLength();
            const BOOL limitReads = ledger->HasMap();
            BOOL stopped = FALSE;
            BOOL ended = FALSE; // the source came up short of what was asked

            if (options.pObserver)
                options.pObserver->OnProgress(ledger->Finished(), length);
            // A rescue run that copies the whole source checks its blocks on
            // the way, on the bytes as written; a resumed one reads the
            // copy back at its end instead.
            std::optional<CBlockChecker> checker;
            if (pOptions && !ledger->IsResuming())
                checker.emplace(length, options.pObserver);
            // A fresh run always writes the header; a resumed one when its
            // first bytes are still to do.
            const std::vector<CRescueMap::Block> pending = ledger->Pending();
            const BOOL headerDue =
                !ledger->IsResuming() || (!pending.empty() && pending.front().nPos == 0);
            if (headerDue) {
                if (limitReads)
                    source.SetReadLimit(pending.empty() ? 0 : pending.front().nSize);
                // Bytes past the end of a source shorter than the header stay 0.
                BYTE header[HEADER_SIZE] = {};
                source.Read(header, HEADER_SIZE);
                PutHeaderMagic(header);
                dest.Write(header, HEADER_SIZE);
                written += HEADER_SIZE;
                readTotal = HEADER_SIZE;
                const ULONGLONG headerEnd = std::min<ULONGLONG>(HEADER_SIZE, length);
                if (checker)
                    checker->Feed(header, headerEnd, source.GetZeroSpans());
                if (ledger->Account(0, headerEnd, source.GetSectorSize(),
                                    pending.empty() || pending.front().nSize <= headerEnd,
                                    source.GetZeroSpans()))
                    stopped = TRUE;
            }

            // A source that went away reads as zeros everywhere and never
            // comes up short, so no request goes past the length taken above.
            for (const CRescueMap::Block& block : pending) {
                if (stopped || ended)
                    break;
                const ULONGLONG end = block.nPos + block.nSize;
                ULONGLONG pos =
                    headerDue ? std::max<ULONGLONG>(block.nPos, HEADER_SIZE) : block.nPos;
                if (pos >= end)
                    continue;
                if (limitReads)
                    source.SetReadLimit(end);
                source.Seek(static_cast<LONGLONG>(pos), CFile::begin);
                dest.Seek(static_cast<LONGLONG>(pos), CFile::begin);
                for (;;) {
                    const UINT request =
                        static_cast<UINT>(std::min<ULONGLONG>(COPY_CHUNK_SIZE, end - pos));
                    const UINT n = source.Read(m_buffer.GetData(), request);
                    dest.Write(m_buffer.GetData(), n);
                    if (checker)
                        checker->Feed(m_buffer.GetData(), n, source.GetZeroSpans());
                    written += n;
                    readTotal += n;
                    if (ledger->Account(pos, n, source.GetSectorSize(),
                                        n < request || pos + n == end, source.GetZeroSpans()))
                        stopped = TRUE;
                    pos += n;
                    if (n < request) {
                        ended = TRUE;
                        break;
                    }
                    if (n < COPY_CHUNK_SIZE)
                        break;
                    if (length != 0) {
                        const double ratio =
                            static_cast<double>(readTotal) * 100.0 / static_cast<double>(length);
                        percent = static_cast<BYTE>(static_cast<ULONGLONG>(ratio));
                        Send(MSG_PROGRESS, &percent);
                    }
                    if (options.pObserver &&
                        options.pObserver->OnProgress(ledger->Finished(), length))
                        stopped = TRUE;
                    if (stopped || stopAsked()) {
                        stopped = TRUE;
                        break;
                    }
                    if (!ledger->SaveIfDue(dest)) {
                        outcome.nResult = CRescueOutcome::failedMap;
                        break;
                    }
                }
                if (outcome.nResult == CRescueOutcome::failedMap)
                    break;
            }
            if (!headerDue) {
                // An earlier run (perhaps another tool's) did the header; the
                // copy's magic is this pass's all the same.
                // Bytes a target shorter than the header lacks stay 0.
                BYTE header[HEADER_SIZE] = {};
                dest.SeekToBegin();
                dest.Read(header, HEADER_SIZE);
                if (PutHeaderMagic(header)) {
                    dest.Seek(HEADER_MAGIC_OFFSET, CFile::begin);
                    dest.Write(header + HEADER_MAGIC_OFFSET, 4);
                    written += 4;
                }
            }
            stopped = stopped || source.IsStopped();
            if (checker && !stopped && outcome.nResult == CRescueOutcome::done) {
                checker->Finish(source.GetZeroSpans());
                outcome.nOracleResult = ReportCheck(*checker, outcome.oracle);
            }
            // What was written must be on the medium before success is
            // reported, and before the map calls it finished.
            dest.Flush();
            dest.Close();
            source.Close();
            if (options.pObserver)
                options.pObserver->OnProgress(ledger->Finished(), length);
            if (!ledger->Save())
                outcome.nResult = CRescueOutcome::failedMap;
            else if (stopped && outcome.nResult == CRescueOutcome::done)
                outcome.nResult = CRescueOutcome::stopped;
            if (pOptions && ledger->IsResuming() && outcome.nResult == CRescueOutcome::done)
                outcome.nOracleResult = VerifyFile(ToNative(strDest).c_str(), ledger->Unreadable(),
                                                   options.pObserver, outcome.oracle);
        }
    } catch (const CException& e) {
        ReportException(&e);
        outcome.nResult = CRescueOutcome::failedCopy;
    } catch (const std::bad_alloc&) {
        const CMemoryException e;
        ReportException(&e);
        outcome.nResult = CRescueOutcome::failedCopy;
    } catch (...) {
        ReportException(nullptr);
        outcome.nResult = CRescueOutcome::failedCopy;
    }

    if (pOutcome) {
        outcome.nBytesWritten = written;
        if (ledger) {
            // Without a map file the ledger's map still holds this run.
            const ULONGLONG processed = std::min(readTotal, ledger->Map().GetSize());
            const ULONGLONG unreadable = ledger->UnreadableThisRun();
            outcome.nSourceSize = ledger->Map().GetSize();
            outcome.nBytesRead = processed > unreadable ? processed - unreadable : 0;
            outcome.nBytesFinished = ledger->Finished();
            outcome.nBytesUnreadable = ledger->Map().BytesWith(CRescueMap::BAD_SECTOR);
            outcome.nUnreadableAreas = ledger->Map().BlocksWith(CRescueMap::BAD_SECTOR);
        }
        *pOutcome = outcome;
    }

    Send(MSG_OUTPUT_SIZE, &written);
    percent = 100;
    Send(MSG_PROGRESS, &percent);
    return written != 0;
}
