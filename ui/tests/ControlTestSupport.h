#pragma once
// Tests of the skinned controls: a clock the test can stop and move, a skin of plain single-colour
// pictures written by the test, dialogs made from in-memory templates, input through SendInput
// and pixels read back from the screen.
#include "SkinTestSupport.h"
#include "UiTestSupport.h"

#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/comctl/Controls.h"
#include "platform/kernel/Time.h"
#include "platform/user/tests/DialogTestSupport.h"
#include "platform/user/tests/InputTestSupport.h"
#include "ui/NDialog.h"
#include "ui/NSkin.h"

#include <chrono>
#include <functional>
#include <string>

namespace uitest
{
// Runs with the real time until the test stops it; a stopped clock moves only by Advance.
class PlatformTestClock : public PlatformClock
{
public:
    PlatformTestClock() { SetPlatformClockForTesting(this); }
    ~PlatformTestClock() override { SetPlatformClockForTesting(nullptr); }
    ULONGLONG SystemTimeAsFileTime() override { return 132000000000000000ull; }
    ULONGLONG MonotonicNanoseconds() override
    {
        return stopped ? stoppedAt : Real() + offset;
    }
    void Stop()
    {
        stoppedAt = MonotonicNanoseconds();
        stopped = true;
    }
    void Run()
    {
        offset = stoppedAt - Real();
        stopped = false;
    }
    void Advance(int milliseconds) { stoppedAt += static_cast<ULONGLONG>(milliseconds) * 1000000ull; }

private:
    static ULONGLONG Real()
    {
        return static_cast<ULONGLONG>(
                   std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                       .count()) +
               1000000000000ull;
    }
    bool stopped = false;
    ULONGLONG stoppedAt = 0;
    ULONGLONG offset = 0;
};

using tvqtest::MouseButton;
using tvqtest::MouseTo;
using tvqtest::TextOf;

inline COLORREF ClientPixel(HWND window, int x, int y) { return tvqtest::PixelOf(window, x, y); }

inline void ClickAt(HWND window, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(window, &p);
    tvqtest::ClickScreen(p);
}

inline void MouseOver(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    MouseTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

inline void Key(WORD vk, bool down = true, bool up = true)
{
    if (down)
        tvqtest::KeyEvent(vk, false);
    if (up)
        tvqtest::KeyEvent(vk, true);
}

inline void TypeText(const std::u16string& text) { tvqtest::SendText(text); }

// A dialog's button pressed from the keyboard, as a user tabbing to it does.
inline void PressButton(HWND dialog, int id)
{
    SetFocus(GetDlgItem(dialog, id));
    Key(VK_SPACE);
}

// Dispatches messages until the condition holds (each wait is for a message, never for time).
inline void WaitFor(const std::function<bool()>& condition)
{
    Pump();
    while (!condition())
    {
        MSG msg;
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0)
            return;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// A picture of cells, each one solid colour and opaque; 32 bits.
inline void WritePicture(const std::filesystem::path& file, int cellWidth, int cellHeight,
                         const std::vector<COLORREF>& cells, bool rows = false, int bits = 32)
{
    const int n = static_cast<int>(cells.size());
    NImage image(rows ? cellWidth : cellWidth * n, rows ? cellHeight * n : cellHeight, bits, 0);
    for (int i = 0; i < n; ++i)
        image.FillRect(rows ? 0 : i * cellWidth, rows ? i * cellHeight : 0, cellWidth, cellHeight, cells[i]);
    if (bits == 32)
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                image.Row(y)[x * 4 + 3] = 255;
    const std::string path = file.string();
    ASSERT_EQ(SaveImageFile(&image, std::u16string(path.begin(), path.end()).c_str(), kFileTypePNG, nullptr), 0);
}

// A picture of one colour, 24 bits, saved as the type.
inline void WriteSolid(const std::filesystem::path& file, int width, int height, COLORREF colour, NImageFileType type)
{
    NImage image(width, height, 24, colour);
    ASSERT_EQ(SaveImageFile(&image, ProgramFolder::Wide(file.string()).c_str(), type, nullptr), 0) << file;
}

// The skin "Plain": every picture of the controls in known colours.
struct PlainSkin
{
    static constexpr COLORREF kBack = RGB(0x20, 0x30, 0x40);
    static COLORREF Row(int r) { return RGB(40 + 40 * r, 200 - 30 * r, 60 + 10 * r); }
    static COLORREF Icon(int i) { return RGB(250 - 20 * i, 20 + 10 * i, 200); }
    static constexpr COLORREF kUnchecked = RGB(0x90, 0x10, 0x10);
    static constexpr COLORREF kChecked = RGB(0x10, 0x90, 0x10);
    static constexpr COLORREF kGroup = RGB(0xF0, 0x80, 0x00);
    static constexpr COLORREF kChannel = RGB(0x00, 0x80, 0xF0);
    static constexpr COLORREF kThumb = RGB(0xF0, 0xF0, 0x00);
    static constexpr COLORREF kArrow = RGB(0x80, 0x00, 0x80);

    explicit PlainSkin(ProgramFolder& folder, bool pictures = true)
    {
        folder.WriteIni("Plain", "AppWindowBackColor=203040\nButtonTextColorDefault=FFFFFF\n"
                                 "ButtonTextColorHilight=FFFF00\nButtonTextColorDisabled=808080\n"
                                 "CheckBoxTextColorDefault=FFFFFF\nCheckBoxTextColorChecked=00FF00\n"
                                 "CheckBoxTextColorDisabled=808080\nSwitchBoxTextColorHover=FF00FF\n"
                                 "AppDlgGroupBoxTextColor=FFFFFF\nAppDlgGroupBoxTextShadowColor=000000\n"
                                 "AppComboBoxHeadGradient1=102030\nAppComboBoxHeadGradient2=102030\n"
                                 "AppComboBoxHeadTextColor=FFFFFF\nAppComboBoxHeadBorderColor=FF0000\n"
                                 "AppComboBoxBackColor=000040\nAppComboBoxTextColor=FFFFFF\nAppComboBoxBorderColor=00FF00\n"
                                 "AppStaticTextColor=FFEE00\nAppHyperLinkTextColor=00FFFF\n"
                                 "AppHyperLinkVisitedTextColor=FF00FF\nToolTipBackColor=FFFFE0\nToolTipTextColor=000000\n"
                                 "MessageBoxColorStart=000000\nMessageBoxColorEnd=000000\n"
                                 "TitleBarBackColor1=112233\nTitleBarBackColor2=112233\nTitleBarTitleColor=FFFFFF\n"
                                 "TitleBarTitleFontSize=9\nMenuFontSize=9\nMenuFontBold=0\nMenuFontUnderline=0\n");
        if (!pictures)
            return;
        const auto skin = folder.Skin("Plain");
        std::vector<COLORREF> rows;
        for (int r = 0; r < 5; ++r)
            rows.push_back(Row(r));
        WritePicture(skin / "PlainButton.png", 24, 24, rows, true);
        WritePicture(skin / "PlainModernTitleBarXButton.png", 24, 24, rows, true);
        std::vector<COLORREF> icons;
        for (int i = 0; i < 8; ++i)
            icons.push_back(Icon(i));
        WritePicture(skin / "PlainButtonIcons.png", 16, 16, icons);
        WritePicture(skin / "PlainCheckBox.png", 16, 16, {kUnchecked, kChecked, kChecked});
        WritePicture(skin / "PlainSwitchBox.png", 32, 16, {kUnchecked, kChecked, kChecked});
        WritePicture(skin / "PlainRadioItem.png", 16, 16, {kUnchecked, kChecked});
        WritePicture(skin / "PlainGroupbox.png", 16, 16, {kGroup});
        WritePicture(skin / "PlainTrackBar.png", 40, 6, {kChannel});
        WritePicture(skin / "PlainTrackBarThumb.png", 10, 18, {kThumb});
        WritePicture(skin / "PlainComboBoxDropDown.png", 12, 12, {kArrow});
    }
};

// An application object, the standard controls and the "Plain" skin.
class ControlTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        InitCommonControls();
        RegisterBuiltInFormats();
        folder = std::make_unique<ProgramFolder>();
        PlainSkin plain(*folder);
        ASSERT_TRUE(app->GetSkin()->LoadSkin(u"Plain"));
    }
    void TearDown() override
    {
        app->GetSkin()->UnloadSkin();
        AppTest::TearDown();
        folder.reset();
    }
    std::unique_ptr<ProgramFolder> folder;
};

// A dialog from a template that runs the test's set-up at its initialisation.
class TestDialog : public NDialog
{
public:
    explicit TestDialog(const dlgtest::DialogSpec& layout)
        : NDialog(static_cast<const DLGTEMPLATE*>(nullptr), nullptr), bytes(layout)
    {
        dialogTemplate = static_cast<const DLGTEMPLATE*>(bytes.Aligned());
    }
    BOOL OnInitDialog() override
    {
        if (init)
            init(hwnd);
        return TRUE;
    }
    HWND Open()
    {
        HWND made = DoModeless(0, nullptr);
        Pump();
        return made;
    }
    HWND Item(int id) const { return GetDlgItem(hwnd, id); }
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (window == hwnd)
            seen.push_back(message);
        return NDialog::DialogProc(window, message, wParam, lParam);
    }
    bool Saw(UINT message) const { return std::find(seen.begin(), seen.end(), message) != seen.end(); }

