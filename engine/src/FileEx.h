// CFileEx: the file class through which a damaged source is read.
//
// Reading never fails because the medium fails: a sector that cannot be read
// arrives as zeros, counts as read, and reading goes on behind it. Only that
// sector's own bytes are lost. The physical reads go in two phases:
//  1. a request is read in large reads: straight from the page cache into the
//     caller's buffer where all of it is cached, else with direct I/O in
//     DIRECT_READ_SIZE pieces, so that a long copy neither evicts what others
//     cache nor drives the kernel's read-ahead into a bad area (it retries
//     there page by page, and fails whole windows);
//  2. only where such a read fails, or comes up short before the length the
//     file had when it was opened, is the next DIRECT_READ_SIZE bytes read
//     again in RESCUE_CLUSTER_SIZE pieces and, inside a piece that fails, sector by
//     sector with direct I/O (a failed page-cache read costs a whole page or
//     more; a direct read costs exactly the sectors asked). Each sector is
//     tried SECTOR_READ_TRIES times before it becomes zeros.
// Where direct I/O is refused (tmpfs, some FUSE and network file systems),
// both phases read through the cache, dropping what they brought in, and
// sector-sized reads through the cache are the best there is.
// The spans that became zeros are kept, merged and in file order.
//
// The object keeps its own 64-bit logical position and sets the descriptor's
// offset from it before every run of physical reads. Requests of up to 64 KiB
// are served from two 64 KiB windows of one 128 KiB cache; larger ones go
// straight into the caller's buffer in whole multiples of 64 KiB, only the
// remainder passing through a window.
//
// One thread at a time; no locks.
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "afx/AfxFile.h"

// One 64 KiB window of the cache.
struct CacheWindow {
    BYTE* pData;      // first byte of the window inside the cache, fixed
    DWORD nSize;      // capacity
    ULONGLONG nStart; // file offset of the window's first byte
    DWORD nCount;     // valid bytes loaded, 0 to nSize

    BOOL IsLoaded() const { return pData && nSize && nCount; }
    BOOL Holds(ULONGLONG pos) const { return IsLoaded() && nStart <= pos && pos < nStart + nCount; }
};

// Asked by a reader between the reads of a rescue whether its caller wants
// the run to end. Implementations must be cheap and must not throw.
class CStopSignal {
public:
    virtual ~CStopSignal() = default;
    virtual bool IsRequested() const = 0;
};

// A span of the file that could not be read and was delivered as zeros.
struct ZeroSpan {
    ULONGLONG nOffset;
    ULONGLONG nLength;
    bool operator==(const ZeroSpan&) const = default;
};

class CFileEx : public CFile {
public:
    static constexpr DWORD WINDOW_SIZE = 65536;
    static constexpr DWORD DEFAULT_SECTOR_SIZE = 512;
    // Reads of one sector before it is given up, unless SetSectorTries says
    // otherwise; a failing disk often returns a sector on a later try.
    static constexpr DWORD SECTOR_READ_TRIES = 2;
    // The piece in which a failed span is read again before it is read
    // sector by sector: a bad sector costs one failed piece read and the
    // sector reads of that piece, not sector reads of the whole request.
    static constexpr DWORD RESCUE_CLUSTER_SIZE = 65536;
    // The largest single direct read of phase one.
    static constexpr DWORD DIRECT_READ_SIZE = 1048576;

    // `io` makes the physical reads and the descriptor's offset moves; it
    // must outlive the object.
    explicit CFileEx(CFileIo& io = CFileIo::System());
    ~CFileEx() override;

    const CRuntimeClass* GetRuntimeClass() const override;
    ULONGLONG GetPosition() const override { return m_nPosition; }
    // Opens as CFile::Open does, then takes the sector size of the volume
    // that holds the file (DEFAULT_SECTOR_SIZE when it cannot be found) and
    // the file's length, the bound of what may be zero-filled. Forgets the
    // zero-filled spans of an earlier file.
    BOOL Open(const char16_t* pszFileName, UINT nOpenFlags,
              CFileException* pError = nullptr) override;
    // Not supported: throws CNotSupportedException.
    std::unique_ptr<CFile> Duplicate() const override;
    // Moves the logical position only (from `end` asks the OS for the
    // length). Any other `nFrom` leaves it unchanged. The sum is taken modulo
    // 2^64.
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    // Sets the end of the file and the logical position to 0.
    void SetLength(ULONGLONG dwNewLen) override;
    // Delivers up to `nCount` bytes at the logical position; fewer only at
    // the end of the file or when the descriptor's offset cannot be set.
    // Unreadable spans arrive as zeros. Throws only CMemoryException, when
    // the list of zero-filled spans cannot grow.
    UINT Read(void* lpBuf, UINT nCount) override;
    // Writes through at the logical position, bypassing the windows.
    void Write(const void* lpBuf, UINT nCount) override;
    // Not supported: throw CNotSupportedException.
    void LockRange(ULONGLONG dwPos, ULONGLONG dwCount) override;
    void UnlockRange(ULONGLONG dwPos, ULONGLONG dwCount) override;
    void Abort() override;
    void Flush() override;
    void Close() override;

