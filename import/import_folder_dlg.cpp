#include "import/import_folder_dlg.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "import/tag_titles.h"
#include "res/resources.h"
#include "sys/folder_listing.h"
#include "toolkit/qt_text.h"

namespace vorlacue {

namespace {

constexpr auto kFolderKey = "import/folder";

// Where the tree opens: the folder last imported, else the user's music, else home; only
// one that is still there.
QString startFolder() {
    const QString candidates[] = {
        QSettings().value(QLatin1String(kFolderKey)).toString(),
        QStandardPaths::writableLocation(QStandardPaths::MusicLocation),
        QDir::homePath(),
    };
    for (const QString& folder : candidates) {
        if (folder.startsWith(QLatin1Char('/')) && QFileInfo(folder).isDir()) {
            return folder;
        }
    }
    return QStringLiteral("/");
}

}  // namespace

const NotifyEntry CImportFolderDlg::s_notifyEntries[] = {
    {IDC_TREE, Notification::DoubleClicked, notifyHandler(&CImportFolderDlg::OnDblclkTree)},
    {IDC_TREE, Notification::SelChanged, notifyHandler(&CImportFolderDlg::OnSelchangedTree)},
};

const NotifyMap CImportFolderDlg::s_notifyMap = {&CDialog::s_notifyMap, s_notifyEntries};

CImportFolderDlg::CImportFolderDlg(QWidget* parent)
    : CDialog(res::findDialogTemplate(IDD), parent) {}

const NotifyMap* CImportFolderDlg::GetMessageMap() const {
    return &s_notifyMap;
}

void CImportFolderDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TREE, m_tree);
    DDX_Text(pDX, IDC_IMPORT_PATH, m_path);
    DDX_Check(pDX, IDC_RECURSE, m_recurse);
    DDX_Check(pDX, IDC_TAG_TITLES, m_tagTitles);
    DDX_Text(pDX, IDC_TITLE_TEMPLATE, m_titleTemplate);
}

bool CImportFolderDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    insertFolders(QStringLiteral("/"), TVI_ROOT);
    // Opened down to where the user's music is, each folder on the way filled as a
    // double-click fills it.
    HTREEITEM parent = TVI_ROOT;
    HTREEITEM reached = nullptr;
    QString path = QStringLiteral("/");
    for (const QString& name : startFolder().split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        HTREEITEM item = m_tree.GetChildItem(parent);
        while (item != nullptr && m_tree.GetItemText(item) != name) {
            item = m_tree.GetNextSiblingItem(item);
        }
        if (item == nullptr) {
            break;
        }
        path += name + QLatin1Char('/');
        if (m_tree.GetChildItem(item) == nullptr) {
            insertFolders(path, item);
        }
        if (parent != TVI_ROOT) {
            m_tree.Expand(parent);
        }
        parent = item;
        reached = item;
    }
    m_path = reached != nullptr ? path : QString();
    m_tagTitles = titlesFromTagsOnImport() ? 1 : 0;
    m_titleTemplate = titleTemplate();
    UpdateData(false);
    if (reached != nullptr) {
        m_tree.SelectItem(reached);
    }
    // The tree, the first control, takes the focus.
    return true;
}

QString CImportFolderDlg::pathOf(HTREEITEM item) const {
    QString path;
    for (; item != nullptr; item = m_tree.GetParentItem(item)) {
        path.prepend(m_tree.GetItemText(item) + QLatin1Char('/'));
    }
    return path.prepend(QLatin1Char('/'));
}

void CImportFolderDlg::OnSelchangedTree() {
    // The field shows the folder chosen in the tree, ready to be changed or copied.
    if (HTREEITEM s = m_tree.GetSelectedItem()) {
        m_path = pathOf(s);
        SetDlgItemText(IDC_IMPORT_PATH, m_path);
    }
}

void CImportFolderDlg::OnDblclkTree() {
    HTREEITEM s = m_tree.GetSelectedItem();
    // A folder is filled once; one without subfolders stays empty and is listed again.
    if (s == nullptr || m_tree.GetChildItem(s) != nullptr) {
        return;
    }
    insertFolders(pathOf(s), s);
}

void CImportFolderDlg::OnOK() {
    if (!UpdateData(true)) {
        return;
    }
    // Built afresh, so a dialog run a second time does not add to the first choice. A path
    // typed or pasted in the field is the choice; with the field empty, the tree's.
    // The tree's own path is taken as it stands, as the folder's name may be one no text
    // spells exactly.
    const QString typed = m_path.trimmed();
    const QString chosen = pathOf(m_tree.GetSelectedItem());
    if (typed.isEmpty() || typed == chosen) {
        m_folder = chosen;
    } else {
        const QString expanded =
            typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/"))
                ? QDir::homePath() + typed.mid(1)
                : typed;
        if (!expanded.startsWith(QLatin1Char('/')) || !QFileInfo(expanded).isDir()) {
            MessageBox(QStringLiteral("%1\nis not a folder. Type the whole path of a folder, "
                                      "such as /home/me/Music.")
                           .arg(typed),
                       QStringLiteral("Import Folder"));
            GotoDlgCtrl(IDC_IMPORT_PATH);
            return;
        }
        m_folder = expanded.endsWith(QLatin1Char('/')) ? expanded : expanded + QLatin1Char('/');
    }
    QSettings().setValue(QLatin1String(kFolderKey), m_folder);
    setTitlesFromTagsOnImport(m_tagTitles != 0);
    // An emptied field means the template as it was given.
    setTitleTemplate(m_titleTemplate.trimmed());
    CDialog::OnOK();
}

void CImportFolderDlg::insertFolders(const QString& path, HTREEITEM parent) {
    // A folder that cannot be listed simply shows no subfolders.
    FolderListing listing;
    listFolder(FilePath::fromText(toU16View(path)), ListWhat::FoldersOnly, listing);
    for (const FolderListing::Item& item : listing.items()) {
        m_tree.InsertItem(toQString(listing.name(item)), parent);
    }
}

}  // namespace vorlacue
