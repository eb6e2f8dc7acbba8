// The least host of the media windows, answering until the main window registers.
#include "media/MediaWindowHost.h"

#include "media/NDirectShowPlayer.h"
#include "media/NMediaFoundation.h"

namespace
{
class LeastHost final : public MediaWindowHost
{
};
LeastHost leastHost;
// Not owned here. Null makes GetMediaWindowHost fall back to leastHost, so a host must be
// deregistered with null before it is destroyed.
MediaWindowHost* registered = nullptr;
} // namespace

NDirectShowPlayer& MediaWindowHost::VideoPlayer()
{
    // Built on the first call and shared by all hosts that keep this default.
    static NDirectShowPlayer player;
    return player;
}

NMediaFoundation& MediaWindowHost::MediaLibrary()
{
    static NMediaFoundation library;
    return library;
}

SIZE MediaWindowHost::MonitorSize()
{
    return SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

MediaWindowHost& GetMediaWindowHost()
{
    return registered ? *registered : leastHost;
}
void SetMediaWindowHost(MediaWindowHost* host)
{
    registered = host;
}
