/*
 * Clicks the buttons of the main dialog that add, move, delete and clear entries, and checks the
 * list, its selection and the text fields after each. Add joins the two fields with a TAB and
 * appends at the end; the other commands act on the selected row or, for Clear, on the whole list.
 * The tests run inside runModal, so the dialog is live while they fill the list, select a row,
 * click and compare.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>

#include "app/main_dlg.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

using Texts = std::vector<std::u16string>;

QAbstractItemView& listView(CMainDlg& dlg) {
    return *qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
}

// Starts from an empty list every time, so one dialog can serve many cases; the texts keep the
// order given, and nothing is selected afterwards.
void fill(CMainDlg& dlg, const Texts& texts) {
    dlg.m_list.removeAll();
    for (const std::u16string& text : texts) {
        dlg.m_list.append(text);
    }
}

}  // namespace

TEST(AddCommand, AppendsTitleTabPathAndNeedsAPath) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        QAbstractItemView& view = listView(dlg);
        // A title without a path adds nothing.
        typeInto(dlg, IDC_TITLE, QStringLiteral("Only a title"));
        typeInto(dlg, IDC_PATH, QString());
        clickControl(dlg, IDC_ADD);
        EXPECT_EQ(itemTexts(view), Texts{});

        // A path without a title gives an entry that begins with the TAB.
        typeInto(dlg, IDC_TITLE, QString());
        typeInto(dlg, IDC_PATH, QStringLiteral("/music/b.mp3"));
        clickControl(dlg, IDC_ADD);

        // Both, twice: duplicates are never refused, and go last in the order they come.
        typeInto(dlg, IDC_TITLE, QStringLiteral("A song"));
        typeInto(dlg, IDC_PATH, QStringLiteral("/music/a.mp3"));
        // Selects the first entry before adding, so that a selection jumping to the new entry
        // would be noticed.
        clickItem(view, 0);
        clickControl(dlg, IDC_ADD);
        clickControl(dlg, IDC_ADD);
        EXPECT_EQ(itemTexts(view),
                  (Texts{u"\t/music/b.mp3", u"A song\t/music/a.mp3", u"A song\t/music/a.mp3"}));
        // The fields keep their text, and the selection stays where it was.
        EXPECT_EQ(dlg.m_title, QStringLiteral("A song"));
        EXPECT_EQ(dlg.m_path, QStringLiteral("/music/a.mp3"));
        EXPECT_EQ(dlg.m_list.currentSelection(), 0);
    });
}

TEST(AddCommand, AppendsAfterALoadedSortedListInsteadOfSortingIn) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        vorlacue::EntryStore loaded;
        for (const char16_t* text : {u"Zebra\t/z", u"apple\t/a", u"Mango\t/m"}) {
            loaded.push_back(text);
        }
        // The loaded entries are ordered without regard to case: by character code "apple" would
        // come last. Sorted in, "Banana" would stand second; it has to stand fourth.
        dlg.m_list.replaceSorted(std::move(loaded));
        typeInto(dlg, IDC_TITLE, QStringLiteral("Banana"));
        typeInto(dlg, IDC_PATH, QStringLiteral("/b"));
        clickControl(dlg, IDC_ADD);
        EXPECT_EQ(itemTexts(listView(dlg)),
                  (Texts{u"apple\t/a", u"Mango\t/m", u"Zebra\t/z", u"Banana\t/b"}));
    });
}

// Each command on a three-entry list: what the list and its selection are afterwards.
TEST(EditingCommands, MoveDeleteAndClearAtTheEdges) {
    const std::u16string a = u"a\t/a", b = u"b\t/b", c = u"c\t/c";
    struct Case {
        const char* name;
        int command;
        int selected;  // -1: nothing
        Texts after;
        int selectedAfter;
    };
    // A move swaps the entry with its neighbour and the selection goes along: UP on row 2 of a, b,
    // c gives a, c, b with row 1 selected. At an edge or without a selection nothing changes.
    // After Delete no neighbour takes over the selection.
    const Case cases[] = {
        {"UP on the first", IDC_UP, 0, {a, b, c}, 0},
        {"UP with nothing selected", IDC_UP, -1, {a, b, c}, -1},
        {"UP on the middle", IDC_UP, 1, {b, a, c}, 0},
        {"UP on the last", IDC_UP, 2, {a, c, b}, 1},
        {"DOWN on the last", IDC_DOWN, 2, {a, b, c}, 2},
        {"DOWN with nothing selected", IDC_DOWN, -1, {a, b, c}, -1},
        {"DOWN on the next-to-last", IDC_DOWN, 1, {a, c, b}, 2},
        {"DOWN on the first", IDC_DOWN, 0, {b, a, c}, 1},
        {"Delete the middle", IDC_DELETE, 1, {a, c}, -1},
        {"Delete the last", IDC_DELETE, 2, {a, b}, -1},
        {"Delete with nothing selected", IDC_DELETE, -1, {a, b, c}, -1},
        {"Clear", IDC_CLEAR, 1, {}, -1},
    };
    CMainDlg dlg;
    runModal(dlg, [&] {
        QAbstractItemView& view = listView(dlg);
        // Typed once before all the cases, so the check at the end covers every command together.
        typeInto(dlg, IDC_TITLE, QStringLiteral("untouched"));
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name);
            fill(dlg, {a, b, c});
            if (test.selected >= 0) {
                clickItem(view, test.selected);
            }
            // Makes sure the case starts as its table row says; a click that missed would
            // otherwise look like a fault of the command.
            ASSERT_EQ(dlg.m_list.currentSelection(), test.selected);
            clickControl(dlg, test.command);
            EXPECT_EQ(itemTexts(view), test.after);
            EXPECT_EQ(dlg.m_list.currentSelection(), test.selectedAfter);
        }
        // None of them touches the fields.
        EXPECT_EQ(dlg.GetDlgItem(IDC_TITLE)->property("text").toString(),
                  QStringLiteral("untouched"));
    });
}

TEST(EditingCommands, DoNothingOnAnEmptyOrSingleEntryList) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        for (int command : {IDC_UP, IDC_DOWN, IDC_DELETE, IDC_CLEAR}) {
            fill(dlg, {});
            clickControl(dlg, command);
            EXPECT_EQ(dlg.m_list.count(), 0);
        }
        // Only the moves are tried on a single entry, which is first and last at once; it has to
        // stay and remain selected.
        for (int command : {IDC_UP, IDC_DOWN}) {
            fill(dlg, {u"only\t/o"});
            dlg.m_list.select(0);
            clickControl(dlg, command);
            EXPECT_EQ(itemTexts(listView(dlg)), Texts{u"only\t/o"});
            EXPECT_EQ(dlg.m_list.currentSelection(), 0);
        }
    });
}
