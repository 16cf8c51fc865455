// BrevikRescue against a disk that fails like a real one (faultfs behind a loop block device):
// the map lists exactly the bad sectors, as GNU ddrescuelog reads it; a run stopped halfway and
// resumed gives the copy an uninterrupted run gives and reads nothing it had finished; a map that
// GNU ddrescue wrote is resumed; maps that do not fit are refused before anything is written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DatafileBuilder.h"
#include "EngineTestUtil.h"
#include "RescueMap.h"

namespace {

using namespace enginetest;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kSector = 512;

// Everything a run sent, and its report.
struct RescueRun {
    int result = -1;
    BrevikReport report{};
    std::vector<BrevikEvent> events; // texts dropped
    std::vector<std::string> errors;
    std::vector<std::string> logs;
    std::vector<std::uint64_t> failing; // blocks of the copy that failed the check
    std::vector<std::uint32_t> faults;  // the first fault of each
    int stopAfterProgress = -1;         // ask for a stop at this progress event (counted from 0)
    int progressSeen = 0;
    std::uint32_t stopAtPass = 0; // ask for a stop when this pass begins (a BREVIK_PASS_ value)
    std::vector<std::pair<std::uint32_t, std::uint32_t>> passes; // pass and round, as they began

    static int OnEvent(const BrevikEvent* event, void* user) {
        auto* run = static_cast<RescueRun*>(user);
        BrevikEvent copy = *event;
        copy.pszText = nullptr;
        run->events.push_back(copy);
        if (event->nKind == BREVIK_EVENT_ERROR)
            run->errors.emplace_back(event->pszText);
        if (event->nKind == BREVIK_EVENT_LOG)
            run->logs.emplace_back(event->pszText);
        if (event->nKind == BREVIK_EVENT_FAILING_BLOCK) {
            run->failing.push_back(event->pBlock->nBlock);
            run->faults.push_back(event->pBlock->aFaults[0].nFault);
        }
        if (event->nKind == BREVIK_EVENT_PASS) {
            run->passes.emplace_back(event->nPass, event->nRound);
            return event->nPass == run->stopAtPass;
        }
        if (event->nKind == BREVIK_EVENT_PROGRESS)
            return run->progressSeen++ == run->stopAfterProgress;
        return 0;
    }

    std::vector<ByteRange> Unreadable() const {
        std::vector<ByteRange> spans;
        for (const BrevikEvent& e : events)
            if (e.nKind == BREVIK_EVENT_UNREADABLE)
                spans.push_back({e.nOffset, e.nOffset + e.nLength});
        return spans;
    }
};

RescueRun Rescue(const std::string& source, const std::string& target, const std::string& map,
                 std::uint32_t flags, int stopAfterProgress = -1, std::uint32_t stopAtPass = 0) {
    RescueRun run;
    run.stopAfterProgress = stopAfterProgress;
    run.stopAtPass = stopAtPass;
    BrevikJob job{};
    job.cbSize = sizeof job;
    job.nFlags = flags;
    job.pszSource = source.c_str();
    job.pszTarget = target.c_str();
    job.pszMap = map.empty() ? nullptr : map.c_str();
    job.pfnEvent = &RescueRun::OnEvent;
    job.pUserData = &run;
    run.report.cbSize = sizeof run.report;
    run.result = BrevikRescue(&job, &run.report);
    EXPECT_EQ(run.result, run.report.nResult);
    return run;
}

// The source with `bad` zeroed and the header magic, as every copy must read.
std::vector<std::uint8_t> Damaged(std::vector<std::uint8_t> source,
                                  const std::vector<ByteRange>& bad) {
    for (const ByteRange& r : bad)
        std::fill(source.begin() + static_cast<std::ptrdiff_t>(r.start),
                  source.begin() + static_cast<std::ptrdiff_t>(r.end), 0);
    return WithMagic(std::move(source));
}

// Output of a command, or the reason it could not run, for the ddrescuelog checks.
std::string Capture(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return "popen failed";
    std::string out;
    char block[4096];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, pipe)) != 0)
        out.append(block, n);
    const int status = ::pclose(pipe);
    return status == 0 ? out : "exit status " + std::to_string(status) + ": " + out;
}

std::string missingDdrescue() {
    if (::system("command -v ddrescue >/dev/null && command -v ddrescuelog >/dev/null") != 0)
        return "GNU ddrescue and ddrescuelog are not installed (package gddrescue)";
    return {};
}

