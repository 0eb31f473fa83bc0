#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "sys/file_io.h"
#include "temp_tree.h"

namespace vorlacue {
namespace {

using testing::TempTree;

std::string patterned(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        s[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    }
    return s;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const bool ok =
        fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
}

TEST(FileRead, GivesTheBytesOfSmallAndLargeFilesAsTheyWereAtOpen) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096},
                                   std::size_t{300000}, std::size_t{3 << 20}}) {
        const std::string path = tree.path("f" + std::to_string(size));
        const std::string content = patterned(size);
        ASSERT_TRUE(writeFile(path, content));
        ByteBuffer bytes;
        std::string reason;
        ASSERT_TRUE(readWholeFile(FilePath::fromBytes(path), bytes, reason)) << reason;
        // Grown after the open: the bytes stay those it held then.
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        ASSERT_EQ(::write(fd, "more", 4), 4);
        ::close(fd);
        EXPECT_EQ(bytes.view(), content) << size;
        // Handing the first half back keeps what is still to be read as it was.
        bytes.release(size / 2);
        EXPECT_EQ(bytes.view().substr(size / 2), std::string_view(content).substr(size / 2));
        EXPECT_FALSE(bytes.cut());
        ByteBuffer moved = std::move(bytes);
        EXPECT_EQ(moved.view().substr(size / 2), std::string_view(content).substr(size / 2));
    }
}

TEST(FileRead, AFileCutShorterWhileItsBytesAreHeldIsToldAndEndsNothing) {
    // Another program truncates the file between the open and the reading of its bytes.
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    const std::string path = tree.path("playlist.asx");
    const std::string content = patterned(2 << 20);
    ASSERT_TRUE(writeFile(path, content));
    ByteBuffer bytes;
    std::string reason;
    ASSERT_TRUE(readWholeFile(FilePath::fromBytes(path), bytes, reason)) << reason;
    ASSERT_EQ(::truncate(path.c_str(), 5000), 0);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        differing += bytes.data()[i] != content[i];
    }
    EXPECT_GT(differing, 0u);  // what the file no longer holds is not read as its bytes
    EXPECT_EQ(bytes.view().substr(0, 5000), std::string_view(content).substr(0, 5000));
    EXPECT_TRUE(bytes.cut());
    // Read again, the file is what it now is.
    ByteBuffer again;
    ASSERT_TRUE(readWholeFile(FilePath::fromBytes(path), again, reason)) << reason;
    EXPECT_EQ(again.view(), std::string_view(content).substr(0, 5000));
    EXPECT_FALSE(again.cut());
}

// A folder opened once is the folder read and written, whatever its path means afterwards:
// here the path is moved away and a link put in its place, as someone able to rename the
// folder above could do between a check of the folder and the use of a file in it.
TEST(FileInFolder, ReadsAndWritesTheFolderThatWasOpenedNotWhatItsPathMeansLater) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(tree.folder("state") && tree.folder("elsewhere"));
    ASSERT_TRUE(writeFile(tree.path("state/recovery"), "kept"));
    const ResolvedPath folder = openFolderSafely(FilePath::fromBytes(tree.path("state")));
    ASSERT_TRUE(folder) << folder.reason;
    ASSERT_EQ(::rename(tree.path("state").c_str(), tree.path("moved").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("elsewhere").c_str(), tree.path("state").c_str()), 0);

    ByteBuffer bytes;
    std::string reason;
    ASSERT_TRUE(readWholeFileIn(folder, FilePath::fromBytes("recovery"), bytes, reason)) << reason;
    EXPECT_EQ(bytes.view(), "kept");
    const auto content = [](const FileWriter& write) { return write("new"); };
    ASSERT_TRUE(replaceFileIn(folder, FilePath::fromBytes("recovery"), content, reason)) << reason;
    EXPECT_EQ(readWholeFile(FilePath::fromBytes(tree.path("moved/recovery")), bytes, reason)
                  ? bytes.view()
                  : "",
              "new");
    EXPECT_NE(::access(tree.path("elsewhere/recovery").c_str(), F_OK), 0);

    // A link there, and anything but one name, is refused both ways.
    ASSERT_EQ(::symlink("recovery", tree.path("moved/link").c_str()), 0);
    for (const char* name : {"link", "", ".", "..", "../elsewhere/x"}) {
        SCOPED_TRACE(name);
        reason.clear();
        EXPECT_FALSE(readWholeFileIn(folder, FilePath::fromBytes(name), bytes, reason));
        EXPECT_FALSE(reason.empty());
        reason.clear();
        EXPECT_FALSE(replaceFileIn(folder, FilePath::fromBytes(name), content, reason));
        EXPECT_FALSE(reason.empty());
    }
    EXPECT_EQ(readWholeFile(FilePath::fromBytes(tree.path("moved/recovery")), bytes, reason)
                  ? bytes.view()
                  : "",
              "new");
    EXPECT_NE(::access(tree.path("elsewhere/x").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace vorlacue
