#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>

#include "platform/win_app.h"
#include "res/resource.h"
#include "res/resources.h"

using namespace vorlacue::res;

TEST(Resources, HighResolutionMarkerHoldsOne) {
    const CustomResource* marker = findCustomResource("CEUX", "HI_RES_AWARE");
    ASSERT_NE(marker, nullptr);
    ASSERT_EQ(marker->data.size(), 2u);
    EXPECT_EQ(marker->data[0] | (marker->data[1] << 8), 1);
    EXPECT_EQ(findCustomResource("CEUX", "OTHER"), nullptr);
}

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

    const QIcon icon = CWinApp::LoadIcon(IDR_MAINFRAME);
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
    EXPECT_TRUE(CWinApp::LoadIcon(4711).isNull());
}

// The main dialog's template as the window is meant to be: every control, in tab order.
TEST(Resources, MainDialogTemplateHasEveryControlInTabOrder) {
    const DialogTemplate* dialog = findDialogTemplate(IDD_VORLACUE_DIALOG);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->caption, u"Vorlacue");
    EXPECT_EQ(dialog->cx, 137);
    EXPECT_EQ(dialog->cy, 154);
    EXPECT_EQ(dialog->fontFace, u"System");
    EXPECT_EQ(dialog->fontPoints, 8);
    EXPECT_NE(dialog->exStyles & dialog_style::kCaptionOkButton, 0u);

    struct Expected {
        int id;
        ControlKind kind;
        std::u16string_view text;
        int x, y, cx, cy;
    };
    using enum ControlKind;
    const Expected expected[] = {
        {1001, ListBox, u"", 2, 3, 132, 40},
        {1002, PushButton, u"Browse", 107, 92, 28, 12},
        {-1, Static, u"Title:", 2, 80, 17, 8},
        {-1, Static, u"Path:", 2, 95, 18, 8},
        {1003, Edit, u"", 20, 77, 85, 12},
        {1004, Edit, u"", 20, 92, 85, 12},
        {1005, PushButton, u"Add", 47, 107, 40, 10},
        {1006, PushButton, u"Clear", 5, 45, 35, 10},
        {1007, PushButton, u"Save", 5, 58, 35, 10},
        {1008, PushButton, u"Load", 45, 58, 35, 10},
        {1009, PushButton, u"Delete", 45, 45, 35, 10},
        {1010, PushButton, u"UP", 100, 45, 30, 10},
        {1011, PushButton, u"DOWN", 100, 58, 30, 10},
        {1014, PushButton, u"Import", 10, 125, 43, 15},
        {-1, GroupBox, u"Add", 0, 69, 137, 53},
        {1021, PushButton, u"About", 80, 125, 45, 15},
    };
    ASSERT_EQ(dialog->controls.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const ControlTemplate& c = dialog->controls[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(testing::Message() << "control " << i << " (" << e.id << ")");
        EXPECT_EQ(c.id, e.id);
        EXPECT_EQ(c.kind, e.kind);
        EXPECT_TRUE(c.text == e.text);
        EXPECT_EQ((std::array{c.x, c.y, c.cx, c.cy}), (std::array{e.x, e.y, e.cx, e.cy}));
        // No default button: Enter in a field must press nothing.
        EXPECT_NE(c.kind, DefPushButton);
    }
    const std::uint32_t listStyles = dialog->controls[0].styles;
    for (std::uint32_t flag : {style::kSorted, style::kNotify, style::kUseTabStops, style::kVScroll,
                               style::kBorder, style::kTabStop}) {
        EXPECT_NE(listStyles & flag, 0u) << "list style " << flag;
    }
    EXPECT_EQ(findDialogTemplate(4711), nullptr);
}
