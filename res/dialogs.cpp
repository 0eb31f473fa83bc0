// Dialog templates.
#include "res/dialogs.h"

#include "res/resource.h"

namespace vorlacue::res {

namespace {

using enum ControlKind;
using namespace style;

constexpr std::uint32_t kField = kBorder | kTabStop | kAutoHScroll;

using namespace anchor;
// Below the list: in the left or right column, or across, each row keeping its distance to
// the bottom edge.
constexpr std::uint32_t kBelowLeft = kLeft | kBottom;
constexpr std::uint32_t kBelowRight = kRight | kBottom;
constexpr std::uint32_t kBelowAcross = kLeft | kRight | kBottom;
constexpr std::uint32_t kBelowCentre = kBottom;

// The OK and Cancel buttons carry the numbers of the results they end a dialog with.
constexpr int kOkButton = 1;
constexpr int kCancelButton = 2;

// The main window. Controls in tab order, which runs down the window and along each row:
// the list, the buttons below it, the Add fields with Browse and Add, then Import and About.
// The group box only frames the Add fields (it is not their parent). The list takes whatever
// room the window gains; the rest keeps its arrangement below it. The find field and the
// status line lie along the list's bottom edge, hidden until a command shows one, and then
// take their room from the list. Each text's '&' marks the letter Alt takes, one per letter
// in the window, the menu bar's File, Edit and Help included.
constexpr ControlTemplate kMainControls[] = {
    {IDC_LIST, ListBox, u"", 2, 3, 132, 40,
     kSorted | kNotify | kUseTabStops | kNoIntegralHeight | kVScroll | kBorder | kTabStop, kAll,
     u"Playlist"},
    {IDC_FIND, Edit, u"", 2, 31, 90, 12, kField | kHidden, kBelowAcross, u"Find"},
    {IDC_FIND_COUNT, Static, u"", 94, 33, 40, 8, kAlignRight | kHidden, kBelowRight, u"Matches"},
    {IDC_STATUS, Static, u"", 2, 35, 132, 8, kAlignLeft | kHidden, kBelowAcross, u"Status"},
    {IDC_MISSING_COUNT, Static, u"", 94, 35, 40, 8, kAlignRight | kHidden, kBelowRight,
     u"Missing entries"},
    {IDC_CLEAR, PushButton, u"&Clear", 5, 45, 35, 10, kTabStop, kBelowLeft},
    {IDC_DELETE, PushButton, u"&Delete", 45, 45, 35, 10, kTabStop, kBelowLeft},
    {IDC_UP, PushButton, u"&UP", 100, 45, 30, 10, kTabStop, kBelowRight},
    {IDC_SAVE, PushButton, u"&Save", 5, 58, 35, 10, kTabStop, kBelowLeft},
    {IDC_LOAD, PushButton, u"&Load", 45, 58, 35, 10, kTabStop, kBelowLeft},
    {IDC_DOWN, PushButton, u"DO&WN", 100, 58, 30, 10, kTabStop, kBelowRight},
    {IDC_STATIC, Static, u"&Title:", 2, 80, 17, 8, kAlignRight | kGroup, kBelowLeft},
    {IDC_TITLE, Edit, u"", 20, 77, 85, 12, kField, kBelowAcross},
    {IDC_STATIC, Static, u"&Path:", 2, 95, 18, 8, kAlignRight | kGroup, kBelowLeft},
    {IDC_PATH, Edit, u"", 20, 92, 85, 12, kField, kBelowAcross},
    {IDC_BROWSE, PushButton, u"&Browse", 107, 92, 28, 12, kTabStop, kBelowRight},
    {IDC_ADD, PushButton, u"&Add", 47, 107, 40, 10, kTabStop, kBelowCentre},
    {IDC_STATIC, GroupBox, u"Add", 0, 69, 137, 53, 0, kBelowAcross},
    {IDC_IMPORT, PushButton, u"&Import", 10, 125, 43, 15, kTabStop, kBelowLeft},
    {IDC_ABOUT, PushButton, u"Ab&out", 80, 125, 45, 15, kTabStop, kBelowRight},
};

// Import Folder: the folder tree, filled as the user opens folders, a field to type or paste
// a folder's path in, the recurse box, and whether titles come from the files' tags, by a
// template. The tree takes whatever room the window gains; the rest stays below it. The tree
// comes first, so it has the focus.
constexpr ControlTemplate kImportFolderControls[] = {
    {IDC_TREE, TreeView, u"Tree2", 5, 0, 125, 98, kHasLines | kDisableDragDrop | kBorder | kTabStop,
     kAll, u"Folders"},
    {IDC_STATIC, Static, u"&Folder:", 5, 103, 25, 8, kAlignLeft, kLeft | kBottom},
    {IDC_IMPORT_PATH, Edit, u"", 32, 101, 98, 12, kField, kLeft | kRight | kBottom},
    {IDC_RECURSE, CheckBox, u"&Recurse  Subdirectories", 25, 117, 90, 10, kTabStop, kBottom},
    {IDC_TAG_TITLES, CheckBox, u"Titles from &tags", 25, 129, 90, 10, kTabStop, kBottom},
    {IDC_STATIC, Static, u"Te&mplate:", 5, 143, 33, 8, kAlignLeft, kLeft | kBottom},
    {IDC_TITLE_TEMPLATE, Edit, u"", 40, 141, 90, 12, kField, kLeft | kRight | kBottom},
    {kOkButton, DefPushButton, u"OK", 10, 160, 50, 14, kTabStop, kBottom},
    {kCancelButton, PushButton, u"Cancel", 75, 160, 50, 14, kTabStop, kBottom},
};

// Edit Entry: one entry's title and path. A wider window gives long paths wider fields.
constexpr ControlTemplate kEditEntryControls[] = {
    {kOkButton, DefPushButton, u"OK", 15, 65, 50, 14, kTabStop, kTop},
    {kCancelButton, PushButton, u"Cancel", 70, 65, 50, 14, kTabStop, kTop},
    {IDC_TITLE, Edit, u"", 5, 15, 125, 15, kField, kLeft | kTop | kRight},
    {IDC_EDIT_PATH, Edit, u"", 5, 45, 125, 15, kField, kLeft | kTop | kRight},
    {IDC_STATIC, Static, u"&Title:", 5, 5, 17, 8, kAlignLeft},
    {IDC_STATIC, Static, u"&Path:", 5, 35, 25, 10, kAlignLeft | kGroup},
};

// Export: how the exported playlist writes its paths. The folder fields belong to the last
// choice. The note below them names what other players make of relative paths, since the
// dialog comes before the file type is chosen: Audacious takes only absolute URLs from an ASX
// file, and mpv reads M3U8 alone of the three.
constexpr ControlTemplate kExportControls[] = {
    {IDC_STATIC, Static, u"Write the paths:", 5, 5, 125, 8, kAlignLeft},
    {IDC_PATHS_AS_THEY_STAND, RadioButton, u"&As they stand", 10, 16, 120, 10, kTabStop | kGroup,
     kLeft | kTop},
    {IDC_PATHS_RELATIVE, RadioButton, u"&Relative to the playlist's folder", 10, 28, 120, 10,
     kTabStop, kLeft | kTop},
    {IDC_PATHS_REPLACE, RadioButton, u"&With a leading folder replaced", 10, 40, 120, 10, kTabStop,
     kLeft | kTop},
    {IDC_STATIC, Static, u"&Folder:", 18, 55, 25, 8, kAlignRight},
    {IDC_REPLACE_FROM, Edit, u"", 45, 53, 85, 12, kField, kLeft | kTop | kRight,
     u"Folder to replace"},
    {IDC_STATIC, Static, u"&By:", 18, 70, 25, 8, kAlignRight},
    {IDC_REPLACE_TO, Edit, u"", 45, 68, 85, 12, kField, kLeft | kTop | kRight,
     u"Folder in its place"},
    {IDC_STATIC, Static,
     u"Audacious plays ASX only with\nabsolute paths; mpv reads no\nASX or XSPF, only M3U8.", 10,
     85, 120, 26, kAlignLeft, kLeft | kTop},
    {kOkButton, DefPushButton, u"OK", 15, 114, 50, 14, kTabStop, kTop},
    {kCancelButton, PushButton, u"Cancel", 70, 114, 50, 14, kTabStop, kTop},
};

// Copy to Folder: the folder and the playlist's name, the layout of the files, and the
// profile, whose settings below it can be changed and kept under a name of their own. The
// fields grow with the window's width.
constexpr std::uint32_t kAcross = kLeft | kRight | kTop;
constexpr ControlTemplate kCopyToFolderControls[] = {
    {IDC_STATIC, Static, u"&Folder:", 5, 7, 48, 8, kAlignLeft},
    {IDC_COPY_FOLDER, Edit, u"", 55, 5, 128, 12, kField, kAcross, u"Folder to copy to"},
    {IDC_COPY_BROWSE, PushButton, u"&Browse\u2026", 187, 5, 38, 12, kTabStop, kRight | kTop},
    {IDC_STATIC, Static, u"Playlist &name:", 5, 22, 48, 8, kAlignLeft},
    {IDC_COPY_NAME, Edit, u"", 55, 20, 170, 12, kField, kAcross, u"Playlist name"},
    {IDC_STATIC, Static, u"Files:", 5, 37, 48, 8, kAlignLeft},
    {IDC_COPY_KEEP_FOLDERS, RadioButton, u"&Keep their folders", 55, 36, 75, 10, kTabStop | kGroup,
     kLeft | kTop},
    {IDC_COPY_FLAT, RadioButton, u"Numbered in &one folder", 135, 36, 90, 10, kTabStop,
     kLeft | kTop},
    {IDC_STATIC, Static, u"P&rofile:", 5, 54, 48, 8, kAlignLeft | kGroup},
    {IDC_COPY_PROFILE, ComboBox, u"", 55, 52, 170, 12, kTabStop, kAcross, u"Profile"},
    {IDC_STATIC, Static, u"Format:", 10, 80, 43, 8, kAlignLeft},
    {IDC_COPY_M3U8, RadioButton, u"M3U&8", 55, 78, 40, 10, kTabStop | kGroup, kLeft | kTop},
    {IDC_COPY_M3U, RadioButton, u"M&3U", 100, 78, 40, 10, kTabStop, kLeft | kTop},
    {IDC_COPY_XSPF, RadioButton, u"&XSPF", 145, 78, 40, 10, kTabStop, kLeft | kTop},
    {IDC_STATIC, Static, u"Encoding:", 10, 94, 43, 8, kAlignLeft},
    {IDC_COPY_UTF8, RadioButton, u"&UTF-8", 55, 92, 40, 10, kTabStop | kGroup, kLeft | kTop},
    {IDC_COPY_UTF8_BOM, RadioButton, u"UTF-8, B&OM", 100, 92, 52, 10, kTabStop, kLeft | kTop},
    {IDC_COPY_WINDOWS_1252, RadioButton, u"&Windows-1252", 157, 92, 65, 10, kTabStop, kLeft | kTop},
    {IDC_COPY_BACKSLASH, CheckBox, u"Back&slashes (\\)", 55, 106, 75, 10, kTabStop | kGroup,
     kLeft | kTop},
    {IDC_COPY_CRLF, CheckBox, u"CR&LF line ends", 135, 106, 85, 10, kTabStop, kLeft | kTop},
    {IDC_STATIC, Static, u"&In folder:", 10, 122, 43, 8, kAlignLeft | kGroup},
    {IDC_COPY_PLAYLIST_FOLDER, Edit, u"", 55, 120, 165, 12, kField, kAcross,
     u"Playlist folder, empty for beside the music"},
    {IDC_STATIC, Static, u"Pr&efix:", 10, 137, 43, 8, kAlignLeft},
    {IDC_COPY_PREFIX, Edit, u"", 55, 135, 165, 12, kField, kAcross,
     u"Prefix of every path, empty for relative paths"},
    {IDC_STATIC, Static, u"Keep &as:", 10, 152, 43, 8, kAlignLeft},
    {IDC_COPY_PROFILE_NAME, Edit, u"", 55, 150, 110, 12, kField, kAcross, u"Profile name"},
    {IDC_COPY_KEEP_PROFILE, PushButton, u"Kee&p profile", 170, 150, 50, 12, kTabStop,
     kRight | kTop},
    {IDC_STATIC, GroupBox, u"The profile's playlist", 3, 67, 224, 101, 0, kAcross},
    {kOkButton, DefPushButton, u"Copy", 55, 174, 50, 14, kTabStop, kTop},
    {kCancelButton, PushButton, u"Cancel", 125, 174, 50, 14, kTabStop, kTop},
};

// The two dialogs a command opens: modal, and resizable like the main window.
constexpr std::uint32_t kModalStyles = dialog_style::kPopup | dialog_style::kCaption |
                                       dialog_style::kSysMenu | dialog_style::kModalFrame |
                                       dialog_style::kThickFrame;

}  // namespace

const DialogTemplate kImportFolderTemplate = {
    .id = IDD_IMPORT_FOLDER,
    .caption = u"Import Folder",
    .x = 0,
    .y = 0,
    .cx = 137,
    .cy = 178,
    .fontFace = u"System",
    .fontPoints = 8,
    .styles = kModalStyles,
    .exStyles = 0,
    .controls = kImportFolderControls,
};

const DialogTemplate kEditEntryTemplate = {
    .id = IDD_EDIT_ENTRY,
    .caption = u"Edit Entry",
    .x = 0,
    .y = 0,
    .cx = 137,
    .cy = 141,
    .fontFace = u"System",
    .fontPoints = 8,
    .styles = kModalStyles,
    .exStyles = 0,
    .controls = kEditEntryControls,
};

const DialogTemplate kExportTemplate = {
    .id = IDD_EXPORT,
    .caption = u"Export",
    .x = 0,
    .y = 0,
    .cx = 137,
    .cy = 134,
    .fontFace = u"System",
    .fontPoints = 8,
    .styles = kModalStyles,
    .exStyles = 0,
    .controls = kExportControls,
};

const DialogTemplate kCopyToFolderTemplate = {
    .id = IDD_COPY_TO_FOLDER,
    .caption = u"Copy to Folder",
    .x = 0,
    .y = 0,
    .cx = 230,
    .cy = 194,
    .fontFace = u"System",
    .fontPoints = 8,
    .styles = kModalStyles,
    .exStyles = 0,
    .controls = kCopyToFolderControls,
};

const DialogTemplate kMainDialogTemplate = {
    IDD_VORLACUE_DIALOG,
    u"Vorlacue",
    0,
    0,
    137,
    154,
    u"System",
    8,
    dialog_style::kPopup | dialog_style::kVisible | dialog_style::kCaption |
        dialog_style::kSysMenu | dialog_style::kThickFrame | dialog_style::kMinimizeBox |
        dialog_style::kMaximizeBox,
    dialog_style::kAppWindow | dialog_style::kCaptionOkButton,
    kMainControls,
    // At first, room for about fifteen rows (a row is the font's height and two pixels, some
    // 8.5 units), and a path column (60% of the list) of some 64 characters, as a path of a
    // music library takes; each direction grows the list alone.
    137 - 132 + 427,
    154 - 40 + 136,
};

}  // namespace vorlacue::res
