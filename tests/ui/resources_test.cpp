#include <gtest/gtest.h>

#include <cstring>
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
    std::set<int> sizes;
    for (const IconImage& image : group->images) {
        sizes.insert(image.size);
        ASSERT_EQ(image.rows.size(), static_cast<std::size_t>(image.size));
        for (const char* row : image.rows) {
            ASSERT_EQ(std::strlen(row), static_cast<std::size_t>(image.size));
            for (const char* c = row; *c != '\0'; ++c) {
                EXPECT_TRUE(std::strchr(" 0123456789abcdef", *c) != nullptr) << "pixel " << *c;
            }
        }
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 32}));

    const QIcon icon = CWinApp::LoadIcon(findIconGroup(IDR_MAINFRAME));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
    EXPECT_TRUE(CWinApp::LoadIcon(findIconGroup(4711)).isNull());
}

namespace {

const ControlTemplate* controlOf(const DialogTemplate& dialog, int id) {
    for (const ControlTemplate& c : dialog.controls) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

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
    EXPECT_NE(dialog->exStyles & dialog_style::kAppWindow, 0u);
    EXPECT_NE(dialog->exStyles & dialog_style::kCaptionOkButton, 0u);
    EXPECT_EQ(findDialogTemplate(4711), nullptr);
}

// What the user meets: each command once with its text and kind, Tab visiting them in this
// order, Enter in a field pressing nothing.
TEST(Resources, MainDialogControlsComeInTabOrderWithTheirTexts) {
    const DialogTemplate& dialog = *findDialogTemplate(IDD_VORLACUE_DIALOG);
    using enum ControlKind;
    const struct {
        int id;
        ControlKind kind;
        std::u16string_view text;
    } tabOrder[] = {
        {IDC_LIST, ListBox, u""},
        {IDC_FIND, Edit, u""},  // skipped by Tab while it is hidden
        {IDC_BROWSE, PushButton, u"Browse"},
        {IDC_TITLE, Edit, u""},
        {IDC_PATH, Edit, u""},
        {IDC_ADD, PushButton, u"Add"},
        {IDC_CLEAR, PushButton, u"Clear"},
        {IDC_SAVE, PushButton, u"Save"},
        {IDC_LOAD, PushButton, u"Load"},
        {IDC_DELETE, PushButton, u"Delete"},
        {IDC_UP, PushButton, u"UP"},
        {IDC_DOWN, PushButton, u"DOWN"},
        {IDC_IMPORT, PushButton, u"Import"},
        {IDC_ABOUT, PushButton, u"About"},
    };
    std::vector<const ControlTemplate*> stops;
    std::multiset<std::u16string_view> unaddressed;
    for (const ControlTemplate& c : dialog.controls) {
        EXPECT_NE(c.kind, DefPushButton) << "control " << c.id << " is a default button";
        if ((c.styles & style::kTabStop) != 0) {
            stops.push_back(&c);
        }
        if (c.id == IDC_STATIC) {
            EXPECT_EQ(c.styles & style::kTabStop, 0u);
            unaddressed.insert(c.text);
        }
    }
    ASSERT_EQ(stops.size(), std::size(tabOrder));
    for (std::size_t i = 0; i < stops.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "tab stop " << i);
        EXPECT_EQ(stops[i]->id, tabOrder[i].id);
        EXPECT_EQ(stops[i]->kind, tabOrder[i].kind);
        EXPECT_TRUE(stops[i]->text == tabOrder[i].text);
    }
    EXPECT_EQ(unaddressed, (std::multiset<std::u16string_view>{u"Title:", u"Path:", u"Add"}));

    const std::uint32_t listStyles = controlOf(dialog, IDC_LIST)->styles;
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
    const ControlTemplate window{0, ControlKind::Static, u"", 0, 0, dialog.cx, dialog.cy, 0};
    const ControlTemplate* group = nullptr;
    for (const ControlTemplate& c : dialog.controls) {
        SCOPED_TRACE(testing::Message() << "control " << c.id);
        EXPECT_TRUE(inside(c, window));
        EXPECT_GT(c.cx, 0);
        EXPECT_GT(c.cy, 0);
        if (c.kind == ControlKind::GroupBox) {
            group = &c;
            continue;
        }
        const auto findAndList = [](int a, int b) {
            return (a == IDC_FIND && b == IDC_LIST) || (a == IDC_LIST && b == IDC_FIND);
        };
        for (const ControlTemplate& other : dialog.controls) {
            if (&other == &c || other.kind == ControlKind::GroupBox ||
                findAndList(c.id, other.id)) {
                continue;
            }
            const bool apart = c.x + c.cx <= other.x || other.x + other.cx <= c.x ||
                               c.y + c.cy <= other.y || other.y + other.cy <= c.y;
            EXPECT_TRUE(apart) << "overlaps " << other.id;
        }
    }
    const ControlTemplate& find = *controlOf(dialog, IDC_FIND);
    const ControlTemplate& list = *controlOf(dialog, IDC_LIST);
    EXPECT_NE(find.styles & style::kHidden, 0u);
    EXPECT_TRUE(inside(find, list));
    EXPECT_EQ(find.y + find.cy, list.y + list.cy);
    EXPECT_EQ(find.x, list.x);
    EXPECT_EQ(find.cx, list.cx);
    ASSERT_NE(group, nullptr);
    for (int id : {IDC_TITLE, IDC_PATH, IDC_BROWSE, IDC_ADD}) {
        EXPECT_TRUE(inside(*controlOf(dialog, id), *group)) << "control " << id;
    }
    for (const ControlTemplate& label : dialog.controls) {
        if (label.kind != ControlKind::Static) {
            continue;
        }
        const ControlTemplate& field =
            *controlOf(dialog, label.text == u"Title:" ? IDC_TITLE : IDC_PATH);
        EXPECT_LE(label.x + label.cx, field.x);
        EXPECT_TRUE(label.y < field.y + field.cy && field.y < label.y + label.cy)
            << "the label is off its field's line";
    }
}
