/*
 * Looks resources up in three fixed tables by linear scan, comparing ids for dialogs and icons,
 * and type plus name for custom data. Callers get pointers to static objects, which they must not
 * free.
 */
#include "res/resources.h"

#include "res/dialogs.h"
#include "res/icons.h"

namespace vorlacue::res {

namespace {

// A template missing from this table cannot be found by its id; if two shared an id, the earlier
// would win.
const DialogTemplate* const kDialogs[] = {&kMainDialogTemplate, &kImportFolderTemplate,
                                          &kEditEntryTemplate, &kExportTemplate};
const IconGroup* const kIcons[] = {&kMainIcon};

// The 16-bit value 1, least significant byte first: the program draws correctly on
// high-resolution screens.
constexpr std::uint8_t kHiResAware[] = {1, 0};
const CustomResource kCustom[] = {{"CEUX", "HI_RES_AWARE", kHiResAware}};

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

// Both strings must match exactly, including case: "CEUX" with "hi_res_aware" gives nullptr.
const CustomResource* findCustomResource(std::string_view type, std::string_view name) {
    for (const CustomResource& r : kCustom) {
        if (r.type == type && r.name == name) {
            return &r;
        }
    }
    return nullptr;
}

}  // namespace vorlacue::res
