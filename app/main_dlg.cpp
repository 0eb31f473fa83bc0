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
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);
    CenterWindow();
    return true;
}

void CMainDlg::OnAbout() {
    MessageBox(QStringLiteral("Vorlacue 0.1: builds playlists and keeps them as ASX files."),
               QStringLiteral("About Vorlacue"));
}

void CMainDlg::OnAdd() {
    if (!UpdateData(true) || m_path.isEmpty()) {
        return;
    }
    // Appended where it is asked to go: only Load sorts entries in.
    m_list.append(vorlacue::makeEntry(toU16View(m_title), toU16View(m_path)));
}

void CMainDlg::OnDelete() {
    const int s = m_list.currentSelection();
    if (s == -1) {
        return;
    }
    m_list.deleteAt(s);
}

void CMainDlg::OnClear() {
    m_list.removeAll();
}

void CMainDlg::OnUp() {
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
