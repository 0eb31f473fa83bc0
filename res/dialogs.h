// The dialog templates, reached through the resource list.
#pragma once

#include "toolkit/templates/dialog_template.h"

namespace vorlacue::res {

using namespace templates;

extern const DialogTemplate kMainDialogTemplate;
extern const DialogTemplate kImportFolderTemplate;
extern const DialogTemplate kEditEntryTemplate;
extern const DialogTemplate kExportTemplate;
extern const DialogTemplate kCopyToFolderTemplate;

}  // namespace vorlacue::res
