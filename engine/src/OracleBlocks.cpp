#include "OracleBlocks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD HEADER_MAGIC = 0x7A7B7C7D;
constexpr DWORD HEADER_MAGIC_OFFSET = 28;
constexpr DWORD HEADER_BLOCK_SIZE_OFFSET = 20;
constexpr DWORD HEADER_BLOCK_COUNT_OFFSET = 24;
constexpr DWORD FILE_NUMBER_OFFSET = 52;
constexpr BYTE DATAFILE_HEADER_TYPE = 0x0B;
constexpr BYTE MARKED_CORRUPT = 0xFF;
constexpr BYTE FLAG_CHECK_VALUE = 0x04;
constexpr DWORD BLOCK_NUMBER_BITS = 22;
constexpr DWORD BLOCK_NUMBER_MASK = (1u << BLOCK_NUMBER_BITS) - 1;
constexpr DWORD MIN_BLOCK_SIZE = 2048;
constexpr DWORD MAX_BLOCK_SIZE = 32768;

// The XOR and the OR of all 64-bit words of a block, one pass over it. The
// block size is a multiple of 128.
struct CWordFold {
    std::uint64_t nXor;
    std::uint64_t nOr;
};

// Every copied block passes through here: wide lanes where the processor
// has them (chosen once, when the library is loaded), four of them so that
// the loads do not wait on each other.
__attribute__((target_clones("avx2", "default"))) CWordFold FoldWords(const BYTE* p, DWORD nSize) {
    typedef std::uint64_t Lane __attribute__((vector_size(32)));
    Lane x[4] = {};
    Lane o[4] = {};
    for (DWORD i = 0; i < nSize; i += 128) {
        for (int k = 0; k < 4; ++k) {
            Lane w;
            std::memcpy(&w, p + i + 32 * k, sizeof w);
            x[k] ^= w;
            o[k] |= w;
        }
    }
    const Lane xs = x[0] ^ x[1] ^ x[2] ^ x[3];
    const Lane os = o[0] | o[1] | o[2] | o[3];
    return {xs[0] ^ xs[1] ^ xs[2] ^ xs[3], os[0] | os[1] | os[2] | os[3]};
}

// The XOR of all 16-bit words of the block, read in `order`.
DWORD Xor16(const CWordFold& fold, EByteOrder order) {
    std::uint64_t x = fold.nXor;
    x ^= x >> 32;
    x ^= x >> 16;
    DWORD w = static_cast<DWORD>(x & 0xFFFF);
    const bool nativeLittle = std::endian::native == std::endian::little;
    if (nativeLittle != (order == EByteOrder::little))
        w = (w >> 8 | w << 8) & 0xFFFF;
    return w;
}

DWORD ExpectedTail(const BYTE* pBlock, EByteOrder order) {
    return (Load32(pBlock + 8, order) & 0xFFFF) << 16 | DWORD{pBlock[0]} << 8 | DWORD{pBlock[14]};
}

// Whether `pBlock`, at position `nBlock`, holds a cache header that agrees
// with its position, its tail and its check value. `pHigh` receives the
// address's top 10 bits.
BOOL IsSoundBlock(const BYTE* pBlock, ULONGLONG nBlock, DWORD nSize, EByteOrder order,
                  DWORD* pHigh) {
    if (pBlock[0] == 0)
        return FALSE;
    const DWORD address = Load32(pBlock + 4, order);
    if ((address & BLOCK_NUMBER_MASK) != (nBlock & BLOCK_NUMBER_MASK))
        return FALSE;
    if (Load32(pBlock + nSize - 4, order) != ExpectedTail(pBlock, order))
        return FALSE;
    if ((pBlock[15] & FLAG_CHECK_VALUE) && Xor16(FoldWords(pBlock, nSize), order) != 0)
        return FALSE;
    *pHigh = address >> BLOCK_NUMBER_BITS;
    return TRUE;
}

