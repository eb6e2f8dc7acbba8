// Writes the default skin "Default" into a folder: its INI file with every colour and integer key
// the program reads, and every picture, drawn here at 96 DPI with the program's own image code.
// Run by the build; nothing of the skin is kept as a binary in the sources.
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFilePNG.h"
#include "ui/SkinKeys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>
#include <string>

namespace
{
// The palette: a dark slate interface with a teal accent.
constexpr COLORREF kBackDeep = RGB(0x1B, 0x1F, 0x26);
constexpr COLORREF kBack = RGB(0x24, 0x29, 0x31);
constexpr COLORREF kBackRaised = RGB(0x2E, 0x34, 0x3D);
constexpr COLORREF kBorder = RGB(0x42, 0x4A, 0x55);
constexpr COLORREF kText = RGB(0xE4, 0xE8, 0xEE);
constexpr COLORREF kTextDim = RGB(0x9A, 0xA3, 0xAF);
constexpr COLORREF kTextDisabled = RGB(0x6A, 0x72, 0x7D);
constexpr COLORREF kAccent = RGB(0x2F, 0xB5, 0xA8);
constexpr COLORREF kAccentLight = RGB(0x7F, 0xE0, 0xD4);
constexpr COLORREF kShadow = RGB(0x05, 0x06, 0x08);

bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

COLORREF ColourFor(const std::string& key)
{
    if (Has(key, "HistoRed"))
        return RGB(0xE0, 0x55, 0x55);
    if (Has(key, "HistoGrn"))
        return RGB(0x55, 0xC0, 0x6A);
    if (Has(key, "HistoBlu"))
        return RGB(0x55, 0x8A, 0xE0);
    if (Has(key, "HistoLight"))
        return RGB(0xC8, 0xCC, 0xD2);
    if (Has(key, "Shadow"))
        return kShadow;
    if (Has(key, "Disabled") || Has(key, "Grayed") || Has(key, "Hidden"))
        return kTextDisabled;
    if (Has(key, "HyperLink"))
        return Has(key, "Visited") ? RGB(0x9E, 0x8C, 0xE8) : kAccentLight;
    if (Has(key, "Text") || Has(key, "Front") || Has(key, "Title") || Has(key, "Filename") || Has(key, "Info"))
    {
        if (Has(key, "Hilight") || Has(key, "Hover") || Has(key, "Selected") || Has(key, "Checked") ||
            Has(key, "Current"))
            return Has(key, "Back") ? kAccent : kAccentLight;
        if (Has(key, "Small") || Has(key, "2") || Has(key, "Item") || Has(key, "Sub"))
            return Has(key, "Back") ? kBackRaised : kTextDim;
        if (Has(key, "Back"))
            return kBackRaised;
        return kText;
    }
    if (Has(key, "Selected") || Has(key, "Hover") || Has(key, "Current") || Has(key, "Focused") ||
        Has(key, "Progessbar") || Has(key, "Bar") || Has(key, "PtSelected") || Has(key, "CurPos") || Has(key, "On") ||
        Has(key, "Click"))
        return Has(key, "Border") ? kAccentLight : kAccent;
    if (Has(key, "Border") || Has(key, "Seperator") || Has(key, "Separator") || Has(key, "Line"))
        return kBorder;
    if (Has(key, "End") || Has(key, "Right") || Has(key, "2") || Has(key, "Deep") || Has(key, "Darken"))
        return kBackDeep;
    if (Has(key, "Start") || Has(key, "Left") || Has(key, "Head") || Has(key, "Element") || Has(key, "Pt"))
        return kBackRaised;
    return kBack;
}

int IntegerFor(const std::string& key)
{
    if (Has(key, "FontSize") || Has(key, "TitleBarTitleFontSize"))
        return Has(key, "MainTabCtrl") || Has(key, "TitleBar") ? 10 : 9;
    if (Has(key, "Weight"))
        return Has(key, "H1") ? 700 : Has(key, "H2") ? 600 : 400;
    if (Has(key, "FontSelectedBold") || Has(key, "FontHoverBold"))
        return 1;
    if (Has(key, "Bold") || Has(key, "Italic") || Has(key, "Underline"))
        return 0;
    if (Has(key, "ShadowStyle") || Has(key, "TextAlign"))
        return 0;
    if (Has(key, "DescTextTitleStyle"))
        return 1;
    if (Has(key, "Rounding"))
        return 4;
    if (Has(key, "Alpha") || Has(key, "Trans"))
        return Has(key, "Darken") ? 96 : 160;
    if (Has(key, "FadeInStep") || Has(key, "FadeOutStep"))
        return 32;
    if (Has(key, "UseImage"))
        return 1;
    if (key == "cxButtonBrowser" || key == "cyButtonBrowser" || key == "cxToolBarButton" ||
        key == "cyToolBarButton")
        return 32;
    if (Has(key, "PlayerButton"))
        return 28;
    if (Has(key, "PlayerImage") || Has(key, "cxImage") || Has(key, "cyImage"))
        return 16;
    if (key == "ModernMenuItemHeight")
        return 26;
    if (key == "ModernMenuMaxWidth")
        return 320;
    if (Has(key, "TopLevelHeight"))
        return Has(key, "Border") ? 4 : 30;
    if (key == "PreviewWidth")
        return 160;
    if (key == "IntroWindowBorder")
        return 12;
    if (key == "IntroWindowTextLineHeight")
        return 20;
    if (Has(key, "IntroWindowTextPos"))
        return 24;
    return 16;
}

std::string Narrow(const WCHAR* text)
{
    std::string s;
    for (; *text; ++text)
        s += static_cast<char>(*text);
    return s;
}

COLORREF Mix(COLORREF a, COLORREF b, int level) // level 0..255 from a to b
{
    auto m = [&](int x, int y) { return x + (y - x) * level / 255; };
    return RGB(m(GetRValue(a), GetRValue(b)), m(GetGValue(a), GetGValue(b)), m(GetBValue(a), GetBValue(b)));
}

void Gradient(NImage& image, COLORREF top, COLORREF bottom)
{
    for (int y = 0; y < image.height; ++y)
        image.FillRect(0, y, image.width, 1, Mix(top, bottom, image.height > 1 ? y * 255 / (image.height - 1) : 0));
}

// A framed cell: raised face and a one-pixel border, in the state's colours.
void Cell(NImage& image, int x, int y, int w, int h, COLORREF face, COLORREF border)
{
    image.FillRect(x, y, w, h, border);
    if (w > 2 && h > 2)
        image.FillRect(x + 1, y + 1, w - 2, h - 2, face);
}

// The state colours of strips, row by row: default, hot, pressed, disabled, focus.
const COLORREF kFaces[] = {kBackRaised, Mix(kBackRaised, kAccent, 90), kAccent, kBack, Mix(kBackRaised, kAccent, 50)};
const COLORREF kBorders[] = {kBorder, kAccent, kAccentLight, kBackRaised, kAccentLight};

struct Geometry
{
    int width, height, columns, rows;
};

Geometry GeometryOf(const std::string& name)
{
    if (name == "Button" || name == "ModernTitleBarXButton")
        return {24, 120, 1, 5};
    if (name == "ButtonIcons")
        return {16 * 24, 16, 24, 1};
    if (name == "CheckBox" || name == "SwitchBox")
        return name == "CheckBox" ? Geometry{48, 16, 3, 1} : Geometry{96, 16, 3, 1};
    if (name == "RadioItem")
        return {32, 16, 2, 1};
    if (name == "Player")
        return {16 * 10, 16 * 4, 10, 4};
    if (name == "SlideShowControls")
        return {11 * 24, 4 * 24, 11, 4};
    if (name == "Groupbox")
        return {16, 16, 1, 1};
    if (name == "TrackBar")
        return {40, 6, 1, 1};
    if (name == "TrackBarThumb")
        return {10, 18, 1, 1};
    if (name == "PointingArrow")
        return {4 * 32, 2 * 32, 4, 2};
    if (name == "ObjectStyle")
        return {16, 64, 1, 4};
    if (name == "TitleBarCloseButton")
        return {3 * 16, 3 * 16, 3, 3};
    if (name == "WizardProgressBar")
        return {200, 24, 1, 2};
    if (name == "DialogFancyBorder")
        return {105, 105, 3, 3};
    // The main tab control: one icon per tab, the tab strip's normal, hot and disabled columns,
    // and the selected tab a little wider than a column.
    if (name == "MainTabCtrl")
        return {5 * 16, 16, 5, 1};
    if (name == "MainTabCtrlTabs")
        return {3 * 32, 32, 3, 1};
    if (name == "MainTabCtrlTabsActiveTab")
        return {40, 32, 1, 1};
    if (Has(name, "MainToolBar") || (Has(name, "Menu") && (Has(name, "Hot") || Has(name, "Cold") || Has(name, "Disabled"))))
        return {16 * 32, 16, 32, 1};
    if (Has(name, "Header") || Has(name, "Background") || Has(name, "Back") || name == "IntroWndBack")
        return {320, 48, 1, 1};
    if (Has(name, "Logo"))
        return {96, 24, 1, 1};
    return {16, 16, 1, 1};
}

bool WritePng(const std::string& folder, const std::string& name)
{
    const Geometry g = GeometryOf(name);
    NImage image(g.width, g.height, 32, kBack);
    const int cw = g.width / g.columns, ch = g.height / g.rows;
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c)
        {
            // The strip's third column is the disabled state; the selected tab is the focus state.
            int state = g.rows > 1 ? r % 5 : c % 5;
            if (name == "MainTabCtrlTabs" && c == 2)
                state = 3;
            else if (name == "MainTabCtrlTabsActiveTab")
                state = 4;
            Cell(image, c * cw, r * ch, cw, ch, kFaces[state], kBorders[state]);
            // A mark in the middle of icon cells, so that strips are told apart.
            if (cw >= 12 && ch >= 12 && (g.columns > 1 || g.rows > 1))
                image.FillRect(c * cw + cw / 2 - 2, r * ch + ch / 2 - 2, 4, 4, state == 2 ? kText : kAccentLight);
        }
    // Opaque everywhere: each pixel's alpha byte set to 255.
    for (int y = 0; y < image.height; ++y)
    {
        BYTE* row = image.Row(y);
        for (int x = 0; x < image.width; ++x)
            row[x * 4 + 3] = 255;
    }
    const std::string path = folder + "/Default" + name + ".png";
    const std::u16string wide(path.begin(), path.end());
    return SaveImageFile(&image, wide.c_str(), kFileTypePNG, nullptr) == 0;
}

