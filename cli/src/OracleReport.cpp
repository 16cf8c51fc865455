/*
 * Prints the block check of a rescued copy for people and as JSON. The missing-block line, the
 * damaged-block line, the next steps and the RMAN and DBA_EXTENTS commands come from the advice
 * namespace, which works on bare block numbers. Both functions give copies that are not datafiles
 * a fixed reply, and print the check only for sound or failing results.
 */
#include "OracleReport.h"

#include "BlockReport.h"
#include "OracleAdvice.h"
#include "ProgressLine.h"
#include "Utf.h"

namespace vorn {
namespace {

bool Checked(const BrevikReport& r) {
    return r.nOracleResult == BREVIK_VERIFY_SOUND || r.nOracleResult == BREVIK_VERIFY_FAILING;
}

// Drops the fault bits and keeps the order of `blocks`, which OracleText's contract requires to be
// ascending.
std::vector<std::uint64_t> Numbers(const std::vector<DamagedBlock>& blocks) {
    std::vector<std::uint64_t> numbers;
    numbers.reserve(blocks.size());
    for (const DamagedBlock& b : blocks)
        numbers.push_back(b.block);
    return numbers;
}

} // namespace

std::string OracleText(const BrevikReport& report, const std::vector<DamagedBlock>& blocks,
                       bool verbose) {
    if (report.nOracleResult == BREVIK_VERIFY_TOO_SHORT ||
        report.nOracleResult == BREVIK_VERIFY_NOT_DATAFILE)
        return "No Oracle check was possible: the copy is not a recognisable Oracle datafile.\n";
    if (!Checked(report))
        return {};
    const BrevikVerifyReport& r = report.oracle;
    std::string text = "Oracle check of the copy:\n" + SummaryText(r);
    // Blocks missing at the copy's end get a line of their own before the damaged blocks, so the
    // closing sentence below does not explain them.
    if (r.nMissing != 0)
        text += advice::MissingBlocksLine(FormatCount(r.nMissing)) + "\n";
    if (blocks.empty())
        return text + (r.nMissing == 0 ? "Every block is sound.\n"
                                       : "Every block the copy holds is sound.\n");
    // Built once and shared by the damaged-block line and the next steps.
    const std::vector<std::uint64_t> numbers = Numbers(blocks);
    text += advice::DamagedBlocksLine(r.nFileNumber, numbers) + "\n";
    if (verbose)
        for (const DamagedBlock& b : blocks)
            text +=
                "  block " + std::to_string(b.block) + ": " + FaultNames(b.faults, false) + "\n";
    text += "Next steps:\n";
    // Each step's text is indented two spaces and each of its commands four, one per line.
    for (const advice::Step& step : advice::NextSteps(r.nFileNumber, numbers)) {
        text += "  " + step.text + "\n";
        for (const std::string& command : step.commands)
            text += "    " + command + "\n";
    }
    return text;
}

std::string OracleJson(const BrevikReport& report, const std::vector<DamagedBlock>& blocks) {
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
    // As with the text's next steps, these members are left out when no block is damaged; "rman"
    // is null when the advice yields no command.
    if (!blocks.empty()) {
        const std::vector<std::uint64_t> numbers = Numbers(blocks);
        const std::uint32_t file = report.oracle.nFileNumber;
        const std::string rman = advice::RmanCommand(file, numbers);
        json += ",\"restore_whole_datafile\":" +
                std::string(advice::HeaderDamaged(numbers) ? "true" : "false") +
                ",\"rman\":" + (rman.empty() ? std::string("null") : JsonString(rman)) +
                ",\"dba_extents_query\":" + JsonString(advice::ExtentsQuery(file, numbers));
    }
    return json + "}";
}

} // namespace vorn
