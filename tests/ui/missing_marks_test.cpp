// Entries whose file is missing are marked in their rows and counted below the list, never
// removed; Select Missing and Select Changed find them, and Append says what it changed.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QTest>
#include <fstream>
#include <string>

#include "../temp_tree.h"
#include "app/main_dlg.h"
#include "base/text/text_codec.h"
#include "toolkit/tab_columns_delegate.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

// Menu texts carry an ampersand before the shortcut letter, so it is taken out before comparing:
// "Select &Missing" is found as "Select Missing". The first match is triggered. With no match a
// failure is recorded, but the calling test runs on.
void triggerAction(CMainDlg& dlg, const QString& text) {
    for (QAction* action : dlg.findChildren<QAction*>()) {
        if (QString(action->text()).remove(QLatin1Char('&')) == text) {
            action->trigger();
            return;
        }
    }
    ADD_FAILURE() << "no action " << text.toStdString();
}

// A hidden label reads as empty even if it still holds an old text, and so does an id that is not
// a label. isHidden looks at the label's own state, whether or not the window around it is on the
// screen.
QString labelText(CMainDlg& dlg, int id) {
    const auto* label = qobject_cast<QLabel*>(dlg.GetDlgItem(id));
    return label != nullptr && !label->isHidden() ? label->text() : QString();
}

// A row counts as unmarked both when the model has no value for the role and when the value is an
// empty icon.
bool marked(QAbstractItemView& view, int row) {
    const QVariant mark =
        view.model()->index(row, 0).data(CTabColumnsDelegate::kSecondColumnMarkRole);
    return mark.isValid() && !mark.value<QIcon>().isNull();
}

}  // namespace

TEST(MissingMarks, AppendMarksMissingEntriesAndSelectsThemAndWhatItChanged) {
    const vorlacue::testing::TempTree tree;
    ASSERT_TRUE(tree.ok() && tree.folder("Music/Album") && tree.file("Music/Album/a.mp3") &&
                tree.file("Music/Album/b.mp3"));
    // From Windows: backslashes, one name in another case, one file gone, a stream.
    const std::string list = tree.path("list.m3u");
    // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
    // before the dialog reads it.
    std::ofstream(list, std::ios::binary) << "#EXTM3U\r\nMusic\\Album\\a.mp3\r\n"
                                             "Music/Album/gone.mp3\r\nhttp://radio.example/s\r\n"
                                             "music/album/B.MP3\r\n";
    CMainDlg dlg;
    runModal(dlg, [&] {
        auto& view = *qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
        ASSERT_TRUE(dlg.appendPlaylistFile(FilePath::fromBytes(list)));
        ASSERT_EQ(dlg.m_list.count(), 4);
        // The two are rows 0, where backslashes became slashes, and 3, where the case was put
        // right. The missing file and the stream stay as written.
        EXPECT_EQ(labelText(dlg, IDC_STATUS),
                  QStringLiteral("2 paths changed from what the file says (Select Changed)."));
        const auto* count = qobject_cast<QLabel*>(dlg.GetDlgItem(IDC_MISSING_COUNT));
        // The files are looked for after the append has returned. The wait ends as soon as the
        // count shows; a minute is only its limit.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !count->isHidden(); }, 60000));
        EXPECT_EQ(count->text(), QStringLiteral("1 missing"));
        EXPECT_FALSE(marked(view, 0));
        EXPECT_TRUE(marked(view, 1));
        EXPECT_FALSE(marked(view, 2));  // a web address is not looked at
        EXPECT_FALSE(marked(view, 3));
        EXPECT_TRUE(view.model()
                        ->index(1, 0)
                        .data(Qt::ToolTipRole)
                        .toString()
                        .contains(QStringLiteral("Missing")));

        triggerAction(dlg, QStringLiteral("Select Missing"));
        EXPECT_EQ(dlg.m_list.selectedItems(), std::vector<int>{1});
        EXPECT_EQ(labelText(dlg, IDC_STATUS),
                  QStringLiteral("The one entry whose file is missing is selected."));
        triggerAction(dlg, QStringLiteral("Select Changed"));
        EXPECT_EQ(dlg.m_list.selectedItems(), (std::vector<int>{0, 3}));
        EXPECT_TRUE(labelText(dlg, IDC_STATUS).startsWith(QStringLiteral("The 2 entries")));

        // The file comes back: the next change looks again, and the mark goes.
        ASSERT_TRUE(tree.file("Music/Album/gone.mp3"));
        // Moving the first entry down puts the formerly missing one in row 0, which is why the
        // marks of all four rows are checked afterwards.
        dlg.m_list.select(0);
        clickControl(dlg, IDC_DOWN);
        ASSERT_TRUE(QTest::qWaitFor([&] { return count->isHidden(); }, 60000));
        EXPECT_FALSE(marked(view, 0) || marked(view, 1) || marked(view, 2) || marked(view, 3));
        EXPECT_EQ(dlg.m_list.count(), 4);
    });
}
