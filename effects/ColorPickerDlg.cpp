// The colour picker's dialog: its field and slider painted from the edits, the mouse on them, the
// numbers, the swatches and the screen picker.
#include "effects/CColorPicker.h"

#include "base/DialogTexts.h"
#include "image/NImage.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr int kRedEdit = 1286, kGreenEdit = 1287, kBlueEdit = 1288;
constexpr int kHueEdit = 1292, kSaturationEdit = 1293, kValueEdit = 1294;
constexpr int kCurrentSwatch = 1296, kSavedSwatch = 1297, kField = 1298, kSlider = 1299, kHexReadout = 1303;
constexpr int kScreenPicker = 1407;
constexpr int kModeIds[6] = {1283, 1284, 1285, 1289, 1290, 1291};
constexpr UINT_PTR kPickTimer = 1;
constexpr int kSide = 255;

int EditNumber(HWND dialog, int id)
{
    BOOL ok = FALSE;
    return static_cast<int>(GetDlgItemInt(dialog, id, &ok, FALSE));
}

// Widened by ten pixels on every side: a drag a little outside still reaches the edge values.
bool NearRect(const RECT& r, POINT p)
{
    return p.x > r.left - 10 && p.x < r.right + 10 && p.y > r.top - 10 && p.y < r.bottom + 10;
}

void StretchOnto(HWND control, const NImage& picture, bool client)
{
    if (!control || !picture.valid)
        return;
    RECT r{};
    if (client)
        GetClientRect(control, &r);
    else
    {
        GetWindowRect(control, &r);
        OffsetRect(&r, -r.left, -r.top);
    }
    HDC dc = GetDC(control);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, 0, 0, r.right, r.bottom, picture.dc, 0, 0, picture.width, picture.height, SRCCOPY);
    ReleaseDC(control, dc);
}

void PutPixel(NImage& picture, int x, int y, COLORREF c)
{
    BYTE* p = picture.Row(y) + static_cast<ptrdiff_t>(x) * 4;
    p[0] = GetBValue(c);
    p[1] = GetGValue(c);
    p[2] = GetRValue(c);
    p[3] = 255;
}
} // namespace

void FillColorPickerFields(HWND dialog, const ColorPickerValues& v)
{
    SetDlgItemInt(dialog, kRedEdit, v.red, FALSE);
    SetDlgItemInt(dialog, kGreenEdit, v.green, FALSE);
    SetDlgItemInt(dialog, kBlueEdit, v.blue, FALSE);
    SetDlgItemInt(dialog, kHueEdit, v.hue, FALSE);
    SetDlgItemInt(dialog, kSaturationEdit, v.saturation, FALSE);
    SetDlgItemInt(dialog, kValueEdit, v.value, FALSE);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", v.red & 0xFF, v.green & 0xFF, v.blue & 0xFF);
    WCHAR wide[8] = {};
    for (int i = 0; i < 6; ++i)
        wide[i] = static_cast<WCHAR>(hex[i]);
    SetDlgItemTextW(dialog, kHexReadout, wide);
}

