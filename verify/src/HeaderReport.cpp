/*
 * Renders a parsed datafile header, together with the block layout found while checking the file,
 * as indented text lines and as a JSON member, and derives advice notes from the two. Every field
 * is gated by two bitmasks in the header: nReadFields says whether the field was read at all, and
 * nImplausibleFields marks read values that look wrong. Text shows unread fields as "unknown" and
 * implausible ones with a suffix. JSON writes null for unread fields and lists implausible ones by
 * name in a separate array. HeaderText and HeaderJson both call HeaderAdvice, so both outputs
 * carry the same notes.
 */
#include "HeaderReport.h"

#include "BlockReport.h"
#include "Utf.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>

namespace vorn::verify {
namespace {

// Shared by Shown and YesNo, so every unread value in the text report reads the same.
constexpr const char* kUnknown = "unknown";

// True when the field's bit is set in the read mask; an implausible value still counts as known
// here.
bool Known(const BrevikDatafileHeader& h, std::uint32_t field) {
    return h.nReadFields & field;
}

// Stricter than Known: the value must also not be flagged implausible, for checks that draw
// conclusions from it.
bool Plausible(const BrevikDatafileHeader& h, std::uint32_t field) {
    return Known(h, field) && !(h.nImplausibleFields & field);
}

// Text for a field that was read, marked when it is implausible; "unknown" otherwise.
std::string Shown(const BrevikDatafileHeader& h, std::uint32_t field, const std::string& value) {
    // The value string is built by the caller even when unread; it is simply discarded here, so it
    // may be garbage from an unread field.
    if (!Known(h, field))
        return kUnknown;
    return (h.nImplausibleFields & field) ? value + " (implausible)" : value;
}

// A name's bytes up to its first NUL (a database name) or its length (a tablespace name).
std::string NameBytes(const std::uint8_t* p, std::size_t n) {
    // The whole fixed-size array is copied first, so a name with no NUL keeps all of its bytes.
    std::string name(reinterpret_cast<const char*>(p), n);
    const std::size_t nul = name.find('\0');
    return nul == std::string::npos ? name : name.substr(0, nul);
}

std::string DatabaseName(const BrevikDatafileHeader& h) {
    return NameBytes(h.aDatabaseName, sizeof h.aDatabaseName);
}

std::string TablespaceName(const BrevikDatafileHeader& h) {
    // The stored length is clamped to the array size, so an oversized length from a damaged header
    // cannot read past the array.
    const std::size_t n = std::min<std::size_t>(h.nTablespaceNameLength, sizeof h.aTablespaceName);
    return std::string(reinterpret_cast<const char*>(h.aTablespaceName), n);
}

// "11.2.0.4" for 0x0B200400, the last byte added when it is not 0.
std::string Version(std::uint32_t v) {
    // Fields are taken as 8, 4, 4 and 8 bits from the top. For example, 0x0C100201 gives 12, 1, 0
    // and 2, and its nonzero last byte adds ".1", giving "12.1.0.2.1".
    std::string text = std::to_string(v >> 24) + "." + std::to_string(v >> 20 & 0xF) + "." +
                       std::to_string(v >> 16 & 0xF) + "." + std::to_string(v >> 8 & 0xFF);
    return (v & 0xFF) ? text + "." + std::to_string(v & 0xFF) : text;
}

// "2013-05-17 09:30:00", or with a T between date and time for JSON.
std::string Time(std::uint32_t t, char between) {
    // Zero-initialised so the printed fields are defined even if the conversion leaves some of
    // them unset.
    BrevikCalendarTime c{};
    BrevikOracleTime(t, &c);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u%c%02u:%02u:%02u", c.nYear, c.nMonth, c.nDay,
                  between, c.nHour, c.nMinute, c.nSecond);
    return text;
}

// Whether the header's file is in a bigfile tablespace; unknown without a plausible relative
// file number.
std::optional<bool> Bigfile(const BrevikDatafileHeader& h) {
    // Requires a plausible value, not just a read one, because a damaged relative file number
    // would otherwise give a wrong bigfile answer.
    if (!Plausible(h, BREVIK_HEADER_FIELD_RELATIVE_FILE))
        return std::nullopt;
    return h.nRelativeFile == BREVIK_HEADER_BIGFILE_RELATIVE_FILE;
}

// Only needs the status word to have been read. Without it the result is nullopt, shown as
// "unknown" or null rather than "no".
std::optional<bool> Flag(const BrevikDatafileHeader& h, std::uint32_t bit) {
    if (!Known(h, BREVIK_HEADER_FIELD_STATUS))
        return std::nullopt;
    return (h.nStatus & bit) != 0;
}

std::string YesNo(std::optional<bool> flag) {
    return !flag ? kUnknown : *flag ? "yes" : "no";
}

// Why no field could be read, for a result that reads none.
std::string Unread(int result) {
    // Any result not listed here falls to the generic unreadable text.
    switch (result) {
    case BREVIK_HEADER_PARTLY_UNREADABLE:
        return "some of its bytes could not be read; the fields in them are unknown";
    case BREVIK_HEADER_UNREADABLE:
        return "block 1 could not be read where it shows whether it is a datafile header block; "
               "every field is unknown";
    case BREVIK_HEADER_DAMAGED:
        return "block 1 is not a sound datafile header block (its type, tail or check value is "
               "wrong); every field is unknown";
    case BREVIK_HEADER_NO_FILE_HEADER:
        return "block 0 gives no block size to find it by; every field is unknown";
    case BREVIK_HEADER_TOO_SHORT:
        return "the file ends before the end of block 1; every field is unknown";
    default:
        return "block 1 could not be read; every field is unknown";
    }
}

const char* StateName(int result) {
    // These are the "state" strings of the JSON member; results not listed here report "error".
    switch (result) {
    case BREVIK_HEADER_READ:
        return "read";
    case BREVIK_HEADER_PARTLY_UNREADABLE:
        return "partly_unreadable";
    case BREVIK_HEADER_DAMAGED:
        return "damaged";
    case BREVIK_HEADER_NO_FILE_HEADER:
        return "no_file_header";
    case BREVIK_HEADER_TOO_SHORT:
        return "too_short";
    case BREVIK_HEADER_UNREADABLE:
        return "unreadable";
    default:
        return "error";
    }
}

std::string Number(std::uint64_t n) {
    return std::to_string(n);
}

// A JSON member: the value when the field was read, else null.
std::string Member(const char* name, bool known, const std::string& json) {
    // The value is written raw, so the caller must pass text that is already valid JSON (quoted or
    // numeric).
    return std::string("\"") + name + "\":" + (known ? json : "null");
}

std::string Bool(std::optional<bool> b) {
    return !b ? "null" : *b ? "true" : "false";
}

} // namespace

