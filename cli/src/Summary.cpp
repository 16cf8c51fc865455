#include "Summary.h"

#include "BlockReport.h"
#include "HeaderReport.h"
#include "ProgressLine.h"
#include "Utf.h"

#include <cmath>
#include <cstdio>

namespace vorn {
namespace {

constexpr std::uint64_t kSector = 512;

std::string Plural(std::uint64_t n, const char* one, const char* many) {
    return FormatCount(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string ResultName(int result) {
    switch (result) {
    case BREVIK_DONE:
        return "done";
    case BREVIK_STOPPED:
        return "stopped";
    case BREVIK_FAILED_SOURCE:
        return "source failed";
    case BREVIK_FAILED_TARGET:
        return "target failed";
    case BREVIK_FAILED_MAP:
        return "map failed";
    case BREVIK_FAILED_COPY:
        return "copy failed";
    default:
        return "bad job";
    }
}

std::string FormatSummary(const RunSummary& summary, bool verbose) {
    const BrevikReport& r = summary.report;
    std::string text = "Written: " + FormatCount(r.nBytesWritten) + " bytes\n";
    if (r.nResult == BREVIK_FAILED_SOURCE || r.nResult == BREVIK_FAILED_TARGET ||
        r.nResult == BREVIK_FAILED_MAP || r.nResult == BREVIK_BAD_JOB)
        return text;
    if (r.nBytesUnreadable == 0) {
        text += "Unreadable: none\n";
    } else {
        const std::uint64_t sectors = (r.nBytesUnreadable + kSector - 1) / kSector;
        text += "Unreadable: " + Plural(sectors, "sector", "sectors") + " of 512 bytes (" +
                Plural(r.nBytesUnreadable, "byte", "bytes") + ") in " +
                Plural(r.nUnreadableAreas, "area", "areas") + "\n";
        const std::size_t shown =
            verbose ? summary.areas.size() : std::min(summary.areas.size(), kAreasShown);
        for (std::size_t i = 0; i < shown; ++i)
            text += "  at byte " + FormatCount(summary.areas[i].offset) + ": " +
                    Plural(summary.areas[i].length, "byte", "bytes") + "\n";
        if (shown < summary.areas.size())
            text += "  and " + FormatCount(summary.areas.size() - shown) +
                    " more (--verbose lists them all)\n";
    }
    if (r.nFailedReads != 0)
        text += "Failed reads: " + FormatCount(r.nFailedReads) + "\n";
    const unsigned percent =
        r.nSourceSize == 0 ? 100
                           : static_cast<unsigned>(static_cast<double>(r.nBytesFinished) * 100.0 /
                                                   static_cast<double>(r.nSourceSize));
    const std::string took =
        FormatDuration(static_cast<std::uint64_t>(std::llround(summary.seconds)));
    text += (r.nResult == BREVIK_DONE ? "Done: " : "Done so far: ") +
            FormatCount(r.nBytesFinished) + " of " + FormatCount(r.nSourceSize) + " bytes (" +
            std::to_string(percent) + "%) in " + took + "\n";
    text += OracleText(r, summary.blocks, verbose);
    if (summary.header)
        text += verify::HeaderText(summary.header->result, summary.header->header, r.oracle);
    return text;
}

std::string FormatJson(const RunSummary& summary) {
    const BrevikReport& r = summary.report;
    std::string json =
        "{\"source\":" + JsonString(summary.source) + ",\"target\":" + JsonString(summary.target) +
        ",\"map\":" + (summary.map.empty() ? std::string("null") : JsonString(summary.map));
    json += ",\"result\":" + JsonString(ResultName(r.nResult)) +
            ",\"exit_status\":" + std::to_string(summary.exitStatus);
    const std::pair<const char*, std::uint64_t> counts[] = {
        {"source_size", r.nSourceSize},           {"bytes_read", r.nBytesRead},
        {"bytes_written", r.nBytesWritten},       {"bytes_finished", r.nBytesFinished},
        {"bytes_unreadable", r.nBytesUnreadable}, {"unreadable_areas", r.nUnreadableAreas},
        {"failed_reads", r.nFailedReads},
    };
    for (const auto& [name, value] : counts)
        json += ",\"" + std::string(name) + "\":" + std::to_string(value);
    json += ",\"areas\":[";
    for (std::size_t i = 0; i < summary.areas.size(); ++i)
        json += std::string(i ? "," : "") +
                "{\"offset\":" + std::to_string(summary.areas[i].offset) +
                ",\"length\":" + std::to_string(summary.areas[i].length) + "}";
    json += "],\"passes\":[";
    bool first = true;
    for (std::uint32_t pass = 1; pass <= BREVIK_PASS_COUNT; ++pass) {
        const BrevikPassFigures& figures = r.aPasses[pass - 1];
        if (figures.nReads == 0)
            continue;
        char passSeconds[32];
        std::snprintf(passSeconds, sizeof passSeconds, "%.3f",
                      static_cast<double>(figures.nMilliseconds) / 1000.0);
        json += std::string(first ? "" : ",") + "{\"pass\":" + JsonString(PassName(pass)) +
                ",\"bytes_finished\":" + std::to_string(figures.nBytesFinished) +
                ",\"reads\":" + std::to_string(figures.nReads) +
                ",\"failed_reads\":" + std::to_string(figures.nFailedReads) +
                ",\"seconds\":" + passSeconds + "}";
        first = false;
    }
    json += "],\"oracle\":" + OracleJson(r, summary.blocks);
    json += "," + (summary.header ? verify::HeaderJson(summary.header->result,
                                                       summary.header->header, r.oracle)
                                  : std::string("\"header\":null"));
    json += ",\"errors\":[";
    for (std::size_t i = 0; i < summary.errors.size(); ++i)
        json += std::string(i ? "," : "") + JsonString(summary.errors[i]);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", summary.seconds);
    json += "],\"seconds\":" + std::string(seconds) + "}\n";
    return json;
}

} // namespace vorn
