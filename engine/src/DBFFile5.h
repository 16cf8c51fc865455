// CDBFFile5: one recovery of one datafile.
//
// The source is copied to the destination in the passes of RescuePasses.h,
// so an unreadable sector arrives as zeros at its own offset; bytes 28 to 31
// of the copy are forced to the header magic. Progress, the log text, the
// written size and every failure are reported through the call's
// communicator.
//
// A rescue run (CRescueOptions) adds a map file of what is finished,
// resuming from it, stopping, typed events and the block check of the copy;
// without one the messages are exactly the ones the numbered interface
// describes.
#pragma once

#include <string>

#include "Communicator.h"
#include "FileEx.h"
#include "RescueOptions.h"
#include "afx/AfxFile.h"

class CRescueRun;

// Sets bytes 28 to 31 of the 32-byte file header `header` to the header
// magic unless they already hold it in either byte order: big-endian when
// the block size at offset 20 is plausible only read big-endian (a file from
// a big-endian platform), else little-endian. Returns whether it changed them.
BOOL PutHeaderMagic(BYTE* header);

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

    // Runs the recovery. Returns TRUE when at least one byte was written to the
    // destination. Never throws: every failure becomes a pair of error texts.
    // With `pOptions` the run is a rescue run, and `pOutcome` (if given)
    // receives how it ended.
    BOOL Repair(const CStringW& strSource, const CStringW& strDest,
                const CRescueOptions* pOptions = nullptr, CRescueOutcome* pOutcome = nullptr);

private:
    void Send(int32_t code, const void* arg) const { m_pCommunicator->Send(code, arg); }
    // The passes over the opened files, then the end of the copy: the magic,
    // the block check, the target flushed and closed.
    static void Copy(CRescueRun& run, CFile& dest, CRescueOutcome& outcome);
    // Sends the error pair for a failed source open.
    void ReportOpenFailure(const CFileException& error, CStringW& strError) const;
    // Sends the error pair for an exception caught in the guarded part.
    void ReportException(const CException* pError) const;
    // Creates the destination, never more readable than the open `source`;
    // with `bKeep` an existing one is opened as it is. `error` says why it
    // could not be.
    static BOOL OpenDestination(const CFile& source, const CStringW& strDest, CFile& dest,
                                BOOL bKeep, CFileException& error);

    const CCommunicator* m_pCommunicator;
    COptions m_options;
    CByteArray m_buffer;
    CFileIo& m_io;
};
