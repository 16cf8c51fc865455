// The desktop program's command line: `VornFullVersion [/O] [/E] FILE`. The
// first argument that is no switch (a "-" or "/" and one letter, any case)
// and does not start with "-" names the file to recover at once; O opens
// the output when the run succeeds, E ends the program after the run.
#pragma once

#include <QString>
#include <QStringList>

struct TCommandLine {
    QString FileName; // empty when no argument names one
    bool OpenWhenFinished = false;
    bool ExitAfterwards = false;
};

TCommandLine ParseCommandLine(const QStringList& AArguments);
