// The advice for damaged blocks, as the blocks and the file number call for it.
#include "OracleAdvice.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vorn::advice {

void PrintTo(const Step& step, std::ostream* os) {
    *os << '"' << step.text << '"';
    for (const std::string& command : step.commands)
        *os << " + \"" << command << '"';
}

namespace {

const std::string kSelect = "SELECT owner, segment_name, segment_type, partition_name, block_id, "
                            "blocks FROM dba_extents WHERE file_id = ";
const std::string kReplace = "The file number is unknown: replace n below with the file# that "
                             "V$DATAFILE shows for this datafile.";
const std::string kWhole = "The datafile's header blocks are damaged, which block media "
                           "recovery cannot restore: restore and recover the whole datafile "
                           "from a backup with RMAN:";
const std::string kBlocks =
    "Restore the damaged blocks from a backup with RMAN block media recovery:";
const std::string kFind = "Find the objects that lost data (as a user who can read DBA_EXTENTS):";

TEST(OracleAdviceTest, StepsFollowTheBlocksAndTheFileNumber) {
    const struct {
        const char* what;
        std::uint32_t fileNumber;
        std::vector<std::uint64_t> blocks;
        std::string damaged;
        std::vector<Step> steps;
    } cases[] = {
        {"data blocks, runs folded",
         5,
         {7, 8, 30},
         "Damaged blocks of datafile 5: 7-8, 30",
         {{kBlocks, {"RECOVER DATAFILE 5 BLOCK 7, 8, 30;"}},
          {kFind,
           {kSelect + "5 AND ((block_id <= 8 AND block_id + blocks > 7) OR (block_id <= 30 AND "
                      "block_id + blocks > 30)) ORDER BY block_id;"}}}},
        {"header and data blocks of an unknown file",
         0,
         {1, 2},
         "Damaged blocks of datafile n: 1-2",
         {{kReplace, {}},
          {kWhole, {"RESTORE DATAFILE n;", "RECOVER DATAFILE n;"}},
          {kBlocks, {"RECOVER DATAFILE n BLOCK 2;"}},
          {kFind,
           {kSelect + "n AND ((block_id <= 2 AND block_id + blocks > 1)) ORDER BY block_id;"}}}},
        {"header blocks only: no block media recovery",
         12,
         {0, 1},
         "Damaged blocks of datafile 12: 0-1",
         {{kWhole, {"RESTORE DATAFILE 12;", "RECOVER DATAFILE 12;"}},
          {kFind,
           {kSelect + "12 AND ((block_id <= 1 AND block_id + blocks > 0)) ORDER BY block_id;"}}}},
        {"blocks far apart, numbers past 32 bits",
         1023,
         {3, 4294967296, 4294967297, 4294967299},
         "Damaged blocks of datafile 1023: 3, 4294967296-4294967297, 4294967299",
         {{kBlocks, {"RECOVER DATAFILE 1023 BLOCK 3, 4294967296, 4294967297, 4294967299;"}},
          {kFind,
           {kSelect + "1023 AND ((block_id <= 3 AND block_id + blocks > 3) OR (block_id <= "
                      "4294967297 AND block_id + blocks > 4294967296) OR (block_id <= "
                      "4294967299 AND block_id + blocks > 4294967299)) ORDER BY block_id;"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DamagedBlocksLine(c.fileNumber, c.blocks), c.damaged);
        EXPECT_EQ(NextSteps(c.fileNumber, c.blocks), c.steps);
    }
}

TEST(OracleAdviceTest, MissingBlocksTakeTheCountAsWritten) {
    EXPECT_EQ(MissingBlocksLine("1,024"), "1,024 blocks are missing at the end of the copy: the "
                                          "source is shorter than its header says.");
}

} // namespace
} // namespace vorn::advice
