// The recovery of a list that goes on changing for long: its journal grows past the list and
// the list is written afresh, again and again, from a share of the window's list rather than
// a copy of its own. What the next start finds is the list as it was at the last step, and
// the file stays about the size of the list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "document/recovery_store.h"
#include "playlist/entry_store.h"
#include "temp_tree.h"

using namespace vorlacue;
using vorlacue::testing::TempTree;

namespace {

std::u16string longEntry(std::mt19937& random) {
    std::u16string text(u"Title ");
    text += static_cast<char16_t>(u'A' + random() % 26);
    text += u'\t';
    text.append(1500 + random() % 1000, static_cast<char16_t>(u'a' + random() % 26));
    return text;
}

std::uintmax_t recoveryBytes(const std::filesystem::path& folder) {
    std::uintmax_t bytes = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().filename().string().rfind("window-", 0) == 0) {
            bytes += file.file_size();
        }
    }
    return bytes;
}

}  // namespace

TEST(RecoveryKeeper, KeepsALongRunOfEditsThroughTheListWrittenAfresh) {
    TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_EQ(::setenv("XDG_STATE_HOME", tree.path("").c_str(), 1), 0);
    std::mt19937 random(5);
    EntryStore list;
    for (int i = 0; i < 200; ++i) {
        list.push_back(longEntry(random));
    }
    std::string reason;
    {
        RecoveryKeeper keeper;
        keeper.replaced(list);
        keeper.settled(list, true);
        std::uintmax_t largest = 0;
        // Inserts and erases of about 4 KB each: the journal outgrows the list of 200 every
        // couple of hundred steps.
        for (int step = 0; step < 1500; ++step) {
            if (random() % 2 == 0 || list.size() < 100) {
                const std::size_t at = random() % (list.size() + 1);
                const std::u16string text = longEntry(random);
                list.insert(at, text);
                keeper.inserted(at, text);
            } else {
                const std::size_t at = random() % list.size();
                list.erase(at);
                keeper.erased(at);
            }
            keeper.settled(list, true);
            if (step % 50 == 49) {
                ASSERT_TRUE(keeper.flush(list, reason)) << reason;
                largest = std::max(largest, recoveryBytes(tree.path("vorlacue")));
            }
        }
        ASSERT_TRUE(keeper.flush(list, reason)) << reason;
        // Written afresh whenever its journal outgrows it (some 1.1 MB of entries here), the
        // file never holds much more than the list twice over.
        std::size_t listBytes = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            listBytes += list.at(i).size() * 2 + 8;
        }
        EXPECT_LT(largest, 3 * listBytes + (std::uintmax_t{1} << 20));
        keeper.finish();
    }
    RecoveryKeeper next;
    const FoundRecoveries found = next.takeOrphans();
    ASSERT_TRUE(found.problems.empty()) << found.problems[0].reason;
    ASSERT_EQ(found.lists.size(), 1u);
    const EntryStore& back = found.lists[0];
    ASSERT_EQ(back.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        ASSERT_EQ(back.at(i), list.at(i)) << "entry " << i;
    }
    next.settled(back, false);
    ::unsetenv("XDG_STATE_HOME");
}
