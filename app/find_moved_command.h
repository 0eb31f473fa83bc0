// --find-moved without a window: a playlist's moved files found again in the folders named,
// and the playlist written to another file, for scripts and servers.
#pragma once

#include <cstdio>

#include "app/command_line.h"

namespace vorlacue {

// Repairs line.files[0] as Find Moved Files would, with its sure matches only, and writes it
// to line.repairedOutput through the safe replacement. Lines for the changed, doubtful and
// missing entries go to out, messages to err. The exit status: 0 when nothing is left missing,
// 1 when some entries are, 2 for a folder that is not one or a file to write whose extension
// names no format, 3 when the playlist cannot be read or the file written.
int runFindMoved(const CommandLine& line, std::FILE* out, std::FILE* err);

}  // namespace vorlacue