bool WriteJpeg(const std::string& folder, const std::string& name)
{
    const bool band = Has(name, "Header") || Has(name, "Footer") || Has(name, "Commands");
    NImage image(band ? 800 : 640, band ? 64 : 480, 24, kBack);
    Gradient(image, kBackRaised, kBackDeep);
    // A thin accent line along the top of every background.
    image.FillRect(0, image.height - 2, image.width, 2, kAccent);
    const std::string path = folder + "/Default" + name + ".jpg";
    const std::u16string wide(path.begin(), path.end());
    return SaveImageFile(&image, wide.c_str(), kFileTypeJPG, nullptr) == 0;
}

// Pictures of the standard controls: push buttons, their icons, check boxes, switches, radio
// items, group boxes, track bars, the combo-box arrow and the title bar's close button. 32-bit
// with transparent surroundings, cells as the skinned drawing takes them.
namespace controls
{
void Put(NImage& image, int x, int y, COLORREF c, int alpha = 255)
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return;
    BYTE* p = image.Row(image.height - 1 - y) + x * 4;
    p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c), p[3] = static_cast<BYTE>(alpha);
}

void Box(NImage& image, int x, int y, int w, int h, COLORREF c, int alpha = 255)
{
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            Put(image, i, j, c, alpha);
}

