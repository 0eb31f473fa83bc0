#include "app/main_dlg.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/copy_to_folder_dlg.h"
#include "app/edit_entry_dlg.h"
#include "app/export_dlg.h"
#include "app/save_wait.h"
#include "base/threads/work_split.h"
#include "chooser/file_chooser.h"
#include "document/file_commands.h"
#include "document/recovery_store.h"
#include "import/import_folder_dlg.h"
#include "import/scan_progress.h"
#include "import/tag_titles.h"
#include "playlist/entry.h"
#include "playlist/entry_find.h"
#include "playlist/formats/formats.h"
#include "res/resources.h"
#include "toolkit/qt_text.h"
#include "toolkit/wait_cursor.h"
#include "toolkit/win_app.h"

namespace vorlacue {

namespace {

// A path in quotes, as messages name a file: whole on one line.
QString quotedPath(const FilePath& path) {
    return QLatin1Char('"') + pathForMessage(toQString(path.text())) + QLatin1Char('"');
}

// What a file command that failed says: which file, and why.
QString couldNot(const QString& verb, const FilePath& path, const QString& why) {
    return QStringLiteral("Could not %1 %2.\n%3.").arg(verb, quotedPath(path), why);
}

}  // namespace

// A control id and a notification code together pick the handler. An action from makeAction sends
// such a pair too, so the pair given there needs its row here, or the shortcut reaches no handler
// of this class.
const NotifyEntry CMainDlg::s_notifyEntries[] = {
    {IDC_BROWSE, Notification::Clicked, notifyHandler(&CMainDlg::OnBrowse)},
    {IDC_CLEAR, Notification::Clicked, notifyHandler(&CMainDlg::OnClear)},
    {IDC_SAVE, Notification::Clicked, notifyHandler(&CMainDlg::OnSave)},
    {IDC_ADD, Notification::Clicked, notifyHandler(&CMainDlg::OnAdd)},
    {IDC_UP, Notification::Clicked, notifyHandler(&CMainDlg::OnUp)},
    {IDC_DOWN, Notification::Clicked, notifyHandler(&CMainDlg::OnDown)},
    {IDC_DELETE, Notification::Clicked, notifyHandler(&CMainDlg::OnDelete)},
    {IDC_LOAD, Notification::Clicked, notifyHandler(&CMainDlg::OnLoad)},
    {IDC_ABOUT, Notification::Clicked, notifyHandler(&CMainDlg::OnAbout)},
    {IDC_IMPORT, Notification::Clicked, notifyHandler(&CMainDlg::OnImport)},
    {IDC_LIST, Notification::DoubleClicked, notifyHandler(&CMainDlg::OnDblclkList)},
};

// Linked to the map of CDialog, so the notifications that the base class handles stay reachable
// from this class.
const NotifyMap CMainDlg::s_notifyMap = {&CDialog::s_notifyMap, s_notifyEntries};

// Every command of the window, once: the menus, the list's menu, the keys and the buttons'
// tips all show these actions. Where a button gives the command, its number is the
// command's. Delete and Edit Entry act on the list's selection and so take their keys only
// while the list has the focus; Undo and Redo are the history's own actions.
struct CMainDlg::Command {
    int id;
    QAction* CMainDlg::*action;
    const char* text;
    const char* toolTip;
    QList<QKeySequence> keys;
    bool listOnly;
    void (CMainDlg::*handler)();
};

std::span<const CMainDlg::Command> CMainDlg::commands() {
    using K = QKeySequence;
    static const Command kCommands[] = {
        {IDC_LOAD,
         &CMainDlg::m_loadAction,
         "&Load",
         "Load a playlist from an ASX file",
         {K::Open},
         false,
         &CMainDlg::OnLoad},
        {IDC_SAVE,
         &CMainDlg::m_saveAction,
         "&Save",
         "Save the playlist as an ASX file",
         {K::Save},
         false,
         &CMainDlg::OnSave},
        {ID_FILE_EXPORT,
         &CMainDlg::m_exportAction,
         "&Export\u2026",
         "Write the list for other players",
         {K(Qt::CTRL | Qt::Key_E)},
         false,
         &CMainDlg::OnExport},
        {ID_FILE_COPY_TO_FOLDER,
         &CMainDlg::m_copyToFolderAction,
         "&Copy to Folder\u2026",
         "Copy the list's files and a playlist into a folder, a stick or a card",
         {K(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
         false,
         &CMainDlg::OnCopyToFolder},
        {ID_FILE_APPEND,
         &CMainDlg::m_appendAction,
         "&Append Playlist\u2026",
         "Add the entries of another player's playlist at the end",
         {K(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
         false,
         &CMainDlg::OnAppendPlaylist},
        {IDC_IMPORT,
         &CMainDlg::m_importAction,
         "&Import Folder\u2026",
         "Add the media files of a folder",
         {K(Qt::CTRL | Qt::Key_I)},
         false,
         &CMainDlg::OnImport},
        {ID_APP_EXIT,
         &CMainDlg::m_quitAction,
         "&Quit",
         "Close the window",
         {K(Qt::CTRL | Qt::Key_Q)},
         false,
         &CMainDlg::OnQuit},
        // The same keys on every desktop, rather than each platform's own set.
        {ID_EDIT_UNDO,
         &CMainDlg::m_undoAction,
         "",
         "Take back the last change",
         {K(Qt::CTRL | Qt::Key_Z)},
         false,
         nullptr},
        {ID_EDIT_REDO,
         &CMainDlg::m_redoAction,
         "",
         "Make the change taken back again",
         {K(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), K(Qt::CTRL | Qt::Key_Y)},
         false,
         nullptr},
        {ID_EDIT_FIND,
         &CMainDlg::m_findAction,
         "&Find\u2026",
         "Find an entry by its title or path",
         {K(Qt::CTRL | Qt::Key_F)},
         false,
         &CMainDlg::OnFind},
        {ID_EDIT_FIND_NEXT,
         &CMainDlg::m_findNextAction,
         "Find &Next",
         "Find the next entry",
         {K(Qt::Key_F3)},
         false,
         &CMainDlg::OnFindNext},
        {ID_EDIT_FIND_PREVIOUS,
         &CMainDlg::m_findPreviousAction,
         "Find &Previous",
         "Find the previous entry",
         {K(Qt::SHIFT | Qt::Key_F3)},
         false,
         &CMainDlg::OnFindPrevious},
        {ID_EDIT_FIND_MOVED,
         &CMainDlg::m_findMovedAction,
         "Find &Moved Files\u2026",
         "Find the files of missing entries again in folders you name",
         {},
         false,
         &CMainDlg::OnFindMoved},
        {ID_EDIT_REWRITE_PATHS,
         &CMainDlg::m_rewritePathsAction,
         "Rewrite &Paths\u2026",
         "Replace a leading folder or a pattern in the paths",
         {},
         false,
         &CMainDlg::OnRewritePaths},
        {ID_EDIT_REMOVE_DUPLICATES,
         &CMainDlg::m_removeDuplicatesAction,
         "Remove Duplicate&s\u2026",
         "Remove the entries that name a file an entry above them names",
         {},
         false,
         &CMainDlg::OnRemoveDuplicates},
        {ID_EDIT_TITLES_FROM_TAGS,
         &CMainDlg::m_titlesFromTagsAction,
         "&Titles from Tags",
         "Title the selected entry, or every entry when none is selected, from its file's tags",
         {},
         false,
         &CMainDlg::OnTitlesFromTags},
        // Enter first, as menus show the first key.
        {ID_EDIT_ENTRY,
         &CMainDlg::m_editAction,
         "Edit E&ntry\u2026",
         "Edit the selected entry",
         {K(Qt::Key_Enter), K(Qt::Key_Return), K(Qt::Key_F2)},
         true,
         &CMainDlg::OnDblclkList},
        {IDC_DELETE,
         &CMainDlg::m_deleteAction,
         "&Delete",
         "Delete the selected entry",
         {K::Delete},
         true,
         &CMainDlg::OnDelete},
        {ID_EDIT_SELECT_MISSING,
         &CMainDlg::m_selectMissingAction,
         "Select M&issing",
         "Select the entries whose file is missing",
         {},
         false,
         &CMainDlg::OnSelectMissing},
        {ID_EDIT_SELECT_CHANGED,
         &CMainDlg::m_selectChangedAction,
         "Select C&hanged",
         "Select the entries whose path Append changed from what its file says",
         {},
         false,
         &CMainDlg::OnSelectChanged},
        {IDC_CLEAR,
         &CMainDlg::m_clearAction,
         "&Clear",
         "Remove every entry",
         {K(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete)},
         false,
         &CMainDlg::OnClear},
        {IDC_UP,
         &CMainDlg::m_upAction,
         "Move &Up",
         "Move the selected entry up",
         {K(Qt::CTRL | Qt::Key_Up)},
         false,
         &CMainDlg::OnUp},
        {IDC_DOWN,
         &CMainDlg::m_downAction,
         "Move Do&wn",
         "Move the selected entry down",
         {K(Qt::CTRL | Qt::Key_Down)},
         false,
         &CMainDlg::OnDown},
        {IDC_ABOUT,
         &CMainDlg::m_aboutAction,
         "&About",
         "About this program",
         {K(Qt::Key_F1)},
         false,
         &CMainDlg::OnAbout},
    };
    return kCommands;
}

// The paths a look found missing or offline, each by its hash: a list of long paths is not
// held twice over, and two paths that share a hash are too rare to matter for a mark.
struct CMainDlg::MissingPaths {
    std::unordered_set<std::size_t> missing;
    std::unordered_set<std::size_t> offline;
    std::size_t missingEntries = 0;
    std::size_t offlineEntries = 0;

    static std::size_t keyOf(std::u16string_view path) {
        return std::hash<std::u16string_view>()(path);
    }
    bool operator==(const MissingPaths&) const = default;
};

CMainDlg::CMainDlg(QWidget* parent)
    : CDialog(res::findDialogTemplate(IDD), parent),
      m_hIcon(CWinApp::LoadIcon(res::findIconGroup(IDR_MAINFRAME))),
      m_undoAction(m_list.history().createUndoAction(this, tr("&Undo"))),
      m_redoAction(m_list.history().createRedoAction(this, tr("&Redo"))) {
    SetControlFactory(templates::ControlKind::ListBox, &CListBox::createView);
    m_list.setChangeSink(&m_recovery);
    for (const Command& command : commands()) {
        QAction*& action = this->*command.action;
        if (action == nullptr) {
            action = new QAction(QString::fromUtf8(command.text), this);
        }
        action->setToolTip(QString::fromUtf8(command.toolTip));
        action->setShortcuts(command.keys);
        action->setShortcutVisibleInContextMenu(true);
        if (command.handler != nullptr) {
            connect(action, &QAction::triggered, this, command.handler);
        }
    }
    SetMenu(res::findMenuTemplate(IDR_MAINFRAME), [this](int id) -> QAction* {
        for (const Command& command : commands()) {
            if (command.id == id) {
                return this->*command.action;
            }
        }
        return nullptr;
    });
    m_missingCheck = std::make_shared<document::MissingCheck>();
    m_checkTimer.setSingleShot(true);
    m_checkTimer.setInterval(kCheckAfterStill);
    connect(&m_checkTimer, &QTimer::timeout, this, &CMainDlg::startMissingCheck);
    m_missingMark = {style()->standardIcon(QStyle::SP_MessageBoxWarning),
                     QStringLiteral("Missing: no file is at this path")};
    m_offlineMark = {style()->standardIcon(QStyle::SP_DriveNetIcon),
                     QStringLiteral("Offline: its volume is not mounted or does not answer")};
    m_list.setMarks([this](std::u16string_view path) -> const RowMark* {
        if (!m_missing || (m_missing->missing.empty() && m_missing->offline.empty())) {
            return nullptr;
        }
        const std::size_t key = MissingPaths::keyOf(path);
        if (m_missing->missing.count(key) != 0) {
            return &m_missingMark;
        }
        return m_missing->offline.count(key) != 0 ? &m_offlineMark : nullptr;
    });
    // The title follows the list's changes, and a line about the last thing that happened
    // goes at the next change; which entries name no file is looked at again.
    m_list.history().onChange(this, [this] {
        scheduleMissingCheck();
        updateTitle();
        if (QWidget* status = GetDlgItem(IDC_STATUS); status != nullptr && !status->isHidden()) {
            status->hide();
            placeControls();
            placeBelowList();
        }
    });
}

CMainDlg::~CMainDlg() {
    // The list's history outlives what the title is made of: the members after it go first.
    m_list.history().stopNotifying(this);
    stopMissingCheck();
}

void CMainDlg::scheduleMissingCheck() {
    // What is under way looks at a list that is no more.
    if (m_checkCancel) {
        m_checkCancel->store(true);
    }
    // Once the list has been still a moment: a command's many edits, or a key held down,
    // make one look, and the copy of the paths it takes.
    m_checkTimer.start();
}

void CMainDlg::stopMissingCheck() {
    if (m_checkCancel) {
        m_checkCancel->store(true);
    }
    // A look that was told to stop ends within a few files.
    if (m_checkThread.joinable()) {
        m_checkThread.join();
    }
}

void CMainDlg::startMissingCheck() {
    stopMissingCheck();
    if (m_list.store().empty()) {
        showMissing(std::make_shared<MissingPaths>());
        return;
    }
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_checkCancel = cancel;
    try {
        // The paths, which the look needs, as they are now: the list goes on changing while
        // it runs.
        const EntryStore& list = m_list.store();
        document::PathList paths;
        std::vector<std::size_t> keys;
        keys.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::u16string_view path = splitEntry(list.at(i)).path;
            paths.add(path);
            keys.push_back(MissingPaths::keyOf(path));
        }
        m_checkThread = std::thread([self = QPointer<CMainDlg>(this), cancel,
                                     check = m_missingCheck, paths = std::move(paths),
                                     keys = std::move(keys)] {
            try {
                const std::optional<document::CheckedList> checked = check->check(paths, *cancel);
                if (!checked || cancel->load()) {
                    return;
                }
                auto found = std::make_shared<MissingPaths>();
                found->missingEntries = checked->missing;
                found->offlineEntries = checked->offline;
                for (std::size_t i = 0; i < keys.size(); ++i) {
                    const document::PathState state = checked->states[i];
                    if (state == document::PathState::Missing) {
                        found->missing.insert(keys[i]);
                    } else if (state == document::PathState::Offline) {
                        found->offline.insert(keys[i]);
                    }
                }
                // Shown on the window's thread, if the window and the list are still those
                // it looked at.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, cancel, found = std::shared_ptr<const MissingPaths>(std::move(found))] {
                        if (self != nullptr && !cancel->load()) {
                            self->showMissing(found);
                        }
                    },
                    Qt::QueuedConnection);
            } catch (const std::bad_alloc&) {
                // Without memory for the look, the marks stay as they were.
            }
        });
    } catch (const std::exception&) {
        // No thread or no memory for the copy: the marks stay as they were until the next
        // change.
    }
}

void CMainDlg::showMissing(const std::shared_ptr<const MissingPaths>& found) {
    // Most looks after an edit find what the one before found: nothing to draw again.
    const bool same =
        m_missing ? *m_missing == *found : found->missing.empty() && found->offline.empty();
    m_missing = found;
    if (!same) {
        m_list.marksChanged();
    }
    placeBelowList();
}

const NotifyMap* CMainDlg::GetMessageMap() const {
    return &s_notifyMap;
}

// UpdateData(true) runs this to read the fields into m_path and m_title, and UpdateData(false) to
// write them back. The find field takes no part: the find methods read its widget directly.
void CMainDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LIST, m_list);
    DDX_Text(pDX, IDC_PATH, m_path);
    DDX_Text(pDX, IDC_TITLE, m_title);
}

