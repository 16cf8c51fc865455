#include "TreeScan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace vorn::scan {
namespace {

// Magic numbers of the kernel's file systems (statfs's f_type) that hold no datafiles and whose
// files may block or change as they are read.
constexpr long kKernelFileSystems[] = {
    0x9fa0,     // proc
    0x62656572, // sysfs
    0x27e0eb,   // cgroup
    0x63677270, // cgroup2
    0x64626720, // debugfs
    0x74726163, // tracefs
    0x73636673, // securityfs
    0x6165676C, // pstore
    0xcafe4a11, // bpf
    0x62656570, // configfs
    0x1cd1,     // devpts
};

bool IsKernelFileSystem(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) {
        return false;
    }
    for (const long magic : kKernelFileSystems) {
        if (static_cast<long>(fs.f_type) == magic) {
            return true;
        }
    }
    return false;
}

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string Join(const std::string& folder, const char* name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

// Folders are walked by a few threads at once, each taking a whole folder: with a cold cache the
// disk then has several inode reads to serve at a time instead of one.
constexpr unsigned kWalkers = 16;
constexpr std::size_t kMostWaiting = 256;

class Scanner {
public:
    Scanner(ScanResult& result, const std::function<void(const Problem&)>& report)
        : result_(result), report_(report) {
        // The engine reads the file open here through its /proc/self/fd link, so that what it
        // reads is what was checked, wherever the names lead by then.
        procFd_ = ::access("/proc/self/fd", X_OK) == 0;
    }

    ~Scanner() {
        {
            const std::lock_guard lock(queueMutex_);
            stopping_ = true;
        }
        queued_.notify_all();
        for (std::thread& walker : walkers_) {
            walker.join();
        }
    }
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    void ScanPath(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            Fail(path, ErrorText(errno), true);
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) {
                Fail(path, ErrorText(errno), true);
                return;
            }
            if (IsKernelFileSystem(fd)) {
                ::close(fd);
                Fail(path, "not searched: a kernel file system holds no datafiles", false);
                return;
            }
            Queue(Folder{fd, path, st, true});
            WaitUntilWalked();
        } else if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) {
                Fail(path, ErrorText(errno), true);
                return;
            }
            Fd file(fd);
            Examine(fd, path, true);
        } else {
            Fail(path, "neither a folder, a regular file nor a block device", true);
        }
    }

