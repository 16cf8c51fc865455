// One recovery pass, end to end through the masked entry point, on real files.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include <gtest/gtest.h>

#include "DBFFile5.h"
#include "EngineTestUtil.h"
#include "afx/AfxString.h"

using namespace enginetest;

namespace {

// Copy chunk size in bytes (4 MiB) that the expected progress sequences are worked out from: after
// the 32-byte header, each full chunk copied sends one PROGRESS message.
constexpr std::size_t CHUNK = 4194304;

// One size case: the source length and the exact message sequence one pass must send for it.
struct SequenceCase {
    const char* name;
    std::size_t sourceSize;
    std::string expected; // Recorder::Summary of the whole call
};

class PassSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

// A successful pass returns 1, sends the source path and the "Analyzing" log text, and writes a
// copy that equals the source with the magic applied.
TEST_P(PassSequenceTest, CopiesWithTheMagicAndReportsInOrder) {
    const SequenceCase& c = GetParam();
    TempDir dir;
    const auto data = patternBytes(c.sourceSize, 1);
    writeFile(dir / "in.dbf", data);
    Recorder rec;

    const int result = CallEngine(dir / "in.dbf", dir / "out.dbf", &rec);

    EXPECT_EQ(result, 1);
    EXPECT_EQ(rec.Summary(), c.expected);
    EXPECT_EQ(rec.TextOf(MSG_SOURCE_FILE), toUtf16(dir / "in.dbf"));
    EXPECT_EQ(rec.TextOf(MSG_LOG_TEXT), u"Analyzing the source file ...");
    EXPECT_EQ(readFile(dir / "out.dbf"), WithMagic(data));
}

// TenMiB sends PROGRESS 40 after 32 + 4194304 bytes (4194336 * 100 / 10485760 = 40.0003) and 80
// after the second chunk; OneChunk has only 4194272 bytes after the header, so no chunk completes
// and no middle progress is sent; sources shorter than the header still produce a 32-byte copy.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PassSequenceTest,
    ::testing::Values(
        SequenceCase{"TenMiB", 10485760,
                     "PROGRESS 0, SOURCE, LOG, PROGRESS 40, PROGRESS 80, SIZE 10485760, "
                     "PROGRESS 100"},
        SequenceCase{"Empty", 0, "PROGRESS 0, SOURCE, LOG, SIZE 32, PROGRESS 100"},
        SequenceCase{"ShorterThanTheHeader", 10, "PROGRESS 0, SOURCE, LOG, SIZE 32, PROGRESS 100"},
        SequenceCase{"HeaderPlusOneChunk", 32 + CHUNK,
                     "PROGRESS 0, SOURCE, LOG, PROGRESS 100, SIZE 4194336, PROGRESS 100"},
        SequenceCase{"OneChunk", CHUNK, "PROGRESS 0, SOURCE, LOG, SIZE 4194304, PROGRESS 100"}),
    [](const auto& info) { return std::string(info.param.name); });

// The loop runs twice on the same buffer. The first pass writes the magic into the source. The
// second overwrites offsets 28 to 31 so the magic is missing there.
TEST(PassTest, CopyDiffersFromTheSourceOnlyInTheMagic) {
    TempDir dir;
    auto data = patternBytes(300000, 7);
    for (const bool alreadyMagic : {true, false}) {
        SCOPED_TRACE(alreadyMagic ? "magic present" : "magic missing");
        if (alreadyMagic) {
            data = WithMagic(data);
        } else {
            // Replaces the magic written in the first iteration, so this source differs from its
            // copy only at offsets 28 to 31.
            data[28] = 0, data[29] = 1, data[30] = 2, data[31] = 3;
        }
        writeFile(dir / "in.dbf", data);
        ASSERT_EQ(CallEngine(dir / "in.dbf", dir / "out.dbf", nullptr), 1);
        const auto out = readFile(dir / "out.dbf");
        ASSERT_EQ(out.size(), data.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            // The magic occupies offsets 28 through 31. Those bytes are compared only when the
            // source already held the magic.
            const bool magicByte = i >= 28 && i < 32;
            if (alreadyMagic || !magicByte) {
                ASSERT_EQ(out[i], data[i]) << "at " << i;
            }
        }
        EXPECT_EQ(out, WithMagic(data));
    }
}

