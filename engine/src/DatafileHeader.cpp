/*
 * Decodes block 1 of a datafile, which starts one block size into the file, into a
 * BrevikDatafileHeader. DecodeDatafileHeader first checks the block's type byte, its tail word
 * and, for a block read whole, its XOR check value, and returns early on damage. It then loads
 * each field whose bytes lie outside the unreadable spans and sets that field's bit in
 * nReadFields. Finally it flags read fields whose values cannot be right in nImplausibleFields.
 * The time fields are also judged through OracleTimeToCalendar.
 */
#include "DatafileHeader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr BYTE DATAFILE_HEADER_TYPE = 0x0B;
constexpr BYTE FLAG_CHECK_VALUE = 0x04;
constexpr DWORD DATAFILE_KIND = 3;
constexpr DWORD MAX_TABLESPACE_NAME = 30;

// A 48-bit value whose low 32 bits are at p and high 16 bits at p+4: Load32 giving 0x10 and Load16
// giving 0x2 yield 0x200000010.
ULONGLONG LoadScn(const BYTE* p, EByteOrder order) {
    return ULONGLONG{Load16(p + 4, order)} << 32 | Load32(p, order);
}

bool IsPrintable(BYTE c) {
    return c >= 0x20 && c <= 0x7E;
}

// A NUL-padded name: printable up to the first NUL, at least one byte of
// it, and nothing but NULs after.
bool IsPaddedName(const BYTE* p, std::size_t n) {
    // used is the index of the first NUL, or n when there is none, so a name with no NUL that is
    // printable throughout passes. Example: "AB\0\0" with n=4 gives used=2.
    const std::size_t used = static_cast<std::size_t>(std::find(p, p + n, BYTE{0}) - p);
    return used > 0 && std::all_of(p, p + used, IsPrintable) &&
           std::all_of(p + used, p + n, [](BYTE c) { return c == 0; });
}

// Zero is refused before conversion; the calendar is only filled so that its day check can run.
bool IsPlausibleTime(DWORD nTime) {
    BrevikCalendarTime calendar{};
    return nTime != 0 && OracleTimeToCalendar(nTime, calendar);
}

// The XOR of the block's 16-bit words in `order`: 0 when its check value is right.
DWORD Xor16(std::span<const BYTE> block, EByteOrder order) {
    // An odd trailing byte is left out, because the loop stops once fewer than two bytes remain.
    DWORD x = 0;
    for (std::size_t i = 0; i + 1 < block.size(); i += 2)
        x ^= Load16(block.data() + i, order);
    return x;
}

} // namespace

// Unpacks seconds, minutes, hours, days and months, counting every month as 31 days, from 1988.
// For example, 0 gives 1 January 1988 00:00:00. It returns false when the day is past the month's
// real last day, such as 31 April or 29 February in a common year.
bool OracleTimeToCalendar(DWORD nTime, BrevikCalendarTime& time) {
    time.nSecond = nTime % 60;
    nTime /= 60;
    time.nMinute = nTime % 60;
    nTime /= 60;
    time.nHour = nTime % 24;
    nTime /= 24;
    time.nDay = nTime % 31 + 1;
    nTime /= 31;
    time.nMonth = nTime % 12 + 1;
    time.nYear = nTime / 12 + 1988;
    static constexpr DWORD DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The Gregorian leap rule: 2000 is a leap year, 1900 is not.
    const bool leap = (time.nYear % 4 == 0 && time.nYear % 100 != 0) || time.nYear % 400 == 0;
    const DWORD last = DAYS[time.nMonth - 1] + (time.nMonth == 2 && leap ? 1 : 0);
    return time.nDay <= last;
}

