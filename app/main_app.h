// The application object: it runs the main dialog, and the program ends with it.
#pragma once

#include "platform/win_app.h"

class CMainApp final : public CWinApp {
public:
    // Names where the settings live and which desktop entry the windows belong to.
    CMainApp();
    ~CMainApp() override = default;

    // Runs the main dialog modally and returns false, so the program ends when the dialog
    // does. Only the window's size is remembered between runs.
    bool InitInstance() override;
};
