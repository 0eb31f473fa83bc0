// Reading and writing whole files by the exact bytes of their names, over POSIX calls.
//
// Names go to the file system as bytes: a name that is not valid UTF-8 comes into the
// program with each such byte b as the unit U+DC00 + b, and goes back out as b. QFile cannot
// do this (it encodes names as strict UTF-8), so these work on the bytes themselves.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "playlist/asx.h"

namespace vorlacue {

// The bytes the file system knows the path by.
std::string fileSystemName(const QString& path);

// Reads the whole of a regular file. On failure bytes is left as it was and reason says why,
// in a sentence.
bool readWholeFile(const std::string& path, FileBytes& bytes, QString& reason);

// Replaces the file at path with bytes, or leaves it exactly as it was. The bytes go to a
// temporary file beside the target, ".NAME.vorlacue-save", which is synced to the disk and
// renamed over the target only when every write succeeded; on failure it is removed. A
// symbolic link is followed and kept, its target replaced; a target that is not a regular
// file, or that the user may not write, is refused. A replaced file keeps its permission bits (and
// its owner where the program may give it away). A temporary file left by a crash is replaced by
// the next save.
//
// The bytes come from content, which hands them to the writer it is given a piece at a time,
// in order, and returns false as soon as the writer does.
using FileWriter = std::function<bool(std::string_view)>;
bool replaceFileSafely(const std::string& path,
                       const std::function<bool(const FileWriter&)>& content, QString& reason);

}  // namespace vorlacue