// The sound blocks among the whole blocks of `prefix` after block 0 under
// one block size and byte order, with the count of each address's top bits.
ULONGLONG CountSoundBlocks(std::span<const BYTE> prefix, DWORD nSize, EByteOrder order,
                           std::span<const ZeroSpan> unreadable,
                           std::array<ULONGLONG, 1024>* pHighCounts) {
    ULONGLONG sound = 0;
    const ULONGLONG blocks = prefix.size() / nSize;
    for (ULONGLONG n = 1; n < blocks; ++n) {
        DWORD high = 0;
        if (UnreadableBytesIn(unreadable, n * nSize, nSize) == 0 &&
            IsSoundBlock(prefix.data() + n * nSize, n, nSize, order, &high)) {
            ++sound;
            if (pHighCounts)
                ++(*pHighCounts)[high];
        }
    }
    return sound;
}

} // namespace

DWORD Load32(const BYTE* p, EByteOrder order) {
    if (order == EByteOrder::little)
        return DWORD{p[0]} | DWORD{p[1]} << 8 | DWORD{p[2]} << 16 | DWORD{p[3]} << 24;
    return DWORD{p[0]} << 24 | DWORD{p[1]} << 16 | DWORD{p[2]} << 8 | DWORD{p[3]};
}

DWORD Load16(const BYTE* p, EByteOrder order) {
    return order == EByteOrder::little ? DWORD{p[0]} | DWORD{p[1]} << 8
                                       : DWORD{p[0]} << 8 | DWORD{p[1]};
}

std::optional<CFileHeaderWord> CFileHeaderWord::Read(std::span<const BYTE> start,
                                                     std::span<const ZeroSpan> unreadable) {
    if (start.size() < HEADER_MAGIC_OFFSET + 4 ||
        UnreadableBytesIn(unreadable, 0, HEADER_MAGIC_OFFSET + 4) != 0)
        return std::nullopt;
    for (const EByteOrder order : {EByteOrder::little, EByteOrder::big}) {
        const DWORD size = Load32(start.data() + HEADER_BLOCK_SIZE_OFFSET, order);
        if (Load32(start.data() + HEADER_MAGIC_OFFSET, order) == HEADER_MAGIC &&
            IsDatafileBlockSize(size))
            return CFileHeaderWord{order, size,
                                   Load32(start.data() + HEADER_BLOCK_COUNT_OFFSET, order)};
    }
    return std::nullopt;
}

std::string CDatafileIdentity::Describe() const {
    char text[96];
    std::snprintf(text, sizeof text, "DBID %u, file %u, creation SCN 0x%04x.%08x", m_nDbid,
                  m_nFileNumber, static_cast<unsigned>(m_nCreationScn >> 32),
                  static_cast<unsigned>(m_nCreationScn & 0xFFFFFFFFu));
    return text;
}

std::optional<CDatafileIdentity> CDatafileIdentity::Read(std::span<const BYTE> prefix,
                                                         std::span<const ZeroSpan> unreadable) {
    const std::optional<CFileHeaderWord> word = CFileHeaderWord::Read(prefix, unreadable);
    if (!word)
        return std::nullopt;
    const DWORD size = word->m_nBlockSize;
    const EByteOrder order = word->m_eByteOrder;
    if (prefix.size() < 2ULL * size || UnreadableBytesIn(unreadable, size, size) != 0)
        return std::nullopt;
    const BYTE* block = prefix.data() + size;
    DWORD high = 0;
    if (block[0] != DATAFILE_HEADER_TYPE || !IsSoundBlock(block, 1, size, order, &high))
        return std::nullopt;
    CDatafileIdentity identity;
    identity.m_nDbid = Load32(block + 28, order);
    identity.m_nFileNumber = Load16(block + FILE_NUMBER_OFFSET, order);
    identity.m_nCreationScn =
        ULONGLONG{Load16(block + 104, order)} << 32 | Load32(block + 100, order);
    return identity;
}

BOOL IsDatafileBlockSize(DWORD nSize) {
    return nSize >= MIN_BLOCK_SIZE && nSize <= MAX_BLOCK_SIZE && std::has_single_bit(nSize);
}

