// The rescue interface as a C program calls it: failures that say which file failed and why,
// texts that are UTF-8 whatever the paths hold, records of older, shorter layouts, the map
// reader's verdicts, the version and the result texts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "Brevik.h"
#include "CallerInC.h"
#include "TestSupport.h"

namespace {

using namespace testsupport;

// Checks only the shape of each sequence: the lead byte gives its length (below 0x80 one, 0xE0 to
// 0xEF three, 0xF0 and above four, the rest two), a lead from 0x80 to 0xC1 or above 0xF4 fails,
// and each following byte must be 10xxxxxx and lie inside the text. For "caf\xE9.dbf" the lead
// 0xE9 asks for three bytes, but '.' (0x2E) has top bits 00, so the text fails.
bool IsUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (lead >= 0x80 && (lead < 0xC2 || lead > 0xF4))
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// Each target must be refused with the target named as the failed file and the errno of the failed
// create. The report must count one error and one advice, and its first error must begin with the
// fixed Error 4 text. The third target is one name of 300 characters, longer than the 255-byte
// name limit of common filesystems.
TEST(RescueInterfaceTest, TargetsThatCannotBeMadeSayWhyAndWhichFile) {
    TempDir dir;
    // A readable 100000-byte source, so only the target can be at fault.
    writeFile(dir / "in.dbf", patternBytes(100000, 1));
    const std::string folder = dir.makeDir("folder");
    const struct {
        const char* name;
        std::string target;
        int osError;
    } cases[] = {
        {"missing folder", dir / "none/out.dbf", ENOENT},
        {"folder", folder, EISDIR},
        {"path over the limit", dir / std::string(300, 'a'), ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Value-initialised, so any field the call does not write reads as zero.
        CallerRun run{};
        EXPECT_EQ(
            CallerRescue((dir / "in.dbf").c_str(), c.target.c_str(), sizeof(BrevikReport), &run),
            BREVIK_FAILED_TARGET);
        EXPECT_EQ(run.nFailedFile, static_cast<uint32_t>(BREVIK_FILE_TARGET));
        EXPECT_EQ(run.nOsError, c.osError);
        EXPECT_EQ(run.nErrors, 1);
        EXPECT_EQ(run.nAdvice, 1);
        // rfind from position 0 can only match at the start, so this checks a prefix and leaves
        // the rest of the message free.
        EXPECT_EQ(
            std::string(run.szFirstError).rfind("Error 4: Cannot create the recovered file. ", 0),
            0u)
            << run.szFirstError;
    }
}

// The source path holds the byte 0xE9, which is not UTF-8 on its own, yet the error text must
// still be UTF-8 and show that byte escaped.
TEST(RescueInterfaceTest, TextsAreUtf8AndOlderRecordsAreFilledAsFarAsTheyGo) {
    TempDir dir;
    const std::string missing = dir / "caf\xE9.dbf";
    CallerRun run{};
    // A report of the layout before the pass figures: filled up to its end, nothing after it.
    EXPECT_EQ(CallerRescue(missing.c_str(), (dir / "out.dbf").c_str(),
                           offsetof(BrevikReport, nFailedReads), &run),
              BREVIK_FAILED_SOURCE);
    EXPECT_TRUE(run.bTailUntouched);
    const std::string error = run.szFirstError;
    EXPECT_TRUE(IsUtf8(error)) << error;
    // The escape in the text is the four characters backslash, x, E, 9, which the C++ literal
    // writes with a doubled backslash.
    EXPECT_NE(error.find("caf\\xE9.dbf"), std::string::npos) << error;

    CallerRun full{};
    // With the full report size, the same failure also names the source as the failed file and
    // keeps ENOENT from the missing path.
    CallerRescue(missing.c_str(), (dir / "out.dbf").c_str(), sizeof(BrevikReport), &full);
    EXPECT_EQ(full.nFailedFile, static_cast<uint32_t>(BREVIK_FILE_SOURCE));
    EXPECT_EQ(full.nOsError, ENOENT);

    // A job of an older layout runs; what lies past it in the caller's memory is not read.
    writeFile(dir / "in.dbf", patternBytes(5000, 2));
    // The old job must still yield a whole copy, 5000 bytes in and 5000 out.
    EXPECT_EQ(CallerRescueWithOldJob((dir / "in.dbf").c_str(), (dir / "old.dbf").c_str()),
              BREVIK_DONE);
    EXPECT_EQ(readFile(dir / "old.dbf").size(), 5000u);
}

// The source is 0x80000 bytes and t.dbf holds its first 0x40000 (262144). half.map marks that half
// done and the rest non-tried, none.map marks everything non-tried, and other.map describes only
// 0x1000 (4096) bytes. Each verdict therefore weighs the map against the source size and against
// what the target already holds.
TEST(RescueInterfaceTest, MapReaderGivesTheVerdictARunWould) {
    TempDir dir;
    const std::vector<std::uint8_t> source = patternBytes(0x80000, 3);
    writeFile(dir / "s.dbf", source);
    std::vector<std::uint8_t> half(source.begin(), source.begin() + 0x40000);
    writeFile(dir / "t.dbf", half);
    auto text = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    writeFile(dir / "half.map", text("0x40000 ? 1\n0x0 0x40000 +\n0x40000 0x40000 ?\n"));
    writeFile(dir / "none.map", text("0x0 ? 1\n0x0 0x80000 ?\n"));
    writeFile(dir / "other.map", text("0x0 ? 1\n0x0 0x1000 +\n"));
    ASSERT_EQ(::mkfifo((dir / "fifo.map").c_str(), 0600), 0);
    const std::string s = dir / "s.dbf", t = dir / "t.dbf", fresh = dir / "fresh.dbf";
    const struct {
        const char* name;
        std::string map;
        std::string target;
        int verdict;
        const char* reason;
    } cases[] = {
        {"missing", dir / "missing.map", t, BREVIK_MAP_NEW, ""},
        {"half done", dir / "half.map", t, BREVIK_MAP_RESUMES, ""},
        {"half done, target missing", dir / "half.map", fresh, BREVIK_MAP_REFUSED,
         "the target does not exist"},
        {"nothing done, new target", dir / "none.map", fresh, BREVIK_MAP_NEW, ""},
        {"nothing done over data", dir / "none.map", t, BREVIK_MAP_REFUSED,
         "the target already holds 262144 bytes"},
        {"another size", dir / "other.map", t, BREVIK_MAP_REFUSED, "it describes 4096 bytes"},
        {"a FIFO", dir / "fifo.map", t, BREVIK_MAP_REFUSED, "not a regular file"},
        {"the target itself", t, t, BREVIK_MAP_REFUSED, "the source or the target itself"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char reason[1024];
        EXPECT_EQ(CallerReadMap(c.map.c_str(), s.c_str(), c.target.c_str(), reason, sizeof reason),
                  c.verdict);
        // find of an empty reason returns 0, so cases with no reason check only the verdict.
        EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << reason;
    }
}

TEST(RescueInterfaceTest, SpanEventsDrawTheMapTheRunSaves) {
    TempDir dir;
    const std::vector<std::uint8_t> source = patternBytes(0x80000, 5);
    writeFile(dir / "s.dbf", source);
    writeFile(dir / "t.dbf", std::vector<std::uint8_t>(source.begin(), source.begin() + 0x40000));
    auto text = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    // Units of 64 KiB: eight of them.
    const struct {
        const char* name;
        const char* map; // null: a fresh run
        const char* first;
    } cases[] = {
        {"fresh", nullptr, "????????"},
        {"resumed", "0x40000 ? 1\n0x0 0x40000 +\n0x40000 0x40000 ?\n", "++++????"},
        {"resumed with a bad sector",
         "0x40000 ? 1\n0x0 0x10000 +\n0x10000 0x10000 -\n"
         "0x20000 0x20000 +\n0x40000 0x40000 ?\n",
         "+-++????"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string map = dir / "run.map";
        // Each case writes or removes run.map first, so no case starts from the map the one before
        // it saved.
        if (c.map)
            writeFile(map, text(c.map));
        else
            ::unlink(map.c_str());
        // Eight unit characters and the terminating NUL.
        char first[9], last[9], saved[9];
        EXPECT_EQ(CallerRescueSpans((dir / "s.dbf").c_str(), (dir / "t.dbf").c_str(), map.c_str(),
                                    c.map != nullptr, 0x10000, 8, first, last),
                  BREVIK_DONE);
        EXPECT_STREQ(first, c.first);
        EXPECT_EQ(CallerReadMapSpans(map.c_str(), 0x10000, 8, saved), BREVIK_MAP_RESUMES);
        EXPECT_STREQ(last, saved);
        // A finished run leaves no unit non-tried ('?') or undrawn ('.').
        EXPECT_EQ(std::string(last).find_first_of("?."), std::string::npos) << last;
    }
    char drawn[9];
    EXPECT_EQ(CallerReadMapSpans((dir / "missing.map").c_str(), 0x10000, 8, drawn), BREVIK_MAP_NEW);
    // With no map at all, every unit is drawn as '.'.
    EXPECT_STREQ(drawn, "........");
}

TEST(RescueInterfaceTest, VersionAndResultTexts) {
    EXPECT_STREQ(CallerVersion(), PROJECT_VERSION_TEXT);
    for (int result = BREVIK_DONE; result <= BREVIK_BAD_JOB; ++result)
        EXPECT_STRNE(CallerResultText(result), "unknown result") << result;
    // 99 lies outside the result codes and gets the fallback text; the loop above takes the codes
    // from BREVIK_DONE to BREVIK_BAD_JOB to be consecutive.
    EXPECT_STREQ(CallerResultText(99), "unknown result");
}

} // namespace
