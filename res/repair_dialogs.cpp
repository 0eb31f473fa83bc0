// Dialog templates of the repairs: Find Moved Files, its doubtful matches, Rewrite Paths and
// Remove Duplicates. Each is resizable, its lists taking the room it gains.
#include "res/dialogs.h"
#include "res/resource.h"

namespace vorlacue::res {

namespace {

using enum ControlKind;
using namespace style;
using namespace anchor;

constexpr std::uint32_t kField = kBorder | kTabStop | kAutoHScroll;
constexpr std::uint32_t kList = kNoIntegralHeight | kVScroll | kBorder | kTabStop;
constexpr std::uint32_t kAcross = kLeft | kTop | kRight;
constexpr std::uint32_t kAtBottomRight = kRight | kBottom;
constexpr int kOkButton = 1;
constexpr int kCancelButton = 2;

constexpr std::uint32_t kModalStyles = dialog_style::kPopup | dialog_style::kCaption |
                                       dialog_style::kSysMenu | dialog_style::kModalFrame |
                                       dialog_style::kThickFrame;

// The folders to search, the last ones offered again; Add Folder picks another.
constexpr ControlTemplate kFindMovedControls[] = {
    {IDC_STATIC, Static, u"&Look for the missing files in these folders and below them:", 5, 5, 250,
     8, kAlignLeft, kAcross},
    {IDC_MOVED_FOLDERS, ListBox, u"", 5, 16, 190, 90, kList, kAll, u"Folders to search"},
    {IDC_MOVED_ADD, PushButton, u"&Add Folder\u2026", 200, 16, 55, 14, kTabStop, kRight | kTop},
    {IDC_MOVED_REMOVE, PushButton, u"&Remove", 200, 34, 55, 14, kTabStop, kRight | kTop},
    {IDC_STATIC, Static,
     u"Sure matches are made at once, as one step that Undo takes back;\nyou choose among the "
     u"files an entry may be where none is sure.",
     5, 110, 250, 16, kAlignLeft, kLeft | kRight | kBottom},
    {kOkButton, DefPushButton, u"&Search", 145, 130, 55, 14, kTabStop, kAtBottomRight},
    {kCancelButton, PushButton, u"Cancel", 205, 130, 50, 14, kTabStop, kAtBottomRight},
};

// The entries Find Moved Files was not sure of, each with the files it may be, best first.
constexpr ControlTemplate kMovedChoicesControls[] = {
    {IDC_MOVED_SUMMARY, Static, u"", 5, 4, 250, 24, kAlignLeft, kAcross},
    {IDC_STATIC, Static, u"&Entries:", 5, 31, 100, 8, kAlignLeft},
    {IDC_MOVED_ENTRIES, ListBox, u"", 5, 41, 250, 53, kList, kAll},
    {IDC_STATIC, Static, u"&Could be (best first):", 5, 98, 100, 8, kAlignLeft, kLeft | kBottom},
    {IDC_MOVED_CANDIDATES, ListBox, u"", 5, 108, 250, 44, kList | kNotify,
     kLeft | kRight | kBottom},
    {IDC_MOVED_ACCEPT, PushButton, u"&Accept", 5, 158, 50, 14, kTabStop, kLeft | kBottom},
    {IDC_MOVED_SKIP, PushButton, u"S&kip", 60, 158, 50, 14, kTabStop, kLeft | kBottom},
    {kOkButton, DefPushButton, u"A&pply", 150, 158, 50, 14, kTabStop, kAtBottomRight},
    {kCancelButton, PushButton, u"Cancel", 205, 158, 50, 14, kTabStop, kAtBottomRight},
};

// Rewrite Paths: a leading folder or a regular expression, and a preview of what it does.
constexpr ControlTemplate kRewritePathsControls[] = {
    {IDC_REWRITE_FOLDER, RadioButton, u"Replace a leading &folder", 5, 5, 250, 10,
     kTabStop | kGroup, kLeft | kTop},
    {IDC_REWRITE_PATTERN, RadioButton,
     u"Replace what a regular e&xpression matches ($1 for a group)", 5, 16, 250, 10, kTabStop,
     kLeft | kTop},
    {IDC_STATIC, Static, u"F&ind:", 5, 32, 40, 8, kAlignRight},
    {IDC_REWRITE_FROM, Edit, u"", 48, 30, 207, 12, kField, kAcross, u"Find"},
    {IDC_STATIC, Static, u"&Replace by:", 5, 47, 40, 8, kAlignRight},
    {IDC_REWRITE_TO, Edit, u"", 48, 45, 207, 12, kField, kAcross, u"Replace by"},
    {IDC_REWRITE_SELECTED, CheckBox, u"In the &selected entry only", 48, 60, 200, 10, kTabStop,
     kLeft | kTop},
    {IDC_REWRITE_COUNT, Static, u"", 5, 74, 250, 8, kAlignLeft, kAcross, u"What it rewrites"},
    {IDC_REWRITE_PREVIEW, ListBox, u"", 5, 84, 250, 66, kList | kUseTabStops, kAll,
     u"Before and after"},
    {kOkButton, DefPushButton, u"Re&write", 150, 156, 50, 14, kTabStop, kAtBottomRight},
    {kCancelButton, PushButton, u"Cancel", 205, 156, 50, 14, kTabStop, kAtBottomRight},
};

// Remove Duplicates: the groups of entries naming one file, before any goes.
constexpr ControlTemplate kRemoveDuplicatesControls[] = {
    {IDC_DUPLICATES_SUMMARY, Static, u"", 5, 5, 250, 16, kAlignLeft, kAcross},
    {IDC_DUPLICATES_GROUPS, ListBox, u"", 5, 24, 250, 110, kList, kAll, u"Groups"},
    {kOkButton, DefPushButton, u"&Remove", 150, 140, 50, 14, kTabStop, kAtBottomRight},
    {kCancelButton, PushButton, u"Cancel", 205, 140, 50, 14, kTabStop, kAtBottomRight},
};

// At first wider than the smallest they may be, for paths of a music library.
constexpr DialogTemplate repairTemplate(int id, std::u16string_view caption, int cy,
                                        std::span<const ControlTemplate> controls) {
    return {.id = id,
            .caption = caption,
            .x = 0,
            .y = 0,
            .cx = 260,
            .cy = cy,
            .fontFace = u"System",
            .fontPoints = 8,
            .styles = kModalStyles,
            .exStyles = 0,
            .controls = controls,
            .firstCx = 400,
            .firstCy = cy + 40};
}

}  // namespace

const DialogTemplate kFindMovedTemplate =
    repairTemplate(IDD_FIND_MOVED, u"Find Moved Files", 149, kFindMovedControls);
const DialogTemplate kMovedChoicesTemplate =
    repairTemplate(IDD_MOVED_CHOICES, u"Find Moved Files", 177, kMovedChoicesControls);
const DialogTemplate kRewritePathsTemplate =
    repairTemplate(IDD_REWRITE_PATHS, u"Rewrite Paths", 175, kRewritePathsControls);
const DialogTemplate kRemoveDuplicatesTemplate =
    repairTemplate(IDD_REMOVE_DUPLICATES, u"Remove Duplicates", 159, kRemoveDuplicatesControls);

}  // namespace vorlacue::res
