/*
 * Renders the engine's block-check results as text for people and as JSON for scripts. kFaultNames
 * gives each fault code a readable name, a JSON name and the hexadecimal width of its values, and
 * every per-fault function looks names up there, so the table's order is also the order in which
 * FaultNames lists them. SummaryText and SummaryJson show the same verify-report fields: the first
 * as aligned lines plus notes for layout flags that are clear, the second as "layout" and
 * "summary" members without enclosing braces.
 */
#include "BlockReport.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace vorn {
namespace {

std::string Hex(std::uint64_t value, int digits) {
    char text[32];
    // Zero-pads to at least `digits` lower-case hex digits: Hex(0x1a2b, 8) gives "0x00001a2b". A
    // wider value prints all its digits, and the 32-byte buffer holds "0x" plus sixteen digits.
    std::snprintf(text, sizeof text, "0x%0*" PRIx64, digits, value);
    return text;
}

struct FaultName {
    std::uint32_t code;
    const char* text; // for people
    const char* json; // for scripts
    int digits;       // hexadecimal digits of the values; 0 for decimal
};

constexpr FaultName kFaultNames[] = {
    {BREVIK_FAULT_UNREADABLE, "damaged by unreadable sectors", "unreadable", 0},
    {BREVIK_FAULT_ADDRESS, "address mismatch", "address", 8},
    {BREVIK_FAULT_TAIL, "tail mismatch", "tail", 8},
    {BREVIK_FAULT_CHECK_VALUE, "check value mismatch", "check_value", 4},
    {BREVIK_FAULT_MARKED_CORRUPT, "marked corrupt", "marked_corrupt", 2},
    {BREVIK_FAULT_HEADER_MAGIC, "file header magic mismatch", "header_magic", 8},
    {BREVIK_FAULT_HEADER_BLOCK_SIZE, "file header block size mismatch", "header_block_size", 0},
    {BREVIK_FAULT_HEADER_BLOCK_COUNT, "file header block count mismatch", "header_block_count", 0},
};

const FaultName& NameOf(std::uint32_t code) {
    const auto it = std::find_if(std::begin(kFaultNames), std::end(kFaultNames),
                                 [code](const FaultName& n) { return n.code == code; });
    // The engine reports only the faults above.
    return it != std::end(kFaultNames) ? *it : kFaultNames[0];
}

} // namespace

// `faults` is a bit set: each table entry whose code shares a bit with it adds its name. Address
// and tail together give "address mismatch, tail mismatch", or "\"address\",\"tail\"" with json,
// ready for the caller's brackets.
std::string FaultNames(std::uint32_t faults, bool json) {
    std::string names;
    for (const FaultName& name : kFaultNames) {
        if (!(faults & name.code))
            continue;
        if (!names.empty())
            names += json ? "," : ", ";
        names += json ? "\"" + std::string(name.json) + "\"" : std::string(name.text);
    }
    return names;
}

// Takes a single fault and matches it by equality. Marked corrupt prints its name alone, and
// unreadable prints its two values as decimal byte counts. The rest print stored and expected
// values in hex at the table's width, or in decimal for width 0, as in "check value mismatch:
// stored 0x00ab, expected 0x1234".
std::string FaultText(const BrevikBlockFault& fault) {
    const FaultName& name = NameOf(fault.nFault);
    if (fault.nFault == BREVIK_FAULT_MARKED_CORRUPT)
        return name.text;
    if (fault.nFault == BREVIK_FAULT_UNREADABLE)
        return std::string(name.text) + ": " + std::to_string(fault.nStored) + " of " +
               std::to_string(fault.nExpected) + " bytes unreadable";
    const auto value = [&name](std::uint64_t v) {
        return name.digits ? Hex(v, name.digits) : std::to_string(v);
    };
    return std::string(name.text) + ": stored " + value(fault.nStored) + ", expected " +
           value(fault.nExpected);
}

std::string BlockLine(const BrevikFailingBlock& block) {
    // Reads aFaults[0] through aFaults[nFaultCount - 1] and joins their texts with "; ".
    std::string line = "Block " + std::to_string(block.nBlock) + " failed: ";
    for (std::uint32_t i = 0; i < block.nFaultCount; ++i)
        line += (i ? "; " : "") + FaultText(block.aFaults[i]);
    return line + "\n";
}

std::string BlockJson(const BrevikFailingBlock& block) {
    // Values stay decimal here whatever the table's width, and the table's JSON names hold no
    // characters that need escaping.
    std::string json = "{\"block\":" + std::to_string(block.nBlock) + ",\"faults\":[";
    for (std::uint32_t i = 0; i < block.nFaultCount; ++i) {
        const BrevikBlockFault& f = block.aFaults[i];
        json += std::string(i ? "," : "") + "{\"fault\":\"" + NameOf(f.nFault).json +
                "\",\"stored\":" + std::to_string(f.nStored) +
                ",\"expected\":" + std::to_string(f.nExpected) + "}";
    }
    return json + "]}";
}

