// One run of vorn-verify: each FILE through BrevikVerifyDatafile, its report as text or JSON, and
// the exit status.
#ifndef VORN_VERIFY_VERIFICATION_H
#define VORN_VERIFY_VERIFICATION_H

#include "BrevikVerify.h"
#include "VerifyArguments.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::verify {

// "tail mismatch: stored 0x12340601, expected 0xffb40601" and the like, for one fault.
std::string FaultText(const BrevikBlockFault& fault);
// "Block 17 failed: " and every fault of the block, "; " between them, ending with a newline.
std::string BlockLine(const BrevikFailingBlock& block);
// The block as a JSON object: {"block":17,"faults":[{"fault":"tail","stored":..,"expected":..}]}.
std::string BlockJson(const BrevikFailingBlock& block);
// An SCN (wrap << 32 | base) as "8605532945 (0x0002.00e9ff11)".
std::string ScnText(std::uint64_t scn);
// `bytes` as a JSON string in quotes; bytes that are not UTF-8 appear as the text "\xHH".
std::string JsonString(std::string_view bytes);
// Why a FILE was not verified, for a result other than BREVIK_VERIFY_SOUND and _FAILING:
// "is not an Oracle datafile: ..." and the like, to follow the quoted path.
std::string FailureReason(int result, const BrevikVerifyReport& report);
// The layout line, its notes and the summary of a verified FILE, each line ending with a newline.
std::string SummaryText(const BrevikVerifyReport& report);
// The "layout" and "summary" members of a verified FILE's JSON object, without braces around them.
std::string SummaryJson(const BrevikVerifyReport& report);

// Verifies every FILE of `args` (a Command::Verify result of ParseArguments) in order, printing
// the report on `outFd` and, in text mode, the reason a FILE was not verified on `errFd`.
// Returns the exit status: kExitUsage when a FILE was not verified or the report could not be
// printed, else kExitFailing when a block failed, else kExitSound.
int RunVerify(const Arguments& args, int outFd, int errFd);

} // namespace vorn::verify

#endif