// A 9 MiB disk with bad sectors at the start, inside the second 4 MiB chunk and at its end,
// served by faultfs (logging every read) behind a read-only loop device.
class FailingDisk : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_IF_MISSING(missingFuse());
        SKIP_IF_MISSING(missingLoop());
        disk = patternBytes(kLength, 31);
        writeFile(dir / "disk.img", disk);
        faultfs.emplace(dir / "ff",
                        FaultFsOptions{dir / "disk.img", "disk.img", kBad, {}, dir / "reads.log"});
        loop.emplace(faultfs->filePath(), LoopDevice::Access::ReadOnly);
    }
    void TearDown() override {
        loop.reset();
        faultfs.reset();
    }
    // Sector numbers of kBad, as ddrescuelog lists them.
    static std::string BadSectorList() {
        std::string list;
        for (const ByteRange& r : kBad)
            for (std::uint64_t s = r.start / kSector; s < r.end / kSector; ++s)
                list += std::to_string(s) + "\n";
        return list;
    }

    static constexpr std::uint64_t kLength = 9 * kMiB;
    inline static const std::vector<ByteRange> kBad = {
        {1024, 1536}, {6 * kMiB + 4096, 6 * kMiB + 5120}, {kLength - kSector, kLength}};

    TempDir dir;
    std::vector<std::uint8_t> disk;
    std::optional<FaultFsMount> faultfs;
    std::optional<LoopDevice> loop;
};

TEST_F(FailingDisk, MapListsExactlyTheBadSectorsAsDdrescuelogReadsIt) {
    SKIP_IF_MISSING(missingDdrescue());
    const RescueRun run = Rescue(loop->path(), dir / "out.dbf", dir / "out.map", 0);
    ASSERT_EQ(run.result, BREVIK_DONE) << (run.errors.empty() ? "" : run.errors.front());
    EXPECT_EQ(readFile(dir / "out.dbf"), Damaged(disk, kBad));
    EXPECT_EQ(run.report.nSourceSize, kLength);
    EXPECT_EQ(run.report.nBytesFinished, kLength);
    EXPECT_EQ(run.report.nBytesUnreadable, 2048u);
    EXPECT_EQ(run.report.nUnreadableAreas, 3u);
    EXPECT_EQ(run.report.nBytesRead, kLength - 2048);
    EXPECT_EQ(run.report.bStopped, 0u);

    EXPECT_EQ(Capture("ddrescuelog -l- '" + dir / "out.map" + "'"), BadSectorList());
    const std::string summary = Capture("ddrescuelog -t '" + dir / "out.map" + "'");
    EXPECT_NE(summary.find("non-tried:        0 B"), std::string::npos) << summary;
    EXPECT_NE(summary.find("bad-sector:     2048 B,  in      3 area(s)"), std::string::npos)
        << summary;

    // The events named the same spans, in file order.
    std::vector<ByteRange> found = run.Unreadable();
    ASSERT_EQ(found.size(), kBad.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].start, kBad[i].start);
        EXPECT_EQ(found[i].end, kBad[i].end);
    }
}

TEST_F(FailingDisk, StoppedRunResumesToTheSameCopyAndReadsNothingFinished) {
    // Stop after the first 4 MiB chunk (progress events: at the start, then one per chunk).
    const RescueRun first = Rescue(loop->path(), dir / "out.dbf", dir / "out.map", 0, 1);
    ASSERT_EQ(first.result, BREVIK_STOPPED);
    EXPECT_EQ(first.report.bStopped, 1u);
    EXPECT_LT(first.report.nBytesFinished, kLength);
    EXPECT_GE(first.report.nBytesFinished, 4 * kMiB);

    // What the map calls finished when the second run begins.
    std::string text, error;
    BOOL missing = FALSE;
    ASSERT_TRUE(ReadMapFile(dir / "out.map", text, missing, error)) << error;
    CRescueMap map;
    ASSERT_TRUE(map.Parse(text, error)) << error;
    ASSERT_EQ(map.GetSize(), kLength);
    EXPECT_EQ(map.BytesWith('+') + map.BytesWith('-'), first.report.nBytesFinished);
    ASSERT_EQ(::truncate((dir / "reads.log").c_str(), 0), 0);

    const RescueRun second = Rescue(loop->path(), dir / "out.dbf", dir / "out.map", BREVIK_RESUME);
    ASSERT_EQ(second.result, BREVIK_DONE) << (second.errors.empty() ? "" : second.errors.front());
    EXPECT_EQ(readFile(dir / "out.dbf"), Damaged(disk, kBad));
    EXPECT_EQ(second.report.nBytesFinished, kLength);
    EXPECT_EQ(second.report.nBytesUnreadable, 2048u);
    ASSERT_FALSE(second.logs.empty());
    EXPECT_EQ(second.logs.front().rfind("Resuming from the map: ", 0), 0u) << second.logs.front();

    // Bad sectors are tried again; finished ones are never read.
    const std::vector<ReadRequest> reads = readFaultFsLog(dir / "reads.log");
    ASSERT_FALSE(reads.empty());
    for (const ReadRequest& read : reads) {
        for (const CRescueMap::Block& block : map.GetBlocks()) {
            if (block.cStatus != '+')
                continue;
            EXPECT_FALSE(read.offset < block.nPos + block.nSize &&
                         block.nPos < read.offset + read.size)
                << "read of " << read.size << " bytes at " << read.offset
                << " touches finished bytes at " << block.nPos;
        }
    }
}

