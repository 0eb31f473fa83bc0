// The main window: the playlist list, the Title and Path fields and the commands.
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "app/list_history.h"
#include "document/file_commands.h"
#include "document/missing_check.h"
#include "document/recovery_store.h"
#include "import/scan_progress.h"
#include "playlist/formats/formats.h"
#include "res/resource.h"
#include "sys/file_path.h"
#include "toolkit/dialog.h"

class QAction;
class QPoint;
class QResizeEvent;

namespace vorlacue {

class CMainDlg final : public CDialog {
    Q_OBJECT

public:
    enum { IDD = IDD_VORLACUE_DIALOG };

    explicit CMainDlg(QWidget* parent = nullptr);
    ~CMainDlg() override;

    // Replaces the list with the entries of the playlist file at path, sorted, in one step.
    // A file that cannot be read leaves the list as it was, and a message box says why.
    bool loadPlaylistFile(const FilePath& path);
    // Writes the list to the playlist file at path, replacing it only once the whole file is
    // on the disk. On failure the old file is kept and a message box says why.
    bool savePlaylistFile(const FilePath& path);
    // Writes the list, in list order, to path in another player's format, its paths written
    // as options say, replacing the file only once the whole of it is on the disk. Says how
    // many paths had to stay absolute where relative ones were asked for.
    bool exportPlaylistFile(const FilePath& path, const PlaylistFormat& format,
                            const PathOptions& options);
    // Appends the entries of the playlist file at path (any format Append Playlist reads), in
    // the file's order, as one step. A file that cannot be read, or is no playlist, leaves the
    // list as it was, and a message box says why.
    bool appendPlaylistFile(const FilePath& path);

    // At a start without a file to open: the lists that windows now gone left unsaved, each
    // appended as one step, and one message saying how many came back and why any could not.
    // A start with a file leaves them for the next start without one.
    void restoreUnsavedList();

    // Folder of the file last chosen with Browse, where the next Browse starts: a path of any
    // length, without the '/' at its end.
    FilePath m_lastFolder;
    // The playlist list, control 1001: the only place the playlist lives. Its history holds
    // every change the commands made, for Undo and Redo.
    CUndoListBox m_list;
    // The Path field, control 1004.
    QString m_path;
    // The Title field, control 1003.
    QString m_title;
    // The window's icon.
    QIcon m_hIcon;

    // The commands, one action each, shown by the menus and the list's menu and taken by the
    // keys; made from the table in commands().
    QAction* m_loadAction = nullptr;    // Ctrl+O
    QAction* m_saveAction = nullptr;    // Ctrl+S
    QAction* m_exportAction = nullptr;  // Ctrl+E
    QAction* m_copyToFolderAction = nullptr;
    QAction* m_appendAction = nullptr;  // Ctrl+Shift+O
    QAction* m_importAction = nullptr;  // Ctrl+I
    QAction* m_quitAction = nullptr;    // Ctrl+Q: the window's close
    QAction* m_undoAction = nullptr;    // Ctrl+Z: "Undo" and the step it takes back
    QAction* m_redoAction = nullptr;    // Ctrl+Shift+Z, Ctrl+Y
    QAction* m_editAction = nullptr;    // Enter, F2: as a double-click on the selected entry
    QAction* m_deleteAction = nullptr;  // Delete
    QAction* m_clearAction = nullptr;   // Ctrl+Shift+Delete
    QAction* m_upAction = nullptr;      // Ctrl+Up
    QAction* m_downAction = nullptr;    // Ctrl+Down
    QAction* m_aboutAction = nullptr;   // F1
    // Find in the list: the field below it, and the next and the previous entry that holds
    // its text. Enter in the field finds the next too, Esc closes it.
    QAction* m_findAction = nullptr;          // Ctrl+F
    QAction* m_findNextAction = nullptr;      // F3
    QAction* m_findPreviousAction = nullptr;  // Shift+F3
    // The repairs of a list whose music moved or doubled.
    QAction* m_findMovedAction = nullptr;
    QAction* m_rewritePathsAction = nullptr;
    QAction* m_removeDuplicatesAction = nullptr;
    QAction* m_titlesFromTagsAction = nullptr;
    // The entries whose file is missing, and those whose path the last Append changed from
    // what its file said.
    QAction* m_selectMissingAction = nullptr;
    QAction* m_selectChangedAction = nullptr;