void DrawColorSwatch(HWND control, int red, int green, int blue, int opacity, int cellWidth, int cellHeight)
{
    if (!control || cellWidth <= 0 || cellHeight <= 0)
        return;
    const double g = opacity / 100.0;
    auto over = [g](int c, int backing) { return static_cast<int>((c / 255.0 * g + backing / 255.0 * (1 - g)) * 255); };
    HBRUSH onBlack = CreateSolidBrush(RGB(over(red, 0), over(green, 0), over(blue, 0)));
    HBRUSH onWhite = CreateSolidBrush(RGB(over(red, 255), over(green, 255), over(blue, 255)));
    RECT r{};
    GetWindowRect(control, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC dc = GetDC(control);
    for (int x = 0, column = 0; x < w - 2; x += cellWidth, ++column)
        for (int y = 0, row = 0; y < h - 2; y += cellHeight, ++row)
        {
            RECT cell{x, y, std::min(x + cellWidth, w - 2), std::min(y + cellHeight, h - 2)};
            FillRect(dc, &cell, (row + column) % 2 == 0 ? onBlack : onWhite);
        }
    ReleaseDC(control, dc);
    DeleteObject(onBlack);
    DeleteObject(onWhite);
}

bool RunColorPickerDlg(CColorPicker& state)
{
    CColorPicker::ColorPickerDlg dialog(state.owner, state);
    dialog.SetUserData(&state);
    return dialog.DoModal(true, true) == IDOK;
}

bool ColorPickerChooser::ChooseColour(HWND owner, COLORREF& colour)
{
    CColorPicker state;
    ColorPickerInitRGB(state, owner, colour);
    if (!RunColorPickerDlg(state))
        return false;
    colour = ColorPickerGetRGB(state);
    return true;
}

// ---- the dialog

CColorPicker::ColorPickerDlg::ColorPickerDlg(HWND parent, CColorPicker& colour) : NDialog(351, parent), state(colour) {}

CColorPicker::ColorPickerDlg::~ColorPickerDlg() = default;

void CColorPicker::ColorPickerDlg::ApplyLanguageTexts() { ApplyColorPickerDlgTexts(hwnd); }

BOOL CColorPicker::ColorPickerDlg::OnInitDialog()
{
    okButton.AttachDlgButton(IDOK, this, 0);
    cancelButton.AttachDlgButton(IDCANCEL, this, 1);
    screenPicker.AttachDlgItem(kScreenPicker, this);
    screenPicker.SetUserData(&state);
    for (size_t i = 0; i < modes.size(); ++i)
        modes[i].AttachDlgCheckBox(kModeIds[i], this, i == 3 ? 1 : 0);
    state.opacity = 100;
    FillColorPickerFields(hwnd, ColorPickerGetCurrent(state));
    return TRUE;
}

BOOL CColorPicker::ColorPickerDlg::OnOK()
{
    EndDialog(IDOK);
    return TRUE;
}

ColorPickerMode CColorPicker::ColorPickerDlg::Mode() const
{
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i].GetCheck())
            return static_cast<ColorPickerMode>(i);
    return ColorPickerMode::Hue;
}

void CColorPicker::ColorPickerDlg::SetMode(int index)
{
    for (size_t i = 0; i < modes.size(); ++i)
    {
        modes[i].SetCheck(static_cast<int>(i) == index);
        if (HWND item = GetDlgItem(hwnd, kModeIds[i]))
        {
            InvalidateRect(item, nullptr, TRUE);
            UpdateWindow(item);
        }
    }
}

ColorPickerValues CColorPicker::ColorPickerDlg::ValuesFromEdits()
{
    ColorPickerValues v;
    v.red = static_cast<uint16_t>(std::min(EditNumber(hwnd, kRedEdit), 255));
    v.green = static_cast<uint16_t>(std::min(EditNumber(hwnd, kGreenEdit), 255));
    v.blue = static_cast<uint16_t>(std::min(EditNumber(hwnd, kBlueEdit), 255));
    v.hue = static_cast<uint16_t>(std::min(EditNumber(hwnd, kHueEdit), 359));
    v.saturation = static_cast<uint16_t>(std::min(EditNumber(hwnd, kSaturationEdit), 100));
    v.value = static_cast<uint16_t>(std::min(EditNumber(hwnd, kValueEdit), 100));
    v.opacity = state.opacity;
    return v;
}