    std::vector<UINT> seen;

    dlgtest::TemplateBytes bytes;
    std::function<void(HWND)> init;
};

// A window's client area as the screen shows it, read once.
class ClientShot
{
public:
    explicit ClientShot(HWND window)
    {
        RECT client{};
        GetClientRect(window, &client);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        HDC screen = GetDC(nullptr);
        shot.Create(client.right, client.bottom, 24, 0);
        BitBlt(shot.dc, 0, 0, client.right, client.bottom, screen, origin.x, origin.y, SRCCOPY);
        ReleaseDC(nullptr, screen);
    }
    COLORREF At(int x, int y) const { return GetPixel(shot.dc, x, y); }
    // How many pixels of the rectangle pass the test.
    int Count(const RECT& r, const std::function<bool(COLORREF)>& test) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += test(At(x, y)) ? 1 : 0;
        return n;
    }

private:
    NImage shot;
};

// A child window's rectangle in its parent's client coordinates.
inline RECT ChildRect(HWND parent, HWND child)
{
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// A dialog whose test step runs inside its own loop: the message posted at its initialisation
// arrives once it is open and idle.
template <class Dialog, UINT kStepMessage>
class Stepped : public Dialog
{
public:
    using Dialog::Dialog;
    BOOL OnInitDialog() override
    {
        const BOOL result = Dialog::OnInitDialog();
        PostMessageW(this->hwnd, kStepMessage, 0, 0);
        return result;
    }
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kStepMessage)
        {
            if (step)
                step(window);
            return TRUE;
        }
        return Dialog::DialogProc(window, message, wParam, lParam);
    }
    std::function<void(HWND)> step;
};

