// The block check of a datafile in words, for vorn-recover and vorn-verify: the faults of a
// failing block, the layout and the summary, as text lines or JSON members.
#ifndef VORN_BLOCK_REPORT_H
#define VORN_BLOCK_REPORT_H

#include "BrevikVerify.h"

#include <cstdint>
#include <string>

namespace vorn {

// The faults whose BREVIK_FAULT_ bits are set in `faults`, in the order of their values: for
// people "tail mismatch, marked corrupt", for JSON "\"tail\",\"marked_corrupt\"".
std::string FaultNames(std::uint32_t faults, bool json);
// "tail mismatch: stored 0x12340601, expected 0xffb40601" and the like, for one fault.
std::string FaultText(const BrevikBlockFault& fault);
// "Block 17 failed: " and every fault of the block, "; " between them, ending with a newline.
std::string BlockLine(const BrevikFailingBlock& block);
// The block as a JSON object: {"block":17,"faults":[{"fault":"tail","stored":..,"expected":..}]}.
std::string BlockJson(const BrevikFailingBlock& block);
// An SCN (wrap << 32 | base) as "8605532945 (0x0002.00e9ff11)".
std::string ScnText(std::uint64_t scn);
// The layout line, its notes and the summary of a checked datafile, each line ending with a
// newline.
std::string SummaryText(const BrevikVerifyReport& report);
// The "layout" and "summary" members of a checked datafile's JSON object, without braces.
std::string SummaryJson(const BrevikVerifyReport& report);

} // namespace vorn

#endif
