// Command-list files are outside input: any bytes read as a list give a list within the limits
// (or a refusal that keeps the list), and the list applied leaves a valid picture.
#include "tools/batch/BatchProcess.h"

#include "platform/kernel/Utf.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = []
    {
        char pattern[] = "/tmp/orv-fuzzlist-XXXXXX";
        const int file = mkstemp(pattern);
        if (file >= 0)
            close(file);
        return std::string(pattern);
    }();
    const int file = open(path.c_str(), O_WRONLY | O_TRUNC);
    if (file < 0)
        return 0;
    const bool written = write(file, data, size) == static_cast<ssize_t>(size);
    close(file);
    if (!written)
        return 0;
    BatchProcessHandler handler;
    std::vector<BatchCommand> list(1);
    if (!handler.ReadCommandList(Utf8ToUtf16(path).c_str(), list))
    {
        Require(list.size() == 1);
        return 0;
    }
    Require(list.size() <= static_cast<size_t>(kBatchListLimit));
    for (const BatchCommand& command : list)
    {
        Require(command.Desc.GetLength() <= 259);
        Require(command.ComplexInt.size() <= static_cast<size_t>(kBatchListLimit));
    }
    if (list.size() > 8)
        list.resize(8);
    NImage picture(12, 9, 24, RGB(40, 80, 120));
    handler.ApplyCommandList(picture, u"/nowhere/a.png", list, 1.0f);
    Require(picture.width > 0 && picture.height > 0);
    return 0;
}
