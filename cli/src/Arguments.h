// The command line of vorn-recover: [OPTIONS] SOURCE TARGET, --help, --version.
#ifndef VORN_RECOVER_ARGUMENTS_H
#define VORN_RECOVER_ARGUMENTS_H

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// Exit statuses of the program.
enum ExitStatus : int {
    kExitSuccess = 0, // the copy completed and the engine reported no error
    kExitFailure = 1, // the engine reported an error or wrote nothing, or the target was refused
    kExitUsage = 2,   // the command line is malformed
    kExitInterrupt = 130, // stopped by SIGINT (Ctrl-C); 128 + the signal for another signal
};

// The most reads of one sector --tries accepts.
inline constexpr unsigned kMaxTries = 100;

enum class Command { Recover, Help, Version, UsageError };

struct Arguments {
    Command command = Command::UsageError;
    bool force = false;
    std::string map; // --map: the map file to create or resume from; empty for none
    std::string
        picture; // --map-picture: the PNG file the map is drawn in at the end; empty for none
    unsigned tries = 0;   // --tries: reads of a sector before it is given up; 0 for the default
    bool verbose = false; // --verbose: list every unreadable area in the summary
    bool json = false;    // --json: the report as one JSON object on standard output
    std::string source;
    std::string target;
    std::string error; // why the command line is malformed, for Command::UsageError; arguments
                       // in it as DisplayPath shows them
};

// Parses the arguments that follow the program name. Options may stand anywhere before "--";
// everything after "--" is a path. "-" alone is a path. An option's value follows it as the next
// argument or after "=" (--map=FILE). The first of an unknown option, a bad value, --help and
// --version decides the command; otherwise exactly two paths must be given.
Arguments ParseArguments(const std::vector<std::string_view>& args);

// Whether `args[i]` is the option `name` with its value, as "--name VALUE" or "--name=VALUE".
// When it is, `value` receives the value and `i` is left on the value's argument; a missing value
// leaves "option '--name' needs a value" in `error`. Shared by the programs' parsers.
bool TakeOption(const std::vector<std::string_view>& args, std::size_t& i, std::string_view name,
                std::string_view& value, std::string& error);

// TakeOption for an option whose value is a file name: an empty one leaves "option '--name'
// needs a file name" in `error`.
bool TakeFileOption(const std::vector<std::string_view>& args, std::size_t& i,
                    std::string_view name, std::string& file, std::string& error);

// The usage text, ending with a newline.
std::string UsageText();

// "vorn-recover" and the project version, ending with a newline.
std::string VersionText();

} // namespace vorn

#endif
