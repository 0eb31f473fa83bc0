#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <optional>
#include <random>

#include "app/edit_entry_dlg.h"
#include "app/main_dlg.h"
#include "toolkit/qt_text.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

using Texts = std::vector<std::u16string>;

QAbstractItemView& listView(CMainDlg& dlg) {
    return *qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
}

// The keys belong to the window: as for the user, it has to be the active one, which it is
// again once a dialog it opened has closed and the window system has said so.
void activate(CMainDlg& dlg) {
    if (!dlg.isActiveWindow()) {
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }
}

void pressUndo(CMainDlg& dlg) {
    activate(dlg);
    QTest::keyClick(&listView(dlg), Qt::Key_Z, Qt::ControlModifier);
}

// Both redo keys do the same; the tests take turns with them.
void pressRedo(CMainDlg& dlg, bool shiftZ) {
    activate(dlg);
    if (shiftZ) {
        QTest::keyClick(&listView(dlg), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    } else {
        QTest::keyClick(&listView(dlg), Qt::Key_Y, Qt::ControlModifier);
    }
}

// The list and its selection as the user sees them.
struct Shown {
    Texts texts;
    int selection = -1;
    bool operator==(const Shown&) const = default;
};

Shown shown(CMainDlg& dlg) {
    return {itemTexts(listView(dlg)), dlg.m_list.currentSelection()};
}

// The plain model: the list as a vector, each step as the whole list before and after it.
struct Model {
    Shown now;
    struct Step {
        Shown before, after;
        QString name;
    };
    std::vector<Step> steps;
    std::size_t done = 0;

    // A command that stopped before touching the list leaves list and selection as they
    // were, and no step. One that acted changes one of them, and is a step even where the
    // texts look the same afterwards (UP on one of two equal entries).
    // Load always acts: it empties the list and fills it, even with what it held.
    void command(const QString& name, const Shown& after, bool acted = false) {
        if (after == now && !acted) {
            return;
        }
        steps.resize(done);
        steps.push_back({now, after, name});
        if (steps.size() > CUndoListBox::kStepLimit) {
            steps.erase(steps.begin());
        }
        done = steps.size();
        now = after;
    }
    void undo() {
        if (done > 0) {
            now = steps[--done].before;
        }
    }
    void redo() {
        if (done < steps.size()) {
            now = steps[done++].after;
        }
    }

    // What each command gives, straight from its description.
    Shown add(const std::u16string& title, const std::u16string& path) const {
        Shown s = now;
        if (!path.empty()) {
            s.texts.push_back(title + u'\t' + path);
        }
        return s;
    }
    Shown del() const {
        Shown s = now;
        if (s.selection >= 0) {
            s.texts.erase(s.texts.begin() + s.selection);
            s.selection = -1;
        }
        return s;
    }
    Shown clear() const { return {{}, -1}; }
    Shown up() const {
        Shown s = now;
        if (s.selection >= 1) {
            std::swap(s.texts[s.selection], s.texts[s.selection - 1]);
            --s.selection;
        }
        return s;
    }
    Shown edit(const std::optional<std::u16string>& entry) const {
        Shown s = now;
        if (s.selection >= 0 && entry) {
            s.texts[s.selection] = *entry;
            s.selection = -1;
        }
        return s;
    }
    Shown down() const {
        Shown s = now;
        if (s.selection >= 0 && s.selection + 1 < static_cast<int>(s.texts.size())) {
            std::swap(s.texts[s.selection], s.texts[s.selection + 1]);
            ++s.selection;
        }
        return s;
    }
};

void expectSame(CMainDlg& dlg, const Model& model) {
    ASSERT_EQ(shown(dlg).texts, model.now.texts);
    ASSERT_EQ(shown(dlg).selection, model.now.selection);
    const ListHistory& history = dlg.m_list.history();
    ASSERT_EQ(history.count(), static_cast<int>(model.steps.size()));
    ASSERT_EQ(history.index(), static_cast<int>(model.done));
    if (model.done > 0) {
        ASSERT_EQ(history.undoText(), model.steps[model.done - 1].name);
    }
}

// Right-clicks row (below the last row when -1), hands the menu that opens to look, then
// closes it.
void withListMenu(CMainDlg& dlg, int row, const std::function<void(QMenu&)>& look) {
    QAbstractItemView& view = listView(dlg);
    QWidget* viewport = view.viewport();
    // A menu raises itself and grabs the keyboard, which the offscreen platform cannot do.
    const ExpectWarning raise("does not support raise()");
    const ExpectWarning grab("does not support grabbing the keyboard");
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu != nullptr) {
            seen = true;
            look(*menu);
            menu->close();
        }
    });
    const QPoint at = row >= 0 ? view.visualRect(view.model()->index(row, 0)).center()
                               : QPoint(5, viewport->height() - 3);
    // The button's release goes to the menu that opened, not to the list.
    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    EXPECT_TRUE(seen) << "no menu opened";
}

}  // namespace