// A face with a one-pixel border and cut corners.
void RoundCell(NImage& image, int x, int y, int w, int h, COLORREF face, COLORREF border)
{
    Box(image, x + 1, y, w - 2, h, border);
    Box(image, x, y + 1, w, h - 2, border);
    Box(image, x + 1, y + 1, w - 2, h - 2, face);
}

void Disc(NImage& image, int cx2, int cy2, int r2, COLORREF c, int x0, int y0, int size, int alpha = 255)
{
    // Centre and radius in half pixels.
    for (int y = y0; y < y0 + size; ++y)
        for (int x = x0; x < x0 + size; ++x)
        {
            const int dx = 2 * x + 1 - cx2, dy = 2 * y + 1 - cy2;
            if (dx * dx + dy * dy <= r2 * r2)
                Put(image, x, y, c, alpha);
        }
}

void Check(NImage& image, int x, int y, COLORREF c)
{
    for (int i = 0; i < 4; ++i)
        Box(image, x + 3 + i, y + 7 + i, 2, 2, c);
    for (int i = 0; i < 6; ++i)
        Box(image, x + 7 + i, y + 9 - i, 2, 2, c);
}

void Cross(NImage& image, int x, int y, COLORREF c)
{
    for (int i = 0; i < 9; ++i)
    {
        Box(image, x + 3 + i, y + 3 + i, 2, 2, c);
        Box(image, x + 11 - i, y + 3 + i, 2, 2, c);
    }
}