    // Appends every file of folder (an absolute path ending with '/'), and with recurse of
    // every folder below it, breadth-first, after the entries already in the list. Shows the
    // wait cursor meanwhile, and a progress window with Cancel once it has taken
    // showProgressAfter; the found entries reach the list at once, or not at all when
    // cancelled.
    void importFolder(const FilePath& folder, bool recurse,
                      std::chrono::milliseconds showProgressAfter = kShowProgressAfter);

protected:
    const NotifyMap* GetMessageMap() const override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;
    // Closing: an unsaved list is kept in the recovery file first, and the window closes
    // without a question.
    void OnOK() override;

private:
    struct Command;
    static std::span<const Command> commands();
    void attachActions();
    // "NAME.asx — Vorlacue", or "Untitled" before the list was saved or loaded, marked while
    // the list holds changes not saved.
    void updateTitle();
    // A line below the list about what just happened, gone at the next change of the list.
    void showStatus(const QString& text);
    void OnQuit();
    // Where the desktop's file dialogs start when nothing else says: the open playlist's
    // folder, if there is one.
    std::vector<FilePath> playlistFolder() const;
    // Files dropped on the list, each path as its bytes, in the order the drag gave them.
    void OnDropFiles(const std::vector<std::string>& paths);
    // A playlist file dropped on the list replaces it, once the user agrees to lose what is
    // in it.
    void loadDroppedPlaylist(const FilePath& path);
    // The one message of a file command that failed: which file and why, captioned "Error";
    // nothing for one the user cancelled. False, for the command to return.
    bool reportFailure(const QString& verb, const FilePath& path, const document::Failure& failure);
    // Replaces a file for Save or Export (verb) as the window does: on a thread of its own,
    // waiting for a lock with a box over the window that names path.
    document::FileReplacer replacerFor(const QString& verb, const FilePath& path);

    // Waits for the list's recovery to be on the disk, or gone when nothing is unsaved. False,
    // after a message box, when an unsaved list could not be kept.
    bool keepUnsavedList();

    void OnBrowse();
    void OnSave();
    void OnLoad();
    void OnAdd();
    void OnDelete();
    void OnClear();
    void OnUp();
    void OnDown();
    // Delete, UP and DOWN with more than one entry selected.
    void deleteSelected(const std::vector<int>& selected);
    void moveSelected(const std::vector<int>& selected, int by);
    void OnAbout();
    void OnListMenu(const QPoint& at);
    void OnImport();
    void OnExport();
    void OnCopyToFolder();
    void OnAppendPlaylist();
    void OnDblclkList();
    void OnFind();
    void OnFindNext();
    void OnFindPrevious();
    // The repairs, in repair_commands.cpp: each change they make to the list is one step.
    void OnFindMoved();
    void OnRewritePaths();
    void OnRemoveDuplicates();
    // In tag_commands.cpp: the selection's titles from its files' tags, as one step.
    void OnTitlesFromTags();
    void titlesFromTagsOf(std::span<const std::size_t> rows);
    void closeFind();
    // F3 and Shift+F3: the next or previous match from the selection on, wrapping round.
    void findAgain(bool forward);
    // Selects the first entry from index from on (or back from it) whose title or path holds
    // the find field's text, case not regarded; the field shows when there is none.
    void findEntry(int from, bool forward);
    // The shown find field or status line takes its room from the bottom of the list.
    void placeBelowList();
    // Which match the selected entry is, of how many, beside the find field.
    void countMatches(const QString& text);

    void OnSelectMissing();
    void OnSelectChanged();
    // Selects the rows whose entry is picked, saying how many there are; none says it of
    // none, and what names them.
    void selectRows(const std::function<bool(std::u16string_view entry)>& picked,
                    const QString& none, const QString& what);
    // Looks again, off this thread, at which entries name no file, once the change being made
    // is done; a look still under way is given up.
    void scheduleMissingCheck();
    void startMissingCheck();
    void stopMissingCheck();
    // What a look found, shown in the rows and counted below the list.
    struct MissingPaths;
    void showMissing(const std::shared_ptr<const MissingPaths>& found);

    // The playlist file the list was last saved to or loaded from; empty before either.
    FilePath m_fileName;

    // The look at which entries name no file: the checker remembers the volumes it saw for
    // the window's whole run; one look runs at a time, on m_checkThread, until m_checkCancel.
    std::shared_ptr<document::MissingCheck> m_missingCheck;
    std::shared_ptr<std::atomic<bool>> m_checkCancel;
    std::thread m_checkThread;
    QTimer m_checkTimer;
    static constexpr std::chrono::milliseconds kCheckAfterStill{150};
    std::shared_ptr<const MissingPaths> m_missing;
    RowMark m_missingMark;
    RowMark m_offlineMark;
    // The entries the last Append changed, as they now stand.
    std::unordered_set<std::u16string> m_changedEntries;

    // Keeps the list's unsaved changes on the disk as they are made, for the next start.
    RecoveryKeeper m_recovery;
    // Set once keeping the unsaved list has failed: the next close discards it.
    bool m_closeWithoutKeeping = false;

    static const NotifyEntry s_notifyEntries[];
    static const NotifyMap s_notifyMap;
};

}  // namespace vorlacue