// Random commands, undos and redos through the window, against the model: each command
// followed by undo gives back the list before it, redo the list after it, and commands that
// change nothing leave the history alone.
TEST(UndoRedo, RandomCommandsMatchThePlainModel) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto pick = [&random](int n) {
            return std::uniform_int_distribution<int>(0, n - 1)(random);
        };
        // A folder of two files to import, and the Edit Entry dialog answered at random.
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        for (const char* name : {"one.mp3", "two.wma"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // A playlist to load, saved by the window itself from three entries out of order.
        const QString playlist = folder.filePath(QStringLiteral("three.asx"));
        {
            CMainDlg saver;
            for (const char16_t* text : {u"zed\t/z.mp3", u"Alpha\t/a.mp3", u"mid\t/m.mp3"}) {
                saver.m_list.append(text);
            }
            ASSERT_TRUE(saver.savePlaylistFile(FilePath::fromText(toU16View(playlist))));
        }
        std::optional<std::u16string> edited;  // the entry typed, or none for Cancel
        ModalWatcher editor(CEditEntryDlg::staticMetaObject, [&](QDialog& shown) {
            auto& edit = static_cast<CDialog&>(shown);
            if (pick(3) == 0) {
                edited.reset();
                clickControl(edit, IDCANCEL);
                return;
            }
            const QString title = QStringLiteral("e%1").arg(pick(3));
            typeInto(edit, IDC_TITLE, title);
            edited =
                title.toStdU16String() + u'\t' +
                qobject_cast<QLineEdit*>(edit.GetDlgItem(IDC_EDIT_PATH))->text().toStdU16String();
            clickControl(edit, IDOK);
        });
        CMainDlg dlg;
        runModal(dlg, [&] {
            Model model;
            QAbstractItemView& view = listView(dlg);
            for (int round = 0; round < 250; ++round) {
                SCOPED_TRACE(round);
                switch (pick(12)) {
                    case 0: {
                        const std::u16string title =
                            pick(4) == 0 ? u"" : u"t" + std::u16string(1, u'a' + pick(3));
                        const std::u16string path =
                            pick(5) == 0 ? u"" : u"/p" + std::u16string(1, u'a' + pick(3));
                        typeInto(dlg, IDC_TITLE, QString::fromStdU16String(title));
                        typeInto(dlg, IDC_PATH, QString::fromStdU16String(path));
                        const Shown after = model.add(title, path);
                        clickControl(dlg, IDC_ADD);
                        model.command(QStringLiteral("Add"), after);
                        break;
                    }
                    case 1:
                        clickControl(dlg, IDC_DELETE);
                        model.command(QStringLiteral("Delete"), model.del());
                        break;
                    case 2:
                        if (pick(4) == 0) {
                            clickControl(dlg, IDC_CLEAR);
                            model.command(QStringLiteral("Clear"), model.clear());
                        }
                        break;
                    case 3:
                        clickControl(dlg, IDC_UP);
                        model.command(QStringLiteral("Move Up"), model.up());
                        break;
                    case 4:
                        clickControl(dlg, IDC_DOWN);
                        model.command(QStringLiteral("Move Down"), model.down());
                        break;
                    case 5: {
                        // The user picks an entry, or none: no step of its own.
                        const int n = static_cast<int>(model.now.texts.size());
                        const int row = pick(n + 1) - 1;
                        if (row >= 0) {
                            clickItem(view, row);
                        } else {
                            dlg.m_list.select(-1);
                        }
                        model.now.selection = row;
                        break;
                    }
                    case 6:
                        edited.reset();
                        dlg.m_editAction->trigger();
                        model.command(QStringLiteral("Edit Entry"), model.edit(edited));
                        break;
                    case 7:
                        if (pick(3) == 0) {
                            // What the import finds is the import tests' affair; here only
                            // that it goes back and comes again exactly.
                            dlg.importFolder(
                                FilePath::fromText(toU16View(folder.path() + QDir::separator())),
                                false);
                            model.command(QStringLiteral("Import"), shown(dlg));
                        }
                        break;
                    case 8:
                        if (pick(3) == 0) {
                            ASSERT_TRUE(
                                dlg.loadPlaylistFile(FilePath::fromText(toU16View(playlist))));
                            model.command(QStringLiteral("Load"), shown(dlg), true);
                            ASSERT_EQ(model.now.texts,
                                      (Texts{u"Alpha\t/a.mp3", u"mid\t/m.mp3", u"zed\t/z.mp3"}));
                        }
                        break;
                    case 9:
                    case 10:
                        pressUndo(dlg);
                        model.undo();
                        break;
                    default:
                        pressRedo(dlg, pick(2) == 0);
                        model.redo();
                        break;
                }
                expectSame(dlg, model);
                if (testing::Test::HasFatalFailure()) {
                    return;
                }
            }
        });
    }
}