std::string ScnText(std::uint64_t scn) {
    char text[64];
    // Prints the SCN in decimal, then its high and low 32 bits in hex: 4294967312 gives
    // "4294967312 (0x0001.00000010)".
    std::snprintf(text, sizeof text, "%" PRIu64 " (0x%04" PRIx64 ".%08" PRIx64 ")", scn, scn >> 32,
                  scn & 0xFFFFFFFFu);
    return text;
}

std::string SummaryText(const BrevikVerifyReport& r) {
    const bool bigfile = r.nLayoutFlags & BREVIK_LAYOUT_BIGFILE;
    std::string text = "Datafile: block size " + std::to_string(r.nBlockSize) + ", " +
                       std::to_string(r.nBlockCount) + " blocks, " +
                       (r.nByteOrder == BREVIK_BIG_ENDIAN ? "big-endian" : "little-endian") +
                       ", file number " + std::to_string(r.nFileNumber) + ", " +
                       (bigfile ? "bigfile tablespace" : "ordinary tablespace") + "\n";
    // Each note appears when its layout flag is clear; the file number note has two forms because
    // a file number of 0 means it is unknown.
    if (!(r.nLayoutFlags & BREVIK_LAYOUT_FROM_FILE_HEADER))
        text += "Note: the file header block is damaged; block size, block count and byte order "
                "were found from the other blocks.\n";
    if (!(r.nLayoutFlags & BREVIK_LAYOUT_FILE_NUMBER_FROM_HEADER))
        text += r.nFileNumber != 0 ? "Note: the datafile header block is damaged; the file number "
                                     "was taken from the block addresses.\n"
                                   : "Note: the datafile header block is damaged; the file number "
                                     "is unknown.\n";
    if (!(r.nLayoutFlags & BREVIK_LAYOUT_ADDRESSING_KNOWN))
        text += "Note: no sound block shows the file number in the block addresses; only block "
                "numbers were checked.\n";
    // Pads each label to at least 38 characters so the counts start in one column; the 96-byte row
    // holds that plus twenty digits and the newline.
    const auto line = [&text](const char* label, std::uint64_t value) {
        char row[96];
        std::snprintf(row, sizeof row, "%-38s%" PRIu64 "\n", label, value);
        text += row;
    };
    line("Blocks examined:", r.nExamined);
    line("Blocks formatted:", r.nFormatted);
    line("Blocks empty:", r.nEmpty);
    line("Blocks failing:", r.nFailing);
    line("Blocks marked corrupt:", r.nMarkedCorrupt);
    line("Blocks damaged by unreadable sectors:", r.nUnreadable);
    // These two lines appear only when non-zero, unlike the six counts above, which are always
    // printed.
    if (r.nMissing != 0)
        line("Blocks missing at the end of the file:", r.nMissing);
    if (r.nUnreadableBytes != 0)
        line("Bytes that could not be read:", r.nUnreadableBytes);
    char row[128];
    // An SCN of 0 is shown as "none", and its block number is then left out.
    if (r.nHighestScn != 0)
        std::snprintf(row, sizeof row, "%-38s%s in block %" PRIu64 "\n",
                      "Highest SCN:", ScnText(r.nHighestScn).c_str(), r.nHighestScnBlock);
    else
        std::snprintf(row, sizeof row, "%-38s%s\n", "Highest SCN:", "none");
    return text + row;
}

std::string SummaryJson(const BrevikVerifyReport& r) {
    // Emits every count, zeros included, and the same byte-order words as SummaryText; the caller
    // supplies the braces around these members.
    const auto flag = [&r](std::uint32_t bit) { return (r.nLayoutFlags & bit) ? "true" : "false"; };
    const auto n = [](std::uint64_t v) { return std::to_string(v); };
    return "\"layout\":{\"block_size\":" + n(r.nBlockSize) +
           ",\"block_count\":" + n(r.nBlockCount) + ",\"byte_order\":\"" +
           (r.nByteOrder == BREVIK_BIG_ENDIAN ? "big-endian" : "little-endian") +
           "\",\"file_number\":" + n(r.nFileNumber) +
           ",\"bigfile\":" + flag(BREVIK_LAYOUT_BIGFILE) +
           ",\"from_file_header\":" + flag(BREVIK_LAYOUT_FROM_FILE_HEADER) +
           ",\"file_number_from_header\":" + flag(BREVIK_LAYOUT_FILE_NUMBER_FROM_HEADER) +
           ",\"addresses_checked_in_full\":" + flag(BREVIK_LAYOUT_ADDRESSING_KNOWN) +
           "},\"summary\":{\"examined\":" + n(r.nExamined) + ",\"formatted\":" + n(r.nFormatted) +
           ",\"empty\":" + n(r.nEmpty) + ",\"failing\":" + n(r.nFailing) +
           ",\"marked_corrupt\":" + n(r.nMarkedCorrupt) + ",\"unreadable\":" + n(r.nUnreadable) +
           ",\"missing\":" + n(r.nMissing) + ",\"unreadable_bytes\":" + n(r.nUnreadableBytes) +
           ",\"highest_scn\":" + n(r.nHighestScn) +
           ",\"highest_scn_block\":" + n(r.nHighestScnBlock) + "}";
}

} // namespace vorn
