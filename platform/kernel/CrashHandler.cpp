// The crash handler: prepared texts written with async-signal-safe calls on an alternate stack.
#include "platform/kernel/CrashHandler.h"

#include "platform/kernel/Utf.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct sentry_options_t
{
    std::string dsn;
    std::string release;
    std::vector<std::string> attachments;
    std::string database;
    std::string logPath;
    std::string logText;
    sentry_crash_function_t onCrash = nullptr;
    void* closure = nullptr;
};

namespace
{
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr unsigned kHungBoxSeconds = 30;
constexpr int kMaxFrames = 64;

// What the handler reads: made by sentry_init, never changed while the handler is installed.
struct Installed
{
    std::string database;   // with a trailing slash
    std::string reportHead; // "release: ...\nattachment: ...\n"
    std::string logPath;
    std::string logText;
    sentry_crash_function_t onCrash = nullptr;
    void* closure = nullptr;
    struct sigaction previous[kSignalCount] = {};
    std::vector<char> stack;
    stack_t previousStack{};
};

Installed* g_installed = nullptr;
std::atomic<bool> g_handling{false};

std::string Native(const WCHAR* path) { return path ? Utf16ToPathBytes(path) : std::string(); }

// Async-signal-safe writing helpers: fixed buffers, no allocation.
void WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t done = write(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return;
        data += done;
        size -= static_cast<size_t>(done);
    }
}
void WriteText(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

// Digits of an unsigned number into the buffer, at least `width` of them; the length.
size_t FormatNumber(char* out, unsigned long long value, int width)
{
    char digits[24];
    size_t n = 0;
    do
    {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value && n < sizeof digits);
    while (n < static_cast<size_t>(width) && n < sizeof digits)
        digits[n++] = '0';
    for (size_t i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    return n;
}

// "YYYY/MM/DD HH:MM:SS: " of a time in seconds since 1970 (UTC), from the civil-date algorithm.
size_t FormatLogStamp(char* out, long long seconds)
{
    const long long days = seconds / 86400;
    const long long rest = seconds % 86400;
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    size_t n = 0;
    const long long parts[6] = {year, month, day, rest / 3600, rest / 60 % 60, rest % 60};
    const char after[6] = {'/', '/', ' ', ':', ':', ':'};
    for (int i = 0; i < 6; ++i)
    {
        n += FormatNumber(out + n, static_cast<unsigned long long>(parts[i]), i == 0 ? 4 : 2);
        out[n++] = after[i];
    }
    out[n++] = ' ';
    return n;
}

// The report's head, up to the backtrace's title; the open report, or -1 when none could be made.
int WriteReportHead(const Installed& state, int signal, long long now)
{
    char path[4096];
    const std::string& folder = state.database;
    if (folder.size() + 64 >= sizeof path)
        return -1;
    std::memcpy(path, folder.data(), folder.size());
    size_t n = folder.size();
    std::memcpy(path + n, kCrashReportPrefix, sizeof kCrashReportPrefix - 1);
    n += sizeof kCrashReportPrefix - 1;
    n += FormatNumber(path + n, static_cast<unsigned long long>(getpid()), 1);
    path[n++] = '-';
    n += FormatNumber(path + n, static_cast<unsigned long long>(now), 1);
    std::memcpy(path + n, ".txt", 5);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    char number[24];
    WriteText(fd, "signal: ");
    WriteAll(fd, number, FormatNumber(number, static_cast<unsigned long long>(signal), 1));
    WriteText(fd, "\n");
    WriteAll(fd, state.reportHead.data(), state.reportHead.size());
    WriteText(fd, "backtrace:\n");
    return fd;
}

void WriteBacktrace(int fd)
{
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    backtrace_symbols_fd(frames, count, fd);
    close(fd);
}

void WriteLogLine(const Installed& state, long long now)
{
    if (state.logPath.empty())
        return;
    const int fd = open(state.logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char stamp[48];
    WriteAll(fd, stamp, FormatLogStamp(stamp, now));
    WriteAll(fd, state.logText.data(), state.logText.size());
    WriteText(fd, "\r\n");
    close(fd);
}

void OnSignal(int signal)
{
    // A fault inside the handler, or a second thread's: the default action at once.
    if (g_handling.exchange(true) || !g_installed)
    {
        ::signal(signal, SIG_DFL);
        raise(signal);
        return;
    }
    const Installed& state = *g_installed;
    // Nothing that hangs in the broken process may keep it alive: the unwinder takes locks that
    // the interrupted code may hold, and the box waits for the user.
    alarm(kHungBoxSeconds);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int report = WriteReportHead(state, signal, now.tv_sec);
    // The log line needs no lock, so it goes before the backtrace, which may not come back.
    WriteLogLine(state, now.tv_sec);
    if (report >= 0)
        WriteBacktrace(report);
    if (state.onCrash)
    {
        alarm(kHungBoxSeconds);
        const sentry_ucontext_t context{signal};
        state.onCrash(&context, signal, state.closure);
    }
    ::signal(signal, SIG_DFL);
    raise(signal);
}

bool IsWritableFolder(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && access(path.c_str(), W_OK | X_OK) == 0;
}
} // namespace

sentry_options_t* sentry_options_new() { return new sentry_options_t(); }
void sentry_options_free(sentry_options_t* options) { delete options; }
void sentry_options_set_dsn(sentry_options_t* o, const char* dsn)
{
    if (o)
        o->dsn = dsn ? dsn : "";
}
// Sessions and symbolised stack traces belong to the sending service, which there is none of.
void sentry_options_set_auto_session_tracking(sentry_options_t*, int) {}
void sentry_options_set_symbolize_stacktraces(sentry_options_t*, int) {}
void sentry_options_set_release(sentry_options_t* o, const char* release)
{
    if (o)
        o->release = release ? release : "";
}
void sentry_options_set_on_crash(sentry_options_t* o, sentry_crash_function_t function, void* closure)
{
    if (o)
        o->onCrash = function, o->closure = closure;
}
void sentry_options_add_attachmentw(sentry_options_t* o, const WCHAR* path)
{
    if (o && path)
        o->attachments.push_back(Native(path));
}
void sentry_options_set_database_pathw(sentry_options_t* o, const WCHAR* path)
{
    if (o)
        o->database = Native(path);
}
void sentry_options_set_crash_log_linew(sentry_options_t* o, const WCHAR* logPath, const WCHAR* text)
{
    if (!o)
        return;
    o->logPath = Native(logPath);
    o->logText = text ? Utf16ToUtf8(text) : std::string();
}

int sentry_init(sentry_options_t* options)
{
    if (!options)
        return 3;
    std::unique_ptr<sentry_options_t> taken(options);
    if (g_installed)
        return 2;
    if (options->database.empty() || !IsWritableFolder(options->database))
        return 1;
    auto state = std::make_unique<Installed>();
    state->database = options->database;
    if (state->database.back() != '/')
        state->database += '/';
    state->reportHead = "release: " + options->release + "\n";
    for (const std::string& path : options->attachments)
        state->reportHead += "attachment: " + path + "\n";
    state->logPath = options->logPath;
    state->logText = options->logText;
    state->onCrash = options->onCrash;
    state->closure = options->closure;
    // The first backtrace loads the unwinder, which must not happen inside the handler.
    void* frames[2];
    backtrace(frames, 2);

    state->stack.resize(std::max<size_t>(SIGSTKSZ, 64 * 1024));
    stack_t stack{};
    stack.ss_sp = state->stack.data();
    stack.ss_size = state->stack.size();
    sigaltstack(&stack, &state->previousStack);
    struct sigaction action{};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    g_installed = state.release();
    g_handling = false;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &action, &g_installed->previous[i]);
    return 0;
}

int sentry_close()
{
    if (!g_installed)
        return 0;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &g_installed->previous[i], nullptr);
    // The stack that was there before, or none when there was none.
    sigaltstack(&g_installed->previousStack, nullptr);
    delete g_installed;
    g_installed = nullptr;
    return 0;
}
