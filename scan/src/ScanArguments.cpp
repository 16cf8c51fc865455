/*
 * Turns the argument list into a command, a JSON flag and paths in one left-to-right pass, and
 * supplies the usage and version texts. ParseArguments returns as soon as it meets --help,
 * --version or an unknown option, so the first of these decides the command and later arguments
 * are not looked at. A result left at UsageError carries its reason in error.
 */
#include "ScanArguments.h"

#include "Utf.h"

namespace vorn::scan {

Arguments ParseArguments(const std::vector<std::string_view>& args) {
    Arguments result;
    bool optionsEnded = false;
    for (const std::string_view arg : args) {
        // Once "--" is seen, every later argument is a path, even "--json" or a second "--". "-"
        // and anything not starting with a dash are paths anywhere.
        if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
            result.paths.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--json") {
            result.json = true;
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
    // Reached only when no early return happened. With no arguments, or only "--json" or "--", the
    // command stays UsageError.
    if (result.paths.empty()) {
        result.error = "missing PATH";
        return result;
    }
    result.command = Command::Scan;
    return result;
}

std::string UsageText() {
    return "Usage: vorn-scan [--json] PATH...\n"
           "       vorn-scan --help | --version\n"
           "\n"
           "Finds Oracle datafiles by their header blocks, whatever their names: searches each\n"
           "folder PATH and everything under it (symbolic links are not followed, /proc and /sys\n"
           "are left out), and reads each regular file or block device PATH itself. Lists every\n"
           "datafile found with its database, DBID, tablespace, file number, block size, size\n"
           "and checkpoint, by database and file number, and says when the checkpoints of one\n"
           "database's files differ.\n"
           "\n"
           "  --json     print one JSON object instead of the text\n"
           "  --help     show this text\n"
           "  --version  show the version\n"
           "\n"
           "Exit status: 0 when every PATH was searched (found or not), 2 when the command line\n"
           "is malformed or a PATH cannot be read.\n";
}

std::string VersionText() {
    // VORN_SCAN_VERSION is joined by adjacent string-literal concatenation, so it must expand to a
    // string literal.
    return "vorn-scan " VORN_SCAN_VERSION "\n";
}

} // namespace vorn::scan
