/*
 * Supplies test fixtures that need real mounts, devices and child processes: temporary folders,
 * tmpfs and ext4 mounts, loop devices, a faultfs FUSE mount and a process holding a file open for
 * writing, plus helpers for byte patterns, whole-file I/O, extent maps, UTF conversion and picture
 * cells. Children are started with fork and exec, exec failures come back through a close-on-exec
 * pipe, and waits poll every 5 ms up to a 30-second deadline before killing. Destructors report
 * cleanup failures to the running test through ADD_FAILURE instead of throwing. The missing*
 * checks give the reason a fixture cannot work here, for a caller to check before constructing it.
 * TempDir's destructor detaches any mount still below it and reports it, so fixtures mounted
 * inside it must end first.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#ifndef FAULTFS_PATH
#error "FAULTFS_PATH must name the faultfs program"
#endif

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// How long a mount or an unmount may take before the fixture gives up on it.
constexpr auto kSettleDeadline = std::chrono::seconds(30);
// Mount, unmount and process waits poll at this interval against kSettleDeadline, up to 6,000
// polls in 30 seconds.
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// Reads errno when called, so it must follow the failing call with nothing in between that could
// change errno.
[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Turns a waitpid status into text: exit(3) gives exit status 3, a signal gives its strsignal
// description, anything else the raw number.
std::string describeStatus(int status) {
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("signal ") + strsignal(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

// An owned file descriptor. close() reports a failure by throwing; a descriptor still open at
// destruction (after an exception) is closed and a failure reported to the running test.
class Fd {
public:
    Fd(int fd, std::string what) : fd_(fd), what_(std::move(what)) {}
    ~Fd() {
        if (fd_ >= 0 && ::close(fd_) != 0)
            ADD_FAILURE() << "closing " << what_ << ": " << std::strerror(errno);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    // Hands the descriptor to the caller, who then owns closing it; the destructor skips it.
    int release() { return std::exchange(fd_, -1); }
    // fd_ is cleared before ::close, so a throwing close leaves nothing for the destructor to
    // close a second time.
    void close() {
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0)
            throwErrno("closing " + what_);
    }

private:
    int fd_;
    std::string what_;
};

// Both ends of a new close-on-exec pipe.
std::pair<Fd, Fd> makePipe(const std::string& what) {
    // O_CLOEXEC keeps both ends out of programs started by exec, which spawn relies on to see EOF
    // after a successful exec; the pair is read end, then write end.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throwErrno("creating " + what);
    return {std::piecewise_construct, std::forward_as_tuple(ends[0], what),
            std::forward_as_tuple(ends[1], what)};
}

// Reads up to `size` bytes, retrying after signals and short reads; returns the count read.
std::size_t readFully(int fd, void* buffer, std::size_t size, const std::string& what) {
    // Stops early only at end of file, so a result below size means every writer closed its end; 0
    // means nothing came at all.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, static_cast<char*>(buffer) + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwErrno("reading " + what);
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// An existing entry is accepted as is; any other mkdir error throws.
void makeDirIfMissing(const std::string& dir) {
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        throwErrno("creating " + dir);
}

// Falls back to /usr/bin:/bin when PATH is unset and skips empty entries; a match needs execute
// permission for this user.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// Waits for `pid` without blocking; true when it ended, with its status in `status`.
bool reaped(pid_t pid, int& status) {
    for (;;) {
        // WNOHANG returns 0 while pid runs; EINTR retries, and any other error, such as a pid
        // already reaped, throws.
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return true;
        if (r == 0)
            return false;
        if (errno != EINTR)
            throwErrno("waiting for process " + std::to_string(pid));
    }
}

int waitFor(pid_t pid) {
    int status = 0;
    // Blocking wait that retries only after EINTR.
    while (waitpid(pid, &status, 0) != pid) {
        if (errno != EINTR)
            throwErrno("waiting for process " + std::to_string(pid));
    }
    return status;
}

// Waits until `pid` ends, killing it when it outlives the deadline; returns its status.
int reapWithDeadline(pid_t pid, const std::string& what) {
    const auto deadline = Clock::now() + kSettleDeadline;
    int status = 0;
    while (!reaped(pid, status)) {
        if (Clock::now() >= deadline) {
            ADD_FAILURE() << what << " did not end in time; killing it";
            // After SIGKILL the blocking wait collects the process, and the returned status
            // reports the signal, so callers see a failure.
            if (kill(pid, SIGKILL) != 0)
                throwErrno("killing " + what);
            return waitFor(pid);
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return status;
}

// Starts `args` as a child process. An exec failure is reported through a close-on-exec pipe,
// so a missing program throws here instead of surfacing later as an exit status. With
// `endWithParent` the child gets SIGTERM when this process dies, so it cannot outlive a crash.
pid_t spawn(const std::vector<std::string>& args, bool endWithParent) {
    // The argv pointers point into args, which the child's copy of memory keeps valid up to exec.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    auto [execErrorIn, execErrorOut] = makePipe("the exec pipe");
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        throwErrno("fork");
    // If the parent died before prctl took effect no SIGTERM will ever come, so a changed parent
    // pid is treated as failure with ESRCH.
    if (pid == 0) {
        int err = 0;
        if (endWithParent && prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
            err = errno;
        else if (endWithParent && getppid() != parent)
            err = ESRCH;
        if (err == 0) {
            execvp(argv[0], argv.data());
            err = errno;
        }
        // Any error is written to the pipe before exiting; a successful exec instead closes the
        // write end through O_CLOEXEC, so the parent reads 0 bytes.
        if (write(execErrorOut.get(), &err, sizeof err) != static_cast<ssize_t>(sizeof err))
            _exit(126);
        _exit(127);
    }
    // The parent's copy of the write end must be closed first, or the read below would never see
    // EOF after a successful exec.
    execErrorOut.close();
    int err = 0;
    const std::size_t got = readFully(execErrorIn.get(), &err, sizeof err, "the exec pipe");
    execErrorIn.close();
    // A nonzero count means the child wrote an errno; it is reaped before throwing so no zombie is
    // left.
    if (got != 0) {
        waitFor(pid);
        throw std::system_error(err, std::generic_category(), "starting " + args[0]);
    }
    return pid;
}

// Mount points of this process's namespace that lie strictly below `dir`, deepest first.
std::vector<std::string> mountsBelow(const std::string& dir) {
    std::ifstream table("/proc/self/mounts");
    if (!table)
        throw std::runtime_error("cannot read /proc/self/mounts");
    std::vector<std::string> found;
    std::string line;
    // The trailing slash excludes dir itself and siblings sharing its prefix, e.g. /tmp/ab for
    // /tmp/a.
    const std::string prefix = dir + "/";
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string source, escaped;
        fields >> source >> escaped;
        // The table writes space, tab, newline and backslash as \ooo.
        std::string mountPoint;
        // Example: /tmp/a\040b decodes to /tmp/a b; an escape is decoded only when all three
        // digits lie inside the field.
        for (std::size_t i = 0; i < escaped.size(); ++i) {
            if (escaped[i] == '\\' && i + 3 < escaped.size()) {
                mountPoint += static_cast<char>(std::stoi(escaped.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                mountPoint += escaped[i];
            }
        }
        if (mountPoint.starts_with(prefix))
            found.push_back(mountPoint);
    }
    // A mount nested inside another has the longer path, so sorting by length puts it first and it
    // is detached before its parent.
    std::sort(found.begin(), found.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return found;
}

// Runs `args` to its end and returns what it wrote to standard output; throws when it fails.
std::string runCapturing(const std::vector<std::string>& args) {
    auto [outIn, outOut] = makePipe("the output pipe");
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        throwErrno("fork");
    // The child's stdout goes to the pipe; exit 126 if the redirect fails and 127 if exec fails,
    // both seen as failures below.
    if (pid == 0) {
        if (dup2(outOut.get(), STDOUT_FILENO) < 0)
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // Closing the parent's write end lets the read loop end at EOF once the child and anything
    // inheriting its stdout have closed it.
    outOut.close();
    std::string output;
    char block[4096];
    std::size_t n;
    // readFully returns 0 only at EOF, so the loop gathers the whole output in 4 KiB pieces.
    while ((n = readFully(outIn.get(), block, sizeof block, "the output of " + args[0])) != 0)
        output.append(block, n);
    outIn.close();
    const int status = waitFor(pid);
    // Any signal or nonzero exit throws with the arguments joined by spaces, e.g. losetup --detach
    // /dev/loop0 failed (exit status 1).
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command;
        for (const std::string& arg : args)
            command += (command.empty() ? "" : " ") + arg;
        throw std::runtime_error(command + " failed (" + describeStatus(status) + ")");
    }
    return output;
}

// Stateless: the same x always yields the same 64-bit value, so patternBytes can recompute any
// word from seed and index alone.
std::uint64_t splitMix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

} // namespace

// Each missing check returns the reason its fixture cannot work here, or an empty string when
// nothing is missing.
std::string missingRoot() {
    if (geteuid() != 0)
        return "not running as root (mounting a tmpfs needs it)";
    return {};
}

std::string missingFuse() {
    // Opening /dev/fuse read-write checks both that it exists and that this user may use it.
    const int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return std::string("cannot open /dev/fuse: ") + std::strerror(errno);
    if (close(fd) != 0)
        return std::string("cannot close /dev/fuse: ") + std::strerror(errno);
    if (!onPath("fusermount3"))
        return "fusermount3 is not installed (package fuse3)";
    return {};
}

std::string missingLoop() {
    if (geteuid() != 0)
        return "not running as root (loop devices need it)";
    const int fd = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return std::string("cannot open /dev/loop-control: ") + std::strerror(errno);
    if (close(fd) != 0)
        return std::string("cannot close /dev/loop-control: ") + std::strerror(errno);
    if (!onPath("losetup"))
        return "losetup is not installed (package mount)";
    return {};
}

std::string missingExt4() {
    if (!onPath("mkfs.ext4"))
        return "mkfs.ext4 is not installed (package e2fsprogs)";
    return {};
}

TempDir::TempDir() {
    // mkdtemp replaces the six Xs in place, so pattern becomes the created folder's path.
    std::string pattern = "/tmp/brevik-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throwErrno("creating a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    // A mount still below the folder means a fixture outlived it; detaching it lazily keeps
    // remove_all from descending into a mounted file system, and errors are reported rather than
    // thrown from this destructor.
    try {
        for (const std::string& mountPoint : mountsBelow(path_)) {
            ADD_FAILURE() << mountPoint << " was still mounted when its folder was removed";
            if (umount2(mountPoint.c_str(), MNT_DETACH) != 0)
                throwErrno("detaching " + mountPoint);
        }
        std::error_code error;
        std::filesystem::remove_all(path_, error);
        if (error)
            ADD_FAILURE() << "removing " << path_ << ": " << error.message();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "cleaning up " << path_ << ": " << e.what();
    }
}

// Plain concatenation with a slash; name is neither checked nor normalised.
std::string TempDir::operator/(std::string_view name) const {
    return path_ + "/" + std::string(name);
}

// Unlike makeDirIfMissing, an existing folder is an error here.
std::string TempDir::makeDir(std::string_view name) const {
    std::string dir = *this / name;
    if (mkdir(dir.c_str(), 0755) != 0)
        throwErrno("creating " + dir);
    return dir;
}

TmpfsMount::TmpfsMount(std::string dir, std::uint64_t sizeBytes, Access access)
    : dir_(std::move(dir)) {
    makeDirIfMissing(dir_);
    // The tmpfs allows no setuid, device nodes or executables; size= caps its contents at
    // sizeBytes bytes.
    unsigned long flags = MS_NOSUID | MS_NODEV | MS_NOEXEC;
    if (access == Access::ReadOnly)
        flags |= MS_RDONLY;
    const std::string options = "size=" + std::to_string(sizeBytes) + ",mode=0755";
    if (mount("tmpfs", dir_.c_str(), "tmpfs", flags, options.c_str()) != 0)
        throwErrno("mounting a tmpfs on " + dir_);
}

TmpfsMount::~TmpfsMount() {
    // A busy mount falls back to MNT_DETACH, which removes it from the tree at once and frees it
    // once unused; both failures are reported.
    if (umount2(dir_.c_str(), 0) == 0)
        return;
    ADD_FAILURE() << "unmounting " << dir_ << ": " << std::strerror(errno);
    if (umount2(dir_.c_str(), MNT_DETACH) != 0)
        ADD_FAILURE() << "detaching " << dir_ << ": " << std::strerror(errno);
}

FaultFsMount::FaultFsMount(std::string dir, FaultFsOptions options)
    : dir_(std::move(dir)), filePath_(dir_ + "/" + options.name) {
    makeDirIfMissing(dir_);
    // The folder's device before mounting; once the FUSE mount covers dir_, files under it report
    // a different st_dev.
    struct stat before;
    if (stat(dir_.c_str(), &before) != 0)
        throwErrno("stat " + dir_);

    std::vector<std::string> args = {FAULTFS_PATH, "--backing", options.backing, "--name",
                                     options.name};
    if (!options.bad.empty()) {
        std::string ranges;
        for (const ByteRange& range : options.bad) {
            if (!ranges.empty())
                ranges += ',';
            // Ranges join as start-end with commas, e.g. {0,512} and {4096,8192} become
            // 0-512,4096-8192.
            ranges += std::to_string(range.start) + "-" + std::to_string(range.end);
        }
        args.insert(args.end(), {"--bad", ranges});
    }
    if (options.failFrom)
        args.insert(args.end(), {"--fail-from", std::to_string(*options.failFrom)});
    if (!options.logPath.empty())
        args.insert(args.end(), {"--log", options.logPath});
    if (options.delayMicroseconds != 0)
        args.insert(args.end(), {"--delay-us", std::to_string(options.delayMicroseconds)});
    if (options.failDelayMicroseconds != 0)
        args.insert(args.end(), {"--fail-delay-us", std::to_string(options.failDelayMicroseconds)});
    if (!options.weak.empty()) {
        std::string areas;
        for (const WeakArea& area : options.weak) {
            if (!areas.empty())
                areas += ',';
            // Each weak area adds its failure count: range 0 to 4096 with 2 failures becomes
            // 0-4096:2.
            areas += std::to_string(area.range.start) + "-" + std::to_string(area.range.end) + ":" +
                     std::to_string(area.failuresBeforeRead);
        }
        args.insert(args.end(), {"--weak", areas});
    }
    if (options.dieAfterFailures)
        args.insert(args.end(), {"--die-after", std::to_string(*options.dieAfterFailures)});
    args.insert(args.end(), {"-f", "-s", "-o", "auto_unmount", dir_});
    child_ = spawn(args, true);

    // The mount is up when the served file appears on a file system other than the folder's.
    const auto deadline = Clock::now() + kSettleDeadline;
    for (;;) {
        int status = 0;
        // faultfs ending early means no mount will appear; child_ is cleared because the process
        // is already reaped.
        if (reaped(child_, status)) {
            child_ = -1;
            throw std::runtime_error("faultfs ended before mounting " + dir_ + " (" +
                                     describeStatus(status) + ")");
        }
        struct stat served;
        if (stat(filePath_.c_str(), &served) == 0 && served.st_dev != before.st_dev)
            return;
        if (Clock::now() >= deadline) {
            // A throwing constructor runs no destructor, so the mount is torn down here.
            unmount();
            throw std::runtime_error("faultfs did not mount " + dir_ + " in time");
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

FaultFsMount::~FaultFsMount() {
    try {
        unmount();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unmounting faultfs from " << dir_ << ": " << e.what();
    }
}

void FaultFsMount::unmount() {
    // child_ below 0 means nothing is running, so a second call, such as the destructor after an
    // earlier unmount, does nothing.
    if (child_ < 0)
        return;
    // fusermount3 runs without endWithParent; waitFor gives its raw status, nonzero on any failure
    // or signal.
    const int status = waitFor(spawn({"fusermount3", "-u", dir_}, false));
    if (status != 0) {
        ADD_FAILURE() << "fusermount3 -u " << dir_ << " failed (" << describeStatus(status)
                      << "); stopping faultfs";
        if (kill(child_, SIGTERM) != 0)
            throwErrno("stopping faultfs");
    }
    const pid_t child = child_;
    // child_ is cleared before reaping so a throw during the wait cannot lead to a second reap.
    child_ = -1;
    const int faultfsStatus = reapWithDeadline(child, "faultfs");
    // faultfs's own status is reported only after a clean unmount; after SIGTERM a nonzero status
    // follows from the failure already reported.
    if (status == 0 && faultfsStatus != 0)
        ADD_FAILURE() << "faultfs ended with " << describeStatus(faultfsStatus);
}

LoopDevice::LoopDevice(const std::string& file, Access access) {
    // --find picks a free loop device and --show prints its path, which runCapturing returns.
    std::vector<std::string> args = {"losetup", "--find", "--show", "--sector-size", "512"};
    if (access == Access::ReadOnly)
        args.push_back("--read-only");
    args.push_back(file);
    path_ = runCapturing(args);
    // Strips the trailing newline, e.g. /dev/loop3 followed by a newline becomes /dev/loop3;
    // anything not under /dev/loop is rejected.
    while (!path_.empty() && (path_.back() == '\n' || path_.back() == ' '))
        path_.pop_back();
    if (!path_.starts_with("/dev/loop"))
        throw std::runtime_error("losetup named no device for " + file + ": " + path_);
}

LoopDevice::~LoopDevice() {
    try {
        // A failed detach is reported to the test, not thrown from the destructor.
        runCapturing({"losetup", "--detach", path_});
    } catch (const std::exception& e) {
        ADD_FAILURE() << "detaching " << path_ << ": " << e.what();
    }
}

Ext4Mount::Ext4Mount(const std::string& device, std::string dir, Access access)
    : dir_(std::move(dir)) {
    makeDirIfMissing(dir_);
    const bool readOnly = access == Access::ReadOnly;
    // Read-only mounts pass noload so the journal is not replayed, which would write to the
    // device.
    if (mount(device.c_str(), dir_.c_str(), "ext4", readOnly ? MS_RDONLY : 0,
              readOnly ? "noload" : "") != 0)
        throwErrno("mounting " + device + " on " + dir_);
}

Ext4Mount::~Ext4Mount() {
    if (umount2(dir_.c_str(), 0) == 0)
        return;
    ADD_FAILURE() << "unmounting " << dir_ << ": " << std::strerror(errno);
    if (umount2(dir_.c_str(), MNT_DETACH) != 0)
        ADD_FAILURE() << "detaching " << dir_ << ": " << std::strerror(errno);
}

void makeExt4(const std::string& image, std::uint64_t sizeBytes) {
    const int raw = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (raw < 0)
        throwErrno("creating " + image);
    Fd fd(raw, image);
    // ftruncate sets the size without writing data; the descriptor is closed before mkfs.ext4
    // opens the image.
    if (ftruncate(fd.get(), static_cast<off_t>(sizeBytes)) != 0)
        throwErrno("sizing " + image);
    fd.close();
    // Everything initialised now: no background writer touches the disk after mounting.
    runCapturing({"mkfs.ext4", "-q", "-F", "-b", "4096", "-E",
                  "lazy_itable_init=0,lazy_journal_init=0,nodiscard", image});
}

std::vector<Extent> physicalExtents(const std::string& path) {
    const int raw = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (raw < 0)
        throwErrno("opening " + path);
    Fd fd(raw, path);
    // Room for 256 extents; a file with more is rejected below instead of being mapped in part.
    constexpr std::size_t kMaxExtents = 256;
    std::vector<std::uint8_t> buffer(sizeof(fiemap) + kMaxExtents * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    map->fm_start = 0;
    map->fm_length = FIEMAP_MAX_OFFSET;
    // FIEMAP_FLAG_SYNC flushes the file first, so extents awaiting allocation have device offsets.
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kMaxExtents;
    if (ioctl(fd.get(), FS_IOC_FIEMAP, map) != 0)
        throwErrno("mapping the extents of " + path);
    fd.close();
    // The last extent returned must carry FIEMAP_EXTENT_LAST; otherwise the buffer filled before
    // the file ended.
    if (map->fm_mapped_extents == 0 ||
        !(map->fm_extents[map->fm_mapped_extents - 1].fe_flags & FIEMAP_EXTENT_LAST))
        throw std::runtime_error(path + " has more extents than the fixture maps");
    std::vector<Extent> extents;
    for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
        const fiemap_extent& e = map->fm_extents[i];
        // Unknown, encoded or inline extents have no plain byte-for-byte device location, so they
        // cannot be used.
        if (e.fe_flags &
            (FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_ENCODED | FIEMAP_EXTENT_DATA_INLINE))
            throw std::runtime_error(path + " has data that is not at a plain device offset");
        extents.push_back({e.fe_logical, e.fe_physical, e.fe_length});
    }
    return extents;
}

// Clips each extent to fileRange and shifts it to the device. Example: extents (logical 0,
// physical 40960, 8192) and (8192, 81920, 8192) with file bytes 4096-12288 give 45056-49152 and
// 81920-86016; the 8192 bytes covered must equal the range, or a hole makes it throw.
std::vector<ByteRange> onDevice(const std::vector<Extent>& extents, ByteRange fileRange) {
    std::vector<ByteRange> ranges;
    std::uint64_t covered = 0;
    for (const Extent& e : extents) {
        const std::uint64_t start = std::max(fileRange.start, e.logical);
        const std::uint64_t end = std::min(fileRange.end, e.logical + e.length);
        if (start >= end)
            continue;
        ranges.push_back({e.physical + (start - e.logical), e.physical + (end - e.logical)});
        covered += end - start;
    }
    if (covered != fileRange.end - fileRange.start)
        throw std::runtime_error("file bytes " + std::to_string(fileRange.start) + "-" +
                                 std::to_string(fileRange.end) + " are not all on the device");
    return ranges;
}

std::vector<ReadRequest> readFaultFsLog(const std::string& path) {
    std::ifstream log(path);
    if (!log)
        throw std::runtime_error("cannot open the faultfs log " + path);
    std::vector<ReadRequest> requests;
    std::string line;
    // Each line holds offset and size, then optionally ok or EIO; any other outcome or an extra
    // field throws, and a line without an outcome counts as not failed.
    while (std::getline(log, line)) {
        std::istringstream fields(line);
        ReadRequest request{};
        std::string outcome, rest;
        const bool sized = static_cast<bool>(fields >> request.offset >> request.size);
        fields >> outcome >> rest;
        if (!sized || !rest.empty() || (!outcome.empty() && outcome != "ok" && outcome != "EIO"))
            throw std::runtime_error("bad line in the faultfs log: " + line);
        request.failed = outcome == "EIO";
        requests.push_back(request);
    }
    return requests;
}

WriterHold::WriterHold(const std::string& path) {
    // A child opens path for writing and holds it until the parent closes the release pipe; the
    // ready pipe carries the child's errno, 0 when the open succeeded.
    auto [readyIn, readyOut] = makePipe("the ready pipe");
    auto [releaseIn, releaseOut] = makePipe("the release pipe");
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        throwErrno("fork");
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        // The parent's end of the release pipe must not stay open here, or it never reads EOF.
        int err = 0;
        // fork gave the child a copy of releaseOut; while it stayed open, the read below could
        // never see EOF.
        if (close(releaseOut.get()) != 0)
            err = errno;
        else if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            err = errno;
        else if (getppid() != parent)
            err = ESRCH;
        else if (open(path.c_str(), O_WRONLY) < 0)
            err = errno;
        // The descriptor from open is never closed, so the file stays open for writing until the
        // child exits.
        if (write(readyOut.get(), &err, sizeof err) != static_cast<ssize_t>(sizeof err) || err != 0)
            _exit(1);
        // Hold the file until the parent closes its end of the release pipe.
        char byte;
        ssize_t n;
        // read returns 0 only when every write end is closed, that is when the parent closes
        // releaseFd_; EINTR is retried.
        while ((n = read(releaseIn.get(), &byte, 1)) != 0) {
            if (n < 0 && errno != EINTR)
                _exit(2);
        }
        _exit(0);
    }
    child_ = pid;
    // Closing the parent's copies of readyOut and releaseIn lets the ready read reach EOF if the
    // child dies, and lets the child see EOF later.
    readyOut.close();
    releaseIn.close();
    int err = 0;
    const std::size_t got = readFully(readyIn.get(), &err, sizeof err, "the ready pipe");
    readyIn.close();
    // Fewer bytes than an int mean the child ended before reporting; releaseOut is closed before
    // the wait so a child still reading could end.
    if (got != sizeof err || err != 0) {
        releaseOut.close();
        waitFor(child_);
        if (got != sizeof err)
            throw std::runtime_error("the process holding " + path + " ended early");
        throw std::system_error(err, std::generic_category(),
                                "opening " + path + " for writing in another process");
    }
    // release() takes the descriptor from the Fd so it stays open past the constructor; closing it
    // is the destructor's signal to the child.
    releaseFd_ = releaseOut.release();
}

WriterHold::~WriterHold() {
    // Closing releaseFd_ makes the child's read return 0 and exit 0, which is then reaped with the
    // usual deadline.
    if (close(releaseFd_) != 0)
        ADD_FAILURE() << "closing the release pipe: " << std::strerror(errno);
    try {
        const int status = reapWithDeadline(child_, "the process holding the file");
        if (status != 0)
            ADD_FAILURE() << "the process holding the file ended with " << describeStatus(status);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
}

// Byte i is byte i % 8, lowest first, of splitMix64(base + i / 8); e.g. byte 13 is bits 40–47 of
// the word for index 1, so any range can be regenerated from the seed alone.
std::vector<std::uint8_t> patternBytes(std::size_t size, std::uint64_t seed) {
    std::vector<std::uint8_t> bytes(size);
    const std::uint64_t base = splitMix64(seed);
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (i % 8 == 0)
            word = splitMix64(base + i / 8);
        bytes[i] = static_cast<std::uint8_t>(word >> (8 * (i % 8)));
    }
    return bytes;
}

void writeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    // O_TRUNC replaces any earlier content; the loop continues after short writes and EINTR.
    const int raw = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (raw < 0)
        throwErrno("creating " + path);
    Fd fd(raw, path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwErrno("writing " + path);
        done += static_cast<std::size_t>(n);
    }
    fd.close();
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    const int raw = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (raw < 0)
        throwErrno("opening " + path);
    Fd fd(raw, path);
    std::vector<std::uint8_t> bytes;
    // Reads in 1 MiB pieces until readFully reports EOF with 0.
    std::vector<std::uint8_t> block(1 << 20);
    std::size_t n;
    while ((n = readFully(fd.get(), block.data(), block.size(), path)) != 0)
        bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    fd.close();
    return bytes;
}

// Decodes one sequence at a time and throws on malformed input. Example: C3 A9 has length 2, the
// lead keeps 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // Leads 0x80–0xC1 are continuation bytes or overlong two-byte forms, leads above 0xF4
        // exceed U+10FFFF, and a sequence cut off by the end is rejected.
        if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || i + length > utf8.size())
            throw std::invalid_argument("not UTF-8: " + std::string(utf8));
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80)
                throw std::invalid_argument("not UTF-8: " + std::string(utf8));
            code = (code << 6) | (next & 0x3F);
        }
        // smallest is indexed by length and rejects overlong forms, e.g. E0 80 80 decodes to 0,
        // below 0x800; surrogate code points are rejected too.
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
            throw std::invalid_argument("not UTF-8: " + std::string(utf8));
        // Above U+FFFF a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving 0xD800 + 0x3D =
        // 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (code >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += length;
    }
    return out;
}

std::string toUtf8(std::u16string_view utf16) {
    std::string out;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t code = utf16[i];
        // A high surrogate followed by a low one joins back, e.g. D83D DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD; // a lone surrogate
        }
        // Writes 1 to 4 bytes by range; 0xE9 becomes C3 A9.
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

std::uint32_t mapPictureCell(const std::string& png, std::uint32_t cell) {
    // Reads one colour from a PNG whose image data is stored, uncompressed deflate blocks of 8-bit
    // RGB rows, skipping each row's filter byte without applying it.
    const auto big32 = [&png](std::size_t at) {
        return std::uint32_t(std::uint8_t(png.at(at))) << 24 |
               std::uint32_t(std::uint8_t(png.at(at + 1))) << 16 |
               std::uint32_t(std::uint8_t(png.at(at + 2))) << 8 | std::uint8_t(png.at(at + 3));
    };
    // Width sits at byte 16, after the 8-byte signature and the IHDR chunk's length and type.
    const std::uint32_t width = big32(16);
    std::string raw;
    // Chunks start after the signature and the 25-byte IHDR chunk; each chunk takes 12 bytes plus
    // its length.
    for (std::size_t at = 8 + 25; at + 8 <= png.size();) {
        const std::uint32_t length = big32(at);
        if (png.compare(at + 4, 4, "IDAT") == 0) {
            // Past the zlib header, each stored block: a flag byte, LEN, NLEN, the bytes.
            for (std::size_t block = at + 8 + 2; block < at + 8 + length - 4;) {
                const std::size_t n = std::uint8_t(png.at(block + 1)) |
                                      std::size_t(std::uint8_t(png.at(block + 2))) << 8;
                raw.append(png, block + 5, n);
                block += 5 + n;
            }
        }
        at += 12 + length;
    }
    // Cells are 10-pixel squares, 64 per row, sampled at their centre: cell 130 is column 2, row
    // 2, pixel (25, 25).
    const std::size_t x = (cell % 64) * 10 + 5, y = (cell / 64) * 10 + 5;
    // Each row begins with its filter byte.
    const std::size_t at = y * (width * 3 + 1) + 1 + x * 3;
    // Returns red, green and blue as 0xRRGGBB.
    return std::uint32_t(std::uint8_t(raw.at(at))) << 16 |
           std::uint32_t(std::uint8_t(raw.at(at + 1))) << 8 | std::uint8_t(raw.at(at + 2));
}

} // namespace testsupport
