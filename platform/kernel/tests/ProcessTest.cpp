/*
 * Runs real child programs and command lines through the kernel layer's Win32-style calls. The
 * process tests follow a handle from StartProcess through waiting and reading the exit code to
 * CloseHandle, or end the child early with TerminateProcess. The command-line tests check fixed
 * splitting results first, then join argument lists and split them again, where the outcome must
 * equal the input. The last one replaces the command line held for the whole process, so it has to
 * bring the real one back before it ends.
 */
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
DWORD RunToEnd(const tvq::kernel::ProcessStart& start)
{
    // EXPECT is used because gtest's ASSERT macros need a function returning void. A failed start
    // therefore gets its own return: 0xDEAD matches neither of the codes the callers expect, 7 and
    // 0.
    HANDLE process = tvq::kernel::StartProcess(start);
    EXPECT_NE(process, nullptr);
    if (!process)
        return 0xDEAD;
    // The exit code counts only after this wait; read earlier, it could still be STILL_ACTIVE.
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
    // A hundred seconds keep the child alive well past the checks below, so the wait with a zero
    // timeout has to return WAIT_TIMEOUT at once.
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
    // A process that has already ended refuses a second termination.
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
    // Backslashes are special only in front of a quote. Two of them give one backslash and let the
    // quote open, so a\\"b c" becomes a\b c; a single one gives a literal quote, so a\"b becomes
    // a"b.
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
    // The array has a null entry after its three arguments, as argv has.
    EXPECT_EQ(args[3], nullptr);
    LocalFree(args);
    EXPECT_EQ(CommandLineToArgvW(u"x", nullptr), nullptr);
}

TEST(CommandLine, JoiningIsTheInverseOfSplitting)
{
    const std::vector<std::vector<std::u16string>> cases = {
        {u"/opt/tvq/tvq"},
        {u"/opt/tvq/tvq", u"plain", u"-exit"},
        {u"/opt/tvq/tvq", u"two words", u"tab\there", u"  leading and trailing  "},
        {u"/opt/tvq/tvq", u"say \"hi\"", u"\"", u"\"\""},
        {u"/opt/tvq/tvq", u"a\\\"b", u"a\\\\\"b", u"back\\slash", u"trailing\\", u"end with blank\\\\"},
        {u"/opt/tvq/tvq", u"", u"x", u""},
        {u"/opt/t vq/tvq", u"Gr\u00fc\u00dfe", u"\u65e5\u672c \u8a9e", u"\U0001F600.png"},
    };
    for (const auto& args : cases)
    {
        const std::u16string line = JoinCommandLine(args);
        EXPECT_EQ(SplitCommandLine(line, true), args) << Utf16ToUtf8(line);
        int count = 0;
        LPWSTR* split = CommandLineToArgvW(line.c_str(), &count);
        ASSERT_NE(split, nullptr);
        EXPECT_EQ(count, static_cast<int>(args.size()));
        LocalFree(split);
    }
    // Only what needs quotes is quoted; the program always is.
    EXPECT_EQ(JoinCommandLine({u"/p", u"a", u"b c", u""}), u"\"/p\" a \"b c\" \"\"");
    // The input x\"y has one backslash before a quote. It is doubled and one more escapes the
    // quote, which makes three.
    EXPECT_EQ(JoinCommandLine({u"/p", u"x\\\"y"}), u"\"/p\" \"x\\\\\\\"y\"");
}

TEST(CommandLine, TheProgramsOwnLineBeginsWithItsQuotedPath)
{
    WCHAR program[4096] = {};
    const DWORD length = GetModuleFileNameW(nullptr, program, 4096);
    ASSERT_GT(length, 0u);
    const std::u16string line = GetCommandLineW();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(line.rfind(u"\"" + std::u16string(program) + u"\"", 0), 0u) << Utf16ToUtf8(line);
    const std::vector<std::u16string> args = SplitCommandLine(line, true);
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args[0], std::u16string(program));

    const LPWSTR before = GetCommandLineW();
    SetCommandLineForTesting(u"\"/opt/tvq/tvq\" -exit");
    EXPECT_EQ(std::u16string(GetCommandLineW()), u"\"/opt/tvq/tvq\" -exit");
    SetCommandLineForTesting(u"");
    EXPECT_EQ(std::u16string(GetCommandLineW()), line);
    // The text handed out before stays readable.
    EXPECT_EQ(std::u16string(before), line);
}
} // namespace