TEST_F(FailingDisk, MapThatGnuDdrescueWroteIsResumed) {
    SKIP_IF_MISSING(missingDdrescue());
    // ddrescue copies the first 5 MiB without trimming or scraping the bad area there.
    const std::string command = "ddrescue -q -n -s 5MiB '" + loop->path() + "' '" +
                                dir / "out.dbf" + "' '" + dir / "out.map" + "'";
    ASSERT_EQ(::system(command.c_str()), 0) << command;
    const RescueRun run = Rescue(loop->path(), dir / "out.dbf", dir / "out.map", BREVIK_RESUME);
    ASSERT_EQ(run.result, BREVIK_DONE) << (run.errors.empty() ? "" : run.errors.front());
    EXPECT_EQ(readFile(dir / "out.dbf"), Damaged(disk, kBad));
    EXPECT_EQ(Capture("ddrescuelog -l- '" + dir / "out.map" + "'"), BadSectorList());
}

// A datafile of 8 KiB blocks on the failing disk, with unreadable sectors in blocks 3, 500 and
// 501 (one sector across their boundary) and in block 900, which was never formatted.
class FailingDatafile : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_IF_MISSING(missingFuse());
        SKIP_IF_MISSING(missingLoop());
        datafile::Spec spec;
        spec.blocks = 1024;
        spec.formatted = 800;
        spec.fileNumber = 12;
        source = datafile::Build(spec);
        writeFile(dir / "disk.img", source);
        faultfs.emplace(dir / "ff", FaultFsOptions{dir / "disk.img", "disk.img", kBad, {}, {}});
        loop.emplace(faultfs->filePath(), LoopDevice::Access::ReadOnly);
    }
    void TearDown() override {
        loop.reset();
        faultfs.reset();
    }
    void ExpectTheDamagedBlocks(const RescueRun& run) const {
        EXPECT_EQ(run.report.nOracleResult, BREVIK_VERIFY_FAILING);
        EXPECT_EQ(run.failing, (std::vector<std::uint64_t>{3, 500, 501, 900}));
        EXPECT_EQ(run.faults, std::vector<std::uint32_t>(4, BREVIK_FAULT_UNREADABLE));
        const BrevikVerifyReport& oracle = run.report.oracle;
        EXPECT_EQ(oracle.nBlockSize, 8192u);
        EXPECT_EQ(oracle.nBlockCount, 1024u);
        EXPECT_EQ(oracle.nFileNumber, 12u);
        EXPECT_EQ(oracle.nExamined, 1024u);
        EXPECT_EQ(oracle.nFailing, 4u);
        EXPECT_EQ(oracle.nUnreadable, 4u);
        EXPECT_EQ(oracle.nEmpty, 1024u - 800u - 1u);
        EXPECT_EQ(readFile(dir / "out.dbf"), Damaged(source, kBad));
    }

    static constexpr std::uint64_t kBlock = 8192;
    inline static const std::vector<ByteRange> kBad = {{3 * kBlock + 1024, 3 * kBlock + 1536},
                                                       {501 * kBlock - 512, 501 * kBlock + 512},
                                                       {900 * kBlock, 900 * kBlock + 512}};

    TempDir dir;
    std::vector<std::uint8_t> source;
    std::optional<FaultFsMount> faultfs;
    std::optional<LoopDevice> loop;
};

TEST_F(FailingDatafile, CopyNamesExactlyTheBlocksItsBadSectorsHit) {
    const RescueRun run = Rescue(loop->path(), dir / "out.dbf", "", 0);
    ASSERT_EQ(run.result, BREVIK_DONE);
    ExpectTheDamagedBlocks(run);
}

TEST_F(FailingDatafile, ResumedCopyIsCheckedWhole) {
    const RescueRun first = Rescue(loop->path(), dir / "out.dbf", dir / "out.map", 0, 1);
    ASSERT_EQ(first.result, BREVIK_STOPPED);
    EXPECT_EQ(first.report.nOracleResult, BREVIK_ORACLE_NOT_CHECKED);
    const RescueRun second = Rescue(loop->path(), dir / "out.dbf", dir / "out.map", BREVIK_RESUME);
    ASSERT_EQ(second.result, BREVIK_DONE);
    ExpectTheDamagedBlocks(second);
}

