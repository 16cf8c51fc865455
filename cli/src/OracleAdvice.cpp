/*
 * Turns the damaged blocks of a checked copy into advice for a database administrator, as text or
 * as JSON. Block numbers are folded into runs of consecutive numbers, which feed both the listing
 * and the DBA_EXTENTS query. The RMAN command instead lists the blocks one by one and leaves out
 * header blocks 0 and 1. OracleText and OracleJson apply the same gate on the check's result, and
 * take the layout and counts from SummaryText and SummaryJson.
 */
#include "OracleAdvice.h"

#include "BlockReport.h"
#include "Utf.h"

namespace vorn {
namespace {

// Blocks 0 and 1 are the file's own headers: block media recovery does not restore them.
constexpr std::uint64_t kFirstDataBlock = 2;

// Runs of consecutive block numbers: [first, last] pairs.
std::vector<std::pair<std::uint64_t, std::uint64_t>> Runs(const std::vector<DamagedBlock>& blocks,
                                                          std::uint64_t from = 0) {
    // Only neighbours are compared, so blocks fold only in ascending order: 3, 768, 769, 770, 1151
    // gives [3,3], [768,770], [1151,1151]. A repeated number starts a run of its own, and blocks
    // below `from` are skipped.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
    for (const DamagedBlock& b : blocks) {
        if (b.block < from)
            continue;
        if (!runs.empty() && runs.back().second + 1 == b.block)
            runs.back().second = b.block;
        else
            runs.push_back({b.block, b.block});
    }
    return runs;
}

bool HeaderDamaged(const std::vector<DamagedBlock>& blocks) {
    // Looks at the first block only, which in ascending order is the lowest, so a block 0 or 1
    // anywhere in the list shows here.
    return !blocks.empty() && blocks.front().block < kFirstDataBlock;
}

bool Checked(const BrevikReport& r) {
    // The callers print report.oracle only for these two results; the others get a fixed answer or
    // nothing.
    return r.nOracleResult == BREVIK_VERIFY_SOUND || r.nOracleResult == BREVIK_VERIFY_FAILING;
}

// The file number for the commands, or the word to replace when it is unknown.
std::string FileNumberOf(std::uint32_t fileNumber) {
    // 0 stands for an unknown file number, and the "n" it yields is the word that OracleText asks
    // the reader to replace.
    return fileNumber != 0 ? std::to_string(fileNumber) : "n";
}

} // namespace

std::string FoldedBlocks(const std::vector<DamagedBlock>& blocks) {
    std::string text;
    for (const auto& [first, last] : Runs(blocks)) {
        text += text.empty() ? "" : ", ";
        text += first == last ? std::to_string(first)
                              : std::to_string(first) + "-" + std::to_string(last);
    }
    return text;
}

std::string RmanCommand(std::uint32_t fileNumber, const std::vector<DamagedBlock>& blocks) {
    std::string list;
    // Each block is listed on its own, without folding: blocks 1, 3 and 4 of file 7 give "RECOVER
    // DATAFILE 7 BLOCK 3, 4;".
    for (const DamagedBlock& b : blocks)
        if (b.block >= kFirstDataBlock)
            list += (list.empty() ? "" : ", ") + std::to_string(b.block);
    if (list.empty())
        return {};
    return "RECOVER DATAFILE " + FileNumberOf(fileNumber) + " BLOCK " + list + ";";
}

std::string ExtentsQuery(std::uint32_t fileNumber, const std::vector<DamagedBlock>& blocks) {
    std::string where;
    // An extent from block_id over `blocks` blocks overlaps a run [first, last] when it starts at
    // or before last and ends after first. An extent at 760 of 16 blocks matches run 768-770,
    // since 760 <= 770 and 776 > 768. The callers here pass at least one block.
    for (const auto& [first, last] : Runs(blocks)) {
        where += where.empty() ? "" : " OR ";
        where += "(block_id <= " + std::to_string(last) + " AND block_id + blocks > " +
                 std::to_string(first) + ")";
    }
    return "SELECT owner, segment_name, segment_type, partition_name, block_id, blocks FROM "
           "dba_extents WHERE file_id = " +
           FileNumberOf(fileNumber) + " AND (" + where + ") ORDER BY block_id;";
}

std::string OracleText(const BrevikReport& report, const std::vector<DamagedBlock>& blocks,
                       bool verbose) {
    if (report.nOracleResult == BREVIK_VERIFY_TOO_SHORT ||
        report.nOracleResult == BREVIK_VERIFY_NOT_DATAFILE)
        return "No Oracle check was possible: the copy is not a recognisable Oracle datafile.\n";
    if (!Checked(report))
        return {};
    const BrevikVerifyReport& r = report.oracle;
    std::string text = "Oracle check of the copy:\n" + SummaryText(r);
    if (blocks.empty()) {
        // With no damaged blocks the text ends here, without next steps; a nonzero nMissing
        // changes only this closing sentence.
        text += r.nMissing == 0 ? "Every block is sound.\n"
                                : "Every block the copy holds is sound, but blocks are missing "
                                  "at its end: the source is shorter than its header says.\n";
        return text;
    }
    const std::string file = FileNumberOf(r.nFileNumber);
    text += "Damaged blocks of file " + file + ": " + FoldedBlocks(blocks) + "\n";
    if (verbose)
        for (const DamagedBlock& b : blocks)
            text +=
                "  block " + std::to_string(b.block) + ": " + FaultNames(b.faults, false) + "\n";
    text += "Next steps:\n";
    if (r.nFileNumber == 0)
        text += "  The file number is unknown: replace n below with the file# that V$DATAFILE "
                "shows for this datafile.\n";
    // Damaged header blocks add a whole-datafile restore, and the block-level command below still
    // covers the other blocks. When only blocks 0 and 1 are damaged, that command is left out.
    if (HeaderDamaged(blocks))
        text += "  The datafile's header blocks are damaged, which block media recovery cannot "
                "restore: restore and recover the whole datafile from a backup with RMAN:\n"
                "    RESTORE DATAFILE " +
                file + ";\n    RECOVER DATAFILE " + file + ";\n";
    const std::string rman = RmanCommand(r.nFileNumber, blocks);
    if (!rman.empty())
        text += "  Restore the damaged blocks from a backup with RMAN block media recovery:\n"
                "    " +
                rman + "\n";
    text += "  Find the objects that lost data (as a user who can read DBA_EXTENTS):\n    " +
            ExtentsQuery(r.nFileNumber, blocks) + "\n";
    return text;
}

std::string OracleJson(const BrevikReport& report, const std::vector<DamagedBlock>& blocks) {
    // A copy that is not a datafile still counts as checked, with result "not_datafile".
    if (report.nOracleResult == BREVIK_VERIFY_TOO_SHORT ||
        report.nOracleResult == BREVIK_VERIFY_NOT_DATAFILE)
        return "{\"checked\":true,\"result\":\"not_datafile\"}";
    if (!Checked(report))
        return "{\"checked\":false}";
    std::string json = std::string("{\"checked\":true,\"result\":\"") +
                       (report.nOracleResult == BREVIK_VERIFY_SOUND ? "sound" : "failing") + "\"," +
                       SummaryJson(report.oracle) + ",\"damaged_blocks\":[";
    for (std::size_t i = 0; i < blocks.size(); ++i)
        json += std::string(i ? "," : "") + "{\"block\":" + std::to_string(blocks[i].block) +
                ",\"faults\":[" + FaultNames(blocks[i].faults, true) + "]}";
    json += "]";
    // The advice members appear only when some block is damaged. "rman" is null when RmanCommand
    // returns empty, which happens when only header blocks are damaged.
    if (!blocks.empty()) {
        const std::string rman = RmanCommand(report.oracle.nFileNumber, blocks);
        json +=
            ",\"restore_whole_datafile\":" + std::string(HeaderDamaged(blocks) ? "true" : "false") +
            ",\"rman\":" + (rman.empty() ? std::string("null") : JsonString(rman)) +
            ",\"dba_extents_query\":" + JsonString(ExtentsQuery(report.oracle.nFileNumber, blocks));
    }
    return json + "}";
}

} // namespace vorn
