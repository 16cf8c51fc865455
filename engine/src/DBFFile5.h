// CDBFFile5: one recovery pass over one datafile.
//
// The source is copied to the destination through CFileEx, so an unreadable
// sector arrives as zeros at its own offset; bytes 28 to 31 of the copy are
// forced to the header magic. Progress, the log text, the written size and
// every failure are reported through the call's communicator.
//
// A rescue run (CRescueOptions) adds a map of what is finished, resuming from
// it, stopping, and typed events; without one the pass is exactly the one
// the numbered messages describe.
#pragma once

#include <string>

#include "BrevikVerify.h"
#include "Communicator.h"
#include "FileEx.h"
#include "OracleBlocks.h"
#include "RescueMap.h"
#include "afx/AfxFile.h"

// Receives the typed events of a rescue run, on the pass's thread; as a
// block sink, the failing blocks of the copy's check, in block order.
class IRescueObserver : public CBlockChecker::CSink {
public:
    virtual ~IRescueObserver() = default;
    // `nDone` of `nTotal` source bytes are finished. TRUE asks for a stop.
    virtual BOOL OnProgress(ULONGLONG nDone, ULONGLONG nTotal) = 0;
    // A span that could not be read and is zeros in the target. TRUE asks
    // for a stop.
    virtual BOOL OnUnreadable(ULONGLONG nOffset, ULONGLONG nLength) = 0;
    // Texts of the rescue itself (the map), in UTF-8.
    virtual void OnLog(const std::string& strText) = 0;
    virtual void OnError(const std::string& strText) = 0;
};

// What a rescue run adds to a pass. Every member may stay empty.
struct CRescueOptions {
    std::string strMapPath;             // native path of the map; empty for none
    BOOL bResume = FALSE;               // continue from the map when it exists
    DWORD nSectorTries = 0;             // 0: the reader's default
    const CStopSignal* pStop = nullptr; // asked between chunks and inside rescues
    IRescueObserver* pObserver = nullptr;
};

// How a rescue run ended; the figures cover what the report record names.
struct CRescueOutcome {
    enum Result { done, stopped, failedSource, failedTarget, failedMap, failedCopy };
    Result nResult = done;
    ULONGLONG nSourceSize = 0;
    ULONGLONG nBytesRead = 0;
    ULONGLONG nBytesWritten = 0;
    ULONGLONG nBytesFinished = 0;
    ULONGLONG nBytesUnreadable = 0;
    ULONGLONG nUnreadableAreas = 0;
    // The block check of the copy: a BREVIK_VERIFY_ result, or
    // NOT_CHECKED when the run did not end with the whole copy.
    static constexpr int NOT_CHECKED = -1;
    int nOracleResult = NOT_CHECKED;
    BrevikVerifyReport oracle{};
};

class CFileType {
public:
    virtual ~CFileType() = default;
};

// Options of a pass; the datafile pass has none to consult.
class COptions {
public:
    virtual ~COptions() = default;
};

class CDBFFile5 : public CFileType {
public:
    static constexpr DWORD HEADER_SIZE = 32;
    // The 32-bit field at offset 28 of the header, little-endian on disk:
    // file bytes 28 to 31 are 7D 7C 7B 7A.
    static constexpr DWORD HEADER_MAGIC = 0x7A7B7C7D;
    static constexpr DWORD HEADER_MAGIC_OFFSET = 28;
    static constexpr DWORD COPY_CHUNK_SIZE = 4194304;

    // Allocates the zeroed copy buffer (throws CMemoryException when it
    // cannot). `pCommunicator` must outlive the object; `io` is what the
    // source reader reads through.
    explicit CDBFFile5(const CCommunicator* pCommunicator, CFileIo& io = CFileIo::System());
    ~CDBFFile5() override = default;

    static constexpr DWORD MAP_SAVE_SECONDS = 5;

    // Runs the pass. Returns TRUE when at least one byte was written to the
    // destination. Never throws: every failure becomes a pair of error texts.
    // With `pOptions` the run is a rescue run, and `pOutcome` (if given)
    // receives how it ended.
    BOOL Repair(const CStringW& strSource, const CStringW& strDest,
                const CRescueOptions* pOptions = nullptr, CRescueOutcome* pOutcome = nullptr);

private:
    void Send(int32_t code, const void* arg) const { m_pCommunicator->Send(code, arg); }
    // Sends the error pair for a failed source open.
    void ReportOpenFailure(const CFileException& error, CStringW& strError) const;
    // Sends the error pair for an exception caught in the guarded part.
    void ReportException(const CException* pError) const;
    // Creates the destination, never more readable than the open `source`;
    // with `bKeep` an existing one is opened as it is, and a missing one is
    // refused.
    static BOOL OpenDestination(const CFile& source, const CStringW& strDest, CFile& dest,
                                BOOL bKeep);

    const CCommunicator* m_pCommunicator;
    COptions m_options;
    CByteArray m_buffer;
    CFileIo& m_io;
};
