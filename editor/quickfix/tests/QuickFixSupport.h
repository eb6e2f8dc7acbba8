/*
 * Drives a CEditQuickFixHandler through a recording host and a visible popup window. Calls the
 * handler makes on its host end in plain fields that a test reads afterwards, while WM_COMMAND
 * messages reaching the window are gathered by the window procedure in one list shared by the
 * whole process. The fixture gives the program's globals, such as the settings, the main window,
 * the shown image and the zoom, known values before a test. Mouse gestures run as Press, Drag and
 * Release, in that order. Posted messages are seen only after Pump.
 */
#pragma once
// A fake main window for the quick-fix editor: a real window on the headless display, the shown
// picture, the undo history and counters of what the editor asked of the window.
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "editor/NUndoHistory.h"
#include "editor/quickfix/CEditQuickFixHandler.h"
#include "editor/quickfix/QuickFixHost.h"
#include "imagefile/NImageFile.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/winapi.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quickfixtest
{
class FakeMainWindow : public QuickFixHost
{
public:
    NUndoHistory& UndoHistory() override { return history; }
    EditObjectList* DrawingObjects() override { return &objects; }
    bool RefreshAfterPictureChange(bool) override
    {
        ++refreshes;
        return true;
    }
    void UpdateCommandStates() override { ++commandUpdates; }
    void DropCachedDisplayImage() override { ++cacheDrops; }
    bool BrowserShowing() override { return browserShowing; }
    void SetViewZoom(float zoom, bool resize) override
    {
        zoomSet = zoom;
        windowResized = resize;
    }
    bool PanPicture(int dx, int dy) override
    {
        // Pans add up, so moves of 5 and -3 leave 2, whereas zoomSet, fitted and helpTopic keep
        // only the last call.
        panX += dx;
        panY += dy;
        return true;
    }
    void UpdateViewPanState() override {}
    void FitWindowToPicture(int width, int height) override { fitted = SIZE{width, height}; }
    UINT TrackMenu(HMENU menu, int, int) override
    {
        menuIds.clear();
        for (int i = 0; i < GetMenuItemCount(menu); ++i)
            menuIds.push_back(GetMenuItemID(menu, i));
        ++menusShown;
        // The default answer 0 is what TrackPopupMenu returns with TPM_RETURNCMD when nothing is
        // chosen; a test sets another value before the menu opens.
        return menuAnswer;
    }
    bool AddPictureObject(const NImage& picture, const RECT& rect) override
    {
        objectRect = rect;
        objectSize = SIZE{picture.width, picture.height};
        return true;
    }
    int ShownFileKind() override { return fileKind; }
    // Dereferences a plain pointer, so the fixture fills in host.editor before it installs the
    // host with SetQuickFixHost.
    CEditQuickFixHandler& QuickFixEditor() override { return *editor; }
    void CloseAnimation() override {}
    void SelectMainTab(int tab) override { mainTab = tab; }
    void OpenHelpTopic(const WCHAR* topic) override { helpTopic = topic; }

    NUndoHistory history;
    EditObjectList objects;
    int refreshes = 0;
    int commandUpdates = 0;
    int cacheDrops = 0;
    bool browserShowing = false;
    float zoomSet = 0;
    bool windowResized = false;
    int panX = 0;
    int panY = 0;
    SIZE fitted{};
    std::vector<UINT> menuIds;
    int menusShown = 0;
    UINT menuAnswer = 0;
    RECT objectRect{};
    SIZE objectSize{};
    int fileKind = 0;
    CEditQuickFixHandler* editor = nullptr;
    int mainTab = 0;
    std::u16string helpTopic;
};

// The commands the editor sent or posted to the main window.
inline std::vector<UINT>& SentCommands()
{
    // The list outlives each test, which is why SetUp empties it as its last step.
    static std::vector<UINT> commands;
    return commands;
}

inline LRESULT CALLBACK TestWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    // The low word of wParam is the command's identifier; the notification code in the high word
    // is dropped.
    if (m == WM_COMMAND)
        SentCommands().push_back(LOWORD(wp));
    return DefWindowProcW(w, m, wp, lp);
}

inline void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

class QuickFixTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GdiplusStartupInput input;
        ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
        // A window class name can be registered only once in a process, so the static keeps the
        // first test's result and later tests do not register again.
        static const bool registered = []
        {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = TestWindowProc;
            wc.lpszClassName = u"TvqQuickFixMain";
            return RegisterClassExW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        // The copy must be taken before the lines below overwrite the settings; TearDown writes it
        // back.
        saved = AppSettings;
        ConstructSettingsRecord();
        // The loader's defaults of the tools' settings.
        AppSettings.EditQuickFixToolsCloneSize = 20;
        AppSettings.EditQuickFixToolsEraserSize = 15;
        AppSettings.EditQuickFixToolsEraserColor = 0xFFFFFF;
        AppSettings.EditQuickFixToolsBlurPenSize = 24;
        AppSettings.EditQuickFixToolsBlurPenOpacity = 100;
        AppSettings.EditQuickFixToolsBlurPenEffectStrength = 4;
        AppSettings.EditQuickFixToolsRepairPenSize = 15;
        AppSettings.EditQuickFixToolsFocusEffectBlurStrength = 7;
        AppSettings.EditQuickFixToolsTiltShiftEffectBlurStrength = 15;
        AppSettings.EditQuickFixToolsTiltShiftEffectContrast = 20;
        AppSettings.EditQuickFixToolsTiltShiftEffectSaturation = 8;
        AppSettings.EditQuickFixToolsTiltShiftEffectAngle = 20;
        // A popup without border or caption at 0, 0 makes client and screen coordinates equal, so
        // tests can compare GetWindowRect results with client points.
        MainHwnd = CreateWindowExW(0, u"TvqQuickFixMain", u"picture.png", WS_POPUP | WS_VISIBLE, 0, 0, 1000,
                                   800, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(MainHwnd, nullptr);
        ShowPicture(400, 300, 24, RGB(40, 40, 40));
        ZoomLevel = 1.0f;
        ImagePosition = POINT{0, 0};
        CanPanHorizontally = CanPanVertically = 0;
        SetRectEmpty(&SelectionRect);
        editor.SetHost(&host);
        host.editor = &editor;
        SetQuickFixHost(&host);
        editor.SetInstance(GetModuleHandleW(nullptr));
        editor.LoadCursors(GetModuleHandleW(nullptr));
        // Messages caused by the setting up are delivered and then forgotten, so a test finds only
        // its own commands.
        Pump();
        SentCommands().clear();
    }
    void TearDown() override
    {
        // The tool is left while its host, window and picture still exist.
        editor.SelectTool(0, false);
        SetQuickFixHost(nullptr);
        if (MainHwnd)
            DestroyWindow(MainHwnd);
        MainHwnd = nullptr;
        // The global points into this fixture's own member and would dangle once the fixture is
        // destroyed.
        CurrentImage = nullptr;
        Pump();
        AppSettings = saved;
        ZoomLevel = 1.0f;
        GdiplusShutdown(token);
    }
    void ShowPicture(int w, int h, int bits, COLORREF fill)
    {
        shown.image.Create(w, h, bits, fill);
        CurrentImage = &shown;
    }
    NImage& Picture() { return shown.image; }
    // The pointer on the client of the fake main window, which sits at the screen's top-left.
    void At(int x, int y)
    {
        POINT p{x, y};
        ClientToScreen(MainHwnd, &p);
        SetCursorPos(p.x, p.y);
    }
    void Press(int x, int y)
    {
        // The handler gets only the button flag and a zero, so the pointer must already be in
        // place when it is called.
        At(x, y);
        editor.OnLButtonDown(MainHwnd, MK_LBUTTON, 0);
    }
    void Drag(int x, int y)
    {
        At(x, y);
        editor.OnMouseMove(MainHwnd, MK_LBUTTON, 0);
    }
    void Release() { editor.OnLButtonUp(MainHwnd); }
    COLORREF PixelAt(int x, int y) { return GetPixel(Picture().dc, x, y); }

    // The window framework's application comes before the editor's buttons.
    std::unique_ptr<NWinApp> app =
        std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
    ULONG_PTR token = 0;
    FakeMainWindow host;
    NImageFile shown;
    // Members are destroyed in reverse order, so the editor goes before the picture and the host
    // it was given, and the application goes last.
    CEditQuickFixHandler editor;
    AppSettingsRecord saved{};
};
} // namespace quickfixtest
