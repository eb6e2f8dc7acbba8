#pragma once
// Tests of the bars and controls: an application object with the default skin copied into a
// program folder of the test's own (so that the library log lands there too), a host window
// that routes its children's notifications, input by SendInput and pixels from the screen.
#include "SkinTestSupport.h"
#include "UiTestSupport.h"
#include "platform/comctl/tests/ControlTestSupport.h"
#include "ui/DpiHelpers.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "ui/NToolBar.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace uitest
{
class HostWindow : public NWindow
{
public:
    HWND Handle() const { return hwnd; }
};

// The application object is made with the fixture, before the window objects of the tests.
class BarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterBuiltInFormats();
        std::filesystem::copy(TVQ_DEFAULT_SKIN_DIR, folder.root / "Skins" / "Default",
                              std::filesystem::copy_options::recursive);
    }
    void TearDown() override
    {
        if (host.Handle() && IsWindow(host.Handle()))
            DestroyWindow(host.Handle());
        cctest::Pump();
        SetDpi(96);
    }
    void LoadDefaultSkin() { ASSERT_TRUE(app->GetSkin()->LoadSkin(u"Default")); }
    HWND MakeHost(int width = 480, int height = 320)
    {
        HWND h = host.CreateEx(0, nullptr, u"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100, width, height,
                               nullptr, nullptr, nullptr);
        EXPECT_NE(h, nullptr) << Log();
        SetForegroundWindow(h);
        cctest::Pump();
        return h;
    }
    std::string Log() const
    {
        std::ifstream in(folder.root / "_NLogMsg.txt", std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        // The log is UTF-16 or UTF-8; the ASCII letters are kept either way.
        std::string text;
        for (char c : all.str())
            if (c != 0)
                text += c;
        return text;
    }
    static COLORREF Pixel(HWND window, int x, int y)
    {
        UpdateWindow(window);
        cctest::Pump();
        return cctest::PixelOf(window, x, y);
    }

    // The window's client area as the screen shows it, in one copy.
    static void Shot(HWND window, NImage& image)
    {
        UpdateWindow(window);
        cctest::Pump();
        RECT client{};
        GetClientRect(window, &client);
        image.Create(client.right, client.bottom, 24, 0);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        HDC screen = GetDC(nullptr);
        BitBlt(image.dc, 0, 0, client.right, client.bottom, screen, origin.x, origin.y, SRCCOPY);
        ReleaseDC(nullptr, screen);
    }
    static int CountColour(const NImage& image, RECT r, COLORREF colour)
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += GetPixel(image.dc, x, y) == colour;
        return n;
    }

    ProgramFolder folder;
    std::unique_ptr<NWinApp> app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
    HostWindow host;
};
} // namespace uitest
