#pragma once
// The start-up screen "What do you want to do?": six large skinned buttons that lead into the
// browser or into one of the main window's commands (two through a pop-up menu of tools), and the
// check box that decides whether the screen comes again at the next start. Every choice closes the
// screen before its command or the browser comes.
#include "ui/NButton.h"
#include "ui/NCheckBox.h"
#include "ui/NDialog.h"

inline constexpr int kStartUpScreenResource = 419;

class StartUpScreenDlg : public NDialog
{
public:
    StartUpScreenDlg(int resourceId, HWND parent);
    ~StartUpScreenDlg() override;

    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnCancel() override;
    BOOL OnOK() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

private:
    void StoreShowNextTime();
    // The tools menu of the button at its lower-left corner; the command chosen, 0 for none.
    UINT TrackToolsMenu(int button);
    void DeleteFonts();

    NButton buttons[6];
    NCheckBox showNextTime;
    HFONT headingFont = nullptr;
    HFONT buttonFont = nullptr;
};

// Runs the screen modally over the parent (the desktop at start, else the main window).
INT_PTR RunStartUpScreen(HWND parent);