    // One physical read of `nCount` (at most DIRECT_READ_SIZE) bytes at
    // `nPos`, direct where the file allows it, not rescued and not cached:
    // the bytes read, 0 at the end of the file, -1 when the read failed. The
    // primitive of the rescue passes, which decide themselves what a failed
    // read means.
    long long ReadOnce(ULONGLONG nPos, DWORD nCount, BYTE* pDest) {
        return ReadPiece(nPos, nCount, pDest);
    }
    // Reads `nCount` bytes at `nPos` as phase one does (from the page cache
    // in one read where all of it is cached, else in direct reads of
    // `nPiece` bytes at most), but rescues nothing: it stops at the first
    // read that fails and returns the bytes read before it, with the length
    // of that failed read in `nFailed` (0 when none failed: fewer bytes
    // than asked then mean the end of the file). Counts every physical read
    // in `nReads` and every failed one in `nFailedReads`.
    DWORD ReadLarge(ULONGLONG nPos, DWORD nCount, BYTE* pDest, DWORD nPiece, DWORD& nFailed,
                    ULONGLONG& nReads, ULONGLONG& nFailedReads);

    // 1 when the last Read delivered fewer bytes than asked.
    virtual BOOL IsEndReached() const { return m_bEndReached; }

    DWORD GetSectorSize() const { return m_nSectorSize; }
    // The file's length when it was opened; 0 when it could not be found.
    ULONGLONG GetLengthAtOpen() const { return m_nLength; }
    // The spans delivered as zeros since Open: merged where adjacent or
    // overlapping, in file order. Valid until the next Read or Open.
    const std::vector<ZeroSpan>& GetZeroSpans() const { return m_zeroSpans; }

    // Physical reads stop at `nLimit`: a Read that reaches it comes up
    // short, and a window never loads bytes past it. No limit by default.
    void SetReadLimit(ULONGLONG nLimit) { m_nReadLimit = nLimit; }
    // Reads of one sector before it is given up (at least 1);
    // SECTOR_READ_TRIES by default.
    void SetSectorTries(DWORD nTries) { m_nSectorTries = nTries != 0 ? nTries : 1; }
    // While `pStop` answers yes, a rescue reads no further: the Read comes up
    // short with what it has and IsStopped() tells why. `pStop` must outlive
    // the reads; null (the default) never stops.
    void SetStopSignal(const CStopSignal* pStop) { m_pStop = pStop; }
    BOOL IsStopped() const { return m_bStopped; }
    const CacheWindow& GetWindowA() const { return *m_pWindowA; }
    const CacheWindow& GetWindowB() const { return *m_pWindowB; }

    static const CRuntimeClass classCFileEx;

private:
    // Loads one window at the logical position; returns the bytes loaded.
    DWORD FillWindow();
    // Reads `count` bytes at the logical position into `dest`: phase one,
    // then phase two for what phase one could not read. Returns the bytes
    // delivered, zero-filled ones included; fewer than `count` only at the
    // end of the file or when the descriptor's offset cannot be set. Does
    // not move the logical position.
    DWORD ReadSectors(DWORD count, BYTE* dest);
    // Phase two over `count` bytes at file offset `pos`. Returns the bytes
    // delivered; fewer only at the end of the file. Failed reads at or
    // beyond the length taken at Open are the end of the file, not zeros.
    DWORD RescueSpan(ULONGLONG pos, DWORD count, BYTE* dest);
    // One physical read of `count` (at most DIRECT_READ_SIZE) bytes at `pos`,
    // direct when the file allows it: the bytes read, 0 at the end of the
    // file, -1 when the read failed.
    long long ReadPiece(ULONGLONG pos, DWORD count, BYTE* dest);
    // One read through the page cache that leaves no new pages there where
    // the file system can: as ReadPiece.
    long long ReadBuffered(ULONGLONG pos, DWORD count, BYTE* dest);
    // Whether the caller asked the reading to stop; once it did, it stays so
    // until the next Open.
    BOOL StopRequested();
    // Switches the descriptor to direct reads or back; TRUE when direct
    // reads are in effect. Once the file system refuses them, or the bounce
    // buffer cannot be had, the reader stays with the cache.
    BOOL UseDirect(BOOL bDirect);
    void AddZeroSpan(ULONGLONG pos, ULONGLONG length);
    void SetPosition(ULONGLONG pos);

    CFileIo& m_io;
    BOOL m_bEndReached = FALSE;
    std::unique_ptr<BYTE[]> m_pCache;
    DWORD m_nWindowSize = WINDOW_SIZE;
    std::unique_ptr<CacheWindow> m_pWindowA;
    std::unique_ptr<CacheWindow> m_pWindowB;
    ULONGLONG m_nPosition = 0;
    DWORD m_nSectorSize = DEFAULT_SECTOR_SIZE;

    struct AlignedFree {
        void operator()(BYTE* p) const { std::free(p); }
    };
    ULONGLONG m_nLength = 0;                      // the file's length at Open
    BOOL m_bDropBehind = TRUE;                    // phase one leaves no new pages cached
    BOOL m_bDirectRefused = FALSE;                // the file system refuses direct I/O
    BOOL m_bDirectOn = FALSE;                     // O_DIRECT is set on the descriptor
    std::unique_ptr<BYTE, AlignedFree> m_pBounce; // sector-aligned, for direct reads
    std::vector<ZeroSpan> m_zeroSpans;
    ULONGLONG m_nReadLimit = ~0ULL;
    DWORD m_nSectorTries = SECTOR_READ_TRIES;
    const CStopSignal* m_pStop = nullptr;
    BOOL m_bStopped = FALSE;
};
