// The block check's cost on a healthy datafile streamed as the copy streams it: a 32-byte header,
// then 4 MiB pieces. Builds a 1 GiB datafile of 8 KiB blocks in memory, then times, over the
// same pieces, a plain copy of each piece into a second buffer and the same copy followed by
// CBlockChecker::Feed. Prints "copy SECONDS" and "copy+check SECONDS", the medians of RUNS runs.
// With a path, also writes the datafile there, for timing the real copy of the same bytes.
//
// Usage: vorn-block-check-bench RUNS [PATH]
#include "DatafileBuilder.h"
#include "OracleBlocks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kHeader = 32;
constexpr std::size_t kChunk = 4194304;

// Counts failing blocks, so that a bench on a file that is not healthy shows.
struct Counter : CBlockChecker::CSink {
    unsigned long long failing = 0;
    void OnFailingBlock(const CBlockReport&) override { ++failing; }
};

double Stream(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& dest, bool check,
              Counter& counter) {
    const auto start = std::chrono::steady_clock::now();
    CBlockChecker checker(file.size(), &counter);
    for (std::size_t at = 0; at < file.size();) {
        const std::size_t n = std::min(at == 0 ? kHeader : kChunk, file.size() - at);
        std::memcpy(dest.data(), file.data() + at, n);
        if (check)
            checker.Feed(dest.data(), n, {});
        at += n;
    }
    checker.Finish({});
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "usage: vorn-block-check-bench RUNS [PATH]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    datafile::Spec spec;
    spec.blocks = 131072;
    spec.formatted = spec.blocks;
    const std::vector<std::uint8_t> file = datafile::Build(spec);
    if (argc == 3) {
        FILE* out = std::fopen(argv[2], "wb");
        if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
            std::fclose(out) != 0) {
            std::perror(argv[2]);
            return 1;
        }
    }
    std::vector<std::uint8_t> dest(kChunk);
    Counter counter;
    std::vector<double> copy, checked;
    for (int i = 0; i < runs; ++i) {
        copy.push_back(Stream(file, dest, false, counter));
        checked.push_back(Stream(file, dest, true, counter));
    }
    if (counter.failing != 0) {
        std::fprintf(stderr, "%llu blocks failed in a healthy file\n", counter.failing);
        return 1;
    }
    std::printf("copy %.3f\ncopy+check %.3f\n", Median(copy), Median(checked));
    return 0;
}
