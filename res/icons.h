// The icons, reached through the resource list.
#pragma once

#include "toolkit/templates/dialog_template.h"

namespace vorlacue::res {

using namespace templates;

extern const IconGroup kMainIcon;

}  // namespace vorlacue::res