bool IsControlPicture(const std::string& name)
{
    for (const char* n : {"Button", "ButtonIcons", "CheckBox", "SwitchBox", "RadioItem", "Groupbox", "TrackBar",
                          "TrackBarThumb", "ComboBoxDropDown", "ModernTitleBarXButton"})
        if (name == n)
            return true;
    return false;
}

bool Write(const std::string& folder, const std::string& name)
{
    const Geometry g = GeometryOf(name);
    NImage image(g.width, g.height, 32, 0);
    Box(image, 0, 0, g.width, g.height, 0, 0);
    if (name == "Button" || name == "ModernTitleBarXButton")
    {
        // Rows: normal, hot, disabled, default or focus, hot and pressed.
        const COLORREF faces[] = {kBackRaised, Mix(kBackRaised, kAccent, 70), kBack, kBackRaised, kAccent};
        const COLORREF borders[] = {kBorder, kAccent, kBackRaised, kAccentLight, kAccentLight};
        for (int r = 0; r < 5; ++r)
            RoundCell(image, 0, r * 24, 24, 24, faces[r], borders[r]);
    }
    else if (name == "ButtonIcons")
    {
        for (int i = 0; i < g.columns; ++i)
        {
            const int x = i * 16;
            if (i == 0)
                Check(image, x, 0, kAccentLight);
            else if (i == 1)
                Cross(image, x, 0, RGB(0xE0, 0x60, 0x60));
            else if (i == 5)
            {
                Disc(image, 2 * x + 16, 16, 12, RGB(0xE0, 0x60, 0x60), x, 0, 16);
                Disc(image, 2 * x + 16, 16, 8, 0, x, 0, 16, 0);
                Box(image, x + 4, 7, 8, 2, RGB(0xE0, 0x60, 0x60));
            }
            else
                RoundCell(image, x + 3, 3, 10, 10, Mix(kAccent, kText, (i * 37) % 200), kAccentLight);
        }
    }
    else if (name == "CheckBox")
    {
        for (int i = 0; i < 3; ++i)
        {
            RoundCell(image, i * 16 + 1, 1, 14, 14, i == 1 ? kAccent : kBackDeep, i == 1 ? kAccentLight : kBorder);
            if (i == 1)
                Check(image, i * 16, 0, kText);
            if (i == 2)
                Box(image, i * 16 + 4, 7, 8, 2, kAccentLight);
        }
    }
    else if (name == "SwitchBox")
    {
        for (int i = 0; i < 3; ++i)
        {
            const int x = i * 32;
            const bool on = i == 1;
            RoundCell(image, x + 2, 2, 28, 12, on ? kAccent : kBackDeep, on ? kAccentLight : kBorder);
            Disc(image, 2 * (x + (on ? 22 : 10)), 16, 10, on ? kText : kTextDim, x, 0, 32);
        }
    }
    else if (name == "RadioItem")
    {
        for (int i = 0; i < 2; ++i)
        {
            Disc(image, 2 * (i * 16) + 16, 16, 14, i == 1 ? kAccentLight : kBorder, i * 16, 0, 16);
            Disc(image, 2 * (i * 16) + 16, 16, 12, kBackDeep, i * 16, 0, 16);
            if (i == 1)
                Disc(image, 2 * (i * 16) + 16, 16, 6, kAccentLight, i * 16, 0, 16);
        }
    }
    else if (name == "Groupbox")
    {
        Box(image, 1, 1, 14, 1, kBorder);
        Box(image, 1, 14, 14, 1, kBorder);
        Box(image, 1, 1, 1, 14, kBorder);
        Box(image, 14, 1, 1, 14, kBorder);
    }
    else if (name == "TrackBar")
        RoundCell(image, 0, 0, g.width, g.height, kBackDeep, kBorder);
    else if (name == "TrackBarThumb")
        RoundCell(image, 0, 0, g.width, g.height, kAccent, kAccentLight);
    else if (name == "ComboBoxDropDown")
    {
        for (int i = 0; i < 4; ++i)
            Box(image, 4 + i, 6 + i, 8 - 2 * i, 1, kText);
    }
    const std::string path = folder + "/Default" + name + ".png";
    const std::u16string wide(path.begin(), path.end());
    return SaveImageFile(&image, wide.c_str(), kFileTypePNG, nullptr) == 0;
}
} // namespace controls

