#include "platform/shell/ShellExecute.h"

#include "platform/kernel/FileInternal.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/shell/NamespaceNodes.h"
#include "platform/shell/ShlObj.h"
#include "platform/shell/Trash.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::mutex g_launchLock;
std::shared_ptr<const ShellExecuteHandler> g_handler;

HINSTANCE Result(INT_PTR value)
{
    return reinterpret_cast<HINSTANCE>(value);
}

std::shared_ptr<const ShellExecuteHandler> Handler()
{
    std::lock_guard lock(g_launchLock);
    return g_handler;
}

bool IsUrl(std::u16string_view item)
{
    // A scheme: a letter, then letters, digits, '+', '-' or '.', then ':' (two or more letters, so
    // that no drive-like "C:" counts).
    size_t i = 0;
    while (i < item.size() && ((item[i] >= u'a' && item[i] <= u'z') || (item[i] >= u'A' && item[i] <= u'Z') ||
                               (i > 0 && ((item[i] >= u'0' && item[i] <= u'9') || item[i] == u'+' ||
                                          item[i] == u'-' || item[i] == u'.'))))
        ++i;
    return i >= 2 && i < item.size() && item[i] == u':';
}

struct Outcome
{
    INT_PTR code = 42;
    HANDLE process = nullptr;
};

Outcome Started(HANDLE process)
{
    if (process)
        return {42, process};
    const DWORD error = GetLastError();
    return {error == ERROR_FILE_NOT_FOUND ? SE_ERR_FNF : error == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED : SE_ERR_OOM,
            nullptr};
}

Outcome Open(std::u16string_view verb, std::u16string_view item, int show)
{
    if (std::shared_ptr<const ShellExecuteHandler> handler = Handler())
        return {(*handler)(verb, item, show), nullptr};
    // An item that starts with '-' would be read by xdg-open as an option.
    if (item.front() == u'-')
        return {SE_ERR_FNF, nullptr};
    return Started(tvq::kernel::StartProcess({"xdg-open", {Utf16ToPathBytes(item)}, {}}));
}

Outcome RunProgram(const std::string& program, LPCWSTR parameters, LPCWSTR directory)
{
    tvq::kernel::ProcessStart start;
    start.program = program;
    for (const std::u16string& a : SplitCommandLine(U16View(parameters), false))
        start.args.push_back(Utf16ToPathBytes(a));
    start.directory = tvq::file::NativePath(directory);
    return Started(tvq::kernel::StartProcess(start));
}

Outcome ShowProperties(const std::string& path)
{
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") && !std::getenv("XDG_RUNTIME_DIR"))
        return {SE_ERR_NOASSOC, nullptr};
    std::string uri = "file://";
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : path)
    {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            uri.push_back(static_cast<char>(c));
        else
        {
            uri.push_back('%');
            uri.push_back(kHex[c >> 4]);
            uri.push_back(kHex[c & 15]);
        }
    }
    // The URI goes inside a GVariant text; percent-encoding leaves no quote or bracket in it.
    return Started(tvq::kernel::StartProcess(
        {"gdbus",
         {"call", "--session", "--timeout", "10", "--dest", "org.freedesktop.FileManager1", "--object-path",
          "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItemProperties",
          "['" + uri + "']", ""},
         {}}));
}

Outcome Execute(std::u16string_view verb, std::u16string_view item, LPCWSTR parameters, LPCWSTR directory, int show)
{
    if (item.empty())
        return {SE_ERR_FNF, nullptr};
    const bool open = verb.empty() || verb == u"open" || verb == u"explore" || verb == u"opennew";
    if (IsUrl(item))
        return open ? Open(verb, item, show) : Outcome{SE_ERR_NOASSOC, nullptr};
    const std::string path = Utf16ToPathBytes(item);
    struct stat st{};
    if (stat(path.c_str(), &st) != 0)
    {
        // A bare program name is looked for in PATH, as the shell finds programs.
        if (open && path.find('/') == std::string::npos)
            return RunProgram(path, parameters, directory);
        return {SE_ERR_FNF, nullptr};
    }
    if (verb == u"properties")
        return ShowProperties(path);
    if (verb == u"delete")
        return MoveToTrashW(reinterpret_cast<LPCWSTR>(std::u16string(item).c_str())) ? Outcome{42, nullptr}
                                                                                       : Outcome{SE_ERR_ACCESSDENIED, nullptr};
    if (!open)
        return {SE_ERR_NOASSOC, nullptr};
    if (S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0)
        return RunProgram(path, parameters, directory);
    return Open(verb, item, show);
}

DWORD ErrorOf(INT_PTR code)
{
    switch (code)
    {
    case SE_ERR_FNF:
        return ERROR_FILE_NOT_FOUND;
    case SE_ERR_PNF:
        return ERROR_PATH_NOT_FOUND;
    case SE_ERR_ACCESSDENIED:
        return ERROR_ACCESS_DENIED;
    case SE_ERR_NOASSOC:
        return ERROR_NO_ASSOCIATION;
    default:
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}
} // namespace

ShellExecuteHandler SetShellExecuteHandler(ShellExecuteHandler handler)
{
    std::lock_guard lock(g_launchLock);
    std::shared_ptr<const ShellExecuteHandler> previous = std::move(g_handler);
    if (handler)
        g_handler = std::make_shared<const ShellExecuteHandler>(std::move(handler));
    return previous ? *previous : ShellExecuteHandler();
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int showCommand)
{
    Outcome outcome = Execute(U16View(verb), U16View(file), parameters, directory, showCommand);
    if (outcome.process)
        CloseHandle(outcome.process);
    return Result(outcome.code);
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info)
{
    if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->hProcess = nullptr;
    std::u16string item(U16View(info->lpFile));
    if ((info->fMask & SEE_MASK_IDLIST) && info->lpIDList)
    {
        // A camera's file has no path: its one verb is "delete", which the device does.
        using tvq::shell::Node;
        using tvq::shell::NodeKind;
        if (std::optional<Node> node = tvq::shell::ResolveList(Node{}, static_cast<PCIDLIST_ABSOLUTE>(info->lpIDList));
            node && node->kind == NodeKind::CameraFile && U16View(info->lpVerb) == u"delete")
        {
            const bool deleted = SUCCEEDED(tvq::shell::DeleteCameraFile(*node));
            info->hInstApp = Result(deleted ? 42 : SE_ERR_ACCESSDENIED);
            if (!deleted)
                SetLastError(ERROR_ACCESS_DENIED);
            return deleted ? TRUE : FALSE;
        }
        WCHAR path[MAX_PATH];
        if (!SHGetPathFromIDListW(static_cast<PCIDLIST_ABSOLUTE>(info->lpIDList), path))
        {
            info->hInstApp = Result(SE_ERR_NOASSOC);
            SetLastError(ERROR_NO_ASSOCIATION);
            return FALSE;
        }
        item = U16View(path);
    }
    Outcome outcome = Execute(U16View(info->lpVerb), item, info->lpParameters, info->lpDirectory, info->nShow);
    info->hInstApp = Result(outcome.code);
    if (outcome.code <= 32)
    {
        SetLastError(ErrorOf(outcome.code));
        return FALSE;
    }
    if (info->fMask & SEE_MASK_NOCLOSEPROCESS)
        info->hProcess = outcome.process;
    else if (outcome.process)
        CloseHandle(outcome.process);
    return TRUE;
}
