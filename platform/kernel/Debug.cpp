#include "platform/kernel/Debug.h"

#include "platform/kernel/Utf.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <cstring>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace
{
std::mutex g_sinkLock;
std::shared_ptr<const std::function<void(std::u16string_view)>> g_sink;

bool DebugOutputToStderr()
{
    const char* value = getenv("TVQ_DEBUG");
    return value && *value && strcmp(value, "0") != 0;
}

void WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return; // a closed or full standard error must not stop the program
        done += static_cast<size_t>(written);
    }
}

void Send(std::u16string_view text)
{
    std::shared_ptr<const std::function<void(std::u16string_view)>> sink;
    {
        std::lock_guard guard(g_sinkLock);
        sink = g_sink;
    }
    if (sink)
        (*sink)(text);
    // One write per text, so lines of two threads do not interleave.
    if (DebugOutputToStderr())
        WriteAll(STDERR_FILENO, Utf16ToUtf8(text));
}
} // namespace

void OutputDebugStringW(LPCWSTR text)
{
    if (text)
        Send(U16View(text));
}

void OutputDebugStringA(LPCSTR text)
{
    if (text)
        Send(Utf8ToUtf16(text));
}

BOOL IsDebuggerPresent()
{
    // A debugger is a tracer of the process: "TracerPid:" of its status is then not 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::strtol(line.c_str() + 10, nullptr, 10) != 0 ? TRUE : FALSE;
    return FALSE;
}

void SetDebugOutputSinkForTesting(std::function<void(std::u16string_view)> sink)
{
    auto shared =
        sink ? std::make_shared<const std::function<void(std::u16string_view)>>(std::move(sink)) : nullptr;
    std::lock_guard guard(g_sinkLock);
    g_sink = std::move(shared);
}
