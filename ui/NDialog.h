#pragma once
// The base of every dialog: modal and modeless running from a dialog resource or an in-memory
// template, the dialog procedure that routes to virtual handlers, and a skinned background picture.
#include "base/NString.h"
#include "image/NImage.h"
#include "ui/NButton.h"
#include "ui/NWindow.h"

class NDialog : public NWindow
{
public:
    NDialog();
    NDialog(int resourceId, HWND parent);
    NDialog(LPCWSTR resourceName, HWND parent);
    NDialog(const DLGTEMPLATE* dialogTemplate, HWND parent);
    ~NDialog() override;

    bool HasBackgroundImage() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The dialog's result; 0 while the dialog is already open, -1 when it cannot be made.
    virtual INT_PTR DoModal(bool systemDpiAware = false, bool modernTitleBar = false);
    virtual HWND DoModeless(int resourceId, HWND parent);
    virtual bool SetBackgroundImage(const NImage& image);
    // The JPEG skin picture of that name, not scaled, then fitted.
    virtual bool LoadBackgroundImage(const WCHAR* name, bool fitToClient, bool fast);
    virtual NImage* GetBackgroundImage();
    virtual INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual int EndDialog(INT_PTR result);
    virtual BOOL OnInitDialog();
    virtual BOOL OnCancel();
    virtual BOOL OnOK();
    virtual void OnMove();
    virtual void OnSize();
    virtual void OnDestroy();
    virtual HBRUSH OnEraseBkgnd(HDC dc);
    virtual BOOL SetItemText(int id, const WCHAR* text);
    virtual bool GetItemText(int id, NString& text);
    virtual BOOL SetItemInt(int id, UINT value, BOOL isSigned);
    virtual UINT GetItemInt(int id, void* ignored, BOOL isSigned);
    virtual BOOL SetControlText(int id, const WCHAR* text);
    virtual BOOL SetControlInt(int id, UINT value, BOOL isSigned);
    virtual void ApplyLanguageTexts();

    // Scales the background picture from 96 DPI, or fits it to the client area when its size lies
    // in 16..14999 by 16..5999.
    bool FitBackgroundImage(bool fitToClient, bool fast);
    bool IsModal() const { return modal != 0; }

    // True for a command that presses a button: its click, Enter or Escape, or an accelerator.
    // A button's highlight, focus and other notifications carry the same identifier and are none.
    static bool IsButtonPress(WPARAM wParam, LPARAM lParam)
    {
        return HIWORD(wParam) == BN_CLICKED || (!lParam && HIWORD(wParam) == 1);
    }

    static INT_PTR CALLBACK StaticDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // The skinned title bar of dialogs run with the modern-title-bar flag.
    bool HasModernTitleBar() const { return modernTitleBar != 0; }
    bool IsResizable() const { return resizable != 0; }
    int ChildOffsetX() const { return childOffsetX; }
    int ChildOffsetY() const { return childOffsetY; }
    NButton& CloseButton() { return closeButton; }
    NImage& Logo() { return logo; }

protected:
    using NWindow::OnDestroy;
    using NWindow::OnSize;

    void SetUpModernTitleBar();
    void ReleaseModernTitleBar();
    void PlaceCloseButton();
    void PaintTitleBand(HDC dc);
    // Moving and resizing by mouse while the caption is gone; true when the message was handled.
    bool ModernMouse(HWND window, UINT message);

    DWORD fromTemplate = 0;
    DWORD modal = 1;
    LPCWSTR templateName = nullptr;
    const DLGTEMPLATE* dialogTemplate = nullptr;
    BYTE modernTitleBar = 0;
    BYTE resizable = 0;
    NButton closeButton;
    NImage logo;
    HFONT titleFont = nullptr;
    COLORREF titleColour = 0;
    COLORREF titleBackColour1 = 0;
    COLORREF titleBackColour2 = 0;
    int childOffsetX = 0;
    int childOffsetY = 0;
    NImage backgroundImage;
    BYTE staticTextColourSet = 0;
    COLORREF staticTextColour = 0;
};

// Copies the part of the parent dialog's background picture that lies under the control into
// the target at (0, 0); false when the parent is no dialog with a background picture.
bool DrawBackgroundUnderChild(HWND control, HDC target);

// True when the system reports major version 10 or higher and a build above 22000.
bool IsWindowsBuild22001OrLater();