void CColorPicker::ColorPickerDlg::PaintField(const ColorPickerValues& v)
{
    NImage field(kSide, kSide, 32, 0xFFFFFF);
    if (!field.valid)
        return;
    const ColorPickerMode mode = Mode();
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            PutPixel(field, x, y, ColorPickerFieldColour(mode, v, x, y));
    // The marker: a circle in the complement of the chosen colour.
    int cx = 0, cy = 0;
    constexpr double p = 100.0 / 255.0, h = 359.0 / 255.0;
    switch (mode)
    {
    case ColorPickerMode::Red: cx = v.green, cy = 255 - v.blue; break;
    case ColorPickerMode::Green: cx = v.red, cy = 255 - v.blue; break;
    case ColorPickerMode::Blue: cx = v.green, cy = 255 - v.red; break;
    case ColorPickerMode::Hue: cx = static_cast<int>(v.saturation / p), cy = 255 - static_cast<int>(v.value / p); break;
    case ColorPickerMode::Saturation: cx = static_cast<int>(v.hue / h), cy = 255 - static_cast<int>(v.value / p); break;
    case ColorPickerMode::Value: cx = static_cast<int>(v.hue / h), cy = 255 - static_cast<int>(v.saturation / p); break;
    }
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255 - v.red, 255 - v.green, 255 - v.blue));
    HGDIOBJ oldPen = SelectObject(field.dc, pen);
    HGDIOBJ oldBrush = SelectObject(field.dc, GetStockObject(NULL_BRUSH));
    Ellipse(field.dc, cx - 5, cy - 5, cx + 5, cy + 5);
    SelectObject(field.dc, oldBrush);
    SelectObject(field.dc, oldPen);
    DeleteObject(pen);
    StretchOnto(GetDlgItem(hwnd, kField), field, false);
}

void CColorPicker::ColorPickerDlg::PaintSlider(const ColorPickerValues& v)
{
    HWND slider = GetDlgItem(hwnd, kSlider);
    RECT client{};
    GetClientRect(slider, &client);
    const int width = std::max<int>(client.right, 14);
    NImage strip(width, kSide, 32, SkinColour(u"AppWindowBackColor"));
    if (!strip.valid)
        return;
    const ColorPickerMode mode = Mode();
    for (int r = 0; r < kSide; ++r)
    {
        const COLORREF c = ColorPickerSliderColour(mode, v, r);
        for (int x = 6; x <= width - 7; ++x)
            PutPixel(strip, x, r, c);
    }
    StretchOnto(slider, strip, true);
}

void CColorPicker::ColorPickerDlg::Paint()
{
    const ColorPickerValues v = ValuesFromEdits();
    PaintField(v);
    PaintSlider(v);
    DrawColorSwatch(GetDlgItem(hwnd, kCurrentSwatch), state.red, state.green, state.blue, state.opacity, 10, 10);
    DrawColorSwatch(GetDlgItem(hwnd, kSavedSwatch), state.saved.red, state.saved.green, state.saved.blue,
                    state.saved.opacity, 10, 10);
}

void CColorPicker::ColorPickerDlg::PickAtCursor()
{
    POINT cursor{};
    GetCursorPos(&cursor);
    RECT field{}, slider{};
    GetWindowRect(GetDlgItem(hwnd, kField), &field);
    GetWindowRect(GetDlgItem(hwnd, kSlider), &slider);
    const ColorPickerValues v = ValuesFromEdits();
    const int dpi = GetDpi();
    if (NearRect(field, cursor))
        ColorPickerPickField(state, Mode(), v, ScaleBetweenDpi(cursor.x - field.left, dpi, 96),
                             ScaleBetweenDpi(cursor.y - field.top, dpi, 96));
    else if (NearRect(slider, cursor))
        ColorPickerPickSlider(state, Mode(), v, ScaleBetweenDpi(cursor.y - slider.top, dpi, 96));
    else
    {
        InvalidateRect(hwnd, nullptr, FALSE);
        return;
    }
    FillColorPickerFields(hwnd, ColorPickerGetCurrent(state));
    InvalidateRect(hwnd, nullptr, FALSE);
}

