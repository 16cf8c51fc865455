/*
 * Reads a file or device for rescue, keeping its own position and serving small reads from two
 * cache windows that share one allocation. Large reads go straight into the caller's buffer:
 * buffered when the range is already in the page cache, otherwise as direct sector-aligned reads
 * through a bounce buffer. A failed read is retried in cluster-sized pieces, then sector by sector
 * up to m_nSectorTries times. Sectors that still fail inside the file's length are zero-filled and
 * folded into a sorted list of zero spans. Open resets all this state and must come first. Writes
 * and flushes first seek the descriptor to the kept position, because reads by offset never move
 * it.
 */
#include "FileEx.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

const CRuntimeClass CFileEx::classCFileEx = {"CFileEx", &CFile::classCFile};

// Each window takes one half of a single 2 * WINDOW_SIZE buffer and starts at 0 with no bytes.
CFileEx::CFileEx(CFileIo& io)
    : m_io(io), m_pCache(new BYTE[2 * WINDOW_SIZE]),
      m_pWindowA(new CacheWindow{m_pCache.get(), WINDOW_SIZE, 0, 0}),
      m_pWindowB(new CacheWindow{m_pCache.get() + WINDOW_SIZE, WINDOW_SIZE, 0, 0}) {}

CFileEx::~CFileEx() = default;

const CRuntimeClass* CFileEx::GetRuntimeClass() const {
    return &classCFileEx;
}

// The end flag clears only when the position actually moves, so seeking to the same place keeps it
// set.
void CFileEx::SetPosition(ULONGLONG pos) {
    if (pos != m_nPosition)
        m_bEndReached = FALSE;
    m_nPosition = pos;
}

BOOL CFileEx::Open(const char16_t* pszFileName, UINT nOpenFlags, CFileException* pError) {
    m_bEndReached = FALSE;
    m_nPosition = 0;
    m_nLength = 0;
    m_bDropBehind = TRUE;
    m_bDirectRefused = FALSE;
    m_bDirectOn = FALSE; // a new descriptor reads through the cache
    m_bStopped = FALSE;
    m_zeroSpans.clear();
    if (!CFile::Open(pszFileName, nOpenFlags, pError))
        return FALSE;
    // The piece and window arithmetic needs a power of two that divides the
    // rescue piece; anything else is not a sector size.
    const DWORD sectorSize = m_io.GetSectorSize(m_hFile);
    const bool usable = sectorSize != 0 && (sectorSize & (sectorSize - 1)) == 0 &&
                        sectorSize <= RESCUE_CLUSTER_SIZE;
    m_nSectorSize = usable ? sectorSize : DEFAULT_SECTOR_SIZE;
    try {
        m_nLength = CFile::GetLength();
    } catch (const CFileException&) {
        m_nLength = 0; // then nothing is zero-filled: every failed read ends the file
    }
    return TRUE;
}

std::unique_ptr<CFile> CFileEx::Duplicate() const {
    throw CNotSupportedException();
}

// Only the kept position moves; the descriptor is consulted just for end, to learn the length. A
// negative lOff wraps when cast, so adding it subtracts: at position 100, lOff -10 from current
// gives 90. An unknown nFrom leaves the position as it was.
ULONGLONG CFileEx::Seek(LONGLONG lOff, UINT nFrom) {
    const auto offset = static_cast<ULONGLONG>(lOff);
    switch (nFrom) {
    case begin:
        SetPosition(offset);
        break;
    case current:
        SetPosition(m_nPosition + offset);
        break;
    case end: {
        const long long length = m_io.Seek(m_hFile, 0, SEEK_END);
        if (length < 0)
            throw CFileException(CFileException::badSeek, errno, m_strFileName);
        SetPosition(static_cast<ULONGLONG>(length) + offset);
        break;
    }
    default:
        break;
    }
    return m_nPosition;
}

void CFileEx::SetLength(ULONGLONG dwNewLen) {
    if (m_io.Seek(m_hFile, static_cast<long long>(dwNewLen), SEEK_SET) < 0)
        throw CFileException(CFileException::badSeek, errno, m_strFileName);
    CFile::SetLength(dwNewLen);
    m_bEndReached = FALSE;
    // After resizing, the position goes back to 0.
    m_nPosition = 0;
}

void CFileEx::Write(const void* lpBuf, UINT nCount) {
    if (nCount == 0)
        return;
    if (m_io.Seek(m_hFile, static_cast<long long>(m_nPosition), SEEK_SET) < 0)
        throw CFileException(CFileException::badSeek, errno, m_strFileName);
    // After a write, even a failed one, the position is taken from the descriptor, so bytes
    // written before a throw are counted.
    auto syncPosition = [this] {
        const long long pos = m_io.Seek(m_hFile, 0, SEEK_CUR);
        if (pos >= 0)
            SetPosition(static_cast<ULONGLONG>(pos));
    };
    try {
        CFile::Write(lpBuf, nCount);
    } catch (...) {
        syncPosition();
        throw;
    }
    syncPosition();
}

