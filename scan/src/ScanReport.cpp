/*
 * Turns a ScanResult into a text report or one JSON object. GroupByDatabase puts the datafiles
 * into buckets by DBID, orders each bucket by file number and path, and splits the files into
 * those at and those behind the newest checkpoint SCN. Both reports call it first. They then
 * render each header field through small accessors that give an empty optional when the field's
 * bit is clear in nReadFields. Text shows unknown values as "unknown" and byte strings through
 * DisplayPath; JSON uses null and JsonString. Database values point into the ScanResult, so it
 * must outlive them.
 */
#include "ScanReport.h"

#include "Utf.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>

namespace vorn::scan {
namespace {

constexpr const char* kUnknown = "unknown";

// nReadFields is a bitmask of the fields actually read. A field whose bit is clear counts as
// unknown, whatever value is stored.
bool Has(const BrevikDatafileHeader& header, std::uint32_t field) {
    return (header.nReadFields & field) != 0;
}

// The value is always passed in, but it is kept only when the field's bit is set.
template <typename T>
std::optional<T> Field(const BrevikDatafileHeader& header, std::uint32_t field, T value) {
    return Has(header, field) ? std::optional<T>(value) : std::nullopt;
}

std::optional<std::uint32_t> Dbid(const Datafile& file) {
    return Field(file.header, BREVIK_HEADER_FIELD_DBID, file.header.nDbid);
}
std::optional<std::uint32_t> FileNumber(const Datafile& file) {
    return Field(file.header, BREVIK_HEADER_FIELD_FILE_NUMBER, file.header.nFileNumber);
}
std::optional<std::uint64_t> CheckpointScn(const Datafile& file) {
    return Field(file.header, BREVIK_HEADER_FIELD_CHECKPOINT_SCN, file.header.nCheckpointScn);
}

// The database name as bytes, up to its first NUL.
std::optional<std::string> DatabaseName(const Datafile& file) {
    if (!Has(file.header, BREVIK_HEADER_FIELD_DATABASE_NAME)) {
        return std::nullopt;
    }
    const auto* name = reinterpret_cast<const char*>(file.header.aDatabaseName);
    const std::size_t size = sizeof file.header.aDatabaseName;
    // Stops at the first NUL or at the end of the array, whichever comes first, so a name filling
    // the whole array is kept whole.
    return std::string(name, std::find(name, name + size, '\0'));
}

std::optional<std::string> TablespaceName(const Datafile& file) {
    if (!Has(file.header, BREVIK_HEADER_FIELD_TABLESPACE_NAME)) {
        return std::nullopt;
    }
    const auto* name = reinterpret_cast<const char*>(file.header.aTablespaceName);
    // The stored length is clamped to the array's size. The bytes are taken as they are, with any
    // NULs inside that length.
    const std::size_t size = std::min<std::size_t>(file.header.nTablespaceNameLength,
                                                   sizeof file.header.aTablespaceName);
    return std::string(name, size);
}

// The block size that measures the file: the header's, else block 0's.
std::uint32_t BlockSize(const Datafile& file) {
    // A zero header block size also falls back to block 0's size. That size can itself be 0, which
    // callers show as unknown or null.
    return Has(file.header, BREVIK_HEADER_FIELD_BLOCK_SIZE) && file.header.nBlockSize != 0
               ? file.header.nBlockSize
               : file.header.nFileHeaderBlockSize;
}

// Blocks the header counts, block 0 included.
std::optional<std::uint64_t> HeaderBlocks(const Datafile& file) {
    // The header's count leaves out block 0, so one is added: a stored 1279 gives 1280. The value
    // is widened to 64 bits before the addition.
    return Field(file.header, BREVIK_HEADER_FIELD_FILE_SIZE,
                 std::uint64_t{file.header.nFileSize} + 1);
}

// Whole blocks the file or device holds.
std::optional<std::uint64_t> FileBlocks(const Datafile& file) {
    const std::uint32_t size = BlockSize(file);
    // Integer division drops a trailing partial block: 10,493,952 bytes at 8,192 gives 1281. With
    // no usable block size the count is unknown.
    return size == 0 ? std::nullopt : std::optional(file.header.nFileLength / size);
}

// "2024-11-30 23:59:58" with `separator` between date and time; a time that is no calendar date
// as "no date (N)".
std::optional<std::string> CheckpointTime(const Datafile& file, char separator) {
    if (!Has(file.header, BREVIK_HEADER_FIELD_CHECKPOINT_TIME)) {
        return std::nullopt;
    }
    BrevikCalendarTime time{};
    // A zero return from the conversion is taken as a time with no calendar date, and the raw
    // value is shown instead.
    if (BrevikOracleTime(file.header.nCheckpointTime, &time) == 0) {
        return "no date (" + std::to_string(file.header.nCheckpointTime) + ")";
    }
    char text[40];
    // The separator is a space for the text table and 'T' for JSON.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u%c%02u:%02u:%02u", time.nYear, time.nMonth,
                  time.nDay, separator, time.nHour, time.nMinute, time.nSecond);
    return std::string(text);
}

// For optional<std::string> the non-template overload below is chosen instead, so names go through
// DisplayPath rather than std::to_string.
template <typename T> std::string Text(const std::optional<T>& value) {
    return value ? std::to_string(*value) : kUnknown;
}
std::string Text(const std::optional<std::string>& bytes) {
    return bytes ? DisplayPath(*bytes) : kUnknown;
}

template <typename T> std::string Json(const std::optional<T>& value) {
    return value ? std::to_string(*value) : "null";
}
std::string Json(const std::optional<std::string>& bytes) {
    return bytes ? JsonString(*bytes) : "null";
}

// "file 4", "files 4 and 7", "files 4, 5 and 7"; a file of unknown number by its path.
std::string FileList(const std::vector<const Datafile*>& files) {
    // Singular only for one entry. Entries are separated by commas, with " and " before the last:
    // 4, 5, 7 give "files 4, 5 and 7".
    std::string text = files.size() == 1 ? "file " : "files ";
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i > 0) {
            text += i + 1 == files.size() ? " and " : ", ";
        }
        const auto number = FileNumber(*files[i]);
        text += number ? std::to_string(*number) : DisplayPath(files[i]->path);
    }
    return text;
}

