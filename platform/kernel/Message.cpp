#include "platform/kernel/Message.h"

#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace
{
struct SystemText
{
    DWORD code;
    const char16_t* text;
};

// The documented English texts of the codes the layer sets.
constexpr SystemText kSystemTexts[] = {
    {0, u"The operation completed successfully."},
    {1, u"Incorrect function."},
    {2, u"The system cannot find the file specified."},
    {3, u"The system cannot find the path specified."},
    {4, u"The system cannot open the file."},
    {5, u"Access is denied."},
    {6, u"The handle is invalid."},
    {8, u"Not enough memory resources are available to process this command."},
    {13, u"The data is invalid."},
    {14, u"Not enough memory resources are available to complete this operation."},
    {15, u"The system cannot find the drive specified."},
    {17, u"The system cannot move the file to a different disk drive."},
    {18, u"There are no more files."},
    {19, u"The media is write protected."},
    {23, u"Data error (cyclic redundancy check)."},
    {25, u"The drive cannot locate a specific area or track on the disk."},
    {29, u"The system cannot write to the specified device."},
    {30, u"The system cannot read from the specified device."},
    {31, u"A device attached to the system is not functioning."},
    {32, u"The process cannot access the file because it is being used by another process."},
    {33, u"The process cannot access the file because another process has locked a portion of the file."},
    {38, u"Reached the end of the file."},
    {39, u"The disk is full."},
    {50, u"The request is not supported."},
    {53, u"The network path was not found."},
    {80, u"The file exists."},
    {82, u"The directory or file cannot be created."},
    {87, u"The parameter is incorrect."},
    {109, u"The pipe has been ended."},
    {110, u"The system cannot open the device or file specified."},
    {111, u"The file name is too long."},
    {112, u"There is not enough space on the disk."},
    {120, u"This function is not supported on this system."},
    {122, u"The data area passed to a system call is too small."},
    {123, u"The filename, directory name, or volume label syntax is incorrect."},
    {126, u"The specified module could not be found."},
    {127, u"The specified procedure could not be found."},
    {131, u"An attempt was made to move the file pointer before the beginning of the file."},
    {145, u"The directory is not empty."},
    {158, u"The segment is already unlocked."},
    {160, u"One or more arguments are not correct."},
    {161, u"The specified path is invalid."},
    {170, u"The requested resource is in use."},
    {183, u"Cannot create a file when that file already exists."},
    {193, u"%1 is not a valid Win32 application."},
    {206, u"The filename or extension is too long."},
    {231, u"All pipe instances are busy."},
    {232, u"The pipe is being closed."},
    {234, u"More data is available."},
    {258, u"The wait operation timed out."},
    {259, u"No more data is available."},
    {267, u"The directory name is invalid."},
    {288, u"Attempt to release mutex not owned by caller."},
    {298, u"Too many posts were made to a semaphore."},
    {317, u"The system cannot find message text for message number 0x%1 in the message file for %2."},
    {487, u"Attempt to access invalid address."},
    {995, u"The I/O operation has been aborted because of either a thread exit or an application request."},
    {997, u"Overlapped I/O operation is in progress."},
    {998, u"Invalid access to memory location."},
    {1001, u"Recursion too deep; the stack overflowed."},
    {1003, u"Cannot complete this function."},
    {1006, u"The volume for a file has been externally altered so that the opened file is no longer valid."},
    {1011, u"The configuration registry key could not be opened."},
    {1012, u"The configuration registry key could not be read."},
    {1013, u"The configuration registry key could not be written."},
    {1015, u"The registry is corrupted. The structure of one of the files containing registry data is corrupted, "
           u"or the system's memory image of the file is corrupted, or the file could not be recovered because "
           u"the alternate copy or log was absent or corrupted."},
    {1018, u"Illegal operation attempted on a registry key that has been marked for deletion."},
    {1113, u"No mapping for the Unicode character exists in the target multi-byte code page."},
    {1155, u"No application is associated with the specified file for this operation."},
    {1159, u"The message can be used only with synchronous operations."},
    {1168, u"Element not found."},
    {1223, u"The operation was canceled by the user."},
    {1400, u"Invalid window handle."},
    {1401, u"Invalid menu handle."},
    {1404, u"Invalid hook handle."},
    {1406, u"Cannot create a top-level child window."},
    {1407, u"Cannot find window class."},
    {1410, u"Class already exists."},
    {1411, u"Class does not exist."},
    {1412, u"Class still has open windows."},
    {1413, u"Invalid index."},
    {1426, u"Invalid hook procedure type."},
    {1436, u"Child windows cannot have menus."},
    {1444, u"Invalid thread identifier."},
    {1446, u"Popup menu already active."},
    {1456, u"A menu item was not found."},
    {1460, u"This operation returned because the timeout period expired."},
    {1461, u"Invalid monitor handle."},
    {1812, u"The specified image file did not contain a resource section."},
    {1813, u"The specified resource type cannot be found in the image file."},
    {1814, u"The specified resource name cannot be found in the image file."},
    {1816, u"Not enough quota is available to process this command."},
    {1921, u"The name of the file cannot be resolved by the system."},
};

const char16_t* FindSystemText(DWORD code)
{
    // An HRESULT of the Win32 facility carries its code in the low word.
    if ((code & 0xFFFF0000u) == 0x80070000u)
        code &= 0xFFFFu;
    for (const SystemText& t : kSystemTexts)
        if (t.code == code)
            return t.text;
    return nullptr;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The highest insert number a template uses, so that a va_list is read that far.
int HighestInsert(std::u16string_view text)
{
    int highest = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i)
    {
        if (text[i] != u'%')
            continue;
        if (IsDigit(text[i + 1]) && text[i + 1] != u'0')
        {
            int n = text[i + 1] - u'0';
            if (i + 2 < text.size() && IsDigit(text[i + 2]))
                n = n * 10 + (text[i + 2] - u'0');
            highest = std::max(highest, n);
        }
        ++i;
    }
    return highest;
}

void AppendAscii(std::u16string& out, const char* s)
{
    for (; *s; ++s)
        out.push_back(static_cast<unsigned char>(*s));
}

// One insert by its printf-style format; false for a format this layer does not know.
bool AppendInsert(std::u16string& out, std::u16string_view format, DWORD_PTR value)
{
    std::string spec = "%";
    size_t i = 0;
    while (i < format.size() && (format[i] == u'-' || format[i] == u'+' || format[i] == u'0' ||
                                 format[i] == u'#' || format[i] == u' '))
        spec.push_back(char(format[i++]));
    while (i < format.size() && (IsDigit(format[i]) || format[i] == u'.'))
        spec.push_back(char(format[i++]));
    bool wide64 = false, narrow = false, wideString = false;
    std::u16string_view rest = format.substr(i);
    if (rest.starts_with(u"I64") || rest.starts_with(u"ll"))
    {
        wide64 = true;
        rest.remove_prefix(rest[0] == u'I' ? 3 : 2);
    }
    else if (rest.starts_with(u"l") || rest.starts_with(u"w"))
    {
        wideString = true;
        rest.remove_prefix(1);
    }
    else if (rest.starts_with(u"h"))
    {
        narrow = true;
        rest.remove_prefix(1);
    }
    if (rest.size() != 1)
        return false;
    char16_t conversion = rest[0];
    if (conversion == u's' || conversion == u'S')
    {
        if (value == 0)
        {
            AppendAscii(out, "(null)");
            return true;
        }
        if (narrow || (conversion == u'S' && !wideString))
            AppendAscii(out, reinterpret_cast<const char*>(value));
        else
            out += reinterpret_cast<const char16_t*>(value);
        return true;
    }
    if (conversion != u'd' && conversion != u'i' && conversion != u'u' && conversion != u'x' && conversion != u'X' &&
        conversion != u'o' && conversion != u'c')
        return false;
    if (conversion == u'c')
    {
        out.push_back(static_cast<char16_t>(value));
        return true;
    }
    char text[96];
    bool isSigned = conversion == u'd' || conversion == u'i';
    if (wide64)
    {
        spec += "ll";
        spec.push_back(char(conversion));
        if (isSigned)
            std::snprintf(text, sizeof text, spec.c_str(), static_cast<long long>(value));
        else
            std::snprintf(text, sizeof text, spec.c_str(), static_cast<unsigned long long>(value));
    }
    else
    {
        spec.push_back(char(conversion));
        if (isSigned)
            std::snprintf(text, sizeof text, spec.c_str(), static_cast<int>(static_cast<DWORD>(value)));
        else
            std::snprintf(text, sizeof text, spec.c_str(), static_cast<unsigned>(static_cast<DWORD>(value)));
    }
    AppendAscii(out, text);
    return true;
}

// Expands a template; false with the last error set for a malformed insert or a missing argument.
bool Compose(std::u16string& out, std::u16string_view text, bool ignoreInserts, const std::vector<DWORD_PTR>& args,
             bool haveArgs)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        char16_t c = text[i];
        if (c != u'%' || i + 1 >= text.size())
        {
            out.push_back(c);
            continue;
        }
        char16_t next = text[i + 1];
        if (ignoreInserts)
        {
            // Inserts stay as written, the escapes as well, but %0 still ends the text.
            if (next == u'0')
                return true;
            out.push_back(c);
            continue;
        }
        ++i;
        if (next == u'0')
            return true;
        if (next == u'n')
        {
            out += u"\r\n";
            continue;
        }
        if (!IsDigit(next))
        {
            out.push_back(next); // %%, %., %!, %space and the like: the character itself
            continue;
        }
        int n = next - u'0';
        if (i + 1 < text.size() && IsDigit(text[i + 1]))
            n = n * 10 + (text[++i] - u'0');
        std::u16string_view format = u"s";
        if (i + 1 < text.size() && text[i + 1] == u'!')
        {
            size_t end = text.find(u'!', i + 2);
            if (end == std::u16string_view::npos)
            {
                SetLastError(ERROR_INVALID_PARAMETER);
                return false;
            }
            format = text.substr(i + 2, end - i - 2);
            i = end;
        }
        if (!haveArgs || n > int(args.size()) || !AppendInsert(out, format, args[size_t(n - 1)]))
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
    }
    return true;
}
} // namespace

DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD, LPWSTR buffer, DWORD size,
                     va_list* arguments)
{
    if (!buffer)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER)
        *reinterpret_cast<LPWSTR*>(buffer) = nullptr;
    std::u16string_view text;
    std::u16string systemText;
    if (flags & FORMAT_MESSAGE_FROM_STRING)
    {
        if (!source)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        text = static_cast<const char16_t*>(source);
    }
    else if (flags & FORMAT_MESSAGE_FROM_SYSTEM)
    {
        const char16_t* found = FindSystemText(messageId);
        if (!found)
        {
            SetLastError(ERROR_MR_MID_NOT_FOUND);
            return 0;
        }
        systemText = found;
        systemText += u"\r\n";
        text = systemText;
    }
    else
    {
        // No module of this layer carries a message table.
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }

    bool ignoreInserts = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
    std::vector<DWORD_PTR> args;
    bool haveArgs = arguments != nullptr;
    if (!ignoreInserts && haveArgs)
    {
        int count = HighestInsert(text);
        if (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY)
        {
            const DWORD_PTR* array = reinterpret_cast<const DWORD_PTR*>(arguments);
            args.assign(array, array + count);
        }
        else
            for (int i = 0; i < count; ++i)
                args.push_back(va_arg(*arguments, DWORD_PTR));
    }
    std::u16string out;
    if (!Compose(out, text, ignoreInserts, args, haveArgs))
        return 0;

    const size_t length = out.size();
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER)
    {
        size_t chars = std::max<size_t>(length + 1, size);
        auto* block = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, chars * sizeof(WCHAR)));
        if (!block)
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(block, out.data(), length * sizeof(WCHAR));
        *reinterpret_cast<LPWSTR*>(buffer) = block;
        return DWORD(length);
    }
    if (length + 1 > size)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, out.data(), length * sizeof(WCHAR));
    buffer[length] = 0;
    return DWORD(length);
}