void CFileEx::LockRange(ULONGLONG, ULONGLONG) {
    throw CNotSupportedException();
}

void CFileEx::UnlockRange(ULONGLONG, ULONGLONG) {
    throw CNotSupportedException();
}

void CFileEx::Abort() {
    CFile::Abort();
    m_bEndReached = FALSE;
}

void CFileEx::Flush() {
    if (m_io.Seek(m_hFile, static_cast<long long>(m_nPosition), SEEK_SET) < 0)
        throw CFileException(CFileException::badSeek, errno, m_strFileName);
    CFile::Flush();
}

void CFileEx::Close() {
    CFile::Close();
    m_bEndReached = FALSE;
}

// A window hit is copied out. A miss of at most one window loads a window and loops again. A
// larger miss reads whole window multiples directly: with 2.5 windows left, 2 are read directly
// and the last half comes through a window. A short read anywhere ends the loop, and the end flag
// records that.
UINT CFileEx::Read(void* lpBuf, UINT nCount) {
    if (nCount == 0)
        return 0;
    auto* dest = static_cast<BYTE*>(lpBuf);
    UINT remaining = nCount;
    while (remaining != 0) {
        CacheWindow* window = m_pWindowA->Holds(m_nPosition)   ? m_pWindowA.get()
                              : m_pWindowB->Holds(m_nPosition) ? m_pWindowB.get()
                                                               : nullptr;
        if (window) {
            const ULONGLONG offset = m_nPosition - window->nStart;
            const UINT n =
                static_cast<UINT>(std::min<ULONGLONG>(remaining, window->nCount - offset));
            std::memcpy(dest, window->pData + offset, n);
            dest += n;
            m_nPosition += n;
            remaining -= n;
        } else if (remaining <= m_nWindowSize) {
            if (FillWindow() == 0)
                break;
        } else {
            const DWORD direct = remaining - remaining % m_nWindowSize;
            const DWORD got = ReadSectors(direct, dest);
            dest += got;
            m_nPosition += got;
            remaining -= got;
            if (got < direct)
                break;
        }
    }
    m_bEndReached = remaining != 0;
    return nCount - remaining;
}

// Returns the bytes loaded, which is 0 when nothing could be read at the position; the window then
// holds nothing.
DWORD CFileEx::FillWindow() {
    CacheWindow& a = *m_pWindowA;
    CacheWindow& b = *m_pWindowB;
    CacheWindow* chosen;
    if (!a.IsLoaded()) {
        chosen = &a;
    } else if (!b.IsLoaded()) {
        chosen = &b;
    } else {
        // Keep a window that starts before the position over one that starts
        // at or after it; of two behind it, replace the one further behind.
        const bool aBehind = a.nStart < m_nPosition;
        const bool bBehind = b.nStart < m_nPosition;
        if (aBehind && bBehind)
            chosen = a.nStart < b.nStart ? &a : &b;
        else if (!aBehind && bBehind)
            chosen = &a;
        else
            chosen = &b;
    }
    chosen->nStart = m_nPosition;
    chosen->nCount = ReadSectors(chosen->nSize, chosen->pData);
    return chosen->nCount;
}

// Whether the range is in the page cache is decided once, for the whole count. Past the length it
// counts as cached, so the reads go buffered. A failed read is rescued at most DIRECT_READ_SIZE at
// a time, and a short rescue ends the call.
DWORD CFileEx::ReadSectors(DWORD count, BYTE* dest) {
    if (count == 0)
        return 0;
    if (m_io.Seek(m_hFile, static_cast<long long>(m_nPosition), SEEK_SET) < 0)
        return 0;

    // Nothing is read at or beyond m_nReadLimit, and count is cut to stop there.
    if (m_nPosition >= m_nReadLimit)
        return 0;
    count = static_cast<DWORD>(std::min<ULONGLONG>(count, m_nReadLimit - m_nPosition));

    const ULONGLONG start = m_nPosition;
    const bool cached =
        start >= m_nLength ||
        m_io.IsCached(m_hFile, start, std::min<ULONGLONG>(count, m_nLength - start));
    DWORD done = 0;
    while (done < count) {
        const ULONGLONG pos = start + done;
        long long n;
        if (cached || !UseDirect(TRUE)) {
            // Straight into the caller's buffer, in one read where the file allows.
            n = ReadBuffered(pos, count - done, dest + done);
        } else {
            n = ReadPiece(pos, std::min(count - done, DIRECT_READ_SIZE), dest + done);
        }
        if (n > 0) {
            done += static_cast<DWORD>(n);
            continue;
        }
        // A zero read before the length is treated as a failure and rescued, not taken as the end.
        if (n == 0 && pos >= m_nLength)
            break; // end of file
        // Rescue no more than one large read's worth, then go on in large reads.
        const DWORD span = std::min(count - done, DIRECT_READ_SIZE);
        const DWORD rescued = RescueSpan(pos, span, dest + done);
        done += rescued;
        if (rescued < span)
            break; // end of file
    }
    return done;
}