TEST(RescueTest, SourceThatIsNotADatafileIsCopiedWithoutACheck) {
    TempDir dir;
    const std::vector<std::uint8_t> source = patternBytes(300000, 5);
    writeFile(dir / "in.dbf", source);
    const RescueRun run = Rescue(dir / "in.dbf", dir / "out.dbf", "", 0);
    EXPECT_EQ(run.result, BREVIK_DONE);
    EXPECT_EQ(run.report.nOracleResult, BREVIK_VERIFY_NOT_DATAFILE);
    EXPECT_TRUE(run.failing.empty());
    EXPECT_EQ(readFile(dir / "out.dbf"), WithMagic(source));
}

TEST(RescueTest, MapsThatDoNotFitAreRefusedBeforeAnythingIsWritten) {
    const std::uint64_t length = 100000;
    const std::string header = "# current_pos  current_status  current_pass\n0x0 ? 1\n";
    const struct {
        const char* name;
        std::string map;
        bool targetExists;
        const char* reason;
    } cases[] = {
        {"another size", header + "0x0 0x1000 +\n", true,
         "it describes 4096 bytes, but the source has 100000"},
        {"malformed line", header + "0x0 0x186A0 plus\n", true,
         "line 3: not a block line \"pos size status\""},
        {"gap", header + "0x0 0x100 +\n0x200 0x18400 ?\n", true, "line 4: a gap before the block"},
        {"overlap", header + "0x0 0x100 +\n0x80 0x18620 ?\n", true,
         "line 4: the block overlaps the one before it"},
        {"no status line", "0x0 0x186A0 +\n", true, "line 1: not a status line"},
        {"target missing", header + "0x0 0x200 +\n0x200 0x184A0 ?\n", false,
         "the map says part of the copy is done, but the target does not exist"},
        {"target shorter", header + "0x0 0x10000 +\n0x10000 0x86A0 ?\n", true,
         "the target holds 11 bytes, but the map says 65536 are done"},
        // An empty map starts over, but not on a file that holds something.
        {"empty map", "", true,
         "it says nothing of the copy is done, but the target already holds 11 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "in.dbf", patternBytes(length, 7));
        const std::vector<std::uint8_t> old = {'o', 'l', 'd', ' ', 't', 'a',
                                               'r', 'g', 'e', 't', '\n'};
        if (c.targetExists)
            writeFile(dir / "out.dbf", old);
        const std::vector<std::uint8_t> mapBytes(c.map.begin(), c.map.end());
        writeFile(dir / "out.map", mapBytes);

        const RescueRun run =
            Rescue(dir / "in.dbf", dir / "out.dbf", dir / "out.map", BREVIK_RESUME);

        EXPECT_EQ(run.result, BREVIK_FAILED_MAP);
        ASSERT_EQ(run.errors.size(), 1u);
        EXPECT_NE(run.errors[0].find(c.reason), std::string::npos) << run.errors[0];
        EXPECT_EQ(run.errors[0].rfind("The map '" + dir / "out.map" + "' cannot be used: ", 0), 0u)
            << run.errors[0];
        EXPECT_EQ(run.report.nBytesWritten, 0u);
        EXPECT_EQ(readFile(dir / "out.map"), mapBytes);
        struct stat st {};
        if (c.targetExists)
            EXPECT_EQ(readFile(dir / "out.dbf"), old);
        else
            EXPECT_NE(::stat((dir / "out.dbf").c_str(), &st), 0);
    }
}

TEST(RescueTest, MapThatNamesTheSourceIsRefusedAndTheSourceKept) {
    TempDir dir;
    const std::vector<std::uint8_t> source = patternBytes(5000, 8);
    writeFile(dir / "in.dbf", source);
    for (const std::uint32_t flags : {0u, BREVIK_RESUME}) {
        const RescueRun run = Rescue(dir / "in.dbf", dir / "out.dbf", dir / "in.dbf", flags);
        EXPECT_EQ(run.result, BREVIK_FAILED_MAP);
        EXPECT_EQ(readFile(dir / "in.dbf"), source);
    }
}

void writeText(const std::string& path, const std::string& text) {
    writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A half-done rescue of a 512 KiB datafile that only its owner may read: the map says the first
// 256 KiB are finished, and the target holds them.
class HalfDoneResume : public ::testing::Test {
protected:
    void SetUp() override {
        datafile::Spec spec;
        spec.blocks = 64;
        spec.formatted = 64;
        source = datafile::Build(spec);
        writeFile(dir / "s.dbf", source);
        ASSERT_EQ(::chmod((dir / "s.dbf").c_str(), 0600), 0);
        std::vector<std::uint8_t> half = WithMagic(source);
        half.resize(kHalf);
        writeFile(dir / "t.dbf", half);
        writeText(dir / "m", kMap);
    }
    static constexpr std::uint64_t kHalf = 262144;
    inline static const std::string kMap = "0x40000 ? 1\n0x0 0x40000 +\n0x40000 0x40000 ?\n";
    TempDir dir;
    std::vector<std::uint8_t> source;
};

TEST_F(HalfDoneResume, MapNamedAsTheTargetIsRefusedWhetherOrNotItExists) {
    for (const std::string& map : {std::string("new.dbf"), dir / "t.dbf"}) {
        SCOPED_TRACE(map);
        const std::string target = map == "new.dbf" ? dir / "new.dbf" : map;
        // Named another way, from the folder itself.
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        const std::vector<std::uint8_t> before =
            ::access(target.c_str(), F_OK) == 0 ? readFile(target) : std::vector<std::uint8_t>{};
        const RescueRun run =
            Rescue(dir / "s.dbf", target, "./" + map.substr(map.rfind('/') + 1), BREVIK_RESUME);
        EXPECT_EQ(run.result, BREVIK_FAILED_MAP);
        if (before.empty())
            EXPECT_NE(::access(target.c_str(), F_OK), 0) << "nothing is created";
        else
            EXPECT_EQ(readFile(target), before);
        ASSERT_EQ(::chdir("/"), 0);
    }
}

TEST_F(HalfDoneResume, LinkAtTheTargetIsNotFollowed) {
    const std::vector<std::uint8_t> victim = patternBytes(kHalf, 3);
    writeFile(dir / "victim", victim);
    std::filesystem::remove(dir / "t.dbf");
    std::filesystem::create_symlink(dir / "victim", dir / "t.dbf");
    const RescueRun run = Rescue(dir / "s.dbf", dir / "t.dbf", dir / "m", BREVIK_RESUME);
    EXPECT_EQ(run.result, BREVIK_FAILED_TARGET);
    EXPECT_EQ(readFile(dir / "victim"), victim);
}

TEST_F(HalfDoneResume, ResumedTargetIsNarrowedAndCutToTheSource) {
    // Longer than the source, and readable by everyone.
    std::vector<std::uint8_t> longer = readFile(dir / "t.dbf");
    longer.resize(2 * source.size(), 0xEE);
    writeFile(dir / "t.dbf", longer);
    ASSERT_EQ(::chmod((dir / "t.dbf").c_str(), 0666), 0);
    const RescueRun run = Rescue(dir / "s.dbf", dir / "t.dbf", dir / "m", BREVIK_RESUME);
    ASSERT_EQ(run.result, BREVIK_DONE) << (run.errors.empty() ? "" : run.errors.front());
    EXPECT_EQ(readFile(dir / "t.dbf"), WithMagic(source));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "t.dbf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(HalfDoneResume, MapOfAnotherDatafileOfTheSameSizeIsRefused) {
    // The map a run of this datafile leaves names it.
    ASSERT_EQ(Rescue(dir / "s.dbf", dir / "a.dbf", dir / "a.map", 0, -1, BREVIK_PASS_COPY).result,
              BREVIK_STOPPED);
    std::string text, error;
    BOOL missing = FALSE;
    ASSERT_TRUE(ReadMapFile(dir / "a.map", text, missing, error)) << error;
    EXPECT_NE(text.find("\n# Source datafile: DBID "), std::string::npos) << text;
    EXPECT_NE(text.find(", file 9, creation SCN 0x"), std::string::npos) << text;

    // Another datafile of the same size, file 12, resumed into the same copy.
    datafile::Spec other;
    other.blocks = 64;
    other.formatted = 64;
    other.fileNumber = 12;
    writeFile(dir / "b.dbf", datafile::Build(other));
    const std::vector<std::uint8_t> copy = readFile(dir / "a.dbf");
    BrevikMapInfo info{};
    info.cbSize = sizeof info;
    EXPECT_EQ(BrevikReadMap((dir / "a.map").c_str(), (dir / "b.dbf").c_str(),
                            (dir / "a.dbf").c_str(), nullptr, nullptr, &info),
              BREVIK_MAP_REFUSED);
    EXPECT_NE(std::string(info.szReason).find("file 12, creation SCN"), std::string::npos)
        << info.szReason;
    const RescueRun run = Rescue(dir / "b.dbf", dir / "a.dbf", dir / "a.map", BREVIK_RESUME);
    EXPECT_EQ(run.result, BREVIK_FAILED_MAP);
    ASSERT_FALSE(run.errors.empty());
    EXPECT_NE(run.errors.front().find("file 9, creation SCN"), std::string::npos) << run.errors[0];
    EXPECT_NE(run.errors.front().find("file 12, creation SCN"), std::string::npos) << run.errors[0];
    EXPECT_EQ(readFile(dir / "a.dbf"), copy);
    // Its own source still resumes.
    EXPECT_EQ(Rescue(dir / "s.dbf", dir / "a.dbf", dir / "a.map", BREVIK_RESUME).result,
              BREVIK_DONE);
    EXPECT_EQ(readFile(dir / "a.dbf"), WithMagic(source));
}

TEST_F(HalfDoneResume, MapWithNothingDoneLeavesAnUnrelatedFileAlone) {
    writeText(dir / "m", "0x0 ? 1\n0x0 0x80000 ?\n");
    const std::vector<std::uint8_t> unrelated = patternBytes(1 << 20, 4);
    writeFile(dir / "t.dbf", unrelated);
    const RescueRun run = Rescue(dir / "s.dbf", dir / "t.dbf", dir / "m", BREVIK_RESUME);
    EXPECT_EQ(run.result, BREVIK_FAILED_MAP);
    ASSERT_FALSE(run.errors.empty());
    EXPECT_NE(run.errors.front().find("already holds 1048576 bytes"), std::string::npos)
        << run.errors.front();
    EXPECT_EQ(readFile(dir / "t.dbf"), unrelated);
}

TEST(RescueTest, BadJobsAreRefused) {
    TempDir dir;
    BrevikReport report{};
    report.cbSize = sizeof report;
    EXPECT_EQ(BrevikRescue(nullptr, &report), BREVIK_BAD_JOB);
    EXPECT_EQ(report.nResult, BREVIK_BAD_JOB);
    BrevikJob job{};
    const std::string in = dir / "in.dbf", out = dir / "out.dbf";
    job.pszSource = in.c_str();
    job.pszTarget = out.c_str();
    // Too short to hold the target's path.
    job.cbSize = offsetof(BrevikJob, pszTarget) + sizeof job.pszTarget - 1;
    EXPECT_EQ(BrevikRescue(&job, nullptr), BREVIK_BAD_JOB);
    // An older, shorter record is read as far as it goes: here the source is missing.
    job.cbSize = offsetof(BrevikJob, pszTarget) + sizeof job.pszTarget;
    EXPECT_EQ(BrevikRescue(&job, nullptr), BREVIK_FAILED_SOURCE);
    job.cbSize = sizeof job;
    job.pszTarget = nullptr;
    EXPECT_EQ(BrevikRescue(&job, nullptr), BREVIK_BAD_JOB);
}

TEST(RescueTest, RunWithoutAMapReportsWhatItFound) {
    SKIP_IF_MISSING(missingFuse());
    TempDir dir;
    const std::vector<std::uint8_t> source = patternBytes(3 * kMiB, 9);
    writeFile(dir / "backing.dbf", source);
    const std::vector<ByteRange> bad = {{2 * kMiB, 2 * kMiB + 1024}};
    RescueRun run;
    {
        FaultFsMount mount(dir / "mnt", {dir / "backing.dbf", "in.dbf", bad, {}, {}});
        run = Rescue(mount.filePath(), dir / "out.dbf", "", 0);
    }
    ASSERT_EQ(run.result, BREVIK_DONE);
    EXPECT_EQ(readFile(dir / "out.dbf"), Damaged(source, bad));
    EXPECT_EQ(run.report.nBytesUnreadable, 1024u);
    EXPECT_EQ(run.report.nUnreadableAreas, 1u);
    EXPECT_EQ(run.report.nBytesWritten, 3 * kMiB);
    ASSERT_EQ(run.logs, std::vector<std::string>{"Analyzing the source file ..."});
    // Progress counts up to the whole source.
    std::uint64_t last = 0;
    for (const BrevikEvent& e : run.events) {
        if (e.nKind != BREVIK_EVENT_PROGRESS)
            continue;
        EXPECT_GE(e.nDone, last);
        EXPECT_EQ(e.nTotal, 3 * kMiB);
        last = e.nDone;
    }
    EXPECT_EQ(last, 3 * kMiB);
}

// --- A drive that gets worse with every failed read -----------------------------------------

// A 4 MiB datafile of 8 KiB blocks on faultfs (direct I/O, every read logged): a dead area of 32
// blocks, bad sectors in two blocks, a weak sector that reads on the third try and one in the
// header blocks that reads on the second.
class DyingDrive : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_IF_MISSING(missingFuse());
        datafile::Spec spec;
        spec.blocks = kBlocks;
        spec.formatted = kBlocks;
        source = datafile::Build(spec);
        writeFile(dir / "disk.dbf", source);
        Mount();
    }
    void TearDown() override { faultfs.reset(); }

    // A fresh drive: weak sectors fail their count again.
    void Mount() {
        faultfs.reset();
        FaultFsOptions options{dir / "disk.dbf", "disk.dbf", kBad, {}, dir / "reads.log"};
        options.weak = {{kWeakHeader, 1}, {kWeak, 2}};
        faultfs.emplace(dir / "ff", options);
    }

    // Blocks that hold a sector that never reads.
    static bool Lost(std::uint64_t block) {
        return std::any_of(kBad.begin(), kBad.end(), [block](const ByteRange& r) {
            return r.start < (block + 1) * kBlock && block * kBlock < r.end;
        });
    }

    static constexpr std::uint64_t kBlock = 8192;
    static constexpr std::uint32_t kBlocks = 512;
    inline static const std::vector<ByteRange> kBad = {
        {100 * kBlock, 132 * kBlock},               // dead
        {200 * kBlock + 1536, 200 * kBlock + 2048}, // a bad sector
        {300 * kBlock, 300 * kBlock + 1024},        // two
        {kBlocks * kBlock - 512, kBlocks* kBlock}}; // the last sector
    static constexpr ByteRange kWeakHeader = {kBlock + 1024, kBlock + 1536};
    static constexpr ByteRange kWeak = {400 * kBlock + 2560, 400 * kBlock + 3072};

    TempDir dir;
    std::vector<std::uint8_t> source;
    std::optional<FaultFsMount> faultfs;
};

