#include "app/main_dlg.h"

#include <string>

#include "platform/qt_text.h"
#include "platform/win_app.h"
#include "playlist/entry.h"

const NotifyEntry CMainDlg::s_notifyEntries[] = {
    {IDC_CLEAR, Notification::Clicked, notifyHandler(&CMainDlg::OnClear)},
    {IDC_ADD, Notification::Clicked, notifyHandler(&CMainDlg::OnAdd)},
    {IDC_UP, Notification::Clicked, notifyHandler(&CMainDlg::OnUp)},
    {IDC_DOWN, Notification::Clicked, notifyHandler(&CMainDlg::OnDown)},
    {IDC_DELETE, Notification::Clicked, notifyHandler(&CMainDlg::OnDelete)},
    {IDC_ABOUT, Notification::Clicked, notifyHandler(&CMainDlg::OnAbout)},
};

const NotifyMap CMainDlg::s_notifyMap = {&CDialog::s_notifyMap, s_notifyEntries};

CMainDlg::CMainDlg(QWidget* parent)
    : CDialog(IDD, parent), m_hIcon(CWinApp::LoadIcon(IDR_MAINFRAME)) {}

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
    // 1. The base writes the empty fields and binds the list.
    CDialog::OnInitDialog();
    // 2. The same icon for both uses.
    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);
    // 3. Centred on the screen.
    CenterWindow();
    // 4. The focus goes where the platform puts it.
    return true;
}

void CMainDlg::OnAbout() {
    MessageBox(QStringLiteral("Vorlacue 0.1: builds playlists and keeps them as ASX files."),
               QStringLiteral("About Vorlacue"));
}

void CMainDlg::OnAdd() {
    // 1. Read the fields: m_title from 1003 and m_path from 1004.
    UpdateData(true);
    // 2. Without a path there is no entry; nothing is reported.
    if (m_path.isEmpty()) {
        return;
    }
    // 3. Title, TAB, path, as the last item: appended, not sorted in.
    m_list.insertAt(-1, vorlacue::makeEntry(toU16View(m_title), toU16View(m_path)));
    // 4. The fields keep their text and the selection stays as it was.
}

void CMainDlg::OnDelete() {
    // The selected entry, if there is one; afterwards nothing is selected.
    const int s = m_list.currentSelection();
    if (s == -1) {
        return;
    }
    m_list.deleteAt(s);
}

void CMainDlg::OnClear() {
    // Every entry at once; the fields are not touched.
    m_list.removeAll();
}

void CMainDlg::OnUp() {
    // 1. Nothing selected, or the first entry: nothing to move.
    const int s = m_list.currentSelection();
    if (s < 1) {
        return;
    }
    // 2. Take the entry string at s.
    const std::u16string text(m_list.textAt(s));
    // 3. Insert it above the entry before it; the original is now at s + 1.
    m_list.insertAt(s - 1, text);
    // 4. Delete the original.
    m_list.deleteAt(s + 1);
    // 5. The moved entry stays selected.
    m_list.select(s - 1);
}

void CMainDlg::OnDown() {
    // 1. The last entry, an empty list, or nothing selected: nothing to move.
    const int s = m_list.currentSelection();
    const int n = m_list.count();
    if (s > n - 2 || s < 0) {
        return;
    }
    // 2. Take the entry string at s.
    const std::u16string text(m_list.textAt(s));
    // 3. Delete it.
    m_list.deleteAt(s);
    // 4. Put it back one place further down, appending when that is the end.
    const int m = m_list.count();
    if (s + 1 < m) {
        m_list.insertAt(s + 1, text);
    } else {
        m_list.append(text);
    }
    // 5. The moved entry stays selected.
    m_list.select(s + 1);
}