// A command that does nothing must not record a step, nor drop the step that can be redone.
TEST(UndoRedo, CommandsThatChangeNothingKeepTheHistory) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        typeInto(dlg, IDC_TITLE, QStringLiteral("a"));
        typeInto(dlg, IDC_PATH, QStringLiteral("/a"));
        clickControl(dlg, IDC_ADD);
        clickControl(dlg, IDC_ADD);
        clickControl(dlg, IDC_ADD);
        pressUndo(dlg);
        const ListHistory& history = dlg.m_list.history();
        ASSERT_EQ(history.count(), 3);
        ASSERT_EQ(history.index(), 2);
        struct Case {
            const char* name;
            int selected;
            int command;
        };
        const Case cases[] = {
            {"UP on the first", 0, IDC_UP},
            {"UP with nothing selected", -1, IDC_UP},
            {"DOWN on the last", 1, IDC_DOWN},
            {"DOWN with nothing selected", -1, IDC_DOWN},
            {"Delete with nothing selected", -1, IDC_DELETE},
        };
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name);
            dlg.m_list.select(test.selected);
            clickControl(dlg, test.command);
            EXPECT_EQ(history.count(), 3);
            EXPECT_EQ(history.index(), 2);
        }
        typeInto(dlg, IDC_PATH, QString());
        clickControl(dlg, IDC_ADD);
        EXPECT_EQ(history.count(), 3) << "Add without a path";
        pressRedo(dlg, true);
        EXPECT_EQ(dlg.m_list.count(), 3);
        clickControl(dlg, IDC_CLEAR);
        clickControl(dlg, IDC_CLEAR);
        EXPECT_EQ(history.count(), 4) << "Clear of the empty list";
    });
}

// In a field Ctrl+Z takes back the typing there, as in any text field; the list's step stays.
TEST(UndoRedo, CtrlZInAFieldUndoesTheTypingThere) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        typeInto(dlg, IDC_PATH, QStringLiteral("/a"));
        clickControl(dlg, IDC_ADD);
        auto* title = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_TITLE));
        title->setFocus();
        QTest::keyClicks(title, QStringLiteral("typed"));
        activate(dlg);
        QTest::keyClick(title, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(title->text(), QString());
        EXPECT_EQ(dlg.m_list.count(), 1);
        EXPECT_EQ(dlg.m_list.history().index(), 1);
    });
}

