#include "afx/AfxFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>

// ---------------------------------------------------------------------------
// Runtime class records

const CRuntimeClass CObject::classCObject = {"CObject", nullptr};
const CRuntimeClass CFile::classCFile = {"CFile", &CObject::classCObject};

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
    for (const CRuntimeClass* p = this; p; p = p->m_pBaseClass)
        if (p == pBaseClass)
            return TRUE;
    return FALSE;
}

const CRuntimeClass* CObject::GetRuntimeClass() const {
    return &classCObject;
}

// ---------------------------------------------------------------------------
// CFileIo

#ifndef RWF_DONTCACHE
#define RWF_DONTCACHE 0x00000080 // Linux 6.14; older kernels answer EOPNOTSUPP
#endif
#ifndef __NR_cachestat
#define __NR_cachestat 451 // Linux 6.5, the same number on every architecture
#endif

namespace {

// Reads a small decimal number from a sysfs file; 0 when it cannot.
DWORD ReadSysfsNumber(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[32] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    unsigned long value = 0;
    if (std::sscanf(text, "%lu", &value) != 1 || value > 0xFFFFFFFFul)
        return 0;
    return static_cast<DWORD>(value);
}

} // namespace

long long CFileIo::ReadAt(int fd, void* buffer, std::size_t count, long long offset,
                          BOOL bDropBehind) {
    iovec vector{buffer, count};
    ssize_t n;
    do {
        n = ::preadv2(fd, &vector, 1, offset, bDropBehind ? RWF_DONTCACHE : 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

long long CFileIo::Seek(int fd, long long offset, int whence) {
    return ::lseek(fd, offset, whence);
}

BOOL CFileIo::SetDirect(int fd, BOOL bDirect) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return FALSE;
    const int wanted = bDirect ? flags | O_DIRECT : flags & ~O_DIRECT;
    return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0;
}

BOOL CFileIo::IsCached(int fd, ULONGLONG offset, ULONGLONG length) {
    if (length == 0)
        return TRUE;
    struct {
        std::uint64_t off, len;
    } range{offset, length};
    struct {
        std::uint64_t nr_cache, nr_dirty, nr_writeback, nr_evicted, nr_recently_evicted;
    } stat{};
    if (::syscall(__NR_cachestat, fd, &range, &stat, 0) != 0)
        return FALSE; // ENOSYS on older kernels: nothing is known to be cached
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0)
        return FALSE;
    const auto pageSize = static_cast<ULONGLONG>(page);
    const ULONGLONG pages = (offset + length + pageSize - 1) / pageSize - offset / pageSize;
    return stat.nr_cache >= pages;
}

DWORD CFileIo::GetSectorSize(int fd) {
    struct statx stx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &stx) == 0 &&
        (stx.stx_mask & STATX_DIOALIGN) && stx.stx_dio_offset_align != 0)
        return stx.stx_dio_offset_align;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return 0;
    const dev_t dev = S_ISBLK(st.st_mode) ? st.st_rdev : st.st_dev;
    if (major(dev) == 0) // tmpfs, FUSE, proc, ...: no block device behind
        return 0;
    const std::string dir =
        "/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    // A partition's folder has a "partition" file and no queue/; the queue
    // belongs to the whole disk, its parent.
    const bool partition = ::access((dir + "/partition").c_str(), F_OK) == 0;
    return ReadSysfsNumber(
        dir + (partition ? "/../queue/logical_block_size" : "/queue/logical_block_size"));
}

CFileIo& CFileIo::System() {
    static CFileIo io;
    return io;
}

// ---------------------------------------------------------------------------
// Share table: this process's opens and their share modes, checked as Windows
// checks the handles of one file against each other. It is the one piece of
// state that engine calls on different threads share, so it has a lock.

namespace {

struct ShareEntry {
    std::size_t key;
    dev_t dev;
    ino_t ino;
    bool reads, writes;
    bool deniesRead, deniesWrite;
};

class CShareTable {
public:
    // Adds an open unless it conflicts with one already there; returns its
    // key, or 0 on a conflict.
    std::size_t Enter(const ShareEntry& wanted) {
        std::lock_guard lock(m_mutex);
        for (const ShareEntry& e : m_entries) {
            if (e.dev != wanted.dev || e.ino != wanted.ino)
                continue;
            if ((wanted.writes && e.deniesWrite) || (wanted.reads && e.deniesRead) ||
                (wanted.deniesWrite && e.writes) || (wanted.deniesRead && e.reads))
                return 0;
        }
        ShareEntry entry = wanted;
        entry.key = ++m_lastKey;
        m_entries.push_back(entry);
        return entry.key;
    }

