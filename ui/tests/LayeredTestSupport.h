#pragma once
// Tests of the layered pop-ups and overlays: a clock moved by hand that also counts and can hold
// the overlay threads' pauses, input by SendInput, pixels from the screen, and pictures written
// into a test skin.
#include "SkinTestSupport.h"
#include "UiTestSupport.h"

#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "ui/NAnimationClock.h"

#include <condition_variable>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <vector>

namespace uitest
{
class TestClock : public NAnimationClock
{
public:
    TestClock() { SetAnimationClockForTesting(this); }
    ~TestClock() override
    {
        Release();
        SetAnimationClockForTesting(nullptr);
    }
    DWORD Ticks() override
    {
        std::lock_guard guard(lock);
        return now;
    }
    void Advance(DWORD milliseconds)
    {
        std::lock_guard guard(lock);
        now += milliseconds;
    }
    // Every pause moves the time on by its length; the pause that holdAt names waits until released.
    void Pause(DWORD milliseconds) override
    {
        std::unique_lock guard(lock);
        pauses.push_back(milliseconds);
        now += milliseconds;
        const int number = static_cast<int>(pauses.size());
        changed.notify_all();
        if (number == holdAt)
        {
            held = true;
            changed.notify_all();
            changed.wait(guard, [&] { return holdAt != number; });
            held = false;
        }
        guard.unlock();
        std::this_thread::yield();
    }
    void HoldAt(int number)
    {
        std::lock_guard guard(lock);
        holdAt = number;
    }
    // Waits until a thread stands in the held pause.
    void WaitHeld()
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return held; });
    }
    void Release()
    {
        std::lock_guard guard(lock);
        holdAt = -1;
        changed.notify_all();
    }
    int Count()
    {
        std::lock_guard guard(lock);
        return static_cast<int>(pauses.size());
    }
    void WaitForCount(int count)
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return static_cast<int>(pauses.size()) >= count; });
    }
    std::vector<DWORD> Pauses()
    {
        std::lock_guard guard(lock);
        return pauses;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    DWORD now = 1000;
    std::vector<DWORD> pauses;
    int holdAt = -1;
    bool held = false;
};

inline COLORREF ScreenPixel(int x, int y)
{
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
}

inline bool Near(COLORREF a, COLORREF b, int tolerance = 8)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

inline void SendMouse(DWORD flags, int x = 0, int y = 0)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    if (flags & MOUSEEVENTF_MOVE)
    {
        const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        in.mi.dx = (x * 65536 + sw - 1) / sw;
        in.mi.dy = (y * 65536 + sh - 1) / sh;
        in.mi.dwFlags |= MOUSEEVENTF_ABSOLUTE;
    }
    SendInput(1, &in, sizeof(INPUT));
}

inline void MoveCursor(int x, int y)
{
    SendMouse(MOUSEEVENTF_MOVE, x, y);
    Pump();
}

// Pumps until the window has received the message.
inline void PumpUntil(HWND window, UINT message)
{
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (msg.hwnd == window && msg.message == message)
            return;
    }
}

inline int ThreadCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(tasks);
    }
    return count;
}

// Rows of colours from the top, each of the given height, 32 bits with the given alpha.
inline void FillRows(NImage& image, const std::vector<COLORREF>& rows, int rowHeight, BYTE alpha = 255)
{
    for (size_t r = 0; r < rows.size(); ++r)
        image.FillRect(0, static_cast<int>(r) * rowHeight, image.width, rowHeight, rows[r]);
    image.FillChannel(4, alpha);
}

inline bool WritePng(const std::filesystem::path& path, NImage& image)
{
    const std::string s = path.string();
    return SaveImageFile(&image, std::u16string(s.begin(), s.end()).c_str(), kFileTypePNG, nullptr) == 0;
}

// An application object with GDI+ and a skin "Test" of the test's own.
class LayeredTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        RegisterBuiltInFormats();
        GdiplusStartupInput input;
        GdiplusStartup(&gdiplus, &input, nullptr);
        folder = std::make_unique<ProgramFolder>();
    }
    void TearDown() override
    {
        AppTest::TearDown();
        folder.reset();
        GdiplusShutdown(gdiplus);
    }
    // Writes the INI body and loads the skin.
    void LoadSkin(const std::string& ini)
    {
        folder->WriteIni("Test", ini);
        ASSERT_TRUE(app->GetSkin()->LoadSkin(u"Test"));
    }
    std::filesystem::path Picture(const std::string& name) { return folder->Skin("Test") / ("Test" + name + ".png"); }

    ULONG_PTR gdiplus = 0;
    std::unique_ptr<ProgramFolder> folder;
};
} // namespace uitest
