// The datafile header block (block 1) decoded field by field, for
// BrevikReadDatafileHeader. The field offsets and the plausibility rules of
// each field are those documented in BrevikVerify.h.
//
// Pure functions of the bytes they are given: no system calls, no state;
// any thread.
#pragma once

#include <optional>
#include <span>

#include "BrevikVerify.h"
#include "OracleBlocks.h"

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

// Decodes block 1 into `header` (every field member, nReadFields and
// nImplausibleFields; the other members are left as they are). `block1`
// holds the bytes of block 1 the file has: fewer than the block size when
// the file ends inside it. `unreadable` holds the file's unreadable spans
// (file offsets, normalized); `nFileLength` the file's length. Returns
// BREVIK_HEADER_READ, _PARTLY_UNREADABLE, _UNREADABLE, _DAMAGED or
// _TOO_SHORT.
int DecodeDatafileHeader(const CFileHeaderWord& word, std::span<const BYTE> block1,
                         std::span<const ZeroSpan> unreadable, ULONGLONG nFileLength,
                         BrevikDatafileHeader& header);

// An Oracle time as a calendar date and time; false when the day does not
// exist in its month (`time` is filled all the same).
bool OracleTimeToCalendar(DWORD nTime, BrevikCalendarTime& time);