private:
    ScanResult& result_;
    const std::function<void(const Problem&)>& report_;
    bool procFd_ = false;
    // Guards result_, report_ and folders_.
    std::mutex resultMutex_;
    std::set<std::pair<dev_t, ino_t>> folders_;

    // A folder to walk, open as `fd`, which the walk closes.
    struct Folder {
        int fd;
        std::string path;
        struct stat st;
        bool onPath;
    };
    // Guards folders waiting, the count of folders being walked and stopping_.
    std::mutex queueMutex_;
    std::condition_variable queued_;
    std::condition_variable idle_;
    std::deque<Folder> waiting_;
    unsigned walking_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> walkers_;

    void Queue(Folder folder) {
        {
            const std::lock_guard lock(queueMutex_);
            waiting_.push_back(std::move(folder));
            if (walkers_.size() < kWalkers && walkers_.size() < waiting_.size() + walking_) {
                walkers_.emplace_back([this] { Walk(); });
            }
        }
        queued_.notify_one();
    }

    void WaitUntilWalked() {
        std::unique_lock lock(queueMutex_);
        idle_.wait(lock, [this] { return waiting_.empty() && walking_ == 0; });
    }

    // A walker: takes folders until the scanner stops.
    void Walk() {
        std::unique_lock lock(queueMutex_);
        for (;;) {
            queued_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty()) {
                return;
            }
            Folder folder = std::move(waiting_.front());
            waiting_.pop_front();
            ++walking_;
            lock.unlock();
            {
                Fd dir(folder.fd);
                WalkFolder(folder.fd, folder.path, folder.st, folder.onPath);
            }
            lock.lock();
            if (--walking_ == 0 && waiting_.empty()) {
                idle_.notify_all();
            }
        }
    }

    void Fail(const std::string& path, std::string why, bool onPath) {
        const std::lock_guard lock(resultMutex_);
        Problem problem{path, std::move(why), onPath};
        if (onPath) {
            result_.pathFailed = true;
        }
        report_(problem);
        result_.problems.push_back(std::move(problem));
    }

    // Reads the header blocks of the regular file or block device open as `fd`.
    void Examine(int fd, const std::string& path, bool onPath) {
        BrevikDatafileHeader header{};
        header.cbSize = sizeof header;
        const std::string via = procFd_ ? "/proc/self/fd/" + std::to_string(fd) : path;
        const int code = BrevikReadDatafileHeader(via.c_str(), nullptr, 0, &header);
        if (IsDatafile(code)) {
            const std::lock_guard lock(resultMutex_);
            ++result_.filesRead;
            result_.datafiles.push_back(Datafile{path, code, header});
            return;
        }
        {
            const std::lock_guard lock(resultMutex_);
            ++result_.filesRead;
        }
        if (code == BREVIK_HEADER_OPEN_FAILED || code == BREVIK_HEADER_READ_FAILED) {
            Fail(path, ErrorText(header.nOsError), onPath);
        } else if (onPath) {
            Fail(path, "not a datafile: its blocks 0 and 1 are no datafile's header blocks", false);
        }
    }

    // Walks the folder open as `fd` (which stays the caller's), `st` being its status.
    void WalkFolder(int fd, const std::string& path, const struct stat& st, bool onPath) {
        {
            const std::lock_guard lock(resultMutex_);
            if (!folders_.emplace(st.st_dev, st.st_ino).second) {
                return;
            }
        }
        struct Entry {
            std::string name;
            unsigned char type;
            ino_t inode;
        };
        std::vector<Entry> entries;
        {
            const int listFd = ::dup(fd);
            DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
            if (dir == nullptr) {
                const int error = errno;
                if (listFd >= 0) {
                    ::close(listFd);
                }
                Fail(path, ErrorText(error), onPath);
                return;
            }
            errno = 0;
            while (const dirent* entry = ::readdir(dir)) {
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
                    continue;
                }
                entries.push_back(Entry{name, entry->d_type, entry->d_ino});
            }
            const int error = errno;
            ::closedir(dir);
            if (error != 0) {
                Fail(path, "cannot be listed to the end: " + ErrorText(error), onPath);
            }
        }
        // In inode order, the inodes of a cold cache are read from the disk's inode tables in one
        // sweep rather than in the listing's hashed order.
        std::ranges::sort(entries, {}, &Entry::inode);
        for (const Entry& entry : entries) {
            const char* name = entry.name.c_str();
            unsigned char type = entry.type;
            struct stat child {};
            if (type == DT_REG || type == DT_UNKNOWN) {
                if (::fstatat(fd, name, &child, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno != ENOENT) {
                        Fail(Join(path, name), ErrorText(errno), false);
                    }
                    continue;
                }
                type = S_ISREG(child.st_mode)   ? DT_REG
                       : S_ISDIR(child.st_mode) ? DT_DIR
                                                : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                EnterFolder(fd, name, path, st.st_dev);
            } else if (type == DT_REG && CanBeDatafile(static_cast<std::uint64_t>(child.st_size))) {
                OpenFile(fd, name, path);
            }
        }
    }

    void EnterFolder(int parent, const char* name, const std::string& parentPath,
                     dev_t parentDevice) {
        const std::string path = Join(parentPath, name);
        const int fd =
            ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // Gone, or replaced by a symbolic link or a file since it was listed.
            if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR) {
                Fail(path, ErrorText(errno), false);
            }
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const int error = errno;
            ::close(fd);
            Fail(path, ErrorText(error), false);
            return;
        }
        if (st.st_dev != parentDevice && IsKernelFileSystem(fd)) {
            ::close(fd);
            return;
        }
        {
            // Each folder waiting holds a descriptor: past a few hundred, the walker that found
            // one walks it itself, so that a folder of many subfolders cannot run out of them.
            std::unique_lock lock(queueMutex_);
            if (waiting_.size() >= kMostWaiting) {
                lock.unlock();
                Fd dir(fd);
                WalkFolder(fd, path, st, false);
                return;
            }
        }
        Queue(Folder{fd, path, st, false});
    }

    void OpenFile(int parent, const char* name, const std::string& parentPath) {
        const int fd =
            ::openat(parent, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT && errno != ELOOP) {
                Fail(Join(parentPath, name), ErrorText(errno), false);
            }
            return;
        }
        Fd file(fd);
        struct stat st {};
        // Replaced by something else since it was listed: left alone.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            return;
        }
        Examine(fd, Join(parentPath, name), false);
    }
};

// Each level of a walk keeps its folder open: allow as many descriptors as the system lets.
void RaiseDescriptorLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        static_cast<void>(::setrlimit(RLIMIT_NOFILE, &limit));
    }
}

} // namespace

bool CanBeDatafile(std::uint64_t size) {
    return size >= 2 * 2048 && size % 2048 == 0;
}

bool IsDatafile(int result) {
    return result == BREVIK_HEADER_READ || result == BREVIK_HEADER_PARTLY_UNREADABLE;
}

ScanResult ScanPaths(const std::vector<std::string>& paths,
                     const std::function<void(const Problem&)>& report) {
    RaiseDescriptorLimit();
    ScanResult result;
    Scanner scanner(result, report);
    for (const std::string& path : paths) {
        scanner.ScanPath(path);
    }
    return result;
}

} // namespace vorn::scan
