// The resource list: every resource the program carries, found by number.
#pragma once

#include "toolkit/templates/dialog_template.h"

namespace vorlacue::res {

using namespace templates;

// nullptr when the program has no resource of that number.
const DialogTemplate* findDialogTemplate(int id);
const IconGroup* findIconGroup(int id);
const MenuTemplate* findMenuTemplate(int id);

}  // namespace vorlacue::res