// Adds to the caller's read and failed-read counters. On a failure it returns the bytes before the
// failing piece, with nFailed set to that piece's size. A cached range gets one buffered read
// first; if that read comes up short, the range is read again from nPos in pieces no larger than
// nPiece or DIRECT_READ_SIZE.
DWORD CFileEx::ReadLarge(ULONGLONG nPos, DWORD nCount, BYTE* pDest, DWORD nPiece, DWORD& nFailed,
                         ULONGLONG& nReads, ULONGLONG& nFailedReads) {
    nFailed = 0;
    if (nCount == 0)
        return 0;
    if (nPos < m_nLength &&
        m_io.IsCached(m_hFile, nPos, std::min<ULONGLONG>(nCount, m_nLength - nPos))) {
        ++nReads;
        // Every page is cached already: nothing new comes in to drop.
        UseDirect(FALSE);
        const long long n =
            m_io.ReadAt(m_hFile, pDest, nCount, static_cast<long long>(nPos), FALSE);
        if (n == static_cast<long long>(nCount))
            return nCount;
        // A short read that did not fail is not counted as a failed read.
        if (n < 0)
            ++nFailedReads; // read again below in pieces, to find the failing one
    }
    DWORD done = 0;
    while (done < nCount) {
        const ULONGLONG pos = nPos + done;
        const DWORD piece = std::min({nCount - done, nPiece, DIRECT_READ_SIZE});
        ++nReads;
        const long long n = ReadPiece(pos, piece, pDest + done);
        if (n > 0) {
            done += static_cast<DWORD>(n);
            continue;
        }
        if (n == 0 && pos >= m_nLength)
            break; // end of file
        ++nFailedReads;
        nFailed = piece;
        break;
    }
    return done;
}

// Pieces end on RESCUE_CLUSTER_SIZE boundaries, so with cluster size C a read at C + 100 first
// covers up to 2C. A stop request ends the loop with a short count, which ReadSectors then treats
// as the end of the file. With m_nSectorTries 0 no sector is read again, and each sector of a
// failed piece is zero-filled.
DWORD CFileEx::RescueSpan(ULONGLONG pos, DWORD count, BYTE* dest) {
    const DWORD sector = m_nSectorSize;
    const ULONGLONG end = pos + count;
    DWORD done = 0;
    bool endOfFile = false;
    while (done < count && !endOfFile && !StopRequested()) {
        ULONGLONG cur = pos + done;
        const ULONGLONG pieceEnd =
            std::min(cur - cur % RESCUE_CLUSTER_SIZE + RESCUE_CLUSTER_SIZE, end);
        long long n = ReadPiece(cur, static_cast<DWORD>(pieceEnd - cur), dest + done);
        if (n > 0) {
            done += static_cast<DWORD>(n);
            continue;
        }
        if (n == 0)
            break; // end of file

        // The piece failed: find its bad sectors.
        while (cur < pieceEnd && !StopRequested()) {
            const ULONGLONG sectorEnd = std::min(cur - cur % sector + sector, pieceEnd);
            n = -1;
            for (DWORD attempt = 0; attempt < m_nSectorTries && n < 0; ++attempt)
                n = ReadPiece(cur, static_cast<DWORD>(sectorEnd - cur), dest + done);
            if (n < 0) {
                if (cur >= m_nLength) {
                    endOfFile = true; // nothing past the length is made up
                    break;
                }
                // Only bytes up to the length are zero-filled: with 512-byte sectors, cur 1000 and
                // a length of 1010, n is 10 rather than 24.
                n = static_cast<long long>(std::min(sectorEnd, m_nLength) - cur);
                std::memset(dest + done, 0, static_cast<std::size_t>(n));
                AddZeroSpan(cur, static_cast<ULONGLONG>(n));
            } else if (n == 0) {
                endOfFile = true;
                break;
            }
            done += static_cast<DWORD>(n);
            cur += static_cast<ULONGLONG>(n);
        }
    }
    return done;
}

// The stop is latched: once seen, it holds until Open resets it.
BOOL CFileEx::StopRequested() {
    if (!m_bStopped && m_pStop && m_pStop->IsRequested())
        m_bStopped = TRUE;
    return m_bStopped;
}

