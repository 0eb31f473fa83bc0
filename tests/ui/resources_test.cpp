/*
 * Checks the program's built-in resources as plain data: the main icon, the dialog templates and
 * the menu bar's titles. The tests look a resource up by its number and walk through its tables
 * without opening a window; only the icon is also turned into a real one. Two small helpers, which
 * find a control by number and compare rectangles, serve the tests of the main window's template.
 * The number 4711 belongs to no resource and shows what a failed lookup gives. No test leaves
 * anything behind for another, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <QString>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "res/resource.h"
#include "res/resources.h"
#include "toolkit/win_app.h"

using namespace vorlacue;
using namespace vorlacue::res;

TEST(Resources, MainIconHasABigAndASmallSixteenColourImage) {
    const IconGroup* group = findIconGroup(IDR_MAINFRAME);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->palette.size(), 16u);
    // A set, so the comparison at the end says that both sizes are there and no others, in
    // whatever order the images come.
    std::set<int> sizes;
    for (const IconImage& image : group->images) {
        sizes.insert(image.size);
        // Each image must be square: as many rows as its size says, and each row as many
        // characters. A 16 image thus has 16 strings of 16 characters.
        ASSERT_EQ(image.rows.size(), static_cast<std::size_t>(image.size));
        for (const char* row : image.rows) {
            ASSERT_EQ(std::strlen(row), static_cast<std::size_t>(image.size));
            for (const char* c = row; *c != '\0'; ++c) {
                // The sixteen digits match the sixteen palette entries, and a blank is allowed
                // besides. strchr would also find the closing zero of its string, but the loop
                // ends before it could ask for that.
                EXPECT_TRUE(std::strchr(" 0123456789abcdef", *c) != nullptr) << "pixel " << *c;
            }
        }
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 32}));

    // Both sizes must still be there after the conversion, so neither is merely scaled from the
    // other.
    const QIcon icon = CWinApp::LoadIcon(findIconGroup(IDR_MAINFRAME));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
    // The result of the failed lookup goes straight into LoadIcon, which must answer with an empty
    // icon.
    EXPECT_TRUE(CWinApp::LoadIcon(findIconGroup(4711)).isNull());
}

namespace {

// Returns the first control with this number, or null if there is none. Several labels share
// IDC_STATIC, so this suits only numbers that occur once. The pointer leads into the template
// itself, not to a copy.
const ControlTemplate* controlOf(const DialogTemplate& dialog, int id) {
    for (const ControlTemplate& c : dialog.controls) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

// Shared edges count as inside: with x 10 and cx 50, a control still fits an outer one that ends
// at 60.
bool inside(const ControlTemplate& inner, const ControlTemplate& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.cx <= outer.x + outer.cx &&
           inner.y + inner.cy <= outer.y + outer.cy;
}

}  // namespace

TEST(Resources, MainDialogTemplateIsTheMainWindow) {
    const DialogTemplate* dialog = findDialogTemplate(IDD_VORLACUE_DIALOG);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->caption, u"Vorlacue");
    EXPECT_EQ(dialog->fontFace, u"System");
    EXPECT_EQ(dialog->fontPoints, 8);
    // Only these two bits are tested, so the template may carry other extended styles as well.
    EXPECT_NE(dialog->exStyles & dialog_style::kAppWindow, 0u);
    EXPECT_NE(dialog->exStyles & dialog_style::kCaptionOkButton, 0u);
    EXPECT_EQ(findDialogTemplate(4711), nullptr);
}

// What the user meets: each command once with its text and kind, Tab visiting them down the
// window and along each row, no button pressed by Enter.
TEST(Resources, MainDialogControlsComeInTabOrderWithTheirTexts) {
    const DialogTemplate& dialog = *findDialogTemplate(IDD_VORLACUE_DIALOG);
    using enum ControlKind;
    // Tab follows the order of the controls in the template, so moving an entry there changes what
    // the user meets. The '&' in a text marks the letter used with Alt and is part of the
    // comparison.
    const struct {
        int id;
        ControlKind kind;
        std::u16string_view text;
    } tabOrder[] = {
        {IDC_LIST, ListBox, u""},
        {IDC_FIND, Edit, u""},  // skipped by Tab while it is hidden
        {IDC_CLEAR, PushButton, u"&Clear"},
        {IDC_DELETE, PushButton, u"&Delete"},
        {IDC_UP, PushButton, u"&UP"},
        {IDC_SAVE, PushButton, u"&Save"},
        {IDC_LOAD, PushButton, u"&Load"},
        {IDC_DOWN, PushButton, u"DO&WN"},
        {IDC_TITLE, Edit, u""},
        {IDC_PATH, Edit, u""},
        {IDC_BROWSE, PushButton, u"&Browse"},
        {IDC_ADD, PushButton, u"&Add"},
        {IDC_IMPORT, PushButton, u"&Import"},
        {IDC_ABOUT, PushButton, u"Ab&out"},
    };
    std::vector<const ControlTemplate*> stops;
    // A multiset, so a text that occurred twice would be noticed, while the order of the labels is
    // left free.
    std::multiset<std::u16string_view> unaddressed;
    for (const ControlTemplate& c : dialog.controls) {
        EXPECT_NE(c.kind, DefPushButton) << "control " << c.id << " is a default button";
        if ((c.styles & style::kTabStop) != 0) {
            stops.push_back(&c);
        }
        // These controls share one number, so only their texts can tell them apart.
        if (c.id == IDC_STATIC) {
            EXPECT_EQ(c.styles & style::kTabStop, 0u);
            unaddressed.insert(c.text);
        }
    }
    // Has to stop the test when the counts differ, because the loop below uses one index for both
    // lists.
    ASSERT_EQ(stops.size(), std::size(tabOrder));
    for (std::size_t i = 0; i < stops.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "tab stop " << i);
        EXPECT_EQ(stops[i]->id, tabOrder[i].id);
        EXPECT_EQ(stops[i]->kind, tabOrder[i].kind);
        EXPECT_TRUE(stops[i]->text == tabOrder[i].text);
    }
    EXPECT_EQ(unaddressed, (std::multiset<std::u16string_view>{u"&Title:", u"&Path:", u"Add"}));

    const std::uint32_t listStyles = controlOf(dialog, IDC_LIST)->styles;
    // Each flag is tested by itself, so a failure names the one that is missing.
    for (std::uint32_t flag :
         {style::kSorted, style::kNotify, style::kUseTabStops, style::kVScroll, style::kBorder}) {
        EXPECT_NE(listStyles & flag, 0u) << "list style " << flag;
    }
}

// Where things are, as far as it matters: everything within the window, nothing covering
// anything else, the group box framing the Add fields, each label on its field's line. The
// hidden find field lies along the list's bottom edge, whose room it takes when shown.
TEST(Resources, MainDialogLayoutHoldsTogether) {
    const DialogTemplate& dialog = *findDialogTemplate(IDD_VORLACUE_DIALOG);
    // Stands for the window's whole area as if it were a control at 0, 0, so that inside() can be
    // used for it too.
    const ControlTemplate window{0, ControlKind::Static, u"", 0, 0, dialog.cx, dialog.cy, 0};
    const ControlTemplate* group = nullptr;
    for (const ControlTemplate& c : dialog.controls) {
        SCOPED_TRACE(testing::Message() << "control " << c.id);
        EXPECT_TRUE(inside(c, window));
        EXPECT_GT(c.cx, 0);
        EXPECT_GT(c.cy, 0);
        if (c.kind == ControlKind::GroupBox) {
            // Kept for the check of the Add fields below. The box encloses other controls on
            // purpose, so it takes no part in the search for overlaps, neither here nor as the
            // other control in the inner loop.
            group = &c;
            continue;
        }
        // The hidden lines along the list's bottom edge share the list's room.
        const auto findAndList = [](int a, int b) {
            const auto below = [](int id) {
                return id == IDC_LIST || id == IDC_FIND || id == IDC_FIND_COUNT ||
                       id == IDC_STATUS || id == IDC_MISSING_COUNT;
            };
            return below(a) && below(b);
        };
        for (const ControlTemplate& other : dialog.controls) {
            // A control is recognised as itself by its address, since labels share a number and
            // comparing numbers would skip real pairs.
            if (&other == &c || other.kind == ControlKind::GroupBox ||
                findAndList(c.id, other.id)) {
                continue;
            }
            // Two rectangles are apart if one ends where the other begins, or before, on either
            // axis. Touching is allowed: a control from 5 to 55 and a neighbour starting at 55
            // pass.
            const bool apart = c.x + c.cx <= other.x || other.x + other.cx <= c.x ||
                               c.y + c.cy <= other.y || other.y + other.cy <= c.y;
            EXPECT_TRUE(apart) << "overlaps " << other.id;
        }
    }
    const ControlTemplate& find = *controlOf(dialog, IDC_FIND);
    const ControlTemplate& list = *controlOf(dialog, IDC_LIST);
    EXPECT_NE(find.styles & style::kHidden, 0u);
    EXPECT_TRUE(inside(find, list));
    // The find field starts at the list's left edge and ends at its bottom; the count and the
    // status line end at its right edge.
    EXPECT_EQ(find.y + find.cy, list.y + list.cy);
    EXPECT_EQ(find.x, list.x);
    const ControlTemplate& count = *controlOf(dialog, IDC_FIND_COUNT);
    const ControlTemplate& status = *controlOf(dialog, IDC_STATUS);
    for (const ControlTemplate* line : {&count, &status}) {
        EXPECT_NE(line->styles & style::kHidden, 0u);
        EXPECT_TRUE(inside(*line, list));
        EXPECT_EQ(line->x + line->cx, list.x + list.cx);
    }
    // The find field and its count have to be readable side by side, so a gap must remain between
    // them.
    EXPECT_LT(find.x + find.cx, count.x);
    ASSERT_NE(group, nullptr);
    for (int id : {IDC_TITLE, IDC_PATH, IDC_BROWSE, IDC_ADD}) {
        EXPECT_TRUE(inside(*controlOf(dialog, id), *group)) << "control " << id;
    }
    for (const ControlTemplate& label : dialog.controls) {
        if (label.kind != ControlKind::Static || label.id != IDC_STATIC) {
            continue;
        }
        // There are two field labels, so whichever is not the title's belongs to the path.
        const ControlTemplate& field =
            *controlOf(dialog, label.text == u"&Title:" ? IDC_TITLE : IDC_PATH);
        EXPECT_LE(label.x + label.cx, field.x);
        // The two heights must overlap somewhere; equal tops are not needed. A label from 10 to 20
        // is on the line of a field from 12 to 24, because 10 < 24 and 12 < 20.
        EXPECT_TRUE(label.y < field.y + field.cy && field.y < label.y + label.cy)
            << "the label is off its field's line";
    }
}

// Alt and a letter reach one control: in every dialog no two texts mark the same letter, and
// in the main window none marks a letter of the menu bar's titles.
TEST(Resources, NoTwoMnemonicsOfADialogClash) {
    // Gives the marked letter as a capital, or 0 if there is none: "Ab&out" gives O and "DO&WN"
    // gives W. An '&' at the very end marks nothing, as no character follows it.
    const auto letterOf = [](std::u16string_view text) -> char16_t {
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == u'&') {
                if (text[i + 1] != u'&') {
                    const char16_t c = text[i + 1];
                    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
                }
                // A doubled '&' is a plain character, so both halves are passed over. In "R&&D"
                // the second one would otherwise mark the D.
                ++i;
            }
        }
        return 0;
    };
    for (const int id : {IDD_VORLACUE_DIALOG, IDD_IMPORT_FOLDER, IDD_EDIT_ENTRY, IDD_EXPORT}) {
        SCOPED_TRACE(testing::Message() << "dialog " << id);
        const DialogTemplate* dialog = findDialogTemplate(id);
        ASSERT_NE(dialog, nullptr);
        // Starts empty for each dialog, because two dialogs may well use the same letter.
        std::map<char16_t, std::u16string_view> taken;
        const auto take = [&](std::u16string_view text) {
            if (const char16_t letter = letterOf(text); letter != 0) {
                // emplace leaves the earlier text in place when the letter is taken, so the
                // message can name both texts that clash.
                const auto [at, fresh] = taken.emplace(letter, text);
                EXPECT_TRUE(fresh)
                    << QString::fromStdU16String(std::u16string(text)).toStdString()
                    << " takes the letter of "
                    << QString::fromStdU16String(std::u16string(at->second)).toStdString();
            }
        };
        std::size_t marked = 0;
        for (const ControlTemplate& c : dialog->controls) {
            take(c.text);
            // Adds one for each marked text. The check at the end of the loop needs at least one,
            // since a dialog without marks would pass the clash test with nothing compared.
            marked += letterOf(c.text) != 0;
        }
        if (id == IDD_VORLACUE_DIALOG) {
            const MenuTemplate* menu = findMenuTemplate(IDR_MAINFRAME);
            ASSERT_NE(menu, nullptr);
            for (const PopupTemplate& popup : menu->popups) {
                // The titles go into the same map as the controls' texts, because Alt and a letter
                // has to choose between both in the main window.
                take(popup.text);
            }
        }
        // Every button and box has its letter but OK and Cancel, which Enter and Esc press,
        // and so has every label of a field; the Export dialog's heading labels no one control.
        for (const ControlTemplate& c : dialog->controls) {
            const bool button =
                c.kind == ControlKind::PushButton || c.kind == ControlKind::DefPushButton ||
                c.kind == ControlKind::CheckBox || c.kind == ControlKind::RadioButton;
            const bool label = c.kind == ControlKind::Static && c.text.ends_with(u":") &&
                               c.text != u"Write the paths:";
            if ((button && c.id != 1 && c.id != 2) || label) {
                EXPECT_NE(letterOf(c.text), 0)
                    << QString::fromStdU16String(std::u16string(c.text)).toStdString();
            }
        }
        EXPECT_GT(marked, 0u);
    }
}