int DecodeDatafileHeader(const CFileHeaderWord& word, std::span<const BYTE> block1,
                         std::span<const ZeroSpan> unreadable, ULONGLONG nFileLength,
                         BrevikDatafileHeader& header) {
    const DWORD size = word.m_nBlockSize;
    const EByteOrder order = word.m_eByteOrder;
    // Unreadable spans are measured from the file start, so every block offset is shifted by one
    // block size before it is looked up.
    const ULONGLONG base = size;
    if (block1.size() < size)
        return BREVIK_HEADER_TOO_SHORT;
    const BYTE* b = block1.data();
    const auto readable = [&](DWORD offset, DWORD length) {
        return UnreadableBytesIn(unreadable, base + offset, length) == 0;
    };

    // The cache header's type and the tail, where they can be read, must
    // agree; the check value only vouches for a block read whole.
    const bool whole = readable(0, size);
    // Without byte 0 neither the type nor the tail can be judged.
    if (!readable(0, 1))
        return BREVIK_HEADER_UNREADABLE;
    if (b[0] != DATAFILE_HEADER_TYPE)
        return BREVIK_HEADER_DAMAGED;
    if (readable(8, 4) && readable(14, 1) && readable(size - 4, 4)) {
        // The low 16 bits of the word at 8, then the type byte, then byte 14. Example: 0x1234 with
        // 0x0B and 0x01 gives 0x12340B01.
        const DWORD tail = (Load32(b + 8, order) & 0xFFFF) << 16 | DWORD{b[0]} << 8 | b[14];
        if (Load32(b + size - 4, order) != tail)
            return BREVIK_HEADER_DAMAGED;
    } else if (whole) {
        return BREVIK_HEADER_DAMAGED;
    }
    // Bit 0x04 of byte 15 says a check value is present; the XOR over all words, that value
    // included, is then 0.
    if (whole && (b[15] & FLAG_CHECK_VALUE) && Xor16(block1.first(size), order) != 0)
        return BREVIK_HEADER_DAMAGED;

    DWORD read = 0;
    // A field whose bytes are not all readable leaves its bit clear and keeps whatever value
    // header held on entry.
    const auto field = [&](DWORD bit, DWORD offset, DWORD length) {
        if (!readable(offset, length))
            return false;
        read |= bit;
        return true;
    };
    if (field(BREVIK_HEADER_FIELD_BLOCK_ADDRESS, 4, 4))
        header.nBlockAddress = Load32(b + 4, order);
    if (field(BREVIK_HEADER_FIELD_COMPATIBILITY, 24, 4))
        header.nCompatibility = Load32(b + 24, order);
    if (field(BREVIK_HEADER_FIELD_DBID, 28, 4))
        header.nDbid = Load32(b + 28, order);
    if (field(BREVIK_HEADER_FIELD_DATABASE_NAME, 32, 8))
        std::memcpy(header.aDatabaseName, b + 32, sizeof header.aDatabaseName);
    if (field(BREVIK_HEADER_FIELD_CONTROL_SEQUENCE, 40, 4))
        header.nControlSequence = Load32(b + 40, order);
    if (field(BREVIK_HEADER_FIELD_FILE_SIZE, 44, 4))
        header.nFileSize = Load32(b + 44, order);
    if (field(BREVIK_HEADER_FIELD_BLOCK_SIZE, 48, 4))
        header.nBlockSize = Load32(b + 48, order);
    if (field(BREVIK_HEADER_FIELD_FILE_NUMBER, 52, 2))
        header.nFileNumber = Load16(b + 52, order);
    if (field(BREVIK_HEADER_FIELD_FILE_TYPE, 54, 2))
        header.nFileKind = Load16(b + 54, order);
    if (field(BREVIK_HEADER_FIELD_CREATION_SCN, 100, 6))
        header.nCreationScn = LoadScn(b + 100, order);
    if (field(BREVIK_HEADER_FIELD_CREATION_TIME, 108, 4))
        header.nCreationTime = Load32(b + 108, order);
    if (field(BREVIK_HEADER_FIELD_RESETLOGS_TIME, 112, 4))
        header.nResetlogsTime = Load32(b + 112, order);
    if (field(BREVIK_HEADER_FIELD_RESETLOGS_SCN, 116, 6))
        header.nResetlogsScn = LoadScn(b + 116, order);
    if (field(BREVIK_HEADER_FIELD_STATUS, 138, 2))
        header.nStatus = Load16(b + 138, order);
    if (field(BREVIK_HEADER_FIELD_CHECKPOINT_COUNT, 140, 4))
        header.nCheckpointCount = Load32(b + 140, order);
    if (field(BREVIK_HEADER_FIELD_TABLESPACE_NUMBER, 332, 4))
        header.nTablespaceNumber = Load32(b + 332, order);
    // The length and the 30-byte name are read together or not at all.
    if (field(BREVIK_HEADER_FIELD_TABLESPACE_NAME, 336, 2 + MAX_TABLESPACE_NAME)) {
        header.nTablespaceNameLength = Load16(b + 336, order);
        std::memcpy(header.aTablespaceName, b + 338, sizeof header.aTablespaceName);
    }
    if (field(BREVIK_HEADER_FIELD_RELATIVE_FILE, 368, 4))
        header.nRelativeFile = Load32(b + 368, order);
    if (field(BREVIK_HEADER_FIELD_CHECKPOINT_SCN, 484, 6))
        header.nCheckpointScn = LoadScn(b + 484, order);
    if (field(BREVIK_HEADER_FIELD_CHECKPOINT_TIME, 492, 4))
        header.nCheckpointTime = Load32(b + 492, order);
    if (field(BREVIK_HEADER_FIELD_LOG_SEQUENCE, 500, 4))
        header.nCheckpointLogSequence = Load32(b + 500, order);

    DWORD odd = 0;
    // Only read fields can be flagged, so a value that was never loaded is never judged.
    const auto judge = [&](DWORD bit, bool implausible) {
        if ((read & bit) && implausible)
            odd |= bit;
    };
    const auto both = [read](DWORD bits) { return (read & bits) == bits; };
    const bool bigfile = (read & BREVIK_HEADER_FIELD_RELATIVE_FILE) &&
                         header.nRelativeFile == BREVIK_HEADER_BIGFILE_RELATIVE_FILE;
    // The low 22 bits must name block 1; in a bigfile the whole address must be exactly 1.
    judge(BREVIK_HEADER_FIELD_BLOCK_ADDRESS,
          (header.nBlockAddress & 0x3FFFFF) != 1 || (bigfile && header.nBlockAddress != 1));
    judge(BREVIK_HEADER_FIELD_COMPATIBILITY, (header.nCompatibility >> 24) < 7);
    judge(BREVIK_HEADER_FIELD_DBID, header.nDbid == 0);
    judge(BREVIK_HEADER_FIELD_DATABASE_NAME,
          !IsPaddedName(header.aDatabaseName, sizeof header.aDatabaseName));
    // The size excludes block 0. For example, with 8192-byte blocks, 1279 blocks need a file of
    // 1280 × 8192 = 10485760 bytes.
    judge(BREVIK_HEADER_FIELD_FILE_SIZE,
          header.nFileSize != word.m_nBlockCount ||
              (ULONGLONG{header.nFileSize} + 1) * size != nFileLength);
    judge(BREVIK_HEADER_FIELD_BLOCK_SIZE, header.nBlockSize != size);
    judge(BREVIK_HEADER_FIELD_FILE_NUMBER, header.nFileNumber == 0);
    judge(BREVIK_HEADER_FIELD_FILE_TYPE, header.nFileKind != DATAFILE_KIND);
    // The SCN comparisons run only when the checkpoint SCN was read, so an unread value on entry
    // is never compared.
    const bool checkpointKnown = both(BREVIK_HEADER_FIELD_CHECKPOINT_SCN);
    judge(BREVIK_HEADER_FIELD_CREATION_SCN,
          checkpointKnown && header.nCreationScn > header.nCheckpointScn);
    judge(BREVIK_HEADER_FIELD_RESETLOGS_SCN,
          checkpointKnown && header.nResetlogsScn > header.nCheckpointScn);
    judge(BREVIK_HEADER_FIELD_CREATION_TIME, !IsPlausibleTime(header.nCreationTime));
    judge(BREVIK_HEADER_FIELD_RESETLOGS_TIME, !IsPlausibleTime(header.nResetlogsTime));
    // The order against the creation time is judged only when that time was read too.
    judge(BREVIK_HEADER_FIELD_CHECKPOINT_TIME, !IsPlausibleTime(header.nCheckpointTime) ||
                                                   (both(BREVIK_HEADER_FIELD_CREATION_TIME) &&
                                                    header.nCheckpointTime < header.nCreationTime));
    const DWORD nameLength = header.nTablespaceNameLength;
    // The length must be between 1 and 30, and only that many bytes must be printable; the rest of
    // the name buffer is not examined.
    judge(
        BREVIK_HEADER_FIELD_TABLESPACE_NAME,
        nameLength == 0 || nameLength > MAX_TABLESPACE_NAME ||
            !std::all_of(header.aTablespaceName, header.aTablespaceName + nameLength, IsPrintable));
    // Zero, or anything above the bigfile marker, cannot be a relative file number.
    judge(BREVIK_HEADER_FIELD_RELATIVE_FILE,
          header.nRelativeFile == 0 || header.nRelativeFile > BREVIK_HEADER_BIGFILE_RELATIVE_FILE);
    header.nReadFields = read;
    header.nImplausibleFields = odd;
    // Even when every check passed, a block with any unreadable byte is reported as partly
    // unreadable.
    return whole ? BREVIK_HEADER_READ : BREVIK_HEADER_PARTLY_UNREADABLE;
}
