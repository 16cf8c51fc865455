// What a database administrator does next about the damaged blocks of a rescued datafile: the
// blocks by file and block number, the RMAN command that restores them from a backup, and the
// query that names the segments that own them.
#ifndef VORN_RECOVER_ORACLE_ADVICE_H
#define VORN_RECOVER_ORACLE_ADVICE_H

#include "Brevik.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

// A failing block of the copy and its BREVIK_FAULT_ bits.
struct DamagedBlock {
    std::uint64_t block;
    std::uint32_t faults;
    bool operator==(const DamagedBlock&) const = default;
};

// Block numbers in order with runs folded: "3, 768-770, 1151".
std::string FoldedBlocks(const std::vector<DamagedBlock>& blocks);

// "RECOVER DATAFILE 7 BLOCK 3, 768, 769;" for the blocks block media recovery can restore (all
// but the file's header blocks 0 and 1); empty when there are none.
std::string RmanCommand(std::uint32_t fileNumber, const std::vector<DamagedBlock>& blocks);

// The query on DBA_EXTENTS that lists the segments holding `blocks` of file `fileNumber`, on
// one line ending with ";".
std::string ExtentsQuery(std::uint32_t fileNumber, const std::vector<DamagedBlock>& blocks);

// The block check of the copy for people, each line ending with a newline: the layout and the
// counts, the damaged blocks and the next steps; every failing block with its faults when
// `verbose`. A copy that is not a datafile gets one line saying no check was possible; a run
// that did not finish gets nothing.
std::string OracleText(const BrevikReport& report, const std::vector<DamagedBlock>& blocks,
                       bool verbose);

// The same as the JSON object of the "oracle" member, braces included.
std::string OracleJson(const BrevikReport& report, const std::vector<DamagedBlock>& blocks);

} // namespace vorn

#endif
