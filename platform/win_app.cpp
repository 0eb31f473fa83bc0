/*
 * Keeps a single application object within reach and runs the Qt event loop for it. Construction
 * stores the object in s_instance, which instance() hands out until the destructor clears it.
 * Run() asks InitInstance() first and enters the loop only when that returns true. LoadIcon() uses
 * none of this state: it paints icons from character rows and a palette in the resources.
 */
#include "platform/win_app.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include "res/resources.h"

CWinApp* CWinApp::s_instance = nullptr;

CWinApp::CWinApp(const QString& appName) {
    Q_ASSERT_X(s_instance == nullptr, "CWinApp", "only one application object at a time");
    s_instance = this;
    if (!appName.isEmpty()) {
        QCoreApplication::setApplicationName(appName);
    }
}

CWinApp::~CWinApp() {
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

void CWinApp::SetRegistryKey(const QString& company) {
    QCoreApplication::setOrganizationName(company);
}

CWinApp* CWinApp::instance() {
    return s_instance;
}

bool CWinApp::InitInstance() {
    return true;
}

int CWinApp::Run() {
    if (!InitInstance()) {
        return 0;
    }
    return QApplication::exec();
}

QIcon CWinApp::LoadIcon(int id) {
    const vorlacue::res::IconGroup* group = vorlacue::res::findIconGroup(id);
    QIcon icon;
    if (group == nullptr) {
        // An unknown id gives a null icon, not an error.
        return icon;
    }
    for (const vorlacue::res::IconImage& image : group->images) {
        QImage pixels(image.size, image.size, QImage::Format_ARGB32);
        for (int y = 0; y < image.size; ++y) {
            const char* row = image.rows[static_cast<std::size_t>(y)];
            for (int x = 0; x < image.size; ++x) {
                const char c = row[x];
                int index = -1;
                if (c >= '0' && c <= '9') {
                    index = c - '0';
                } else if (c >= 'a' && c <= 'f') {
                    index = c - 'a' + 10;
                }
                // The character 'b' gives index 11, so it needs a palette of at least 12 colours.
                // An index past the palette, or a character outside 0-9 and a-f, gives 0, a fully
                // transparent pixel.
                const bool opaque =
                    index >= 0 && static_cast<std::size_t>(index) < group->palette.size();
                pixels.setPixel(x, y,
                                opaque ? group->palette[static_cast<std::size_t>(index)] : 0u);
            }
        }
        icon.addPixmap(QPixmap::fromImage(pixels));
    }
    return icon;
}