    void Leave(std::size_t key) {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_entries, [key](const ShareEntry& e) { return e.key == key; });
    }

private:
    std::mutex m_mutex;
    std::vector<ShareEntry> m_entries;
    std::size_t m_lastKey = 0;
};

CShareTable& ShareTable() {
    static CShareTable table;
    return table;
}

enum class LeaseAnswer { granted, refused, unavailable };

// Asks for a lease of `type` and gives it back at once: a held lease would
// delay other openers and bring a signal. Refused means another opener holds
// the file in a way the lease does not allow.
//
// An open by another process while the lease is held breaks it, and the
// kernel signals the lease owner: SIGIO unless the descriptor names another
// signal, and SIGIO's default action ends the process. The descriptor is set
// to signal SIGURG, whose default action is to ignore it, so the probe never
// needs the caller's signal dispositions; a handler the caller installed for
// SIGURG may see a spurious call. Without that setting no lease is taken.
LeaseAnswer ProbeLease(int fd, int type) {
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0)
        return LeaseAnswer::unavailable;
    if (::fcntl(fd, F_SETLEASE, type) != 0)
        return errno == EAGAIN ? LeaseAnswer::refused : LeaseAnswer::unavailable;
    if (::fcntl(fd, F_SETLEASE, F_UNLCK) != 0)
        return LeaseAnswer::unavailable;
    return LeaseAnswer::granted;
}

CStringW FullPathOf(const CStringW& path, const std::string& native) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(native, ec);
    if (ec)
        return path;
    return PathFromNative(full.lexically_normal().string());
}

// Whether a file of type `mode` may be opened with `access` (CFile::OpenFlags).
bool IsOpenableType(mode_t mode, UINT access) {
    return S_ISREG(mode) || (access == CFile::modeRead && S_ISBLK(mode));
}

// errno of a refused file type.
int RefusedTypeError(mode_t mode) {
    return S_ISDIR(mode) ? EISDIR : EINVAL;
}

} // namespace

// ---------------------------------------------------------------------------
// CFile

CFile::CFile() = default;

CFile::~CFile() {
    if (m_hFile != hFileNull && m_bCloseOnDelete)
        CloseHandle();
}

const CRuntimeClass* CFile::GetRuntimeClass() const {
    return &classCFile;
}

ULONGLONG CFile::GetPosition() const {
    const off_t pos = ::lseek(m_hFile, 0, SEEK_CUR);
    if (pos < 0)
        throw CFileException(CFileException::badSeek, errno, m_strFileName);
    return static_cast<ULONGLONG>(pos);
}

CStringW CFile::GetFileName() const {
    const std::size_t slash = m_strFileName.rfind(u'/');
    return slash == CStringW::npos ? m_strFileName : m_strFileName.substr(slash + 1);
}

CStringW CFile::GetFileTitle() const {
    CStringW name = GetFileName();
    const std::size_t dot = name.rfind(u'.');
    if (dot != CStringW::npos && dot != 0)
        name.resize(dot);
    return name;
}

CStringW CFile::GetFilePath() const {
    return m_strFileName;
}

void CFile::SetFilePath(const CStringW& strNewName) {
    m_strFileName = strNewName;
}

