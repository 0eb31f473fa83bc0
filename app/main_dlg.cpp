#include "app/main_dlg.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QStringList>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "app/edit_entry_dlg.h"
#include "app/export_dlg.h"
#include "app/save_wait.h"
#include "base/text/text_codec.h"
#include "base/threads/work_split.h"
#include "chooser/file_chooser.h"
#include "document/file_commands.h"
#include "document/recovery_store.h"
#include "import/import_folder_dlg.h"
#include "import/scan_progress.h"
#include "playlist/entry.h"
#include "playlist/entry_find.h"
#include "playlist/formats/formats.h"
#include "res/resources.h"
#include "sys/folder_listing.h"
#include "toolkit/qt_text.h"
#include "toolkit/wait_cursor.h"
#include "toolkit/win_app.h"

namespace vorlacue {

namespace {

// A path in quotes, as messages name a file: whole on one line.
QString quotedPath(std::u16string_view path) {
    return QLatin1Char('"') + pathForMessage(toQString(path)) + QLatin1Char('"');
}

// What a file command that failed says: which file, and why.
QString couldNot(const QString& verb, std::u16string_view path, const QString& why) {
    return QStringLiteral("Could not %1 %2.\n%3.").arg(verb, quotedPath(path), why);
}

}  // namespace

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

const NotifyMap CMainDlg::s_notifyMap = {&CDialog::s_notifyMap, s_notifyEntries};

CMainDlg::CMainDlg(QWidget* parent)
    : CDialog(res::findDialogTemplate(IDD), parent),
      m_hIcon(CWinApp::LoadIcon(res::findIconGroup(IDR_MAINFRAME))),
      m_deleteAction(makeAction(QStringLiteral("Delete"),
                                QStringLiteral("Delete the selected entry"), {QKeySequence::Delete},
                                IDC_DELETE, Notification::Clicked)),
      // Enter first, as menus show the first key.
      m_editAction(makeAction(
          QStringLiteral("Edit Entry\u2026"), QStringLiteral("Edit the selected entry"),
          {Qt::Key_Enter, Qt::Key_Return, Qt::Key_F2}, IDC_LIST, Notification::DoubleClicked)),
      m_saveAction(makeAction(QStringLiteral("Save"),
                              QStringLiteral("Save the playlist as an ASX file"),
                              {QKeySequence::Save}, IDC_SAVE, Notification::Clicked)),
      m_loadAction(makeAction(QStringLiteral("Load"),
                              QStringLiteral("Load a playlist from an ASX file"),
                              {QKeySequence::Open}, IDC_LOAD, Notification::Clicked)),
      m_upAction(makeAction(QStringLiteral("Move Up"), QStringLiteral("Move the selected entry up"),
                            {Qt::CTRL | Qt::Key_Up}, IDC_UP, Notification::Clicked)),
      m_downAction(makeAction(QStringLiteral("Move Down"),
                              QStringLiteral("Move the selected entry down"),
                              {Qt::CTRL | Qt::Key_Down}, IDC_DOWN, Notification::Clicked)),
      m_undoAction(m_list.history().createUndoAction(this, tr("Undo"))),
      m_redoAction(m_list.history().createRedoAction(this, tr("Redo"))),
      m_exportAction(new QAction(QStringLiteral("Export\u2026"), this)),
      m_appendAction(new QAction(QStringLiteral("Append Playlist\u2026"), this)) {
    SetControlFactory(templates::ControlKind::ListBox, &CListBox::createView);
    m_list.setChangeSink(&m_recovery);
    m_exportAction->setToolTip(QStringLiteral("Write the list for other players"));
    m_exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(m_exportAction, &QAction::triggered, this, &CMainDlg::OnExport);
    m_appendAction->setToolTip(
        QStringLiteral("Add the entries of another player's playlist at the end"));
    connect(m_appendAction, &QAction::triggered, this, &CMainDlg::OnAppendPlaylist);
    m_findAction = new QAction(QStringLiteral("Find\u2026"), this);
    m_findAction->setToolTip(QStringLiteral("Find an entry by its title or path"));
    m_findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(m_findAction, &QAction::triggered, this, &CMainDlg::OnFind);
    m_findNextAction = new QAction(QStringLiteral("Find Next"), this);
    m_findNextAction->setShortcut(QKeySequence(Qt::Key_F3));
    connect(m_findNextAction, &QAction::triggered, this, &CMainDlg::OnFindNext);
    m_findPreviousAction = new QAction(QStringLiteral("Find Previous"), this);
    m_findPreviousAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    connect(m_findPreviousAction, &QAction::triggered, this, &CMainDlg::OnFindPrevious);
    // The same keys on every desktop, rather than each platform's own set.
    m_undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redoAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
}

CMainDlg::~CMainDlg() = default;

const NotifyMap* CMainDlg::GetMessageMap() const {
    return &s_notifyMap;
}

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
    AcceptFileDrops(IDC_LIST,
                    [this](const std::vector<std::string>& paths) { OnDropFiles(paths); });
    return true;
}

