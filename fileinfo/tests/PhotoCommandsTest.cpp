// The photo command panel: its columns at 96 DPI and at 150 %, and which buttons the selection and
// the shown file allow.
#include "fileinfo/PhotoCommandsDlg.h"

#include "app/AppState.h"
#include "ui/DpiHelpers.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
int At96(int length)
{
    return length;
}

int At150(int length)
{
    return length * 3 / 2;
}

const PhotoCommandsDlg::InitialSizes kSizes{{90, 24}, {92, 26}, {94, 28}};

TEST(PhotoCommands, NarrowPanelsShowIconButtonsAndWiderOnesTakeTheColumnsWidths)
{
    const auto narrow = PhotoCommandsDlg::Layout(239, At96, kSizes);
    for (int i = 0; i < PhotoCommandsDlg::kButtonCount; ++i)
    {
        EXPECT_EQ(narrow[i].right - narrow[i].left, 28) << i;
        EXPECT_EQ(narrow[i].left, 10 + 36 * (i / 3)) << i;
    }
    EXPECT_EQ(narrow[1].top, 36);
    EXPECT_EQ(narrow[2].top, 66);
    const auto wider = PhotoCommandsDlg::Layout(240, At96, kSizes);
    EXPECT_EQ(wider[0].left, 10);
    EXPECT_EQ(wider[0].right - wider[0].left, 90);
    EXPECT_EQ(wider[3].left, 110);
    EXPECT_EQ(wider[6].left, 146);
    EXPECT_EQ(wider[9].left, 182);
    EXPECT_EQ(wider[9].right - wider[9].left, 28);
    EXPECT_EQ(wider[4].bottom - wider[4].top, 26) << "column 2 takes the height of the send button";
    const auto widest = PhotoCommandsDlg::Layout(500, At96, kSizes);
    EXPECT_EQ(widest[9].left, 310);
    EXPECT_EQ(widest[9].right - widest[9].left, 94 + 100);
}

TEST(PhotoCommands, At150PercentTheBandsScaleAndTheNarrowWidthsStay)
{
    struct Case
    {
        int width;
        int firstWidth;   // column 1
        int fourthX;      // column 4
        int fourthWidth;
    } cases[] = {
        {359, 28, 15 + 108, 28},  {360, 90, 165 + 72, 28}, {464, 90, 165 + 72, 28}, {465, 90, 315 + 36, 28},
        {555, 90, 465, 36},       {645, 90, 465, 615 - 465}, {750, 90, 465, 94 + 615 - 465},
    };
    for (const Case& c : cases)
    {
        const auto rects = PhotoCommandsDlg::Layout(c.width, At150, kSizes);
        EXPECT_EQ(rects[0].right - rects[0].left, c.firstWidth) << c.width;
        EXPECT_EQ(rects[9].left, c.fourthX) << c.width;
        EXPECT_EQ(rects[9].right - rects[9].left, c.fourthWidth) << c.width;
    }
}

TEST(PhotoCommands, TheSelectionAndTheShownFileDecideWhichButtonsAreOn)
{
    using Shown = PhotoCommandsDlg::ShownFile;
    const Shown jpeg{true, kFileTypeJPG, false, false};
    const Shown video{true, kFileTypeVID, false, false};
    const Shown tiffPages{true, kFileTypeTIF, true, false};
    const Shown gif{true, kFileTypeGIF, true, false};
    const Shown playing{true, kFileTypeGIF, true, true};
    const auto count = [](const std::array<bool, PhotoCommandsDlg::kButtonCount>& states)
    {
        int on = 0;
        for (bool s : states)
            on += s ? 1 : 0;
        return on;
    };
    EXPECT_EQ(count(PhotoCommandsDlg::EnabledStates(0, jpeg)), 0) << "nothing selected";
    EXPECT_EQ(count(PhotoCommandsDlg::EnabledStates(1, jpeg)), 12);
    EXPECT_EQ(count(PhotoCommandsDlg::EnabledStates(1, video)), 0);
    EXPECT_EQ(count(PhotoCommandsDlg::EnabledStates(1, Shown{})), 0) << "no picture shown";
    const auto pages = PhotoCommandsDlg::EnabledStates(1, tiffPages);
    EXPECT_EQ(count(pages), 4);
    EXPECT_TRUE(pages[0] && pages[1] && pages[2] && pages[3]) << "backups, save, save as and send";
    EXPECT_EQ(count(PhotoCommandsDlg::EnabledStates(2, gif)), 12) << "an animated GIF: all";
    EXPECT_EQ(count(PhotoCommandsDlg::EnabledStates(1, playing)), 0) << "while it plays: none";
}

LRESULT CALLBACK PanelOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(PhotoCommands, ThePanelPlacesAndEnablesItsButtonsAndSendsItsCommandsToTheMainWindow)
{
    auto app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PanelOwnerProc;
    wc.lpszClassName = u"TvqPhotoPanelOwner";
    RegisterClassExW(&wc);
    MainHwnd = CreateWindowExW(0, u"TvqPhotoPanelOwner", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400,
                               nullptr, nullptr, nullptr, nullptr);
    int tab = 0;
    POINT backups{-1, -1};
    {
        PhotoCommandsDlg panel(MainHwnd, {[] { return 1; }, [&](POINT p) { backups = p; }, [&](int t) { tab = t; }});
        HWND window = panel.DoModeless(PhotoCommandsDlg::kResource, MainHwnd);
        ASSERT_NE(window, nullptr);
        SetWindowPos(window, nullptr, 0, 0, 239, 100, SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client{};
        GetClientRect(window, &client);
        ASSERT_EQ(client.right, 239);
        panel.LayoutButtons({true, kFileTypeJPG, false, false});
        RECT r{};
        GetWindowRect(GetDlgItem(window, 1063), &r);
        POINT corner{r.left, r.top};
        ScreenToClient(window, &corner);
        EXPECT_EQ(corner.x, ScaleByDpi(10) + 72);
        EXPECT_EQ(r.right - r.left, 28);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, 1063)));
        panel.LayoutButtons({true, kFileTypeVID, false, false});
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, 1048)));
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(1050, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, 1050)));
        MSG msg{};
        ASSERT_TRUE(PeekMessageW(&msg, MainHwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
        EXPECT_EQ(LOWORD(msg.wParam), 40670u);
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(1058, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, 1058)));
        EXPECT_EQ(tab, 2);
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(1048, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, 1048)));
        EXPECT_NE(backups.x, -1);
        DestroyWindow(window);
    }
    DestroyWindow(MainHwnd);
    MainHwnd = nullptr;
}
} // namespace
