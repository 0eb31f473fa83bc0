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

// The main window. Controls in tab order; the group box comes last but one, as it always
// has, and only frames the Add fields (it is not their parent). The list takes whatever room
// the window gains; the rest keeps its arrangement below it.
constexpr ControlTemplate kMainControls[] = {
    {IDC_LIST, ListBox, u"", 2, 3, 132, 40,
     kSorted | kNotify | kUseTabStops | kNoIntegralHeight | kVScroll | kBorder | kTabStop, kAll,
     u"Playlist"},
    {IDC_BROWSE, PushButton, u"Browse", 107, 92, 28, 12, kTabStop, kBelowRight},
    {IDC_STATIC, Static, u"Title:", 2, 80, 17, 8, kAlignRight | kGroup, kBelowLeft},
    {IDC_STATIC, Static, u"Path:", 2, 95, 18, 8, kAlignRight | kGroup, kBelowLeft},
    {IDC_TITLE, Edit, u"", 20, 77, 85, 12, kField, kBelowAcross},
    {IDC_PATH, Edit, u"", 20, 92, 85, 12, kField, kBelowAcross},
    {IDC_ADD, PushButton, u"Add", 47, 107, 40, 10, kTabStop, kBelowCentre},
    {IDC_CLEAR, PushButton, u"Clear", 5, 45, 35, 10, kTabStop, kBelowLeft},
    {IDC_SAVE, PushButton, u"Save", 5, 58, 35, 10, kTabStop, kBelowLeft},
    {IDC_LOAD, PushButton, u"Load", 45, 58, 35, 10, kTabStop, kBelowLeft},
    {IDC_DELETE, PushButton, u"Delete", 45, 45, 35, 10, kTabStop, kBelowLeft},
    {IDC_UP, PushButton, u"UP", 100, 45, 30, 10, kTabStop, kBelowRight},
    {IDC_DOWN, PushButton, u"DOWN", 100, 58, 30, 10, kTabStop, kBelowRight},
    {IDC_IMPORT, PushButton, u"Import", 10, 125, 43, 15, kTabStop, kBelowLeft},
    {IDC_STATIC, GroupBox, u"Add", 0, 69, 137, 53, 0, kBelowAcross},
    {IDC_ABOUT, PushButton, u"About", 80, 125, 45, 15, kTabStop, kBelowRight},
};

}  // namespace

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
};

}  // namespace vorlacue::res
