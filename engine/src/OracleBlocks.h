// The blocks of an Oracle datafile: where the file's layout (block size,
// block count, byte order, file number) comes from, and the check of every
// block against the rules of its cache header, its tail and its check value.
//
// Block 0 is the file header block: the block size at offset 20, the number
// of blocks after block 0 at offset 24 and the magic 0x7A7B7C7D at offset 28,
// every number in the file's byte order. Every other formatted block starts
// with a 20-byte cache header:
//   0 type, 1 format, 4 block address (32 bits), 8 SCN base (32 bits),
//   12 SCN wrap (16 bits), 14 sequence (0xFF: marked corrupt),
//   15 flags (0x04: a check value is kept), 16 check value (16 bits),
// and ends with a 4-byte tail: (SCN base & 0xFFFF) << 16 | type << 8 | sequence.
// With flag 0x04 the XOR of all 16-bit words of the block is 0. A block never
// formatted is zeros throughout. Block 1 (type 0x0B) holds the absolute file
// number as 16 bits at offset 52. An ordinary tablespace's block address
// holds the relative file number in its top 10 bits and the block number in
// the low 22; a bigfile tablespace's holds the block number in all 32 bits.
//
// Spans of unreadable bytes are passed as ZeroSpan lists that are sorted by
// offset and neither overlap nor touch (CFileEx::GetZeroSpans gives such a
// list; NormalizeSpans makes one). A block that holds any unreadable byte is
// damaged even when it now reads as zeros.
//
// One thread at a time per object; no locks, no system calls.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FileEx.h"

enum class EByteOrder { little, big };

// The 32-bit and 16-bit numbers at `p` in `order`.
DWORD Load32(const BYTE* p, EByteOrder order);
DWORD Load16(const BYTE* p, EByteOrder order);

// Block sizes a datafile can have: the powers of two from 2,048 to 32,768.
BOOL IsDatafileBlockSize(DWORD nSize);

// Sorts `spans` by offset and merges those that overlap or touch; empty
// spans are dropped.
void NormalizeSpans(std::vector<ZeroSpan>& spans);

// The number of bytes of [nStart, nStart + nLength) that lie in `spans`
// (normalized as above).
ULONGLONG UnreadableBytesIn(std::span<const ZeroSpan> spans, ULONGLONG nStart, ULONGLONG nLength);

// How a datafile is laid out, as found by Detect.
struct CDatafileLayout {
    // Detect's answer when no layout can be found.
    enum class EFailure {
        tooShort,      // shorter than the smallest block
        noDatafileSign // block 0 holds no plausible header and no block a valid cache header
    };

    DWORD m_nBlockSize = 0;
    // Blocks in the file, block 0 included: the header's count + 1, or the
    // whole blocks of the file's length when the header is damaged.
    ULONGLONG m_nBlockCount = 0;
    EByteOrder m_eByteOrder = EByteOrder::little;
    // Block addresses carry the block number in all 32 bits.
    BOOL m_bBigfile = FALSE;
    // Ordinary tablespace: the file number in the top 10 bits of every block
    // address.
    DWORD m_nRelativeFile = 0;
    // A sound block showed how addresses are made (m_bBigfile and
    // m_nRelativeFile). When FALSE only the low 22 bits of an address, the
    // block number of an ordinary tablespace, are checked.
    BOOL m_bAddressingKnown = FALSE;
    // The absolute file number from block 1; when block 1 is damaged, the
    // relative file number of an ordinary tablespace; else 0.
    DWORD m_nFileNumber = 0;
    // Block size, count and byte order were read from an intact block 0;
    // FALSE when they were found from the other blocks.
    BOOL m_bFromFileHeader = FALSE;
    // m_nFileNumber was read from an intact block 1.
    BOOL m_bFileNumberFromHeader = FALSE;

    // The layout of the file whose first bytes are `prefix` (block 0 and 1
    // and, when those are damaged, as many more blocks as CBlockChecker::
    // DETECT_PREFIX holds) and whose length is `nFileLength`. Block 0 decides
    // when its magic reads in either byte order and its block size is
    // plausible, unless no block agrees with it and another block size or
    // byte order is shown by valid cache headers; otherwise the block size
    // and byte order shown by the most valid cache headers decide. Bytes in
    // `unreadable` are not trusted.
    static std::optional<CDatafileLayout> Detect(std::span<const BYTE> prefix,
                                                 ULONGLONG nFileLength,
                                                 std::span<const ZeroSpan> unreadable,
                                                 EFailure* pFailure = nullptr);
};

// What block 0 tells about the file: its byte order (the one its magic
// reads in), its block size and its count of the blocks after it.
struct CFileHeaderWord {
    EByteOrder m_eByteOrder = EByteOrder::little;
    DWORD m_nBlockSize = 0;
    DWORD m_nBlockCount = 0;

    // From the first bytes of the file, `start` (32 of them suffice): the
    // magic must read in one byte order and the block size be a datafile's.
    // Nullopt when they do not, or when any of the 32 bytes is in
    // `unreadable` (file offsets, normalized).
    static std::optional<CFileHeaderWord> Read(std::span<const BYTE> start,
                                               std::span<const ZeroSpan> unreadable);
};

// What tells one datafile from every other: the database's id (DBID), the
// absolute file number and the SCN the file was created at, all from an
// intact datafile header block (block 1: DBID at offset 28, file number at
// 52, creation SCN base at 100 and wrap at 104).
struct CDatafileIdentity {
    DWORD m_nDbid = 0;
    DWORD m_nFileNumber = 0;
    ULONGLONG m_nCreationScn = 0; // wrap << 32 | base