INT_PTR CColorPicker::ColorPickerDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_PAINT:
    {
        const INT_PTR handled = NDialog::DialogProc(window, message, wParam, lParam);
        Paint();
        return handled;
    }
    case WM_LBUTTONDOWN:
        PickAtCursor();
        break;
    case WM_MOUSEMOVE:
        if (wParam == MK_LBUTTON)
            PickAtCursor();
        break;
    default:
        break;
    }
    return NDialog::DialogProc(window, message, wParam, lParam);
}

LRESULT CColorPicker::ColorPickerDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == EN_SETFOCUS)
    {
        SendMessageW(reinterpret_cast<HWND>(lParam), EM_SETSEL, 0, -1);
        return 0;
    }
    if (code == EN_KILLFOCUS)
    {
        const auto hold = [&](int item, int high)
        {
            const int n = std::min(EditNumber(hwnd, item), high);
            SetDlgItemInt(hwnd, item, static_cast<UINT>(n), FALSE);
            return n;
        };
        if (id == kRedEdit || id == kGreenEdit || id == kBlueEdit)
        {
            hold(id, 255);
            ColorPickerSetRGB(state, EditNumber(hwnd, kRedEdit), EditNumber(hwnd, kGreenEdit),
                              EditNumber(hwnd, kBlueEdit));
        }
        else if (id == kHueEdit || id == kSaturationEdit || id == kValueEdit)
        {
            hold(id, id == kHueEdit ? 359 : 100);
            ColorPickerSetHSV(state, EditNumber(hwnd, kHueEdit), EditNumber(hwnd, kSaturationEdit),
                              EditNumber(hwnd, kValueEdit));
        }
        FillColorPickerFields(hwnd, ColorPickerGetCurrent(state));
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    if (code == BN_CLICKED)
    {
        for (int i = 0; i < 6; ++i)
            if (id == kModeIds[i])
            {
                SetMode(i);
                InvalidateRect(hwnd, nullptr, FALSE);
                return 0;
            }
    }
    if (id == kSavedSwatch && code == STN_CLICKED)
    {
        ColorPickerRestoreSaved(state);
        FillColorPickerFields(hwnd, ColorPickerGetCurrent(state));
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    NDialog::OnCommand(wParam, lParam);
    return 0;
}

// ---- the screen picker

CColorPicker::ColorPickerDlg::ColorPickerMouse::~ColorPickerMouse() = default;

LRESULT CColorPicker::ColorPickerDlg::ColorPickerMouse::WndProc(HWND window, UINT message, WPARAM wParam,
                                                                LPARAM lParam)
{
    switch (message)
    {
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    case WM_LBUTTONDOWN:
        SetCursor(LoadCursorW(nullptr, IDC_CROSS));
        SetCapture(window);
        SetTimer(window, kPickTimer, 100, nullptr);
        return 0;
    case WM_TIMER:
        if (wParam == kPickTimer)
            if (auto* colour = static_cast<CColorPicker*>(GetUserData()))
            {
                POINT cursor{};
                GetCursorPos(&cursor);
                NImage pixel(1, 1, 32, 0xFF00FF);
                HWND desktop = GetDesktopWindow();
                HDC screen = GetDC(desktop);
                BitBlt(pixel.dc, 0, 0, 1, 1, screen, cursor.x, cursor.y, SRCCOPY | CAPTUREBLT);
                ReleaseDC(desktop, screen);
                const COLORREF c = GetPixel(pixel.dc, 0, 0);
                ColorPickerSetRGB(*colour, GetRValue(c), GetGValue(c), GetBValue(c));
                HWND dialog = ::GetParent(window);
                FillColorPickerFields(dialog, ColorPickerGetCurrent(*colour));
                InvalidateRect(dialog, nullptr, FALSE);
                return 0;
            }
        break;
    case WM_LBUTTONUP:
        ReleaseCapture();
        KillTimer(window, kPickTimer);
        InvalidateRect(::GetParent(window), nullptr, FALSE);
        return 0;
    default:
        break;
    }
    return NStatic::WndProc(window, message, wParam, lParam);
}
