#pragma once
// The dialogs that change the shown picture as a whole: resize (360), new picture (361), canvas
// (362), rotation by shear (363), unsharp mask (454) and blur (455). Each runs modally with the
// main window as owner; all but the new picture record an undo pair around their change, and the
// sharpen and blur dialogs preview on the shown picture itself, putting it back on Cancel.
#include "base/NString.h"
#include "image/NImage.h"
#include "platform/winapi.h"
#include "ui/NButton.h"
#include "ui/NCheckBox.h"
#include "ui/NDialog.h"
#include "ui/NEdit.h"
#include "ui/NTrackbar.h"

#include <array>

// The largest side the resize dialog hands on, and the canvas dialog's.
inline constexpr int kMaxResizeSide = 140000;
inline constexpr int kMaxCanvasSide = 100000;

// A typed side clamped to 1 ... kMaxResizeSide (not a number counts as 1).
double ClampResizeSide(double value);
// An edit's unsigned value taken as signed, clamped to 1 ... kMaxCanvasSide.
int ClampCanvasSide(UINT value);
// Where a picture of w x h lies on a canvas of cw x ch for the positions 0 (top left) to 8
// (bottom right); halves rounded down, negative when the canvas is smaller (the picture is cut).
POINT CanvasOffset(int position, int canvasWidth, int canvasHeight, int width, int height);
// The bits per pixel of the colour-depth list's position: 1, 4, 8, 16, 24, 32 (5 and 6).
int NewPictureBits(int position);
// The palette of a new picture (256 red, green, blue triples): random colours, black and white
// first for one bit per pixel.
void NewPicturePalette(int bits, BYTE (&palette)[768]);
// The new picture's file: the folder with "\NewImage.png" after it, or "NewImage.png" alone when
// that would not fit a path of 260 units; the path is never cut.
NString NewPicturePath(const WCHAR* folder);
// The size of a w x h picture fitted into a box: single-precision factor, each side at least 1.
SIZE FitIntoBox(int width, int height, int boxWidth, int boxHeight);
// The sharpen dialog's three values and the blur dialog's radius brought into their ranges.
struct SharpenValues
{
    int amount = 50;
    int radius = 1;
    int threshold = 0;
};
SharpenValues ClampSharpenValues(int amount, int radius, int threshold);
int ClampBlurRadius(int radius);
// The blur of the dialog: the whole picture, or only the selection rectangle (pixels from the
// top-left) when it is not empty.
bool BlurPicture(NImage& picture, int radius, const RECT& selection);

// What the six share: the skinned buttons, the help topic, the language section's texts and the
// ready flag that keeps the controls' set-up from answering itself.
class PictureSizeDialog : public NDialog
{
public:
    PictureSizeDialog(int resource, HWND owner, const WCHAR* helpTopic);
    ~PictureSizeDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;

protected:
    // The controls of the dialog itself, filled while the ready flag is down.
    virtual void FillControls() = 0;
    // The colour button's swatch and the colour chooser on a setting.
    void ChooseColourFor(int& setting, NButton& button);

    bool ready = false;
    NButton okButton;
    NButton cancelButton;
    NButton helpButton;

private:
    const WCHAR* helpTopic;
};

class ResizeImageDlg : public PictureSizeDialog
{
public:
    explicit ResizeImageDlg(HWND owner);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

private:
    void FillControls() override;
    void Follow(int typed);
    void ChangeUnit();
    double Dpi() const;

    NGroupBox group;
    NEditNumber widthEdit;
    NEditNumber heightEdit;
    int unit = -1;
};

class CreateNewImageDlg : public PictureSizeDialog
{
public:
    explicit CreateNewImageDlg(HWND owner);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

private:
    void FillControls() override;
    NButton colourButton;
};

class ResizeImageCanvasDlg : public PictureSizeDialog
{
public:
    explicit ResizeImageCanvasDlg(HWND owner);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

private:
    void FillControls() override;
    std::array<NGroupBox, 3> groups;
    NButton colourButton;
};

class RotateImageByShearDlg : public PictureSizeDialog
{
public:
    explicit RotateImageByShearDlg(HWND owner);
    ~RotateImageByShearDlg() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;
    // The preview as the dialog last drew it, box-sized (for the tests).
    const NImage& Preview() const { return preview; }

private:
    void FillControls() override;
    void DrawPreview();

    std::array<NGroupBox, 4> groups;
    NButton setButton;
    NButton colourButton;
    NEditNumber angleEdit;
    NTrackbar slider;
    NImage preview;
    HBITMAP shown = nullptr;
};

// The base of the two dialogs that preview on the shown picture: the copy of the picture as it
// was, put back before every preview and on Cancel.
class PicturePreviewDialog : public PictureSizeDialog
{
public:
    PicturePreviewDialog(int resource, HWND owner);
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCancel() override;
    BOOL OnOK() override;

protected:
    virtual void ReadTrackbars() = 0;
    virtual void ReadEdits() = 0;
    virtual void Change(NImage& picture) = 0;
    void FillControls() override;
    void PutBack();
    void Preview();

    NButton previewButton;
    NImage kept;
};

class UnsharpMaskDlg : public PicturePreviewDialog
{
public:
    explicit UnsharpMaskDlg(HWND owner);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    void ApplyLanguageTexts() override;

private:
    void FillControls() override;
    void ReadTrackbars() override;
    void ReadEdits() override;
    void Change(NImage& picture) override;
    void ShowValues();

    // The track bars stay plain common controls: they take the focus, so the keys move them.
    SharpenValues values;
};

class BlurDlg : public PicturePreviewDialog
{
public:
    explicit BlurDlg(HWND owner);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    void ApplyLanguageTexts() override;

private:
    void FillControls() override;
    void ReadTrackbars() override;
    void ReadEdits() override;
    void Change(NImage& picture) override;

    int radius = 1;
};
