#include "platform/kernel/Process.h"

#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WaitableObject.h"
#include "platform/kernel/WinError.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
class ProcessObject final : public WaitableObject
{
public:
    explicit ProcessObject(pid_t pid) : pid(pid) {}

    bool IsSignalledFor(DWORD) const override { return finished_; }

    DWORD ExitCode() const
    {
        std::lock_guard lock(DispatcherLock());
        return finished_ ? exitCode_ : STILL_ACTIVE;
    }
    void Finish(int status)
    {
        std::lock_guard lock(DispatcherLock());
        finished_ = true;
        if (terminated_)
            exitCode_ = terminateCode_;
        else if (WIFEXITED(status))
            exitCode_ = static_cast<DWORD>(WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            exitCode_ = 128u + static_cast<DWORD>(WTERMSIG(status));
        WakeWaiters();
    }
    bool Terminate(UINT code)
    {
        std::lock_guard lock(DispatcherLock());
        if (finished_)
            return false;
        // The pid stays ours until the reaper has collected it, which needs this lock to finish.
        if (!terminated_)
        {
            terminated_ = true;
            terminateCode_ = code;
        }
        return kill(pid, SIGKILL) == 0;
    }

    const pid_t pid;

private:
    bool finished_ = false;
    bool terminated_ = false;
    DWORD exitCode_ = STILL_ACTIVE;
    DWORD terminateCode_ = 0;
};

DWORD ErrorForSpawn(int err)
{
    switch (err)
    {
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}
} // namespace

HANDLE tvq::kernel::StartProcess(const ProcessStart& start)
{
    if (start.program.empty() || start.program.find('\0') != std::string::npos)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::vector<std::string> args;
    args.reserve(start.args.size() + 1);
    args.push_back(start.program);
    args.insert(args.end(), start.args.begin(), start.args.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!start.directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, start.directory.c_str());
    pid_t pid = 0;
    // A program named without a folder is looked up in PATH, as the shell finds programs.
    const bool search = start.program.find('/') == std::string::npos;
    const int err = search ? posix_spawnp(&pid, start.program.c_str(), &actions, nullptr, argv.data(), environ)
                           : posix_spawn(&pid, start.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
    {
        SetLastError(ErrorForSpawn(err));
        return nullptr;
    }
    auto process = std::make_shared<ProcessObject>(pid);
    std::thread([process] {
        int status = 0;
        while (waitpid(process->pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        process->Finish(status);
    }).detach();
    return RegisterKernelObject(process);
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode)
{
    auto object = LookupKernelObjectAs<ProcessObject>(process);
    if (!object || !exitCode)
    {
        if (object)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exitCode = object->ExitCode();
    return TRUE;
}

namespace
{
const HANDLE kCurrentProcessPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

HANDLE GetCurrentProcess() { return kCurrentProcessPseudoHandle; }

DWORD GetProcessId(HANDLE process)
{
    if (process == kCurrentProcessPseudoHandle)
        return GetCurrentProcessId();
    auto object = LookupKernelObjectAs<ProcessObject>(process);
    return object ? static_cast<DWORD>(object->pid) : 0;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode)
{
    auto object = LookupKernelObjectAs<ProcessObject>(process);
    if (!object)
        return FALSE;
    if (!object->Terminate(exitCode))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

std::vector<std::u16string> SplitCommandLine(std::u16string_view line, bool firstIsProgram)
{
    std::vector<std::u16string> args;
    size_t i = 0;
    auto blank = [&](size_t at) { return line[at] == u' ' || line[at] == u'\t'; };
    if (firstIsProgram && !line.empty())
    {
        std::u16string program;
        if (line[0] == u'"')
        {
            size_t end = line.find(u'"', 1);
            program = line.substr(1, end == std::u16string_view::npos ? std::u16string_view::npos : end - 1);
            i = end == std::u16string_view::npos ? line.size() : end + 1;
        }
        else
        {
            while (i < line.size() && !blank(i))
                program.push_back(line[i++]);
        }
        args.push_back(std::move(program));
    }
    while (true)
    {
        while (i < line.size() && blank(i))
            ++i;
        if (i >= line.size())
            break;
        std::u16string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || !blank(i)))
        {
            if (line[i] == u'\\')
            {
                size_t slashes = 0;
                while (i < line.size() && line[i] == u'\\')
                {
                    ++slashes;
                    ++i;
                }
                if (i < line.size() && line[i] == u'"')
                {
                    arg.append(slashes / 2, u'\\');
                    if (slashes % 2 == 1)
                    {
                        arg.push_back(u'"');
                        ++i;
                    }
                }
                else
                {
                    arg.append(slashes, u'\\');
                }
            }
            else if (line[i] == u'"')
            {
                // Inside quotes, a doubled quote is one literal quote.
                if (quoted && i + 1 < line.size() && line[i + 1] == u'"')
                {
                    arg.push_back(u'"');
                    i += 2;
                }
                else
                {
                    quoted = !quoted;
                    ++i;
                }
            }
            else
            {
                arg.push_back(line[i++]);
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count)
{
    if (!count)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::u16string> args;
    if (!commandLine || !*commandLine)
        args.push_back(u"");
    else
        args = SplitCommandLine(U16View(commandLine), true);
    size_t bytes = (args.size() + 1) * sizeof(LPWSTR);
    for (const std::u16string& a : args)
        bytes += (a.size() + 1) * sizeof(WCHAR);
    auto* block = static_cast<LPWSTR*>(LocalAlloc(LPTR, bytes));
    if (!block)
    {
        *count = 0;
        return nullptr;
    }
    auto* text = reinterpret_cast<WCHAR*>(block + args.size() + 1);
    for (size_t n = 0; n < args.size(); ++n)
    {
        block[n] = text;
        std::memcpy(text, args[n].data(), args[n].size() * sizeof(WCHAR));
        text += args[n].size() + 1;
    }
    *count = static_cast<int>(args.size());
    return block;
}

std::u16string JoinCommandLine(const std::vector<std::u16string>& arguments)
{
    std::u16string line;
    for (size_t n = 0; n < arguments.size(); ++n)
    {
        const std::u16string& arg = arguments[n];
        if (n == 0)
        {
            // The program's name is read up to the next quote, without backslash rules.
            line += u'"' + arg + u'"';
            continue;
        }
        line += u' ';
        if (!arg.empty() && arg.find_first_of(u" \t\"") == std::u16string::npos)
        {
            line += arg;
            continue;
        }
        line += u'"';
        size_t slashes = 0;
        for (char16_t c : arg)
        {
            if (c == u'\\')
            {
                ++slashes;
                continue;
            }
            if (c == u'"')
                line.append(slashes * 2 + 1, u'\\');
            else
                line.append(slashes, u'\\');
            slashes = 0;
            line += c;
        }
        line.append(slashes * 2, u'\\');
        line += u'"';
    }
    return line;
}

namespace
{
std::mutex g_commandLineLock;
// Every text handed out stays, so that no caller's pointer dangles after a change.
std::deque<std::u16string> g_commandLines;
const std::u16string* g_commandLine = nullptr;
const std::u16string* g_realCommandLine = nullptr;

std::u16string ReadRealCommandLine()
{
    WCHAR program[4096] = {};
    const DWORD length = GetModuleFileNameW(nullptr, program, 4096);
    std::vector<std::u16string> arguments{std::u16string(program, length < 4096 ? length : 0)};
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = bytes.find('\0');
    // The first string is the name the program was started by; the full path replaces it.
    while (start != std::string::npos && start + 1 < bytes.size())
    {
        const size_t end = bytes.find('\0', start + 1);
        arguments.push_back(PathBytesToUtf16(bytes.substr(start + 1, end == std::string::npos ? end : end - start - 1)));
        start = end;
    }
    return JoinCommandLine(arguments);
}
} // namespace

LPWSTR GetCommandLineW()
{
    std::lock_guard guard(g_commandLineLock);
    if (!g_commandLine)
    {
        if (!g_realCommandLine)
            g_realCommandLine = &g_commandLines.emplace_back(ReadRealCommandLine());
        g_commandLine = g_realCommandLine;
    }
    return const_cast<LPWSTR>(g_commandLine->c_str());
}

void SetCommandLineForTesting(std::u16string commandLine)
{
    std::lock_guard guard(g_commandLineLock);
    g_commandLine = commandLine.empty() ? nullptr : &g_commandLines.emplace_back(std::move(commandLine));
}
