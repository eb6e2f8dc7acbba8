#pragma once
// The dialogs that change the shown picture's size or sharpness: resize (360), canvas (362), blur
// (455), unsharp mask (454) and rotation by shear (363), run modally with the main window as
// owner; each changes the picture itself with undo steps. Until they are built this is their least
// form: they show nothing and answer Cancel.
#include "platform/winapi.h"

class PictureSizeDialog
{
public:
    PictureSizeDialog(int resource, HWND owner) : resource(resource), owner(owner) {}
    virtual ~PictureSizeDialog() = default;
    virtual INT_PTR DoModal() { return IDCANCEL; }
    int Resource() const { return resource; }

private:
    int resource;
    HWND owner;
};

class ResizeImageDlg : public PictureSizeDialog
{
public:
    explicit ResizeImageDlg(HWND owner) : PictureSizeDialog(360, owner) {}
};
class ResizeImageCanvasDlg : public PictureSizeDialog
{
public:
    explicit ResizeImageCanvasDlg(HWND owner) : PictureSizeDialog(362, owner) {}
};
class BlurDlg : public PictureSizeDialog
{
public:
    explicit BlurDlg(HWND owner) : PictureSizeDialog(455, owner) {}
};
class UnsharpMaskDlg : public PictureSizeDialog
{
public:
    explicit UnsharpMaskDlg(HWND owner) : PictureSizeDialog(454, owner) {}
};
class RotateImageByShearDlg : public PictureSizeDialog
{
public:
    explicit RotateImageByShearDlg(HWND owner) : PictureSizeDialog(363, owner) {}
};