// The menu names the steps, shows the keys and offers only what applies; its items act.
TEST(UndoRedo, ListMenuNamesTheStepsAndDisablesWhatDoesNotApply) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        for (const char16_t* text : {u"a\t/a", u"b\t/b", u"c\t/c"}) {
            dlg.m_list.append(text);
        }
        const auto items = [](QMenu& menu) {
            std::map<QString, QAction*> byText;
            for (QAction* action : menu.actions()) {
                if (!action->isSeparator()) {
                    byText[QString(action->text()).remove(QLatin1Char('&'))] = action;
                }
            }
            return byText;
        };
        withListMenu(dlg, -1, [&](QMenu& menu) {
            auto found = items(menu);
            ASSERT_TRUE(found.count(QStringLiteral("Undo")));
            EXPECT_FALSE(found[QStringLiteral("Undo")]->isEnabled());
            EXPECT_FALSE(found[QStringLiteral("Redo")]->isEnabled());
            EXPECT_EQ(found[QStringLiteral("Undo")]->shortcut(),
                      QKeySequence(QStringLiteral("Ctrl+Z")));
            EXPECT_EQ(found[QStringLiteral("Redo")]->shortcuts(),
                      (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                           QKeySequence(QStringLiteral("Ctrl+Y"))}));
            ASSERT_TRUE(found.count(QStringLiteral("Edit Entry\u2026")));
            EXPECT_FALSE(found[QStringLiteral("Edit Entry\u2026")]->isEnabled());
            EXPECT_FALSE(found[QStringLiteral("Delete")]->isEnabled()) << "nothing selected";
            EXPECT_FALSE(found[QStringLiteral("Move Up")]->isEnabled());
            EXPECT_FALSE(found[QStringLiteral("Move Down")]->isEnabled());
        });
        // The right click selects the entry it is on, so the menu acts on that one.
        withListMenu(dlg, 0, [&](QMenu& menu) {
            auto found = items(menu);
            EXPECT_EQ(dlg.m_list.currentSelection(), 0);
            EXPECT_TRUE(found[QStringLiteral("Edit Entry\u2026")]->isEnabled());
            EXPECT_TRUE(found[QStringLiteral("Delete")]->isEnabled());
            EXPECT_FALSE(found[QStringLiteral("Move Up")]->isEnabled()) << "the first entry";
            ASSERT_TRUE(found[QStringLiteral("Move Down")]->isEnabled());
            found[QStringLiteral("Move Down")]->trigger();
        });
        EXPECT_EQ(shown(dlg), (Shown{{u"b\t/b", u"a\t/a", u"c\t/c"}, 1}));
        // The menu's actions are the keys' too: closed, it leaves them working.
        EXPECT_TRUE(dlg.m_upAction->isEnabled());
        withListMenu(dlg, 1, [&](QMenu& menu) {
            auto found = items(menu);
            ASSERT_TRUE(found.count(QStringLiteral("Undo Move Down")));
            found[QStringLiteral("Undo Move Down")]->trigger();
        });
        EXPECT_EQ(shown(dlg), (Shown{{u"a\t/a", u"b\t/b", u"c\t/c"}, 0}));
        withListMenu(dlg, 0, [&](QMenu& menu) {
            auto found = items(menu);
            ASSERT_TRUE(found.count(QStringLiteral("Redo Move Down")));
            EXPECT_TRUE(found[QStringLiteral("Redo Move Down")]->isEnabled());
        });
    });
}

