/*
 * Runs each FILE through the Brevik check and reports it as text or JSON: the failing blocks as
 * the check calls back, then the summary and the decoded header block. With a map and a picture
 * path, it also draws the map as a PNG. Printer buffers everything bound for standard output. A
 * BlockPrinter is handed to the check as its callback state; it prints each failing block and also
 * records the block numbers and the unreadable header blocks that ReadHeader and DrawMapPicture
 * use afterwards. The per-file results fold into one exit status, the worst one seen.
 */
#include "Verification.h"

#include "BlockReport.h"
#include "HeaderReport.h"
#include "MapPicture.h"
#include "Output.h"
#include "Utf.h"


#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/stat.h>

namespace vorn::verify {
namespace {

// Output gathered in memory and written in large pieces; a failed write is remembered and what
// follows it is dropped.
class Printer {
public:
    // Nothing is written until 65536 bytes are pending or Flush is called, so the report goes out
    // in few writes.
    explicit Printer(int fd) : m_fd(fd) {}
    void Add(std::string_view text) {
        m_pending.append(text);
        if (m_pending.size() >= 65536)
            Flush();
    }
    // Once a write fails, m_ok stays false and the && skips WriteAll, so every later Flush drops
    // its text and returns false; the pending text is cleared either way.
    bool Flush() {
        m_ok = m_ok && WriteAll(m_fd, m_pending);
        m_pending.clear();
        return m_ok;
    }

private:
    int m_fd;
    std::string m_pending;
    bool m_ok = true;
};

// The state of one FILE's failing-block callback.
struct BlockPrinter {
    Printer* printer;
    bool json;
    bool first = true;
    // Blocks 0 and 1 hold bytes the map gives as unreadable.
    bool headerUnreadable[2] = {false, false};
    std::vector<std::uint64_t> failing = {}; // in block order

