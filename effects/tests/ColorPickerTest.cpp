// The colour picker: its state between COLORREF, RGB and HSV, the maps of the field and the slider,
// and the dialog as a user leaves it with Cancel or OK.
#include "effects/CColorPicker.h"

#include "platform/winapi.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
struct Hsv
{
    int hue, saturation, value;
};

Hsv HsvOf(const CColorPicker& s) { return {s.hue, s.saturation, s.value}; }

TEST(ColorPickerState, ACOLORREFGoesInAsRedGreenBlueAndComesBackWithoutItsTopByte)
{
    CColorPicker s;
    ColorPickerInitRGB(s, nullptr, 0xFF8000);
    EXPECT_EQ(s.red, 0);
    EXPECT_EQ(s.green, 128);
    EXPECT_EQ(s.blue, 255);
    EXPECT_EQ(ColorPickerGetRGB(s), 0xFF8000u);
    EXPECT_EQ(s.opacity, 100);
    EXPECT_EQ(s.saved.blue, 255);
    ColorPickerInitRGB(s, nullptr, 0x12FF8000);
    EXPECT_EQ(ColorPickerGetRGB(s), 0xFF8000u);
}

TEST(ColorPickerState, RedGreenBlueGiveTheirHueSaturationAndValue)
{
    struct Case
    {
        int r, g, b;
        Hsv want;
    } const cases[] = {
        {255, 255, 255, {0, 0, 100}}, {0, 0, 0, {0, 0, 0}},      {255, 0, 0, {0, 100, 100}},
        {0, 0, 255, {240, 100, 100}}, {255, 0, 10, {358, 100, 100}}, // a negative hue wraps
        {255, 0, 1, {0, 100, 100}},  // -0.235 truncates to 0 before any wrap
        {0, 128, 255, {209, 100, 100}},
    };
    for (const Case& c : cases)
    {
        CColorPicker s;
        ColorPickerSetRGB(s, c.r, c.g, c.b);
        const Hsv got = HsvOf(s);
        EXPECT_EQ(got.hue, c.want.hue) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(got.saturation, c.want.saturation) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(got.value, c.want.value) << c.r << " " << c.g << " " << c.b;
    }
}

TEST(ColorPickerState, HsvIsHeldWithinItsRangesAndGivesTheMatchingRgb)
{
    CColorPicker s;
    ColorPickerSetHSV(s, 400, 150, 150);
    EXPECT_EQ(s.hue, 359);
    EXPECT_EQ(s.saturation, 100);
    EXPECT_EQ(s.value, 100);
    EXPECT_EQ(s.red, 255);
    EXPECT_EQ(s.green, 0);
    EXPECT_EQ(s.blue, 4); // sector 5, falling from the top
    ColorPickerSetHSV(s, 360, 101, 100);
    EXPECT_EQ(s.hue, 359);
    EXPECT_EQ(s.saturation, 100);
    ColorPickerSetHSV(s, 200, 0, 40);
    EXPECT_EQ(s.red, 102);
    EXPECT_EQ(s.green, 102);
    EXPECT_EQ(s.blue, 102);
    ColorPickerInit(s, nullptr, 120, 100, 100, false);
    EXPECT_EQ(ColorPickerGetRGB(s), RGB(0, 255, 0));
    ColorPickerSetRGB(s, 1, 2, 3);
    ColorPickerRestoreSaved(s);
    EXPECT_EQ(ColorPickerGetRGB(s), RGB(0, 255, 0));
    EXPECT_EQ(s.hue, 120);
}

