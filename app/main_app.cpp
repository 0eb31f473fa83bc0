#include "app/main_app.h"

#include "app/main_dlg.h"

bool CMainApp::InitInstance() {
    // 1. The main dialog, without a parent window.
    CMainDlg dlg;
    // 2. It is the application's main window.
    m_pMainWnd = &dlg;
    // 3. Run it modally; how it ended makes no difference.
    dlg.DoModal();
    // 4. It is destroyed on leaving this scope; the application must not keep pointing at it.
    m_pMainWnd = nullptr;
    // 5. No event loop of the application's own: the program ends here, and the playlist
    //    with it unless the user saved it.
    return false;
}
