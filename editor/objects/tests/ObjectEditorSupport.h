/*
 * Gives tests of the object editor a live top-level window, a picture in memory and a fixture that
 * puts the program's global state at known values. The fixture hands its fake host to the editor,
 * so what the editor asks of its surroundings ends up in counters and lists that a test reads
 * afterwards. The library's message boxes go to a presenter that answers at once. The order
 * counts: GDI+ starts first, window and picture exist before the editor gets its host, and
 * teardown empties the editor while both are still there.
 */
#pragma once
// A fake main window for the object editor: a real window whose title carries the modified mark,
// the shown picture, the undo history and counters of what the editor asked of the window.
#include "app/AppState.h"
#include "base/NLogMessage.h"
#include "base/AppSettings.h"
#include "editor/NUndoHistory.h"
#include "editor/objects/CEditObjectsHandler.h"
#include "imagefile/NImageFile.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/kernel/Utf.h"
#include "platform/winapi.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace objecttest
{
class FakeMainWindow : public ObjectEditorHost
{
public:
    NUndoHistory& UndoHistory() override { return history; }
    void UpdateCommandStates() override { ++commandUpdates; }
    bool EditTabSelected() override { return editTab; }
    void RefreshAfterObjectChange(bool) override { ++refreshes; }
    void PanView(int dx, int dy) override
    {
        panX += dx;
        panY += dy;
    }
    // Shows no menu: the entries are recorded and menuAnswer comes back as the chosen command, so
    // a test sets menuAnswer before it makes the editor open the menu.
    UINT TrackMenu(HMENU menu, int, int) override
    {
        menuItems.clear();
        for (int i = 0; i < GetMenuItemCount(menu); ++i)
        {
            // The zeroed buffer turns an entry without text into an empty string, so the texts
            // keep the positions of the menu's entries.
            WCHAR text[300] = {};
            GetMenuStringW(menu, static_cast<UINT>(i), text, 300, MF_BYPOSITION);
            menuItems.emplace_back(reinterpret_cast<const char16_t*>(text));
            menuIds.push_back(GetMenuItemID(menu, i));
        }
        return menuAnswer;
    }
    void ShowNotify(const char* name) override { notices.emplace_back(name); }
    void ShowFadeOutOverlay() override { ++fades; }
    bool PastePictureObject() override
    {
        ++picturePastes;
        return true;
    }
    void RefreshAfterFlatten() override { ++flattenRefreshes; }
    NUndoHistory history;
    std::vector<std::u16string> menuItems;
    std::vector<UINT> menuIds;
    UINT menuAnswer = 0;
    std::vector<std::string> notices;
    int fades = 0;
    int picturePastes = 0;
    int flattenRefreshes = 0;
    bool editTab = true;
    int commandUpdates = 0;
    int refreshes = 0;
    int panX = 0;
    int panY = 0;
};

// The window framework's application comes before an editor whose dialogs make windows.
struct WithApplication
{
    // C++ builds bases and members in order and destroys them in reverse, so a fixture has to list
    // this struct ahead of its editor.
    std::unique_ptr<NWinApp> app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
};

inline LRESULT CALLBACK TestWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

// The library's message boxes, answered at once and counted.
inline int& BoxesShown()
{
    static int count = 0;
    return count;
}
inline std::u16string& LastBoxText()
{
    static std::u16string text;
    return text;
}
// IDOK lets code that asks for consent go on as if the user had agreed; of several boxes only the
// last text is kept.
inline int AnswerBox(const WCHAR*, const WCHAR* text)
{
    ++BoxesShown();
    LastBoxText() = reinterpret_cast<const char16_t*>(text);
    return IDOK;
}

inline void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GdiplusStartupInput input;
        ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
        // SetUp runs for each test, but a class name can be registered only once per process, so
        // the static keeps the first result.
        static const bool registered = []
        {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = TestWindowProc;
            wc.lpszClassName = u"TvqObjectEditorMain";
            return RegisterClassExW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        MainHwnd = CreateWindowExW(0, u"TvqObjectEditorMain", u"picture.png", WS_POPUP | WS_VISIBLE, 0, 0, 1000,
                                   800, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(MainHwnd, nullptr);
        ShowPicture(1000, 800, 24);
        saved = AppSettings;
        ZoomLevel = 1.0f;
        ImagePosition = POINT{0, 0};
        SetRectEmpty(&SelectionRect);
        AcceleratorsEnabled = 1;
        editor.SetHost(&host);
        previousPresenter = SetNMessageBoxPresenter(AnswerBox);
        // The count outlives a test and starts again here, while LastBoxText keeps its old text;
        // read that only after the count has risen.
        BoxesShown() = 0;
        PointDragRemainder() = {};
        FrameMoveRemainder() = {};
        Pump();
    }
    void TearDown() override
    {
        editor.Reset();
        editor.SelectTool(kToolSelect, false, true);
        CurrentImage = nullptr;
        // GoogleTest calls TearDown even when an ASSERT in SetUp has failed, so there may be no
        // window yet.
        if (MainHwnd)
            DestroyWindow(MainHwnd);
        MainHwnd = nullptr;
        Pump();
        AppSettings = saved;
        SetNMessageBoxPresenter(previousPresenter);
        GdiplusShutdown(token);
    }
    void ShowPicture(int w, int h, int bits)
    {
        // Three equal bytes for each of 256 entries make a grey ramp: entry 100 fills bytes 300 to
        // 302 with 100. Only pictures of 8 bits or less get it.
        BYTE grey[768];
        for (int i = 0; i < 256; ++i)
            grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = static_cast<BYTE>(i);
        shown.image.Create(w, h, bits, RGB(40, 40, 40), bits <= 8 ? grey : nullptr);
        CurrentImage = &shown;
    }
    std::u16string Title() const
    {
        WCHAR text[300] = {};
        GetWindowTextW(MainHwnd, text, 300);
        return reinterpret_cast<const char16_t*>(text);
    }
    // The library log's text so far; other suites of this program may write it at the same time.
    static std::string LogText()
    {
        WCHAR module[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
        std::string path = Utf16ToUtf8(std::u16string(module, n));
        path = path.substr(0, path.rfind('/')) + "/_NLogMsg.txt";
        // A log that does not exist yet reads as an empty string.
        std::ifstream log(path, std::ios::binary);
        std::stringstream text;
        text << log.rdbuf();
        return text.str();
    }
    uint32_t AddRectangle(RECT r)
    {
        EditObject header;
        header.Rect = r;
        RectangleObjectData d;
        d.clrBorder = RGB(255, 0, 0);
        d.nBorderWeight = 2;
        // EXPECT, because GoogleTest's ASSERT macros need a function that returns void.
        EXPECT_TRUE(editor.objects.AddRectangle(header, &d));
        return static_cast<uint32_t>(editor.objects.CurrentId);
    }

    ULONG_PTR token = 0;
    FakeMainWindow host;
    NImageFile shown;
    CEditObjectsHandler editor;
    AppSettingsRecord saved{};
    NMessageBoxPresenter previousPresenter = nullptr;
};
} // namespace objecttest