// Direct reads must start and end on sector boundaries, so the range is widened and read into the
// bounce buffer. With 512-byte sectors, pos 1000 and count 100, bytes 512 to 1536 are read and the
// copy skips 488. Getting no more than the skip means the end of the file.
long long CFileEx::ReadPiece(ULONGLONG pos, DWORD count, BYTE* dest) {
    if (UseDirect(TRUE)) {
        const DWORD sector = m_nSectorSize;
        const ULONGLONG start = pos - pos % sector;
        const ULONGLONG stop = (pos + count + sector - 1) / sector * sector;
        const long long n =
            m_io.ReadAt(m_hFile, m_pBounce.get(), static_cast<std::size_t>(stop - start),
                        static_cast<long long>(start), FALSE);
        if (n >= 0) {
            const ULONGLONG skip = pos - start;
            if (static_cast<ULONGLONG>(n) <= skip)
                return 0;
            const auto got = std::min<ULONGLONG>(static_cast<ULONGLONG>(n) - skip, count);
            std::memcpy(dest, m_pBounce.get() + skip, static_cast<std::size_t>(got));
            return static_cast<long long>(got);
        }
        // EINVAL marks direct reads refused for the rest of this descriptor, and the piece is read
        // again buffered. Any other error returns -1.
        if (errno != EINVAL)
            return -1;
        // Direct reads refused after all (some FUSE and network file systems
        // accept the flag but not the reads).
        m_bDirectRefused = TRUE;
        UseDirect(FALSE);
    }
    return ReadBuffered(pos, count, dest);
}

// EOPNOTSUPP while asking for drop-behind turns drop-behind off for good and retries once, so the
// loop runs at most twice.
long long CFileEx::ReadBuffered(ULONGLONG pos, DWORD count, BYTE* dest) {
    UseDirect(FALSE);
    for (;;) {
        const long long n =
            m_io.ReadAt(m_hFile, dest, count, static_cast<long long>(pos), m_bDropBehind);
        if (n >= 0 || errno != EOPNOTSUPP || !m_bDropBehind)
            return n;
        m_bDropBehind = FALSE;
    }
}

// Returns whether direct reads are on after the call. The bounce buffer is allocated on the first
// request for direct reads, and a failed allocation refuses direct reads for good. The
// descriptor's flag is changed only when it differs from m_bDirectOn.
BOOL CFileEx::UseDirect(BOOL bDirect) {
    if (bDirect && m_bDirectRefused)
        return FALSE;
    if (bDirect && !m_pBounce) {
        // Room for the largest direct read that starts and ends inside
        // sectors, in whole alignments as aligned_alloc requires.
        const DWORD alignment = std::max<DWORD>(m_nSectorSize, 4096);
        const DWORD size = DIRECT_READ_SIZE + 2 * alignment;
        m_pBounce.reset(static_cast<BYTE*>(std::aligned_alloc(alignment, size)));
        if (!m_pBounce) {
            m_bDirectRefused = TRUE;
            return FALSE;
        }
    }
    if (bDirect == m_bDirectOn)
        return bDirect;
    if (!m_io.SetDirect(m_hFile, bDirect)) {
        // Only setting the flag can be refused; the kernel never refuses clearing it.
        m_bDirectRefused = TRUE;
        return FALSE;
    }
    m_bDirectOn = bDirect;
    return bDirect;
}

// The spans stay sorted by offset, and any that overlap or touch the new span are merged with it.
// For example, with {0,512} and {1024,512}, adding {512,512} finds {0,512} first (its end is not
// below 512). The loop widens the range to 0..1536, and the two spans are replaced by {0,1536}.
void CFileEx::AddZeroSpan(ULONGLONG pos, ULONGLONG length) {
    ULONGLONG start = pos;
    ULONGLONG stop = pos + length;
    // The first span that ends at or after `start`, then every span that
    // begins at or before `stop`, fold into one.
    auto first = std::lower_bound(
        m_zeroSpans.begin(), m_zeroSpans.end(), start,
        [](const ZeroSpan& span, ULONGLONG value) { return span.nOffset + span.nLength < value; });
    auto last = first;
    for (; last != m_zeroSpans.end() && last->nOffset <= stop; ++last) {
        start = std::min(start, last->nOffset);
        stop = std::max(stop, last->nOffset + last->nLength);
    }
    if (first != last) {
        *first = ZeroSpan{start, stop - start};
        m_zeroSpans.erase(first + 1, last);
        return;
    }
    // Insertion happens only when nothing merged. A bad_alloc becomes the library's
    // CMemoryException, so callers catch one exception type.
    try {
        m_zeroSpans.insert(first, ZeroSpan{start, stop - start});
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
}
