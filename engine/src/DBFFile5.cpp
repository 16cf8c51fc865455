#include "DBFFile5.h"

#include <cstring>
#include <new>
#include <optional>

#include "FileEx.h"
#include "Messages.h"
#include "OracleBlocks.h"
#include "RescueLedger.h"
#include "RescuePasses.h"
#include "RescueRun.h"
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
                                BOOL bKeep, CFileException& error) {
    // The copy holds the source's data: whoever may not read the source may
    // not read the copy either.
    dest.SetCreatePermissions(source.GetPermissions());
    // The destination is also read: the block check of the copy reads back
    // what the passes wrote out of order. A kept one is opened as safely as
    // a new one (no link followed, narrowed), only not truncated.
    const UINT mode = CFile::modeCreate | CFile::modeReadWrite |
                      (bKeep ? static_cast<UINT>(CFile::modeNoTruncate) : 0u);
    return dest.Open(strDest.c_str(), mode | CFile::shareExclusive | CFile::typeBinary, &error);
}

namespace {

const BYTE MAGIC_LITTLE[4] = {0x7D, 0x7C, 0x7B, 0x7A};
const BYTE MAGIC_BIG[4] = {0x7A, 0x7B, 0x7C, 0x7D};

} // namespace

BOOL PutHeaderMagic(BYTE* header) {
    static_assert(CDBFFile5::HEADER_MAGIC == (0x7Au << 24 | 0x7Bu << 16 | 0x7Cu << 8 | 0x7Du));
    BYTE* magic = header + CDBFFile5::HEADER_MAGIC_OFFSET;
    if (std::memcmp(magic, MAGIC_LITTLE, 4) == 0 || std::memcmp(magic, MAGIC_BIG, 4) == 0)
        return FALSE;
    const bool bigEndian = IsDatafileBlockSize(Load32(header + 20, EByteOrder::big)) &&
                           !IsDatafileBlockSize(Load32(header + 20, EByteOrder::little));
    std::memcpy(magic, bigEndian ? MAGIC_BIG : MAGIC_LITTLE, 4);
    return TRUE;
}

BOOL CDBFFile5::Repair(const CStringW& strSource, const CStringW& strDest,
                       const CRescueOptions* pOptions, CRescueOutcome* pOutcome) {
    CFileEx source(m_io);
    CFile dest;
    CFileException fileError;
    CStringW strError;
    BYTE percent = 0;
    const CRescueOptions noOptions;
    const CRescueOptions& options = pOptions ? *pOptions : noOptions;
    CRescueOutcome outcome;
    std::optional<CRescueLedger> ledger;
    std::optional<CRescueRun> run;
    Send(MSG_PROGRESS, &percent);

    try {
        Send(MSG_SOURCE_FILE, strSource.c_str());
        const BOOL opened =
            source.Open(strSource.c_str(),
                        CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &fileError);
        if (opened)
            ledger.emplace(options, source.GetLengthAtOpen());
        if (!opened) {
            ReportOpenFailure(fileError, strError);
            outcome.Fail(CRescueOutcome::failedSource, fileError.m_lOsError);
        } else if (!ledger->Load(source.GetHandle(), ToNative(strDest))) {
            // The map cannot be used: nothing is created or written.
            source.Close();
            outcome.Fail(CRescueOutcome::failedMap);
        } else if (!OpenDestination(source, strDest, dest, ledger->IsResuming(), fileError)) {
            // Also where the destination is the source itself: the share
            // check refuses it before anything is truncated. The numbered
            // interface says nothing here; a rescue run says why.
            source.Close();
            if (options.pObserver)
                options.pObserver->OnError(ToNative(GetExceptionText(fileError, IDS_ERROR_TARGET)),
                                           TRUE);
            outcome.Fail(CRescueOutcome::failedTarget, fileError.m_lOsError);
        } else if (ledger->IsResuming() && !ledger->Fits(dest.GetLength())) {
            dest.Close();
            source.Close();
            outcome.Fail(CRescueOutcome::failedMap);
        } else {
            SendStringMessage(*m_pCommunicator, MSG_LOG_TEXT, IDS_ANALYZING);
            run.emplace(source, dest, *ledger, options, *m_pCommunicator, m_buffer,
                        pOptions != nullptr);
            Copy(*run, dest, outcome);
            source.Close();
            if (!ledger->Save())
                outcome.Fail(CRescueOutcome::failedMap);
        }
    } catch (const CFileException& e) {
        ReportException(&e);
        // Which file failed: the one the exception names.
        outcome.Fail(CRescueOutcome::failedCopy, e.m_lOsError,
                     e.m_strFileName == source.GetFilePath() ? CRescueOutcome::fileSource
                                                             : CRescueOutcome::fileTarget);
    } catch (const CException& e) {
        ReportException(&e);
        outcome.Fail(CRescueOutcome::failedCopy);
    } catch (const std::bad_alloc&) {
        const CMemoryException e;
        ReportException(&e);
        outcome.Fail(CRescueOutcome::failedCopy);
    } catch (...) {
        ReportException(nullptr);
        outcome.Fail(CRescueOutcome::failedCopy);
    }

    const ULONGLONG written = run ? run->BytesWritten() : 0;
    if (pOutcome) {
        outcome.nBytesWritten = written;
        if (ledger) {
            const CRescueMap& map = ledger->Map();
            outcome.nSourceSize = map.GetSize();
            outcome.nBytesFinished = ledger->Finished();
            outcome.nBytesUnreadable = map.BytesWith(CRescueMap::BAD_SECTOR);
            outcome.nUnreadableAreas = map.BlocksWith(CRescueMap::BAD_SECTOR);
        }
        if (run) {
            outcome.nBytesRead = run->BytesRead();
            outcome.nFailedReads = run->FailedReads();
            for (DWORD pass = 1; pass <= RESCUE_PASS_COUNT; ++pass)
                outcome.aPasses[pass - 1] = run->Figures(static_cast<ERescuePass>(pass));
        }
        *pOutcome = outcome;
    }

    Send(MSG_OUTPUT_SIZE, &written);
    percent = 100;
    Send(MSG_PROGRESS, &percent);
    return written != 0;
}

void CDBFFile5::Copy(CRescueRun& run, CFile& dest, CRescueOutcome& outcome) {
    run.SendProgress();
    RunRescuePasses(run);
    run.FixHeaderMagic();
    const BOOL stopped = run.IsStopped();
    if (run.MapFailed())
        outcome.Fail(CRescueOutcome::failedMap);
    else if (stopped)
        outcome.nResult = CRescueOutcome::stopped;
    if (outcome.nResult == CRescueOutcome::done) {
        // The copy is as long as the source: a resumed target keeps nothing
        // of its own past it, and one that another tool left short of bytes
        // it gave up gets them as zeros.
        const ULONGLONG length = std::max<ULONGLONG>(run.Length(), HEADER_SIZE);
        if (dest.GetLength() != length)
            dest.SetLength(length);
        if (run.Checker()) {
            run.CompleteCheck();
            outcome.nOracleResult = ReportCheck(*run.Checker(), outcome.oracle);
        }
    }
    // What was written must be on the medium before success is reported,
    // and before the map calls it finished.
    dest.Flush();
    dest.Close();
    run.ReportUnreadable();
    run.SendProgress();
}