// Load empties the list and fills it sorted; Ctrl+Z brings back the list it replaced, entry
// for entry with its selection, and redo the loaded one. Save changes nothing and is no step.
TEST(UndoRedo, UndoAfterLoadGivesBackTheEarlierListAndSaveIsNoStep) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString playlist = folder.filePath(QStringLiteral("loaded.asx"));
    const Shown earlier{{u"b\t/b", u"c\t/c", u"a\t/a", u"b\t/b"}, 2};
    CMainDlg dlg;
    runModal(dlg, [&] {
        for (const char16_t* text : {u"y\t/y", u"x\t/x"}) {
            dlg.m_list.append(text);
        }
        ASSERT_TRUE(dlg.savePlaylistFile(FilePath::fromText(toU16View(playlist))));
        dlg.m_list.removeAll();
        typeInto(dlg, IDC_PATH, QStringLiteral("/a"));
        for (const std::u16string& text : earlier.texts) {
            const std::size_t tab = text.find(u'\t');
            typeInto(dlg, IDC_TITLE, QString::fromStdU16String(text.substr(0, tab)));
            typeInto(dlg, IDC_PATH, QString::fromStdU16String(text.substr(tab + 1)));
            clickControl(dlg, IDC_ADD);
        }
        const ListHistory& history = dlg.m_list.history();
        pressUndo(dlg);
        pressRedo(dlg, false);
        clickItem(listView(dlg), earlier.selection);
        ASSERT_EQ(shown(dlg), earlier);
        ASSERT_TRUE(dlg.savePlaylistFile(
            FilePath::fromText(toU16View(folder.filePath(QStringLiteral("saved.asx"))))));
        EXPECT_EQ(history.count(), 4) << "Save is no step";
        EXPECT_EQ(shown(dlg), earlier);

        ASSERT_TRUE(dlg.loadPlaylistFile(FilePath::fromText(toU16View(playlist))));
        const Shown loaded{{u"x\t/x", u"y\t/y"}, -1};
        EXPECT_EQ(shown(dlg), loaded);
        EXPECT_EQ(history.undoText(), QStringLiteral("Load"));
        pressUndo(dlg);
        EXPECT_EQ(shown(dlg), earlier);
        pressRedo(dlg, true);
        EXPECT_EQ(shown(dlg), loaded);
        // A file that cannot be read stops before the list is touched: no step either.
        MessageBoxWatcher boxes;
        EXPECT_FALSE(dlg.loadPlaylistFile(
            FilePath::fromText(toU16View(folder.filePath(QStringLiteral("missing.asx"))))));
        EXPECT_EQ(boxes.seen(), 1);
        EXPECT_EQ(history.count(), 5);
        EXPECT_EQ(shown(dlg), loaded);
    });
}

// A drop of a file, a folder and a playlist, the playlist's question answered Yes, is one
// step: undo gives back the list as it was before the drop, redo the list after it.
TEST(UndoRedo, ADropIsOneStepWhateverItHolds) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir root(folder.path());
    ASSERT_TRUE(root.mkdir(QStringLiteral("Album")));
    for (const char* name : {"Song.mp3", "Album/01 Intro.mp3"}) {
        QFile file(root.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    CMainDlg dlg;
    runModal(dlg, [&] {
        {
            CMainDlg saver;
            saver.m_list.append(u"Loaded\t/loaded.mp3");
            ASSERT_TRUE(saver.savePlaylistFile(
                FilePath::fromText(toU16View(root.filePath(QStringLiteral("list.asx"))))));
        }
        dlg.m_list.append(u"kept\t/kept.mp3");
        dlg.m_list.select(0);
        const Shown before = shown(dlg);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(root.filePath(QStringLiteral("Song.mp3"))),
                      QUrl::fromLocalFile(root.filePath(QStringLiteral("Album"))),
                      QUrl::fromLocalFile(root.filePath(QStringLiteral("list.asx"))),
                      QUrl::fromLocalFile(root.filePath(QStringLiteral("Song.mp3")))});
        MessageBoxWatcher yes([](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
        QWidget* viewport = listView(dlg).viewport();
        const QPoint at = viewport->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        // The list takes the drop once the drop event has returned.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.m_list.count() == 2; }));
        EXPECT_EQ(yes.seen(), 1);
        const Shown after = shown(dlg);
        ASSERT_EQ(after.texts.back(),
                  u"Song\t" + root.filePath(QStringLiteral("Song.mp3")).toStdU16String());
        EXPECT_EQ(dlg.m_list.history().count(), 1);
        EXPECT_EQ(dlg.m_list.history().undoText(), QStringLiteral("Drop"));
        pressUndo(dlg);
        EXPECT_EQ(shown(dlg), before);
        pressRedo(dlg, true);
        EXPECT_EQ(shown(dlg), after);
    });
}

// At most 100 steps: past that the oldest go, and what stays still undoes exactly.
// Clear and Load hand the entries they replace to the history as they are: the text an undo
// brings back lies where it lay before, so no step ever held a second copy of it.
TEST(UndoRedo, ClearMovesTheEntriesIntoTheStepAndUndoMovesThemBack) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        vorlacue::EntryStore entries;
        for (int i = 0; i < 1000; ++i) {
            entries.push_back(u"Title " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                              u"\t/music/track.mp3");
        }
        dlg.m_list.appendBulk(std::move(entries));
        const Texts before = itemTexts(listView(dlg));
        const char16_t* first = dlg.m_list.textAt(0).data();
        const char16_t* last = dlg.m_list.textAt(999).data();
        clickControl(dlg, IDC_CLEAR);
        EXPECT_EQ(dlg.m_list.count(), 0);
        pressUndo(dlg);
        EXPECT_EQ(itemTexts(listView(dlg)), before);
        EXPECT_EQ(dlg.m_list.textAt(0).data(), first);
        EXPECT_EQ(dlg.m_list.textAt(999).data(), last);
        pressRedo(dlg, true);
        EXPECT_EQ(dlg.m_list.count(), 0);
        pressUndo(dlg);
        EXPECT_EQ(dlg.m_list.textAt(0).data(), first);
    });
}

