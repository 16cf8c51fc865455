// The words for the block check of a datafile, shared by vorn-recover and vorn-verify.
#include "BlockReport.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Each fault is built as {kind, 0, stored, expected}. The expected texts print addresses, tails
// and the magic as 8 lowercase hex digits, check values as 4 hex digits, and sizes and counts in
// decimal. The marked-corrupt text ignores its values.
TEST(BlockReportTest, FaultTexts) {
    const std::pair<BrevikBlockFault, std::string> cases[] = {
        {{BREVIK_FAULT_UNREADABLE, 0, 512, 8192},
         "damaged by unreadable sectors: 512 of 8192 bytes unreadable"},
        {{BREVIK_FAULT_ADDRESS, 0, 0x01C00006, 0x01C00005},
         "address mismatch: stored 0x01c00006, expected 0x01c00005"},
        {{BREVIK_FAULT_TAIL, 0, 0x12340601, 0xFFB40601},
         "tail mismatch: stored 0x12340601, expected 0xffb40601"},
        {{BREVIK_FAULT_CHECK_VALUE, 0, 0x1A, 0x3C4D},
         "check value mismatch: stored 0x001a, expected 0x3c4d"},
        {{BREVIK_FAULT_MARKED_CORRUPT, 0, 0xFF, 0}, "marked corrupt"},
        {{BREVIK_FAULT_HEADER_MAGIC, 0, 0, 0x7A7B7C7D},
         "file header magic mismatch: stored 0x00000000, expected 0x7a7b7c7d"},
        {{BREVIK_FAULT_HEADER_BLOCK_SIZE, 0, 1000, 8192},
         "file header block size mismatch: stored 1000, expected 8192"},
        {{BREVIK_FAULT_HEADER_BLOCK_COUNT, 0, 12, 47},
         "file header block count mismatch: stored 12, expected 47"},
    };
    for (const auto& [fault, text] : cases)
        EXPECT_EQ(FaultText(fault), text);
}

// Several faults share one line after "Block N failed: ", joined by "; " and ended by a newline.
// The JSON form gives the same values in decimal: 0x00110601 becomes 1115649.
TEST(BlockReportTest, BlockWithSeveralFaults) {
    BrevikFailingBlock block{};
    block.nBlock = 600;
    block.nFaultCount = 2;
    block.aFaults[0] = {BREVIK_FAULT_UNREADABLE, 0, 1024, 8192};
    block.aFaults[1] = {BREVIK_FAULT_TAIL, 0, 0, 0x00110601};
    EXPECT_EQ(BlockLine(block), "Block 600 failed: damaged by unreadable sectors: 1024 of 8192 "
                                "bytes unreadable; tail mismatch: stored 0x00000000, expected "
                                "0x00110601\n");
    EXPECT_EQ(BlockJson(block), "{\"block\":600,\"faults\":[{\"fault\":\"unreadable\",\"stored\":"
                                "1024,\"expected\":8192},{\"fault\":\"tail\",\"stored\":0,"
                                "\"expected\":1115649}]}");
}

// The decimal comes first, then wrap.base in hex: 2 * 4294967296 + 0x00E9FFB4 (15335348) =
// 8605269940.
TEST(BlockReportTest, ScnText) {
    EXPECT_EQ(ScnText(0x0002'00E9FFB4), "8605269940 (0x0002.00e9ffb4)");
}

} // namespace
} // namespace vorn