// Returns one sentence per problem found; the list stays empty unless the header was at least
// partly read. The block size used is block 0's (nFileHeaderBlockSize), the one the check itself
// used.
std::vector<std::string> HeaderAdvice(int result, const BrevikDatafileHeader& h,
                                      const BrevikVerifyReport& report) {
    std::vector<std::string> advice;
    if (result != BREVIK_HEADER_READ && result != BREVIK_HEADER_PARTLY_UNREADABLE)
        return advice;
    const std::uint64_t blockSize = h.nFileHeaderBlockSize;
    if (Known(h, BREVIK_HEADER_FIELD_FILE_SIZE)) {
        // Widened to 64 bits before the multiply so a large block count cannot wrap. The +1 counts
        // block 0: for example, 1279 blocks at 8192 bytes gives 1280 × 8192 = 10485760 expected
        // bytes.
        const std::uint64_t expected = (std::uint64_t{h.nFileSize} + 1) * blockSize;
        const std::string says = "its header says " + Number(h.nFileSize) +
                                 " blocks after block 0 (" + Number(expected) + " bytes)";
        // An exact match adds no note; only a shorter or a longer file does.
        if (h.nFileLength < expected)
            advice.push_back("The file holds " + Number(h.nFileLength) + " bytes, but " + says +
                             ": it is shorter, most likely a truncated copy. Copy it again from "
                             "its source or restore it from a backup; the missing blocks cannot "
                             "be recovered from this file.");
        else if (h.nFileLength > expected)
            advice.push_back("The file holds " + Number(h.nFileLength) + " bytes, but " + says +
                             ": it is longer, so it grew after its header was last written (an "
                             "extension the header does not show yet) or bytes were added to a "
                             "copy. Compare its size with the size the database records for it "
                             "before using it.");
    }
    // Compares the header's own block size with block 0's; either one being wrong points to
    // damage.
    if (Known(h, BREVIK_HEADER_FIELD_BLOCK_SIZE) && h.nBlockSize != blockSize)
        advice.push_back("The header's block size (" + Number(h.nBlockSize) +
                         " bytes) disagrees with block 0's (" + Number(blockSize) +
                         " bytes), which the check used: one of the two header blocks is "
                         "damaged. Restore the file from a backup.");
    // An unknown status gives no fuzzy advice at all. Each part of the sentence below falls back
    // to wording without its number when that field was not read.
    if (Flag(h, BREVIK_HEADER_STATUS_FUZZY).value_or(false)) {
        const std::string file = Known(h, BREVIK_HEADER_FIELD_FILE_NUMBER)
                                     ? "RECOVER DATAFILE " + Number(h.nFileNumber)
                                     : "RECOVER DATAFILE";
        const std::string from = Known(h, BREVIK_HEADER_FIELD_CHECKPOINT_SCN)
                                     ? "from SCN " + ScnText(h.nCheckpointScn) + " on"
                                     : "from its checkpoint on (the checkpoint SCN is unknown)";
        const std::string logs =
            Known(h, BREVIK_HEADER_FIELD_LOG_SEQUENCE)
                ? "the archived logs from log sequence " + Number(h.nCheckpointLogSequence) + " on"
                : "the archived logs from its checkpoint on";
        advice.push_back("The file was open (fuzzy) when its header was last written: it needs "
                         "media recovery " +
                         from + ". Keep or restore " + logs + ", then run " + file +
                         " before the file is opened.");
    }
    // The header's view of bigfile versus relative file is checked against what the block
    // addresses showed, but only when both sides are known.
    const std::optional<bool> bigfile = Bigfile(h);
    const bool addressing = report.nLayoutFlags & BREVIK_LAYOUT_ADDRESSING_KNOWN;
    const bool layoutBigfile = report.nLayoutFlags & BREVIK_LAYOUT_BIGFILE;
    // A mismatch is either a bigfile disagreement, or two non-bigfile views with different
    // relative numbers. For example, a header saying relative file 7 while the blocks carry 5
    // gives a note. When both sides are bigfile there are no relative numbers to compare.
    if (bigfile && addressing &&
        (*bigfile != layoutBigfile ||
         (!layoutBigfile && h.nRelativeFile != report.nRelativeFile))) {
        const std::string header = *bigfile ? "a bigfile tablespace's file"
                                            : "relative file number " + Number(h.nRelativeFile);
        const std::string blocks = layoutBigfile
                                       ? "block numbers only, as in a bigfile tablespace"
                                       : "relative file number " + Number(report.nRelativeFile);
        advice.push_back("The header names " + header + ", but the blocks' addresses carry " +
                         blocks +
                         ": the header and the blocks do not belong to the same file. Find out "
                         "which datafile this really is before putting it back.");
    }
    return advice;
}

