#include "platform/user/WinUser.h"
#include "platform/kernel/WinError.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
HWND Window(uintptr_t v)
{
    return reinterpret_cast<HWND>(v);
}

TEST(DialogItemCalls, FailAsForAWindowWithoutItemsWithoutABackend)
{
    ASSERT_EQ(SetWindowBackend(nullptr), nullptr);
    SetLastError(0);
    EXPECT_FALSE(SetDlgItemTextW(Window(1), 1, u"x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// Records what reaches the backend.
class RecordingBackend : public WindowBackend
{
public:
    std::u16string log;
    BOOL SetDlgItemText(HWND, int, LPCWSTR text) override
    {
        log += u"item " + std::u16string(text) + u";";
        return TRUE;
    }
};

TEST(DialogItemCalls, ReachTheInstalledBackend)
{
    RecordingBackend backend;
    ASSERT_EQ(SetWindowBackend(&backend), nullptr);
    EXPECT_TRUE(SetDlgItemTextW(Window(1), 7, u"Ok"));
    EXPECT_EQ(backend.log, u"item Ok;");
    EXPECT_EQ(SetWindowBackend(nullptr), &backend);
}
} // namespace
