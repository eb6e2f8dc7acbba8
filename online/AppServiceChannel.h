#pragma once
// The local app service's channel: a Unix domain socket of the user's runtime folder that
// carries length-prefixed JSON, over which the library learns the port of the service's HTTP
// server.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvanta::app::platform
{
class ipc_channel
{
public:
    virtual ~ipc_channel() = default;
    // All of the bytes, or a std::runtime_error; a length of 0 does nothing.
    virtual void write(const void* bytes, size_t length) = 0;
    // Exactly length bytes, or a std::runtime_error (also at the end of the stream).
    virtual void read(void* buffer, size_t length) = 0;
};

// What the channel waits with: a millisecond tick count and a sleep. Tests put a clock of
// their own in place; an empty member falls back to the system's.
struct service_clock
{
    std::function<uint64_t()> now;
    std::function<void(uint32_t milliseconds)> sleep;
};

// The channel's surroundings, settable for tests: the socket's path (empty: the user's runtime
// folder), the clock, and how long one read or write may wait for the service.
struct service_channel_settings
{
    std::string socketPath;
    service_clock clock;
    int ioTimeoutMilliseconds = 30000;
};
service_channel_settings& ServiceChannelSettings();

// $XDG_RUNTIME_DIR/orvanta_app_service, or the same name in the per-user folder.
std::string AppServiceSocketPath();

// Connects with the retry rule (5000 ms of retries, 20000 ms more while the service is busy)
// and checks that the peer runs as this user.
std::unique_ptr<ipc_channel> OpenAppServiceChannel();

void SendPing(ipc_channel& channel);
int ReadPingReply(ipc_channel& channel);
// The service's HTTP port; every failure is a std::runtime_error.
int PingAppService();
// Whether the service listens on its socket; never throws and never waits.
bool IsAppServicePipePresent();
} // namespace orvanta::app::platform
