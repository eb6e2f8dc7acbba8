#pragma once
// The program's own skinned message box: a dialog built in memory with a title, one centred text
// and one to three owner-drawn buttons, always run with the modern title bar.
#include "base/NString.h"
#include "ui/NButton.h"
#include "ui/NDialog.h"

#include <vector>

class NMessageBox : public NDialog
{
public:
    // Types: 0 OK; 1 OK and Cancel; 2 Yes and No; 3 Yes, No and Cancel.
    NMessageBox(int type, const WCHAR* caption, const WCHAR* message, HWND parent, const WCHAR* backgroundName);
    ~NMessageBox() override;

    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnCancel() override;
    BOOL OnOK() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

    // The button's result (IDOK, IDCANCEL, IDYES, IDNO); 2 when the template memory cannot be
    // had, 0 while the box is already open, -1 when the system cannot make it.
    virtual INT_PTR Show();
    // The JPEG skin picture to use as background instead of the colour gradient.
    virtual void SetBackgroundName(const WCHAR* name);

    // The template's size as allocated, and the template itself, as Show builds them.
    size_t TemplateSize() const;
    void WriteTemplate(BYTE* memory) const;

    static constexpr int kTextId = 1111;

protected:
    int type = 0;
    NString caption;
    NString message;
    BYTE backgroundNamed = 0;
    NString backgroundName;
    HFONT font = nullptr;
    NButton okButton, cancelButton, yesButton, noButton;
};

// A notice with an OK button: constructs, shows and destroys a box of type 0.
INT_PTR ShowMessageDialog(const WCHAR* caption, const WCHAR* message, HWND parent, const WCHAR* backgroundName);

// The program's information boxes: the skinned box, or the system's while a test answers the
// system's boxes in their place (SetMessageBoxHandler).
int PresentInfoBox(const WCHAR* caption, const WCHAR* text);
