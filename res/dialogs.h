// The dialog templates, reached through the resource list.
#pragma once

#include "res/resource_types.h"

namespace vorlacue::res {

extern const DialogTemplate kMainDialogTemplate;
extern const DialogTemplate kImportFolderTemplate;
extern const DialogTemplate kEditEntryTemplate;

}  // namespace vorlacue::res
