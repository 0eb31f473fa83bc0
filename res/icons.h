// The icons, reached through the resource list.
#pragma once

#include "res/resource_types.h"

namespace vorlacue::res {

extern const IconGroup kMainIcon;

}  // namespace vorlacue::res
