#include "app/main_app.h"

#include <QGuiApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/main_dlg.h"
#include "document/file_commands.h"
#include "sys/file_path.h"
#include "toolkit/qt_text.h"

namespace vorlacue {

namespace {

// The file named by an argument, made absolute against the current folder so a message
// about it names it in full. Its bytes stay as they are.
FilePath commandLinePath(const std::string& argument) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(argument, error);
    const std::string& bytes = error ? argument : absolute.native();
    return FilePath::fromBytes(bytes);
}

}  // namespace

CMainApp::CMainApp(int argc, const char* const* argv) {
    // A file-size limit (ulimit -f) would otherwise end the program in the middle of a Save,
    // the list unsaved; ignored, it is the write error "File too large", which Save reports
    // with the old file kept.
    std::signal(SIGXFSZ, SIG_IGN);
    SetCommandLine(argc, argv);
    SetRegistryKey(QStringLiteral("vorlacue"));
    // Lets the desktop match the windows to vorlacue.desktop, and so to its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("vorlacue"));
}

bool CMainApp::InitInstance() {
    CMainDlg dlg;
    m_pMainWnd = &dlg;
    // A file manager opening a playlist passes one file. It opens as Load would open it,
    // once the window is up to own any message about it.
    if (!m_commandLine.empty()) {
        if (m_commandLine.size() > 1) {
            std::fprintf(stderr, "vorlacue: opens one playlist; ignoring all but %s\n",
                         m_commandLine.front().c_str());
        }
        const FilePath path = commandLinePath(m_commandLine.front());
        // Another player's playlist joins the list in its own order, as Append Playlist
        // brings it in; an ASX file loads.
        const bool other = document::kindOfName(path) == document::NameKind::OtherPlayersPlaylist;
        QTimer::singleShot(0, &dlg, [&dlg, path, other] {
            if (other) {
                dlg.appendPlaylistFile(path);
            } else {
                dlg.loadPlaylistFile(path);
            }
        });
    } else {
        // What the last run left unsaved, once the window is up to own any message about it.
        QTimer::singleShot(0, &dlg, [&dlg] { dlg.restoreUnsavedList(); });
    }
    dlg.DoModal();
    // The dialog dies with this scope; nothing may point at it afterwards.
    m_pMainWnd = nullptr;
    // No event loop of our own: the program ends with its dialog, and an unsaved playlist
    // with it.
    return false;
}

}  // namespace vorlacue