bool CMainDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);
    CenterWindow();
    attachActions();
    updateTitle();
    AcceptFileDrops(IDC_LIST,
                    [this](const std::vector<std::string>& paths) { OnDropFiles(paths); });
    return true;
}

namespace {

// A message about the recovery: what happened, the file or folder on a line of its own that
// stays whole, and why.
QString recoveryMessage(const QString& what, const FilePath& path, const std::string& why) {
    return QStringLiteral("%1\n%2\n%3.")
        .arg(what, pathForMessage(toQString(path.text())), QString::fromStdString(why));
}

constexpr auto kExportFilterKey = "export/format";

// How each playlist command asks for its file: its formats' filter from the table, its title
// and its flags. Save has no title of its own: it asks the way Browse does.
enum class PlaylistUse { Save, Load, Export, Append };
FileChooserUse chooserUse(PlaylistUse use) {
    constexpr std::uint32_t kSaving = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    switch (use) {
        case PlaylistUse::Save:
            return {FileDialogMode::Save, document::ownFilter(), u"Add File...", kSaving};
        case PlaylistUse::Load:
            return {FileDialogMode::Open, document::ownFilter(), u"Load File...", kSaving};
        case PlaylistUse::Export:
            return {FileDialogMode::Save, document::exportFilter(), u"Export Playlist...", kSaving};
        case PlaylistUse::Append:
            break;
    }
    return {FileDialogMode::Open, document::appendFilter(), u"Append Playlist...",
            OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY};
}

}  // namespace

