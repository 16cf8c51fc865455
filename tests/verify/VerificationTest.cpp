// The texts of vorn-verify's report.
#include "Verification.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace vorn::verify {
namespace {

// Each reason is built from the verify report's fields. The length goes into the too-short text,
// nOsError goes through the system's error text, and nFileType is named.
TEST(VerificationTest, FailureReasons) {
    BrevikVerifyReport report{};
    report.nFileLength = 2000;
    // 2000 bytes is below the 2048-byte smallest block, so this is the too-short case.
    EXPECT_EQ(FailureReason(BREVIK_VERIFY_TOO_SHORT, report),
              "is not an Oracle datafile: it holds 2000 bytes, less than the smallest block "
              "(2048 bytes)");
    report.nOsError = ENOENT;
    EXPECT_EQ(FailureReason(BREVIK_VERIFY_OPEN_FAILED, report),
              "cannot be opened: No such file or directory");
    report.nFileType = S_IFIFO;
    EXPECT_EQ(FailureReason(BREVIK_VERIFY_NOT_A_FILE, report),
              "is a FIFO; only a regular file or a block device can be verified");
}

} // namespace
} // namespace vorn::verify
