// One run of vorn-verify: each FILE through BrevikVerifyDatafile, its report as text or JSON, and
// the exit status.
#ifndef VORN_VERIFY_VERIFICATION_H
#define VORN_VERIFY_VERIFICATION_H

#include "BlockReport.h"
#include "BrevikVerify.h"
#include "VerifyArguments.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::verify {

// Why a FILE was not verified, for a result other than BREVIK_VERIFY_SOUND and _FAILING:
// "is not an Oracle datafile: ..." and the like, to follow the quoted path.
std::string FailureReason(int result, const BrevikVerifyReport& report);
// Verifies every FILE of `args` (a Command::Verify result of ParseArguments) in order, printing
// the report on `outFd` and, in text mode, the reason a FILE was not verified on `errFd`.
// Returns the exit status: kExitUsage when a FILE was not verified or the report could not be
// printed, else kExitFailing when a block failed, else kExitSound.
int RunVerify(const Arguments& args, int outFd, int errFd);

} // namespace vorn::verify

#endif
