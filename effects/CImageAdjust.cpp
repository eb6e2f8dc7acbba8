// The adjustment panel: its values and presets, the live preview from the kept picture, the
// histogram, and the controls along the bottom of the main window.
#include "effects/CImageAdjust.h"

#include "base/AppServices.h"
#include "base/AppSettingsStore.h"
#include "base/NLanguage.h"
#include "base/NRegistry.h"
#include "editor/NUndoHistory.h"
#include "effects/ShownPictureEdits.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/gdi/GdiDraw.h"
#include "ui/DpiHelpers.h"
#include "ui/NButton.h"
#include "ui/NCheckBox.h"
#include "ui/NComboBox.h"
#include "ui/NEdit.h"
#include "ui/NMessageBox.h"
#include "ui/NSkin.h"
#include "ui/NStatic.h"
#include "ui/NTrackbar.h"
#include "ui/NWinApp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

// Holds nine colour adjustments and a tonal curve and shows their effect on the picture while the
// user changes them. Open keeps an untouched copy of the shown picture, and each preview starts
// from a clean copy, so adjustments do not pile up. Events from sliders, fields, boxes and buttons
// change the values, bring the controls into line and end in UpdatePreview. Apply adjusts the full
// picture and records it for undo; Cancel and Close put the kept copy back. While open is false
// the event handlers do nothing, which also silences notifications the panel causes itself.
const CImageAdjust::Range CImageAdjust::kRanges[kValueCount] = {
    {-255, 255, 0}, {-255, 255, 0}, {-255, 255, 0}, {-50, 50, 0}, {-180, 180, 0},
    {-100, 100, 0}, {-255, 255, 0}, {-100, 100, 0}, {0, 500, 100},
};

namespace imageadjust
{
// The registry names of a preset, indexed like kRanges. A changed order would pair stored numbers
// with the wrong adjustment, and a changed name would make a stored value read as missing.
constexpr const WCHAR* kPresetNames[CImageAdjust::kValueCount] = {
    u"AdjustRedStrength", u"AdjustGrnStrength", u"AdjustBluStrength",  u"StrengthTemperature", u"StrengthHue",
    u"StrengthSaturation", u"AdjustBrightness", u"AdjustContrast",     u"AdjustGamma"};

// Wide enough for the 256 columns that DrawHistogram plots at x = 2 to 257.
constexpr int kHistogramWidth = 258, kHistogramHeight = 110;

// The cells of the skin's button icons on Reset, Save preset and Load preset.
constexpr int kResetIcon = 8, kSavePresetIcon = 3, kLoadPresetIcon = 2;
constexpr const WCHAR* kHelpTopic = u"TOC_17";

// No host, no file and an invalid image all give null, so callers need one test only.
NImageFile* ShownFile()
{
    ShownPictureHost* host = CurrentShownPictureHost();
    NImageFile* file = host ? host->ShownFile() : nullptr;
    return file && file->image.valid ? file : nullptr;
}

// The viewer's selection clipped to the picture; false without one. A selection that lies wholly
// outside the picture comes back empty.
bool ClippedSelection(const NImage& image, RECT& r)
{
    ShownPictureHost* host = CurrentShownPictureHost();
    const RECT s = host ? host->Selection() : RECT{};
    if (s.right <= s.left || s.bottom <= s.top)
        return false;
    r = RECT{std::max<LONG>(s.left, 0), std::max<LONG>(s.top, 0), std::min<LONG>(s.right, image.width),
             std::min<LONG>(s.bottom, image.height)};
    // Still true: a selection at 120..150 on a picture 100 wide comes out empty, and UpdatePreview
    // then changes nothing instead of adjusting the whole picture.
    if (r.right <= r.left || r.bottom <= r.top)
        r = RECT{};
    return true;
}

// Row counts from the bottom line, so with a height of 100 the top line y = 0 is Row(99).
BYTE* RowFromTop(const NImage& image, int y) { return image.Row(image.height - 1 - y); }

// Both pictures must have the same bit depth, with whole bytes per pixel, and the rectangle must
// lie inside both; none of this is checked here.
void CopyRect(const NImage& from, int fromX, int fromY, NImage& to, int toX, int toY, int width, int height)
{
    const size_t bytes = size_t(from.bitCount / 8);
    for (int y = 0; y < height; ++y)
        std::memcpy(RowFromTop(to, toY + y) + size_t(toX) * bytes, RowFromTop(from, fromY + y) + size_t(fromX) * bytes,
                    size_t(width) * bytes);
}

// Turns a null string into an empty one. The result may point into text, which therefore has to
// outlive its use.
const WCHAR* Chars(const NString& text)
{
    const WCHAR* chars = text;
    return chars ? chars : u"";
}

// The fallback serves both when there is no application object and when the language has no such
// text.
NString Text(const WCHAR* section, const WCHAR* key, const WCHAR* fallback)
{
    NAppServices* app = NGetApp();
    NString text = app ? app->GetLanguage().GetText(section, key, true) : NString();
    return text.IsEmpty() ? NString(fallback) : text;
}

std::vector<NString> List(const WCHAR* key, const WCHAR* fallback)
{
    std::vector<NString> items;
    const std::u16string all(Chars(Text(u"Dlg_AdjustImage", key, fallback)));
    size_t start = 0;
    // Empty parts are kept, so that positions still match their controls: "R||B" gives three
    // items. The <= lets a bar at the very end add a last empty item, and an empty text gives one
    // empty item.
    while (start <= all.size())
    {
        const size_t bar = all.find(u'|', start);
        items.emplace_back(all.substr(start, bar == std::u16string::npos ? std::u16string::npos : bar - start).c_str());
        if (bar == std::u16string::npos)
            break;
        start = bar + 1;
    }
    return items;
}

// A polygon through the 256 histogram heights over the bottom line, scaled so that max is full height.
std::vector<POINT> HistogramPolygon(const std::array<int, 256>& h, unsigned max, int left, int bottom, int height)
{
    std::vector<POINT> p;
    // The 256 heights and one corner on the bottom line at each end. DrawHistogram relies on this
    // order when it strokes the heights alone.
    p.reserve(258);
    p.push_back({left, bottom});
    for (int i = 0; i < 256; ++i)
    {
        // A max of 0 gives a flat line instead of a division by zero, and counts above max stop at
        // full height. With max 200, height 106 and bottom 108, a count of 50 rises 26 (26.5 cut)
        // to y = 82.
        const double v = max ? std::min(1.0, double(std::max(h[size_t(i)], 0)) / max) : 0.0;
        p.push_back({left + i, bottom - static_cast<LONG>(v * height)});
    }
    p.push_back({left + 255, bottom});
    return p;
}
// The polygon filled in the colour at the opacity over what the picture holds.
void FillPolygon(NImage& picture, const std::vector<POINT>& points, COLORREF colour, BYTE alpha)
{
    // GDI fills know no opacity, so the polygon is drawn on a layer of its own, given its alpha by
    // hand and then blended in.
    NImage layer;
    if (!layer.Create(picture.width, picture.height, 32, 0))
        return;
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ oldBrush = SelectObject(layer.dc, brush);
    HGDIOBJ oldPen = SelectObject(layer.dc, GetStockObject(NULL_PEN));
    Polygon(layer.dc, points.data(), int(points.size()));
    // The old objects go back first, because GDI cannot properly delete a brush that is still
    // selected into a device context.
    SelectObject(layer.dc, oldPen);
    SelectObject(layer.dc, oldBrush);
    DeleteObject(brush);
    // What the polygon covered takes the opacity; the rest stays clear.
    for (int r = 0; r < layer.height; ++r)
    {
        // A covered pixel is recognised by having any colour at all, so a pure black fill would
        // stay clear.
        BYTE* p = layer.Row(r);
        for (int x = 0; x < layer.width; ++x, p += 4)
            p[3] = (p[0] | p[1] | p[2]) ? alpha : 0;
    }
    picture.DrawImageAlpha(layer, 0, 0, 255);
}
} // namespace imageadjust

