// The application object: it runs the main dialog, and the program ends with it.
#pragma once

#include "platform/win_app.h"

class CMainApp final : public CWinApp {
public:
    CMainApp() = default;
    ~CMainApp() override = default;

    // Runs the main dialog modally and returns false, so the program ends when the dialog
    // does. Nothing is read at start or saved at exit.
    bool InitInstance() override;
};
