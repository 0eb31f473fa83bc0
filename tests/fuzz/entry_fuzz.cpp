// Entry strings made and split, and the title rule.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vorlacue::fuzz::checkEntry(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
