#include "ui/DpiHelpers.h"

#include "image/NImage.h"

#include <gtest/gtest.h>

namespace
{
// Every test leaves the process DPI as it found it.
class DpiTest : public ::testing::Test
{
protected:
    void TearDown() override { SetDpi(96); }
};

struct ScaleCase
{
    int dpi;
    int length;
    int expected;
};

TEST_F(DpiTest, ScaleByDpiTruncatesTowardZero)
{
    const ScaleCase cases[] = {
        {96, 15, 15}, {96, -15, -15}, {96, 0, 0},   {96, 123457, 123457}, {120, 15, 18},
        {120, 3, 3},  {120, -15, -18}, {144, 15, 22}, {192, 7, 14},        {144, -1, -1},
    };
    for (const auto& c : cases)
    {
        SetDpi(c.dpi);
        EXPECT_EQ(ScaleByDpi(c.length), c.expected) << c.dpi << " dpi, " << c.length;
    }
}

TEST_F(DpiTest, FontHeightsAndConversions)
{
    EXPECT_EQ(SetDpi(120), 96);
    EXPECT_EQ(FontHeightFromPoints(9), -15);
    EXPECT_EQ(FontHeightFromPoints(10), -17); // 16.67 rounds to the nearest
    EXPECT_EQ(SetDpi(96), 120);
    EXPECT_EQ(FontHeightFromPoints(9), -12);
    EXPECT_EQ(FontHeightFromPoints(-9), 12);
    EXPECT_EQ(ScaleBetweenDpi(100, 144, 96), 66);
    EXPECT_EQ(ScaleBetweenDpi(100, 96, 96), 100);
    EXPECT_EQ(ScaleBetweenDpi(-100, 144, 96), -66);
}

TEST_F(DpiTest, PicturesScaleOnlyAwayFrom96)
{
    NImage image(40, 20, 24, RGB(10, 20, 30));
    ASSERT_TRUE(image.valid);
    EXPECT_FALSE(image.ScaleToDpi(true));
    EXPECT_EQ(image.width, 40);
    SetDpi(144);
    EXPECT_TRUE(image.ScaleToDpi(true));
    EXPECT_EQ(image.width, 60);
    EXPECT_EQ(image.height, 30);
    SetDpi(120);
    EXPECT_TRUE(image.ScaleToDpi(false));
    EXPECT_EQ(image.width, 75);
    EXPECT_EQ(image.height, 37);
}

TEST_F(DpiTest, SystemLibrariesAnswerByName)
{
    HMODULE user = LoadLibraryW(u"User32.dll");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user, GetModuleHandleW(u"USER32"));
    EXPECT_NE(GetProcAddress(user, "SetThreadDpiAwarenessContext"), nullptr);
    EXPECT_EQ(GetProcAddress(user, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(user));
    EXPECT_NE(GetProcAddress(GetModuleHandleW(u"shcore.dll"), "GetDpiForMonitor"), nullptr);
    EXPECT_NE(GetProcAddress(GetModuleHandleW(u"ntdll.dll"), "RtlGetVersion"), nullptr);
    // A path is a file, never the built-in library.
    EXPECT_EQ(GetModuleHandleW(u"/tmp/ntdll.dll"), nullptr);
}

TEST_F(DpiTest, VersionIsWindows10BeforeBuild22001AndKept)
{
    ForgetOsVersionForTesting();
    OSVERSIONINFOEXW info;
    ASSERT_TRUE(GetOsVersion(&info));
    EXPECT_EQ(info.dwOSVersionInfoSize, 284u);
    EXPECT_EQ(info.dwMajorVersion, 10u);
    EXPECT_LT(info.dwBuildNumber, 22001u);
    EXPECT_TRUE(IsWindows81OrLater());
    EXPECT_TRUE(IsWindows10OrLater());

    // Once known, the version no longer needs the export.
    RemoveSystemExportForTesting(u"ntdll.dll", "RtlGetVersion");
    OSVERSIONINFOEXW again;
    EXPECT_TRUE(GetOsVersion(&again));
    EXPECT_EQ(again.dwBuildNumber, info.dwBuildNumber);

    // Without the export nothing is known: major version 0, before 8.1, so the DPI calls are
    // made without the newer libraries.
    ForgetOsVersionForTesting();
    EXPECT_FALSE(GetOsVersion(&again));
    EXPECT_EQ(again.dwOSVersionInfoSize, 284u);
    EXPECT_EQ(again.dwMajorVersion, 0u);
    EXPECT_EQ(SetThreadDpiContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE), DPI_AWARENESS_CONTEXT_SYSTEM_AWARE);
    EXPECT_EQ(GetMonitorDpi(nullptr), GetDesktopDpi());
    EXPECT_TRUE(EnableNonClientScaling(nullptr));

    const SystemExport restore[] = {{"RtlGetVersion", reinterpret_cast<FARPROC>(&RtlGetVersion)}};
    RegisterSystemExports(u"ntdll.dll", restore, 1);
    ForgetOsVersionForTesting();
    EXPECT_TRUE(GetOsVersion(&again));
}

TEST_F(DpiTest, MissingExportsAreLoggedAndFail)
{
    ForgetOsVersionForTesting();
    RemoveSystemExportForTesting(u"shcore.dll", "GetDpiForMonitor");
    RemoveSystemExportForTesting(u"user32.dll", "SetThreadDpiAwarenessContext");
    EXPECT_EQ(GetMonitorDpi(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONEAREST)), 0);
    EXPECT_EQ(GetDpiAtPoint(0, 0), 0);
    EXPECT_EQ(SetThreadDpiContext(DPI_AWARENESS_CONTEXT_SYSTEM_AWARE), nullptr);
    const SystemExport shcore[] = {{"GetDpiForMonitor", reinterpret_cast<FARPROC>(&GetDpiForMonitor)}};
    RegisterSystemExports(u"shcore.dll", shcore, 1);
    const SystemExport user[] = {
        {"SetThreadDpiAwarenessContext", reinterpret_cast<FARPROC>(&SetThreadDpiAwarenessContext)}};
    RegisterSystemExports(u"user32.dll", user, 1);
    EXPECT_GT(GetDpiAtPoint(0, 0), 0);
}

TEST_F(DpiTest, ThreadContextSwitchesAndRestores)
{
    DPI_AWARENESS_CONTEXT first = SetThreadDpiContext(DPI_AWARENESS_CONTEXT_SYSTEM_AWARE);
    EXPECT_EQ(SetThreadDpiContext(first), DPI_AWARENESS_CONTEXT_SYSTEM_AWARE);
    EXPECT_EQ(GetThreadDpiAwarenessContext(), first);
    POINT point{};
    EXPECT_TRUE(GetCursorPosPerMonitor(&point));
    EXPECT_EQ(GetThreadDpiAwarenessContext(), first);
}

TEST_F(DpiTest, InitDpiAwarenessTakesTheDesktopDpi)
{
    SetDpi(200);
    EXPECT_TRUE(InitDpiAwareness());
    EXPECT_EQ(GetDpi(), GetDesktopDpi());
    EXPECT_TRUE(MakeProcessDpiAware());
    EXPECT_TRUE(SetPerMonitorDpiAwareness());
}
} // namespace
