#include "app/main_app.h"

#include <QGuiApplication>

#include "app/main_dlg.h"

CMainApp::CMainApp() {
    SetRegistryKey(QStringLiteral("vorlacue"));
    // Lets the desktop match the windows to vorlacue.desktop, and so to its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("vorlacue"));
}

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
