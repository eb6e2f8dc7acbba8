#include "platform/kernel/WinError.h"
#include "platform/user/WinUser.h"

#include <gtest/gtest.h>

#include <deque>

namespace
{
TEST(MessageQueue, NoThreadHasMessagesWithoutAWindowManager)
{
    ASSERT_EQ(SetWindowBackend(nullptr), nullptr);
    MSG msg{};
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    SetLastError(0);
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(TranslateMessage(&msg));
    EXPECT_EQ(DispatchMessageW(&msg), 0);
}

// A backend made for the window calls alone keeps the empty queue; one with a queue serves it.
class QueueBackend : public WindowBackend
{
public:
    std::deque<UINT> waiting;
    int dispatched = 0;

    BOOL SetMenuItemInfo(HMENU, UINT, BOOL, LPCMENUITEMINFOW) override { return FALSE; }
    HMENU GetSubMenu(HMENU, int) override { return nullptr; }
    BOOL SetDlgItemText(HWND, int, LPCWSTR) override { return FALSE; }
    BOOL SetWindowText(HWND, LPCWSTR) override { return FALSE; }
    LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    BOOL PeekMessage(LPMSG msg, HWND, UINT, UINT, UINT removeFlags) override
    {
        if (waiting.empty())
            return FALSE;
        msg->message = waiting.front();
        if (removeFlags & PM_REMOVE)
            waiting.pop_front();
        return TRUE;
    }
    BOOL GetMessage(LPMSG msg, HWND window, UINT, UINT) override
    {
        return PeekMessage(msg, window, 0, 0, PM_REMOVE);
    }
    LRESULT DispatchMessage(const MSG* msg) override
    {
        ++dispatched;
        return msg->message;
    }
};

TEST(MessageQueue, ReachesTheInstalledBackend)
{
    QueueBackend backend;
    backend.waiting = {0x0401, 0x0402};
    ASSERT_EQ(SetWindowBackend(&backend), nullptr);
    MSG msg{};
    int pumped = 0;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) && GetMessageW(&msg, nullptr, 0, 0) > 0)
    {
        EXPECT_FALSE(TranslateMessage(&msg)); // the default body: nothing to translate
        DispatchMessageW(&msg);
        ++pumped;
    }
    EXPECT_EQ(pumped, 2);
    EXPECT_EQ(backend.dispatched, 2);
    EXPECT_EQ(SetWindowBackend(nullptr), &backend);
}
} // namespace