TEST_F(DyingDrive, GoodDataFirstWholeBlocksBeforeFragments) {
    const RescueRun run = Rescue(faultfs->filePath(), dir / "out.dbf", dir / "out.map", 0);
    ASSERT_EQ(run.result, BREVIK_DONE);
    EXPECT_EQ(readFile(dir / "out.dbf"), Damaged(source, kBad)) << "weak sectors are read";
    EXPECT_GT(run.report.nFailedReads, 0u);
    EXPECT_EQ(run.passes,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{BREVIK_PASS_HEADER, 1},
                                                                    {BREVIK_PASS_COPY, 1},
                                                                    {BREVIK_PASS_COPY, 2},
                                                                    {BREVIK_PASS_TRIM, 1},
                                                                    {BREVIK_PASS_SCRAPE, 1},
                                                                    {BREVIK_PASS_RETRY, 1},
                                                                    {BREVIK_PASS_LOST_BLOCKS, 1}}));
    std::uint64_t failed = 0;
    for (const BrevikPassFigures& pass : run.report.aPasses)
        failed += pass.nFailedReads;
    EXPECT_EQ(failed, run.report.nFailedReads);

    const std::vector<ReadRequest> reads = readFaultFsLog(dir / "reads.log");
    ASSERT_FALSE(reads.empty());
    auto covers = [](const ReadRequest& r, std::uint64_t start, std::uint64_t end) {
        return r.offset < end && start < r.offset + r.size;
    };
    // The header blocks (the weak sector in block 1 read on its second try) before anything
    // past the first 64 KiB.
    const auto firstPast = std::find_if(reads.begin(), reads.end(),
                                        [](const ReadRequest& r) { return r.offset >= 65536; });
    const auto lastHeader = std::find_if(reads.rbegin(), reads.rend(), [&](const ReadRequest& r) {
                                return covers(r, 0, 2 * kBlock);
                            }).base();
    EXPECT_LE(lastHeader, firstPast);
    EXPECT_EQ(reads.front().offset, 0u);

    // Until the last read of a block that can be whole, the dead area costs a few reads for
    // each of its blocks (not one or two for each sector), and once a sector of a block
    // failed on its own, no other sector of that block is read.
    std::size_t lastGood = 0;
    for (std::size_t i = 0; i < reads.size(); ++i)
        for (std::uint64_t b = reads[i].offset / kBlock;
             b * kBlock < reads[i].offset + reads[i].size; ++b)
            if (!reads[i].failed && !Lost(b))
                lastGood = i;
    std::size_t deadReads = 0;
    std::set<std::uint64_t> failedSectors;
    for (std::size_t i = 0; i <= lastGood; ++i) {
        const ReadRequest& r = reads[i];
        const std::uint64_t block = r.offset / kBlock;
        deadReads += covers(r, kBad[0].start, kBad[0].end);
        if (r.size > kSector || !Lost(block) || failedSectors.count(r.offset) != 0)
            continue; // a retry of a sector that failed is not another sector
        const auto lostBefore = failedSectors.lower_bound(block * kBlock);
        if (lostBefore != failedSectors.end() && *lostBefore < (block + 1) * kBlock)
            ADD_FAILURE() << "another sector of lost block " << block << " at request " << i
                          << ", before the last whole block (request " << lastGood << ")";
        if (r.failed)
            failedSectors.insert(r.offset);
    }
    EXPECT_LE(deadReads, 4u * 32) << "a few reads for each block, not for each sector";
}

