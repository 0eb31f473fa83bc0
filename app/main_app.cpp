#include "app/main_app.h"

#include "app/main_dlg.h"

bool CMainApp::InitInstance() {
    CMainDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The dialog dies with this scope; nothing may point at it afterwards.
    m_pMainWnd = nullptr;
    // No event loop of our own: the program ends with its dialog, and an unsaved playlist
    // with it.
    return false;
}