using namespace imageadjust;

// Made by CreateControls only when there is an owner window and dropped by Close. Without it the
// panel still works on its values and the picture, which is why the methods test controls before
// they touch a window.
struct CImageAdjust::Controls
{
    NStatic panel;
    std::array<NTrackbar, kValueCount> sliders;
    std::array<NEditNumber, kValueCount> fields;
    // Plain handles without a wrapper object, so Close destroys these windows itself.
    std::array<HWND, kValueCount> spinners{};
    std::array<NStatic, kValueCount> labels;
    // Red, green, blue and luma, in the same order as histograms and look.channels.
    std::array<NCheckBox, 4> boxes;
    NComboBox channel;
    // Apply, Cancel, Reset, Save preset, Load preset, Help.
    std::array<NButton, 6> buttons;
    NStatic histogram;
    HWND owner = nullptr;
    // The fields' font and the buttons' and labels' font; they go after the windows that use them.
    struct FontDeleter
    {
        void operator()(HFONT font) const { DeleteObject(font); }
    };
    std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> fieldFont, titleFont;
};

CImageAdjust::CImageAdjust()
{
    curve.SetOwner(this);
    // No control exists yet, so this sets only the values and the curve.
    ResetValues();
}

CImageAdjust::~CImageAdjust() = default;

// An unknown index is ignored and a number beyond the range is held at its limit. Neither the
// controls nor the picture follow; callers run ValuesToControls and UpdatePreview themselves.
void CImageAdjust::SetValue(Value value, int v)
{
    if (value >= 0 && value < kValueCount)
        values[value] = std::clamp(v, kRanges[value].low, kRanges[value].high);
}

// Also gives the sliders their ranges, which CreateControls leaves unset. The texts of the fields
// are not touched, so callers that keep the panel open run ValuesToControls next.
void CImageAdjust::ResetValues()
{
    for (int v = 0; v < kValueCount; ++v)
        values[size_t(v)] = kRanges[v].neutral;
    curve.Reset();
    if (controls && controls->owner)
        for (int v = 0; v < kValueCount; ++v)
        {
            HWND slider = controls->sliders[size_t(v)].GetHwnd();
            // The two limits travel as 16-bit halves of one parameter, so a range must fit into
            // signed 16-bit numbers.
            SendMessageW(slider, TBM_SETRANGE, TRUE, MAKELPARAM(kRanges[v].low, kRanges[v].high));
            SendMessageW(slider, TBM_SETTICFREQ, 1, 0);
            SendMessageW(slider, TBM_SETPOS, TRUE, kRanges[v].neutral);
        }
    if (curve.GetHwnd())
        InvalidateRect(curve.GetHwnd(), nullptr, FALSE);
}