// Where a pass leaves the map, as its status line says.
struct PassStop {
    const char* name;
    std::uint32_t pass;
    char status;
};

class DyingDriveStop : public DyingDrive, public ::testing::WithParamInterface<PassStop> {};

TEST_P(DyingDriveStop, StoppedInThePassResumesAndGnuDdrescueContinuesIt) {
    SKIP_IF_MISSING(missingDdrescue());
    const PassStop& c = GetParam();
    const RescueRun first =
        Rescue(faultfs->filePath(), dir / "out.dbf", dir / "out.map", 0, -1, c.pass);
    ASSERT_EQ(first.result, BREVIK_STOPPED);
    std::string text, error;
    BOOL missing = FALSE;
    ASSERT_TRUE(ReadMapFile(dir / "out.map", text, missing, error)) << error;
    CRescueMap map;
    ASSERT_TRUE(map.Parse(text, error)) << error;
    EXPECT_EQ(map.GetCurrentStatus(), c.status) << text;
    EXPECT_EQ(Capture("ddrescuelog -t '" + (dir / "out.map") + "' >/dev/null 2>&1 && echo ok"),
              "ok\n");
    std::filesystem::copy_file(dir / "out.dbf", dir / "peer.dbf");
    std::filesystem::copy_file(dir / "out.map", dir / "peer.map");

    // The engine continues its own map.
    const RescueRun second =
        Rescue(faultfs->filePath(), dir / "out.dbf", dir / "out.map", BREVIK_RESUME);
    ASSERT_EQ(second.result, BREVIK_DONE) << (second.errors.empty() ? "" : second.errors.front());
    EXPECT_EQ(readFile(dir / "out.dbf"), Damaged(source, kBad));
    EXPECT_EQ(second.report.nBytesUnreadable, 32 * kBlock + 2048);

    // So does GNU ddrescue, on a fresh drive; it gives up the weak sector unless it reads.
    Mount();
    EXPECT_EQ(Capture("ddrescue -q '" + faultfs->filePath() + "' '" + (dir / "peer.dbf") + "' '" +
                      (dir / "peer.map") + "' 2>&1 && echo ok"),
              "ok\n");
    std::vector<ByteRange> lost = kBad;
    lost.push_back(kWeak);
    std::vector<std::uint8_t> peer = readFile(dir / "peer.dbf");
    std::vector<std::uint8_t> expected = Damaged(source, lost);
    ASSERT_LE(peer.size(), expected.size());
    peer.resize(expected.size()); // ddrescue does not write the bad sectors at the end
    for (std::uint64_t i = kWeak.start; i < kWeak.end; ++i)
        peer[i] = expected[i]; // read or not, as the drive chose
    EXPECT_EQ(peer, expected);
}

