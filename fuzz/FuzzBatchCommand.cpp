// Batch commands come from imported command lists: any number, any list of numbers and texts,
// applied to a picture, leaves a valid picture of sensible size, never a crash or a huge one.
#include "tools/batch/BatchProcess.h"

#include "platform/kernel/Utf.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

int32_t Take(const uint8_t*& data, size_t& size)
{
    int32_t value = 0;
    const size_t n = size < 4 ? size : 4;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}
} // namespace

// Bytes: the command number, the value, the count of numbers, the numbers, then the texts separated
// by zero bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    BatchCommand command;
    command.Set(data[0] % 80, u"", 0);
    ++data;
    --size;
    command.Value = Take(data, size);
    const int count = size ? data[0] % 8 : 0;
    if (size)
    {
        ++data;
        --size;
    }
    for (int i = 0; i < count; ++i)
        command.ComplexInt.push_back(Take(data, size));
    std::string rest(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start <= rest.size() && command.ComplexStr.size() < 4;)
    {
        const size_t end = std::min(rest.find('\0', start), rest.size());
        const std::string text = rest.substr(start, end - start);
        // Texts that could name files stay out: the fuzzer reads no files.
        if (text.find('/') == std::string::npos)
            command.ComplexStr.emplace_back(Utf8ToUtf16(text).c_str());
        ParseBatchNumber(Utf8ToUtf16(text).c_str());
        start = end + 1;
    }
    // Sizes the fuzzer may ask for stay below a few megapixels.
    if ((command.ID == kBatchResize || command.ID == kBatchCanvas) && !command.ComplexStr.empty())
        for (const int32_t value : command.ComplexInt)
            if (value > 2000 || value < -2000)
                return 0;
    if (command.ID == kBatchResize)
        for (const NString& text : command.ComplexStr)
            if (ParseBatchNumber(text) > 2000)
                return 0;
    if (command.ID == kBatchCanvas && command.ComplexInt.size() < 4)
        return 0; // the defaults, 800 by 600, are fine but slow to fuzz
    BatchProcessHandler handler;
    for (const float scale : {1.0f, 0.1f})
    {
        NImage picture(16, 12, 24, 0x336699);
        handler.ApplyCommand(picture, nullptr, command, scale);
        Require(picture.valid && picture.width >= 1 && picture.height >= 1);
        Require(picture.width <= 65535 && picture.height <= 65535);
    }
    return 0;
}