// Reads the number at the start of the text and ignores the rest: "12abc" gives 12, while an empty
// text or a lone minus gives 0. A character beyond ASCII becomes a question mark, which ends the
// number. The index is not checked.
int CImageAdjust::ValueFromText(const WCHAR* text, Value value)
{
    std::string narrow;
    for (const WCHAR* c = text; c && *c && narrow.size() < 349; ++c)
        narrow.push_back(*c < 128 ? static_cast<char>(*c) : '?');
    const double parsed = std::strtod(narrow.c_str(), nullptr);
    // A typed "nan" would pass through the clamp unchanged, and its cast to int would be
    // undefined.
    const double number = std::isnan(parsed) ? 0.0 : parsed;
    // Clamped while still a double, because casting one too large for an int is undefined. For
    // red, 999 gives 255.
    return static_cast<int>(std::clamp(number, double(kRanges[value].low), double(kRanges[value].high)));
}

// Each step works on the result of the one before, so another order would give other colours.
// Values at neutral are skipped, which saves a pass over the pixels.
void CImageAdjust::AdjustImage(NImage& target) const
{
    const auto& v = values;
    if (v[kRed] || v[kGreen] || v[kBlue])
        target.AdjustRGB(v[kRed], v[kGreen], v[kBlue]);
    // Warmer means more red and less blue: 30 changes red by 30 and blue by -30 and leaves green
    // alone.
    if (v[kTemperature])
        target.AdjustRGB(v[kTemperature], 0, -v[kTemperature]);
    if (v[kSaturation])
        target.AdjustSaturation(v[kSaturation]);
    if (v[kHue])
        target.AdjustHue(v[kHue]);
    if (v[kBrightness])
        target.AdjustBrightness(v[kBrightness]);
    if (v[kContrast])
        target.AdjustContrast(v[kContrast]);
    // Gamma is kept in hundredths, so 150 is passed as 1.5 and 100 means no change.
    if (v[kGamma] != 100)
        target.AdjustGamma(v[kGamma] / 100.0);
    TonalCurve::ApplyTable(target, curve.BuildTable(), curveChannel);
}

// Without a loaded skin the look keeps the colours and pictures it already has.
void CImageAdjust::ReadLook()
{
    if (!LoadedSkin())
        return;
    look.line = SkinColour(u"ImageAdjustTonalColorLine");
    look.point = SkinColour(u"ImageAdjustTonalColorPt");
    look.selectedPoint = SkinColour(u"ImageAdjustTonalColorPtSelected");
    // This order must match the tick boxes and the histograms, since one index serves all three.
    const WCHAR* keys[4] = {u"ImageAdjustHistoRed", u"ImageAdjustHistoGrn", u"ImageAdjustHistoBlu", u"ImageAdjustHistoLight"};
    for (size_t k = 0; k < 4; ++k)
        look.channels[k] = SkinColour(keys[k]);
    // Clamped before the cast, or a skin value of 256 would wrap to a fully clear fill.
    look.fillAlpha = static_cast<BYTE>(std::clamp(SkinInt(u"ImageAdjustHistoTrans"), 0, 255));
    LoadedSkin()->LoadSkinImage(look.histogramBack, u"Histogram", false);
    LoadedSkin()->LoadSkinImage(look.curveBack, u"TonalCurve", false);
}

void CImageAdjust::Open(HWND owner, HINSTANCE instance)
{
    if (open)
    {
        PresentInfoBox(u"Orvanta Vistrel Quelt 27", u"ImageAdjust ReCreate?!");
        return;
    }
    // Keyboard accelerators stay off while the panel is up; Apply, Cancel and Close turn them on
    // again.
    AcceleratorsEnabled = 0;
    parent = owner;
    NImageFile* file = ShownFile();
    // Converted before the kept copy is taken, so both have the same depth and a cancelled session
    // gives back the 24-bit form.
    if (file && file->image.bitCount < 24)
        file->image.ConvertBitDepth(24, 0);
    // Without a picture, or when the copy fails, kept is left invalid; UpdatePreview,
    // ResetPreview, Apply and Close test that before they rely on it.
    if (!file || !kept.CopyFrom(file->image))
        kept.Destroy();
    if (ShownPictureHost* host = CurrentShownPictureHost())
        host->AdjustPanelOpened(kept, owner ? ScaleByDpi(140) : 0);
    // Read before the controls are made, since the labels take their colours from it.
    ReadLook();
    if (owner)
        CreateControls(owner, instance);
    // Has to follow CreateControls, because it sets the ranges of the sliders.
    ResetValues();
    ValuesToControls();
    // Set only after the controls are filled, so the change notifications of the fields start no
    // preview, but before Layout, which does nothing on a closed panel.
    open = true;
    Layout();
}