// Takes the name from the first file in the group's sorted order whose header carries one. The
// other files' names are not compared.
std::string DatabaseNameOf(const Database& database) {
    for (const Datafile* file : database.files) {
        if (const auto name = DatabaseName(*file)) {
            return DisplayPath(*name);
        }
    }
    return kUnknown;
}

// Makes the same choice as DatabaseNameOf but keeps the raw bytes, so they go through JsonString
// instead of DisplayPath.
std::optional<std::string> JsonDatabaseName(const Database& database) {
    for (const Datafile* file : database.files) {
        if (auto name = DatabaseName(*file)) {
            return name;
        }
    }
    return std::nullopt;
}

// Columns of the text table, left-aligned, two spaces apart; the last one is not padded.
std::string Table(const std::vector<std::vector<std::string>>& rows) {
    // The first pass finds each column's widest cell over all rows, including the heading row.
    // Rows may differ in length.
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    std::string text;
    for (const auto& row : rows) {
        text += "  ";
        for (std::size_t i = 0; i < row.size(); ++i) {
            text += row[i];
            if (i + 1 < row.size()) {
                // Pads each cell to its column's width plus two: with a widest cell of 10, a
                // 4-byte cell gets 8 spaces.
                text += std::string(widths[i] - row[i].size() + 2, ' ');
            }
        }
        text += '\n';
    }
    return text;
}

