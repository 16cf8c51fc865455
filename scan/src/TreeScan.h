// The search for datafiles: folders walked without following symbolic links, regular files and
// block devices recognised by their blocks 0 and 1.
#ifndef VORN_SCAN_TREE_SCAN_H
#define VORN_SCAN_TREE_SCAN_H

#include "BrevikVerify.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorn::scan {

// A datafile found: its path as bytes (the PATH given, then the names walked) and its header.
struct Datafile {
    std::string path;
    int result = 0; // BREVIK_HEADER_READ or BREVIK_HEADER_PARTLY_UNREADABLE
    BrevikDatafileHeader header{};
};

// Something that could not be searched or read.
struct Problem {
    std::string path;    // as bytes
    std::string why;     // one sentence, no newline
    bool onPath = false; // a PATH of the command line itself, which makes the exit status 2
};

struct ScanResult {
    std::vector<Datafile> datafiles; // in the order found
    std::vector<Problem> problems;
    std::uint64_t filesRead = 0; // files and devices whose header blocks were read
    bool pathFailed = false;     // a PATH could not be read
};

// Whether a regular file of `size` bytes can be a whole datafile: its length is a whole number
// of blocks, block 0 included, of a block size from 2,048 to 32,768 (each a multiple of 2,048),
// and it holds blocks 0 and 1.
bool CanBeDatafile(std::uint64_t size);

// Whether BrevikReadDatafileHeader's `result` shows a datafile: block 0 holds the header magic
// and a plausible block size, and block 1 is a datafile header block, read whole or in part.
bool IsDatafile(int result);

// Searches each of `paths` in order. A folder is walked to the bottom; symbolic links in it are
// never followed, FIFOs, sockets, character and block devices in it are never opened, kernel
// file systems (/proc, /sys and their kind) are not entered, and a folder reached twice (a bind
// mount of its own parent) is walked once. Of the regular files found, only those
// CanBeDatafile admits are opened, and only their first two blocks read. A PATH that names a
// regular file or a block device (a symbolic link to one is followed) is read whatever its size.
// `report` gets each problem as it happens, on the calling thread or on one of the walk's own,
// one call at a time; the problem stays in the result too. The datafiles of a walk come in no
// set order. Returns once every walk has ended and its threads are gone.
ScanResult ScanPaths(const std::vector<std::string>& paths,
                     const std::function<void(const Problem&)>& report);

} // namespace vorn::scan

#endif
