#include <QApplication>

#include "app/main_app.h"

int main(int argc, char* argv[]) {
    // QApplication takes out the options that are Qt's own, and leaves the rest for us.
    QApplication application(argc, argv);
    CMainApp app(argc, argv);
    return app.Run();
}
