#pragma once
// The colour picker of every colour button: a small colour state that a caller fills from a
// COLORREF, the modal dialog that edits it (a colour field and a slider in six modes, the RGB and
// HSV numbers, swatches of the chosen and of the saved colour, the hexadecimal readout and a
// screen picker), and the chooser that colour buttons reach through ui/ColourChoice.h.
#include "platform/winapi.h"
#include "ui/ColourChoice.h"
#include "ui/NButton.h"
#include "ui/NCheckBox.h"
#include "ui/NDialog.h"
#include "ui/NStatic.h"

#include <array>
#include <cstdint>

// The seven values of a colour: RGB 0..255, hue 0..359, saturation and value 0..100, opacity in
// percent.
struct ColorPickerValues
{
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    uint16_t hue = 0;
    uint16_t saturation = 0;
    uint16_t value = 0;
    uint16_t opacity = 100;
};

// The colour state. After every setter the RGB and the HSV fields describe the same colour.
struct CColorPicker
{
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    uint16_t hue = 0;
    uint16_t saturation = 0;
    uint16_t value = 0;
    uint16_t opacity = 100;
    ColorPickerValues saved;
    HWND owner = nullptr;

    class ColorPickerDlg;
};

CColorPicker& ColorPickerInitRGB(CColorPicker& state, HWND owner, COLORREF colour);
CColorPicker& ColorPickerInitBlack(CColorPicker& state, HWND owner);
CColorPicker& ColorPickerInit(CColorPicker& state, HWND owner, int first, int second, int third, bool asRgb);
void ColorPickerSetRGB(CColorPicker& state, int red, int green, int blue);
void ColorPickerSetHSV(CColorPicker& state, int hue, int saturation, int value);
void ColorPickerUpdateHSV(CColorPicker& state);
void ColorPickerUpdateRGB(CColorPicker& state);
COLORREF ColorPickerGetRGB(const CColorPicker& state);
ColorPickerValues ColorPickerGetCurrent(const CColorPicker& state);
ColorPickerValues ColorPickerGetSaved(const CColorPicker& state);
void ColorPickerRestoreSaved(CColorPicker& state);
void ColorPickerSaveCurrent(CColorPicker& state);
int ColorPickerResetOpacity(CColorPicker& state);
// Runs the dialog on the state; true when it ended with OK. The dialog edits the state as it runs,
// so after false the state holds the last colour shown.
bool RunColorPickerDlg(CColorPicker& state);

// The mode of the field and the slider: the slider carries the mode's channel, the field the
// other two.
enum class ColorPickerMode
{
    Red,
    Green,
    Blue,
    Hue,
    Saturation,
    Value,
};

// The colour of the field's pixel at column x and row y (y = 0 the bottom row) for the mode, with
// the fixed channel from the values.
COLORREF ColorPickerFieldColour(ColorPickerMode mode, const ColorPickerValues& fixed, int x, int y);
// The colour of the slider's row r (0 the bottom row).
COLORREF ColorPickerSliderColour(ColorPickerMode mode, const ColorPickerValues& fixed, int r);
// A point of the field, x and t measured from its left and top edge (each 0..255), into the state.
void ColorPickerPickField(CColorPicker& state, ColorPickerMode mode, const ColorPickerValues& fixed, int x, int t);
// A point of the slider, t from its top edge (0..255), into the state.
void ColorPickerPickSlider(CColorPicker& state, ColorPickerMode mode, const ColorPickerValues& fixed, int t);

// The dialog (resource 351). Its user data is the colour state.
class CColorPicker::ColorPickerDlg : public NDialog
{
public:
    ColorPickerDlg(HWND parent, CColorPicker& state);
    ~ColorPickerDlg() override;

    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

    // The screen picker on control 1407: while the left button is held on it, the pixel under the
    // pointer anywhere on the screen becomes the colour, ten times a second.
    class ColorPickerMouse : public NStatic
    {
    public:
        ~ColorPickerMouse() override;
        LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    };

    ColorPickerMode Mode() const;

private:
    CColorPicker& state;
    NButton okButton;
    NButton cancelButton;
    std::array<NRadioItem, 6> modes;
    ColorPickerMouse screenPicker;

    ColorPickerValues ValuesFromEdits();
    void Paint();
    void PaintField(const ColorPickerValues& v);
    void PaintSlider(const ColorPickerValues& v);
    void PickAtCursor();
    void SetMode(int index);
};

// Writes the seven values into the edits of the dialog and the hexadecimal readout.
void FillColorPickerFields(HWND dialog, const ColorPickerValues& values);
// Fills the control with 10 x 10 cells of the colour over black and over white by its opacity.
void DrawColorSwatch(HWND control, int red, int green, int blue, int opacity, int cellWidth, int cellHeight);

// The picker as the colour buttons' chooser; the application registers one.
class ColorPickerChooser final : public ColourChooser
{
public:
    bool ChooseColour(HWND owner, COLORREF& colour) override;
};
