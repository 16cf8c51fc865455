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
