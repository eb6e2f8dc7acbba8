#include "online/AppServiceChannel.h"

#include "platform/kernel/RuntimeFolder.h"
#include "platform/kernel/WinError.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <utility>
#include <unistd.h>

namespace orvanta::app::platform
{
namespace
{
constexpr uint64_t kNotFoundPeriod = 5000;
constexpr uint64_t kBusyWait = 20000;
constexpr uint32_t kBusyStep = 50;
constexpr size_t kMaxTransfer = 65536;
constexpr uint32_t kMaxReply = 65536;
// The codes the messages carry, as the system names them.
constexpr DWORD kTimedOut = 121;
constexpr DWORD kAccessDenied = 5;
constexpr DWORD kNameTooLong = 206;

uint64_t Now()
{
    const service_clock& clock = ServiceChannelSettings().clock;
    if (clock.now)
        return clock.now();
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepFor(uint32_t milliseconds)
{
    const service_clock& clock = ServiceChannelSettings().clock;
    if (clock.sleep)
        clock.sleep(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string Code(DWORD code)
{
    return std::to_string(code);
}

std::string ErrnoCode(int err)
{
    return Code(err == ETIMEDOUT ? kTimedOut : Win32ErrorFromErrno(err));
}

[[noreturn]] void Fail(const std::string& text)
{
    throw std::runtime_error(text);
}

// One socket descriptor, closed with its owner.
class socket_handle
{
public:
    explicit socket_handle(int fd = -1) : fd_(fd) {}
    socket_handle(socket_handle&& other) noexcept : fd_(other.release()) {}
    socket_handle& operator=(socket_handle&& other) noexcept
    {
        if (this != &other)
        {
            if (fd_ >= 0)
                close(fd_);
            fd_ = other.release();
        }
        return *this;
    }
    ~socket_handle()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

enum class connect_outcome
{
    connected,
    absent, // no socket, or no one listening on it
    busy,   // the service's queue of waiting connections is full
    failed,
};

// One attempt, without waiting: the socket is non-blocking while it connects.
connect_outcome TryConnect(const std::string& path, socket_handle& out, int& err)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path))
    {
        err = ENAMETOOLONG;
        return connect_outcome::failed;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    socket_handle fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0)
    {
        err = errno;
        return connect_outcome::failed;
    }
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
    {
        out = socket_handle(fd.release());
        return connect_outcome::connected;
    }
    err = errno;
    if (err == ENOENT || err == ECONNREFUSED)
        return connect_outcome::absent;
    if (err == EAGAIN)
        return connect_outcome::busy;
    return connect_outcome::failed;
}

// Whatever listens on the socket must run as this user: the runtime folder keeps others out,
// and this keeps a socket that someone else put in its place from receiving our reports.
bool PeerIsThisUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

class unix_socket_channel final : public ipc_channel
{
public:
    explicit unix_socket_channel(int fd) : fd_(fd) {}
    ~unix_socket_channel() override
    {
        if (fd_ >= 0)
            close(fd_);
    }
    unix_socket_channel(const unix_socket_channel&) = delete;
    unix_socket_channel& operator=(const unix_socket_channel&) = delete;

    void write(const void* bytes, size_t length) override
    {
        const auto* data = static_cast<const unsigned char*>(bytes);
        size_t offset = 0;
        while (offset < length)
        {
            if (!Ready(POLLOUT))
                Fail("Pipe write failed: " + Code(kTimedOut));
            size_t chunk = std::min(length - offset, kMaxTransfer);
            ssize_t sent = send(fd_, data + offset, chunk, MSG_NOSIGNAL);
            if (sent < 0)
            {
                if (errno == EINTR)
                    continue;
                Fail("Pipe write failed: " + ErrnoCode(errno));
            }
            offset += static_cast<size_t>(sent);
        }
    }

    void read(void* buffer, size_t length) override
    {
        auto* data = static_cast<unsigned char*>(buffer);
        size_t offset = 0;
        while (offset < length)
        {
            if (!Ready(POLLIN))
                Fail("Pipe read failed: " + Code(kTimedOut));
            size_t chunk = std::min(length - offset, kMaxTransfer);
            ssize_t got = recv(fd_, data + offset, chunk, 0);
            if (got < 0)
            {
                if (errno == EINTR)
                    continue;
                Fail("Pipe read failed: " + ErrnoCode(errno));
            }
            if (got == 0)
                Fail("Pipe disconnected during read");
            offset += static_cast<size_t>(got);
        }
    }

private:
    // A service that accepts and then never answers must not hold the caller for ever.
    bool Ready(short events) const
    {
        pollfd entry{fd_, events, 0};
        for (;;)
        {
            int n = poll(&entry, 1, ServiceChannelSettings().ioTimeoutMilliseconds);
            if (n < 0 && errno == EINTR)
                continue;
            // An error or hang-up is left to the call itself, which reports it.
            return n != 0;
        }
    }

    int fd_;
};

// The busy path: the service's queue is full, so wait for a place in it.
socket_handle WaitForPlace(const std::string& path)
{
    const uint64_t start = Now();
    for (;;)
    {
        uint64_t waited = Now() - start;
        if (waited >= kBusyWait)
            Fail("WaitNamedPipeW failed: " + Code(kTimedOut));
        SleepFor(static_cast<uint32_t>(std::min<uint64_t>(kBusyStep, kBusyWait - waited)));
        socket_handle fd;
        int err = 0;
        switch (TryConnect(path, fd, err))
        {
        case connect_outcome::connected: return fd;
        case connect_outcome::busy: continue;
        case connect_outcome::absent: Fail("WaitNamedPipeW failed: " + Code(ERROR_FILE_NOT_FOUND));
        case connect_outcome::failed: Fail("Failed to open pipe after wait: " + ErrnoCode(err));
        }
    }
}
} // namespace

service_channel_settings& ServiceChannelSettings()
{
    static service_channel_settings settings;
    return settings;
}

std::string AppServiceSocketPath()
{
    if (!ServiceChannelSettings().socketPath.empty())
        return ServiceChannelSettings().socketPath;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/orvanta_app_service";
    std::string folder = tvq::file::PerUserRuntimeFolder();
    return folder.empty() ? std::string() : folder + "/orvanta_app_service";
}

std::unique_ptr<ipc_channel> OpenAppServiceChannel()
{
    const std::string path = AppServiceSocketPath();
    const uint64_t start = Now();
    uint32_t delay = 100;
    socket_handle fd;
    for (bool connected = false; !connected;)
    {
        int err = 0;
        switch (TryConnect(path, fd, err))
        {
        case connect_outcome::connected: connected = true; break;
        case connect_outcome::absent:
            if (Now() - start >= kNotFoundPeriod)
                Fail("Service not available: pipe not found");
            SleepFor(delay);
            delay = std::min<uint32_t>(delay * 2, 500);
            break;
        case connect_outcome::busy:
            fd = WaitForPlace(path);
            connected = true;
            break;
        case connect_outcome::failed:
            Fail("Failed to open pipe: " + (err == ENAMETOOLONG ? Code(kNameTooLong) : ErrnoCode(err)));
        }
    }
    if (!PeerIsThisUser(fd.get()))
        Fail("Failed to open pipe: " + Code(kAccessDenied));
    // Blocking from here on; every read and write waits through poll with its time-out.
    int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        Fail("SetNamedPipeHandleState failed: " + ErrnoCode(errno));
    return std::make_unique<unix_socket_channel>(fd.release());
}

void SendPing(ipc_channel& channel)
{
    static const char request[] = "\x0E\x00\x00\x00{\"cmd\":\"ping\"}";
    static_assert(sizeof(request) - 1 == 18);
    channel.write(request, 18);
}

int ReadPingReply(ipc_channel& channel)
{
    unsigned char prefix[4];
    channel.read(prefix, 4);
    const uint32_t length = prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) | (static_cast<uint32_t>(prefix[3]) << 24);
    if (length > kMaxReply)
        Fail("Ping reply too large: " + std::to_string(length) + " bytes");
    std::string text(length, '\0');
    channel.read(text.data(), length);
    try
    {
        const nlohmann::json reply = nlohmann::json::parse(text);
        const nlohmann::json& port = reply.at("port");
        double value = 0;
        if (port.is_boolean())
            value = port.get<bool>() ? 1 : 0;
        else if (port.is_number())
            value = std::trunc(port.get<double>());
        else
            throw std::runtime_error(std::string("type must be number, but is ") + port.type_name());
        // Only a TCP port is taken: a value that the cut to 16 bits would turn into another
        // port is refused.
        if (!(value >= 1 && value <= 65535))
            throw std::runtime_error("port " + port.dump() + " is not a TCP port");
        return static_cast<int>(value);
    }
    catch (const std::exception& error)
    {
        Fail(std::string("Failed to parse ping response: ") + error.what());
    }
}

int PingAppService()
{
    std::unique_ptr<ipc_channel> channel = OpenAppServiceChannel();
    SendPing(*channel);
    return ReadPingReply(*channel);
}

bool IsAppServicePipePresent()
{
    try
    {
        socket_handle fd;
        int err = 0;
        connect_outcome outcome = TryConnect(AppServiceSocketPath(), fd, err);
        return outcome == connect_outcome::connected || outcome == connect_outcome::busy;
    }
    catch (...)
    {
        return false;
    }
}
} // namespace orvanta::app::platform
