/*
 * Turns the arguments that follow the program name into an Arguments value in one left-to-right
 * pass, then checks how FILEs, --map and --map-picture combine. command stays Command::UsageError
 * whenever error is set, and becomes Verify only when every check passes. UsageText and
 * VersionText return fixed texts.
 */
#include "VerifyArguments.h"

#include "Arguments.h"
#include "Utf.h"

namespace vorn::verify {

Arguments ParseArguments(const std::vector<std::string_view>& args) {
    Arguments result;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // "-" alone and anything not starting with '-' is a FILE, and so is every argument after
        // "--", even "--json". Duplicate FILEs are kept.
        if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
            result.files.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--json") {
            result.json = true;
        } else if (TakeFileOption(args, i, "--map-picture", result.picture, result.error) ||
                   TakeFileOption(args, i, "--map", result.map, result.error)) {
            if (!result.error.empty())
                return result;
        } else if (arg == "--help" || arg == "-h") {
            result.command = Command::Help;
            return result;
        } else if (arg == "--version") {
            result.command = Command::Version;
            return result;
        } else {
            result.error = "unknown option '" + DisplayPath(arg) + "'";
            return result;
        }
    }
    // These checks run in order and each returns, so only the first problem is reported; with no
    // FILE at all, "missing FILE" wins over a --map-picture given without --map.
    if (result.files.empty()) {
        result.error = "missing FILE";
        return result;
    }
    // Example: "--map m a b" gives "--map describes one FILE, but 2 were given".
    if (!result.map.empty() && result.files.size() != 1) {
        result.error =
            "--map describes one FILE, but " + std::to_string(result.files.size()) + " were given";
        return result;
    }
    if (!result.picture.empty() && result.map.empty()) {
        result.error = "--map-picture draws the map given with --map, but none was given";
        return result;
    }
    result.command = Command::Verify;
    return result;
}

std::string UsageText() {
    return "Usage: vorn-verify [--json] [--map MAP [--map-picture FILE.png]] FILE...\n"
           "       vorn-verify --help | --version\n"
           "\n"
           "Checks every block of each Oracle datafile FILE (a regular file or a block device)\n"
           "without copying or changing it: the block address against the block's position, the\n"
           "tail against the cache header, the check value, blocks marked corrupt, and sectors\n"
           "that cannot be read. Prints one line per failing block, then a summary.\n"
           "\n"
           "      --json     print the same report as one JSON object on standard output\n"
           "      --map MAP  the map vorn-recover (or GNU ddrescue) kept while copying FILE:\n"
           "                 blocks holding bytes it could not read, or has not read yet, are\n"
           "                 damaged even where they now read as zeros (one FILE only)\n"
           "      --map-picture FILE.png\n"
           "                 draw MAP in FILE.png: a grid of cells, each the worst state of\n"
           "                 its part of FILE, with the blocks that fail the check\n"
           "  -h, --help     show this text and exit\n"
           "      --version  show the program version and exit\n"
           "  --             treat every later argument as a FILE\n"
           "\n"
           "Exit status: 0 when no block fails; 1 when a block of some FILE fails or is\n"
           "missing at its end; 2 for a malformed command line or a FILE that is not a\n"
           "datafile or cannot be read.\n";
}

std::string VersionText() {
    // VORN_VERIFY_VERSION must expand to a string literal, since adjacent literals are joined at
    // compile time.
    return "vorn-verify " VORN_VERIFY_VERSION "\n";
}

} // namespace vorn::verify
