#pragma once
// The program's binding of the online-services library. Until the binding lands this is its least
// form: the calls of the start and the end, which do nothing yet.
#include "platform/winapi.h"

class CubraNetHandler
{
public:
    // Before the application object.
    bool Init();
    // After the start-up command line, with the main window as both windows.
    void Start(HWND mainWindow, HWND menuWindow);
    // After the message loop.
    void OnAppShutDown();
};
