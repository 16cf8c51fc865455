// The command line of vorn-verify: [--json] [--map MAP [--map-picture FILE.png]] FILE...,
// --help, --version.
#ifndef VORN_VERIFY_ARGUMENTS_H
#define VORN_VERIFY_ARGUMENTS_H

#include <string>
#include <string_view>
#include <vector>

namespace vorn::verify {

// Exit statuses of the program.
enum ExitStatus : int {
    kExitSound = 0,   // every block of every FILE is sound
    kExitFailing = 1, // a block of some FILE failed or is missing at its end
    kExitUsage = 2,   // the command line is malformed, or a FILE is no datafile or cannot be read
};

enum class Command { Verify, Help, Version, UsageError };

struct Arguments {
    Command command = Command::UsageError;
    bool json = false;
    std::string map;     // --map: the unreadable spans of the one FILE; empty for none
    std::string picture; // --map-picture: the PNG file MAP is drawn in; empty for none
    std::vector<std::string> files;
    std::string error; // why the command line is malformed, for Command::UsageError; arguments
                       // in it as DisplayPath shows them
};

// Parses the arguments that follow the program name. Options may stand anywhere before "--";
// everything after "--" is a path, and "-" alone is a path. The first of an unknown option,
// --help and --version decides the command; otherwise at least one FILE must be given, and
// exactly one with --map (its value follows as the next argument or after "="); --map-picture
// needs --map.
Arguments ParseArguments(const std::vector<std::string_view>& args);

// The usage text, ending with a newline.
std::string UsageText();

// "vorn-verify" and the project version, ending with a newline.
std::string VersionText();

} // namespace vorn::verify

#endif
