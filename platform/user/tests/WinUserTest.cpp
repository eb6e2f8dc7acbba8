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
HMENU Menu(uintptr_t v)
{
    return reinterpret_cast<HMENU>(v);
}

TEST(MenuAndDialogCalls, FailAsForInvalidHandlesWithoutABackend)
{
    ASSERT_EQ(SetWindowBackend(nullptr), nullptr);
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    struct Case
    {
        const char* call;
        bool failed;
        DWORD error;
    };
    Case cases[3];
    SetLastError(0);
    cases[0] = {"SetMenuItemInfoW", SetMenuItemInfoW(Menu(1), 200, FALSE, &info) == FALSE, GetLastError()};
    SetLastError(0);
    cases[1] = {"GetSubMenu", GetSubMenu(Menu(1), 0) == nullptr, GetLastError()};
    SetLastError(0);
    cases[2] = {"SetDlgItemTextW", SetDlgItemTextW(Window(1), 1, u"x") == FALSE, GetLastError()};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(cases[i].call);
        EXPECT_TRUE(cases[i].failed);
        EXPECT_EQ(cases[i].error,
                  static_cast<DWORD>(i < 2 ? ERROR_INVALID_MENU_HANDLE : ERROR_INVALID_WINDOW_HANDLE));
    }
}

// Records what reaches the backend.
class RecordingBackend : public WindowBackend
{
public:
    std::u16string log;
    BOOL SetMenuItemInfo(HMENU, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) override
    {
        log += u"menu " + std::u16string(byPosition ? u"pos " : u"id ") + char16_t(u'0' + item % 10) + u" " +
               std::u16string(info->dwTypeData, info->cch) + u";";
        return TRUE;
    }
    HMENU GetSubMenu(HMENU menu, int position) override
    {
        return Menu(reinterpret_cast<uintptr_t>(menu) * 10 + static_cast<uintptr_t>(position));
    }
    BOOL SetDlgItemText(HWND, int, LPCWSTR text) override
    {
        log += u"item " + std::u16string(text) + u";";
        return TRUE;
    }
};

TEST(MenuAndDialogCalls, ReachTheInstalledBackend)
{
    RecordingBackend backend;
    ASSERT_EQ(SetWindowBackend(&backend), nullptr);
    WCHAR text[] = u"Open";
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 4;
    EXPECT_TRUE(SetMenuItemInfoW(Menu(1), 3, TRUE, &info));
    EXPECT_EQ(GetSubMenu(Menu(2), 5), Menu(25));
    EXPECT_TRUE(SetDlgItemTextW(Window(1), 7, u"Ok"));
    EXPECT_EQ(backend.log, u"menu pos 3 Open;item Ok;");
    EXPECT_EQ(SetWindowBackend(nullptr), &backend);
}
} // namespace
