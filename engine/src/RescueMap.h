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
// are written in 0x hexadecimal and read in any C base. The status line's
// current_status tells the phase a run was in ('?' copying, '*' trimming,
// '/' scraping, '-' retrying, '+' finished) and current_pass the pass of
// that phase, so that a resumed run continues where the last one stopped.
//
// The blocks are kept ordered by position: marking a span, and finding the
// block at or after a position, cost the logarithm of the number of blocks,
// so a map of a million areas is resumed in linear time. Bytes and blocks
// by status are counted as the map changes.
//
// One thread at a time; no locks.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "afx/AfxTypes.h"

class CRescueMap {
public:
    static constexpr char NON_TRIED = '?';
    static constexpr char NON_TRIMMED = '*';
    static constexpr char NON_SCRAPED = '/';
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
    // Where the rescue is, for the status line: the position, the phase as
    // a current_status character and the pass of that phase (1 or more).
    void SetCurrentPos(ULONGLONG nPos) { m_nCurrentPos = nPos; }
    void SetCurrentPhase(char cStatus, int nPass) {
        m_cCurrentStatus = cStatus;
        m_nPass = nPass;
    }
    ULONGLONG GetCurrentPos() const { return m_nCurrentPos; }
    // The datafile the map was written for, as CDatafileIdentity describes
    // it, kept in a comment line; empty when the map does not say (a map
    // GNU ddrescue wrote, or a source that is not a datafile).
    void SetIdentity(std::string strIdentity) { m_strIdentity = std::move(strIdentity); }
    const std::string& GetIdentity() const { return m_strIdentity; }
    char GetCurrentStatus() const { return m_cCurrentStatus; }
    int GetCurrentPass() const { return m_nPass; }

    ULONGLONG GetSize() const { return m_nSize; }
    // The blocks in file order (a copy: for reports and tests).
    std::vector<Block> GetBlocks() const;
    // The block that holds `nPos`, if `nPos` is inside the map.
    std::optional<Block> BlockAt(ULONGLONG nPos) const;
    // The part at or after `nFrom` of the first block with status `cStatus`
    // that ends after `nFrom` (costs the blocks passed over: walk forward).
    std::optional<Block> NextWith(char cStatus, ULONGLONG nFrom) const;
    // Whether any byte of [nPos, nPos + nSize) has status `cStatus` (costs
    // the blocks in the span).
    BOOL AnyWith(ULONGLONG nPos, ULONGLONG nSize, char cStatus) const;
    // Whether every byte of [nPos, nPos + nSize) has status `cStatus`.
    BOOL AllWith(ULONGLONG nPos, ULONGLONG nSize, char cStatus) const;
    // Bytes and blocks with status `cStatus`, kept as the map changes.
    ULONGLONG BytesWith(char cStatus) const;
    ULONGLONG BlocksWith(char cStatus) const;
    // The end of the last block that is not non-tried: what a target must
    // already hold for the map to fit it.
    ULONGLONG TriedEnd() const;

private:
    static int StatusIndex(char cStatus);
    void Insert(const Block& block);
    void Erase(std::map<ULONGLONG, Block>::iterator it);
    // Splits the block holding `nPos` so that a block starts there.
    void SplitAt(ULONGLONG nPos);

    ULONGLONG m_nSize;
    ULONGLONG m_nCurrentPos = 0;
    char m_cCurrentStatus = NON_TRIED;
    int m_nPass = 1;
    std::string m_strIdentity;
    std::map<ULONGLONG, Block> m_blocks; // by position, contiguous from 0
    ULONGLONG m_aBytes[5] = {};          // by StatusIndex
    ULONGLONG m_aBlocks[5] = {};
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
