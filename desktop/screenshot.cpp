// Shows the main window offscreen with a playlist loaded and saves a picture of it, so the
// picture in the README is the program as it is.
// Usage: vorlacue_screenshot PLAYLIST.asx OUTPUT.png
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app/main_dlg.h"
#include "toolkit/qt_text.h"

using namespace vorlacue;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: vorlacue_screenshot PLAYLIST.asx OUTPUT.png\n", stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The same picture whatever size the user's own settings remember.
    const QTemporaryDir settings;
    if (!settings.isValid()) {
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(settings.path()));
    }
    QApplication application(argc, argv);

    const QString playlist = QFile::decodeName(argv[1]);
    const QString output = QFile::decodeName(argv[2]);
    // Load would say it in a message box, which nobody offscreen could close.
    if (!QFileInfo(playlist).isReadable()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }

    CMainDlg dlg;
    int status = 1;
    QTimer::singleShot(0, &dlg, [&] {
        // The window's own Load, as the Load button does it.
        if (!dlg.loadPlaylistFile(FilePath::fromText(toU16View(playlist)))) {
            std::fprintf(stderr, "cannot load %s\n", argv[1]);
        } else if (dlg.m_list.count() == 0) {
            std::fprintf(stderr, "%s holds no entries\n", argv[1]);
        } else {
            dlg.m_list.select(1);
            QApplication::processEvents();
            if (dlg.grab().save(output, "PNG")) {
                status = 0;
            } else {
                std::fprintf(stderr, "cannot write %s\n", argv[2]);
            }
        }
        dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    return status;
}