// A missing source returns 0 and sends the same text as both LOGERROR and SHOWERROR. It sends SIZE
// 0 and no "Analyzing" log.
TEST(PassTest, SourceThatCannotBeOpened) {
    TempDir dir;
    Recorder rec;
    const std::string missing = dir / "missing.dbf";

    EXPECT_EQ(CallEngine(missing, dir / "out.dbf", &rec), 0);

    EXPECT_EQ(rec.Summary(), "PROGRESS 0, SOURCE, LOGERROR, SHOWERROR, SIZE 0, PROGRESS 100");
    const std::u16string text =
        u"Error 1: Cannot open the file to be repaired. " + toUtf16(missing) + u" was not found.";
    EXPECT_EQ(rec.TextOf(MSG_LOG_ERROR), text);
    EXPECT_EQ(rec.TextOf(MSG_SHOW_ERROR), text);
    // access() returns nonzero when the path does not exist, so no empty destination is left
    // behind.
    EXPECT_NE(::access((dir / "out.dbf").c_str(), F_OK), 0) << "nothing is created";
}

// A folder given as the source gives the "Access ... was denied" text instead of "was not found".
TEST(PassTest, SourceThatIsAFolderIsRefused) {
    TempDir dir;
    Recorder rec;
    EXPECT_EQ(CallEngine(dir.path(), dir / "out.dbf", &rec), 0);
    EXPECT_EQ(rec.TextOf(MSG_LOG_ERROR),
              u"Error 1: Cannot open the file to be repaired. Access to " + toUtf16(dir.path()) +
                  u" was denied.");
}

TEST(PassTest, DestinationThatCannotBeCreatedSendsNoError) {
    TempDir dir;
    writeFile(dir / "in.dbf", patternBytes(1000, 1));
    // A missing parent folder, an existing folder and an empty path. Each fails before the
    // "Analyzing" log, with no error message and SIZE 0.
    for (const std::string& dest : {dir / "no/such/folder/out.dbf", dir.path(), std::string()}) {
        SCOPED_TRACE(dest);
        Recorder rec;
        EXPECT_EQ(CallEngine(dir / "in.dbf", dest, &rec), 0);
        EXPECT_EQ(rec.Summary(), "PROGRESS 0, SOURCE, SIZE 0, PROGRESS 100");
    }
}

// The same path, a path through "..", a hard link and a symbolic link all name the source. The
// pass must refuse each one and leave the source intact.
TEST(PassTest, DestinationThatIsTheSourceLeavesItUntouched) {
    TempDir dir;
    // The source is longer than one chunk, so any overwrite past the first chunk would show in the
    // comparison.
    const auto data = patternBytes(CHUNK + 12345, 3);
    const std::string source = dir / "in.dbf";
    writeFile(source, data);
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    ASSERT_EQ(::link(source.c_str(), (dir / "hard.dbf").c_str()), 0);
    ASSERT_EQ(::symlink(source.c_str(), (dir / "soft.dbf").c_str()), 0);

    for (const std::string& dest :
         {source, dir / "sub/../in.dbf", dir / "hard.dbf", dir / "soft.dbf"}) {
        SCOPED_TRACE(dest);
        Recorder rec;
        EXPECT_EQ(CallEngine(source, dest, &rec), 0);
        EXPECT_EQ(rec.Summary(), "PROGRESS 0, SOURCE, SIZE 0, PROGRESS 100");
        EXPECT_EQ(readFile(source), data);
    }
}

TEST(PassTest, ExistingDestinationIsTruncatedAndOverwritten) {
    TempDir dir;
    const auto data = patternBytes(5000, 2);
    writeFile(dir / "in.dbf", data);
    // The existing destination is 8 MiB, larger than the 5000-byte source, so the comparison also
    // checks that the file was truncated.
    writeFile(dir / "out.dbf", patternBytes(CHUNK * 2, 9));
    ASSERT_EQ(CallEngine(dir / "in.dbf", dir / "out.dbf", nullptr), 1);
    EXPECT_EQ(readFile(dir / "out.dbf"), WithMagic(data));
}

