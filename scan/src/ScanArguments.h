// The command line of vorn-scan: [--json] PATH..., --help, --version.
#ifndef VORN_SCAN_ARGUMENTS_H
#define VORN_SCAN_ARGUMENTS_H

#include <string>
#include <string_view>
#include <vector>

namespace vorn::scan {

// Exit statuses of the program.
enum ExitStatus : int {
    kExitRan = 0,   // every PATH was searched, whether datafiles were found or not
    kExitUsage = 2, // the command line is malformed, or a PATH could not be read
};

enum class Command { Scan, Help, Version, UsageError };

struct Arguments {
    Command command = Command::UsageError;
    bool json = false;
    std::vector<std::string> paths;
    std::string error; // why the command line is malformed, for Command::UsageError; arguments
                       // in it as DisplayPath shows them
};

// Parses the arguments that follow the program name. Options may stand anywhere before "--";
// everything after "--" is a path, and "-" alone is a path. The first of an unknown option,
// --help and --version decides the command; otherwise at least one PATH must be given.
Arguments ParseArguments(const std::vector<std::string_view>& args);

// The usage text, ending with a newline.
std::string UsageText();

// "vorn-scan" and the project version, ending with a newline.
std::string VersionText();

} // namespace vorn::scan

#endif
