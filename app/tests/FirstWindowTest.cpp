#include "app/FirstWindow.h"

#include "formats/BuiltInFormats.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
COLORREF ScreenPixel(int x, int y)
{
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
}

// The program's window with the shipped skin: its title, the background on the screen, and a
// clean end of the loop on WM_CLOSE.
TEST(FirstWindow, ShowsTheDefaultSkinAndClosesOnWmClose)
{
    RegisterBuiltInFormats();
    const std::string program = std::string(TVQ_BIN_DIR) + "/tvq";
    SetModuleFileNameForTesting(std::u16string(program.begin(), program.end()));
    {
        NWinApp app(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
        ASSERT_TRUE(app.GetSkin()->LoadSkin(u"Default"));
        NImage expected;
        ASSERT_TRUE(app.GetSkin()->LoadSkinJpegImage(expected, u"Background", false));
        FirstWindow window;
        app.SetMainWindow(&window);
        HWND handle = window.Open();
        ASSERT_NE(handle, nullptr);
        WCHAR title[64] = {};
        GetWindowTextW(handle, title, 64);
        EXPECT_EQ(std::u16string(title), kProductName);
        UpdateWindow(handle);

        RECT client;
        GetClientRect(handle, &client);
        POINT origin{0, 0};
        ClientToScreen(handle, &origin);
        // The background's top and bottom rows differ (a gradient); the window shows both.
        const COLORREF top = ScreenPixel(origin.x + client.right / 2, origin.y + 5);
        const COLORREF bottom = ScreenPixel(origin.x + client.right / 2, origin.y + client.bottom - 8);
        EXPECT_NE(top, bottom);
        EXPECT_NE(top, RGB(255, 255, 255));
        EXPECT_NE(bottom, RGB(255, 255, 255));

        PostMessageW(handle, WM_CLOSE, 0, 0);
        EXPECT_EQ(app.Run(), 0);
        EXPECT_FALSE(IsWindow(handle));
        app.SetMainWindow(nullptr);
    }
    SetModuleFileNameForTesting(u"");
}
} // namespace