// Busy indicators and pop-ups: the progress animation as an animated PNG (a dot running round a ring),
// the finished pictures, the introduction bubble's background and the notification symbols, on
// transparent ground where they float over other windows.
void Dot(NImage& image, int cx, int cy, int radius, COLORREF colour)
{
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x)
            if (x * x + y * y <= radius * radius && cx + x >= 0 && cy + y >= 0 && cx + x < image.width &&
                cy + y < image.height)
            {
                image.FillRect(cx + x, cy + y, 1, 1, colour);
                image.Row(image.height - 1 - (cy + y))[(cx + x) * 4 + 3] = 255;
            }
}

NImage* TransparentPicture(int width, int height)
{
    auto* image = new NImage(width, height, 32, 0);
    image->FillChannel(4, 0);
    return image;
}

bool SavePicture(const std::string& folder, const std::string& name, NImage& image)
{
    const std::string path = folder + "/Default" + name + ".png";
    const std::u16string wide(path.begin(), path.end());
    return SaveImageFile(&image, wide.c_str(), kFileTypePNG, nullptr) == 0;
}

bool WriteBusyAndPopupPictures(const std::string& folder)
{
    constexpr int kFrames = 12, kSide = 48;
    std::vector<NImage*> frames;
    for (int f = 0; f < kFrames; ++f)
    {
        NImage* frame = TransparentPicture(kSide, kSide);
        for (int d = 0; d < kFrames; ++d)
        {
            const double angle = 2 * 3.14159265358979 * d / kFrames;
            const int x = kSide / 2 + static_cast<int>(std::lround(17 * std::sin(angle)));
            const int y = kSide / 2 - static_cast<int>(std::lround(17 * std::cos(angle)));
            Dot(*frame, x, y, d == f ? 4 : 3, d == f ? kAccentLight : kBorder);
        }
        frames.push_back(frame);
    }
    const std::string path = folder + "/DefaultWizardWorking.png";
    const std::u16string wide(path.begin(), path.end());
    NImageFilePNG writer;
    bool ok = writer.BeginMultiPage(wide.c_str(), frames[0]) == 0;
    for (NImage* frame : frames)
    {
        writer.writeFrameDelay = 80;
        ok = ok && writer.AddPage(frame) == 0;
    }
    ok = writer.EndMultiPage() == 0 && ok;
    for (NImage* frame : frames)
        delete frame;

    auto symbol = [&](const std::string& name, int side, COLORREF colour, COLORREF mark) {
        std::unique_ptr<NImage> image(TransparentPicture(side, side));
        Dot(*image, side / 2, side / 2, side / 2 - 2, colour);
        Dot(*image, side / 2, side / 2, side / 6, mark);
        return SavePicture(folder, name, *image);
    };
    ok = ok && symbol("WizardFinished", kSide, kAccent, kText);
    ok = ok && symbol("WizardFinishedError", kSide, RGB(0xD0, 0x45, 0x45), kText);
    for (const char* name : {"NotifyOK", "NotifyCopy", "NotifyDelete", "NotifyVideoPause"})
        ok = ok && symbol(name, 64, std::string(name) == "NotifyDelete" ? RGB(0xD0, 0x45, 0x45) : kAccent, kText);

    NImage bubble(480, 320, 32, kBorder);
    bubble.FillRect(1, 1, 478, 318, kBackRaised);
    bubble.FillChannel(4, 255);
    ok = ok && SavePicture(folder, "IntroWndBack", bubble);
    return ok;
}