TEST(ColorPickerMaps, TheFieldAndTheSliderShowTheModesChannels)
{
    ColorPickerValues fixed;
    fixed.red = 200;
    fixed.green = 50;
    fixed.blue = 7;
    fixed.hue = 0;
    fixed.saturation = 100;
    fixed.value = 100;
    EXPECT_EQ(ColorPickerFieldColour(ColorPickerMode::Red, fixed, 10, 20), RGB(200, 10, 20));
    EXPECT_EQ(ColorPickerFieldColour(ColorPickerMode::Green, fixed, 10, 20), RGB(10, 50, 20));
    EXPECT_EQ(ColorPickerFieldColour(ColorPickerMode::Blue, fixed, 10, 20), RGB(20, 10, 7));
    // Hue mode: saturation grows to the right, value upwards; the running sums stop just short of
    // the pure hue in the top-right corner (saturation 99 and value 99 there).
    EXPECT_EQ(ColorPickerFieldColour(ColorPickerMode::Hue, fixed, 254, 254), RGB(252, 2, 2));
    EXPECT_EQ(ColorPickerFieldColour(ColorPickerMode::Hue, fixed, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(ColorPickerSliderColour(ColorPickerMode::Red, fixed, 99), RGB(99, 50, 7));
    EXPECT_EQ(ColorPickerSliderColour(ColorPickerMode::Hue, fixed, 0), RGB(255, 0, 0));
}

TEST(ColorPickerMaps, APickNearTheFieldsEdgeTakesTheEdgeValue)
{
    ColorPickerValues fixed;
    fixed.hue = 120;
    CColorPicker s;
    // Five pixels left of the field, on its top row: no saturation, full value.
    ColorPickerPickField(s, ColorPickerMode::Hue, fixed, -5, 0);
    EXPECT_EQ(s.hue, 120);
    EXPECT_EQ(s.saturation, 0);
    EXPECT_EQ(s.value, 100);
    ColorPickerPickField(s, ColorPickerMode::Red, fixed, 300, 255);
    EXPECT_EQ(ColorPickerGetRGB(s), RGB(0, 255, 0));
    ColorPickerPickSlider(s, ColorPickerMode::Hue, fixed, 0);
    EXPECT_EQ(s.hue, 359);
}

// The dialog, run modally over an owner window whose idle turns are the test's steps.
std::vector<std::function<void(HWND)>> g_steps;
HHOOK g_hook = nullptr;

LRESULT CALLBACK OnIdle(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_ENTERIDLE && sent->wParam == MSGF_DIALOGBOX && !g_steps.empty())
    {
        auto step = std::move(g_steps.front());
        g_steps.erase(g_steps.begin());
        step(reinterpret_cast<HWND>(sent->lParam));
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

LRESULT CALLBACK OwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

class ColorPickerDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static const bool registered = []
        {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = OwnerProc;
            wc.lpszClassName = u"TvqColourOwner";
            return RegisterClassExW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        owner = CreateWindowExW(0, u"TvqColourOwner", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr,
                                nullptr, nullptr, nullptr);
        g_hook = SetWindowsHookExW(WH_CALLWNDPROC, OnIdle, nullptr, GetCurrentThreadId());
    }
    void TearDown() override
    {
        UnhookWindowsHookEx(g_hook);
        g_steps.clear();
        DestroyWindow(owner);
    }
    static std::u16string ItemText(HWND dialog, int id)
    {
        WCHAR text[32] = {};
        GetDlgItemTextW(dialog, id, text, 32);
        return reinterpret_cast<const char16_t*>(text);
    }
    // A number typed into an edit and the focus moved on.
    static void Type(HWND dialog, int id, const WCHAR* text)
    {
        SetDlgItemTextW(dialog, id, text);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    std::unique_ptr<NWinApp> app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
    HWND owner = nullptr;
};

TEST_F(ColorPickerDialog, NumbersAreHeldInRangeAndCancelAnswersFalseAfterAChange)
{
    CColorPicker s;
    ColorPickerInitRGB(s, owner, RGB(255, 128, 0));
    std::u16string hex, red, hue, saturation;
    g_steps.push_back(
        [&](HWND dialog)
        {
            hex = ItemText(dialog, 1303);
            Type(dialog, 1286, u"300");
            red = ItemText(dialog, 1286);
            Type(dialog, 1292, u"400");
            hue = ItemText(dialog, 1292);
            Type(dialog, 1293, u"150");
            saturation = ItemText(dialog, 1293);
            SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
    EXPECT_FALSE(RunColorPickerDlg(s));
    EXPECT_EQ(hex, u"FF8000");
    EXPECT_EQ(red, u"255");
    EXPECT_EQ(hue, u"359");
    EXPECT_EQ(saturation, u"100");
    EXPECT_EQ(s.hue, 359); // the state follows the dialog also when it is cancelled
}

TEST_F(ColorPickerDialog, OkGivesTheChosenColourAndTheSavedSwatchBringsTheFirstOneBack)
{
    ColorPickerChooser chooser;
    COLORREF colour = RGB(10, 20, 30);
    g_steps.push_back(
        [&](HWND dialog)
        {
            Type(dialog, 1287, u"200");
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1297, STN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1297)));
            EXPECT_EQ(ItemText(dialog, 1287), u"20");
            Type(dialog, 1288, u"99");
            SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        });
    EXPECT_TRUE(chooser.ChooseColour(owner, colour));
    EXPECT_EQ(colour, RGB(10, 20, 99));
}
} // namespace
