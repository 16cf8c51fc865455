/*
 * Parses vorn-recover's command line in one pass over the arguments. ParseArguments sorts each
 * argument into a path, a flag or an option with a value, and calls TakeOption or TakeFileOption
 * for the options with values; these advance the shared index past a value given as the next
 * argument. The first error returns at once, with the command still UsageError and a message in
 * `error`. Only a clean pass with exactly two paths yields Recover.
 */
#include "Arguments.h"

#include "Utf.h"

#include <charconv>

namespace vorn {

bool TakeOption(const std::vector<std::string_view>& args, std::size_t& i, std::string_view name,
                std::string_view& value, std::string& error) {
    const std::string_view arg = args[i];
    // Returns true whenever the argument names this option, even when its value is missing, so the
    // caller stops trying other options and checks `error` instead.
    if (arg == name) {
        // "--map" as the last argument has no value to take, so `value` and `i` are left
        // unchanged.
        if (i + 1 == args.size()) {
            error = "option '" + std::string(name) + "' needs a value";
            return true;
        }
        value = args[++i];
        return true;
    }
    // The '=' must follow the name directly, so "--map-picture=x" is not taken as --map, while
    // "--map=" gives an empty value.
    if (!arg.starts_with(name) || arg.size() <= name.size() || arg[name.size()] != '=')
        return false;
    value = arg.substr(name.size() + 1);
    return true;
}

bool TakeFileOption(const std::vector<std::string_view>& args, std::size_t& i,
                    std::string_view name, std::string& file, std::string& error) {
    std::string_view value;
    if (!TakeOption(args, i, name, value, error))
        return false;
    // Checking `error` first keeps TakeOption's missing-value message instead of replacing it.
    if (error.empty() && value.empty())
        error = "option '" + std::string(name) + "' needs a file name";
    file = value;
    return true;
}

Arguments ParseArguments(const std::vector<std::string_view>& args) {
    Arguments result;
    std::vector<std::string_view> paths;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        std::string_view value;
        // After "--", every argument is a path, a later "--" included.
        if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
            paths.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--force" || arg == "-f") {
            result.force = true;
        } else if (arg == "--verbose" || arg == "-v") {
            result.verbose = true;
        } else if (arg == "--json") {
            result.json = true;
        } else if (TakeFileOption(args, i, "--map-picture", result.picture, result.error) ||
                   TakeFileOption(args, i, "--map", result.map, result.error)) {
            if (!result.error.empty())
                return result;
        } else if (TakeOption(args, i, "--tries", value, result.error)) {
            if (!result.error.empty())
                return result;
            unsigned tries = 0;
            // Only plain digits pass: "3x" leaves `end` short of the value's end, "-1" and values
            // too large for unsigned come back with an error, and 0 or anything above kMaxTries
            // fails the range check.
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), tries);
            if (error != std::errc() || end != value.data() + value.size() || tries == 0 ||
                tries > kMaxTries) {
                result.error = "option '--tries' needs a number from 1 to " +
                               std::to_string(kMaxTries) + ", not '" + DisplayPath(value) + "'";
                return result;
            }
            result.tries = tries;
        } else if (arg == "--help" || arg == "-h") {
            // Help and version end parsing at once, so later arguments are not looked at, while an
            // earlier bad argument has already returned its error.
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
    // Paths are counted only after the loop, so they may come before, between or after the
    // options.
    if (paths.size() < 2) {
        result.error = paths.empty() ? "missing SOURCE and TARGET" : "missing TARGET";
        return result;
    }
    if (paths.size() > 2) {
        // With "a b c", the message names 'c', the first path beyond TARGET.
        result.error = "too many arguments, starting with '" + DisplayPath(paths[2]) + "'";
        return result;
    }
    result.command = Command::Recover;
    result.source = paths[0];
    result.target = paths[1];
    return result;
}

std::string UsageText() {
    return "Usage: vorn-recover [OPTIONS] SOURCE TARGET\n"
           "       vorn-recover --help | --version\n"
           "\n"
           "Copies the damaged Oracle datafile SOURCE to the new file TARGET through a reader\n"
           "that turns unreadable sectors into zeros, and repairs the header magic of the copy.\n"
           "\n"
           "  -f, --force      overwrite TARGET when it exists (never when it is SOURCE itself)\n"
           "      --map FILE   keep a map of what is copied and what could not be read in FILE\n"
           "                   (GNU ddrescue's mapfile format); when FILE exists, resume from it\n"
           "                   and continue TARGET, which then needs no --force\n"
           "      --map-picture FILE.png\n"
           "                   at the end, draw the map of the source in FILE.png: a grid of\n"
           "                   cells, each the worst state of its part of the source\n"
           "      --tries N    read each failing sector N times before giving it up (default 2)\n"
           "  -v, --verbose    list every unreadable area in the summary, not only the first\n"
           "      --json       print the report as one JSON object on standard output; the log\n"
           "                   goes to standard error\n"
           "  -h, --help       show this text and exit\n"
           "      --version    show the program version and exit\n"
           "  --               treat every later argument as a path\n"
           "\n"
           "A progress bar is drawn on standard error when it is a terminal. Ctrl-C, SIGTERM or\n"
           "SIGHUP stops the copy cleanly: what was copied is flushed and, with --map, the map\n"
           "saved; the same command then resumes.\n"
           "Exit status: 0 when the copy completed without error; 1 when the engine reported\n"
           "an error or wrote nothing, or TARGET or the map was refused; 2 for a malformed\n"
           "command line; 130 when stopped by Ctrl-C (128 + the signal for SIGTERM and SIGHUP).\n";
}

std::string VersionText() {
    // VORN_RECOVER_VERSION must expand to a string literal, since it is joined to the other
    // literals at compile time.
    return "vorn-recover " VORN_RECOVER_VERSION "\n";
}

} // namespace vorn
