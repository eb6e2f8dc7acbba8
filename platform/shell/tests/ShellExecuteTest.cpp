/*
 * Exercises the two routes of launching an item: documents and URLs are handed to a replaceable
 * handler, while an executable file is started as a child process whose exit code is read back.
 * RunAndWait wraps the second route and returns that code, so a script can report through it what
 * it received. Results arrive as an HINSTANCE that is really a number, above 32 on success, and
 * Value makes it comparable.
 */
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/shell/ShellExecute.h"

#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
// The handle is a status number rather than an address, so the cast alone recovers it, for
// instance 33 or one of the SE_ERR_ codes.
INT_PTR Value(HINSTANCE result)
{
    return reinterpret_cast<INT_PTR>(result);
}

TEST(ShellExecute, DocumentsAndUrlsGoToTheOpener)
{
    tvqtest::TestFolder dir;
    std::ofstream(dir.Native("x y.png")) << "png";
    const std::u16string document = dir.Wide("x y.png");
    std::vector<std::u16string> opened;
    // The handler refers to the local vector and must be cleared before this test returns.
    SetShellExecuteHandler([&](std::u16string_view verb, std::u16string_view file, int show) -> INT_PTR {
        opened.emplace_back(file);
        EXPECT_EQ(show, 1);
        return 33;
    });
    EXPECT_EQ(Value(ShellExecuteW(nullptr, u"open", u"https://example.org/?a=1;b", nullptr, nullptr, 1)), 33);
    EXPECT_EQ(Value(ShellExecuteW(nullptr, nullptr, document.c_str(), u"", nullptr, 1)), 33);
    EXPECT_EQ(Value(ShellExecuteW(nullptr, u"print", document.c_str(), nullptr, nullptr, 1)), SE_ERR_NOASSOC);
    EXPECT_EQ(Value(ShellExecuteW(nullptr, u"open", dir.Wide("missing.png").c_str(), nullptr, nullptr, 1)), SE_ERR_FNF);
    EXPECT_EQ(Value(ShellExecuteW(nullptr, u"open", u"", nullptr, nullptr, 1)), 2);
    EXPECT_EQ(Value(ShellExecuteW(nullptr, u"open", nullptr, nullptr, nullptr, 1)), 2);
    // Cleared before the vector goes out of scope, or a later launch would write through a
    // dangling reference.
    SetShellExecuteHandler({});
    // Two of the six calls reached the handler; the print verb, the missing file, and the empty
    // and null items were answered before it.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], u"https://example.org/?a=1;b");
    EXPECT_EQ(opened[1], document);
    // An item that xdg-open would read as an option is refused before anything starts.
    EXPECT_EQ(Value(ShellExecuteW(nullptr, u"open", u"--help", nullptr, nullptr, 1)), 2);
}

// SEE_MASK_NOCLOSEPROCESS asks for the process handle, which this function then has to close.
// Without a handle it returns 0xDEAD, which no script can produce because exit codes stop at 255.
DWORD RunAndWait(const std::u16string& file, const std::u16string& parameters, const std::u16string& folder = u"")
{
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = u"open";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = 1;
    EXPECT_TRUE(ShellExecuteExW(&info));
    EXPECT_GT(Value(info.hInstApp), 32);
    if (!info.hProcess)
        return 0xDEAD;
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    CloseHandle(info.hProcess);
    return code;
}

TEST(ShellExecute, ProgramsRunDirectlyAndGiveTheirExitCode)
{
    tvqtest::TestFolder dir;
    const std::string script = dir.Native("check.sh");
    // The script checks that each argument arrived exactly as written, shell characters and all.
    std::ofstream(script) << "#!/bin/sh\n"
                             "[ \"$#\" = 3 ] || exit 10\n"
                             "[ \"$1\" = 'a b' ] || exit 11\n"
                             "[ \"$2\" = '$(touch pwned); `id` | & > x' ] || exit 12\n"
                             "[ \"$3\" = 'quote\"inside' ] || exit 13\n"
                             "exit 5\n";
    // The script needs its execute permission to be started as a program.
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    // Quotes group words and a backslash before a quote keeps it literal, so this line splits into
    // three arguments. A result of 10 means a wrong count, and 11 to 13 name the argument that
    // changed. Running inside the test folder puts stray files where the next two checks look.
    EXPECT_EQ(RunAndWait(dir.Wide("check.sh"), u"\"a b\" \"$(touch pwned); `id` | & > x\" quote\\\"inside", dir.Wide()), 5u);
    EXPECT_FALSE(std::filesystem::exists(dir.Native("pwned")));
    EXPECT_FALSE(std::filesystem::exists(dir.Native("x")));
}

TEST(ShellExecute, MissingItemsAndUnservedVerbs)
{
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = u"/no/such/file.png";
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(Value(info.hInstApp), SE_ERR_FNF);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(info.hProcess, nullptr);
    // This file exists, so the refusal now comes from the verb and not from a missing item.
    info.lpFile = u"/bin/sh";
    info.lpVerb = u"print";
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(Value(info.hInstApp), SE_ERR_NOASSOC);
    info.cbSize = 4;
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
} // namespace