// The plain run is the baseline. Neither the callback's return value nor the two reserved words
// may change the messages or the copy.
TEST(PassTest, CallbackDetailsDoNotChangeThePass) {
    TempDir dir;
    const auto data = patternBytes(2 * CHUNK + 100, 4);
    writeFile(dir / "in.dbf", data);
    Recorder plain;
    ASSERT_EQ(CallEngine(dir / "in.dbf", dir / "plain.dbf", &plain), 1);

    struct Variant {
        const char* name;
        intptr_t callbackResult;
        uintptr_t reserved1, reserved2;
    };
    for (const Variant& v :
         {Variant{"callback answers -1", -1, 0, 0}, Variant{"callback answers 12345", 12345, 0, 0},
          Variant{"reserved words set", 0, ~uintptr_t{0}, 0xDEADBEEF}}) {
        SCOPED_TRACE(v.name);
        Recorder rec;
        // Sets the value Recorder::Callback hands back to the engine for each message.
        rec.result = v.callbackResult;
        ASSERT_EQ(CallEngine(dir / "in.dbf", dir / "out.dbf", &rec, v.reserved1, v.reserved2), 1);
        EXPECT_EQ(rec.Summary(), plain.Summary());
        EXPECT_EQ(readFile(dir / "out.dbf"), WithMagic(data));
    }
}

// Checks that passing no callback, and the two-argument ProcessDBFFile entry, give the same copy.
// ProcessDBFFile returns 0 for a missing source and for null paths.
TEST(PassTest, WithoutACallbackThePassIsTheSame) {
    TempDir dir;
    const auto data = patternBytes(CHUNK + 7, 5);
    writeFile(dir / "in.dbf", data);
    EXPECT_EQ(CallEngine(dir / "in.dbf", dir / "a.dbf", nullptr), 1);
    const std::u16string src = toUtf16(dir / "in.dbf"), dst = toUtf16(dir / "b.dbf");
    EXPECT_EQ(ProcessDBFFile(src.c_str(), dst.c_str()), 1);
    EXPECT_EQ(readFile(dir / "a.dbf"), WithMagic(data));
    EXPECT_EQ(readFile(dir / "b.dbf"), WithMagic(data));
    const std::u16string missing = toUtf16(dir / "missing.dbf");
    EXPECT_EQ(ProcessDBFFile(missing.c_str(), dst.c_str()), 0);
    EXPECT_EQ(ProcessDBFFile(nullptr, nullptr), 0);
}

// BrevikMaskParams transforms the record before the call. ProcessDBFFileEx must read it without
// writing to it, checked byte for byte against a copy.
TEST(PassTest, CallersRecordIsLeftMasked) {
    TempDir dir;
    writeFile(dir / "in.dbf", patternBytes(100, 1));
    const std::u16string src = toUtf16(dir / "in.dbf"), dst = toUtf16(dir / "out.dbf");
    Recorder rec;
    ProcessParams params{
        src.c_str(), 1, 2, dst.c_str(), &Recorder::Callback, reinterpret_cast<uintptr_t>(&rec)};
    BrevikMaskParams(&params);
    ProcessParams before;
    std::memcpy(&before, &params, sizeof params);

    EXPECT_EQ(ProcessDBFFileEx(&params), 1);

    EXPECT_EQ(std::memcmp(&before, &params, sizeof params), 0);
    // A 100-byte source sends five messages: PROGRESS 0, SOURCE, LOG, SIZE, PROGRESS 100.
    EXPECT_EQ(rec.messages.size(), 5u);
    EXPECT_EQ(ProcessDBFFileEx(nullptr), 0);
}

// A source path of exactly 260 characters is refused with the "incorrect path" text.
TEST(PassTest, SourcePathOfMaxPathIsABadPath) {
    TempDir dir;
    std::string path = dir.path() + "/";
    // Pads with 'x' so the full path is 260 characters, whatever the temporary folder's length.
    path.append(260 - path.size(), 'x');
    ASSERT_EQ(path.size(), 260u);
    Recorder rec;
    EXPECT_EQ(CallEngine(path, dir / "out.dbf", &rec), 0);
    EXPECT_EQ(rec.TextOf(MSG_SHOW_ERROR), u"Error 1: Cannot open the file to be repaired. " +
                                              toUtf16(path) + u" contains an incorrect path.");
}

