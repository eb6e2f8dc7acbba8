#include "app/AppLog.h"

#include "app/AppState.h"
#include "app/tests/AppTestSupport.h"
#include "platform/kernel/Time.h"
#include "platform/user/MessageBox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <thread>

namespace
{
struct FixedClock : PlatformClock
{
    ULONGLONG now = 0;
    ULONGLONG SystemTimeAsFileTime() override { return now; }
    ULONGLONG MonotonicNanoseconds() override { return 0; }
};

class AppLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SYSTEMTIME at{2025, 3, 5, 7, 9, 5, 1, 0};
        FILETIME time{};
        ASSERT_TRUE(SystemTimeToFileTime(&at, &time));
        clock.now = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
        SetPlatformClockForTesting(&clock);
    }
    void TearDown() override
    {
        SetPlatformClockForTesting(nullptr);
        SetMessageBoxHandler(nullptr);
    }
    std::string Log(const char* name = "_tvq.log") const
    {
        return tvqtest::ReadBytes(home.PerUserFolder() + "/" + name);
    }

    apptest::PrivateHome home;
    FixedClock clock;
};

TEST_F(AppLog, EachLineIsTheUtcTimeAndTheTextEndingInCrLf)
{
    EXPECT_FALSE(tvqtest::Exists(home.PerUserFolder()));
    EXPECT_TRUE(WriteAppLog(u"text"));
    // The first line made the maker's folder and the product's folder below it.
    EXPECT_EQ(Log(), "2025/03/07 09:05:01: text\r\n");
    clock.now += 10000000ull * 3600;
    EXPECT_TRUE(WriteAppLogA("narrow %d %s", 7, "Gr\xC3\xBC\xC3\x9F" "e"));
    EXPECT_EQ(Log(), "2025/03/07 09:05:01: text\r\n2025/03/07 10:05:01: narrow 7 Gr\xC3\xBC\xC3\x9F" "e\r\n");
}

TEST_F(AppLog, TextsAreFormattedOnceAndCutTo2047Units)
{
    struct Case
    {
        std::u16string message;
        std::string logged;
    };
    const std::u16string longText(5000, u'x');
    const Case cases[] = {
        {u"100%.jpg", "100%.jpg"},
        {longText, std::string(2047, 'x')},
        {u"\u65e5\u672c", "\xE6\x97\xA5\xE6\x9C\xAC"},
    };
    for (const Case& c : cases)
    {
        std::filesystem::remove(home.PerUserFolder() + "/_tvq.log");
        WriteAppLog(u"%s", c.message.c_str());
        EXPECT_EQ(Log(), "2025/03/07 09:05:01: " + c.logged + "\r\n");
    }
}

TEST_F(AppLog, TheLoadLogIsAFileOfItsOwnAndGoesAway)
{
    DeleteFileLoadLog(); // none yet: nothing happens, nothing is made
    EXPECT_FALSE(tvqtest::Exists(home.PerUserFolder()));
    EXPECT_TRUE(WriteFileLoadLog(u"LoadMedia: %s", u"/pictures/a.jpg"));
    EXPECT_EQ(Log("_FileLoad.log"), "2025/03/07 09:05:01: LoadMedia: /pictures/a.jpg\r\n");
    EXPECT_FALSE(tvqtest::Exists(home.PerUserFolder() + "/_tvq.log"));
    DeleteFileLoadLog();
    EXPECT_FALSE(tvqtest::Exists(home.PerUserFolder() + "/_FileLoad.log"));
    EXPECT_TRUE(tvqtest::Exists(home.PerUserFolder()));
}

