// What the pass makes of files that are not plain datafiles: FIFOs, device nodes, folders, block
// devices and symbolic links as the source or the destination; the permissions of the copy; and
// paths that are not valid text.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "EngineTestUtil.h"
#include "afx/AfxFile.h"

using namespace enginetest;

namespace {

// How long one pass may take before it counts as hung.
constexpr int kPassDeadlineMs = 20000;

// Carries what the child reports back. hung marks a pass killed at the deadline. result stays -1
// when the report could not be parsed, so an unparsed run never matches an expected result of 0 or
// 1.
struct PassOutcome {
    bool hung = false;
    int result = -1;
    std::string summary;
    std::string logError; // the MSG_LOG_ERROR text, UTF-8
};

// Runs one pass in a child process, so that a pass that blocks is killed at the deadline instead
// of holding up the tests.
PassOutcome RunPassInChild(const std::string& source, const std::string& dest) {
    // The child's report travels through this pipe, and the parent reads it until the write end is
    // closed.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    // In the child, the pass runs and writes one report, "result\nsummary\nlog error". The child
    // then leaves through _exit, so the framework's exit handlers and static destructors do not
    // run a second time in the forked copy.
    if (pid == 0) {
        ::close(pipeFds[0]);
        Recorder rec;
        const int result = CallEngine(source, dest, &rec);
        const std::u16string error = rec.TextOf(MSG_LOG_ERROR);
        const std::string report =
            std::to_string(result) + "\n" + rec.Summary() + "\n" + toUtf8(error);
        // A short write counts as failure and shows up as exit status 1, which the parent checks
        // after reaping the child.
        const bool written = ::write(pipeFds[1], report.data(), report.size()) ==
                             static_cast<ssize_t>(report.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeFds[1]);
    // The parent's copy of the write end is closed just above. Because of that, end of file on the
    // read end comes once the child's end closes; if it were left open, the loop could end only at
    // the deadline.
    PassOutcome outcome;
    std::string report;
    char buffer[4096];
    pollfd ready{pipeFds[0], POLLIN, 0};
    for (;;) {
        // The deadline counts from each poll, not from the fork, so it bounds the wait for the
        // next bytes. When zero descriptors are ready, nothing arrived within kPassDeadlineMs, and
        // the child is killed.
        const int n = ::poll(&ready, 1, kPassDeadlineMs);
        if (n == 0) {
            outcome.hung = true;
            ::kill(pid, SIGKILL);
            break;
        }
        // When poll itself fails, got is -1 and errno is poll's, so an interrupted poll is retried
        // like an interrupted read. End of file (0) or any other error ends the loop.
        const ssize_t got = n > 0 ? ::read(pipeFds[0], buffer, sizeof buffer) : -1;
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    // Reaps the child, including a killed one, and retries while a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A killed child leaves no report or exit status worth checking.
    if (outcome.hung)
        return outcome;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the pass's process failed";
    // For example, "1\nPROGRESS 0, ...\n" splits into result 1, the summary line and an empty
    // logError. logError takes everything after the second newline, so it may hold further
    // newlines; if either newline is missing, result stays -1.
    const std::size_t first = report.find('\n');
    const std::size_t second = report.find('\n', first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return outcome;
    outcome.result = std::stoi(report.substr(0, first));
    outcome.summary = report.substr(first + 1, second - first - 1);
    outcome.logError = report.substr(second + 1);
    return outcome;
}

enum class Kind {
    Regular,       // a regular file with a pattern
    Missing,       // nothing there
    FifoAlone,     // a FIFO nobody else has open
    FifoWithPeer,  // a FIFO the test holds open at both ends
    CharDevice,    // a node like /dev/null made with mknod
    Folder,        // an empty folder
    BlockDevice,   // a loop device over a file with a pattern
    LinkToRegular, // a symbolic link to another regular file with a pattern
};

// One special file made in a temporary folder, with what it takes to keep it as it is.
class SpecialFile {
public:
    // Every kind that holds data gets the same patternBytes(kBlockBytes, 7) content, which both
    // the copy check and ExpectUntouched compare against.
    SpecialFile(Kind kind, const TempDir& dir, const std::string& name)
        : kind_(kind), path_(dir / name) {
        const auto content = patternBytes(kBlockBytes, 7);
        switch (kind) {
        case Kind::Regular:
            writeFile(path_, content);
            break;
        case Kind::Missing:
            break;
        case Kind::FifoAlone:
        case Kind::FifoWithPeer:
            if (::mkfifo(path_.c_str(), 0600) != 0)
                throw std::system_error(errno, std::generic_category(), "mkfifo");
            if (kind == Kind::FifoWithPeer) {
                // Opening a FIFO read-write does not block on Linux and makes the test both reader
                // and writer of it. O_NONBLOCK lets ExpectUntouched probe it without waiting.
                peer_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                if (peer_ < 0)
                    throw std::system_error(errno, std::generic_category(), "open FIFO");
            }
            break;
        case Kind::CharDevice:
            if (::mknod(path_.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                throw std::system_error(errno, std::generic_category(), "mknod");
            break;
        case Kind::Folder:
            dir.makeDir(name);
            break;
        case Kind::BlockDevice:
            writeFile(path_ + ".img", content);
            // The loop device is backed by the .img file. path_ then becomes the device's own
            // path, so the pass and ExpectUntouched use the device rather than the image.
            loop_.emplace(path_ + ".img", LoopDevice::Access::ReadWrite);
            path_ = loop_->path();
            break;
        case Kind::LinkToRegular:
            // The link points at a sibling file with a .victim suffix, whose content shows whether
            // anything was written through the link.
            writeFile(path_ + ".victim", content);
            if (::symlink((path_ + ".victim").c_str(), path_.c_str()) != 0)
                throw std::system_error(errno, std::generic_category(), "symlink");
            break;
        }
    }
    // Closes the FIFO end held for FifoWithPeer; every other kind leaves peer_ at -1. loop_ is
    // released by its own destructor.
    ~SpecialFile() {
        if (peer_ >= 0)
            ::close(peer_);
    }
    // Copies are deleted, since two copies would close the same peer_ descriptor.
    SpecialFile(const SpecialFile&) = delete;
    SpecialFile& operator=(const SpecialFile&) = delete;

    const std::string& path() const { return path_; }

    // Checks that nothing was written into the file or through it.
    void ExpectUntouched() const {
        const auto content = patternBytes(kBlockBytes, 7);
        char byte;
        switch (kind_) {
        case Kind::FifoWithPeer:
            // While the test holds the write end, a nonblocking read of an empty FIFO gives -1
            // rather than end of file. A byte written by the pass would make read return 1
            // instead.
            EXPECT_EQ(::read(peer_, &byte, 1), -1) << "something was written into the FIFO";
            break;
        case Kind::BlockDevice:
            // The device's bytes must still equal the pattern written into its image.
            EXPECT_EQ(readFile(path_), content) << "the device was written";
            break;
        case Kind::LinkToRegular:
            EXPECT_EQ(readFile(path_ + ".victim"), content) << "the link was followed";
            break;
        // Regular, Missing, FifoAlone, CharDevice and Folder have no content to compare.
        default:
            break;
        }
    }

    // Bytes in the regular files and the block device.
    static constexpr std::size_t kBlockBytes = 1048576 + 4096;

private:
    Kind kind_;
    std::string path_;
    int peer_ = -1;
    // Engaged only for BlockDevice, and kept for the object's lifetime because path_ names that
    // device.
    std::optional<LoopDevice> loop_;
};

// Returns an empty string for every kind except CharDevice and BlockDevice, whose needs are passed
// to SKIP_IF_MISSING.
std::string MissingFor(Kind kind) {
    if (kind == Kind::CharDevice)
        return missingRoot();
    if (kind == Kind::BlockDevice)
        return missingLoop();
    return {};
}

struct SpecialCase {
    const char* name;
    Kind source;
    Kind dest;
    bool copies; // else: the source open fails when it is special, the destination is refused
};

// Lets gtest print a case by its name alone.
void PrintTo(const SpecialCase& c, std::ostream* os) {
    *os << c.name;
}

class SpecialFilesTest : public testing::TestWithParam<SpecialCase> {};

TEST_P(SpecialFilesTest, PassEndsAtOnceWithItsResult) {
    const SpecialCase& c = GetParam();
    SKIP_IF_MISSING(MissingFor(c.source));
    SKIP_IF_MISSING(MissingFor(c.dest));
    TempDir dir;
    // Both files are made in the same temporary folder. For BlockDevice, path() is the loop
    // device, not in.dbf or out.dbf.
    const SpecialFile source(c.source, dir, "in.dbf");
    const SpecialFile dest(c.dest, dir, "out.dbf");

    const PassOutcome outcome = RunPassInChild(source.path(), dest.path());

    ASSERT_FALSE(outcome.hung) << "the pass blocked";
    // Summary of a refused source: the error is logged and shown, and SIZE is 0 rather than the
    // source's size.
    const std::string refusedSource =
        "PROGRESS 0, SOURCE, LOGERROR, SHOWERROR, SIZE 0, PROGRESS 100";
    if (c.copies) {
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(outcome.summary, "PROGRESS 0, SOURCE, LOG, SIZE " +
                                       std::to_string(SpecialFile::kBlockBytes) + ", PROGRESS 100");
        EXPECT_EQ(readFile(dest.path()), WithMagic(patternBytes(SpecialFile::kBlockBytes, 7)));
    } else if (c.source != Kind::Regular) {
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.summary, refusedSource);
        EXPECT_EQ(outcome.logError, "Error 1: Cannot open the file to be repaired. Access to " +
                                        source.path() + " was denied.");
        // Every refused-source row has a Missing destination, so out.dbf must still be absent.
        EXPECT_NE(::access((dir / "out.dbf").c_str(), F_OK), 0) << "nothing is created";
    } else {
        // A refused destination ends the pass with 0, and the summary has no LOGERROR or SHOWERROR
        // entries.
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.summary, "PROGRESS 0, SOURCE, SIZE 0, PROGRESS 100");
    }
    // Both ends are checked in every row, so a link or device used as a source must also come
    // through unwritten.
    source.ExpectUntouched();
    dest.ExpectUntouched();
}

// Exactly three rows copy: a regular file, a link to one and a block device, each as the source of
// a new destination.
const SpecialCase kSpecialCases[] = {
    {"RegularToNew", Kind::Regular, Kind::Missing, true},
    {"LinkToRegularAsSource", Kind::LinkToRegular, Kind::Missing, true},
    {"BlockDeviceAsSource", Kind::BlockDevice, Kind::Missing, true},
    {"FifoWithoutWriterAsSource", Kind::FifoAlone, Kind::Missing, false},
    {"FifoWithWriterAsSource", Kind::FifoWithPeer, Kind::Missing, false},
    {"CharDeviceAsSource", Kind::CharDevice, Kind::Missing, false},
    {"FolderAsSource", Kind::Folder, Kind::Missing, false},
    {"FifoWithoutReaderAsDestination", Kind::Regular, Kind::FifoAlone, false},
    {"FifoWithReaderAsDestination", Kind::Regular, Kind::FifoWithPeer, false},
    {"CharDeviceAsDestination", Kind::Regular, Kind::CharDevice, false},
    {"FolderAsDestination", Kind::Regular, Kind::Folder, false},
    {"BlockDeviceAsDestination", Kind::Regular, Kind::BlockDevice, false},
    {"LinkAsDestination", Kind::Regular, Kind::LinkToRegular, false},
};

// Instances are named after their row, for example
// Table/SpecialFilesTest.PassEndsAtOnceWithItsResult/RegularToNew.
INSTANTIATE_TEST_SUITE_P(Table, SpecialFilesTest, testing::ValuesIn(kSpecialCases),
                         [](const testing::TestParamInfo<SpecialCase>& info) {
                             return std::string(info.param.name);
                         });

// A write lease held by another process (as a file server holds one for its client) makes the
// source open fail at once with the sharing violation, instead of waiting for the lease holder.
TEST(SpecialFilesTest, SourceLeasedByAnotherProcessIsASharingViolation) {
    TempDir dir;
    const std::string source = dir / "in.dbf";
    writeFile(source, patternBytes(1000, 2));
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Keeps the lease while it is being broken, until it is killed.
        ::signal(SIGIO, SIG_IGN);
        const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        // The holder reports through the pipe whether fcntl granted the write lease ('y') or not
        // ('n'), instead of leaving the parent to guess.
        const char leased = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
        if (::write(ready[1], &leased, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char leased = 0;
    // The parent's write end was closed first, so a holder that dies gives end of file here
    // instead of a hang.
    const bool answered = ::read(ready[0], &leased, 1) == 1;
    ::close(ready[0]);

    // The pass runs only while the lease is held. The holder is killed and reaped before any
    // ASSERT, so a failing assertion cannot leave it running.
    const PassOutcome outcome =
        answered && leased == 'y' ? RunPassInChild(source, dir / "out.dbf") : PassOutcome{};
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    ASSERT_EQ(leased, 'y') << "the holder could not take a write lease";
    ASSERT_FALSE(outcome.hung) << "the open waited for the lease";
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.summary, "PROGRESS 0, SOURCE, LOGERROR, SHOWERROR, SIZE 0, PROGRESS 100");
    EXPECT_EQ(outcome.logError,
              "Error 1: Cannot open the file to be repaired. Encountered a sharing violation while "
              "accessing " +
                  source + ".");
}

// A symbolic link swapped in for the destination between any look at the path and the open is
// never followed: the file it points to keeps its content, however the race falls.
TEST(SpecialFilesTest, LinkPlantedBeforeTheOpenIsNeverFollowed) {
    TempDir dir;
    const std::string dest = dir / "out.dbf";
    const std::string victim = dir / "victim.dbf";
    const auto content = patternBytes(4096, 5);
    writeFile(victim, content);
    writeFile(dest, patternBytes(10, 1));

    std::atomic<bool> stop = false;
    std::atomic<int> swaps = 0;
    // Each round renames a fresh symlink to victim over dest, then renames a new empty regular
    // file over it. Because rename replaces atomically, dest always exists as one or the other.
    // Any failing call ends the thread, which the check on swaps catches.
    std::thread swapper([&] {
        const std::string link = dir / "link.tmp";
        const std::string plain = dir / "plain.tmp";
        while (!stop) {
            if (::symlink(victim.c_str(), link.c_str()) != 0 ||
                ::rename(link.c_str(), dest.c_str()) != 0)
                break;
            const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || ::close(fd) != 0 || ::rename(plain.c_str(), dest.c_str()) != 0)
                break;
            ++swaps;
        }
    });
    // Until both sides of the race were seen, within a bound.
    int opened = 0, refused = 0;
    // Makes at least 3000 attempts, then keeps going until at least one open and one refusal have
    // been seen, up to 200000 in all.
    for (int i = 0; i < 200000 && (i < 3000 || opened == 0 || refused == 0); ++i) {
        CFile file;
        // The open is expected to succeed on the regular file and fail on the link rather than
        // follow it.
        if (file.Open(toUtf16(dest).c_str(),
                      CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive)) {
            ++opened;
            // Writes into whatever was opened, so a followed link would change victim's content.
            file.Write("overwritten", 11);
            file.Close();
        } else {
            ++refused;
        }
    }
    // Set before join, since the swapper loops until it sees stop.
    stop = true;
    swapper.join();

    EXPECT_GT(swaps.load(), 0) << "the swapping thread stopped at once";
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(readFile(victim), content) << "a planted link was followed";
}

struct ModeCase {
    const char* name;
    mode_t source;
    mode_t umask;
    // Stored as int so that -1 can mean no existing destination.
    int existing; // mode of a destination that exists before the pass; -1: none
    mode_t copy;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class CopyModeTest : public testing::TestWithParam<ModeCase> {};

// Per the table, the copy's mode is the source's permission bits, minus the umask, further limited
// by an existing destination's mode. For example, 0640 with an existing 02775 gives 0640, and the
// setgid bit is dropped.
TEST_P(CopyModeTest, CopyIsNeverMoreOpenThanItsSource) {
    const ModeCase& c = GetParam();
    TempDir dir;
    const std::string source = dir / "in.dbf", dest = dir / "out.dbf";
    writeFile(source, patternBytes(5000, 3));
    ASSERT_EQ(::chmod(source.c_str(), c.source), 0);
    if (c.existing >= 0) {
        writeFile(dest, patternBytes(100, 4));
        ASSERT_EQ(::chmod(dest.c_str(), static_cast<mode_t>(c.existing)), 0);
    }
    // umask is process-wide, so it is set only around the pass and then restored.
    const mode_t saved = ::umask(c.umask);
    const int result = CallEngine(source, dest, nullptr);
    ::umask(saved);

    EXPECT_EQ(result, 1);
    struct stat st;
    ASSERT_EQ(::stat(dest.c_str(), &st), 0);
    // Compares permission and special bits only, and prints the actual mode in octal on failure.
    EXPECT_EQ(st.st_mode & 07777, c.copy) << std::oct << (st.st_mode & 07777);
    EXPECT_EQ(readFile(dest), WithMagic(patternBytes(5000, 3)));
}

// UmaskStillApplies: 0666 under umask 077 gives 0600. SpecialBitsAreNotCopied: 04755 gives 0755.
const ModeCase kModeCases[] = {
    {"PrivateSource", 0600, 022, -1, 0600},
    {"WorldReadableSource", 0644, 022, -1, 0644},
    {"GroupReadableSource", 0640, 027, -1, 0640},
    {"UmaskStillApplies", 0666, 077, -1, 0600},
    {"SpecialBitsAreNotCopied", 04755, 022, -1, 0755},
    {"ExistingWiderCopyIsNarrowed", 0600, 022, 0666, 0600},
    {"ExistingNarrowerCopyIsNotWidened", 0644, 022, 0600, 0600},
    {"ExistingSpecialBitsAreDropped", 0640, 022, 02775, 0640},
};

INSTANTIATE_TEST_SUITE_P(Table, CopyModeTest, testing::ValuesIn(kModeCases),
                         [](const testing::TestParamInfo<ModeCase>& info) {
                             return std::string(info.param.name);
                         });

struct NativeCase {
    const char* name;
    std::u16string path;
    bool valid;
    // Used only when valid is true.
    std::string native;
};

void PrintTo(const NativeCase& c, std::ostream* os) {
    *os << c.name;
}

class PathToNativeTest : public testing::TestWithParam<NativeCase> {};

TEST_P(PathToNativeTest, ConvertsOrRefuses) {
    const NativeCase& c = GetParam();
    std::string native;
    // A valid path must convert and must also come back unchanged through PathFromNative, so each
    // native name has exactly one UTF-16 spelling.
    ASSERT_EQ(PathToNative(c.path, native), c.valid ? TRUE : FALSE);
    if (c.valid) {
        EXPECT_EQ(native, c.native);
        EXPECT_EQ(PathFromNative(native), c.path);
    }
}

// As the rows show, a byte not taken as text is written as U+DC00 plus the byte, so DCE9 stands
// for byte E9. Refused: unpaired or reversed surrogates, DC41 (no escaped byte), DD00 (past the
// escapes), and escapes whose bytes form valid UTF-8, which PathFromNative would read back as
// text.
const NativeCase kNativeCases[] = {
    {"Ascii", u"/data/users01.dbf", true, "/data/users01.dbf"},
    {"Text", u"/d\u00e4t\u20ac/\U0001F600.dbf", true,
     "/d\xC3\xA4t\xE2\x82\xAC/\xF0\x9F\x98\x80.dbf"},
    {"EscapedLatin1Byte", u"caf\xDCE9.dbf", true, "caf\xE9.dbf"},
    {"EscapedBytesThatAreNoSequence", u"\xDCC3(\xDCFF", true, "\xC3(\xFF"},
    {"EscapedCutSequence", u"a\xDCE2\xDC82", true, "a\xE2\x82"},
    {"LoneHighSurrogate", u"x\xD800.dbf", false, ""},
    {"HighSurrogateAtTheEnd", u"x\xDBFF", false, ""},
    {"ReversedPair", u"\xDC00\xD800", false, ""},
    {"LowSurrogateThatEscapesNoByte", u"x\xDC41.dbf", false, ""},
    {"LowSurrogateAboveTheEscapes", u"x\xDD00.dbf", false, ""},
    {"EscapesSpellingAnotherName", u"\xDCC3\xDCA9.dbf", false, ""},
};

INSTANTIATE_TEST_SUITE_P(Table, PathToNativeTest, testing::ValuesIn(kNativeCases),
                         [](const testing::TestParamInfo<NativeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PathToNativeTest, EveryByteStringComesBackUnchanged) {
    // Bytes 1 to 255 in one string, leaving out zero, which would end a native path. This
    // exercises every escape and every ASCII byte at once.
    std::string all;
    for (int byte = 1; byte < 256; ++byte)
        all += static_cast<char>(byte);
    std::string native;
    ASSERT_TRUE(PathToNative(PathFromNative(all), native));
    EXPECT_EQ(native, all);
}

// A path with an unpaired surrogate never opens the file whose name has U+FFFD in its place; a
// name that is not UTF-8 is reached through its escapes, as source and as destination.
TEST(PathPassTest, UnpairedSurrogatesAndBytesThatAreNotText) {
    TempDir dir;
    const auto data = patternBytes(3000, 8);
    writeFile(dir / "x\xEF\xBF\xBD.dbf", data);
    writeFile(dir / "caf\xE9.dbf", data);
    const std::u16string folder = toUtf16(dir.path()) + u"/";
    // The DCFF escape names out\xFF.dbf on disk, which is what the checks below read.
    const std::u16string out = folder + u"out\xDCFF.dbf";

    struct Row {
        std::u16string source;
        std::u16string error; // empty: the copy succeeds
    };
    // D800 and DC41 are refused as incorrect paths. DCFF escapes byte FF, so x\xFF.dbf is looked
    // up and not found, and the U+FFFD file is never opened. caf\xDCE9 reaches caf\xE9.dbf.
    const Row rows[] = {
        {folder + u"x\xD800.dbf", u" contains an incorrect path."},
        {folder + u"x\xDC41.dbf", u" contains an incorrect path."},
        {folder + u"x\xDCFF.dbf", u" was not found."},
        {folder + u"caf\xDCE9.dbf", u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(toUtf8(row.source));
        Recorder rec;
        // The UTF-16 paths go in as they are, so the pass sees the unpaired surrogates themselves.
        // The Recorder's address travels as the uintptr_t handed back to its callback.
        ProcessParams params{row.source.c_str(),
                             0,
                             0,
                             out.c_str(),
                             &Recorder::Callback,
                             reinterpret_cast<uintptr_t>(&rec)};
        BrevikMaskParams(&params);
        const int result = ProcessDBFFileEx(&params);
        // The source is reported back exactly as given, invalid or not.
        EXPECT_EQ(rec.TextOf(MSG_SOURCE_FILE), row.source);
        if (row.error.empty()) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(readFile(dir / "out\xFF.dbf"), WithMagic(data));
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(rec.TextOf(MSG_LOG_ERROR),
                      u"Error 1: Cannot open the file to be repaired. " + row.source + row.error);
            // The one copying row is last, so no earlier row can find its output already in place.
            EXPECT_NE(::access((dir / "out\xFF.dbf").c_str(), F_OK), 0);
        }
    }
}

} // namespace