// The caption strips of the settings dialog and the wizard: a band wider than either strip at any
// DPI the pictures are scaled to, and a small emblem on transparent ground that leaves the texts
// beside it uncovered.
NImage* CaptionEmblem(int side, int rightMargin)
{
    NImage* emblem = TransparentPicture(side + rightMargin, side);
    const int centre = side / 2;
    Dot(*emblem, centre, centre, side * 17 / 40, kBorder);
    Dot(*emblem, centre, centre, side * 15 / 40, kAccent);
    Dot(*emblem, centre, centre, side * 8 / 40, kBackRaised);
    Dot(*emblem, centre, centre, side * 4 / 40, kAccentLight);
    return emblem;
}

bool WriteCaptionBand(const std::string& folder, const std::string& name)
{
    NImage band(1280, 64, 24, kBack);
    Gradient(band, kBackRaised, kBackDeep);
    band.FillRect(0, band.height - 2, band.width, 2, kAccent);
    const std::string path = folder + "/Default" + name + ".jpg";
    const std::u16string wide(path.begin(), path.end());
    return SaveImageFile(&band, wide.c_str(), kFileTypeJPG, nullptr) == 0;
}

// The settings emblem lies at the strip's left, the title centred over the page area.
bool WriteSettingsPictures(const std::string& folder)
{
    std::unique_ptr<NImage> emblem(CaptionEmblem(40, 0));
    return SavePicture(folder, "SettingsHeader", *emblem) && WriteCaptionBand(folder, "SettingsHeaderBack");
}

// The wizard's emblem lies at the strip's right end, vertically centred, with the title and the
// subtitle at the left; it stays lower than the strip. The strip reaches a little past the
// dialog's right edge, so the emblem keeps a transparent margin there to show whole.
bool WriteWizardPictures(const std::string& folder)
{
    std::unique_ptr<NImage> emblem(CaptionEmblem(36, 6));
    return SavePicture(folder, "WizardHeader", *emblem) && WriteCaptionBand(folder, "WizardHeaderBack");
}

// Fancy dialogs: a semi-transparent rounded frame, nine-sliced around the panel with 35-pixel corners,
// and the tip of a speech bubble above it, its base on the frame's top edge.
namespace fancy
{
constexpr int kCorner = 35;
constexpr int kInset = 3;
constexpr int kRadius = 14;
constexpr int kFillAlpha = 215;

// Distance of the pixel centre outside the rounded rectangle (negative inside).
double OutsideRounded(double x, double y, double left, double top, double right, double bottom, double radius)
{
    const double cx = std::clamp(x, left + radius, right - radius), cy = std::clamp(y, top + radius, bottom - radius);
    return std::hypot(x - cx, y - cy) - radius;
}

// Lays the colour at coverage x alpha over the pixel (straight alpha).
void Over(NImage& image, int x, int y, COLORREF c, double coverage, int alpha)
{
    const double a = std::clamp(coverage, 0.0, 1.0) * alpha / 255.0;
    if (a <= 0)
        return;
    BYTE* p = image.Row(image.height - 1 - y) + x * 4;
    const double below = p[3] / 255.0 * (1 - a), out = a + below;
    const BYTE source[3] = {GetBValue(c), GetGValue(c), GetRValue(c)};
    for (int i = 0; i < 3; ++i)
        p[i] = static_cast<BYTE>(std::lround((source[i] * a + p[i] * below) / out));
    p[3] = static_cast<BYTE>(std::lround(out * 255));
}

bool WriteBorder(const std::string& folder)
{
    const int side = 3 * kCorner;
    std::unique_ptr<NImage> image(TransparentPicture(side, side));
    const double l = kInset, t = kInset, r = side - kInset, b = side - kInset;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const double d = OutsideRounded(x + 0.5, y + 0.5, l, t, r, b, kRadius);
            Over(*image, x, y, kShadow, (kInset - d) / kInset, 90); // a soft shadow round the frame
            // The top band, where the title lies, a shade lighter than the sides.
            const COLORREF face = y < kCorner ? Mix(kBackDeep, kBackRaised, 160) : kBackDeep;
            Over(*image, x, y, face, 0.5 - d, kFillAlpha);
            Over(*image, x, y, kAccent, 1.0 - std::abs(d + 1.0), 255); // the outline
        }
    return SavePicture(folder, "DialogFancyBorder", *image);
}

