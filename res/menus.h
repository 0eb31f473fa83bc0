// The menu templates, reached through the resource list.
#pragma once

#include "toolkit/templates/dialog_template.h"

namespace vorlacue::res {

using namespace templates;

extern const MenuTemplate kMainMenu;

}  // namespace vorlacue::res