    bool operator==(const CDatafileIdentity&) const = default;
    // "DBID 1234567, file 7, creation SCN 0x0000.0001e240"; the text a map
    // keeps and a refusal names.
    std::string Describe() const;

    // The identity in the first two blocks of a file, `prefix`: block 0
    // must give the block size and byte order (its magic and block size),
    // and block 1 must be whole in `prefix`, readable (none of its bytes in
    // `unreadable`) and sound, of the datafile header's type. Else nullopt.
    static std::optional<CDatafileIdentity> Read(std::span<const BYTE> prefix,
                                                 std::span<const ZeroSpan> unreadable);
};

// What can be wrong with a block. A block can have several at once.
enum class EBlockFault : DWORD {
    // Stored: the block's bytes that could not be read; expected: the block size.
    unreadable = 1,
    // Stored: the block address; expected: the address of its position.
    address = 2,
    // Stored: the tail; expected: the tail computed from the cache header.
    tail = 4,
    // Stored: the check value; expected: the value that makes the XOR 0.
    checkValue = 8,
    // Stored: the sequence byte (0xFF); expected: 0, nothing to compare.
    markedCorrupt = 16,
    // Block 0 only. Stored: the 32 bits at offset 28; expected: 0x7A7B7C7D.
    headerMagic = 32,
    // Block 0 only. Stored: the block size at offset 20; expected: the layout's.
    headerBlockSize = 64,
    // Block 0 only. Stored: the count at offset 24; expected: the layout's block count - 1.
    headerBlockCount = 128,
};

struct CBlockFault {
    EBlockFault m_eKind;
    ULONGLONG m_nStored;
    ULONGLONG m_nExpected;
};

// One failing block with every fault found in it, in the order of
// EBlockFault's values.
struct CBlockReport {
    static constexpr DWORD MAX_FAULTS = 8;

    ULONGLONG m_nBlock = 0;
    DWORD m_nFaultCount = 0;
    CBlockFault m_faults[MAX_FAULTS] = {};
};

// Counts over the examined blocks. Every examined block is either empty or
// formatted; failing blocks are formatted, and so are blocks that held an
// unreadable sector, however they read now, and blocks 0 and 1, the file's
// headers, which no datafile leaves empty.
struct CBlockSummary {
    ULONGLONG m_nExamined = 0;
    ULONGLONG m_nFormatted = 0;     // not zeros throughout, or damaged by unreadable sectors
    ULONGLONG m_nEmpty = 0;         // zeros throughout, every byte read
    ULONGLONG m_nFailing = 0;       // with at least one fault
    ULONGLONG m_nMarkedCorrupt = 0; // failing with markedCorrupt among the faults
    ULONGLONG m_nUnreadable = 0;    // failing with unreadable among the faults
    // Blocks the layout counts that the file does not hold whole.
    ULONGLONG m_nMissing = 0;
    // The highest SCN (wrap << 32 | base) of a sound formatted block other
    // than block 0, and that block; both 0 when there is none.
    ULONGLONG m_nHighestScn = 0;
    ULONGLONG m_nHighestScnBlock = 0;
};

// Checks the blocks of one datafile from its bytes streamed in file order,
// in pieces of any size and alignment. Until the layout is known (the first
// DETECT_PREFIX bytes, or all of a shorter file) the bytes are kept; after
// that each block is checked where it lies in the caller's buffer, only a
// block cut by the end of a piece being copied.
class CBlockChecker {
public:
    // Receives each failing block as it is found, in block order. The report
    // is valid only during the call.
    class CSink {
    public:
        virtual ~CSink() = default;
        virtual void OnFailingBlock(const CBlockReport& report) = 0;
    };

    static constexpr DWORD DETECT_PREFIX = 4194304;

    // `nFileLength`: the length of the whole file. `pSink` may be null and
    // must outlive the object. Throws std::bad_alloc.
    CBlockChecker(ULONGLONG nFileLength, CSink* pSink);

    // The next `nCount` bytes of the file. `unreadable` must hold every
    // unreadable span of the bytes fed so far (more is harmless). Throws
    // std::bad_alloc while the prefix is kept.
    void Feed(const BYTE* pData, std::size_t nCount, std::span<const ZeroSpan> unreadable);
    // The end of the file: decides the layout if a short file left it open
    // and counts the blocks that never came whole. Feed no more after it.
    void Finish(std::span<const ZeroSpan> unreadable);

    // Whether the layout has been decided (after DETECT_PREFIX bytes or Finish).
    BOOL IsDecided() const { return m_bDecided; }
    // The layout; null while undecided or when the file is not a datafile.
    const CDatafileLayout* GetLayout() const { return m_layout ? &*m_layout : nullptr; }
    // Why the file is not a datafile; valid when decided without a layout.
    CDatafileLayout::EFailure GetFailure() const { return m_eFailure; }
    const CBlockSummary& GetSummary() const { return m_summary; }

private:
    void Decide(std::span<const ZeroSpan> unreadable);
    void CheckBytes(const BYTE* pData, std::size_t nCount, std::span<const ZeroSpan> unreadable);
    void CheckBlock(const BYTE* pBlock, ULONGLONG nBlock, std::span<const ZeroSpan> unreadable);

    ULONGLONG m_nFileLength;
    CSink* m_pSink;
    BOOL m_bDecided = FALSE;
    std::optional<CDatafileLayout> m_layout;
    CDatafileLayout::EFailure m_eFailure = CDatafileLayout::EFailure::tooShort;
    std::vector<BYTE> m_prefix;  // the bytes fed before the layout was decided
    std::vector<BYTE> m_partial; // the leading bytes of a block cut by the end of a piece
    ULONGLONG m_nChecked = 0;    // bytes of the file passed through the checks
    CBlockSummary m_summary;
};
