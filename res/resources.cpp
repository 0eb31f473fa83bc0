/*
 * Finds dialogs, icon groups and menus by number, searching one constant pointer table per kind
 * from its start; callers get the shared object itself, not a copy.
 */
#include "res/resources.h"

#include "res/dialogs.h"
#include "res/icons.h"
#include "res/menus.h"

namespace vorlacue::res {

namespace {

// A template missing here is never found by its id; of two with the same id, the first listed
// wins.
const DialogTemplate* const kDialogs[] = {
    &kMainDialogTemplate,   &kImportFolderTemplate, &kEditEntryTemplate,
    &kExportTemplate,       &kCopyToFolderTemplate, &kFindMovedTemplate,
    &kMovedChoicesTemplate, &kRewritePathsTemplate, &kRemoveDuplicatesTemplate};
const IconGroup* const kIcons[] = {&kMainIcon};
const MenuTemplate* const kMenus[] = {&kMainMenu};

}  // namespace

const DialogTemplate* findDialogTemplate(int id) {
    for (const DialogTemplate* d : kDialogs) {
        if (d->id == id) {
            return d;
        }
    }
    return nullptr;
}

const IconGroup* findIconGroup(int id) {
    for (const IconGroup* i : kIcons) {
        if (i->id == id) {
            return i;
        }
    }
    return nullptr;
}

// A menu may share its number with a dialog or icon group, since only kMenus is searched.
const MenuTemplate* findMenuTemplate(int id) {
    for (const MenuTemplate* m : kMenus) {
        if (m->id == id) {
            return m;
        }
    }
    return nullptr;
}

}  // namespace vorlacue::res
