#include "base/NLogMessage.h"

#include "platform/kernel/Debug.h"
#include "platform/user/MessageBox.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Stdio.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WFormat.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr size_t kMessageUnits = 2048;
constexpr char16_t kLogFileName[] = u"_NLogMsg.txt";

// The log file beside the program; false when the program's path cannot be had. A path that
// would not fit the 260-unit buffer is not cut to some other file's name: the line is then
// not written at all (the debugger output still gets it).
bool LogFilePath(std::u16string& logPath, bool& fits)
{
    WCHAR module[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    std::u16string folder(module, length);
    size_t slash = folder.rfind(u'/');
    folder.erase(slash == std::u16string::npos ? 0 : slash);
    logPath = folder + u"/" + kLogFileName;
    fits = logPath.size() < MAX_PATH;
    return true;
}

// Formats and logs; false when the program's path cannot be had (nothing is written then).
bool LogFormatted(const WCHAR* format, va_list args, WCHAR (&message)[kMessageUnits])
{
    // An over-long message is cut to 2047 units; the formatter always terminates.
    u16vsnprintf(message, kMessageUnits, format ? format : u"", args);
    std::u16string logPath;
    bool fits = false;
    if (!LogFilePath(logPath, fits))
        return false;
    if (fits)
        AppendLogLine(logPath.c_str(), message);
    return true;
}
} // namespace

// One line per call through its own stream, written with one append so that lines from two
// threads never interleave: the stream's buffer holds the whole line until it is closed. The file
// holds 8-bit text (UTF-8) with CR LF line ends.
void AppendLogLine(const WCHAR* logPath, const WCHAR* message)
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    WCHAR line[kMessageUnits + 64];
    u16snprintf(line, sizeof line / sizeof line[0], u"%.2d/%.2d/%.2d %2.2d:%2.2d:%2.2d: %s\n", now.wYear, now.wMonth,
                now.wDay, now.wHour, now.wMinute, now.wSecond, message);
    std::string bytes;
    for (char c : Utf16ToUtf8(U16View(line)))
    {
        if (c == '\n')
            bytes.push_back('\r');
        bytes.push_back(c);
    }
    FILE* file = _wfopen(logPath, u"ab");
    if (!file)
        return;
    std::vector<char> buffer(bytes.size() + 1);
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    // A lost line is not reported anywhere.
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

bool WriteNLogMessage(const WCHAR* format, ...)
{
    WCHAR message[kMessageUnits];
    va_list args;
    va_start(args, format);
    bool ok = LogFormatted(format, args, message);
    va_end(args);
    if (!ok)
        return false;
    OutputDebugStringW(message);
    OutputDebugStringW(u"\n");
    return true;
}

namespace
{
std::atomic<NMessageBoxPresenter> g_presenter{nullptr};
} // namespace

NMessageBoxPresenter SetNMessageBoxPresenter(NMessageBoxPresenter presenter) { return g_presenter.exchange(presenter); }

bool ShowNLogMessage(const WCHAR* format, ...)
{
    WCHAR message[kMessageUnits];
    va_list args;
    va_start(args, format);
    bool ok = LogFormatted(format, args, message);
    va_end(args);
    if (!ok)
        return false;
    if (NMessageBoxPresenter presenter = g_presenter.load())
        return presenter(u"Tolib", message) == IDOK;
    return MessageBoxW(GetDesktopWindow(), message, u"Tolib", MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND) ==
           IDOK;
}