// A page of a dialog frame that records what the frame asks of it and answers as the test says.
class RecordingPage : public NDialog
{
public:
    BOOL OnOK() override
    {
        ++okCalls;
        return okAnswer;
    }
    BOOL OnCancel() override
    {
        ++cancelCalls;
        return cancelAnswer;
    }
    LRESULT OnCommand(WPARAM wParam, LPARAM) override
    {
        commands.push_back(LOWORD(wParam));
        return 0;
    }
    bool Made() { return GetHwnd() && IsWindow(GetHwnd()); }
    bool Visible() { return Made() && IsWindowVisible(GetHwnd()); }

    BOOL okAnswer = TRUE;
    BOOL cancelAnswer = TRUE;
    int okCalls = 0;
    int cancelCalls = 0;
    std::vector<int> commands;
};

// The frames' tests: three pages that record what their frame asks of them.
class PageFrameTest : public ControlTest
{
protected:
    void TearDown() override
    {
        owned.reset();
        ControlTest::TearDown();
    }
    // Window objects are made once the application object exists.
    void MakePages()
    {
        owned = std::make_unique<RecordingPage[]>(3);
        pages = owned.get();
    }
    std::unique_ptr<RecordingPage[]> owned;
    RecordingPage* pages = nullptr;
};

inline dlgtest::ItemSpec Item(const std::u16string& cls, const std::u16string& text, DWORD style, short x, short y,
                              short cx, short cy, DWORD id)
{
    dlgtest::ItemSpec item;
    item.className = cls;
    item.text = text;
    item.style = WS_CHILD | WS_VISIBLE | style;
    item.x = x, item.y = y, item.cx = cx, item.cy = cy;
    item.id = id;
    return item;
}

inline dlgtest::DialogSpec Layout(std::vector<dlgtest::ItemSpec> items, DWORD style = WS_POPUP | WS_VISIBLE)
{
    dlgtest::DialogSpec layout;
    layout.style = style;
    layout.x = 20, layout.y = 20, layout.cx = 240, layout.cy = 160;
    layout.items = std::move(items);
    return layout;
}
} // namespace uitest
