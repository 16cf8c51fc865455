/*
 * Wraps POSIX calls for reading a file whole, creating folders, replacing a file through a
 * temporary sibling and holding an flock lock, raising failures as TFileFailure with a text built
 * from an operation, a path and the errno's message. ReplaceFileWhole first resolves a symbolic
 * link with ReplacementTarget. It then writes and syncs the temporary file, renames it over the
 * target and syncs the folder. TFileLock holds its descriptor from construction until Unlock or
 * destruction; the functions share no state.
 */
#include "util/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

QString ErrnoText(int AErrno) {
    return QString::fromStdString(std::generic_category().message(AErrno));
}

[[noreturn]] void Fail(const QString& AWhat, const QString& APath, int AErrno) {
    throw TFileFailure{QStringLiteral("%1 '%2': %3").arg(AWhat, APath, ErrnoText(AErrno))};
}

// Closes `AFd`; the errno of a failure, else 0.
int CloseFd(int AFd) {
    return ::close(AFd) == 0 ? 0 : errno;
}

} // namespace

TFileContents ReadWholeFile(const QString& APath, qint64 AMaxSize) {
    TFileContents contents;
    const int fd = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is not an error: the caller gets empty bytes with the default mode of
        // TFileContents.
        if (errno == ENOENT)
            return contents;
        Fail(QStringLiteral("Cannot open"), APath, errno);
    }
    // Closes the descriptor on the paths that already raise.
    struct TGuard {
        int Fd;
        ~TGuard() {
            if (Fd >= 0)
                ::close(Fd);
        }
    } guard{fd};
    struct stat st {};
    // fstat on the open descriptor examines the very file being read, not whatever the path names
    // later.
    if (::fstat(fd, &st) != 0)
        Fail(QStringLiteral("Cannot examine"), APath, errno);
    if (S_ISDIR(st.st_mode))
        Fail(QStringLiteral("Cannot read"), APath, EISDIR);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits, so only
    // bits that chmod accepts remain.
    contents.Mode = st.st_mode & 07777;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(QStringLiteral("Cannot read"), APath, errno);
        }
        if (n == 0)
            break;
        // Checked before appending: with AMaxSize 100 and 80 bytes held, a 30-byte read gives 110
        // and raises EFBIG, even if the file would end there.
        if (contents.Bytes.size() + n > AMaxSize)
            Fail(QStringLiteral("Cannot read"), APath, EFBIG);
        contents.Bytes.append(buffer, n);
    }
    guard.Fd = -1;
    // The guard is disarmed first and the descriptor closed here, so a failed close is reported
    // rather than ignored and the descriptor is not closed twice.
    if (const int error = CloseFd(fd); error != 0)
        Fail(QStringLiteral("Cannot read"), APath, error);
    return contents;
}