TEST(UndoRedo, KeepsTheLastHundredSteps) {
    CMainDlg dlg;
    runModal(dlg, [&] {
        typeInto(dlg, IDC_PATH, QStringLiteral("/a"));
        for (int i = 0; i < 105; ++i) {
            clickControl(dlg, IDC_ADD);
        }
        EXPECT_EQ(dlg.m_list.history().count(), 100);
        for (int i = 0; i < 120; ++i) {
            pressUndo(dlg);
        }
        EXPECT_EQ(dlg.m_list.count(), 5);
        EXPECT_FALSE(dlg.m_list.history().canUndo());
    });
}

// Inside a step, replaceAll still hands back what the list held, as every list does, and
// the step still takes the change back.
TEST(UndoRedo, ReplaceAllInAStepHandsBackTheEntriesItHeld) {
    CUndoListBox list;
    list.append(u"a\t/a");
    list.append(u"b\t/b");
    vorlacue::EntryStore now;
    now.push_back(u"c\t/c");
    vorlacue::EntryStore before;
    {
        ListStep step(list, QStringLiteral("Replace"));
        before = list.replaceAll(std::move(now));
    }
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before.at(0), u"a\t/a");
    EXPECT_EQ(before.at(1), u"b\t/b");
    list.history().undo();
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.textAt(1), u"b\t/b");
    list.history().redo();
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.textAt(0), u"c\t/c");
}

// Past the byte limit the oldest steps go; a step bigger than the limit stays as the only
// one, so it can still be taken back. The list itself is never touched by it.
TEST(UndoRedo, KeepsTheStepsWithinTheByteLimit) {
    constexpr std::size_t kLimit = 1 << 20;
    CUndoListBox list(100, kLimit);
    const std::u16string big(100000, u'x');  // about 200 KB a step
    for (int i = 0; i < 8; ++i) {
        ListStep step(list, QStringLiteral("Add"));
        list.append(big + char16_t(u'0' + i));
        EXPECT_LE(list.historyBytes(), kLimit);
    }
    const int kept = list.history().count();
    EXPECT_LT(kept, 8);
    EXPECT_GE(kept, 4);
    while (list.history().canUndo()) {
        list.history().undo();
    }
    ASSERT_EQ(list.count(), 8 - kept);
    EXPECT_EQ(list.textAt(list.count() - 1), big + char16_t(u'0' + 8 - kept - 1));
    while (list.history().canRedo()) {
        list.history().redo();
    }
    EXPECT_EQ(list.count(), 8);

    // Clearing six times the limit: kept alone, the older steps going before it.
    {
        ListStep step(list, QStringLiteral("Add"));
        for (int i = 0; i < 24; ++i) {
            list.append(big);
        }
    }
    {
        ListStep step(list, QStringLiteral("Clear"));
        list.removeAll();
    }
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.history().count(), 1);
    EXPECT_GT(list.historyBytes(), kLimit);
    list.history().undo();
    EXPECT_EQ(list.count(), 32);
    EXPECT_EQ(list.textAt(31), big);
    // The next step, however small, makes the big one the oldest, and it goes.
    {
        ListStep step(list, QStringLiteral("Add"));
        list.append(u"small");
    }
    EXPECT_EQ(list.history().count(), 1);
    EXPECT_LE(list.historyBytes(), kLimit);
}

