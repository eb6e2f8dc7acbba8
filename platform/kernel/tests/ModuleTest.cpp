#include "platform/kernel/Utf.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace
{
std::u16string RealProgramPath()
{
    char link[4096];
    ssize_t length = readlink("/proc/self/exe", link, sizeof link);
    return length > 0 ? Utf8ToUtf16(std::string_view(link, static_cast<size_t>(length))) : std::u16string();
}

struct ModuleOverride
{
    explicit ModuleOverride(std::u16string path) { SetModuleFileNameForTesting(std::move(path)); }
    ~ModuleOverride() { SetModuleFileNameForTesting({}); }
};
} // namespace

TEST(ModuleFileName, NullModuleAndProgramHandleNameTheExecutable)
{
    const std::u16string expected = RealProgramPath();
    ASSERT_FALSE(expected.empty());
    WCHAR buffer[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, MAX_PATH), expected.size());
    EXPECT_EQ(std::u16string(buffer), expected);

    HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(GetModuleFileNameW(program, buffer, MAX_PATH), expected.size());
    EXPECT_EQ(std::u16string(buffer), expected);
}

TEST(ModuleFileName, CutsToTheBufferAsWindowsDoes)
{
    ModuleOverride pretend(u"/opt/tvq/bin/tvq"); // 16 units
    struct Case
    {
        DWORD size;
        DWORD result;
        const char16_t* text;
        DWORD error;
    } cases[] = {
        {17, 16, u"/opt/tvq/bin/tvq", 0},
        {100, 16, u"/opt/tvq/bin/tvq", 0},
        {16, 16, u"/opt/tvq/bin/tv", ERROR_INSUFFICIENT_BUFFER}, // no room for the terminator
        {5, 5, u"/opt", ERROR_INSUFFICIENT_BUFFER},
        {1, 1, u"", ERROR_INSUFFICIENT_BUFFER},
    };
    for (const auto& c : cases)
    {
        std::u16string buffer(c.size + 4, u'#');
        SetLastError(0);
        EXPECT_EQ(GetModuleFileNameW(nullptr, buffer.data(), c.size), c.result) << c.size;
        EXPECT_EQ(std::u16string(buffer.c_str()), c.text) << c.size;
        EXPECT_EQ(buffer[c.size], u'#') << "wrote past the buffer at size " << c.size;
        EXPECT_EQ(GetLastError(), c.error) << c.size;
    }
    WCHAR untouched = u'#';
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(nullptr, &untouched, 0), 0u);
    EXPECT_EQ(untouched, u'#');
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(ModuleFileName, TheOverrideEndsWithAnEmptyPath)
{
    WCHAR buffer[MAX_PATH];
    {
        ModuleOverride pretend(u"/home/anna/Pictures/tvq");
        GetModuleFileNameW(nullptr, buffer, MAX_PATH);
        EXPECT_EQ(std::u16string(buffer), u"/home/anna/Pictures/tvq");
    }
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    EXPECT_EQ(std::u16string(buffer), RealProgramPath());
}

TEST(ModuleFileName, UnknownModulesAreRefused)
{
    WCHAR buffer[MAX_PATH];
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x1234), buffer, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleW(u"nosuchlibrary.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // The built-in system libraries are always there.
    EXPECT_NE(GetModuleHandleW(u"ntdll.dll"), nullptr);
}
