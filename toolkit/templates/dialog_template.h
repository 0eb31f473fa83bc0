// The shapes of dialog templates and icons the toolkit builds windows and images from.
//
// Templates are plain constant data, free of Qt, which the caller hands to the toolkit: it
// turns them into windows and images. Positions and sizes are in dialog units, which the layer
// converts to pixels from the dialog's font, so a template keeps its proportions whatever that font
// is.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vorlacue::templates {

enum class ControlKind {
    PushButton,
    DefPushButton,  // the button Enter presses
    Edit,
    Static,
    GroupBox,
    CheckBox,     // toggles itself when clicked
    RadioButton,  // one of its neighbours in the dialog, checked when clicked
    ListBox,
    TreeView,
    ComboBox,  // a drop-down list of choices, one of them chosen
};

// Control styles, one bit each.
namespace style {
inline constexpr std::uint32_t kTabStop = 1u << 0;
inline constexpr std::uint32_t kGroup = 1u << 1;  // first control of a keyboard group
inline constexpr std::uint32_t kBorder = 1u << 2;
inline constexpr std::uint32_t kVScroll = 1u << 3;
inline constexpr std::uint32_t kAutoHScroll = 1u << 4;  // edits: text scrolls past the edge
inline constexpr std::uint32_t kAlignLeft = 1u << 5;    // statics
inline constexpr std::uint32_t kAlignRight = 1u << 6;
inline constexpr std::uint32_t kAlignCenter = 1u << 7;
inline constexpr std::uint32_t kSorted = 1u << 8;        // list boxes
inline constexpr std::uint32_t kNotify = 1u << 9;        // list boxes: report double-clicks
inline constexpr std::uint32_t kUseTabStops = 1u << 10;  // list boxes: TAB starts a column
inline constexpr std::uint32_t kNoIntegralHeight = 1u << 11;
inline constexpr std::uint32_t kHasLines = 1u << 12;  // tree views
inline constexpr std::uint32_t kLinesAtRoot = 1u << 13;
inline constexpr std::uint32_t kHasButtons = 1u << 14;
inline constexpr std::uint32_t kDisableDragDrop = 1u << 15;
inline constexpr std::uint32_t kDisabled = 1u << 16;
// Not shown until the dialog's code shows it.
inline constexpr std::uint32_t kHidden = 1u << 17;
}  // namespace style

// Dialog window styles.
namespace dialog_style {
inline constexpr std::uint32_t kPopup = 1u << 0;
inline constexpr std::uint32_t kVisible = 1u << 1;
inline constexpr std::uint32_t kCaption = 1u << 2;
inline constexpr std::uint32_t kSysMenu = 1u << 3;
inline constexpr std::uint32_t kModalFrame = 1u << 4;
// A border the user drags to resize the window; the template's size is the smallest it gets.
inline constexpr std::uint32_t kThickFrame = 1u << 5;
inline constexpr std::uint32_t kMinimizeBox = 1u << 6;
inline constexpr std::uint32_t kMaximizeBox = 1u << 7;
// Extended styles.
inline constexpr std::uint32_t kAppWindow = 1u << 0;  // a top-level window of its own
// The caption's close button confirms the dialog (OK) instead of cancelling it.
inline constexpr std::uint32_t kCaptionOkButton = 1u << 1;
}  // namespace dialog_style

// The edges of a resizable dialog a control keeps its distance to. A control anchored to
// both edges of a direction stretches with the dialog; one anchored to neither keeps its
// place relative to the dialog's centre, moving by half of the growth.
namespace anchor {
inline constexpr std::uint32_t kLeft = 1u << 0;
inline constexpr std::uint32_t kTop = 1u << 1;
inline constexpr std::uint32_t kRight = 1u << 2;
inline constexpr std::uint32_t kBottom = 1u << 3;
inline constexpr std::uint32_t kTopLeft = kLeft | kTop;  // stays where the template put it
inline constexpr std::uint32_t kAll = kLeft | kTop | kRight | kBottom;
}  // namespace anchor

struct ControlTemplate {
    int id;
    ControlKind kind;
    std::u16string_view text;
    int x, y, cx, cy;
    std::uint32_t styles;
    std::uint32_t anchors = anchor::kTopLeft;
    // What assistive technology calls a control that has neither text nor a label beside it.
    std::u16string_view accessibleName = {};
};

// The controls are in tab order.
struct DialogTemplate {
    int id;
    std::u16string_view caption;
    int x, y, cx, cy;
    std::u16string_view fontFace;
    int fontPoints;
    std::uint32_t styles;
    std::uint32_t exStyles;
    std::span<const ControlTemplate> controls;
    // The size a resizable dialog opens at while none is remembered, within the screen; zero
    // keeps the template's size. The template's size stays the smallest either way.
    int firstCx = 0;
    int firstCy = 0;
};

// A menu bar: its menus in order, each a title and the commands it lists. A command is
// named by its number, which the window that shows the menu turns into its action; zero
// stands for a separator.
inline constexpr int kMenuSeparator = 0;

struct PopupTemplate {
    std::u16string_view text;
    std::span<const int> commands;
};

struct MenuTemplate {
    int id;
    std::span<const PopupTemplate> popups;
};

// One image of an icon: a row of palette indices per line, one character per pixel: '0'-'9'
// and 'a'-'f' pick a colour of the 16-colour palette, a space is transparent.
struct IconImage {
    int size;
    std::span<const char* const> rows;
};

struct IconGroup {
    int id;
    std::span<const std::uint32_t> palette;  // 0xAARRGGBB
    std::span<const IconImage> images;
};

}  // namespace vorlacue::templates
