// The block check of a rescued datafile as vorn-recover prints it: the layout and the counts,
// the damaged blocks and what the administrator does next about them (the advice both programs
// give, OracleAdvice.h).
#ifndef VORN_RECOVER_ORACLE_REPORT_H
#define VORN_RECOVER_ORACLE_REPORT_H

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

// The block check of the copy for people, each line ending with a newline: the layout and the
// counts, the blocks missing at the end, the damaged blocks and the next steps; every failing
// block with its faults when `verbose`. `blocks` are in ascending order. A copy that is not a
// datafile gets one line saying no check was possible; a run that did not finish gets nothing.
std::string OracleText(const BrevikReport& report, const std::vector<DamagedBlock>& blocks,
                       bool verbose);

// The same as the JSON object of the "oracle" member, braces included.
std::string OracleJson(const BrevikReport& report, const std::vector<DamagedBlock>& blocks);

} // namespace vorn

#endif
