// CRescueMap: which bytes of a source a rescue has finished, which it gave up
// as unreadable and which it has not tried yet, kept in GNU ddrescue's
// mapfile format so that ddrescue's own tools read it and a map that
// ddrescue wrote can be resumed.
//
// The format: comment lines start with '#'; the first other line is the
// status line "current_pos current_status [current_pass]"; every further
// line is a block "pos size status". Blocks are contiguous from 0, in order,
// and cover the whole source. Block status characters: '?' non-tried,
// '*' non-trimmed, '/' non-scraped, '-' bad sector, '+' finished. Numbers
// are written in 0x hexadecimal and read in any C base.
//
// One thread at a time; no locks.
#pragma once

#include <string>
#include <vector>

#include "afx/AfxTypes.h"

class CRescueMap {
public:
    static constexpr char NON_TRIED = '?';
    static constexpr char BAD_SECTOR = '-';
    static constexpr char FINISHED = '+';

    struct Block {
        ULONGLONG nPos;
        ULONGLONG nSize;
        char cStatus;
        bool operator==(const Block&) const = default;
    };

    // A map of `nSize` bytes, all non-tried.
    explicit CRescueMap(ULONGLONG nSize = 0);

    // Parses mapfile text. On failure returns FALSE, leaves the map as it
    // was and puts the reason, in English, in `strError`.
    BOOL Parse(const std::string& text, std::string& strError);
    // The map as mapfile text. `strTool` names the writer in the heading.
    std::string Format(const std::string& strTool) const;

    // Gives the bytes [nPos, nPos + nSize) the status `cStatus`; the part of
    // the span outside the map is ignored. Neighbours with the same status
    // merge. Throws CMemoryException when the block list cannot grow.
    void Mark(ULONGLONG nPos, ULONGLONG nSize, char cStatus);
    // Where the rescue is, for the status line.
    void SetCurrentPos(ULONGLONG nPos) { m_nCurrentPos = nPos; }

    ULONGLONG GetSize() const { return m_nSize; }
    const std::vector<Block>& GetBlocks() const { return m_blocks; }
    // Bytes and blocks with status `cStatus`.
    ULONGLONG BytesWith(char cStatus) const;
    ULONGLONG BlocksWith(char cStatus) const;
    // The end of the last block that is not non-tried: what a target must
    // already hold for the map to fit it.
    ULONGLONG TriedEnd() const;

private:
    ULONGLONG m_nSize;
    ULONGLONG m_nCurrentPos = 0;
    int m_nPass = 1;
    std::vector<Block> m_blocks;
};

// Reads the map file at `path` (a regular file of at most a few megabytes).
// Returns FALSE with the reason in `strError` when it cannot be read; sets
// `bMissing` when it does not exist.
BOOL ReadMapFile(const std::string& path, std::string& text, BOOL& bMissing, std::string& strError);
// Replaces the map file at `path` with `text` atomically: a new file beside
// it with mode 0600, written, flushed to the medium, renamed over the old
// one, and the folder flushed. Returns FALSE with the reason in `strError`;
// the old map then stays as it was.
BOOL WriteMapFile(const std::string& path, const std::string& text, std::string& strError);
