// Running one command of the real program in the driver, and what it reported.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"

namespace vorlacue::testing {

struct DriverReport {
    ChildResult child;
    bool result = false;
    std::vector<std::string> messages;
    std::string progress;
    long entries = -1;
    bool inOrder = false;
    // Index to length and hash, for the first few entries and the last.
    std::map<long, std::pair<std::size_t, std::uint64_t>> sampled;
    long peakKb = -1;
    // Files the program held open as the command started.
    int openFiles = -1;
    // Every entry, when a dump was asked for.
    std::vector<std::u16string> dumped;
};

std::uint64_t hashOf(std::u16string_view text);

// Runs `vorlacue_driver command path [extra...]`; with dump, reads back every entry. during,
// if given, runs once the command has started, and may stop and resume the child.
DriverReport runDriver(const std::string& command, const std::string& path,
                       const std::vector<std::string>& extra, std::chrono::seconds timeout,
                       bool dump, const ChildLimits& limits = {},
                       const std::function<void(ChildProcess&)>& during = {});

// Whether the program was built with AddressSanitizer, whose shadow memory makes the peak
// memory of a run no measure of the program's own.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

}  // namespace vorlacue::testing
