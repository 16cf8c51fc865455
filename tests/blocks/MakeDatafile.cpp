// Writes a datafile built from the block rules: 8 KiB blocks, file number 9,
// the last tenth of the blocks never formatted. For pictures and trials that
// need a datafile on disk.
//
// Usage: vorn-make-datafile PATH BLOCKS
#include "DatafileBuilder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    char* end = nullptr;
    const unsigned long blocks = argc == 3 ? std::strtoul(argv[2], &end, 10) : 0;
    if (argc != 3 || *end != '\0' || blocks < 2 || blocks > 4194303) {
        std::fprintf(stderr, "usage: vorn-make-datafile PATH BLOCKS (2 to 4194303)\n");
        return 2;
    }
    datafile::Spec spec;
    spec.blocks = static_cast<std::uint32_t>(blocks);
    spec.formatted = spec.blocks - spec.blocks / 10;
    const std::vector<std::uint8_t> bytes = datafile::Build(spec);
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::fprintf(stderr, "vorn-make-datafile: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int writeError = errno;
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "vorn-make-datafile: %s: %s\n", argv[1],
                     std::strerror(written ? errno : writeError));
        return 1;
    }
    return 0;
}
