// Titles from the files' tags as the user asks for them: the Import option and the Titles from
// Tags command, each one step that Undo takes back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QSettings>
#include <QTest>
#include <string>
#include <vector>

#include "../audio_files.h"
#include "../temp_tree.h"
#include "app/main_dlg.h"
#include "base/text/text_codec.h"
#include "import/import_folder_dlg.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

using Texts = std::vector<std::u16string>;
using vorlacue::testing::TempTree;

Texts listed(CMainDlg& dlg) {
    Texts texts;
    for (std::size_t i = 0; i < dlg.m_list.store().size(); ++i) {
        texts.emplace_back(dlg.m_list.store().at(i));
    }
    return texts;
}

// A folder with a tagged FLAC, an MP3 whose tags are empty, and a file that is no audio.
struct Music {
    TempTree tree;
    std::u16string folder;
    Texts byName;  // the entries Import makes from the names alone
    Texts byTags;  // and from the tags
    Music() {
        const std::string wave = tree.path("tone.wav");
        if (!tree.folder("Music") || !vorlacue::testing::writeWave(wave) ||
            !encode(vorlacue::testing::kAudioKinds[1], wave, tree.path("Music/01.flac")) ||
            !encode(vorlacue::testing::kAudioKinds[0], wave, tree.path("Music/02.mp3")) ||
            !vorlacue::testing::writeTags(tree.path("Music/01.flac"), "Bj\xC3\xB6rk", "J\xC3\xB3ga",
                                          "") ||
            !tree.file("Music/03.txt")) {
            return;
        }
        folder = decodeText(tree.path("Music/"));
        byName = {u"01\t" + folder + u"01.flac", u"02\t" + folder + u"02.mp3",
                  u"03\t" + folder + u"03.txt"};
        byTags = {u"Bj\u00F6rk \u2013 J\u00F3ga\t" + folder + u"01.flac", byName[1], byName[2]};
    }
    bool ok() const { return !folder.empty(); }
};

bool isChecked(CDialog& dialog, int id) {
    auto* box = qobject_cast<QAbstractButton*>(dialog.GetDlgItem(id));
    return box != nullptr && box->isChecked();
}

TEST(TagTitles, TheImportOptionIsOffUntilTickedAndThenKept) {
    QSettings().clear();
    const Music music;
    ASSERT_TRUE(music.ok()) << "could not make the audio files (are lame and flac installed?)";
    CMainDlg dlg;
    runModal(dlg, [&] {
        std::vector<bool> shownTicked;
        for (const bool tick : {false, true, false}) {
            ModalWatcher watcher(CImportFolderDlg::staticMetaObject, [&](QDialog& shown) {
                auto& import = static_cast<CDialog&>(shown);
                shownTicked.push_back(isChecked(import, IDC_TAG_TITLES));
                typeInto(import, IDC_IMPORT_PATH, QString::fromStdU16String(music.folder));
                if (tick) {
                    QTest::mouseClick(import.GetDlgItem(IDC_TAG_TITLES), Qt::LeftButton, {},
                                      QPoint(6, 5));
                }
                clickControl(import, IDOK);
            });
            const int steps = dlg.m_list.history().count();
            dlg.m_list.removeAll();
            clickControl(dlg, IDC_IMPORT);
            ASSERT_EQ(watcher.seen(), 1);
            // Off by default, then as ticked the time before.
            EXPECT_EQ(listed(dlg), tick || shownTicked.size() == 3 ? music.byTags : music.byName);
            (void)steps;
        }
        EXPECT_EQ(shownTicked, (std::vector<bool>{false, false, true}));
        // The import with its titles is one step.
        dlg.m_list.history().undo();
        EXPECT_TRUE(listed(dlg).empty());
    });
}

TEST(TagTitles, TheCommandTitlesTheSelectionOrEveryEntryAsOneStep) {
    QSettings().clear();
    const Music music;
    ASSERT_TRUE(music.ok()) << "could not make the audio files (are lame and flac installed?)";
    const Texts before = {u"Old\t" + music.folder + u"01.flac", u"Old\t" + music.folder + u"02.mp3",
                          u"Gone\t" + music.folder + u"missing.flac"};
    CMainDlg dlg;
    runModal(dlg, [&] {
        for (const std::u16string& entry : before) {
            dlg.m_list.append(entry);
        }
        dlg.m_list.select(1);
        dlg.m_titlesFromTagsAction->trigger();
        Texts one = before;
        one[1] = music.byName[1];
        EXPECT_EQ(listed(dlg), one);
        EXPECT_EQ(dlg.m_list.currentSelection(), 1);

        dlg.m_list.select(-1);
        dlg.m_titlesFromTagsAction->trigger();
        // A file that cannot be read keeps its entry's title.
        const Texts all = {music.byTags[0], music.byName[1], before[2]};
        EXPECT_EQ(listed(dlg), all);

        dlg.m_list.history().undo();
        EXPECT_EQ(listed(dlg), one);
        dlg.m_list.history().undo();
        EXPECT_EQ(listed(dlg), before);
        dlg.m_list.history().redo();
        dlg.m_list.history().redo();
        EXPECT_EQ(listed(dlg), all);
    });
}

}  // namespace