INSTANTIATE_TEST_SUITE_P(Rescue, DyingDriveStop,
                         ::testing::Values(PassStop{"SecondCopyRound", BREVIK_PASS_COPY, '?'},
                                           PassStop{"Trim", BREVIK_PASS_TRIM, '*'},
                                           PassStop{"Scrape", BREVIK_PASS_SCRAPE, '/'},
                                           PassStop{"Retry", BREVIK_PASS_RETRY, '-'},
                                           PassStop{"LostBlocks", BREVIK_PASS_LOST_BLOCKS, '/'}),
                         [](const auto& info) { return std::string(info.param.name); });

// GNU ddrescue stopped in each of its phases; the engine takes over on a fresh drive.
TEST_F(DyingDrive, MapOfGnuDdrescueIsContinuedFromEachPhase) {
    SKIP_IF_MISSING(missingDdrescue());
    const struct {
        const char* name;
        const char* options;
        char left; // a status the map still holds
    } cases[] = {
        {"copying", "-s 1MiB", '?'},
        {"trimming", "-N -n", '*'},
        {"scraping", "-n", '/'},
        {"finished", "", '-'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mount();
        std::filesystem::remove(dir / "out.dbf");
        std::filesystem::remove(dir / "out.map");
        ASSERT_EQ(Capture(std::string("ddrescue -q ") + c.options + " '" + faultfs->filePath() +
                          "' '" + (dir / "out.dbf") + "' '" + (dir / "out.map") +
                          "' 2>&1 && echo ok"),
                  "ok\n");
        std::string text, error;
        BOOL missing = FALSE;
        ASSERT_TRUE(ReadMapFile(dir / "out.map", text, missing, error)) << error;
        CRescueMap map;
        ASSERT_TRUE(map.Parse(text, error)) << error;
        EXPECT_GT(map.BytesWith(c.left), 0u) << text;

        Mount();
        const RescueRun run =
            Rescue(faultfs->filePath(), dir / "out.dbf", dir / "out.map", BREVIK_RESUME);
        ASSERT_EQ(run.result, BREVIK_DONE) << (run.errors.empty() ? "" : run.errors.front());
        // The weak sector reads or not, as the fresh drive's count of its failures allows.
        std::vector<std::uint8_t> copy = readFile(dir / "out.dbf");
        const std::vector<std::uint8_t> expected = Damaged(source, kBad);
        ASSERT_EQ(copy.size(), expected.size());
        for (std::uint64_t i = kWeak.start; i < kWeak.end; ++i)
            if (copy[i] == 0)
                copy[i] = expected[i];
        EXPECT_EQ(copy, expected);
        EXPECT_EQ(Capture("ddrescuelog -t '" + (dir / "out.map") + "' >/dev/null 2>&1 && echo ok"),
                  "ok\n");
    }
}

} // namespace
