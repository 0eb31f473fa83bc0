// Numbers of the program's resources and of the controls inside its dialogs.
#pragma once

namespace vorlacue {

// Dialog templates.
inline constexpr int IDD_VORLACUE_DIALOG = 102;
inline constexpr int IDD_IMPORT_FOLDER = 134;
inline constexpr int IDD_EDIT_ENTRY = 135;
inline constexpr int IDD_EXPORT = 136;
inline constexpr int IDD_COPY_TO_FOLDER = 137;
inline constexpr int IDD_FIND_MOVED = 140;
inline constexpr int IDD_MOVED_CHOICES = 141;
inline constexpr int IDD_REWRITE_PATHS = 142;
inline constexpr int IDD_REMOVE_DUPLICATES = 143;

// Icon group and menu of the main window.
inline constexpr int IDR_MAINFRAME = 128;

// Commands of the main window's menus that no button gives; the others are the buttons' own
// numbers.
inline constexpr int ID_FILE_EXPORT = 32771;
inline constexpr int ID_FILE_APPEND = 32772;
inline constexpr int ID_EDIT_ENTRY = 32774;
inline constexpr int ID_EDIT_FIND = 32775;
inline constexpr int ID_EDIT_FIND_NEXT = 32776;
inline constexpr int ID_EDIT_FIND_PREVIOUS = 32777;
inline constexpr int ID_EDIT_UNDO = 32778;
inline constexpr int ID_EDIT_REDO = 32779;
inline constexpr int ID_APP_EXIT = 32780;
inline constexpr int ID_FILE_COPY_TO_FOLDER = 32781;
inline constexpr int ID_EDIT_FIND_MOVED = 32790;
inline constexpr int ID_EDIT_REWRITE_PATHS = 32791;
inline constexpr int ID_EDIT_REMOVE_DUPLICATES = 32792;
inline constexpr int ID_EDIT_TITLES_FROM_TAGS = 32793;
inline constexpr int ID_EDIT_SELECT_MISSING = 32795;
inline constexpr int ID_EDIT_SELECT_CHANGED = 32796;

// Controls of the main dialog.
inline constexpr int IDC_STATIC = -1;  // statics and group boxes nobody addresses
inline constexpr int IDC_LIST = 1001;
inline constexpr int IDC_BROWSE = 1002;
inline constexpr int IDC_TITLE = 1003;
inline constexpr int IDC_PATH = 1004;
inline constexpr int IDC_ADD = 1005;
inline constexpr int IDC_CLEAR = 1006;
inline constexpr int IDC_SAVE = 1007;
inline constexpr int IDC_LOAD = 1008;
inline constexpr int IDC_DELETE = 1009;
inline constexpr int IDC_UP = 1010;
inline constexpr int IDC_DOWN = 1011;
inline constexpr int IDC_TREE = 1013;  // Import Folder: the folder tree
inline constexpr int IDC_IMPORT = 1014;
inline constexpr int IDC_RECURSE = 1015;      // Import Folder: the check box
inline constexpr int IDC_EDIT_PATH = 1016;    // Edit Entry: the path (its title is IDC_TITLE)
inline constexpr int IDC_FIND = 1017;         // the find field below the list
inline constexpr int IDC_FIND_COUNT = 1018;   // which match of how many, beside the find field
inline constexpr int IDC_STATUS = 1019;       // a line below the list saying what just happened
inline constexpr int IDC_IMPORT_PATH = 1020;  // Import Folder: the folder's path, typed or shown
inline constexpr int IDC_ABOUT = 1021;
inline constexpr int IDC_TAG_TITLES = 1022;      // Import Folder: titles from tags
inline constexpr int IDC_TITLE_TEMPLATE = 1023;  // Import Folder: what the titles are made of
inline constexpr int IDC_MISSING_COUNT = 1026;   // how many entries name no file, below the list
// Export: how paths are written.
inline constexpr int IDC_PATHS_AS_THEY_STAND = 1030;
inline constexpr int IDC_PATHS_RELATIVE = 1031;
inline constexpr int IDC_PATHS_REPLACE = 1032;
inline constexpr int IDC_REPLACE_FROM = 1033;
inline constexpr int IDC_REPLACE_TO = 1034;
// Copy to Folder: where, how the files are laid out, and the profile the playlist is written
// by, with its settings.
inline constexpr int IDC_COPY_FOLDER = 1040;
inline constexpr int IDC_COPY_BROWSE = 1041;
inline constexpr int IDC_COPY_NAME = 1042;
inline constexpr int IDC_COPY_KEEP_FOLDERS = 1043;
inline constexpr int IDC_COPY_FLAT = 1044;
inline constexpr int IDC_COPY_PROFILE = 1045;
inline constexpr int IDC_COPY_M3U8 = 1046;
inline constexpr int IDC_COPY_M3U = 1047;
inline constexpr int IDC_COPY_XSPF = 1048;
inline constexpr int IDC_COPY_UTF8 = 1049;
inline constexpr int IDC_COPY_UTF8_BOM = 1050;
inline constexpr int IDC_COPY_WINDOWS_1252 = 1051;
inline constexpr int IDC_COPY_BACKSLASH = 1052;
inline constexpr int IDC_COPY_CRLF = 1053;
inline constexpr int IDC_COPY_PLAYLIST_FOLDER = 1054;
inline constexpr int IDC_COPY_PREFIX = 1055;
inline constexpr int IDC_COPY_PROFILE_NAME = 1056;
inline constexpr int IDC_COPY_KEEP_PROFILE = 1057;
// Find Moved Files: the folders to search, and the entries it was not sure of.
inline constexpr int IDC_MOVED_FOLDERS = 1070;
inline constexpr int IDC_MOVED_ADD = 1071;
inline constexpr int IDC_MOVED_REMOVE = 1072;
inline constexpr int IDC_MOVED_SUMMARY = 1073;
inline constexpr int IDC_MOVED_ENTRIES = 1074;
inline constexpr int IDC_MOVED_CANDIDATES = 1075;
inline constexpr int IDC_MOVED_ACCEPT = 1076;
inline constexpr int IDC_MOVED_SKIP = 1077;
// Rewrite Paths.
inline constexpr int IDC_REWRITE_FOLDER = 1080;
inline constexpr int IDC_REWRITE_PATTERN = 1081;
inline constexpr int IDC_REWRITE_FROM = 1082;
inline constexpr int IDC_REWRITE_TO = 1083;
inline constexpr int IDC_REWRITE_SELECTED = 1084;
inline constexpr int IDC_REWRITE_COUNT = 1085;
inline constexpr int IDC_REWRITE_PREVIEW = 1086;
// Remove Duplicates.
inline constexpr int IDC_DUPLICATES_SUMMARY = 1088;
inline constexpr int IDC_DUPLICATES_GROUPS = 1089;

}  // namespace vorlacue
