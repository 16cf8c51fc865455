/*
 * Scans the arguments once. Switch letters turn their flags on, and the first other argument not
 * starting with "-" becomes the file name.
 */
#include "run/CommandLine.h"

namespace {

bool IsSwitch(const QString& AArg) {
    return AArg.size() == 2 && (AArg[0] == '-' || AArg[0] == '/') && AArg[1].isLetter();
}

} // namespace

TCommandLine ParseCommandLine(const QStringList& AArguments) {
    TCommandLine line;
    for (const QString& arg : AArguments) {
        if (IsSwitch(arg)) {
            // Unknown letters such as "/x" are ignored, and a flag, once set, never turns off
            // again.
            line.OpenWhenFinished |= arg[1].toUpper() == u'O';
            line.ExitAfterwards |= arg[1].toUpper() == u'E';
        } else if (line.FileName.isEmpty() && !arg.startsWith('-')) {
            line.FileName = arg;
        }
    }
    return line;
}