TEST_F(AppLog, AFolderThatCannotBeWrittenLosesTheLineAndTheCallerGoesOn)
{
    // A file where the product's folder belongs: nothing can be made or written below it.
    std::filesystem::create_directories(home.Home() + "/.config/Orvanta");
    tvqtest::WriteBytes(home.PerUserFolder(), "in the way");
    EXPECT_TRUE(WriteAppLog(u"lost"));
    EXPECT_TRUE(WriteFileLoadLog(u"lost"));
    DeleteFileLoadLog();
    EXPECT_EQ(tvqtest::ReadBytes(home.PerUserFolder()), "in the way");
    // A folder where the log file belongs.
    std::filesystem::remove(home.PerUserFolder());
    std::filesystem::create_directories(home.PerUserFolder() + "/_tvq.log");
    EXPECT_TRUE(WriteAppLog(u"lost"));
    EXPECT_TRUE(std::filesystem::is_directory(home.PerUserFolder() + "/_tvq.log"));
}

TEST_F(AppLog, APathThatDoesNotFitIsRefusedNotCut)
{
    // The application-data folder fits; the product's folder below it would not.
    const std::string deep = home.Home() + "/" + std::string(230 - home.Home().size() - 1, 'd');
    std::filesystem::create_directories(deep);
    tvqtest::ScopedEnv config("XDG_CONFIG_HOME", deep);
    WCHAR path[MAX_PATH];
    EXPECT_FALSE(PerUserFilePath(u"_tvq.log", true, path, MAX_PATH));
    EXPECT_TRUE(WriteAppLog(u"lost"));
    EXPECT_FALSE(tvqtest::Exists(deep + "/Orvanta/Orvanta Vistrel Quelt 27"));
}

TEST_F(AppLog, LinesOfManyThreadsStayWhole)
{
    constexpr int kThreads = 8, kLines = 500;
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < kThreads; ++t)
            writers.emplace_back(
                [t]
                {
                    for (int n = 0; n < kLines; ++n)
                        WriteAppLog(u"thread %d line %d of a text long enough to need more than one write", t, n);
                });
    }
    std::istringstream in(Log());
    std::vector<int> next(kThreads, 0);
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines)
    {
        int t = -1, n = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "2025/03/07 09:05:01: thread %d line %d", &t, &n), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(line, "2025/03/07 09:05:01: thread " + std::to_string(t) + " line " + std::to_string(n) +
                            " of a text long enough to need more than one write\r");
        // One thread's lines come in its own order.
        EXPECT_EQ(n, next[t]++);
    }
    EXPECT_EQ(lines, kThreads * kLines);
}

TEST_F(AppLog, TheBoxBeforeTheMainWindowHasNoOwnerIsTopMostAndItsTextIsLoggedFirst)
{
    ASSERT_EQ(MainHwnd, nullptr);
    struct Seen
    {
        HWND owner = reinterpret_cast<HWND>(1);
        std::u16string text, caption;
        UINT type = 0;
        std::string logAtShow;
    } seen;
    SetMessageBoxHandler(
        [&](HWND owner, std::u16string_view text, std::u16string_view caption, UINT type)
        {
            seen = {owner, std::u16string(text), std::u16string(caption), type, Log()};
            return IDOK;
        });
    EXPECT_EQ(ShowInfoMessage(u"Cannot open %s", u"100%.jpg"), IDOK);
    EXPECT_EQ(seen.owner, nullptr);
    EXPECT_EQ(seen.text, u"Cannot open 100%.jpg");
    EXPECT_EQ(seen.caption, u"Orvanta Vistrel Quelt 27.0.3");
    EXPECT_EQ(seen.type, MB_TOPMOST | MB_SETFOREGROUND | MB_ICONINFORMATION | MB_OK);
    EXPECT_EQ(seen.logAtShow, "2025/03/07 09:05:01: Cannot open 100%.jpg\r\n");

    // With a main window the box belongs to it.
    HWND window = CreateWindowExW(0, u"STATIC", u"main", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    MainHwnd = window;
    EXPECT_EQ(ShowInfoMessageA("%s", "narrow"), IDOK);
    MainHwnd = nullptr;
    DestroyWindow(window);
    EXPECT_EQ(seen.owner, window);
    EXPECT_EQ(seen.text, u"narrow");
}
} // namespace
