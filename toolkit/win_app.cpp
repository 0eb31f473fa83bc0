/*
 * Keeps a static pointer to the live application object, runs its start-up step and event loop,
 * and builds icons from character-drawn images. Run calls the virtual InitInstance first, so a
 * derived class can do its set-up there before events are processed. LoadIcon uses no object
 * state: it turns each image into pixels through the group's palette, then adds enlarged copies.
 */
#include "toolkit/win_app.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <vector>

namespace vorlacue {

CWinApp* CWinApp::s_instance = nullptr;

CWinApp::CWinApp(const QString& appName) {
    Q_ASSERT_X(s_instance == nullptr, "CWinApp", "only one application object at a time");
    s_instance = this;
    if (!appName.isEmpty()) {
        QCoreApplication::setApplicationName(appName);
    }
}

CWinApp::~CWinApp() {
    // Where asserts are compiled out, a second object would have replaced the pointer; the test
    // keeps an older one from clearing it.
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

void CWinApp::SetRegistryKey(const QString& company) {
    QCoreApplication::setOrganizationName(company);
}

void CWinApp::SetCommandLine(int argc, const char* const* argv) {
    m_commandLine.clear();
    // Starts at 1 to skip the program's name, and stops at argc or a null entry, whichever comes
    // first.
    for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
        m_commandLine.emplace_back(argv[i]);
    }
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

namespace {

QImage iconImage(const templates::IconGroup& group, const templates::IconImage& image) {
    QImage pixels(image.size, image.size, QImage::Format_ARGB32);
    for (int y = 0; y < image.size; ++y) {
        // Needs image.size rows of at least image.size characters each.
        const char* row = image.rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < image.size; ++x) {
            const char c = row[x];
            int index = -1;
            if (c >= '0' && c <= '9') {
                index = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                index = c - 'a' + 10;
            }
            // 'c' gives index 12, so it is drawn only if the palette has 13 or more entries; any
            // other character stays transparent.
            const bool opaque =
                index >= 0 && static_cast<std::size_t>(index) < group.palette.size();
            pixels.setPixel(x, y, opaque ? group.palette[static_cast<std::size_t>(index)] : 0u);
        }
    }
    return pixels;
}

}  // namespace

QIcon CWinApp::LoadIcon(const templates::IconGroup* group) {
    QIcon icon;
    if (group == nullptr) {
        return icon;
    }
    std::vector<QImage> drawn;
    for (const templates::IconImage& image : group->images) {
        drawn.push_back(iconImage(*group, image));
        icon.addPixmap(QPixmap::fromImage(drawn.back()));
    }
    if (drawn.empty()) {
        return icon;
    }
    // Scaled screens and large icon views ask for more pixels than the images have. Smooth
    // scaling would blur the pixel art, so each larger size repeats the pixels of the image
    // that divides it evenly, or else of the largest smaller image.
    for (const int size : {24, 48, 64, 96, 128, 256}) {
        // Points into drawn, which must not grow from here on.
        const QImage* source = nullptr;
        for (const QImage& image : drawn) {
            if (image.width() == size) {
                // The group already has this size, so nothing is added.
                source = nullptr;
                break;
            }
            const bool even = size % image.width() == 0;
            const bool sourceEven = source != nullptr && size % source->width() == 0;
            // With images of 16 and 32, size 48 takes 16 (three times), 64 takes 32, and 24 falls
            // back to 16.
            if (image.width() < size && (source == nullptr || (even && !sourceEven) ||
                                         (even == sourceEven && image.width() > source->width()))) {
                source = &image;
            }
        }
        if (source != nullptr) {
            icon.addPixmap(QPixmap::fromImage(
                source->scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
        }
    }
    return icon;
}

}  // namespace vorlacue