void CMainDlg::OnDropFiles(const std::vector<std::string>& paths) {
    ListStep step(m_list, tr("Drop"));
    // Neighbouring files reach the list in one change, as one import's files do.
    EntryStore files;
    const auto appendFiles = [&] {
        if (!files.empty()) {
            m_list.appendBulk(std::exchange(files, EntryStore()));
        }
    };
    for (const std::string& bytes : paths) {
        const FilePath path = FilePath::fromBytes(bytes);
        switch (document::kindOfDrop(path)) {
            case document::DropKind::Folder: {
                appendFiles();
                importFolder(path.text().ends_with(u'/') ? path : path + u"/", true);
                break;
            }
            case document::DropKind::Playlist:
                appendFiles();
                loadDroppedPlaylist(path);
                break;
            case document::DropKind::OtherPlayersPlaylist:
                // Another player's list keeps its order and joins the list, as Append
                // Playlist brings it in.
                appendFiles();
                appendPlaylistFile(path);
                break;
            case document::DropKind::MediaFile:
                // As Add makes it from a path chosen with Browse.
                files.push_back(makeEntry(titleFromFileName(path.text()), path.text()));
                break;
        }
    }
    appendFiles();
}

void CMainDlg::loadDroppedPlaylist(const FilePath& path) {
    if (m_list.count() > 0) {
        const QString name = pathForMessage(toQString(path.fileName()));
        const int answer = MessageBox(
            QStringLiteral("Replace the entries in the list with the playlist %1?").arg(name),
            QStringLiteral("Load Playlist"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        if (answer != IDYES) {
            return;
        }
    }
    loadPlaylistFile(path);
}

void CMainDlg::attachActions() {
    // Scoped to the list, Delete still deletes text in a field and Enter there opens nothing.
    // A field with the focus keeps Ctrl+Z for its own typing; everywhere else in the window it
    // takes back the list's last step.
    QWidget* list = GetDlgItem(IDC_LIST);
    for (const Command& command : commands()) {
        QAction* action = this->*command.action;
        action->setShortcutContext(command.listOnly ? Qt::WidgetWithChildrenShortcut
                                                    : Qt::WindowShortcut);
        (command.listOnly ? list : static_cast<QWidget*>(this))->addAction(action);
    }
    if (auto* find = qobject_cast<QLineEdit*>(GetDlgItem(IDC_FIND));
        find != nullptr && find->actions().isEmpty()) {
        find->setPlaceholderText(QStringLiteral("Find in titles and paths"));
        find->setToolTip(
            QStringLiteral("%1 (%2); next %3, previous %4")
                .arg(m_findAction->toolTip(),
                     m_findAction->shortcut().toString(QKeySequence::NativeText),
                     m_findNextAction->shortcut().toString(QKeySequence::NativeText),
                     m_findPreviousAction->shortcut().toString(QKeySequence::NativeText)));
        // Each letter typed finds again from the selected entry on, which still counts.
        connect(find, &QLineEdit::textEdited, this,
                [this] { findEntry(std::max(m_list.currentSelection(), 0), true); });
        connect(find, &QLineEdit::returnPressed, this, &CMainDlg::OnFindNext);
        auto* close = new QAction(find);
        close->setShortcut(QKeySequence(Qt::Key_Escape));
        close->setShortcutContext(Qt::WidgetShortcut);
        connect(close, &QAction::triggered, this, &CMainDlg::closeFind);
        find->addAction(close);
    }
    // Enter in the Add fields adds the entry, as the fields' own button would.
    for (const int id : {IDC_TITLE, IDC_PATH}) {
        if (auto* field = qobject_cast<QLineEdit*>(GetDlgItem(id))) {
            disconnect(field, &QLineEdit::returnPressed, this, nullptr);
            connect(field, &QLineEdit::returnPressed, this, &CMainDlg::OnAdd);
        }
    }
    for (const Command& command : commands()) {
        QAction* action = this->*command.action;
        if (QWidget* button = command.id != IDC_LIST ? GetDlgItem(command.id) : nullptr;
            button != nullptr && !action->shortcut().isEmpty()) {
            button->setToolTip(QStringLiteral("%1 (%2)").arg(
                action->toolTip(), action->shortcut().toString(QKeySequence::NativeText)));
        }
    }
    SetContextMenuHandler(IDC_LIST, [this](const QPoint& at) { OnListMenu(at); });
}

void CMainDlg::resizeEvent(QResizeEvent* event) {
    CDialog::resizeEvent(event);
    placeBelowList();
}

void CMainDlg::placeBelowList() {
    QWidget* list = GetDlgItem(IDC_LIST);
    if (list == nullptr) {
        return;
    }
    // "12 missing" below the list, where the find field does not take the line.
    auto* count = qobject_cast<QLabel*>(GetDlgItem(IDC_MISSING_COUNT));
    QWidget* find = GetDlgItem(IDC_FIND);
    if (count != nullptr) {
        QStringList parts;
        if (m_missing && m_missing->missingEntries > 0) {
            parts << QStringLiteral("%1 missing")
                         .arg(static_cast<qulonglong>(m_missing->missingEntries));
        }
        if (m_missing && m_missing->offlineEntries > 0) {
            parts << QStringLiteral("%1 offline")
                         .arg(static_cast<qulonglong>(m_missing->offlineEntries));
        }
        count->setText(parts.join(QStringLiteral(", ")));
        count->setVisible(!parts.isEmpty() && (find == nullptr || find->isHidden()));
        if (!count->isHidden()) {
            // As wide as its text, from the list's right edge; the status line keeps the rest.
            QRect room = count->geometry();
            const int width = count->sizeHint().width();
            room.setLeft(std::min(room.left(), room.right() - width));
            count->setGeometry(room);
            if (QWidget* status = GetDlgItem(IDC_STATUS);
                status != nullptr && !status->isHidden()) {
                QRect line = status->geometry();
                line.setRight(room.left() - fontMetrics().averageCharWidth());
                status->setGeometry(line);
            }
        }
    }
    for (const int id : {IDC_FIND, IDC_STATUS, IDC_MISSING_COUNT}) {
        QWidget* below = GetDlgItem(id);
        if (below != nullptr && !below->isHidden()) {
            QRect room = list->geometry();
            room.setBottom(std::min(room.bottom(), below->geometry().top() - 2));
            list->setGeometry(room);
        }
    }
}

void CMainDlg::updateTitle() {
    const QString name =
        m_fileName.empty() ? QStringLiteral("Untitled") : toQString(m_fileName.fileName());
    // "[*]" is where the desktop's mark for unsaved changes goes.
    setWindowTitle(QStringLiteral("%1[*] \u2014 Vorlacue").arg(name));
    setWindowModified(m_list.isModified());
}

void CMainDlg::showStatus(const QString& text) {
    auto* status = qobject_cast<QLabel*>(GetDlgItem(IDC_STATUS));
    if (status == nullptr) {
        return;
    }
    status->setText(text);
    status->show();
    placeBelowList();
}

std::vector<FilePath> CMainDlg::playlistFolder() const {
    if (m_fileName.empty()) {
        return {};
    }
    return {m_fileName.folder()};
}

void CMainDlg::OnQuit() {
    // The caption's close button's way, recovery file and all.
    close();
}

void CMainDlg::OnFind() {
    auto* find = qobject_cast<QLineEdit*>(GetDlgItem(IDC_FIND));
    if (find == nullptr) {
        return;
    }
    if (find->isHidden()) {
        // The find field takes the place of a line about the last change.
        if (QWidget* status = GetDlgItem(IDC_STATUS)) {
            status->hide();
        }
        placeControls();
        find->show();
        if (QWidget* count = GetDlgItem(IDC_FIND_COUNT)) {
            count->show();
        }
        placeBelowList();
    }
    find->setFocus(Qt::ShortcutFocusReason);
    find->selectAll();
}

void CMainDlg::closeFind() {
    QWidget* find = GetDlgItem(IDC_FIND);
    if (find == nullptr || find->isHidden()) {
        return;
    }
    find->hide();
    if (QWidget* count = GetDlgItem(IDC_FIND_COUNT)) {
        count->hide();
    }
    // The list has its whole room again, but for the count of missing entries.
    placeControls();
    placeBelowList();
    GetDlgItem(IDC_LIST)->setFocus(Qt::OtherFocusReason);
}

void CMainDlg::OnFindNext() {
    findAgain(true);
}

void CMainDlg::OnFindPrevious() {
    findAgain(false);
}

void CMainDlg::findAgain(bool forward) {
    // With no text to look for yet, F3 opens the field as Ctrl+F does.
    auto* find = qobject_cast<QLineEdit*>(GetDlgItem(IDC_FIND));
    if (find == nullptr || find->isHidden() || find->text().isEmpty()) {
        OnFind();
        return;
    }
    // The selection is the place to go on from, so there is no separate search position to keep in
    // step with changes of the list. Both ends wrap around.
    const int n = m_list.count();
    const int s = m_list.currentSelection();
    if (forward) {
        // With 5 entries, selection 4 starts at 0, and so does no selection, which is -1. The test
        // for an empty list avoids a division by zero.
        findEntry(n == 0 ? 0 : (s + 1) % n, true);
    } else {
        // With 5 entries, selection 0 or none starts at 4. An empty list gives -1, which findEntry
        // does not search from.
        findEntry(s <= 0 ? n - 1 : s - 1, false);
    }
}

void CMainDlg::findEntry(int from, bool forward) {
    auto* find = qobject_cast<QLineEdit*>(GetDlgItem(IDC_FIND));
    if (find == nullptr) {
        return;
    }
    const QString text = find->text();
    bool found = text.isEmpty();
    if (!text.isEmpty() && m_list.count() > 0 && from >= 0) {
        // The store's own text, read straight: no view is asked for any row.
        const EntryFinder finder(toU16View(text));
        const long at = finder.find(m_list.store(), static_cast<std::size_t>(from), forward,
                                    threadsWorthUsing());
        found = at >= 0;
        if (found) {
            m_list.select(static_cast<int>(at));
        }
    }
    countMatches(text);
    // A text found nowhere tints the field, as find bars do; the selection stays.
    QPalette colours = palette();
    if (!found) {
        const QColor base = colours.color(QPalette::Base);
        colours.setColor(QPalette::Base,
                         QColor((base.red() + 255) / 2, base.green() * 3 / 4, base.blue() * 3 / 4));
    }
    find->setPalette(colours);
}

void CMainDlg::countMatches(const QString& text) {
    auto* count = qobject_cast<QLabel*>(GetDlgItem(IDC_FIND_COUNT));
    if (count == nullptr) {
        return;
    }
    if (text.isEmpty()) {
        count->clear();
        return;
    }
    const EntryFinder finder(toU16View(text));
    const EntryStore& entries = m_list.store();
    const int s = m_list.currentSelection();
    // Read as Find reads, the store's runs at a time and on threads for a long list: every
    // keystroke counts anew.
    const EntryFinder::Count matches = finder.count(entries, s, threadsWorthUsing());
    const std::size_t total = matches.total;
    const std::size_t upToSelection = matches.upTo;
    const bool onMatch = s >= 0 && finder.holds(entries.at(static_cast<std::size_t>(s)));
    count->setText(total == 0 ? QStringLiteral("No match")
                   : onMatch  ? QStringLiteral("%1 of %2")
                                   .arg(static_cast<qulonglong>(upToSelection))
                                   .arg(static_cast<qulonglong>(total))
                             : QStringLiteral("%1 found").arg(static_cast<qulonglong>(total)));
}

void CMainDlg::OnListMenu(const QPoint& at) {
    const int s = m_list.currentSelection();
    const int n = m_list.count();
    // The actions are the keys' own, so they are disabled only while the menu shows them.
    const std::pair<QAction*, bool> items[] = {
        {m_editAction, s >= 0},
        {m_deleteAction, s >= 0},
        {m_upAction, s >= 1},
        {m_downAction, s >= 0 && s < n - 1},
    };
    QMenu menu(this);
    menu.addAction(m_undoAction);
    menu.addAction(m_redoAction);
    menu.addSeparator();
    for (const auto& [action, applies] : items) {
        action->setEnabled(applies);
        menu.addAction(action);
    }
    menu.addSeparator();
    menu.addAction(m_selectMissingAction);
    menu.addAction(m_selectChangedAction);
    menu.addSeparator();
    menu.addAction(m_appendAction);
    menu.addAction(m_exportAction);
    menu.addAction(m_copyToFolderAction);
    menu.addSeparator();
    menu.addAction(m_findMovedAction);
    menu.addAction(m_rewritePathsAction);
    menu.addAction(m_removeDuplicatesAction);
    menu.addAction(m_titlesFromTagsAction);
    PopupMenu(IDC_LIST, menu, at);
    for (const auto& item : items) {
        item.first->setEnabled(true);
    }
}

void CMainDlg::selectRows(const std::function<bool(std::u16string_view entry)>& picked,
                          const QString& none, const QString& what) {
    const EntryStore& entries = m_list.store();
    std::vector<int> rows;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (picked(entries.at(i))) {
            rows.push_back(static_cast<int>(i));
        }
    }
    if (rows.empty()) {
        showStatus(none);
        return;
    }
    m_list.selectItems(rows);
    showStatus(rows.size() == 1 ? QStringLiteral("The one entry %1 is selected.").arg(what)
                                : QStringLiteral("The %1 entries %2 are selected.")
                                      .arg(static_cast<qulonglong>(rows.size()))
                                      .arg(what));
}

void CMainDlg::OnSelectMissing() {
    const std::shared_ptr<const MissingPaths> missing = m_missing;
    selectRows(
        [&missing](std::u16string_view entry) {
            return missing &&
                   missing->missing.count(MissingPaths::keyOf(splitEntry(entry).path)) != 0;
        },
        QStringLiteral("No entry is missing its file."), QStringLiteral("whose file is missing"));
}

void CMainDlg::OnSelectChanged() {
    selectRows(
        [this](std::u16string_view entry) {
            return m_changedEntries.count(std::u16string(entry)) != 0;
        },
        QStringLiteral("No entry's path was changed from what its playlist says."),
        QStringLiteral("whose path Append changed from what its playlist says"));
}

void CMainDlg::OnAbout() {
    MessageBox(QStringLiteral("Vorlacue 0.1: builds playlists and keeps them as ASX files."),
               QStringLiteral("About Vorlacue"));
}

void CMainDlg::OnAdd() {
    ListStep step(m_list, tr("Add"));
    if (!UpdateData(true) || m_path.isEmpty()) {
        return;
    }
    // Appended where it is asked to go: only Load sorts entries in.
    m_list.append(makeEntry(toU16View(m_title), toU16View(m_path)));
}

void CMainDlg::OnDelete() {
    ListStep step(m_list, tr("Delete"));
    const std::vector<int> selected = m_list.selectedItems();
    if (selected.size() > 1) {
        deleteSelected(selected);
        return;
    }
    const int s = m_list.currentSelection();
    if (s == -1) {
        return;
    }
    m_list.deleteAt(s);
}

// Several entries go in one change of the whole list, which shares the text of the entries
// that stay: deleting them one by one would move every entry after each.
void CMainDlg::deleteSelected(const std::vector<int>& selected) {
    const auto n = static_cast<std::size_t>(m_list.count());
    if (selected.size() == n) {
        m_list.removeAll();
        return;
    }
    std::vector<std::size_t> kept;
    kept.reserve(n - selected.size());
    auto next = selected.begin();
    for (std::size_t i = 0; i < n; ++i) {
        if (next != selected.end() && static_cast<std::size_t>(*next) == i) {
            ++next;
        } else {
            kept.push_back(i);
        }
    }
    m_list.assign(m_list.store().picked(kept));
}

// The selected entries, adjacent or not, move one place up (by -1) or down (by 1) together,
// keeping their order, and stay selected; none moves when one of them is at that end.
void CMainDlg::moveSelected(const std::vector<int>& selected, int by) {
    const int n = m_list.count();
    if ((by < 0 && selected.front() < 1) || (by > 0 && selected.back() > n - 2)) {
        return;
    }
    std::vector<std::size_t> order(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Each one changes places with the entry beside it, the nearest to that end first, so the
    // entry a block of them passes ends up on the other side of the block.
    const auto swapWithNext = [&order, by](int s) {
        std::swap(order[static_cast<std::size_t>(s)], order[static_cast<std::size_t>(s + by)]);
    };
    if (by < 0) {
        std::for_each(selected.begin(), selected.end(), swapWithNext);
    } else {
        std::for_each(selected.rbegin(), selected.rend(), swapWithNext);
    }
    m_list.assign(m_list.store().picked(order));
    std::vector<int> moved(selected);
    for (int& s : moved) {
        s += by;
    }
    m_list.selectItems(moved);
}

void CMainDlg::OnClear() {
    ListStep step(m_list, tr("Clear"));
    m_list.removeAll();
}

void CMainDlg::OnUp() {
    ListStep step(m_list, tr("Move Up"));
    if (const std::vector<int> selected = m_list.selectedItems(); selected.size() > 1) {
        moveSelected(selected, -1);
        return;
    }
    const int s = m_list.currentSelection();
    if (s < 1) {
        return;
    }
    // A copy: the view textAt gives dies with the insert that follows.
    const std::u16string text(m_list.textAt(s));
    m_list.insertAt(s - 1, text);
    m_list.deleteAt(s + 1);
    m_list.select(s - 1);
}

void CMainDlg::OnDown() {
    ListStep step(m_list, tr("Move Down"));
    if (const std::vector<int> selected = m_list.selectedItems(); selected.size() > 1) {
        moveSelected(selected, 1);
        return;
    }
    const int s = m_list.currentSelection();
    const int n = m_list.count();
    if (s > n - 2 || s < 0) {
        return;
    }
    // A copy: the view textAt gives dies with the delete that follows.
    const std::u16string text(m_list.textAt(s));
    m_list.deleteAt(s);
    const int m = m_list.count();
    if (s + 1 < m) {
        m_list.insertAt(s + 1, text);
    } else {
        m_list.append(text);
    }
    m_list.select(s + 1);
}

void CMainDlg::OnDblclkList() {
    const int s = m_list.currentSelection();
    if (s == -1) {
        return;
    }
    const EntryParts parts = splitEntry(m_list.textAt(s));
    CEditEntryDlg dlg(this);
    dlg.m_path = toQString(parts.path);
    dlg.m_title = toQString(parts.title);
    if (dlg.DoModal() != IDOK) {
        return;
    }
    ListStep step(m_list, tr("Edit Entry"));
    // Inserted at its index rather than sorted in, so the entry keeps its place. The delete
    // took the selection with it.
    m_list.deleteAt(s);
    m_list.insertAt(s, makeEntry(toU16View(dlg.m_title), toU16View(dlg.m_path)));
}

void CMainDlg::OnImport() {
    CImportFolderDlg dlg(this);
    if (dlg.DoModal() != IDOK) {
        return;
    }
    importFolder(FilePath::fromText(toU16View(dlg.m_folder)), dlg.m_recurse != 0);
}

void CMainDlg::importFolder(const FilePath& folder, bool recurse,
                            std::chrono::milliseconds showProgressAfter) {
    QString unread;
    {
        const CWaitCursor wait;
        std::optional<ScannedFolder> found =
            scanFolderWithProgress(this, folder, recurse, showProgressAfter);
        if (!found) {
            return;
        }
        if (titlesFromTagsOnImport() && !found->entries.empty()) {
            std::vector<std::size_t> rows(found->entries.size());
            std::iota(rows.begin(), rows.end(), std::size_t{0});
            std::optional<TaggedEntries> tagged = titlesFromTags(
                this, QStringLiteral("Import"), found->entries, rows, showProgressAfter);
            if (!tagged) {
                return;
            }
            found->entries = std::move(tagged->entries);
        }
        // Appended after what the list holds, never sorted in, as one change of the list.
        ListStep step(m_list, tr("Import"));
        m_list.appendBulk(std::move(found->entries));
        unread = std::move(found->unread);
    }
    if (!unread.isEmpty()) {
        MessageBox(unread, QStringLiteral("Import"));
    }
}

void CMainDlg::OnExport() {
    if (m_list.count() <= 0) {
        MessageBox(QStringLiteral("No items to export!"), QStringLiteral("Error"));
        return;
    }
    CExportDlg paths(this);
    if (paths.DoModal() != IDOK) {
        return;
    }
    QSettings settings;
    auto filterIndex = settings.value(QLatin1String(kExportFilterKey), 1).toUInt();
    std::optional<FilePath> chosen = chooseFile(chooserUse(PlaylistUse::Export), std::nullopt, this,
                                                &filterIndex, playlistFolder());
    if (!chosen) {
        return;
    }
    settings.setValue(QLatin1String(kExportFilterKey), filterIndex);
    FilePath path = std::move(*chosen);
    const PlaylistFormat& format = document::exportFormatFor(path, filterIndex);
    const std::u16string from(toU16View(paths.m_from));
    const std::u16string to(toU16View(paths.m_to));
    exportPlaylistFile(path, format, {paths.m_style, {}, from, to});
}

void CMainDlg::OnCopyToFolder() {
    if (m_list.count() <= 0) {
        MessageBox(QStringLiteral("No items to copy!"), QStringLiteral("Error"));
        return;
    }
    // The open playlist's name without its last extension names the copied list.
    const std::u16string_view file = m_fileName.fileName();
    const QString name = m_fileName.empty() ? QStringLiteral("Playlist")
                                            : toQString(file.substr(0, file.rfind(u'.')));
    copyListToFolder(this, m_list.store(), name);
}

void CMainDlg::OnAppendPlaylist() {
    const std::optional<FilePath> chosen =
        chooseFile(chooserUse(PlaylistUse::Append), std::nullopt, this, nullptr, playlistFolder());
    if (chosen) {
        appendPlaylistFile(*chosen);
    }
}

bool CMainDlg::exportPlaylistFile(const FilePath& path, const PlaylistFormat& format,
                                  const PathOptions& options) {
    document::Result<document::Exported> exported = document::exportPlaylist(
        path, m_list.store(), format, options, replacerFor(QStringLiteral("Export"), path));
    if (!exported.ok()) {
        return reportFailure(QStringLiteral("export"), path, exported.failure());
    }
    if (const std::size_t kept = exported.value().keptAbsolute; kept > 0) {
        MessageBox(QStringLiteral("%1 of the %2 paths could not be written relative to the "
                                  "playlist's folder and stay absolute: they lie outside its "
                                  "folder tree, or hold what players read two ways (%, #, "
                                  "?, bytes that are not UTF-8, or a folder named . or ..).")
                       .arg(static_cast<qulonglong>(kept))
                       .arg(m_list.count()),
                   QStringLiteral("Export"), MB_OK | MB_ICONINFORMATION);
    }
    return true;
}

bool CMainDlg::appendPlaylistFile(const FilePath& path) {
    const QString verb = QStringLiteral("append");
    document::Result<document::Appended> appended = document::readPlaylistToAppend(path);
    if (!appended.ok()) {
        return reportFailure(verb, path, appended.failure());
    }
    const std::size_t refused = appended.value().refused;
    const std::string said = document::readingSentence(appended.value());
    try {
        std::unordered_set<std::u16string> changed;
        for (const std::size_t i : appended.value().changed) {
            changed.emplace(appended.value().entries.at(i));
        }
        // Appended after what the list holds, in the file's own order, as one change.
        ListStep step(m_list, tr("Append Playlist"));
        m_list.appendBulk(std::move(appended.value().entries));
        m_changedEntries = std::move(changed);
    } catch (const std::bad_alloc&) {
        return reportFailure(
            verb, path, {document::FailureKind::NoMemory, std::string(document::kNoMemoryReason)});
    }
    if (!said.empty()) {
        showStatus(QString::fromStdString(said) + QStringLiteral("."));
    }
    if (refused > 0) {
        MessageBox(QString::fromStdString(document::leftOutSentence(refused)) + QStringLiteral("."),
                   QStringLiteral("Append Playlist"), MB_OK);
    }
    return true;
}

void CMainDlg::OnBrowse() {
    const std::optional<FilePath> chosen =
        chooseFile(kBrowseUse, m_lastFolder, this, nullptr, playlistFolder());
    if (!chosen) {
        return;
    }
    const std::u16string& path = chosen->text();
    m_path = toQString(path);
    // A path without any '/' leaves no folder to remember, as one in the root does.
    const std::size_t slash = path.rfind(u'/');
    m_lastFolder = FilePath::fromText(slash == std::u16string::npos ? std::u16string()
                                                                    : path.substr(0, slash));
    m_title = toQString(titleFromFileName(path));
    UpdateData(false);
}

void CMainDlg::OnSave() {
    if (m_list.count() <= 0) {
        MessageBox(QStringLiteral("No items to save!"), QStringLiteral("Error"));
        return;
    }
    const std::optional<FilePath> chosen =
        chooseFile(chooserUse(PlaylistUse::Save), std::nullopt, this, nullptr, playlistFolder());
    if (!chosen) {
        return;
    }
    savePlaylistFile(*chosen);
}

void CMainDlg::OnLoad() {
    const std::optional<FilePath> chosen =
        chooseFile(chooserUse(PlaylistUse::Load), std::nullopt, this, nullptr, playlistFolder());
    if (!chosen) {
        return;
    }
    loadPlaylistFile(*chosen);
}

bool CMainDlg::savePlaylistFile(const FilePath& path) {
    const document::Result<document::Saved> saved =
        document::savePlaylist(path, m_list.store(), replacerFor(QStringLiteral("Save"), path));
    if (!saved.ok()) {
        return reportFailure(QStringLiteral("save"), path, saved.failure());
    }
    // Saved, the list needs no recovery: marked so, the window's recovery goes.
    m_list.markUnmodified();
    m_fileName = path;
    updateTitle();
    return true;
}

void CMainDlg::restoreUnsavedList() {
    FoundRecoveries found = m_recovery.takeOrphans();
    for (EntryStore& list : found.lists) {
        ListStep step(m_list, tr("Restore Unsaved List"));
        m_list.appendBulk(std::move(list));
    }
    // Lists that came back are said so once, in passing, in the line below the list: they
    // are simply there again. Only what could not come back takes a box.
    if (const auto n = static_cast<qulonglong>(found.lists.size()); n > 0) {
        showStatus(
            QStringLiteral("%1 left unsaved when %2 closed or ended came back, %3 that Undo "
                           "takes back.")
                .arg(n == 1 ? QStringLiteral("The list") : QStringLiteral("%1 lists").arg(n),
                     n == 1 ? QStringLiteral("its window") : QStringLiteral("their windows"),
                     n == 1 ? QStringLiteral("as one step") : QStringLiteral("each one step")));
    }
    QStringList parts;
    for (const FoundRecoveries::Problem& problem : found.problems) {
        parts << recoveryMessage(problem.damaged
                                     ? QStringLiteral("A list left unsaved cannot be restored. "
                                                      "It is kept as:")
                                     : QStringLiteral("Unsaved lists are not restored from:"),
                                 problem.path, problem.reason);
    }
    const QString text = parts.join(QStringLiteral("\n\n"));
    if (!text.isEmpty()) {
        MessageBox(text, QStringLiteral("Restore Unsaved List"));
    }
}

bool CMainDlg::keepUnsavedList() {
    std::string reason;
    if (m_recovery.flush(m_list.store(), reason)) {
        return true;
    }
    MessageBox(recoveryMessage(QStringLiteral("The unsaved list cannot be kept for the next "
                                              "start in:"),
                               recoveryFolderPath(),
                               reason + ".\nSave it, or close the window again to discard it"),
               QStringLiteral("Error"));
    return false;
}

void CMainDlg::OnOK() {
    if (!UpdateData(true)) {
        return;
    }
    if (!std::exchange(m_closeWithoutKeeping, false) && !keepUnsavedList()) {
        m_closeWithoutKeeping = true;
        return;
    }
    // The window is gone for the next start: its recovery, if any, is an orphan now.
    m_recovery.finish();
    EndDialog(IDOK);
}

bool CMainDlg::loadPlaylistFile(const FilePath& path) {
    const QString verb = QStringLiteral("load");
    // The whole file is read before the list is touched, so a failed read costs nothing.
    document::Result<EntryStore> entries = document::openPlaylist(path);
    if (!entries.ok()) {
        return reportFailure(verb, path, entries.failure());
    }
    try {
        ListStep step(m_list, tr("Load"));
        m_list.replaceSorted(std::move(entries.value()));
    } catch (const std::bad_alloc&) {
        // The entries are sorted before the list takes them: it is as it was.
        return reportFailure(
            verb, path, {document::FailureKind::NoMemory, std::string(document::kNoMemoryReason)});
    }
    // What the file holds, the list holds: nothing to keep for a recovery.
    m_list.markUnmodified();
    m_fileName = path;
    updateTitle();
    return true;
}

bool CMainDlg::reportFailure(const QString& verb, const FilePath& path,
                             const document::Failure& failure) {
    if (failure.kind != document::FailureKind::Cancelled) {
        MessageBox(couldNot(verb, path, QString::fromStdString(failure.reason)),
                   QStringLiteral("Error"));
    }
    return false;
}

document::FileReplacer CMainDlg::replacerFor(const QString& verb, const FilePath& path) {
    return [this, verb, shown = quotedPath(path)](
               const FilePath& name, const document::FileContent& content, std::string& reason) {
        switch (replaceFileWhileWaiting(this, name, shown, verb, content, reason)) {
            case SaveEnd::Saved:
                return document::WriteEnd::Written;
            case SaveEnd::Cancelled:
                return document::WriteEnd::Cancelled;
            case SaveEnd::Failed:
                break;
        }
        return document::WriteEnd::Failed;
    };
}

}  // namespace vorlacue