void NormalizeSpans(std::vector<ZeroSpan>& spans) {
    std::erase_if(spans, [](const ZeroSpan& s) { return s.nLength == 0; });
    std::sort(spans.begin(), spans.end(),
              [](const ZeroSpan& a, const ZeroSpan& b) { return a.nOffset < b.nOffset; });
    std::size_t kept = 0;
    for (const ZeroSpan& s : spans) {
        if (kept > 0 && s.nOffset <= spans[kept - 1].nOffset + spans[kept - 1].nLength) {
            ZeroSpan& last = spans[kept - 1];
            last.nLength =
                std::max(last.nOffset + last.nLength, s.nOffset + s.nLength) - last.nOffset;
        } else {
            spans[kept++] = s;
        }
    }
    spans.resize(kept);
}

ULONGLONG UnreadableBytesIn(std::span<const ZeroSpan> spans, ULONGLONG nStart, ULONGLONG nLength) {
    const ULONGLONG end = nStart + nLength;
    auto it = std::partition_point(spans.begin(), spans.end(), [nStart](const ZeroSpan& s) {
        return s.nOffset + s.nLength <= nStart;
    });
    ULONGLONG total = 0;
    for (; it != spans.end() && it->nOffset < end; ++it)
        total += std::min(end, it->nOffset + it->nLength) - std::max(nStart, it->nOffset);
    return total;
}

std::optional<CDatafileLayout> CDatafileLayout::Detect(std::span<const BYTE> prefix,
                                                       ULONGLONG nFileLength,
                                                       std::span<const ZeroSpan> unreadable,
                                                       EFailure* pFailure) {
    const auto fail = [pFailure](EFailure failure) {
        if (pFailure)
            *pFailure = failure;
        return std::nullopt;
    };
    if (prefix.size() > nFileLength)
        prefix = prefix.first(static_cast<std::size_t>(nFileLength));
    if (prefix.size() < MIN_BLOCK_SIZE)
        return fail(EFailure::tooShort);

    // Block 0's word, when its magic reads in either byte order and its
    // block size is plausible.
    struct CCandidate {
        DWORD nSize;
        EByteOrder eOrder;
    };
    std::optional<CCandidate> header;
    DWORD headerCount = 0;
    if (UnreadableBytesIn(unreadable, 0, HEADER_MAGIC_OFFSET + 4) == 0) {
        const BYTE* p = prefix.data();
        for (const EByteOrder order : {EByteOrder::little, EByteOrder::big}) {
            const DWORD size = Load32(p + HEADER_BLOCK_SIZE_OFFSET, order);
            if (Load32(p + HEADER_MAGIC_OFFSET, order) == HEADER_MAGIC &&
                IsDatafileBlockSize(size)) {
                header = CCandidate{size, order};
                headerCount = Load32(p + HEADER_BLOCK_COUNT_OFFSET, order);
            }
        }
    }

    std::optional<CCandidate> best;
    ULONGLONG bestSound = 0;
    for (DWORD size = MIN_BLOCK_SIZE; size <= MAX_BLOCK_SIZE; size *= 2) {
        for (const EByteOrder order : {EByteOrder::little, EByteOrder::big}) {
            const ULONGLONG sound = CountSoundBlocks(prefix, size, order, unreadable, nullptr);
            if (sound > bestSound) {
                best = CCandidate{size, order};
                bestSound = sound;
            }
        }
    }

    CDatafileLayout layout;
    CCandidate chosen{};
    if (header && (bestSound == 0 || CountSoundBlocks(prefix, header->nSize, header->eOrder,
                                                      unreadable, nullptr) > 0)) {
        chosen = *header;
        layout.m_bFromFileHeader = TRUE;
        layout.m_nBlockCount = ULONGLONG{headerCount} + 1;
    } else if (best) {
        chosen = *best;
        layout.m_nBlockCount = nFileLength / chosen.nSize;
    } else {
        return fail(EFailure::noDatafileSign);
    }
    layout.m_nBlockSize = chosen.nSize;
    layout.m_eByteOrder = chosen.eOrder;

    // The most common top bits of the sound blocks' addresses: 0 in a
    // bigfile tablespace (whose early blocks have small numbers), else the
    // relative file number.
    std::array<ULONGLONG, 1024> highCounts{};
    if (CountSoundBlocks(prefix, chosen.nSize, chosen.eOrder, unreadable, &highCounts) > 0) {
        const auto most = std::max_element(highCounts.begin(), highCounts.end());
        layout.m_nRelativeFile = static_cast<DWORD>(most - highCounts.begin());
        layout.m_bBigfile = layout.m_nRelativeFile == 0;
        layout.m_bAddressingKnown = TRUE;
    }

    const ULONGLONG second = chosen.nSize;
    DWORD high = 0;
    if (prefix.size() >= 2 * second && UnreadableBytesIn(unreadable, second, second) == 0 &&
        prefix[second] == DATAFILE_HEADER_TYPE &&
        IsSoundBlock(prefix.data() + second, 1, chosen.nSize, chosen.eOrder, &high)) {
        layout.m_nFileNumber = Load16(prefix.data() + second + FILE_NUMBER_OFFSET, chosen.eOrder);
        layout.m_bFileNumberFromHeader = TRUE;
    } else if (layout.m_bAddressingKnown && !layout.m_bBigfile) {
        layout.m_nFileNumber = layout.m_nRelativeFile;
    }
    return layout;
}

