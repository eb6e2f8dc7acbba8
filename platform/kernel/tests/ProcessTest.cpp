#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/WinError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
DWORD RunToEnd(const tvq::kernel::ProcessStart& start)
{
    HANDLE process = tvq::kernel::StartProcess(start);
    EXPECT_NE(process, nullptr);
    if (!process)
        return 0xDEAD;
    EXPECT_EQ(WaitForSingleObject(process, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    CloseHandle(process);
    return code;
}

TEST(Process, ExitCodesAndWaits)
{
    EXPECT_EQ(RunToEnd({"/bin/sh", {"-c", "exit 7"}, {}}), 7u);
    EXPECT_EQ(RunToEnd({"true", {}, {}}), 0u);
    // The folder to start in.
    EXPECT_EQ(RunToEnd({"/bin/sh", {"-c", "test \"$(pwd)\" = /tmp"}, "/tmp"}), 0u);
    // Arguments arrive as given: nothing reads them as shell text.
    EXPECT_EQ(RunToEnd({"/bin/sh", {"-c", "test \"$1\" = '; exit 9 #$(x)'", "sh", "; exit 9 #$(x)"}, {}}), 0u);
}

TEST(Process, StillActiveUntilTerminated)
{
    HANDLE process = tvq::kernel::StartProcess({"sleep", {"100"}, {}});
    ASSERT_NE(process, nullptr);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_NE(GetProcessId(process), 0u);
    ASSERT_TRUE(TerminateProcess(process, 3));
    EXPECT_EQ(WaitForSingleObject(process, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 3u);
    EXPECT_FALSE(TerminateProcess(process, 4));
    CloseHandle(process);
}

TEST(Process, MissingProgramsAndForgedHandles)
{
    EXPECT_EQ(tvq::kernel::StartProcess({"/no/such/program", {}, {}}), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(tvq::kernel::StartProcess({"", {}, {}}), nullptr);
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeProcess(reinterpret_cast<HANDLE>(0x1234), &code));
    EXPECT_FALSE(TerminateProcess(nullptr, 1));
}

TEST(CommandLine, WindowsSplittingRules)
{
    struct Case
    {
        const char16_t* line;
        std::vector<std::u16string> args;
    };
    const Case cases[] = {
        {u"a b\tc", {u"a", u"b", u"c"}},
        {u"\"a b\" c", {u"a b", u"c"}},
        {u"a\\\\\"b c\"", {u"a\\b c"}},
        {u"a\\\"b", {u"a\"b"}},
        {u"a\\b", {u"a\\b"}},
        {u"\"\"", {u""}},
        {u"  ", {}},
        {u"\"C:\\Path\\file.png\"", {u"C:\\Path\\file.png"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line, false), c.args) << std::string(c.line, c.line + 0);
    // The program's own name keeps its backslashes.
    EXPECT_EQ(SplitCommandLine(u"\"C:\\x\\\" y", true), (std::vector<std::u16string>{u"C:\\x\\", u"y"}));
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(u"prog \"one two\" three", &count);
    ASSERT_NE(args, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::u16string(args[1]), u"one two");
    EXPECT_EQ(args[3], nullptr);
    LocalFree(args);
    EXPECT_EQ(CommandLineToArgvW(u"x", nullptr), nullptr);
}
} // namespace