bool WritePointer(const std::string& folder)
{
    constexpr int kWidth = 34, kTip = 16, kHeight = kTip + kCorner;
    std::unique_ptr<NImage> image(TransparentPicture(kWidth, kHeight));
    // The base lies a pixel into the frame's top edge so that no seam shows between them.
    const double apexX = kWidth / 2.0, apexY = 1.0, baseY = kTip + kInset + 1.0, half = kWidth / 2.0 - 1.0;
    for (int y = 0; y < static_cast<int>(baseY); ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const double px = x + 0.5, py = y + 0.5;
            const double d = std::abs(px - apexX) - half * (py - apexY) / (baseY - apexY);
            const double below = std::clamp(py - apexY, 0.0, 1.0);
            Over(*image, x, y, Mix(kBackDeep, kBackRaised, 160), (0.5 - d) * below, kFillAlpha);
            Over(*image, x, y, kAccent, (1.0 - std::abs(d + 0.5)) * below, 255);
        }
    return SavePicture(folder, "DialogFancyPointer", *image);
}

bool WritePictures(const std::string& folder) { return WriteBorder(folder) && WritePointer(folder); }
} // namespace fancy
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: tvq_skingen <folder>\n");
        return 2;
    }
    RegisterBuiltInFormats();
    const std::string folder = argv[1];
    std::ofstream ini(folder + "/Default.ini", std::ios::binary);
    ini << "[Skin]\r\nName=Default\r\nAuthor=Orvanta\r\n";
    for (const WCHAR* key : SkinColourKeys())
    {
        const COLORREF c = ColourFor(Narrow(key));
        char value[8];
        std::snprintf(value, sizeof value, "%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
        ini << Narrow(key) << "=" << value << "\r\n";
    }
    for (const WCHAR* key : SkinIntegerKeys())
        ini << Narrow(key) << "=" << IntegerFor(Narrow(key)) << "\r\n";
    ini.close();
    if (!ini)
        return 1;
    for (const WCHAR* name : SkinPngPictures())
        if (!(controls::IsControlPicture(Narrow(name)) ? controls::Write(folder, Narrow(name))
                                                       : WritePng(folder, Narrow(name))))
        {
            std::fprintf(stderr, "tvq_skingen: cannot write %s\n", Narrow(name).c_str());
            return 1;
        }
    for (const WCHAR* name : SkinJpegPictures())
        if (!WriteJpeg(folder, Narrow(name)))
        {
            std::fprintf(stderr, "tvq_skingen: cannot write %s\n", Narrow(name).c_str());
            return 1;
        }
    if (!WriteBusyAndPopupPictures(folder))
    {
        std::fprintf(stderr, "tvq_skingen: cannot write the busy and pop-up pictures\n");
        return 1;
    }
    if (!WriteSettingsPictures(folder))
    {
        std::fprintf(stderr, "tvq_skingen: cannot write the settings pictures\n");
        return 1;
    }
    if (!fancy::WritePictures(folder))
    {
        std::fprintf(stderr, "tvq_skingen: cannot write the fancy dialog pictures\n");
        return 1;
    }
    if (!WriteWizardPictures(folder))
    {
        std::fprintf(stderr, "tvq_skingen: cannot write the wizard pictures\n");
        return 1;
    }
    return 0;
}
