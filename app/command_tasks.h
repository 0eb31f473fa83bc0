// The runs of the program that make no window: --export and --copy-to, each on the one file
// named, telling on standard error what went wrong.
#pragma once

#include "app/command_line.h"

namespace vorlacue {

// The exit statuses of a run without a window.
enum ExitStatus : int {
    kExitDone = 0,
    kExitSomeLeftOut = 1,  // done, but entries were left out or name missing files
    kExitUsage = 2,
    kExitFailed = 3,
};

int runExport(const CommandLine& line, const char* program);
int runCopyTo(const CommandLine& line, const char* program);

}  // namespace vorlacue
