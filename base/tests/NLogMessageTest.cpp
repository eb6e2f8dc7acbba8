/*
 * Checks that log messages are formatted, stamped in UTC, appended to _NLogMsg.txt and passed on
 * to the debugger or a message box. The fixture redirects the process-wide hooks: the module file
 * name decides the log's folder, the clock gives the stamp, and a sink collects the debugger text.
 * They point into the fixture object, so they are set before each test body and undone after it.
 * Each test then writes messages and compares the file's bytes with what the sink or box handler
 * received.
 */
#include "base/NLogMessage.h"

#include "platform/kernel/Debug.h"
#include "platform/user/MessageBox.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// 2026-12-15 23:59:58 UTC as a FILETIME: just before a UTC midnight.
constexpr ULONGLONG kBeforeMidnight = 134418527980000000ull;

struct FixedClock : PlatformClock
{
    // Counts in steps of 100 nanoseconds, so a test adds 10000000 to move on by one second.
    ULONGLONG now = kBeforeMidnight;
    ULONGLONG SystemTimeAsFileTime() override { return now; }
    ULONGLONG MonotonicNanoseconds() override { return 0; }
};

class LibraryLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Process id and test name keep tests that run at the same time out of each other's log.
        dir = fs::temp_directory_path() /
              ("tvq_nlog_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Only the folder part matters for the log; no file called tvq has to exist.
        SetModuleFileNameForTesting(Utf8ToUtf16((dir / "tvq").string()));
        SetPlatformClockForTesting(&clock);
        SetDebugOutputSinkForTesting([this](std::u16string_view text) { debug += text; });
    }
    // Runs after a failed assertion too. The hooks hold pointers to the fixture's members, or to a
    // test's locals, and must be gone before the next test.
    void TearDown() override
    {
        SetDebugOutputSinkForTesting(nullptr);
        SetPlatformClockForTesting(nullptr);
        SetModuleFileNameForTesting(u"");
        SetMessageBoxHandler(nullptr);
        fs::remove_all(dir);
    }
    std::string LogText() const
    {
        // Binary mode keeps the CR LF pairs visible to the comparisons. If the file was not
        // created, the result is an empty string.
        std::ifstream in(dir / "_NLogMsg.txt", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir;
    FixedClock clock;
    std::u16string debug;
};
} // namespace

TEST_F(LibraryLog, WritesOneUtcStampedLineAndCopiesToTheDebugger)
{
    // The % inside the argument must come out as it is, so the finished text may not be formatted
    // a second time. The file line gets a stamp and CR LF, the debugger copy a bare LF and no
    // stamp.
    EXPECT_TRUE(WriteNLogMessage(u"NImage::Create: %s %d%%", u"100% sure", 7));
    EXPECT_EQ(LogText(), "2026/12/15 23:59:58: NImage::Create: 100% sure 7%\r\n");
    EXPECT_EQ(debug, u"NImage::Create: 100% sure 7%\n");
}

TEST_F(LibraryLog, AppendsAndNeverTruncates)
{
    WriteNLogMessage(u"first");
    clock.now += 2 * 10000000ull; // two seconds later: the next UTC day
    WriteNLogMessage(u"second");
    EXPECT_EQ(LogText(), "2026/12/15 23:59:58: first\r\n2026/12/16 00:00:00: second\r\n");
}

TEST_F(LibraryLog, CutsLongMessagesTo2047Units)
{
    std::u16string longText(3000, u'x');
    WriteNLogMessage(u"%s", longText.c_str());
    // The limit applies to the message alone; the stamp and line end come on top of the 2047
    // units.
    std::string expected = "2026/12/15 23:59:58: " + std::string(2047, 'x') + "\r\n";
    EXPECT_EQ(LogText(), expected);
}

TEST_F(LibraryLog, UnopenableLogStillReachesTheDebugger)
{
    // A folder in the log's place cannot be opened for appending, not even by root.
    fs::create_directory(dir / "_NLogMsg.txt");
    // True does not mean that the line reached the file, only that the call went through.
    EXPECT_TRUE(WriteNLogMessage(u"lost"));
    EXPECT_TRUE(fs::is_empty(dir / "_NLogMsg.txt"));
    EXPECT_EQ(debug, u"lost\n");
}

TEST_F(LibraryLog, MissingFolderLosesTheLineSilently)
{
    // The log's folder is not created on demand, so the line is lost while the debugger still gets
    // it.
    SetModuleFileNameForTesting(Utf8ToUtf16((dir / "absent" / "tvq").string()));
    EXPECT_TRUE(WriteNLogMessage(u"lost"));
    EXPECT_EQ(debug, u"lost\n");
}

TEST_F(LibraryLog, ShowLogsThenAsksTheBox)
{
    std::u16string seenText, seenCaption;
    UINT seenType = 0;
    SetMessageBoxHandler([&](HWND, std::u16string_view text, std::u16string_view caption, UINT type) {
        // The views are copied into strings, as they need not outlive the handler call.
        seenText = text;
        seenCaption = caption;
        seenType = type;
        return IDOK;
    });
    EXPECT_TRUE(ShowNLogMessage(u"Plug-in %s failed", u"TVQ_DDS"));
    EXPECT_EQ(seenText, u"Plug-in TVQ_DDS failed");
    EXPECT_EQ(seenCaption, u"Tolib");
    EXPECT_EQ(seenType, MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
    EXPECT_EQ(LogText(), "2026/12/15 23:59:58: Plug-in TVQ_DDS failed\r\n");
    EXPECT_TRUE(debug.empty()); // the box replaces the debugger copy

    // A box result of 0 means that no box could be shown, and this is what makes the call return
    // false.
    SetMessageBoxHandler([](HWND, std::u16string_view, std::u16string_view, UINT) { return 0; });
    EXPECT_FALSE(ShowNLogMessage(u"box failed"));
}

TEST_F(LibraryLog, ConcurrentWritersKeepWholeLines)
{
    // The fixture's sink appends to one string without a lock, which four threads may not do at
    // once, so a sink that does nothing replaces it.
    SetDebugOutputSinkForTesting([](std::u16string_view) {});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                WriteNLogMessage(u"thread %d line %d", t, i);
        });
    for (auto& th : threads)
        th.join();
    std::string text = LogText();
    size_t count = 0;
    // Steps from one CR LF to the next. A line that lost its end would merge with its neighbour
    // and lower the count, which must be 4 times 50.
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    {
        std::string line = text.substr(start, end - start);
        // Searching backwards from position 0 finds the text only at the very start, so this tests
        // for the prefix.
        EXPECT_EQ(line.rfind("2026/12/15 23:59:58: thread ", 0), 0u) << line;
        EXPECT_NE(line.find(" line "), std::string::npos) << line;
        ++count;
    }
    EXPECT_EQ(count, 200u);
}
