// vorn-scan: finds Oracle datafiles by what they hold, whatever their names.
#include "Output.h"
#include "ScanArguments.h"
#include "ScanReport.h"
#include "TreeScan.h"

#include <csignal>
#include <unistd.h>

int main(int argc, char** argv) {
    namespace scan = vorn::scan;
    // A reader of the output that went away makes writes fail with EPIPE instead of ending the
    // program in the middle of its work. (This cannot fail for SIGPIPE.)
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const scan::Arguments parsed = scan::ParseArguments(args);
    switch (parsed.command) {
    case scan::Command::Help:
        return vorn::WriteAll(STDOUT_FILENO, scan::UsageText()) ? scan::kExitRan : scan::kExitUsage;
    case scan::Command::Version:
        return vorn::WriteAll(STDOUT_FILENO, scan::VersionText()) ? scan::kExitRan
                                                                  : scan::kExitUsage;
    case scan::Command::UsageError:
        static_cast<void>(vorn::WriteAll(STDERR_FILENO, "vorn-scan: " + parsed.error + "\n\n" +
                                                            scan::UsageText()));
        return scan::kExitUsage;
    case scan::Command::Scan:
        break;
    }
    const scan::ScanResult result = scan::ScanPaths(parsed.paths, [](const scan::Problem& p) {
        static_cast<void>(vorn::WriteAll(STDERR_FILENO, scan::ProblemText(p)));
    });
    const std::string report = parsed.json ? scan::ReportJson(result) : scan::ReportText(result);
    if (!vorn::WriteAll(STDOUT_FILENO, report)) {
        return scan::kExitUsage;
    }
    return result.pathFailed ? scan::kExitUsage : scan::kExitRan;
}
