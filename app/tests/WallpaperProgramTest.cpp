// The wallpaper command of the program: its dialog starts from the shown picture, shows the
// layout's preview, and OK writes the desktop's bitmap with the tiled style in the registry.
#include "app/AppState.h"
#include "app/tests/IdleWatch.h"
#include "app/tests/ProgramTestSupport.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/user/tests/InputTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

#include <filesystem>
#include <functional>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

// The test fills this in after building the watch on it. It is emptied again once OK has been
// clicked.
std::function<void(HWND)> g_wallpaperIdle;


// Gives a bracketed marker instead of failing, so a mismatch in the test shows whether the key or
// the value was absent.
std::u16string RegistryText(const WCHAR* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Control Panel\\Desktop", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return u"(no key)";
    WCHAR text[16] = {};
    // Offers 30 of the 32 bytes, so the last WCHAR stays zero and the text ends even if the stored
    // value has no terminator. A value over 15 characters fails the query and reads as "(none)".
    DWORD size = sizeof text - sizeof(WCHAR);
    const LSTATUS status = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::u16string(text) : u"(none)";
}
} // namespace

TEST(WallpaperProgram, TheDialogStartsFromTheShownPictureAndOkWritesTheDesktopsBitmap)
{
    apptest::PrivateHome home;
    Program program{home};
    ConstructSettingsRecord();
    WriteSetting(u"GeneralShowWelcomeWizard", 0);
    WriteSetting(u"IntroWindowWelcomeShow", 0);
    WriteSetting(u"ViewerMaximizeWindow", 0);
    RegisterBuiltInFormats();
    // One flat colour, saved losslessly, lets the final check compare a pixel exactly wherever the
    // picture is scaled or tiled.
    NImage picture(64, 48, 24, RGB(30, 160, 60));
    const std::u16string shown = Utf8ToUtf16(home.Folder().Native("shown.png"));
    ASSERT_EQ(SaveImageFile(&picture, shown.c_str(), 0, nullptr), 0);
    std::optional<apptest::IdleWatch> idleWatch(std::in_place, g_wallpaperIdle);
    std::u16string file;
    int monitors = 0;
    int styles = 0;
    bool preview = false;
    g_wallpaperIdle = [&](HWND dialog)
    {
        // Windows without both controls are passed over, and the handler stays set for a later
        // idle.
        HWND field = GetDlgItem(dialog, 1038);
        if (!field || !GetDlgItem(dialog, 1066))
            return;
        if (!SendDlgItemMessageW(dialog, 1104, STM_GETIMAGE, IMAGE_BITMAP, 0))
            return; // the preview comes with the dialog's first paint
        preview = true;
        WCHAR text[MAX_PATH] = {};
        GetWindowTextW(field, text, MAX_PATH);
        file = text;
        monitors = static_cast<int>(SendDlgItemMessageW(dialog, 1066, CB_GETCOUNT, 0, 0));
        styles = static_cast<int>(SendDlgItemMessageW(dialog, 1067, CB_GETCOUNT, 0, 0));
        // Keeps a later idle from clicking again. Emptying the function can destroy this running
        // closure, so nothing captured by reference is used below.
        g_wallpaperIdle = nullptr;
        RECT ok{};
        GetWindowRect(GetDlgItem(dialog, IDOK), &ok);
        tvqtest::ClickScreen(POINT{(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2});
    };
    // Posted rather than sent, so the idle step returns without waiting for the dialog to end.
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_COMMAND, 41038, 0); });
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run({shown}), 0);
    // If the dialog never came, the handler is still set and refers to locals of this test.
    g_wallpaperIdle = nullptr;
    idleWatch.reset();
    EXPECT_TRUE(preview);
    EXPECT_EQ(file, shown);
    EXPECT_GE(monitors, 1);
    EXPECT_EQ(styles, 5);
    const std::string bitmap =
        home.Home() + "/.local/share/Orvanta/Orvanta Vistrel Quelt 27/TVQWallpaper.bmp";
    NImage written;
    ASSERT_EQ(LoadImageFile(&written, Utf8ToUtf16(bitmap).c_str(), false, true, nullptr, 0), 0);
    // The one monitor of the headless screen is filled with the picture.
    const BYTE* middle = written.Row(written.height / 2) + 3 * (written.width / 2);
    // The row holds blue, green, red, so index 2 is the red value, 30.
    EXPECT_EQ(RGB(middle[2], middle[1], middle[0]), RGB(30, 160, 60));
    // Tiling is the pair of style "0" and tile flag "1", so both values are checked.
    EXPECT_EQ(RegistryText(u"WallpaperStyle"), u"0");
    EXPECT_EQ(RegistryText(u"TileWallpaper"), u"1");
}
