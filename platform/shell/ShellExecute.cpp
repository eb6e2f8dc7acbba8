#include "platform/shell/ShellExecute.h"

#include "platform/kernel/Utf.h"

#include <memory>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
std::mutex g_lock;
std::shared_ptr<const ShellExecuteHandler> g_handler;

HINSTANCE Result(INT_PTR value)
{
    return reinterpret_cast<HINSTANCE>(value);
}

// Starts xdg-open on the item; a reaper waits for it so that no zombie stays behind.
INT_PTR StartXdgOpen(const std::string& item)
{
    char program[] = "xdg-open";
    std::string argument = item;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return SE_ERR_OOM;
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return 42;
}
} // namespace

ShellExecuteHandler SetShellExecuteHandler(ShellExecuteHandler handler)
{
    std::lock_guard lock(g_lock);
    std::shared_ptr<const ShellExecuteHandler> previous = std::move(g_handler);
    if (handler)
        g_handler = std::make_shared<const ShellExecuteHandler>(std::move(handler));
    return previous ? *previous : ShellExecuteHandler();
}

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        int showCommand)
{
    std::u16string_view verbText = U16View(verb);
    if (!verbText.empty() && verbText != u"open")
        return Result(SE_ERR_NOASSOC);
    if (!U16View(parameters).empty())
        return Result(SE_ERR_NOASSOC);
    std::u16string_view item = U16View(file);
    if (item.empty())
        return Result(2);
    std::shared_ptr<const ShellExecuteHandler> handler;
    {
        std::lock_guard lock(g_lock);
        handler = g_handler;
    }
    if (handler)
        return Result((*handler)(verbText, item, showCommand));
    // An item that starts with '-' would be read by xdg-open as an option.
    if (item.front() == u'-')
        return Result(2);
    return Result(StartXdgOpen(Utf16ToUtf8(item)));
}
