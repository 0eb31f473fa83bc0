#include "import/import_folder_dlg.h"

#include "res/resources.h"
#include "sys/folder_listing.h"
#include "toolkit/qt_text.h"

namespace vorlacue {

const NotifyEntry CImportFolderDlg::s_notifyEntries[] = {
    {IDC_TREE, Notification::DoubleClicked, notifyHandler(&CImportFolderDlg::OnDblclkTree)},
};

const NotifyMap CImportFolderDlg::s_notifyMap = {&CDialog::s_notifyMap, s_notifyEntries};

CImportFolderDlg::CImportFolderDlg(QWidget* parent)
    : CDialog(res::findDialogTemplate(IDD), parent) {}

CImportFolderDlg::~CImportFolderDlg() = default;

const NotifyMap* CImportFolderDlg::GetMessageMap() const {
    return &s_notifyMap;
}

void CImportFolderDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TREE, m_tree);
    DDX_Check(pDX, IDC_RECURSE, m_recurse);
}

bool CImportFolderDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    insertFolders(QStringLiteral("/"), TVI_ROOT);
    UpdateData(false);
    return true;
}

void CImportFolderDlg::OnDblclkTree() {
    HTREEITEM s = m_tree.GetSelectedItem();
    // A folder is filled once; one without subfolders stays empty and is listed again.
    if (s == nullptr || m_tree.GetChildItem(s) != nullptr) {
        return;
    }
    QString path;
    for (HTREEITEM item = s; item != nullptr; item = m_tree.GetParentItem(item)) {
        path.prepend(m_tree.GetItemText(item) + QLatin1Char('/'));
    }
    path.prepend(QLatin1Char('/'));
    insertFolders(path, s);
}

void CImportFolderDlg::OnOK() {
    // Built afresh, so a dialog run a second time does not add to the first choice.
    m_folder.clear();
    for (HTREEITEM item = m_tree.GetSelectedItem(); item != nullptr;
         item = m_tree.GetParentItem(item)) {
        m_folder.prepend(m_tree.GetItemText(item) + QLatin1Char('/'));
    }
    m_folder.prepend(QLatin1Char('/'));
    CDialog::OnOK();
}

void CImportFolderDlg::insertFolders(const QString& path, HTREEITEM parent) {
    // A folder that cannot be listed simply shows no subfolders.
    FolderListing listing;
    listFolder(toU16View(path), ListWhat::FoldersOnly, listing);
    for (const FolderListing::Item& item : listing.items()) {
        m_tree.InsertItem(toQString(listing.name(item)), parent);
    }
}

}  // namespace vorlacue
