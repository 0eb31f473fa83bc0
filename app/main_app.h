// The application object: it runs the main dialog, and the program ends with it.
#pragma once

#include "toolkit/win_app.h"

namespace vorlacue {

class CMainApp final : public CWinApp {
public:
    // Takes the arguments of main (after the QApplication took its own): a playlist file to
    // open. Names where the settings live and which desktop entry the windows belong to.
    explicit CMainApp(int argc = 0, const char* const* argv = nullptr);
    ~CMainApp() override = default;

    // Runs the main dialog modally, opening the playlist named on the command line, and
    // returns false, so the program ends when the dialog does. Only the window's size is
    // remembered between runs.
    bool InitInstance() override;
};

}  // namespace vorlacue