BOOL CFile::Open(const char16_t* pszFileName, UINT nOpenFlags, CFileException* pError) {
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_strFileName.clear();

    const CStringW path = pszFileName ? CStringW(pszFileName) : CStringW();
    int fd = hFileNull;
    auto fail = [&](int cause, int osError) {
        if (fd != hFileNull)
            ::close(fd);
        if (pError) {
            pError->m_cause = cause;
            pError->m_lOsError = osError;
            pError->m_strFileName = path;
        }
        return FALSE;
    };

    if (path.size() >= MAX_PATH)
        return fail(CFileException::badPath, ENAMETOOLONG);

    int flags = O_CLOEXEC | O_NOCTTY;
    const UINT access = nOpenFlags & 3;
    switch (access) {
    case modeRead:
        flags |= O_RDONLY;
        break;
    case modeWrite:
        flags |= O_WRONLY;
        break;
    case modeReadWrite:
        flags |= O_RDWR;
        break;
    default:
        return fail(CFileException::genericException, EINVAL);
    }
    // Never O_TRUNC: truncation waits for the share checks. O_NONBLOCK keeps
    // a FIFO without a peer from blocking the open; it is cleared once the
    // descriptor shows a file that is kept.
    flags |= O_NONBLOCK;
    if (nOpenFlags & modeCreate)
        flags |= O_CREAT | O_NOFOLLOW;

    std::string native;
    if (!PathToNative(path, native))
        return fail(CFileException::badPath, EILSEQ);

    // Opening a device can act on it (a tape rewinds when closed), so a file
    // that the path already shows to be refused is not opened at all. The
    // descriptor is checked again below: the path may change in between.
    struct stat st;
    const bool followLink = !(nOpenFlags & modeCreate);
    if ((followLink ? ::stat(native.c_str(), &st) : ::lstat(native.c_str(), &st)) == 0 &&
        !S_ISLNK(st.st_mode) && !IsOpenableType(st.st_mode, access))
        return fail(CFileException::accessDenied, RefusedTypeError(st.st_mode));

    do {
        fd = ::open(native.c_str(), flags, m_nCreatePermissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // EWOULDBLOCK: another process holds a lease that this open breaks;
        // a blocking open would wait for it to let go of the file.
        const int error = errno;
        return fail(error == EWOULDBLOCK ? CFileException::sharingViolation
                                         : CFileException::OsErrorToCause(error),
                    error);
    }

    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        return fail(CFileException::OsErrorToCause(error), error);
    }
    if (!IsOpenableType(st.st_mode, access))
        return fail(CFileException::accessDenied, RefusedTypeError(st.st_mode));
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int error = errno;
        return fail(CFileException::OsErrorToCause(error), error);
    }

    const UINT share = nOpenFlags & 0x70;
    ShareEntry entry{};
    entry.dev = st.st_dev;
    entry.ino = st.st_ino;
    entry.reads = access != modeWrite;
    entry.writes = access != modeRead;
    entry.deniesRead = share == shareExclusive || share == shareDenyRead;
    entry.deniesWrite = share == shareExclusive || share == shareDenyWrite;
    const std::size_t key = ShareTable().Enter(entry);
    if (key == 0)
        return fail(CFileException::sharingViolation, EBUSY);

    // Other processes: a read lease cannot be had while anyone holds the file
    // open for writing; a write lease while anyone holds it open at all.
    if (S_ISREG(st.st_mode) && (entry.deniesWrite || entry.deniesRead)) {
        LeaseAnswer answer = LeaseAnswer::unavailable;
        if (access == modeRead && entry.deniesWrite)
            answer = ProbeLease(fd, F_RDLCK);
        else if (access != modeRead && share == shareExclusive)
            answer = ProbeLease(fd, F_WRLCK);
        if (answer == LeaseAnswer::refused) {
            ShareTable().Leave(key);
            return fail(CFileException::sharingViolation, EAGAIN);
        }
    }

    // An existing file about to be written loses the permissions a new one
    // would not get, before it holds anything new.
    const mode_t bits = st.st_mode & 07777;
    if ((nOpenFlags & modeCreate) && (bits & m_nCreatePermissions) != bits &&
        ::fchmod(fd, bits & m_nCreatePermissions) != 0) {
        const int error = errno;
        ShareTable().Leave(key);
        return fail(CFileException::OsErrorToCause(error), error);
    }

    if ((nOpenFlags & modeCreate) && !(nOpenFlags & modeNoTruncate) && S_ISREG(st.st_mode) &&
        ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ShareTable().Leave(key);
        return fail(CFileException::OsErrorToCause(error), error);
    }

    m_hFile = fd;
    m_nShareEntry = key;
    m_bCloseOnDelete = TRUE;
    m_strFileName = FullPathOf(path, native);
    return TRUE;
}

UINT CFile::GetPermissions() const {
    struct stat st;
    if (::fstat(m_hFile, &st) != 0)
        CFileException::ThrowOsError(errno, m_strFileName);
    return st.st_mode & 0777;
}