// A title edited in Edit Entry that is bigger than the whole history's limit can be taken
// back: the step that replaced it is kept as the only one.
TEST(UndoRedo, AnEditBiggerThanTheHistoryCanBeTakenBack) {
    constexpr std::size_t kLimit = 1 << 20;
    CUndoListBox list(100, kLimit);
    const std::u16string huge = std::u16string(kLimit, u'h') + u"\t/huge.mp3";
    {
        ListStep step(list, QStringLiteral("Add"));
        list.append(huge);
    }
    {
        ListStep step(list, QStringLiteral("Edit Entry"));
        list.deleteAt(0);
        list.insertAt(0, u"short\t/huge.mp3");
    }
    ASSERT_TRUE(list.history().canUndo());
    list.history().undo();
    EXPECT_TRUE(list.textAt(0) == huge);
    list.history().redo();
    EXPECT_EQ(list.textAt(0), u"short\t/huge.mp3");
}

// Every kind of change the list records, in steps of one or several, against snapshots of a
// plain vector: undo gives back each snapshot before, redo each one after.
TEST(UndoRedo, EveryKindOfChangeGoesBackAndForthExactly) {
    std::mt19937 random(7);
    const auto pick = [&random](int n) {
        return std::uniform_int_distribution<int>(0, n - 1)(random);
    };
    const auto entry = [&] { return u"e" + std::u16string(1, u'a' + pick(5)) + u"\t/p"; };
    const auto entries = [&](int most) {
        vorlacue::EntryStore store;
        for (int i = pick(most + 1); i > 0; --i) {
            store.push_back(entry());
        }
        return store;
    };
    CUndoListBox list;
    const auto state = [&list] {
        Shown s;
        for (int i = 0; i < list.count(); ++i) {
            s.texts.emplace_back(list.textAt(i));
        }
        s.selection = list.currentSelection();
        return s;
    };
    Model model;
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        if (pick(3) == 0) {
            if (pick(2) == 0) {
                list.history().undo();
                model.undo();
            } else {
                list.history().redo();
                model.redo();
            }
            ASSERT_EQ(state(), model.now);
            continue;
        }
        list.select(pick(list.count() + 1) - 1);
        model.now = state();
        const ListHistory& history = list.history();
        // Each round's step has a name of its own, so the history shows whether it took one.
        const QString name = QStringLiteral("Change %1").arg(round);
        {
            ListStep step(list, name);
            for (int changes = 1 + pick(3); changes > 0; --changes) {
                switch (pick(6)) {
                    case 0:
                        list.insertAt(pick(list.count() + 1), entry());
                        break;
                    case 1:
                        list.deleteAt(pick(list.count() + 1) - 1);
                        break;
                    case 2:
                        list.replaceAll(entries(6));
                        break;
                    case 3:
                        list.appendBulk(entries(4));
                        break;
                    case 4:
                        list.removeAll();
                        break;
                    default:
                        list.select(pick(list.count() + 1) - 1);
                        break;
                }
            }
        }
        // Whether the changes acted is the list's affair here; what it recorded must replay.
        if (history.canUndo() && history.undoText() == name) {
            model.steps.resize(model.done);
            model.steps.push_back({model.now, state(), name});
            if (model.steps.size() > CUndoListBox::kStepLimit) {
                model.steps.erase(model.steps.begin());
            }
            model.done = model.steps.size();
        }
        model.now = state();
        ASSERT_EQ(list.history().count(), static_cast<int>(model.steps.size()));
    }
}
