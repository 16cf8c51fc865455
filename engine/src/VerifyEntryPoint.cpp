// BrevikVerifyDatafile: the block check of a datafile read in place;
// BrevikReadDatafileHeader: its header block decoded. Nothing is thrown
// across them.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "BrevikVerify.h"
#include "DatafileHeader.h"
#include "OracleBlocks.h"
#include "RescueMap.h"
#include "Verify.h"

#define BREVIK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The piece read at a time; the copy reads the same.
constexpr std::size_t READ_SIZE = 4194304;
// What a read that failed with EIO is retried in.
constexpr std::size_t SECTOR_SIZE = 512;

// Hands each failing block to the caller's callback.
class CCallbackSink : public CBlockChecker::CSink {
public:
    CCallbackSink(BrevikBlockCallback pfnBlock, uintptr_t nUserData)
        : m_pfnBlock(pfnBlock), m_nUserData(nUserData) {}

    void OnFailingBlock(const CBlockReport& report) override {
        if (!m_pfnBlock)
            return;
        const BrevikFailingBlock block = PublicBlock(report);
        m_pfnBlock(&block, m_nUserData);
    }

private:
    BrevikBlockCallback m_pfnBlock;
    uintptr_t m_nUserData;
};

// A descriptor closed at the end of its scope; a failed close after reads
// changes nothing that was read.
class CDescriptor {
public:
    explicit CDescriptor(int fd) : m_fd(fd) {}
    ~CDescriptor() {
        if (m_fd >= 0)
            static_cast<void>(close(m_fd));
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// pread(2) of up to `count` bytes at `offset`, retried after interruptions
// and short reads: the bytes read, fewer only at the end of the file; -1
// with errno set when a read fails.
ssize_t ReadFully(int fd, BYTE* dest, std::size_t count, ULONGLONG offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(fd, dest + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Reads `count` bytes at `offset` sector by sector after a read of all of
// them failed with EIO; sectors that still fail become zeros and spans.
// Returns the bytes delivered or -1 with errno set for another failure.
ssize_t ReadSectors(int fd, BYTE* dest, std::size_t count, ULONGLONG offset,
                    std::vector<ZeroSpan>& found) {
    std::size_t done = 0;
    while (done < count) {
        const std::size_t piece = std::min(SECTOR_SIZE, count - done);
        const ssize_t n = ReadFully(fd, dest + done, piece, offset + done);
        if (n < 0 && errno != EIO)
            return -1;
        if (n < 0) {
            std::memset(dest + done, 0, piece);
            found.push_back({offset + done, piece});
        } else if (static_cast<std::size_t>(n) < piece) {
            return static_cast<ssize_t>(done) + n;
        }
        done += piece;
    }
    return static_cast<ssize_t>(done);
}

} // namespace

int VerifyFile(const char* pszPath, std::vector<ZeroSpan> unreadable, CBlockChecker::CSink* pSink,
               BrevikVerifyReport& report) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const CDescriptor file(open(pszPath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0) {
        report.nOsError = errno;
        return BREVIK_VERIFY_OPEN_FAILED;
    }
    struct stat st {};
    if (fstat(file.Get(), &st) != 0) {
        report.nOsError = errno;
        return BREVIK_VERIFY_OPEN_FAILED;
    }
    report.nFileType = st.st_mode & S_IFMT;
    ULONGLONG length = 0;
    if (S_ISREG(st.st_mode)) {
        length = static_cast<ULONGLONG>(st.st_size);
    } else if (S_ISBLK(st.st_mode)) {
        if (ioctl(file.Get(), BLKGETSIZE64, &length) != 0) {
            report.nOsError = errno;
            return BREVIK_VERIFY_OPEN_FAILED;
        }
    } else {
        return BREVIK_VERIFY_NOT_A_FILE;
    }
    report.nFileLength = length;

    NormalizeSpans(unreadable);
    CBlockChecker checker(length, pSink);
    std::vector<BYTE> buffer(READ_SIZE);
    std::vector<ZeroSpan> found;
    for (ULONGLONG offset = 0; offset < length;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<ULONGLONG>(READ_SIZE, length - offset));
        ssize_t n = ReadFully(file.Get(), buffer.data(), want, offset);
        if (n < 0 && errno == EIO) {
            const std::size_t before = found.size();
            n = ReadSectors(file.Get(), buffer.data(), want, offset, found);
            for (std::size_t i = before; i < found.size(); ++i) {
                unreadable.push_back(found[i]);
                report.nUnreadableBytes += found[i].nLength;
            }
            NormalizeSpans(unreadable);
        }
        if (n < 0) {
            report.nOsError = errno;
            return BREVIK_VERIFY_READ_FAILED;
        }
        checker.Feed(buffer.data(), static_cast<std::size_t>(n), unreadable);
        if (checker.IsDecided() && !checker.GetLayout())
            break; // its start already shows the file is not a datafile
        if (static_cast<std::size_t>(n) < want)
            break; // the file became shorter while it was read
        offset += want;
    }
    checker.Finish(unreadable);
    return ReportCheck(checker, report);
}

BrevikFailingBlock PublicBlock(const CBlockReport& report) {
    BrevikFailingBlock block{};
    block.nBlock = report.m_nBlock;
    block.nFaultCount = report.m_nFaultCount;
    static_assert(CBlockReport::MAX_FAULTS == sizeof block.aFaults / sizeof block.aFaults[0]);
    for (DWORD i = 0; i < report.m_nFaultCount; ++i) {
        block.aFaults[i].nFault = static_cast<uint32_t>(report.m_faults[i].m_eKind);
        block.aFaults[i].nStored = report.m_faults[i].m_nStored;
        block.aFaults[i].nExpected = report.m_faults[i].m_nExpected;
    }
    return block;
}

int ReportCheck(const CBlockChecker& checker, BrevikVerifyReport& report) {
    const CDatafileLayout* layout = checker.GetLayout();
    if (!layout)
        return checker.GetFailure() == CDatafileLayout::EFailure::tooShort
                   ? BREVIK_VERIFY_TOO_SHORT
                   : BREVIK_VERIFY_NOT_DATAFILE;
    report.nBlockSize = layout->m_nBlockSize;
    report.nByteOrder =
        layout->m_eByteOrder == EByteOrder::big ? BREVIK_BIG_ENDIAN : BREVIK_LITTLE_ENDIAN;
    report.nBlockCount = layout->m_nBlockCount;
    report.nFileNumber = layout->m_nFileNumber;
    report.nRelativeFile = layout->m_nRelativeFile;
    report.nLayoutFlags =
        (layout->m_bBigfile ? BREVIK_LAYOUT_BIGFILE : 0) |
        (layout->m_bFromFileHeader ? BREVIK_LAYOUT_FROM_FILE_HEADER : 0) |
        (layout->m_bFileNumberFromHeader ? BREVIK_LAYOUT_FILE_NUMBER_FROM_HEADER : 0) |
        (layout->m_bAddressingKnown ? BREVIK_LAYOUT_ADDRESSING_KNOWN : 0);
    const CBlockSummary& summary = checker.GetSummary();
    report.nExamined = summary.m_nExamined;
    report.nFormatted = summary.m_nFormatted;
    report.nEmpty = summary.m_nEmpty;
    report.nFailing = summary.m_nFailing;
    report.nMarkedCorrupt = summary.m_nMarkedCorrupt;
    report.nUnreadable = summary.m_nUnreadable;
    report.nMissing = summary.m_nMissing;
    report.nHighestScn = summary.m_nHighestScn;
    report.nHighestScnBlock = summary.m_nHighestScnBlock;
    return summary.m_nFailing == 0 && summary.m_nMissing == 0 ? BREVIK_VERIFY_SOUND
                                                              : BREVIK_VERIFY_FAILING;
}

namespace {

// Whether the caller's record can take a report: it must hold its own size.
bool CanTake(const BrevikVerifyReport* pReport) {
    return pReport && pReport->cbSize >= sizeof pReport->cbSize;
}

// Gives the caller `report` as far as its record goes (a caller built
// against an older, shorter layout gets what fits) and returns `result`.
int Answer(BrevikVerifyReport* pReport, BrevikVerifyReport report, int result) {
    report.cbSize = pReport->cbSize;
    std::memcpy(pReport, &report, std::min<std::size_t>(pReport->cbSize, sizeof report));
    return result;
}

int Verify(const char* pszPath, const BrevikSpan* pSpans, size_t nSpans,
           BrevikBlockCallback pfnBlock, uintptr_t nUserData, BrevikVerifyReport* pReport) {
    BrevikVerifyReport report{};
    report.cbSize = sizeof report;
    if (!pszPath || (!pSpans && nSpans != 0))
        return Answer(pReport, report, BREVIK_VERIFY_BAD_ARGUMENT);
    try {
        std::vector<ZeroSpan> unreadable;
        unreadable.reserve(nSpans);
        for (size_t i = 0; i < nSpans; ++i)
            unreadable.push_back({pSpans[i].nOffset, pSpans[i].nLength});
        CCallbackSink sink(pfnBlock, nUserData);
        const int result = VerifyFile(pszPath, std::move(unreadable), &sink, report);
        return Answer(pReport, report, result);
    } catch (const std::bad_alloc&) {
        return Answer(pReport, BrevikVerifyReport{}, BREVIK_VERIFY_NO_MEMORY);
    }
}

} // namespace

BREVIK_EXPORT int BrevikVerifyDatafile(const char* pszPath, const BrevikSpan* pSpans, size_t nSpans,
                                       BrevikBlockCallback pfnBlock, uintptr_t nUserData,
                                       BrevikVerifyReport* pReport) {
    if (!CanTake(pReport))
        return BREVIK_VERIFY_BAD_ARGUMENT;
    return Verify(pszPath, pSpans, nSpans, pfnBlock, nUserData, pReport);
}

BREVIK_EXPORT int BrevikVerifyWithMap(const char* pszPath, const char* pszMap,
                                      BrevikBlockCallback pfnBlock, uintptr_t nUserData,
                                      BrevikVerifyReport* pReport) {
    if (!CanTake(pReport))
        return BREVIK_VERIFY_BAD_ARGUMENT;
    BrevikVerifyReport empty{};
    empty.cbSize = sizeof empty;
    if (!pszPath || !pszMap)
        return Answer(pReport, empty, BREVIK_VERIFY_BAD_ARGUMENT);
    try {
        std::string text, error;
        BOOL missing = FALSE;
        CRescueMap map;
        if (!ReadMapFile(pszMap, text, missing, error) || !map.Parse(text, error))
            return Answer(pReport, empty, BREVIK_VERIFY_BAD_MAP);
        std::vector<BrevikSpan> spans;
        for (const CRescueMap::Block& block : map.GetBlocks())
            if (block.cStatus != CRescueMap::FINISHED)
                spans.push_back({block.nPos, block.nSize});
        // A regular file of another length is not the file the map describes.
        struct stat st {};
        if (stat(pszPath, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<ULONGLONG>(st.st_size) != map.GetSize())
            return Answer(pReport, empty, BREVIK_VERIFY_BAD_MAP);
        return Verify(pszPath, spans.data(), spans.size(), pfnBlock, nUserData, pReport);
    } catch (const std::bad_alloc&) {
        return Answer(pReport, empty, BREVIK_VERIFY_NO_MEMORY);
    }
}

namespace {

// The smallest block: block 0's magic and block size lie in it.
constexpr std::size_t FIRST_READ = 2048;

// Reads `count` bytes at `offset` into `dest`, EIO retried sector by
// sector, the sectors that still fail added to `unreadable` (normalized
// again). Returns the bytes read or -1 with errno set.
ssize_t ReadAround(int fd, BYTE* dest, std::size_t count, ULONGLONG offset,
                   std::vector<ZeroSpan>& unreadable) {
    ssize_t n = ReadFully(fd, dest, count, offset);
    if (n < 0 && errno == EIO) {
        n = ReadSectors(fd, dest, count, offset, unreadable);
        NormalizeSpans(unreadable);
    }
    return n;
}

int ReadHeader(const char* pszPath, std::vector<ZeroSpan> unreadable,
               BrevikDatafileHeader& header) {
    const CDescriptor file(open(pszPath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (file.Get() < 0 || fstat(file.Get(), &st) != 0) {
        header.nOsError = errno;
        return BREVIK_HEADER_OPEN_FAILED;
    }
    header.nFileType = st.st_mode & S_IFMT;
    ULONGLONG length = 0;
    if (S_ISREG(st.st_mode)) {
        length = static_cast<ULONGLONG>(st.st_size);
    } else if (S_ISBLK(st.st_mode)) {
        if (ioctl(file.Get(), BLKGETSIZE64, &length) != 0) {
            header.nOsError = errno;
            return BREVIK_HEADER_OPEN_FAILED;
        }
    } else {
        return BREVIK_HEADER_NOT_A_FILE;
    }
    header.nFileLength = length;
    NormalizeSpans(unreadable);

    std::vector<BYTE> start(FIRST_READ);
    const ssize_t got = ReadAround(file.Get(), start.data(), start.size(), 0, unreadable);
    if (got < 0) {
        header.nOsError = errno;
        return BREVIK_HEADER_READ_FAILED;
    }
    start.resize(static_cast<std::size_t>(got));
    const std::optional<CFileHeaderWord> word = CFileHeaderWord::Read(start, unreadable);
    if (!word)
        return start.size() < 32 ? BREVIK_HEADER_TOO_SHORT : BREVIK_HEADER_NO_FILE_HEADER;
    header.nByteOrder =
        word->m_eByteOrder == EByteOrder::big ? BREVIK_BIG_ENDIAN : BREVIK_LITTLE_ENDIAN;
    header.nFileHeaderBlockSize = word->m_nBlockSize;
    header.nFileHeaderBlockCount = word->m_nBlockCount;

    std::vector<BYTE> block(word->m_nBlockSize);
    const ssize_t n =
        ReadAround(file.Get(), block.data(), block.size(), word->m_nBlockSize, unreadable);
    if (n < 0) {
        header.nOsError = errno;
        return BREVIK_HEADER_READ_FAILED;
    }
    block.resize(static_cast<std::size_t>(n));
    return DecodeDatafileHeader(*word, block, unreadable, length, header);
}

// Gives the caller `header` as far as its record goes and returns `result`.
int AnswerHeader(BrevikDatafileHeader* pHeader, BrevikDatafileHeader header, int result) {
    header.cbSize = pHeader->cbSize;
    std::memcpy(pHeader, &header, std::min<std::size_t>(pHeader->cbSize, sizeof header));
    return result;
}

} // namespace

BREVIK_EXPORT int BrevikReadDatafileHeader(const char* pszPath, const BrevikSpan* pSpans,
                                           size_t nSpans, BrevikDatafileHeader* pHeader) {
    if (!pHeader || pHeader->cbSize < sizeof pHeader->cbSize)
        return BREVIK_HEADER_BAD_ARGUMENT;
    BrevikDatafileHeader header{};
    if (!pszPath || (!pSpans && nSpans != 0))
        return AnswerHeader(pHeader, header, BREVIK_HEADER_BAD_ARGUMENT);
    try {
        std::vector<ZeroSpan> unreadable;
        unreadable.reserve(nSpans);
        for (size_t i = 0; i < nSpans; ++i)
            unreadable.push_back({pSpans[i].nOffset, pSpans[i].nLength});
        const int result = ReadHeader(pszPath, std::move(unreadable), header);
        return AnswerHeader(pHeader, header, result);
    } catch (const std::bad_alloc&) {
        BrevikDatafileHeader failed{};
        failed.nOsError = ENOMEM;
        return AnswerHeader(pHeader, failed, BREVIK_HEADER_READ_FAILED);
    }
}

BREVIK_EXPORT int BrevikOracleTime(uint32_t nTime, BrevikCalendarTime* pTime) {
    if (!pTime)
        return 0;
    return OracleTimeToCalendar(nTime, *pTime) ? 1 : 0;
}