std::string HeaderText(int result, const BrevikDatafileHeader& h,
                       const BrevikVerifyReport& report) {
    std::string text = "Datafile header:\n";
    // The reason is printed above the fields for every result except a full read; the field lines
    // still follow, each saying unknown where not read.
    if (result != BREVIK_HEADER_READ)
        text += "  (" + Unread(result) + ")\n";
    // Pads the label to 20 columns after a two-space indent; the longest label, "Bigfile
    // tablespace:", fits, and the buffer leaves room for longer ones.
    const auto line = [&text](const char* label, const std::string& value) {
        char head[32];
        std::snprintf(head, sizeof head, "  %-20s", label);
        text += head + value + "\n";
    };
    // The SCN and its time are gated by separate bits, so one can show while the other reads
    // unknown.
    const auto scn = [&h](std::uint32_t scnField, std::uint64_t value, std::uint32_t timeField,
                          std::uint32_t time) {
        return "SCN " + Shown(h, scnField, ScnText(value)) + ", " +
               Shown(h, timeField, Time(time, ' '));
    };
    line("Database:", Shown(h, BREVIK_HEADER_FIELD_DATABASE_NAME, DisplayPath(DatabaseName(h))) +
                          ", DBID " + Shown(h, BREVIK_HEADER_FIELD_DBID, Number(h.nDbid)));
    line("Tablespace:",
         Shown(h, BREVIK_HEADER_FIELD_TABLESPACE_NAME, DisplayPath(TablespaceName(h))) +
             ", number " +
             Shown(h, BREVIK_HEADER_FIELD_TABLESPACE_NUMBER, Number(h.nTablespaceNumber)));
    line("File number:",
         "absolute " + Shown(h, BREVIK_HEADER_FIELD_FILE_NUMBER, Number(h.nFileNumber)) +
             ", relative " + Shown(h, BREVIK_HEADER_FIELD_RELATIVE_FILE, Number(h.nRelativeFile)));
    line("Bigfile tablespace:", YesNo(Bigfile(h)));
    line("Block size:", Shown(h, BREVIK_HEADER_FIELD_BLOCK_SIZE, Number(h.nBlockSize)));
    // The suffix sits inside the shown value, so an unread size prints just "unknown".
    line("Size in blocks:",
         Shown(h, BREVIK_HEADER_FIELD_FILE_SIZE, Number(h.nFileSize) + " after block 0"));
    line("Compatibility:", Shown(h, BREVIK_HEADER_FIELD_COMPATIBILITY, Version(h.nCompatibility)));
    line("Creation:", scn(BREVIK_HEADER_FIELD_CREATION_SCN, h.nCreationScn,
                          BREVIK_HEADER_FIELD_CREATION_TIME, h.nCreationTime));
    line("Resetlogs:", scn(BREVIK_HEADER_FIELD_RESETLOGS_SCN, h.nResetlogsScn,
                           BREVIK_HEADER_FIELD_RESETLOGS_TIME, h.nResetlogsTime));
    line("Checkpoint:",
         scn(BREVIK_HEADER_FIELD_CHECKPOINT_SCN, h.nCheckpointScn,
             BREVIK_HEADER_FIELD_CHECKPOINT_TIME, h.nCheckpointTime) +
             ", log sequence " +
             Shown(h, BREVIK_HEADER_FIELD_LOG_SEQUENCE, Number(h.nCheckpointLogSequence)));
    line("Open (fuzzy):", YesNo(Flag(h, BREVIK_HEADER_STATUS_FUZZY)));
    line("SYSTEM file:", YesNo(Flag(h, BREVIK_HEADER_STATUS_SYSTEM)));
    // The notes come after the field lines, each prefixed "Note: ".
    for (const std::string& advice : HeaderAdvice(result, h, report))
        text += "Note: " + advice + "\n";
    return text;
}

