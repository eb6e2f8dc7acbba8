// The dialogs and handlers the main window builds hold their first values when built, and building
// one makes no window: the window comes only when the dialog runs.
#include "editor/objects/CEditObjectsHandler.h"
#include "editor/quickfix/CEditQuickFixHandler.h"
#include "effects/BrowseForEffectsDlg.h"
#include "exchange/EasyPrintDlg.h"
#include "fileops/FileCommands.h"
#include "platform/winapi.h"
#include "tools/batch/BatchPages.h"
#include "viewer/ModernMenu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Counts the calling thread's top-level windows, so that a test can compare the number before and
// after building an object; child windows are not included. The dialogs are built directly,
// without the program, and asked for their handle or first values.
int ThreadWindows()
{
    int count = 0;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND, LPARAM counter) -> BOOL
        {
            ++*reinterpret_cast<int*>(counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

TEST(DialogDefaults, BuildingTheMainWindowsDialogsAndHandlersMakesNoWindow)
{
    // GetHwnd is asked while the temporary object lives; the count below is taken after it is
    // gone. CEditObjectsHandler and CEditQuickFixHandler show no handle here and rely on the
    // count.
    const std::vector<std::pair<std::string, std::function<void()>>> builds = {
        {"BatchProcessPage2Dlg", [] { EXPECT_EQ(BatchProcessPage2Dlg().GetHwnd(), nullptr); }},
        {"EasyPrintDlg", [] { EXPECT_EQ(EasyPrintDlg(nullptr).GetHwnd(), nullptr); }},
        {"SaveAsDlg", [] { EXPECT_EQ(SaveAsDlg(nullptr).GetHwnd(), nullptr); }},
        {"ModernMenu", [] { EXPECT_EQ(ModernMenu().GetHwnd(), nullptr); }},
        {"CEditObjectsHandler", [] { CEditObjectsHandler handler; }},
        {"CEditQuickFixHandler", [] { EXPECT_EQ(CEditQuickFixHandler().CurrentTool(), 0); }},
    };
    for (const auto& [name, build] : builds)
    {
        // Taken anew for each entry, so windows that already exist do not matter.
        const int before = ThreadWindows();
        build();
        EXPECT_EQ(ThreadWindows(), before) << name;
    }
}

TEST(DialogDefaults, TheEffectBrowserStartsWithNoEffectAtStrengthOne)
{
    const BrowseForEffectsDlg browser(500, nullptr, 10, 20, 1089, 185, 185);
    EXPECT_EQ(browser.effect, 0);
    EXPECT_EQ(browser.strength, 1);
}
} // namespace
