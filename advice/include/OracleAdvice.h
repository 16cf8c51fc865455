// What an Oracle administrator does next about the damaged blocks of a rescued datafile: the
// blocks by file and block number, the RMAN commands that restore them from a backup, and the
// query that names the segments owning them. vorn-recover and the desktop program both tell it
// with these texts; each lays the lines out its own way.
//
// `blocks` are block numbers of one datafile, ascending and each once. `fileNumber` is the
// datafile's number as the block check reports it (BrevikVerifyReport.nFileNumber); 0 means it
// is unknown, and the texts name it n for the administrator to replace.
#ifndef VORN_ORACLE_ADVICE_H
#define VORN_ORACLE_ADVICE_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::advice {

using Blocks = std::span<const std::uint64_t>;

// The file number as the commands write it: "7", or "n" when it is unknown.
std::string FileNumberText(std::uint32_t fileNumber);

// Runs of consecutive blocks folded: "3, 768-770, 1151"; empty for no blocks.
std::string FoldedBlocks(Blocks blocks);

// Whether a header block of the datafile (block 0 or 1) is among `blocks`: block media recovery
// cannot restore those, the whole datafile must be restored.
bool HeaderDamaged(Blocks blocks);

// "RECOVER DATAFILE 7 BLOCK 3, 768, 769;" for the blocks block media recovery can restore (all
// but the header blocks 0 and 1); empty when there are none.
std::string RmanCommand(std::uint32_t fileNumber, Blocks blocks);

// The query on DBA_EXTENTS that lists the segments holding `blocks`, one condition for each run
// of consecutive blocks, on one line ending with ";". `blocks` is not empty.
std::string ExtentsQuery(std::uint32_t fileNumber, Blocks blocks);

// "Damaged blocks of datafile 7: 3, 768-770" for a non-empty `blocks`.
std::string DamagedBlocksLine(std::uint32_t fileNumber, Blocks blocks);

// The sentence for blocks the datafile's header counts but the copy lacks at its end; `count`
// is their number as the program writes numbers.
std::string MissingBlocksLine(std::string_view count);

// One thing to do: a sentence, and the commands it asks to run, one per line (none for a
// sentence that stands alone).
struct Step {
    std::string text;
    std::vector<std::string> commands;
    bool operator==(const Step&) const = default;
};

// What to do about a non-empty `blocks`, in order: replace n when the file number is unknown;
// restore and recover the whole datafile when a header block is damaged; block media recovery
// for the other blocks, when there are any; the query that names the segments that lost data.
std::vector<Step> NextSteps(std::uint32_t fileNumber, Blocks blocks);

} // namespace vorn::advice

#endif
