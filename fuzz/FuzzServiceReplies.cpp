// The local app service's answers are outside data: any ping reply gives a port in 1..65535 or
// an error, never a read past the bytes it has, and any page message a clamped size or none.
#include "online/AppServiceChannel.h"
#include "online/WebForm.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace
{
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The bytes of the input as the service's side of the channel.
class memory_channel final : public orvanta::app::platform::ipc_channel
{
public:
    explicit memory_channel(std::string_view bytes) : bytes_(bytes) {}
    void write(const void*, size_t) override {}
    void read(void* buffer, size_t length) override
    {
        if (length > bytes_.size())
            throw std::runtime_error("Pipe disconnected during read");
        std::memcpy(buffer, bytes_.data(), length);
        bytes_.remove_prefix(length);
    }

private:
    std::string_view bytes_;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    memory_channel channel(bytes);
    try
    {
        int port = orvanta::app::platform::ReadPingReply(channel);
        Require(port >= 1 && port <= 65535);
    }
    catch (const std::runtime_error&)
    {
    }
    if (auto request = orvanta::app::parse_page_size_message(bytes))
    {
        Require(request->height >= 100 && request->height <= 4000);
        Require(request->width == 0 || (request->width >= 200 && request->width <= 4000));
    }
    return 0;
}
