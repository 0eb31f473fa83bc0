// The application object's base: there is one for the whole run, it initialises the program
// and it knows the program's main window.
#pragma once

#include <QIcon>
#include <QString>
#include <string>
#include <vector>

#include "toolkit/templates/dialog_template.h"

class QWidget;

namespace vorlacue {

class CWinApp {
public:
    // Without a name of its own the application keeps Qt's default, the executable's name.
    explicit CWinApp(const QString& appName = QString());
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // The application object of this run, or nullptr before it is made.
    static CWinApp* instance();

    // Names the program's settings: they live under the company's name, then the
    // application's, in the desktop's configuration folder.
    static void SetRegistryKey(const QString& company);

    // The program's initialisation step. Returning false ends the program at once, without
    // entering the application's own event loop.
    virtual bool InitInstance();

    // Runs the initialisation step and, if it asks for it, the event loop. Returns the
    // program's exit status. The QApplication must exist.
    int Run();

    // An icon of every image the group has; a null icon for nullptr, when the program
    // carries no such icon.
    static QIcon LoadIcon(const templates::IconGroup* group);

    QWidget* m_pMainWnd = nullptr;
    // The arguments the program was started with, each as its bytes: those after the
    // program's name that Qt did not take as its own options.
    std::vector<std::string> m_commandLine;

protected:
    // Keeps the arguments of main, once the QApplication has taken its options out.
    void SetCommandLine(int argc, const char* const* argv);

private:
    static CWinApp* s_instance;
};

}  // namespace vorlacue
