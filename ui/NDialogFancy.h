#pragma once
// A dialog shown as a small pop-up panel: a skinned, semi-transparent frame in a layered window
// around it carries the title in its top band, and a second layered window above it points at
// the control that opened it, like the tip of a speech bubble. By default the panel ends with
// IDOK as soon as the user activates a window outside it, as a pop-up menu closes.
#include "ui/NDialog.h"
#include "ui/NWindowLayered.h"

class NDialogFancy : public NDialog
{
public:
    NDialogFancy(int resourceId, HWND parent);
    ~NDialogFancy() override;

    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    void OnMove() override;
    void OnDestroy() override;
    // ShowWindow on the dialog, the frame and the pointer, in this order; the last result.
    virtual BOOL ShowAll(int showCommand);
    virtual BOOL HideAll();

    // Builds the frame and the pointer, hidden, for the dialog's current rectangle. Derived dialogs
    // call it once from their OnInitDialog, before NDialogFancy::OnInitDialog. Missing skin pictures
    // give empty windows; the result is always true.
    bool CreateFrame();

protected:
    using NDialog::OnDestroy;

    // True for the dialog's own windows: its children and the windows it owns (frame, pointer,
    // the message boxes it opens).
    bool BelongsToPanel(HWND other);

    NWindowLayered border;
    NWindowLayered pointer;
    int positionX = -1; // where OnInitDialog puts the dialog; -1 in either leaves it in place
    int positionY = -1;
    BYTE closeOnDeactivation = 1;
};