void MakeFolder(const QString& APath) {
    const QByteArray path = QFile::encodeName(APath);
    struct stat st {};
    if (::stat(path.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            Fail(QStringLiteral("Cannot create folder"), APath, ENOTDIR);
        return;
    }
    if (errno != ENOENT)
        Fail(QStringLiteral("Cannot create folder"), APath, errno);
    // The parent is made first, so "/a/b/c" creates "/a", "/a/b" and "/a/b/c" in that order; a
    // slash at position 0, or none, stops the recursion.
    const qsizetype slash = APath.lastIndexOf(u'/');
    if (slash > 0)
        MakeFolder(APath.left(slash));
    // EEXIST is accepted because the folder may appear between the stat and the mkdir.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        Fail(QStringLiteral("Cannot create folder"), APath, errno);
}

namespace {

// The file that replacing `APath` must replace: the target of a symbolic link, so that a
// linked file stays linked.
QString ReplacementTarget(const QString& APath) {
    const QByteArray path = QFile::encodeName(APath);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return APath;
    // realpath follows every link in the chain; when it fails, as for a link whose target is
    // missing, the link's own path is used.
    char* resolved = ::realpath(path.constData(), nullptr);
    if (resolved == nullptr)
        return APath;
    QString target = QFile::decodeName(resolved);
    std::free(resolved);
    return target;
}

} // namespace

void ReplaceFileWhole(const QString& ALinkOrPath, const QByteArray& ABytes, mode_t AMode) {
    const QString path = ReplacementTarget(ALinkOrPath);
    const QFileInfo info(path);
    // The temporary file lives in the target's folder, so the rename below stays within one file
    // system.
    const QString folder = info.absolutePath();
    QByteArray tempPath = QFile::encodeName(folder + QStringLiteral("/.") + info.fileName() +
                                            QStringLiteral(".XXXXXX"));
    // mkostemp overwrites the six X's in tempPath in place with a unique suffix and creates the
    // file exclusively.
    const int temp = ::mkostemp(tempPath.data(), O_CLOEXEC);
    if (temp < 0)
        Fail(QStringLiteral("Cannot create a temporary file in"), folder, errno);
    const QString tempName = QFile::decodeName(tempPath);
    bool open = true;
    try {
        if (::fchmod(temp, AMode) != 0)
            Fail(QStringLiteral("Cannot set the permissions of"), tempName, errno);
        for (qsizetype done = 0; done < ABytes.size();) {
            const ssize_t n = ::write(temp, ABytes.constData() + done,
                                      static_cast<size_t>(ABytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            // A write of zero bytes would loop forever, so it is reported as EIO.
            if (n <= 0)
                Fail(QStringLiteral("Cannot write"), tempName, n < 0 ? errno : EIO);
            done += n;
        }
        // The data reaches the disk before the rename makes the target name point at it.
        if (::fsync(temp) != 0)
            Fail(QStringLiteral("Cannot write"), tempName, errno);
        // Cleared before closing, so the handler does not close the descriptor again when close
        // itself fails.
        open = false;
        if (const int error = CloseFd(temp); error != 0)
            Fail(QStringLiteral("Cannot write"), tempName, error);
        if (::rename(tempPath.constData(), QFile::encodeName(path).constData()) != 0)
            Fail(QStringLiteral("Cannot replace"), path, errno);
    } catch (TFileFailure& failure) {
        if (open)
            ::close(temp);
        // The partial temporary file is removed before the failure goes on; if that also fails,
        // its name and reason are appended to Cause.
        if (::unlink(tempPath.constData()) != 0)
            failure.Cause += QStringLiteral("; the temporary file '%1' remains: %2")
                                 .arg(tempName, ErrnoText(errno));
        throw;
    }
    // Syncing the folder makes the rename itself durable.
    const int dir = ::open(QFile::encodeName(folder).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        Fail(QStringLiteral("Cannot flush the folder"), folder, errno);
    if (::fsync(dir) != 0) {
        const int error = errno;
        CloseFd(dir);
        Fail(QStringLiteral("Cannot flush the folder"), folder, error);
    }
    if (const int error = CloseFd(dir); error != 0)
        Fail(QStringLiteral("Cannot flush the folder"), folder, error);
}

TFileLock::TFileLock(const QString& APath)
    : FPath(APath),
      FFd(::open(QFile::encodeName(APath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (FFd < 0)
        Fail(QStringLiteral("Cannot open the lock file"), FPath, errno);
    while (::flock(FFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int error = errno;
            // The descriptor is closed here because a destructor does not run for an object whose
            // constructor throws.
            CloseFd(FFd);
            Fail(QStringLiteral("Cannot lock"), FPath, error);
        }
    }
}

TFileLock::~TFileLock() {
    if (FFd >= 0)
        ::close(FFd);
}

void TFileLock::Unlock() {
    const int fd = FFd;
    // FFd is cleared first, so the destructor does not close it again, even when the close below
    // fails.
    FFd = -1;
    if (const int error = CloseFd(fd); error != 0)
        Fail(QStringLiteral("Cannot unlock"), FPath, error);
}