std::string HeaderJson(int result, const BrevikDatafileHeader& h,
                       const BrevikVerifyReport& report) {
    // Returns a bare "header" member rather than a whole object, so the caller must embed it
    // inside its own JSON object.
    const auto known = [&h](std::uint32_t field) { return Known(h, field); };
    // Version and Time are wrapped in plain quotes below, without escaping, since they only yield
    // digits, dots, dashes, colons and 'T'.
    std::string json = std::string("\"header\":{\"state\":\"") + StateName(result) + "\",";
    const std::string members[] = {
        Member("database_name", known(BREVIK_HEADER_FIELD_DATABASE_NAME),
               JsonString(DatabaseName(h))),
        Member("dbid", known(BREVIK_HEADER_FIELD_DBID), Number(h.nDbid)),
        Member("tablespace_name", known(BREVIK_HEADER_FIELD_TABLESPACE_NAME),
               JsonString(TablespaceName(h))),
        Member("tablespace_number", known(BREVIK_HEADER_FIELD_TABLESPACE_NUMBER),
               Number(h.nTablespaceNumber)),
        Member("file_number", known(BREVIK_HEADER_FIELD_FILE_NUMBER), Number(h.nFileNumber)),
        Member("relative_file_number", known(BREVIK_HEADER_FIELD_RELATIVE_FILE),
               Number(h.nRelativeFile)),
        "\"bigfile\":" + Bool(Bigfile(h)),
        Member("block_size", known(BREVIK_HEADER_FIELD_BLOCK_SIZE), Number(h.nBlockSize)),
        Member("size_in_blocks", known(BREVIK_HEADER_FIELD_FILE_SIZE), Number(h.nFileSize)),
        Member("compatibility", known(BREVIK_HEADER_FIELD_COMPATIBILITY),
               "\"" + Version(h.nCompatibility) + "\""),
        Member("creation_scn", known(BREVIK_HEADER_FIELD_CREATION_SCN), Number(h.nCreationScn)),
        Member("creation_time", known(BREVIK_HEADER_FIELD_CREATION_TIME),
               "\"" + Time(h.nCreationTime, 'T') + "\""),
        Member("resetlogs_scn", known(BREVIK_HEADER_FIELD_RESETLOGS_SCN), Number(h.nResetlogsScn)),
        Member("resetlogs_time", known(BREVIK_HEADER_FIELD_RESETLOGS_TIME),
               "\"" + Time(h.nResetlogsTime, 'T') + "\""),
        Member("checkpoint_scn", known(BREVIK_HEADER_FIELD_CHECKPOINT_SCN),
               Number(h.nCheckpointScn)),
        Member("checkpoint_time", known(BREVIK_HEADER_FIELD_CHECKPOINT_TIME),
               "\"" + Time(h.nCheckpointTime, 'T') + "\""),
        Member("checkpoint_log_sequence", known(BREVIK_HEADER_FIELD_LOG_SEQUENCE),
               Number(h.nCheckpointLogSequence)),
        Member("checkpoint_count", known(BREVIK_HEADER_FIELD_CHECKPOINT_COUNT),
               Number(h.nCheckpointCount)),
        Member("control_sequence", known(BREVIK_HEADER_FIELD_CONTROL_SEQUENCE),
               Number(h.nControlSequence)),
        Member("file_type", known(BREVIK_HEADER_FIELD_FILE_TYPE), Number(h.nFileKind)),
        Member("block_address", known(BREVIK_HEADER_FIELD_BLOCK_ADDRESS), Number(h.nBlockAddress)),
        Member("status", known(BREVIK_HEADER_FIELD_STATUS), Number(h.nStatus)),
        "\"fuzzy\":" + Bool(Flag(h, BREVIK_HEADER_STATUS_FUZZY)),
        "\"system\":" + Bool(Flag(h, BREVIK_HEADER_STATUS_SYSTEM)),
    };
    // Every member gets a trailing comma, which is valid because the implausible array always
    // follows.
    for (const std::string& member : members)
        json += member + ",";
    // Maps field bits to the same names used in the members above; a new field needs an entry in
    // both places to be reported as implausible. The array follows this table's order, not the
    // members' order.
    static const std::pair<std::uint32_t, const char*> kNames[] = {
        {BREVIK_HEADER_FIELD_BLOCK_ADDRESS, "block_address"},
        {BREVIK_HEADER_FIELD_COMPATIBILITY, "compatibility"},
        {BREVIK_HEADER_FIELD_DBID, "dbid"},
        {BREVIK_HEADER_FIELD_DATABASE_NAME, "database_name"},
        {BREVIK_HEADER_FIELD_CONTROL_SEQUENCE, "control_sequence"},
        {BREVIK_HEADER_FIELD_FILE_SIZE, "size_in_blocks"},
        {BREVIK_HEADER_FIELD_BLOCK_SIZE, "block_size"},
        {BREVIK_HEADER_FIELD_FILE_NUMBER, "file_number"},
        {BREVIK_HEADER_FIELD_FILE_TYPE, "file_type"},
        {BREVIK_HEADER_FIELD_CREATION_SCN, "creation_scn"},
        {BREVIK_HEADER_FIELD_CREATION_TIME, "creation_time"},
        {BREVIK_HEADER_FIELD_RESETLOGS_TIME, "resetlogs_time"},
        {BREVIK_HEADER_FIELD_RESETLOGS_SCN, "resetlogs_scn"},
        {BREVIK_HEADER_FIELD_STATUS, "status"},
        {BREVIK_HEADER_FIELD_CHECKPOINT_COUNT, "checkpoint_count"},
        {BREVIK_HEADER_FIELD_TABLESPACE_NUMBER, "tablespace_number"},
        {BREVIK_HEADER_FIELD_TABLESPACE_NAME, "tablespace_name"},
        {BREVIK_HEADER_FIELD_RELATIVE_FILE, "relative_file_number"},
        {BREVIK_HEADER_FIELD_CHECKPOINT_SCN, "checkpoint_scn"},
        {BREVIK_HEADER_FIELD_CHECKPOINT_TIME, "checkpoint_time"},
        {BREVIK_HEADER_FIELD_LOG_SEQUENCE, "checkpoint_log_sequence"},
    };
    // Commas go only between names, so a header with no implausible fields gives an empty array.
    std::string implausible;
    for (const auto& [bit, name] : kNames)
        if (h.nImplausibleFields & bit)
            implausible += std::string(implausible.empty() ? "" : ",") + "\"" + name + "\"";
    json += "\"implausible\":[" + implausible + "],\"advice\":[";
    // Tracks the first note so that commas are placed only between advice strings.
    bool first = true;
    for (const std::string& advice : HeaderAdvice(result, h, report)) {
        json += (first ? "" : ",") + JsonString(advice);
        first = false;
    }
    return json + "]}";
}

} // namespace vorn::verify