namespace {

// A message about the recovery: what happened, the file or folder on a line of its own that
// stays whole, and why.
QString recoveryMessage(const QString& what, const std::string& path, const std::string& why) {
    return QStringLiteral("%1\n%2\n%3.")
        .arg(what, pathForMessage(toQString(decodeFileName(path))), QString::fromStdString(why));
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
        const std::u16string path = decodeFileName(bytes);
        switch (document::kindOfDrop(path)) {
            case document::DropKind::Folder: {
                appendFiles();
                std::u16string folder = path;
                if (folder.empty() || folder.back() != u'/') {
                    folder += u'/';
                }
                importFolder(folder, true);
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
                files.push_back(makeEntry(titleFromFileName(path), path));
                break;
        }
    }
    appendFiles();
}

void CMainDlg::loadDroppedPlaylist(std::u16string_view path) {
    if (m_list.count() > 0) {
        const QString name = pathForMessage(toQString(path.substr(path.rfind(u'/') + 1)));
        const int answer = MessageBox(
            QStringLiteral("Replace the entries in the list with the playlist %1?").arg(name),
            QStringLiteral("Load Playlist"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        if (answer != IDYES) {
            return;
        }
    }
    loadPlaylistFile(path);
}

QAction* CMainDlg::makeAction(const QString& text, const QString& toolTip,
                              const QList<QKeySequence>& keys, int id, Notification code) {
    auto* action = new QAction(text, this);
    action->setToolTip(toolTip);
    action->setShortcuts(keys);
    // The same handler as the button's, through the same table.
    connect(action, &QAction::triggered, this, [this, id, code] { OnNotify(id, code); });
    return action;
}

void CMainDlg::attachActions() {
    // Scoped to the list, Delete still deletes text in a field and Enter there opens nothing.
    QWidget* list = GetDlgItem(IDC_LIST);
    for (QAction* action : {m_deleteAction, m_editAction}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        list->addAction(action);
    }
    for (QAction* action : {m_saveAction, m_loadAction, m_upAction, m_downAction, m_exportAction,
                            m_findAction, m_findNextAction, m_findPreviousAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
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
    const std::pair<int, QAction*> buttons[] = {
        {IDC_DELETE, m_deleteAction}, {IDC_SAVE, m_saveAction}, {IDC_LOAD, m_loadAction},
        {IDC_UP, m_upAction},         {IDC_DOWN, m_downAction},
    };
    for (const auto& [id, action] : buttons) {
        GetDlgItem(id)->setToolTip(QStringLiteral("%1 (%2)").arg(
            action->toolTip(), action->shortcut().toString(QKeySequence::NativeText)));
    }
    // A field with the focus keeps Ctrl+Z for its own typing; everywhere else in the window
    // it takes back the list's last step.
    for (QAction* action : {m_undoAction, m_redoAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    // The list's menu shows each action's key, as a window's menus do.
    for (QAction* action : {m_undoAction, m_redoAction, m_editAction, m_deleteAction, m_upAction,
                            m_downAction, m_exportAction, m_appendAction}) {
        action->setShortcutVisibleInContextMenu(true);
    }
    SetContextMenuHandler(IDC_LIST, [this](const QPoint& at) { OnListMenu(at); });
}

void CMainDlg::resizeEvent(QResizeEvent* event) {
    CDialog::resizeEvent(event);
    placeFindField();
}

void CMainDlg::placeFindField() {
    QWidget* find = GetDlgItem(IDC_FIND);
    QWidget* list = GetDlgItem(IDC_LIST);
    if (find == nullptr || list == nullptr || find->isHidden()) {
        return;
    }
    QRect room = list->geometry();
    room.setBottom(find->geometry().top() - 2);
    list->setGeometry(room);
}

void CMainDlg::OnFind() {
    auto* find = qobject_cast<QLineEdit*>(GetDlgItem(IDC_FIND));
    if (find == nullptr) {
        return;
    }
    if (find->isHidden()) {
        find->show();
        placeFindField();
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
    // The list has its whole room again.
    placeControls();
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
    const int n = m_list.count();
    const int s = m_list.currentSelection();
    if (forward) {
        findEntry(n == 0 ? 0 : (s + 1) % n, true);
    } else {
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
    // A text found nowhere tints the field, as find bars do; the selection stays.
    QPalette colours = palette();
    if (!found) {
        const QColor base = colours.color(QPalette::Base);
        colours.setColor(QPalette::Base,
                         QColor((base.red() + 255) / 2, base.green() * 3 / 4, base.blue() * 3 / 4));
    }
    find->setPalette(colours);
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
    menu.addAction(m_appendAction);
    menu.addAction(m_exportAction);
    PopupMenu(IDC_LIST, menu, at);
    for (const auto& item : items) {
        item.first->setEnabled(true);
    }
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
    const int s = m_list.currentSelection();
    if (s == -1) {
        return;
    }
    m_list.deleteAt(s);
}

void CMainDlg::OnClear() {
    ListStep step(m_list, tr("Clear"));
    m_list.removeAll();
}

void CMainDlg::OnUp() {
    ListStep step(m_list, tr("Move Up"));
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
    importFolder(toU16View(dlg.m_folder), dlg.m_recurse != 0);
}

void CMainDlg::importFolder(std::u16string_view folder, bool recurse,
                            std::chrono::milliseconds showProgressAfter) {
    QString unread;
    {
        const CWaitCursor wait;
        std::optional<ScannedFolder> found =
            scanFolderWithProgress(this, folder, recurse, showProgressAfter);
        if (!found) {
            return;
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
    std::optional<QString> chosen =
        chooseFile(chooserUse(PlaylistUse::Export), std::nullopt, this, &filterIndex);
    if (!chosen) {
        return;
    }
    settings.setValue(QLatin1String(kExportFilterKey), filterIndex);
    std::u16string path(toU16View(*chosen));
    const PlaylistFormat& format = document::exportFormatFor(path, filterIndex);
    const std::u16string from(toU16View(paths.m_from));
    const std::u16string to(toU16View(paths.m_to));
    exportPlaylistFile(path, format, {paths.m_style, {}, from, to});
}

void CMainDlg::OnAppendPlaylist() {
    const std::optional<QString> chosen =
        chooseFile(chooserUse(PlaylistUse::Append), std::nullopt, this);
    if (chosen) {
        appendPlaylistFile(toU16View(*chosen));
    }
}

bool CMainDlg::exportPlaylistFile(std::u16string_view path, const PlaylistFormat& format,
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
                   QStringLiteral("Export"), MB_OK);
    }
    return true;
}

bool CMainDlg::appendPlaylistFile(std::u16string_view path) {
    const QString verb = QStringLiteral("append");
    document::Result<document::Appended> appended = document::readPlaylistToAppend(path);
    if (!appended.ok()) {
        return reportFailure(verb, path, appended.failure());
    }
    const std::size_t refused = appended.value().refused;
    try {
        // Appended after what the list holds, in the file's own order, as one change.
        ListStep step(m_list, tr("Append Playlist"));
        m_list.appendBulk(std::move(appended.value().entries));
    } catch (const std::bad_alloc&) {
        return reportFailure(
            verb, path, {document::FailureKind::NoMemory, std::string(document::kNoMemoryReason)});
    }
    if (refused > 0) {
        MessageBox(QString::fromStdString(document::leftOutSentence(refused)) + QStringLiteral("."),
                   QStringLiteral("Append Playlist"), MB_OK);
    }
    return true;
}

void CMainDlg::OnBrowse() {
    const std::optional<QString> chosen = chooseFile(kBrowseUse, toU16View(m_lastFolder), this);
    if (!chosen) {
        return;
    }
    m_path = *chosen;
    const QString title = toQString(titleFromFileName(toU16View(m_path)));
    // A path without any '/' leaves no folder to remember, as one in the root does.
    const qsizetype slash = m_path.lastIndexOf(QLatin1Char('/'));
    m_lastFolder = slash < 0 ? QString() : m_path.left(slash);
    m_title = title;
    UpdateData(false);
}

void CMainDlg::OnSave() {
    if (m_list.count() <= 0) {
        MessageBox(QStringLiteral("No items to save!"), QStringLiteral("Error"));
        return;
    }
    const std::optional<QString> chosen =
        chooseFile(chooserUse(PlaylistUse::Save), std::nullopt, this);
    if (!chosen) {
        return;
    }
    savePlaylistFile(toU16View(*chosen));
}

void CMainDlg::OnLoad() {
    const std::optional<QString> chosen =
        chooseFile(chooserUse(PlaylistUse::Load), std::nullopt, this);
    if (!chosen) {
        return;
    }
    loadPlaylistFile(toU16View(*chosen));
}

bool CMainDlg::savePlaylistFile(std::u16string_view path) {
    const document::Result<document::Saved> saved =
        document::savePlaylist(path, m_list.store(), replacerFor(QStringLiteral("Save"), path));
    if (!saved.ok()) {
        return reportFailure(QStringLiteral("save"), path, saved.failure());
    }
    // Saved, the list needs no recovery: marked so, the window's recovery goes.
    m_list.markUnmodified();
    return true;
}

void CMainDlg::restoreUnsavedList() {
    FoundRecoveries found = m_recovery.takeOrphans();
    for (EntryStore& list : found.lists) {
        ListStep step(m_list, tr("Restore Unsaved List"));
        m_list.appendBulk(std::move(list));
    }
    QStringList parts;
    if (const auto n = static_cast<qulonglong>(found.lists.size()); n > 0) {
        parts << QStringLiteral(
                     "%1 left unsaved when %2 closed or ended came back, %3 that Undo "
                     "takes back.")
                     .arg(n == 1 ? QStringLiteral("The list") : QStringLiteral("%1 lists").arg(n),
                          n == 1 ? QStringLiteral("its window") : QStringLiteral("their windows"),
                          n == 1 ? QStringLiteral("as one step") : QStringLiteral("each one step"));
    }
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
    if (m_recovery.flush(reason)) {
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

bool CMainDlg::loadPlaylistFile(std::u16string_view path) {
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
    return true;
}

bool CMainDlg::reportFailure(const QString& verb, std::u16string_view path,
                             const document::Failure& failure) {
    if (failure.kind != document::FailureKind::Cancelled) {
        MessageBox(couldNot(verb, path, QString::fromStdString(failure.reason)),
                   QStringLiteral("Error"));
    }
    return false;
}

document::FileReplacer CMainDlg::replacerFor(const QString& verb, std::u16string_view path) {
    return [this, verb, shown = quotedPath(path)](
               const std::string& name, const document::FileContent& content, std::string& reason) {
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
