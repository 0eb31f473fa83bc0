// The dialog templates, reached through the resource list.
#pragma once

#include "toolkit/templates/dialog_template.h"

namespace vorlacue::res {

using namespace templates;

// Declares the dialog templates as extern constants, so every source that includes this shares one
// definition of each. Two source files define them: one the general dialogs, the other the repair
// dialogs.
extern const DialogTemplate kMainDialogTemplate;
extern const DialogTemplate kImportFolderTemplate;
extern const DialogTemplate kEditEntryTemplate;
extern const DialogTemplate kExportTemplate;
extern const DialogTemplate kCopyToFolderTemplate;
extern const DialogTemplate kFindMovedTemplate;
extern const DialogTemplate kMovedChoicesTemplate;
extern const DialogTemplate kRewritePathsTemplate;
extern const DialogTemplate kRemoveDuplicatesTemplate;

}  // namespace vorlacue::res
