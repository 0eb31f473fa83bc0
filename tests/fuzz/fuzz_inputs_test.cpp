// Every input kept for a fuzz target, the seed corpus and the inputs that once failed, goes
// through that target's checks in the ordinary build, with or without a fuzzer at hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/threads/work_split.h"
#include "fuzz_checks.h"

namespace vorlacue::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputsOf(const std::string& target) {
    std::vector<fs::path> files;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(VORLACUE_FUZZ_DIR) / kind / target;
        // A kind without a folder for this target is passed over, so a target with no kept
        // regressions still runs its corpus.
        if (!fs::is_directory(dir)) {
            continue;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
    }
    // A directory iterator gives names in no specified order; sorting makes the runs and their
    // failure messages come in the same order each time, corpus/reader before regressions/reader.
    std::sort(files.begin(), files.end());
    return files;
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void runAll(const std::string& target, void (*check)(std::string_view)) {
    const std::vector<fs::path> files = inputsOf(target);
    // Without this, a wrong folder or target name would pass with nothing checked.
    ASSERT_FALSE(files.empty()) << "no inputs for " << target;
    for (const fs::path& file : files) {
        try {
            // The check gets a view into a temporary string, which lives until the call returns; a
            // check must not keep the view.
            check(contents(file));
        } catch (const CheckFailure& failure) {
            ADD_FAILURE() << file.string() << ": " << failure.what();
        }
    }
}

TEST(FuzzInputs, Reader) {
    runAll("reader", checkReader);
}

TEST(FuzzInputs, ReaderInParts) {
    if (threadsWorthUsing() < 2) {
        GTEST_SKIP() << "one processor: every file is read in one part";
    }
    // Shares the reader target's inputs, having no folder of its own.
    runAll("reader", checkReaderInParts);
}

TEST(FuzzInputs, Codec) {
    runAll("codec", checkCodec);
}

TEST(FuzzInputs, Writer) {
    runAll("writer", checkWriter);
}

TEST(FuzzInputs, Entry) {
    runAll("entry", checkEntry);
}

TEST(FuzzInputs, NaturalOrder) {
    runAll("natural_order", checkNaturalOrder);
}

}  // namespace
}  // namespace vorlacue::fuzz