    // The check passes back the address of this BlockPrinter as nUserData. Each block number is
    // recorded before printing, so failing holds every block the check reported.
    static void Callback(const BrevikFailingBlock* block, uintptr_t nUserData) {
        auto* self = reinterpret_cast<BlockPrinter*>(nUserData);
        self->failing.push_back(block->nBlock);
        // The nBlock < 2 test ends the loop at once for later blocks and keeps the index into
        // headerUnreadable in range.
        for (std::uint32_t i = 0; i < block->nFaultCount && block->nBlock < 2; ++i)
            if (block->aFaults[i].nFault == BREVIK_FAULT_UNREADABLE)
                self->headerUnreadable[block->nBlock] = true;
        if (!self->json) {
            self->printer->Add(BlockLine(*block));
            return;
        }
        // A comma precedes every block but the first, so the blocks form a valid JSON array
        // between the brackets RunVerify writes around them.
        self->printer->Add(self->first ? "" : ",");
        self->printer->Add(BlockJson(*block));
        self->first = false;
    }
};

// The statuses rise with severity (0, 1, 2), which lets RunVerify keep the worst with std::max;
// every result other than sound and failing counts as a usage error.
int ExitStatusOf(int result) {
    switch (result) {
    case BREVIK_VERIFY_SOUND:
        return kExitSound;
    case BREVIK_VERIFY_FAILING:
        return kExitFailing;
    default:
        return kExitUsage;
    }
}

const char* ResultName(int result) {
    switch (result) {
    case BREVIK_VERIFY_SOUND:
        return "sound";
    case BREVIK_VERIFY_FAILING:
        return "failing";
    // A file too short for a block and one without datafile headers are both named "not_datafile".
    case BREVIK_VERIFY_TOO_SHORT:
    case BREVIK_VERIFY_NOT_DATAFILE:
        return "not_datafile";
    default:
        return "error";
    }
}

// Decodes the header block of a FILE that was checked. A block the check found unreadable is
// unreadable throughout here: which of its bytes the map lost is not known to the check.
int ReadHeader(const std::string& path, const BlockPrinter& blocks,
               const BrevikVerifyReport& report, BrevikDatafileHeader& header) {
    // Each unreadable header block becomes one span covering the whole block: with 8192-byte
    // blocks, block 1 gives offset 8192 and length 8192. With no unreadable block, an empty vector
    // is passed with a count of 0.
    std::vector<BrevikSpan> spans;
    for (std::uint64_t n = 0; n < 2; ++n)
        if (blocks.headerUnreadable[n])
            spans.push_back({n * report.nBlockSize, report.nBlockSize});
    // cbSize is set before the call, as for the report and the map info, so the library gets the
    // size of the structure it fills.
    header.cbSize = sizeof header;
    return BrevikReadDatafileHeader(path.c_str(), spans.data(), spans.size(), &header);
}

} // namespace

// Any result not listed, sound and failing included, gets the last reason.
std::string FailureReason(int result, const BrevikVerifyReport& report) {
    switch (result) {
    case BREVIK_VERIFY_TOO_SHORT:
        return "is not an Oracle datafile: it holds " + std::to_string(report.nFileLength) +
               " bytes, less than the smallest block (2048 bytes)";
    case BREVIK_VERIFY_NOT_DATAFILE:
        return "is not an Oracle datafile: neither a file header in its first block nor a valid "
               "cache header in any of its first blocks";
    case BREVIK_VERIFY_OPEN_FAILED:
        return std::string("cannot be opened: ") + std::strerror(report.nOsError);
    case BREVIK_VERIFY_NOT_A_FILE:
        return std::string("is ") + KindOf(report.nFileType) +
               "; only a regular file or a block device can be verified";
    case BREVIK_VERIFY_READ_FAILED:
        return std::string("cannot be read: ") + std::strerror(report.nOsError);
    case BREVIK_VERIFY_NO_MEMORY:
        return "cannot be verified: out of memory";
    case BREVIK_VERIFY_BAD_MAP:
        return "cannot be verified with that map: it cannot be read, is not a mapfile, or "
               "describes a file of another length";
    default:
        return "cannot be verified: the engine refused the request";
    }
}

namespace {

// Draws the map `args.map` of the verified FILE in `args.picture`, with the `failing` blocks of
// `blockSize` bytes (0 when FILE was not verified); false with the reason in `error`.
bool DrawMapPicture(const Arguments& args, const std::vector<std::uint64_t>& failing,
                    std::uint32_t blockSize, std::string& error) {
    struct Reader {
        static void OnSpan(uint64_t offset, uint64_t length, uint32_t status, void* user) {
            static_cast<std::vector<mapcells::Span>*>(user)->push_back({offset, length, status});
        }
    };
    std::vector<mapcells::Span> spans;
    BrevikMapInfo info{};
    info.cbSize = sizeof info;
    // Reader::OnSpan appends each span in the order the library hands them over.
    const int verdict = BrevikReadMapSpans(args.map.c_str(), &Reader::OnSpan, &spans, &info);
    // Only a refused or malformed call, or a map that yields no spans, stops the drawing; other
    // verdicts draw what was read. The library's own reason is used when it wrote one.
    if (verdict == BREVIK_MAP_REFUSED || verdict == BREVIK_MAP_BAD_CALL || spans.empty()) {
        error = info.szReason[0] ? info.szReason : "the map cannot be read";
        return false;
    }
    const mapcells::SpanMap map(info.nSize, spans);
    const std::vector<mapcells::CellState> cells = mapcells::ComputeCells(
        mapcells::CellLayout(info.nSize, mapcells::PICTURE_CELLS), map, failing, blockSize);
    // A failure to write the PNG comes back through error.
    return mapcells::WriteFileAtomically(args.picture,
                                         mapcells::EncodePng(mapcells::DrawPicture(cells)), error);
}

// Why `args.picture` may not be written: it is FILE or MAP itself; empty when it may.
std::string PictureRefusal(const Arguments& args) {
    struct stat picture {};
    // When the picture does not exist yet, only the paths as spelled are compared.
    const bool found = ::stat(args.picture.c_str(), &picture) == 0;
    // front() is the only FILE here, because ParseArguments accepts --map-picture only with --map,
    // and --map only with exactly one FILE.
    for (const std::string* own : {&args.files.front(), &args.map}) {
        struct stat ownStat {};
        // Comparing device and inode as well catches another name for the same file, such as a
        // link or a relative path.
        if (*own == args.picture ||
            (found && ::stat(own->c_str(), &ownStat) == 0 && ownStat.st_dev == picture.st_dev &&
             ownStat.st_ino == picture.st_ino))
            return "the map picture " + Quoted(args.picture) + " is " + Quoted(*own) +
                   " itself; choose another file";
    }
    return {};
}

} // namespace

int RunVerify(const Arguments& args, int outFd, int errFd) {
    // The refusal is checked before anything is printed, so a refused picture ends the run with no
    // report.
    if (!args.picture.empty()) {
        if (const std::string why = PictureRefusal(args); !why.empty()) {
            static_cast<void>(WriteAll(errFd, "vorn-verify: " + why + "\n"));
            return kExitUsage;
        }
    }
    Printer out(outFd);
    int status = kExitSound;
    // Each FILE becomes {"path":...,"failing_blocks":[...],"result":...} in one "files" array. The
    // callback fills failing_blocks while the check runs, so the opening bracket must be queued
    // first.
    if (args.json)
        out.Add("{\"files\":[");
    for (std::size_t i = 0; i < args.files.size(); ++i) {
        const std::string& path = args.files[i];
        if (args.json)
            out.Add(std::string(i ? "," : "") + "{\"path\":" + JsonString(path) +
                    ",\"failing_blocks\":[");
        else
            out.Add(std::string(i ? "\n" : "") + "Verifying " + Quoted(path) + "\n");
        // A fresh BlockPrinter for each FILE restarts the comma logic and the failing-block and
        // header records.
        BlockPrinter blocks{&out, args.json};
        BrevikVerifyReport report{};
        report.cbSize = sizeof report;
        const uintptr_t user = reinterpret_cast<uintptr_t>(&blocks);
        const int result = args.map.empty()
                               ? BrevikVerifyDatafile(path.c_str(), nullptr, 0,
                                                      &BlockPrinter::Callback, user, &report)
                               : BrevikVerifyWithMap(path.c_str(), args.map.c_str(),
                                                     &BlockPrinter::Callback, user, &report);
        // Example: a sound FILE, a failing one, then one that is not a datafile give 0, 1 and 2,
        // so the run ends with 2.
        status = std::max(status, ExitStatusOf(result));
        const bool verified = result == BREVIK_VERIFY_SOUND || result == BREVIK_VERIFY_FAILING;
        BrevikDatafileHeader header{};
        // The header is read only for a verified FILE; otherwise headerResult stays 0 and is not
        // used.
        const int headerResult = verified ? ReadHeader(path, blocks, report, header) : 0;
        // In JSON mode, a FILE that was not verified carries its reason in an "error" member
        // instead of going to standard error.
        if (args.json) {
            out.Add(std::string("],\"result\":\"") + ResultName(result) + "\"," +
                    (verified ? SummaryJson(report) + "," + HeaderJson(headerResult, header, report)
                              : "\"error\":" + JsonString(FailureReason(result, report))) +
                    "}");
        } else if (verified) {
            out.Add(SummaryText(report));
            out.Add(HeaderText(headerResult, header, report));
        } else {
            // What went to standard output so far comes first.
            out.Flush();
            static_cast<void>(WriteAll(errFd, "vorn-verify: " + Quoted(path) + " " +
                                                  FailureReason(result, report) + "\n"));
        }
        std::string why;
        // The picture is drawn even when the FILE was not verified, with a block size of 0.
        if (!args.picture.empty() &&
            !DrawMapPicture(args, blocks.failing, verified ? report.nBlockSize : 0, why)) {
            out.Flush();
            static_cast<void>(WriteAll(errFd, "vorn-verify: cannot draw the map picture " +
                                                  Quoted(args.picture) + ": " + DisplayPath(why) +
                                                  "\n"));
            // A picture that cannot be drawn makes the run a usage error, whatever the blocks
            // showed.
            status = kExitUsage;
        }
    }
    if (args.json)
        out.Add("]}\n");
    // A failed write here or at any earlier flush overrides the verification status.
    if (!out.Flush()) {
        static_cast<void>(WriteAll(errFd, "vorn-verify: the report could not be printed\n"));
        return kExitUsage;
    }
    return status;
}

} // namespace vorn::verify