std::string Plural(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

std::vector<Database> GroupByDatabase(const ScanResult& result) {
    // Known DBIDs sort first, in ascending order, because false sorts before true. Every unknown
    // DBID maps to the single key {true, 0}.
    std::map<std::pair<bool, std::uint32_t>, Database> byDbid; // unknown (true) sorts last
    for (const Datafile& file : result.datafiles) {
        const auto dbid = Dbid(file);
        Database& database = byDbid[{!dbid, dbid.value_or(0)}];
        database.dbid = dbid;
        database.files.push_back(&file);
    }
    std::vector<Database> databases;
    for (auto& [key, database] : byDbid) {
        // Known file numbers come before unknown ones, in ascending order. Equal or unknown
        // numbers fall back to path order, and the stable sort keeps found order for exact ties.
        std::ranges::stable_sort(database.files, [](const Datafile* a, const Datafile* b) {
            const auto na = FileNumber(*a);
            const auto nb = FileNumber(*b);
            if (na.has_value() != nb.has_value()) {
                return na.has_value();
            }
            if (na != nb) {
                return *na < *nb;
            }
            return a->path < b->path;
        });
        // The first pass finds the highest known SCN. Files with an unknown SCN take part in
        // neither pass.
        for (const Datafile* file : database.files) {
            const auto scn = CheckpointScn(*file);
            if (scn && (!database.newestScn || *scn > *database.newestScn)) {
                database.newestScn = scn;
            }
        }
        for (const Datafile* file : database.files) {
            const auto scn = CheckpointScn(*file);
            // Any known SCN means the first pass set newestScn, so the comparison below has a
            // value to compare against.
            if (scn) {
                (*scn == *database.newestScn ? database.newest : database.older).push_back(file);
            }
        }
        // When every known SCN equals the newest, newest is emptied too. An empty older is the
        // sign of agreement that CheckpointText and ReportJson test; newestScn is kept.
        if (database.older.empty()) {
            database.newest.clear();
        }
        databases.push_back(std::move(database));
    }
    return databases;
}

std::string CheckpointText(const Database& database) {
    if (database.older.empty()) {
        return {};
    }
    // Files 4 and 7 at SCN 100 and file 9 at 120 give "checkpoint SCNs differ: files 4 and 7 are
    // older than file 9 (SCN 120", followed by the time and the advice.
    std::string text = "checkpoint SCNs differ: " + FileList(database.older) +
                       (database.older.size() == 1 ? " is" : " are") + " older than " +
                       FileList(database.newest) + " (SCN " + std::to_string(*database.newestScn);
    // Only the first file at the newest SCN supplies the time. The time is left out when that
    // header lacks one.
    if (const auto time = CheckpointTime(*database.newest.front(), ' ')) {
        text += ", " + *time;
    }
    return text + "): recover " + (database.older.size() == 1 ? "it" : "them") +
           " with the archived logs, or restore a consistent set, before the database opens";
}

std::string ReportText(const ScanResult& result) {
    const std::vector<Database> databases = GroupByDatabase(result);
    std::string text;
    for (const Database& database : databases) {
        text += "Database " + DatabaseNameOf(database) + ", DBID " + Text(database.dbid) + ": " +
                Plural(database.files.size(), "datafile", "datafiles") + "\n";
        std::vector<std::vector<std::string>> rows{{"FILE", "TABLESPACE", "BLOCK SIZE",
                                                    "BLOCKS HEADER/FILE", "CHECKPOINT SCN",
                                                    "CHECKPOINT TIME", "PATH"}};
        for (const Datafile* file : database.files) {
            const std::uint32_t blockSize = BlockSize(*file);
            // Header and file block counts share one column, as in 1280/1281, so a mismatch shows
            // in one cell.
            rows.push_back({Text(FileNumber(*file)), Text(TablespaceName(*file)),
                            blockSize == 0 ? kUnknown : std::to_string(blockSize),
                            Text(HeaderBlocks(*file)) + "/" + Text(FileBlocks(*file)),
                            Text(CheckpointScn(*file)), Text(CheckpointTime(*file, ' ')),
                            DisplayPath(file->path)});
        }
        text += Table(rows);
        const std::string checkpoints = CheckpointText(database);
        if (!checkpoints.empty()) {
            text += "  " + checkpoints + "\n";
        }
        text += "\n";
    }
    // The datafile and database counts appear only when something was found. The count of files
    // read is always added, as in "Found 3 datafiles of 1 database (12 files read)".
    text += result.datafiles.empty()
                ? "No datafile found"
                : "Found " + Plural(result.datafiles.size(), "datafile", "datafiles") + " of " +
                      Plural(databases.size(), "database", "databases");
    text += " (" + Plural(result.filesRead, "file", "files") + " read)\n";
    return text;
}

std::string ReportJson(const ScanResult& result) {
    // Keys come in a fixed order. Problems appear only here, not in the text report.
    const std::vector<Database> databases = GroupByDatabase(result);
    std::string json = "{\"databases\":[";
    for (std::size_t d = 0; d < databases.size(); ++d) {
        const Database& database = databases[d];
        json += std::string(d > 0 ? "," : "") + "{\"dbid\":" + Json(database.dbid) +
                ",\"name\":" + Json(JsonDatabaseName(database)) + ",\"files\":[";
        for (std::size_t f = 0; f < database.files.size(); ++f) {
            const Datafile& file = *database.files[f];
            const std::uint32_t blockSize = BlockSize(file);
            // Any read result other than BREVIK_HEADER_READ is written as "partly_unreadable".
            json += std::string(f > 0 ? "," : "") + "{\"path\":" + JsonString(file.path) +
                    ",\"file_number\":" + Json(FileNumber(file)) +
                    ",\"tablespace\":" + Json(TablespaceName(file)) +
                    ",\"block_size\":" + (blockSize == 0 ? "null" : std::to_string(blockSize)) +
                    ",\"header_blocks\":" + Json(HeaderBlocks(file)) +
                    ",\"file_blocks\":" + Json(FileBlocks(file)) +
                    ",\"checkpoint_scn\":" + Json(CheckpointScn(file)) +
                    ",\"checkpoint_time\":" + Json(CheckpointTime(file, 'T')) + ",\"header\":" +
                    (file.result == BREVIK_HEADER_READ ? "\"read\"" : "\"partly_unreadable\"") +
                    "}";
        }
        json += "],\"checkpoints_differ\":";
        // newest_checkpoint_scn is written even when the checkpoints agree. It is null only when
        // no file has a known SCN.
        json += database.older.empty() ? "false" : "true";
        json += ",\"older_paths\":[";
        for (std::size_t i = 0; i < database.older.size(); ++i) {
            json += std::string(i > 0 ? "," : "") + JsonString(database.older[i]->path);
        }
        json += "],\"newest_checkpoint_scn\":" + Json(database.newestScn) + "}";
    }
    // files_read also counts files whose headers were read but were not datafiles.
    json += "],\"datafiles\":" + std::to_string(result.datafiles.size()) +
            ",\"files_read\":" + std::to_string(result.filesRead) + ",\"problems\":[";
    for (std::size_t i = 0; i < result.problems.size(); ++i) {
        const Problem& problem = result.problems[i];
        // path_failed carries onPath, which is true for a problem with a PATH given on the command
        // line.
        json += std::string(i > 0 ? "," : "") + "{\"path\":" + JsonString(problem.path) +
                ",\"error\":" + JsonString(problem.why) +
                ",\"path_failed\":" + (problem.onPath ? "true" : "false") + "}";
    }
    return json + "]}\n";
}

std::string ProblemText(const Problem& problem) {
    // The path goes through DisplayPath, while the reason is written as is, followed by a newline.
    return "vorn-scan: " + DisplayPath(problem.path) + ": " + problem.why + "\n";
}

} // namespace vorn::scan
