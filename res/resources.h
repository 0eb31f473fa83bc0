// The resource list: every resource the program carries, found by number (or type and name).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "toolkit/templates/dialog_template.h"

namespace vorlacue::res {

using namespace vorlacue::templates;

// Data of a type the program defines itself, found by type and name.
struct CustomResource {
    std::string_view type;
    std::string_view name;
    std::span<const std::uint8_t> data;
};

// nullptr when the program has no resource of that number.
const DialogTemplate* findDialogTemplate(int id);
const IconGroup* findIconGroup(int id);
const CustomResource* findCustomResource(std::string_view type, std::string_view name);

}  // namespace vorlacue::res
