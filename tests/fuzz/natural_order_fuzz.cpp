// The order of folder listings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_checks.h"

// Views the fuzzer's bytes as text, without a copy, and hands them to checkNaturalOrder.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vorlacue::fuzz::checkNaturalOrder(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
