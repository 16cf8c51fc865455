// vorn-verify: checks every block of Oracle datafiles without copying them.
#include "Output.h"
#include "Verification.h"
#include "VerifyArguments.h"

#include <csignal>
#include <unistd.h>

int main(int argc, char** argv) {
    namespace verify = vorn::verify;
    // A reader of the output that went away makes writes fail with EPIPE, which the program
    // reports, instead of ending it in the middle of its work. (This cannot fail for SIGPIPE.)
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const verify::Arguments parsed = verify::ParseArguments(args);
    switch (parsed.command) {
    case verify::Command::Help:
        return vorn::WriteAll(STDOUT_FILENO, verify::UsageText()) ? verify::kExitSound
                                                                  : verify::kExitUsage;
    case verify::Command::Version:
        return vorn::WriteAll(STDOUT_FILENO, verify::VersionText()) ? verify::kExitSound
                                                                    : verify::kExitUsage;
    case verify::Command::UsageError:
        static_cast<void>(vorn::WriteAll(STDERR_FILENO, "vorn-verify: " + parsed.error + "\n\n" +
                                                            verify::UsageText()));
        return verify::kExitUsage;
    case verify::Command::Verify:
        break;
    }
    return verify::RunVerify(parsed, STDOUT_FILENO, STDERR_FILENO);
}
