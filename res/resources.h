// The resource list: every resource the program carries, found by number (or type and name).
#pragma once

#include "res/resource_types.h"

namespace vorlacue::res {

// nullptr when the program has no resource of that number.
const DialogTemplate* findDialogTemplate(int id);
const IconGroup* findIconGroup(int id);
const CustomResource* findCustomResource(std::string_view type, std::string_view name);

}  // namespace vorlacue::res
