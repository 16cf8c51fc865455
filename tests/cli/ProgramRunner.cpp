/*
 * Runs the program at VORN_RECOVER_PATH as a child process for tests. RunProgram spawns it with
 * stdin from /dev/null and stdout and stderr sent to files in a scratch directory. It waits under
 * a deadline, optionally sends a signal once a condition holds, then reads both files into a
 * RunResult. RunProgramOnTerminal runs it under a pseudo-terminal and collects all it writes
 * there. TempDir provides the scratch directory, and SourceBytes, WriteFile, ReadFile and CountOf
 * prepare inputs and inspect outputs. Failing system calls throw std::runtime_error carrying the
 * errno text.
 */
#include "ProgramRunner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorn::test {
namespace {

// Reads errno when it runs, so it has to be called straight after the failing call, before
// anything else can change errno.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::vector<std::string> CommandLine(const std::vector<std::string>& args) {
    std::vector<std::string> line{VORN_RECOVER_PATH};
    line.insert(line.end(), args.begin(), args.end());
    return line;
}

// The pointers point into the strings of `line`, so `line` must outlive the result and stay
// unchanged. The trailing null ends the list as exec and posix_spawn require.
std::vector<char*> Argv(std::vector<std::string>& line) {
    std::vector<char*> argv;
    for (std::string& arg : line)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

// waitpid is retried when a signal interrupts it; any other failure throws.
int WaitForStatus(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            Fail("waitpid");
    }
    return status;
}

// Returns -1 when the child did not exit normally, for example when a signal killed it.
int WaitForExit(pid_t pid) {
    const int status = WaitForStatus(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for `pid` until kRunDeadlineMs have passed, then kills it. Sends `interrupt.signal` once
// its condition holds.
void WaitWithDeadline(pid_t pid, RunResult& result, const SignalWhen& interrupt = {}) {
    // The pidfd becomes readable when the child ends, which lets poll wait with a timeout where
    // waitpid would block. This needs Linux's pidfd_open.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        Fail("pidfd_open");
    constexpr int kAskEveryMs = 5;
    // With no signal requested, the wait counts as already signalled, so a single poll covers the
    // whole deadline.
    bool signalled = interrupt.signal == 0;
    int waited = 0;
    int n = 0;
    while (waited < kRunDeadlineMs) {
        pollfd ready{pidfd, POLLIN, 0};
        // While the signal is still due, poll wakes every 5 ms to test its condition; after that
        // it waits out the rest of the deadline in one call.
        n = poll(&ready, 1, signalled ? kRunDeadlineMs - waited : kAskEveryMs);
        // An interrupted poll is retried without adding to `waited`, so only timeouts use up the
        // deadline.
        if (n < 0 && errno == EINTR)
            continue;
        if (n != 0)
            break;
        waited += signalled ? kRunDeadlineMs - waited : kAskEveryMs;
        if (!signalled && interrupt.when()) {
            if (kill(pid, interrupt.signal) != 0)
                Fail("kill");
            signalled = true;
        }
    }
    if (n < 0)
        Fail("poll");
    if (close(pidfd) != 0)
        Fail("close pidfd");
    // n is 0 only if the last poll timed out. The child is then marked hung and killed, and
    // WaitForStatus below reaps it in either case.
    if (n == 0) {
        result.hung = true;
        if (kill(pid, SIGKILL) != 0)
            Fail("kill");
    }
    const int status = WaitForStatus(pid);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

} // namespace

TempDir::TempDir() {
    // An empty TMPDIR is treated like an unset one. mkdtemp replaces the XXXXXX in place, so
    // `pattern` ends up holding the created path.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vorn-recover-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        Fail("mkdtemp " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing if the removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

RunResult RunProgram(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                     const SignalWhen& interrupt) {
    const std::string outPath = scratch / "stdout.txt";
    const std::string errPath = scratch / "stderr.txt";
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        throw std::runtime_error("posix_spawn_file_actions_init failed");
    const int flags = O_WRONLY | O_CREAT | O_TRUNC;
    // The child opens fds 0, 1 and 2 before it runs the program. If any action cannot be added,
    // `spawned` becomes -1 and no child starts.
    const bool prepared =
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), flags, 0644) == 0 &&
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), flags, 0644) == 0;
    std::vector<std::string> line = CommandLine(args);
    std::vector<char*> argv = Argv(line);
    pid_t pid = 0;
    const int spawned =
        prepared ? posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) : -1;
    // The actions are destroyed before the spawn result is tested, so they are released on both
    // paths.
    if (posix_spawn_file_actions_destroy(&actions) != 0 || spawned != 0)
        throw std::runtime_error("cannot start " + line[0]);
    RunResult result;
    WaitWithDeadline(pid, result, interrupt);
    // The output files are read only after the child has been reaped, so they hold everything it
    // wrote.
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

RunResult RunProgramOnTerminal(const std::vector<std::string>& args) {
    std::vector<std::string> line = CommandLine(args);
    std::vector<char*> argv = Argv(line);
    int master = -1;
    // The child gets the terminal as stdin, stdout and stderr, so its error text also ends up in
    // `out`.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        Fail("forkpty");
    if (pid == 0) {
        execv(argv[0], argv.data());
        // If exec fails, the child exits with 127 through _exit, which skips the parent's atexit
        // handlers and stream flushing.
        _exit(127);
    }
    RunResult result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
            result.out.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // Linux answers EIO once the program has closed its side of the terminal.
            if (n < 0 && errno != EIO)
                Fail("read from the pseudo-terminal");
            break;
        }
    }
    if (close(master) != 0)
        Fail("close the pseudo-terminal");
    // The child is reaped only after the terminal is closed. This path sets no deadline, so a
    // child that never exits blocks the test.
    result.exitCode = WaitForExit(pid);
    return result;
}

std::string SourceBytes(std::uint64_t size) {
    // The generator starts from the same seed on every call, so equal sizes give equal bytes.
    std::string bytes(size, '\0');
    std::uint32_t state = 0x12345678;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    // Bytes 28 to 31 must differ from the magic 7D 7C 7B 7A so that the repair shows.
    for (std::size_t i = 28; i < 32 && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i);
    return bytes;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check makes a failed flush count as a write failure.
    file.close();
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Counts matches that do not overlap, because each search resumes after the previous match: "aa"
// occurs twice in "aaaa".
std::size_t CountOf(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

} // namespace vorn::test