CBlockChecker::CBlockChecker(ULONGLONG nFileLength, CSink* pSink)
    : m_nFileLength(nFileLength), m_pSink(pSink) {
    m_prefix.reserve(static_cast<std::size_t>(std::min<ULONGLONG>(DETECT_PREFIX, nFileLength)));
}

void CBlockChecker::Feed(const BYTE* pData, std::size_t nCount,
                         std::span<const ZeroSpan> unreadable) {
    if (!m_bDecided) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<ULONGLONG>(DETECT_PREFIX, m_nFileLength));
        const std::size_t take = std::min(nCount, want - std::min(want, m_prefix.size()));
        m_prefix.insert(m_prefix.end(), pData, pData + take);
        pData += take;
        nCount -= take;
        if (m_prefix.size() < want)
            return;
        Decide(unreadable);
    }
    if (m_layout)
        CheckBytes(pData, nCount, unreadable);
}

void CBlockChecker::Finish(std::span<const ZeroSpan> unreadable) {
    if (!m_bDecided)
        Decide(unreadable);
    if (!m_layout)
        return;
    const ULONGLONG whole = m_nChecked / m_layout->m_nBlockSize;
    m_summary.m_nMissing = m_layout->m_nBlockCount - std::min(whole, m_layout->m_nBlockCount);
}

void CBlockChecker::Decide(std::span<const ZeroSpan> unreadable) {
    m_bDecided = TRUE;
    m_layout = CDatafileLayout::Detect(m_prefix, m_nFileLength, unreadable, &m_eFailure);
    if (m_layout) {
        m_partial.reserve(m_layout->m_nBlockSize);
        CheckBytes(m_prefix.data(), m_prefix.size(), unreadable);
    }
    std::vector<BYTE>().swap(m_prefix);
}

void CBlockChecker::CheckBytes(const BYTE* pData, std::size_t nCount,
                               std::span<const ZeroSpan> unreadable) {
    const DWORD size = m_layout->m_nBlockSize;
    while (nCount > 0) {
        const ULONGLONG block = m_nChecked / size;
        const DWORD at = static_cast<DWORD>(m_nChecked % size);
        std::size_t used;
        if (at == 0 && nCount >= size) {
            const std::size_t whole = nCount / size;
            for (std::size_t k = 0; k < whole; ++k)
                CheckBlock(pData + k * size, block + k, unreadable);
            used = whole * size;
        } else {
            used = std::min<std::size_t>(size - at, nCount);
            m_partial.insert(m_partial.end(), pData, pData + used);
            if (m_partial.size() == size) {
                CheckBlock(m_partial.data(), block, unreadable);
                m_partial.clear();
            }
        }
        pData += used;
        nCount -= used;
        m_nChecked += used;
    }
}