// Seams that make the source's reads misbehave the way a dying disk or a
// failing allocation would.
class ThrowingIo : public CFileIo {
public:
    explicit ThrowingIo(int kind) : m_kind(kind) {}
    // Reads below offset 65536 go to the real file, so the header blocks are copied before the
    // failure. Kind 0 raises bad_alloc, kind 1 a hardware I/O CFileException, and any other kind a
    // plain int.
    long long ReadAt(int fd, void* buffer, std::size_t count, long long offset,
                     BOOL bDropBehind) override {
        if (offset >= 65536) {
            if (m_kind == 0)
                throw std::bad_alloc();
            if (m_kind == 1)
                throw CFileException(CFileException::hardIO, EIO, u"/dev/dying");
            throw 42;
        }
        return CFileIo::ReadAt(fd, buffer, count, offset, bDropBehind);
    }

private:
    int m_kind;
};

// Every read fails with EIO and returns -1, as a source that cannot be read at all would.
class DeadIo : public CFileIo {
public:
    long long ReadAt(int, void*, std::size_t, long long, BOOL) override {
        errno = EIO;
        return -1;
    }
};

// Each exception kind becomes its own error text. Repair still returns TRUE, and the SIZE reported
// is only the 65536 bytes already written.
TEST(PassTest, ExceptionsInTheCopyBecomeTheirErrorTexts) {
    const struct {
        int kind;
        std::u16string text;
    } cases[] = {
        {0, u"Error 2: General error. Out of memory."},
        {1, u"Error 2: General error. Encountered a hardware I/O error while accessing "
            u"/dev/dying."},
        {2, u"Error 3: Unknown error in whole recovery process."},
    };
    TempDir dir;
    writeFile(dir / "in.dbf", patternBytes(CHUNK * 2, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        ThrowingIo io(c.kind);
        Recorder rec;
        const CCommunicator comm(&Recorder::Callback, reinterpret_cast<uintptr_t>(&rec));
        // The pass is built directly on the communicator and the failing I/O, bypassing the
        // exported entry point.
        CDBFFile5 pass(&comm, io);
        EXPECT_EQ(pass.Repair(toUtf16(dir / "in.dbf"), toUtf16(dir / "out.dbf")), TRUE);
        // The header blocks (read in one 64 KiB read) were written before the copy failed.
        EXPECT_EQ(rec.Summary(), "PROGRESS 0, SOURCE, LOG, LOGERROR, SHOWERROR, SIZE 65536, "
                                 "PROGRESS 100");
        EXPECT_EQ(rec.TextOf(MSG_LOG_ERROR), c.text);
        EXPECT_EQ(rec.TextOf(MSG_SHOW_ERROR), c.text);
    }
}

// With no readable byte, the copy still reaches the source length as zeros plus the magic.
// Progress here is 4194336 * 100 / 8389608 = 49.99, so 49, and 99.988, so 99.
TEST(PassTest, SourceThatReadsNothingStillEndsAtItsLength) {
    TempDir dir;
    const std::size_t size = 2 * CHUNK + 1000;
    writeFile(dir / "in.dbf", patternBytes(size, 1));
    DeadIo io;
    Recorder rec;
    const CCommunicator comm(&Recorder::Callback, reinterpret_cast<uintptr_t>(&rec));
    CDBFFile5 pass(&comm, io);

    EXPECT_EQ(pass.Repair(toUtf16(dir / "in.dbf"), toUtf16(dir / "out.dbf")), TRUE);

    EXPECT_EQ(rec.Summary(), "PROGRESS 0, SOURCE, LOG, PROGRESS 49, PROGRESS 99, SIZE " +
                                 std::to_string(size) + ", PROGRESS 100");
    EXPECT_EQ(readFile(dir / "out.dbf"), WithMagic(std::vector<unsigned char>(size, 0)));
}

} // namespace
