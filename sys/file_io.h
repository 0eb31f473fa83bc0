// Reading and writing whole files by the exact bytes of their names, over POSIX calls.
//
// Names go to the file system as the bytes they are, whether or not they are valid UTF-8
// (QFile would insist on strict UTF-8), and reasons come back as plain English sentences.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vorlacue {

// A file's bytes, held in one block that is not cleared first: reading fills every byte, and
// clearing megabytes beforehand would cost as much as the reading.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(std::unique_ptr<char[]> data, std::size_t size)
        : m_data(std::move(data)), m_size(size) {}

    const char* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }
    std::string_view view() const { return {m_data.get(), m_size}; }

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
};

// Reads the whole of a regular file. On failure bytes is left as it was and reason says why,
// in a sentence.
bool readWholeFile(const std::string& path, ByteBuffer& bytes, std::string& reason);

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
                       const std::function<bool(const FileWriter&)>& content, std::string& reason);

}  // namespace vorlacue
