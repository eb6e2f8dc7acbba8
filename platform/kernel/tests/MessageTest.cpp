// Message texts: the system's words for its codes, templates with inserts, the caller's buffer
// and the allocated one.
#include "platform/kernel/Message.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/WinError.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace
{
// The allocated form the program uses for a code's text.
std::u16string SystemText(DWORD code, DWORD* length = nullptr)
{
    LPWSTR text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                             nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (length)
        *length = n;
    std::u16string out;
    if (text)
    {
        out = text;
        LocalFree(text);
    }
    return out;
}

std::u16string FromString(const char16_t* format, const DWORD_PTR* args, DWORD flags = 0)
{
    WCHAR buffer[256];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | flags, format, 0, 0, buffer,
                             256, reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args)));
    return n ? std::u16string(buffer, n) : u"<failed>";
}

std::u16string FromList(const char16_t* format, ...)
{
    va_list list;
    va_start(list, format);
    WCHAR buffer[128];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING, format, 0, 0, buffer, 128, &list);
    va_end(list);
    return n ? std::u16string(buffer, n) : u"<failed>";
}
} // namespace

TEST(MessageTest, SystemTextsOfTheLayersCodesEndInALineBreak)
{
    struct Case
    {
        DWORD code;
        const char16_t* text;
    };
    const Case cases[] = {
        {ERROR_SUCCESS, u"The operation completed successfully.\r\n"},
        {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified.\r\n"},
        {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified.\r\n"},
        {ERROR_ACCESS_DENIED, u"Access is denied.\r\n"},
        {ERROR_INVALID_PARAMETER, u"The parameter is incorrect.\r\n"},
        {ERROR_NOT_ENOUGH_MEMORY, u"Not enough memory resources are available to process this command.\r\n"},
        {ERROR_INVALID_WINDOW_HANDLE, u"Invalid window handle.\r\n"},
        {ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists.\r\n"},
        {ERROR_BAD_EXE_FORMAT, u"%1 is not a valid Win32 application.\r\n"}, // inserts left as written
        {0x80070005u, u"Access is denied.\r\n"},                               // a Win32 HRESULT
    };
    for (const Case& c : cases)
    {
        DWORD length = 0;
        EXPECT_EQ(SystemText(c.code, &length), c.text) << c.code;
        EXPECT_EQ(length, std::u16string(c.text).size()) << c.code;
    }
    // Every code the layer sets has a text.
    for (DWORD code : {ERROR_INVALID_FUNCTION, ERROR_TOO_MANY_OPEN_FILES, ERROR_INVALID_HANDLE, ERROR_INVALID_DATA,
                       ERROR_OUTOFMEMORY, ERROR_NO_MORE_FILES, ERROR_SHARING_VIOLATION, ERROR_HANDLE_EOF,
                       ERROR_DISK_FULL, ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_NAME, ERROR_MOD_NOT_FOUND,
                       ERROR_PROC_NOT_FOUND, ERROR_DIR_NOT_EMPTY, ERROR_NOT_LOCKED, ERROR_BUSY,
                       ERROR_FILENAME_EXCED_RANGE, ERROR_MORE_DATA, ERROR_WAIT_TIMEOUT, ERROR_NO_MORE_ITEMS,
                       ERROR_DIRECTORY, ERROR_OPERATION_ABORTED, ERROR_NOACCESS, ERROR_CANTOPEN,
                       ERROR_REGISTRY_CORRUPT, ERROR_KEY_DELETED, ERROR_NO_UNICODE_TRANSLATION, ERROR_TIMEOUT,
                       ERROR_CANCELLED, ERROR_NOT_FOUND, ERROR_NO_ASSOCIATION, ERROR_RESOURCE_NAME_NOT_FOUND,
                       ERROR_CANT_RESOLVE_FILENAME})
    {
        std::u16string text = SystemText(code);
        ASSERT_GT(text.size(), 3u) << code;
        EXPECT_EQ(text.substr(text.size() - 3), u".\r\n") << code;
    }
}

TEST(MessageTest, UnknownCodesAndBadCallsFailWithTheirError)
{
    DWORD length = 7;
    EXPECT_EQ(SystemText(0x7654321u, &length), u"");
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));

    WCHAR small[8];
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             ERROR_FILE_NOT_FOUND, 0, small, 8, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, nullptr, 0, 0, small, 8, nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // An insert without arguments, or with a format this layer does not know.
    const DWORD_PTR one[] = {reinterpret_cast<DWORD_PTR>(u"a")};
    EXPECT_EQ(FromString(u"%1!q!", one), u"<failed>");
    EXPECT_EQ(FromString(u"%1!s", one), u"<failed>");
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"%1", 0, 0, small, 8, nullptr), 0u);
}

TEST(MessageTest, TemplatesTakeTheirInserts)
{
    const DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(u"photo.jpg"), 42, DWORD_PTR(-5), 255,
                              reinterpret_cast<DWORD_PTR>("narrow")};
    struct Case
    {
        const char16_t* format;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"Cannot open %1.", u"Cannot open photo.jpg."},
        {u"%2!d! files, %3!d! left", u"42 files, -5 left"},
        {u"%4!x! %4!X! %4!04u! %2!5d!|", u"ff FF 0255    42|"},
        {u"%1!ls! %5!hs!", u"photo.jpg narrow"},
        {u"100%% done%.%n%!", u"100% done.\r\n!"},
        {u"first%0second", u"first"},
        {u"%3!d! before %1", u"-5 before photo.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FromString(c.format, args), c.expected) << std::string(c.format, c.format + 4);
    // Inserts left alone when asked, and a va_list read in insert order.
    EXPECT_EQ(FromString(u"%1 of %2!d!%%", args, FORMAT_MESSAGE_IGNORE_INSERTS), u"%1 of %2!d!%%");
    EXPECT_EQ(FromList(u"%1: %2!d! of %3!u!", u"page", 3, 12u), u"page: 3 of 12");
    // The allocated buffer holds at least the size asked for.
    LPWSTR text = nullptr;
    ASSERT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                 FORMAT_MESSAGE_ARGUMENT_ARRAY,
                             u"<%1>", 0, 0, reinterpret_cast<LPWSTR>(&text), 64,
                             reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args))),
              11u);
    EXPECT_EQ(std::u16string(text), u"<photo.jpg>");
    EXPECT_GE(GlobalSize(text), 64 * sizeof(WCHAR));
    LocalFree(text);
}

TEST(MessageTest, TheCurrentProcessIsKnownByIdAndPseudoHandle)
{
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    EXPECT_NE(GetCurrentProcess(), nullptr);
    EXPECT_EQ(GetProcessId(GetCurrentProcess()), GetCurrentProcessId());
}