std::unique_ptr<CFile> CFile::Duplicate() const {
    const int fd = ::fcntl(m_hFile, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        CFileException::ThrowOsError(errno, m_strFileName);
    auto copy = std::make_unique<CFile>();
    copy->m_hFile = fd;
    copy->m_bCloseOnDelete = m_bCloseOnDelete;
    copy->m_strFileName = m_strFileName;
    return copy;
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (nFrom > end)
        throw CInvalidArgException();
    const off_t pos = ::lseek(m_hFile, lOff, kWhence[nFrom]);
    if (pos < 0)
        throw CFileException(CFileException::badSeek, errno, m_strFileName);
    return static_cast<ULONGLONG>(pos);
}

void CFile::SetLength(ULONGLONG dwNewLen) {
    if (::ftruncate(m_hFile, static_cast<off_t>(dwNewLen)) != 0)
        CFileException::ThrowOsError(errno, m_strFileName);
}

ULONGLONG CFile::GetLength() const {
    struct stat st;
    if (::fstat(m_hFile, &st) != 0)
        CFileException::ThrowOsError(errno, m_strFileName);
    if (S_ISBLK(st.st_mode)) {
        std::uint64_t size = 0;
        if (::ioctl(m_hFile, BLKGETSIZE64, &size) != 0)
            CFileException::ThrowOsError(errno, m_strFileName);
        return size;
    }
    return static_cast<ULONGLONG>(st.st_size);
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
    if (nCount == 0)
        return 0;
    ssize_t n;
    do {
        n = ::read(m_hFile, lpBuf, nCount);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        CFileException::ThrowOsError(errno, m_strFileName);
    return static_cast<UINT>(n);
}

void CFile::Write(const void* lpBuf, UINT nCount) {
    const auto* p = static_cast<const BYTE*>(lpBuf);
    while (nCount > 0) {
        const ssize_t n = ::write(m_hFile, p, nCount);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            CFileException::ThrowOsError(errno, m_strFileName);
        }
        if (n == 0)
            throw CFileException(CFileException::diskFull, ENOSPC, m_strFileName);
        p += n;
        nCount -= static_cast<UINT>(n);
    }
}

namespace {

void SetRangeLock(int fd, short type, ULONGLONG pos, ULONGLONG count, const CStringW& name) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(pos);
    lock.l_len = static_cast<off_t>(count);
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
        const int error = errno;
        if (error == EAGAIN || error == EACCES)
            throw CFileException(CFileException::lockViolation, error, name);
        CFileException::ThrowOsError(error, name);
    }
}

} // namespace

void CFile::LockRange(ULONGLONG dwPos, ULONGLONG dwCount) {
    SetRangeLock(m_hFile, F_WRLCK, dwPos, dwCount, m_strFileName);
}

void CFile::UnlockRange(ULONGLONG dwPos, ULONGLONG dwCount) {
    SetRangeLock(m_hFile, F_UNLCK, dwPos, dwCount, m_strFileName);
}

int CFile::CloseHandle() {
    int error = 0;
    if (m_hFile != hFileNull && ::close(m_hFile) != 0)
        error = errno;
    m_hFile = hFileNull;
    if (m_nShareEntry != 0)
        ShareTable().Leave(m_nShareEntry);
    m_nShareEntry = 0;
    return error;
}

void CFile::Abort() {
    CloseHandle();
}

void CFile::Flush() {
    if (m_hFile == hFileNull)
        return;
    // Files that cannot be synchronised (pipes, some devices) have nothing to flush.
    if (::fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS)
        CFileException::ThrowOsError(errno, m_strFileName);
}

void CFile::Close() {
    const CStringW name = m_strFileName;
    const int error = CloseHandle();
    m_bCloseOnDelete = FALSE;
    m_strFileName.clear();
    if (error != 0)
        CFileException::ThrowOsError(error, name);
}

UINT CFile::GetBufferPtr(UINT, UINT, void**, void**) {
    return 0; // plain files have no buffer of their own
}

// ---------------------------------------------------------------------------
// CByteArray

void CByteArray::SetSize(std::size_t nNewSize) {
    try {
        m_data.resize(nNewSize, 0);
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    } catch (const std::length_error&) {
        throw CMemoryException();
    }
}
