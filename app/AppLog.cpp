// The application log, the load log and the information box.
#include "app/AppLog.h"

#include "app/AppState.h"
#include "app/ProductNames.h"
#include "base/NLogMessage.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WFormat.h"
#include "platform/shell/KnownFolders.h"
#include "platform/user/MessageBox.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace
{
constexpr int kMessageUnits = 2048;
constexpr WCHAR kAppLogName[] = u"_tvq.log";
constexpr WCHAR kFileLoadLogName[] = u"_FileLoad.log";

void WriteLine(const WCHAR* fileName, const WCHAR* message)
{
    WCHAR path[MAX_PATH];
    if (PerUserFilePath(fileName, true, path, MAX_PATH))
        AppendLogLine(path, message);
}

// The text formatted once, cut to the message size, written to the log; the text.
std::u16string LogFormatted(const WCHAR* fileName, const WCHAR* format, va_list args)
{
    WCHAR message[kMessageUnits];
    u16vsnprintf(message, kMessageUnits, format ? format : u"", args);
    WriteLine(fileName, message);
    return message;
}

// The same for a narrow format, whose text is UTF-8.
std::u16string LogFormatted(const WCHAR* fileName, const char* format, va_list args)
{
    char bytes[kMessageUnits];
    std::vsnprintf(bytes, sizeof bytes, format ? format : "", args);
    const std::u16string message = Utf8ToUtf16(bytes);
    WriteLine(fileName, message.c_str());
    return message;
}

int ShowInfo(const std::u16string& message)
{
    return MessageBoxW(MainHwnd, message.c_str(), kProductCaption, MB_TOPMOST | MB_SETFOREGROUND | MB_ICONINFORMATION);
}
} // namespace

bool PerUserFilePath(const WCHAR* fileName, bool createFolders, WCHAR* path, int count)
{
    WCHAR appData[MAX_PATH];
    if (!path || count <= 0 || FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)))
        return false;
    std::u16string full = appData;
    for (const WCHAR* part : {kMakerFolder, kProductName})
    {
        full += u'/';
        full += part;
        if (full.size() >= MAX_PATH)
            return false;
        if (createFolders)
            CreateDirectoryW(full.c_str(), nullptr);
    }
    full += u'/';
    full += fileName;
    if (full.size() >= MAX_PATH || full.size() >= static_cast<size_t>(count))
        return false;
    full.copy(path, full.size());
    path[full.size()] = 0;
    return true;
}

bool WriteAppLog(const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    LogFormatted(kAppLogName, format, args);
    va_end(args);
    return true;
}

bool WriteAppLogA(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogFormatted(kAppLogName, format, args);
    va_end(args);
    return true;
}

bool WriteFileLoadLog(const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    LogFormatted(kFileLoadLogName, format, args);
    va_end(args);
    return true;
}

void DeleteFileLoadLog()
{
    WCHAR path[MAX_PATH];
    if (PerUserFilePath(kFileLoadLogName, false, path, MAX_PATH))
        DeleteFileW(path);
}

int ShowInfoMessage(const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::u16string message = LogFormatted(kAppLogName, format, args);
    va_end(args);
    return ShowInfo(message);
}

int ShowInfoMessageA(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::u16string message = LogFormatted(kAppLogName, format, args);
    va_end(args);
    return ShowInfo(message);
}