void CImageAdjust::CreateControls(HWND owner, HINSTANCE)
{
    controls = std::make_unique<Controls>();
    Controls& c = *controls;
    c.owner = owner;
    const std::vector<NString> names = List(u"Sliders", u"Red|Green|Blue|Temperature|Hue|Saturation|Brightness|Contrast|Gamma");
    for (int v = 0; v < kValueCount; ++v)
    {
        const size_t i = size_t(v);
        // A language list with too few names leaves the remaining labels empty.
        c.labels[i].Create(owner, i < names.size() ? Chars(names[i]) : u"", WS_VISIBLE);
        c.sliders[i].Create(owner, u"", WS_VISIBLE);
        c.fields[i].CreateEx(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 34, 20, owner,
                             nullptr, nullptr);
        c.spinners[i] = CreateWindowExW(0, UPDOWN_CLASSW, u"UpDown",
                                        WS_CHILD | WS_VISIBLE | UDS_HOTTRACK | UDS_ARROWKEYS | UDS_SETBUDDYINT, 0, 0,
                                        15, 20, owner, nullptr, nullptr, nullptr);
        // With UDS_SETBUDDYINT the spinner writes its position into this field, so a click on an
        // arrow arrives as an edit change in OnEditChange.
        SendMessageW(c.spinners[i], UDM_SETBUDDY, reinterpret_cast<WPARAM>(c.fields[i].GetHwnd()), 0);
        SendMessageW(c.spinners[i], UDM_SETBASE, 10, 0);
        SendMessageW(c.spinners[i], UDM_SETRANGE32, WPARAM(kRanges[v].low), LPARAM(kRanges[v].high));
        // Only a starting position, for gamma too; Open writes the real numbers through
        // ValuesToControls.
        SendMessageW(c.spinners[i], UDM_SETPOS32, 0, 0);
    }
    const std::vector<NString> checks = List(u"HistoChecks", u"R|G|B|L");
    for (size_t b = 0; b < c.boxes.size(); ++b)
    {
        c.boxes[b].CreateEx(0, u"NCheckBox", b < checks.size() ? Chars(checks[b]) : u"",
                            WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 0, 60, 20, owner, nullptr, nullptr);
        // The ticks are kept outside Controls, so they survive closing and reopening the panel.
        SendMessageW(c.boxes[b].GetHwnd(), BM_SETCHECK, boxes[b] ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    c.histogram.Create(owner, u"", WS_VISIBLE | SS_BITMAP);
    curve.Create(owner, u"TonalCurve", WS_VISIBLE);
    c.channel.CreateEx(0, u"NComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 110, 200, owner, nullptr,
                       nullptr);
    for (const NString& item : List(u"TonalCurveCBX", u"L|A|R|G|B"))
        SendMessageW(c.channel.GetHwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Chars(item)));
    // The index in this list is the curve channel: 0 and 1 are L and A, and 2 to 4 are red, green
    // and blue, as DrawCurveHistogram counts them. Both start at 0 together.
    SendMessageW(c.channel.GetHwnd(), CB_SETCURSEL, 0, 0);
    curveChannel = 0;
    // Apply and Cancel carry the general Yes and No texts. The three empty ones show icons
    // instead.
    const NString texts[6] = {Text(u"Messages", u"Yes", u"Yes"), Text(u"Messages", u"No", u"No"), NString(), NString(),
                              NString(), Text(u"Messages", u"Help", u"Help")};
    for (size_t b = 0; b < c.buttons.size(); ++b)
        c.buttons[b].CreateEx(0, u"NButton", Chars(texts[b]), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 85, 20,
                              owner, nullptr, nullptr);
    c.buttons[2].SetIconIndex(kResetIcon);
    c.buttons[3].SetIconIndex(kSavePresetIcon);
    c.buttons[4].SetIconIndex(kLoadPresetIcon);
    ApplyFonts(c);
    ApplyLabelColours(c);
    // The panel's background lies under the controls.
    c.panel.Create(owner, u"", WS_VISIBLE);
    SetWindowPos(c.panel.GetHwnd(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CImageAdjust::ApplyFonts(Controls& c)
{
    NONCLIENTMETRICSW metrics{};
    // SystemParametersInfoW needs the size of the structure filled in before the call.
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW field = metrics.lfMenuFont;
    field.lfHeight = FontHeightFromPoints(8);
    field.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    LOGFONTW title = metrics.lfStatusFont;
    title.lfWeight = 600;
    title.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    // The windows only borrow these fonts; c owns them until Close has destroyed the windows.
    c.fieldFont.reset(CreateFontIndirectW(&field));
    c.titleFont.reset(CreateFontIndirectW(&title));
    for (NEditNumber& f : c.fields)
        f.SetFont(c.fieldFont.get());
    for (NCheckBox& b : c.boxes)
        b.SetFont(c.fieldFont.get());
    c.channel.SetFont(c.fieldFont.get());
    for (const size_t b : {size_t(0), size_t(1), size_t(5)})
        c.buttons[b].SetFont(c.titleFont.get());
    // NStatic::SetFont would remake the font at its own regular or bold weight; the labels keep
    // the semi-bold one.
    for (NStatic& l : c.labels)
        SendMessageW(l.GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(c.titleFont.get()), FALSE);
}

void CImageAdjust::ApplyLabelColours(Controls& c) const
{
    // Red, green and blue are labelled in their histogram colours.
    const COLORREF title = LoadedSkin() ? SkinColour(u"ImageAdjustTitleColor") : RGB(230, 230, 230);
    // The first three values share their index with the histogram colours.
    for (int v = 0; v < kValueCount; ++v)
        c.labels[size_t(v)].SetTextColor(v <= kBlue ? look.channels[v] : title);
}

// Null without controls and for an index out of range. The cast is there only to call GetHwnd from
// a const method.
HWND CImageAdjust::ButtonWindow(Button button) const
{
    return controls && button >= 0 && button < kButtonCount
               ? const_cast<NButton&>(controls->buttons[size_t(button)]).GetHwnd()
               : nullptr;
}

HWND CImageAdjust::FieldWindow(Value value) const
{
    return controls && value >= 0 && value < kValueCount
               ? const_cast<NEditNumber&>(controls->fields[size_t(value)]).GetHwnd()
               : nullptr;
}

HWND CImageAdjust::LabelWindow(Value value) const
{
    return controls && value >= 0 && value < kValueCount
               ? const_cast<NStatic&>(controls->labels[size_t(value)]).GetHwnd()
               : nullptr;
}

// Writes all nine values to fields and sliders and starts no preview itself.
void CImageAdjust::ValuesToControls()
{
    if (!controls || !controls->owner)
        return;
    // Put back afterwards instead of set to true, because Open calls this while the panel still
    // counts as closed.
    const bool wasOpen = open;
    open = false; // the fields' change notifications are the panel's own
    for (int v = 0; v < kValueCount; ++v)
    {
        const size_t i = size_t(v);
        // At least two digits, as "%0.2d" writes them.
        const int value = values[i];
        // The sign is set apart so that the zero goes between it and the digit: 7 becomes "07", -5
        // becomes "-05" and 120 stays as it is.
        std::string digits = std::to_string(value < 0 ? -static_cast<long>(value) : value);
        if (digits.size() < 2)
            digits.insert(0, "0");
        const std::string number = (value < 0 ? "-" : "") + digits;
        // The zeros also end the string, since the copy brings no terminator. The ranges allow
        // three digits and a sign at most.
        WCHAR text[32] = {};
        std::copy(number.begin(), number.end(), text);
        SetWindowTextW(controls->fields[i].GetHwnd(), text);
        SendMessageW(controls->sliders[i].GetHwnd(), TBM_SETPOS, TRUE, values[i]);
    }
    open = wasOpen;
}

// Can run again at any time while the panel is open, as it works out all places afresh from the
// owner's client area.
void CImageAdjust::Layout()
{
    if (!open || !controls || !controls->owner)
        return;
    Controls& c = *controls;
    RECT client{};
    GetClientRect(c.owner, &client);
    const int width = client.right - client.left;
    const int H = ScaleByDpi(140), field = ScaleByDpi(34), spinW = ScaleByDpi(15), R = ScaleByDpi(20),
              B = ScaleByDpi(85);
    // The enlarged curve has a fixed size in pixels and does not follow the DPI.
    const int curveSize = curve.Enlarged() ? TonalCurve::kViewSize : ScaleByDpi(110);
    ShownPictureHost* host = CurrentShownPictureHost();
    // The panel stands above whatever the host reserves at the bottom of the window.
    client.bottom -= host ? host->PanelBottomInset() : 0;
    const int top = client.bottom - H;
    // The width of one slider, a third of what the other parts leave. Unscaled, with the small
    // curve and a window 1600 wide: 1600 - 328 - 85 - 147 - 110 = 930, so 310 each. In a narrow
    // window it stops at 20, and the parts may then overlap.
    const int W = std::max(20, (width - 328 - B - 3 * (field + spinW) - curveSize) / 3);
    for (int column = 0; column < 3; ++column)
    {
        const int x = 5 + column * (W + field + spinW + 10);
        for (int row = 0; row < 3; ++row)
        {
            // Values run down the columns: red, green and blue stand in the first, temperature,
            // hue and saturation in the second.
            const size_t i = size_t(column * 3 + row);
            // Each value takes two lines of height R, the label above and the slider with its
            // field and spinner below.
            const int y = top + 5 + 2 * row * R;
            MoveWindow(c.labels[i].GetHwnd(), x, y, W, R, TRUE);
            MoveWindow(c.sliders[i].GetHwnd(), x, y + R, W, R, TRUE);
            MoveWindow(c.fields[i].GetHwnd(), x + W, y + R, field, R, TRUE);
            MoveWindow(c.spinners[i], x + W + field, y + R, spinW, R, TRUE);
        }
    }
    const int X = width - B;
    const int buttonH = H / 5;
    // Centres four rows of buttons with three gaps of 4 between them: for H = 140 the block is 4 *
    // 28 + 12 = 124 high and starts 8 below the top.
    int y = top + (H - (4 * buttonH + 12)) / 2;
    MoveWindow(c.buttons[0].GetHwnd(), X - 10, y, B, buttonH, TRUE);
    MoveWindow(c.buttons[1].GetHwnd(), X - 10, y += buttonH + 4, B, buttonH, TRUE);
    y += buttonH + 4;
    // The three icon buttons share one row, each a third of the button width less a gap of 2.
    for (int k = 0; k < 3; ++k)
        MoveWindow(c.buttons[size_t(2 + k)].GetHwnd(), X - 10 + k * (B / 3), y, B / 3 - 2, buttonH, TRUE);
    MoveWindow(c.buttons[5].GetHwnd(), X - 10, y + buttonH + 4, B, buttonH, TRUE);
    const int histogramBottom = client.bottom - H / 5;
    MoveWindow(c.histogram.GetHwnd(), X - 278, histogramBottom - kHistogramHeight, kHistogramWidth, kHistogramHeight, TRUE);
    for (size_t b = 0; b < c.boxes.size(); ++b)
        MoveWindow(c.boxes[b].GetHwnd(), X - 278 + int(b) * 64, histogramBottom, 64, H / 5, TRUE);
    const int curveRight = X - 288;
    // Enlarged, the curve grows upward from the bottom line of the histogram; otherwise it hangs 5
    // below the top of the panel.
    const int curveTop = curve.Enlarged() ? histogramBottom - curveSize : top + 5;
    MoveWindow(curve.GetHwnd(), curveRight - curveSize, curveTop, curveSize, curveSize, TRUE);
    MoveWindow(c.channel.GetHwnd(), curveRight - curveSize, curveTop + curveSize + 5, curveSize, 200, TRUE);
    MoveWindow(c.panel.GetHwnd(), 0, top, width, H, TRUE);
}

// Paints before it returns, so the picture keeps up with a slider while it is dragged. Without a
// parent the host's command window is painted instead.
void CImageAdjust::Repaint(bool erase)
{
    ShownPictureHost* host = CurrentShownPictureHost();
    HWND window = parent ? parent : (host ? host->CommandWindow() : nullptr);
    if (window)
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | (erase ? RDW_ERASE : 0));
}

// A fast run adjusts only the zoomed copy on the screen and leaves the full picture as kept. It
// falls back to the full picture at zoom 1, with a selection, or without a usable screen copy.
// Only a run with fast false is sure to put the adjustment into the picture itself, so Apply needs
// one.
void CImageAdjust::UpdatePreview(bool fast, bool redraw)
{
    if (!open)
        return;
    NImageFile* file = ShownFile();
    if (!file)
        return;
    NImage& shown = file->image;
    // Back to the untouched pixels first, or the values would act on the result of the last
    // preview.
    if (kept.valid)
        shown.CopyFrom(kept);
    ShownPictureHost* host = CurrentShownPictureHost();
    RECT area{};
    const bool partial = ClippedSelection(shown, area);
    // At a zoom other than 1 a fast preview adjusts the screen's copy from its untouched copy.
    NImage* display = fast && !partial && host && host->Zoom() != 1.0f ? host->DisplayCopy() : nullptr;
    // A clean zoomed copy counts only while its size matches the screen's copy, so a change of
    // zoom leads to the full path. Without one, the screen's copy may be taken as clean only if no
    // full preview has adjusted the picture it would be made from.
    if (display && display->valid &&
        (keptZoomed.valid ? keptZoomed.width == display->width && keptZoomed.height == display->height : !displayAdjusted))
    {
        if (!keptZoomed.valid)
            keptZoomed.CopyFrom(*display);
        display->CopyFrom(keptZoomed);
        AdjustImage(*display);
        int* arrays[4] = {};
        for (size_t b = 0; b < 4; ++b)
            arrays[b] = boxes[b] ? histograms[b].data() : nullptr;
        // Null for an unticked box. The maximum is shared, so the curves are drawn to one scale.
        histogramMax = display->ComputeHistograms(arrays[0], arrays[1], arrays[2], arrays[3]);
        DrawHistogram();
        if (redraw)
            Repaint(false);
        return;
    }
    // The picture itself is about to change, which makes both zoomed copies stale. The flag notes
    // that the next screen copy will come from adjusted pixels and must not be kept as a clean
    // one.
    keptZoomed.Destroy();
    if (host)
        host->DropDisplayCopy();
    displayAdjusted = true;
    if (shown.bitCount < 24)
        shown.ConvertBitDepth(24, 0);
    // A selection is cut out, adjusted on its own and copied back, so pixels outside it stay as
    // they were and the histogram counts only the selection.
    NImage part;
    if (partial && area.right > area.left &&
        part.Create(area.right - area.left, area.bottom - area.top, shown.bitCount, 0))
        CopyRect(shown, area.left, area.top, part, 0, 0, part.width, part.height);
    if (partial && !part.valid)
        return; // nothing of the selection lies on the picture
    NImage& target = partial ? part : shown;
    AdjustImage(target);
    int* arrays[4] = {};
    for (size_t b = 0; b < 4; ++b)
        arrays[b] = boxes[b] ? histograms[b].data() : nullptr;
    histogramMax = target.ComputeHistograms(arrays[0], arrays[1], arrays[2], arrays[3]);
    DrawHistogram();
    if (partial)
        CopyRect(part, 0, 0, shown, area.left, area.top, part.width, part.height);
    if (redraw)
        Repaint(false);
}

// Puts the untouched picture back but keeps the copy, so the panel can go on previewing. Clearing
// the flag lets the next screen copy, made from clean pixels, serve fast previews again.
void CImageAdjust::ResetPreview()
{
    if (!open)
        return;
    NImageFile* file = ShownFile();
    if (file && kept.valid)
        file->image.CopyFrom(kept);
    keptZoomed.Destroy();
    displayAdjusted = false;
    if (ShownPictureHost* host = CurrentShownPictureHost())
        host->DropDisplayCopy();
}

void CImageAdjust::DrawHistogram()
{
    if (!histogramPicture.Create(kHistogramWidth, kHistogramHeight, 24, RGB(32, 32, 32)))
        return;
    if (look.histogramBack.valid)
        look.histogramBack.StretchBlit(histogramPicture.dc, 0, 0, kHistogramWidth, kHistogramHeight, SRCCOPY);
    HDC dc = histogramPicture.dc;
    // The luma histogram is filled only when no colour is ticked, as it would cover the colours.
    // Its outline is drawn in either case.
    const bool anyColour = boxes[0] || boxes[1] || boxes[2];
    for (size_t b = 0; b < 4; ++b)
        if (b < 3 ? boxes[b] : (!anyColour && boxes[3]))
            FillPolygon(histogramPicture, HistogramPolygon(histograms[b], histogramMax, 2, 108, 106), look.channels[b],
                        look.fillAlpha);
    for (size_t b = 0; b < 4; ++b)
    {
        if (!boxes[b])
            continue;
        HPEN pen = CreatePen(PS_SOLID, 1, look.channels[b]);
        HGDIOBJ old = SelectObject(dc, pen);
        const std::vector<POINT> p = HistogramPolygon(histograms[b], histogramMax, 2, 108, 106);
        // Starts after the first corner and stops before the last, so only the 256 heights are
        // stroked and not the sides down to the bottom line.
        Polyline(dc, p.data() + 1, 256);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    if (controls && controls->owner)
    {
        // The bitmap still belongs to histogramPicture, which has to keep it while the control
        // shows it.
        SendMessageW(controls->histogram.GetHwnd(), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(histogramPicture.bitmap));
        InvalidateRect(controls->histogram.GetHwnd(), nullptr, FALSE);
    }
}

void CImageAdjust::DrawCurveHistogram(HDC dc) const
{
    // Red, green and blue of their own channel; luma for L and A.
    const size_t which = curveChannel >= 2 ? size_t(curveChannel - 2) : 3;
    // Uses the luma colour for each channel; only the counts change with the choice.
    HBRUSH brush = CreateSolidBrush(look.channels[3]);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    // Columns 12 to 267 above a bottom line at 268, up to 138 high, on the same scale as the
    // panel's own histogram.
    const std::vector<POINT> p = HistogramPolygon(histograms[which], histogramMax, 12, 268, 138);
    Polygon(dc, p.data(), int(p.size()));
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
}

HWND CImageAdjust::SliderWindow(Value value) const
{
    return controls && value >= 0 && value < kValueCount ? const_cast<NTrackbar&>(controls->sliders[size_t(value)]).GetHwnd()
                                                         : nullptr;
}

// Changes only the stored tick. The check box is not updated here, and the histogram follows with
// the next preview.
void CImageAdjust::SetHistogramBox(int box, bool ticked)
{
    if (box >= 0 && box < 4)
        boxes[size_t(box)] = ticked;
}

void CImageAdjust::Apply()
{
    if (!open)
        return;
    ShownPictureHost* host = CurrentShownPictureHost();
    NImageFile* file = ShownFile();
    if (host && file && kept.valid)
    {
        NUndoHistory& history = host->History();
        // The untouched picture goes into the history before the adjusted one, so that undo has a
        // state to return to.
        history.AddFirstStep(kept, host->Objects());
        keptZoomed.Destroy();
        // Fast previews may have changed only the screen's copy, so the full picture is adjusted
        // now. No redraw, since the host refreshes below.
        UpdatePreview(false, false);
        history.AddStep(file->image, host->Objects());
        // An invalid kept marks the edit as settled. Otherwise Close would take it for an
        // abandoned preview and put the old picture back.
        kept.Destroy();
        host->RefreshAfterEdit(false);
    }
    kept.Destroy();
    AcceleratorsEnabled = 1;
    // The posted command is handled only after this call and the button click behind it have
    // returned, so the button is not destroyed in the middle of its own message.
    if (parent)
        PostMessageW(parent, WM_COMMAND, 40751, 0);
    else
        Close();
}

void CImageAdjust::Cancel()
{
    if (!open)
        return;
    ResetValues();
    // Needs kept, so it must run before the copy is destroyed. With kept gone, Close has nothing
    // left to put back.
    ResetPreview();
    kept.Destroy();
    Repaint(true);
    AcceleratorsEnabled = 1;
    if (parent)
        PostMessageW(parent, WM_COMMAND, 40751, 0);
    else
        Close();
}

void CImageAdjust::Close()
{
    if (!open)
        return;
    // A preview neither applied nor cancelled would stay in the picture without an undo step.
    if (kept.valid)
    {
        // Runs while open is still true, because ResetPreview does nothing on a closed panel.
        ResetPreview();
        Repaint(false);
    }
    // Cleared before the windows go, so messages sent while they are destroyed find the handlers
    // idle.
    open = false;
    kept.Destroy();
    keptZoomed.Destroy();
    displayAdjusted = false;
    if (controls)
    {
        Controls& c = *controls;
        for (int v = 0; v < kValueCount; ++v)
        {
            const size_t i = size_t(v);
            c.sliders[i].Destroy();
            c.fields[i].Destroy();
            c.labels[i].Destroy();
            if (c.spinners[i])
                DestroyWindow(c.spinners[i]);
        }
        for (NCheckBox& b : c.boxes)
            b.Destroy();
        for (NButton& b : c.buttons)
            b.Destroy();
        c.channel.Destroy();
        c.histogram.Destroy();
        c.panel.Destroy();
        curve.Destroy();
        // The windows are gone by now, so the fonts they used can be deleted with the rest.
        controls.reset();
    }
    // Reports the same height as Open did. It depends on parent, which is therefore cleared only
    // afterwards.
    if (ShownPictureHost* host = CurrentShownPictureHost())
        host->AdjustPanelClosed(parent ? ScaleByDpi(140) : 0);
    AcceleratorsEnabled = 1;
    parent = nullptr;
}

void CImageAdjust::OnHScroll(void* slider, int)
{
    if (!open || !controls || !controls->owner)
        return;
    bool ours = false;
    // The owner may have other scroll sources, so a message counts only if it comes from one of
    // the nine sliders.
    for (NTrackbar& s : controls->sliders)
        ours = ours || s.GetHwnd() == static_cast<HWND>(slider);
    if (!ours)
        return;
    // Reads all the sliders instead of finding the moved one, then brings the fields into line
    // before the preview.
    for (int v = 0; v < kValueCount; ++v)
        SetValue(Value(v), int(SendMessageW(controls->sliders[size_t(v)].GetHwnd(), TBM_GETPOS, 0, 0)));
    ValuesToControls();
    UpdatePreview(true, true);
}

// True when the control is one of the panel's fields and the change was dealt with.
bool CImageAdjust::OnEditChange(HWND control)
{
    if (!open || !controls)
        return false;
    for (int v = 0; v < kValueCount; ++v)
        if (controls->fields[size_t(v)].GetHwnd() == control)
        {
            WCHAR text[350] = {};
            GetWindowTextW(control, text, 350);
            // The value is held to its range, but the text stays as typed. Rewriting it here would
            // disturb the user in the middle of a number, for instance after a lone minus.
            values[size_t(v)] = ValueFromText(text, Value(v));
            // Closed for the moment, so that moving the sliders cannot come back as a change of
            // its own.
            open = false;
            for (int k = 0; k < kValueCount; ++k)
                SendMessageW(controls->sliders[size_t(k)].GetHwnd(), TBM_SETPOS, TRUE, values[size_t(k)]);
            open = true;
            UpdatePreview(true, true);
            return true;
        }
    return false;
}

bool CImageAdjust::OnControlNotify(HWND control)
{
    if (!open || !controls || controls->channel.GetHwnd() != control)
        return false;
    SetCurveChannel(int(SendMessageW(control, CB_GETCURSEL, 0, 0)));
    UpdatePreview(true, true);
    // Invalidated after the preview, so that a repaint finds the new counts.
    if (curve.GetHwnd())
        InvalidateRect(curve.GetHwnd(), nullptr, FALSE);
    return true;
}

// True when the control is one of the panel's boxes or buttons. A box only changes which
// histograms are counted and drawn, yet it takes the same preview path.
bool CImageAdjust::OnButton(HWND control)
{
    if (!open || !controls || !control)
        return false;
    Controls& c = *controls;
    for (size_t b = 0; b < c.boxes.size(); ++b)
        if (c.boxes[b].GetHwnd() == control)
        {
            boxes[b] = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
            UpdatePreview(true, true);
            return true;
        }
    NRegistry registry(HKEY_CURRENT_USER);
    if (control == c.buttons[0].GetHwnd())
        Apply();
    else if (control == c.buttons[1].GetHwnd())
        Cancel();
    else if (control == c.buttons[2].GetHwnd())
    {
        // Starts over without closing: the kept picture stays, and the preview shows it with
        // neutral values.
        ResetValues();
        ValuesToControls();
        UpdatePreview(true, true);
    }
    else if (control == c.buttons[3].GetHwnd())
        SavePreset(registry);
    else if (control == c.buttons[4].GetHwnd())
        LoadPreset(registry);
    else if (control == c.buttons[5].GetHwnd())
    {
        if (ShownPictureHost* host = CurrentShownPictureHost())
            host->OpenHelpTopic(kHelpTopic);
    }
    else
        return false;
    return true;
}

// There is one preset, and each save writes over the last. Points left from a longer earlier curve
// stay in the registry, but the stored count keeps LoadPreset from reading them.
void CImageAdjust::SavePreset(NRegistry& registry) const
{
    for (int v = 0; v < kValueCount; ++v)
        registry.WriteInt(kSettingsKeyPath, kPresetNames[v], values[size_t(v)]);
    const std::vector<TonalCurve::Point>& points = curve.Points();
    registry.WriteInt(kSettingsKeyPath, u"Points", int(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
    {
        // Point 0 is stored as Point0X and Point0Y. The names are plain ASCII, so widening them
        // character by character is enough; LoadPreset must build them the same way.
        const std::string x = "Point" + std::to_string(i) + "X", y = "Point" + std::to_string(i) + "Y";
        registry.WriteInt(kSettingsKeyPath, std::u16string(x.begin(), x.end()).c_str(), points[i].x);
        registry.WriteInt(kSettingsKeyPath, std::u16string(y.begin(), y.end()).c_str(), points[i].y);
    }
}

void CImageAdjust::LoadPreset(NRegistry& registry)
{
    // Begins from neutral, so a preset without points ends with the reset curve and not with the
    // current one.
    ResetValues();
    // A preset is outside input: every value is held to its range, the points to the plot area.
    for (int v = 0; v < kValueCount; ++v)
    {
        // A gamma missing from the preset becomes 120 and not the neutral 100; any other missing
        // value becomes 0. The default is set again after a failed read, so nothing depends on
        // what the call left in stored.
        int stored = v == kGamma ? 120 : 0;
        if (!registry.ReadDword(kSettingsKeyPath, kPresetNames[v], stored))
            stored = v == kGamma ? 120 : 0;
        SetValue(Value(v), stored);
    }
    int count = 0;
    if (!registry.ReadDword(kSettingsKeyPath, u"Points", count))
        count = 0;
    if (count > 0)
    {
        std::vector<TonalCurve::Point> points;
        // The stored count is capped, so a damaged entry cannot make the loop read an endless
        // list.
        const int n = std::min<int>(count, int(TonalCurve::kMaxPoints));
        for (int i = 0; i < n; ++i)
        {
            const std::string x = "Point" + std::to_string(i) + "X", y = "Point" + std::to_string(i) + "Y";
            int px = 0, py = 0;
            if (!registry.ReadDword(kSettingsKeyPath, std::u16string(x.begin(), x.end()).c_str(), px))
                px = 0;
            if (!registry.ReadDword(kSettingsKeyPath, std::u16string(y.begin(), y.end()).c_str(), py))
                py = 0;
            points.push_back({px, py});
        }
        curve.SetPoints(std::move(points));
    }
    // The values were set without touching the controls, so fields and sliders are filled first
    // and the preview follows once for the whole preset.
    ValuesToControls();
    UpdatePreview(true, true);
    Layout();
}