void CBlockChecker::CheckBlock(const BYTE* pBlock, ULONGLONG nBlock,
                               std::span<const ZeroSpan> unreadable) {
    const CDatafileLayout& layout = *m_layout;
    if (nBlock >= layout.m_nBlockCount)
        return;
    const DWORD size = layout.m_nBlockSize;
    const EByteOrder order = layout.m_eByteOrder;
    const ULONGLONG lost = UnreadableBytesIn(unreadable, nBlock * size, size);
    const CWordFold fold = FoldWords(pBlock, size);
    ++m_summary.m_nExamined;
    // Blocks 0 and 1, the file's headers, are formatted in every datafile.
    if (fold.nOr == 0 && lost == 0 && nBlock > 1) {
        ++m_summary.m_nEmpty;
        return;
    }
    ++m_summary.m_nFormatted;

    CBlockReport report;
    report.m_nBlock = nBlock;
    const auto add = [&report](EBlockFault kind, ULONGLONG stored, ULONGLONG expected) {
        report.m_faults[report.m_nFaultCount++] = CBlockFault{kind, stored, expected};
    };
    if (lost != 0)
        add(EBlockFault::unreadable, lost, size);
    ULONGLONG scn = 0;
    BOOL marked = FALSE;
    if (nBlock == 0) {
        const DWORD magic = Load32(pBlock + HEADER_MAGIC_OFFSET, order);
        if (magic != HEADER_MAGIC)
            add(EBlockFault::headerMagic, magic, HEADER_MAGIC);
        const DWORD storedSize = Load32(pBlock + HEADER_BLOCK_SIZE_OFFSET, order);
        if (storedSize != size)
            add(EBlockFault::headerBlockSize, storedSize, size);
        const DWORD storedCount = Load32(pBlock + HEADER_BLOCK_COUNT_OFFSET, order);
        if (storedCount != layout.m_nBlockCount - 1)
            add(EBlockFault::headerBlockCount, storedCount, layout.m_nBlockCount - 1);
    } else if (fold.nOr != 0 || nBlock == 1) {
        const DWORD address = Load32(pBlock + 4, order);
        const DWORD position = static_cast<DWORD>(nBlock);
        DWORD expected;
        if (!layout.m_bAddressingKnown)
            expected = (address & ~BLOCK_NUMBER_MASK) | (position & BLOCK_NUMBER_MASK);
        else if (layout.m_bBigfile)
            expected = position;
        else
            expected = layout.m_nRelativeFile << BLOCK_NUMBER_BITS | (position & BLOCK_NUMBER_MASK);
        if (address != expected || (!layout.m_bBigfile && nBlock > BLOCK_NUMBER_MASK))
            add(EBlockFault::address, address, expected);
        const DWORD tail = Load32(pBlock + size - 4, order);
        const DWORD expectedTail = ExpectedTail(pBlock, order);
        if (tail != expectedTail)
            add(EBlockFault::tail, tail, expectedTail);
        if (pBlock[15] & FLAG_CHECK_VALUE) {
            const DWORD residue = Xor16(fold, order);
            if (residue != 0) {
                const DWORD stored = Load16(pBlock + 16, order);
                add(EBlockFault::checkValue, stored, stored ^ residue);
            }
        }
        marked = pBlock[14] == MARKED_CORRUPT;
        if (marked)
            add(EBlockFault::markedCorrupt, MARKED_CORRUPT, 0);
        scn = ULONGLONG{Load16(pBlock + 12, order)} << 32 | Load32(pBlock + 8, order);
    }

    if (report.m_nFaultCount == 0) {
        if (scn > m_summary.m_nHighestScn) {
            m_summary.m_nHighestScn = scn;
            m_summary.m_nHighestScnBlock = nBlock;
        }
        return;
    }
    ++m_summary.m_nFailing;
    if (lost != 0)
        ++m_summary.m_nUnreadable;
    if (marked)
        ++m_summary.m_nMarkedCorrupt;
    if (m_pSink)
        m_pSink->OnFailingBlock(report);
}
