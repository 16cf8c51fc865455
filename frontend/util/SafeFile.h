// Files read and replaced whole under an advisory lock, for the settings'
// hive: a replacement is written to a temporary file beside the target,
// flushed to the disk, renamed over the target and the folder flushed, so a
// failure leaves the old file as it was and no partial one.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// A failed file operation. `Cause` names the operation's object and the
// system's reason ("Cannot write '/home/ann/x': No space left on device").
struct TFileFailure {
    QString Cause;
};

// What a file held when it was read.
struct TFileContents {
    QByteArray Bytes;
    mode_t Mode = 0600; // the file's permissions; 0600 for a missing file
};

// Reads the file `APath` whole; a missing file holds nothing. A folder, a
// file larger than `AMaxSize` and any other failure raise TFileFailure.
TFileContents ReadWholeFile(const QString& APath, qint64 AMaxSize);

// Creates the folder `APath` and its missing parents, each with permissions
// 0700; raises TFileFailure when that fails or a part is no folder.
void MakeFolder(const QString& APath);

// Replaces the file `APath` (the file a symbolic link there points to) by one
// holding `ABytes`, with permissions `AMode`, and flushes its folder. On
// failure `APath` is untouched and no temporary file remains; raises
// TFileFailure.
void ReplaceFileWhole(const QString& APath, const QByteArray& ABytes, mode_t AMode);

// An exclusive advisory lock (flock) on the file `APath`, created with
// permissions 0600 when missing, held until Unlock or destruction; the
// constructor waits for it and raises TFileFailure when it cannot be had.
class TFileLock {
public:
    explicit TFileLock(const QString& APath);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;
    // Releases the lock; raises TFileFailure when closing the file fails.
    void Unlock();

private:
    QString FPath;
    int FFd;
};
