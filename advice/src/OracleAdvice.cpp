/*
 * Builds the advice texts from the ascending, unique block numbers of one datafile. Runs folds
 * consecutive numbers into [first, last] pairs, which FoldedBlocks and ExtentsQuery turn into
 * text, while RmanCommand lists each data block singly. FileNumberText puts "n" into every text
 * when the file number is 0, and NextSteps composes these pieces into ordered steps without
 * keeping state between calls.
 */
#include "OracleAdvice.h"

#include <utility>

namespace vorn::advice {
namespace {

// The texts of the advice.
constexpr std::string_view kUnknownFileNumber = "n";
constexpr std::string_view kDamagedBlocks = "Damaged blocks of datafile ";
constexpr std::string_view kMissingBlocks = " blocks are missing at the end of the copy: the "
                                            "source is shorter than its header says.";
constexpr std::string_view kReplaceFileNumber =
    "The file number is unknown: replace n below with the file# that V$DATAFILE shows for this "
    "datafile.";
constexpr std::string_view kRestoreDatafile =
    "The datafile's header blocks are damaged, which block media recovery cannot restore: "
    "restore and recover the whole datafile from a backup with RMAN:";
constexpr std::string_view kRestoreBlocks =
    "Restore the damaged blocks from a backup with RMAN block media recovery:";
constexpr std::string_view kFindSegments =
    "Find the objects that lost data (as a user who can read DBA_EXTENTS):";
constexpr std::string_view kExtentsSelect =
    "SELECT owner, segment_name, segment_type, partition_name, block_id, blocks FROM dba_extents "
    "WHERE file_id = ";

// Blocks 0 and 1 are the datafile's own headers.
constexpr std::uint64_t kFirstDataBlock = 2;

// Runs of consecutive block numbers: [first, last] pairs.
std::vector<std::pair<std::uint64_t, std::uint64_t>> Runs(Blocks blocks) {
    // Relies on ascending input: a block extends the last run only when it is exactly one past
    // that run's end, so {3, 768, 769, 770, 1151} gives (3,3), (768,770), (1151,1151), and a
    // repeated number opens a new run.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
    for (const std::uint64_t block : blocks) {
        if (!runs.empty() && runs.back().second + 1 == block)
            runs.back().second = block;
        else
            runs.push_back({block, block});
    }
    return runs;
}

std::string Text(std::string_view text) {
    return std::string(text);
}

} // namespace

std::string FileNumberText(std::uint32_t fileNumber) {
    return fileNumber != 0 ? std::to_string(fileNumber) : Text(kUnknownFileNumber);
}

std::string FoldedBlocks(Blocks blocks) {
    std::string text;
    for (const auto& [first, last] : Runs(blocks)) {
        // The separator goes only between runs, so one block gives "3" and no blocks give the
        // empty string.
        text += text.empty() ? "" : ", ";
        text += first == last ? std::to_string(first)
                              : std::to_string(first) + "-" + std::to_string(last);
    }
    return text;
}

bool HeaderDamaged(Blocks blocks) {
    // The blocks are ascending, so the first one is the smallest, and checking it alone finds
    // block 0 or 1.
    return !blocks.empty() && blocks.front() < kFirstDataBlock;
}

std::string RmanCommand(std::uint32_t fileNumber, Blocks blocks) {
    // Lists every data block singly rather than folded and skips 0 and 1: {0, 3, 4} with file 7
    // gives "RECOVER DATAFILE 7 BLOCK 3, 4;", and {0, 1} gives an empty string.
    std::string list;
    for (const std::uint64_t block : blocks)
        if (block >= kFirstDataBlock)
            list += (list.empty() ? "" : ", ") + std::to_string(block);
    if (list.empty())
        return {};
    return "RECOVER DATAFILE " + FileNumberText(fileNumber) + " BLOCK " + list + ";";
}

std::string ExtentsQuery(std::uint32_t fileNumber, Blocks blocks) {
    std::string where;
    // A run overlaps an extent that starts at block_id and spans `blocks` blocks when the extent
    // starts at or before the run's last block and ends after its first: run 768-770 matches an
    // extent at 760 of 16 blocks, since 760 <= 770 and 776 > 768.
    for (const auto& [first, last] : Runs(blocks)) {
        where += where.empty() ? "" : " OR ";
        where += "(block_id <= " + std::to_string(last) + " AND block_id + blocks > " +
                 std::to_string(first) + ")";
    }
    return Text(kExtentsSelect) + FileNumberText(fileNumber) + " AND (" + where +
           ") ORDER BY block_id;";
}

std::string DamagedBlocksLine(std::uint32_t fileNumber, Blocks blocks) {
    return Text(kDamagedBlocks) + FileNumberText(fileNumber) + ": " + FoldedBlocks(blocks);
}

std::string MissingBlocksLine(std::string_view count) {
    return Text(count) + Text(kMissingBlocks);
}

std::vector<Step> NextSteps(std::uint32_t fileNumber, Blocks blocks) {
    std::vector<Step> steps;
    const std::string file = FileNumberText(fileNumber);
    if (fileNumber == 0)
        steps.push_back({Text(kReplaceFileNumber), {}});
    if (HeaderDamaged(blocks))
        steps.push_back({Text(kRestoreDatafile),
                         {"RESTORE DATAFILE " + file + ";", "RECOVER DATAFILE " + file + ";"}});
    // This step is left out when only header blocks are damaged: {0, 1} with file number 0 yields
    // three steps, which replace n, restore the datafile and find the segments.
    if (std::string rman = RmanCommand(fileNumber, blocks); !rman.empty())
        steps.push_back({Text(kRestoreBlocks), {std::move(rman)}});
    // The query always comes last and covers every damaged block, header blocks included.
    steps.push_back({Text(kFindSegments), {ExtentsQuery(fileNumber, blocks)}});
    return steps;
}

} // namespace vorn::advice
