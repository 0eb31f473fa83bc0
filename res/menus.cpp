// Menu templates.
#include "res/menus.h"

#include "res/resource.h"

namespace vorlacue::res {

namespace {

constexpr int kSeparator = kMenuSeparator;

// The main window's commands, each where a desktop program keeps it. The '&' letters differ
// from each other within a menu, and the titles' from the window's buttons and labels.
constexpr int kFileCommands[] = {
    IDC_LOAD,       IDC_SAVE,   kSeparator, ID_FILE_EXPORT, ID_FILE_COPY_TO_FOLDER,
    ID_FILE_APPEND, IDC_IMPORT, kSeparator, ID_APP_EXIT,
};
constexpr int kEditCommands[] = {
    ID_EDIT_UNDO,
    ID_EDIT_REDO,
    kSeparator,
    ID_EDIT_FIND,
    ID_EDIT_SELECT_MISSING,
    ID_EDIT_SELECT_CHANGED,
    kSeparator,
    ID_EDIT_ENTRY,
    IDC_DELETE,
    IDC_CLEAR,
    kSeparator,
    IDC_UP,
    IDC_DOWN,
    kSeparator,
    ID_EDIT_FIND_MOVED,
    ID_EDIT_REWRITE_PATHS,
    ID_EDIT_REMOVE_DUPLICATES,
    ID_EDIT_TITLES_FROM_TAGS,
};
constexpr int kHelpCommands[] = {IDC_ABOUT};

constexpr PopupTemplate kMainPopups[] = {
    {u"&File", kFileCommands},
    {u"&Edit", kEditCommands},
    {u"&Help", kHelpCommands},
};

}  // namespace

const MenuTemplate kMainMenu = {IDR_MAINFRAME, kMainPopups};

}  // namespace vorlacue::res
