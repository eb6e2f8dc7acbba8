/*
 * Lets processes of the same user find each other's windows and exchange messages over Unix
 * sockets. Each process publishes its windows and listens on a socket named by its process id in a
 * common folder. A caller scans that folder, asks each process for its list, and gets tagged
 * handles that stand for a process and window pair. Sends and posts turn the handle back into the
 * pair and trade one request frame for one answer on a fresh connection. There the Listener passes
 * the request to Serve, which runs the incoming handler. lock_ guards published_, remotes_ and
 * handler_, and is released before the handler runs.
 */
#include "platform/user/WindowDirectory.h"

#include "platform/kernel/FileInternal.h"
#include "platform/kernel/RuntimeFolder.h"
#include "platform/kernel/WStr.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <utility>
#include <unistd.h>

namespace tvq::user
{
namespace
{
// Message values (the documented ones) the directory treats specially.
constexpr UINT kWmNull = 0x0000, kWmClose = 0x0010, kWmCopyData = 0x004A, kWmCommand = 0x0111,
               kWmSysCommand = 0x0112, kWmUser = 0x0400;

// These values go over the socket, so both processes must agree on them. They start at 1, so the 0
// that a failed read yields matches none and Serve refuses it.
enum class Request : std::uint8_t
{
    List = 1,
    Send = 2, // WM_COPYDATA
    Post = 3,
    SendNumbers = 4
};

// A copy-data request adds 29 bytes to its data: 1 for the kind, three 8-byte numbers and a 4-byte
// length. The 4096 leave ample room for that. A longer frame, listings included, is turned down by
// ReadFrame before memory is set aside.
constexpr std::uint32_t kMaxFrame = WindowDirectory::kMaxCopyDataBytes + 4096;
constexpr std::uint32_t kMaxTextUnits = 32768;
constexpr std::uint32_t kMaxWindows = 65536;
// A listing or a post is answered by the peer's listener without waiting for its windows; a
// peer that takes longer is stopped or hung.
constexpr DWORD kListTimeoutMs = 2000;
constexpr DWORD kPostTimeoutMs = 2000;
// How long a listener waits for the request of a peer that connected.
constexpr DWORD kRequestTimeoutMs = 5000;

const char kSocketSuffix[] = ".sock";

// Milliseconds left before the deadline; -1 for none.
class Deadline
{
public:
    // The end is fixed once on a clock that doesn't jump with the time of day, so several waits
    // share one budget: of 2000 ms, a first wait of 1500 leaves 500 for the rest.
    explicit Deadline(DWORD timeoutMs)
        : infinite_(timeoutMs == INFINITE),
          end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(infinite_ ? 0 : timeoutMs))
    {
    }
    int Remaining() const
    {
        if (infinite_)
            return -1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
        // Held at 0, because poll takes a negative timeout as no limit and a passed deadline would
        // then wait forever.
        return static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }

private:
    bool infinite_;
    std::chrono::steady_clock::time_point end_;
};

enum class IoResult
{
    Done,
    Closed,
    TimedOut
};

// An error or hang-up on the socket also counts as Done, as the send or recv that follows reports
// it. After a signal the remaining time is worked out afresh, so interruptions don't lengthen the
// wait.
IoResult WaitFor(int fd, short events, const Deadline& deadline)
{
    pollfd entry{fd, events, 0};
    for (;;)
    {
        int ready = ::poll(&entry, 1, deadline.Remaining());
        if (ready > 0)
            return IoResult::Done;
        if (ready == 0)
            return IoResult::TimedOut;
        if (errno != EINTR)
            return IoResult::Closed;
    }
}

IoResult WriteAll(int fd, const char* data, size_t size, const Deadline& deadline)
{
    while (size > 0)
    {
        // MSG_NOSIGNAL turns a peer that has gone into an error instead of a SIGPIPE that could
        // end this process. MSG_DONTWAIT makes a full buffer return EAGAIN, so the waiting is done
        // in WaitFor under the deadline.
        ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0)
        {
            data += written;
            size -= static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            if (IoResult waited = WaitFor(fd, POLLOUT, deadline); waited != IoResult::Done)
                return waited;
            continue;
        }
        return IoResult::Closed;
    }
    return IoResult::Done;
}

IoResult ReadAll(int fd, char* data, size_t size, const Deadline& deadline)
{
    while (size > 0)
    {
        ssize_t got = ::recv(fd, data, size, MSG_DONTWAIT);
        if (got > 0)
        {
            data += got;
            size -= static_cast<size_t>(got);
            continue;
        }
        // Zero bytes means the peer closed its end, so the rest will not come.
        if (got == 0)
            return IoResult::Closed;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
        {
            if (IoResult waited = WaitFor(fd, POLLIN, deadline); waited != IoResult::Done)
                return waited;
            continue;
        }
        return IoResult::Closed;
    }
    return IoResult::Done;
}

// A frame is its length (32 bits, little-endian) and its bytes.
IoResult WriteFrame(int fd, const std::string& frame, const Deadline& deadline)
{
    const auto size = static_cast<std::uint32_t>(frame.size());
    // A size of 300 (0x12C) is sent as the bytes 2C 01 00 00.
    const char length[4] = {static_cast<char>(size), static_cast<char>(size >> 8), static_cast<char>(size >> 16),
                            static_cast<char>(size >> 24)};
    IoResult result = WriteAll(fd, length, 4, deadline);
    return result == IoResult::Done ? WriteAll(fd, frame.data(), frame.size(), deadline) : result;
}

IoResult ReadFrame(int fd, std::string& frame, const Deadline& deadline)
{
    unsigned char length[4];
    if (IoResult result = ReadAll(fd, reinterpret_cast<char*>(length), 4, deadline); result != IoResult::Done)
        return result;
    const std::uint32_t size = length[0] | (length[1] << 8) | (length[2] << 16) | (std::uint32_t{length[3]} << 24);
    if (size > kMaxFrame)
        return IoResult::Closed;
    frame.resize(size);
    return ReadAll(fd, frame.data(), size, deadline);
}

// The kernel fills in the peer's process, user and group ids, so they don't depend on anything the
// peer writes.
bool PeerCredentials(int fd, ucred& peer)
{
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer;
}

bool FillAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // The comparison keeps one byte for the closing zero, so a path that would be cut is refused
    // instead.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Signal 0 only checks that the process exists. Another error, such as lacking permission, doesn't
// show that it ended, so just ESRCH counts as gone.
bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// A null pointer is no condition at all, so Find with two nulls keeps every window listed.
bool Matches(const std::u16string* wanted, const std::u16string& value)
{
    return !wanted || u16icmp(wanted->c_str(), value.c_str()) == 0;
}
} // namespace

// Builds a message as bytes, numbers lowest byte first, so the layout doesn't depend on the
// machine. The calls chain, and WireReader must read the same fields in the same order, as no
// types or names are written.
class WireWriter
{
public:
    WireWriter& U8(std::uint8_t v)
    {
        bytes_.push_back(static_cast<char>(v));
        return *this;
    }
    WireWriter& U32(std::uint32_t v) { return Little(v, 4); }
    WireWriter& U64(std::uint64_t v) { return Little(v, 8); }
    WireWriter& Text(std::u16string_view text)
    {
        // Cut to the limit that WireReader::Text checks, since a longer text would make the whole
        // message unreadable there.
        const auto units = static_cast<std::uint32_t>(std::min<size_t>(text.size(), kMaxTextUnits));
        U32(units);
        for (std::uint32_t i = 0; i < units; ++i)
            Little(text[i], 2);
        return *this;
    }
    WireWriter& Bytes(const void* data, size_t size)
    {
        U32(static_cast<std::uint32_t>(size));
        bytes_.append(static_cast<const char*>(data), size);
        return *this;
    }
    std::string Take() { return std::move(bytes_); }

private:
    WireWriter& Little(std::uint64_t v, int count)
    {
        for (int i = 0; i < count; ++i)
            bytes_.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    std::string bytes_;
};

// Reads what a peer sent; any read past the end or over a limit makes the whole reader bad.
class WireReader
{
public:
    // Keeps a reference, so the string must outlive the reader.
    explicit WireReader(const std::string& bytes) : bytes_(bytes) {}
    bool Good() const { return good_; }
    // True only when all reads worked and nothing is left over, so one check after the last field
    // covers the whole message.
    bool AtEnd() const { return good_ && offset_ == bytes_.size(); }

    std::uint8_t U8() { return static_cast<std::uint8_t>(Little(1)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Little(4)); }
    std::uint64_t U64() { return Little(8); }
    std::u16string Text()
    {
        const std::uint32_t units = U32();
        // offset_ never passes the end, so the subtraction can't wrap. The limit is tested before
        // the string is allocated and keeps units * 2 from overflowing; 3 units need 6 more bytes.
        if (!good_ || units > kMaxTextUnits || bytes_.size() - offset_ < units * 2u)
            return Fail<std::u16string>();
        std::u16string text(units, u'\0');
        for (auto& unit : text)
            unit = static_cast<char16_t>(Little(2));
        return text;
    }
    std::vector<unsigned char> Bytes()
    {
        const std::uint32_t size = U32();
        if (!good_ || size > WindowDirectory::kMaxCopyDataBytes || bytes_.size() - offset_ < size)
            return Fail<std::vector<unsigned char>>();
        std::vector<unsigned char> data(bytes_.begin() + offset_, bytes_.begin() + offset_ + size);
        offset_ += size;
        return data;
    }

private:
    std::uint64_t Little(int count)
    {
        if (!good_ || bytes_.size() - offset_ < static_cast<size_t>(count))
            return Fail<std::uint64_t>();
        std::uint64_t v = 0;
        for (int i = 0; i < count; ++i)
            v |= std::uint64_t{static_cast<unsigned char>(bytes_[offset_ + i])} << (8 * i);
        offset_ += count;
        return v;
    }
    template <class T> T Fail()
    {
        // Never set back, so later reads return zero or empty values too and callers needn't check
        // after each one.
        good_ = false;
        return T{};
    }

    const std::string& bytes_;
    size_t offset_ = 0;
    bool good_ = true;
};

namespace
{
// Every answer to a send or a post: the outcome and the receiver's result.
std::string Answer(WindowDirectory::Result status, LRESULT result = 0)
{
    // Comes to 9 bytes, 1 for the outcome and 8 for the result, in the order Deliver reads them.
    return WireWriter().U8(static_cast<std::uint8_t>(status)).U64(static_cast<std::uint64_t>(result)).Take();
}
} // namespace

// The handle is kept as a number, as it is only compared and sent; it means nothing as a pointer
// in another process.
struct WindowDirectory::Published
{
    std::uint64_t window;
    std::u16string className;
    std::u16string title;
    bool visible;
};

// The listening socket and the threads that serve its connections: one accepting, one per
// connection, so a send waiting for its window never holds up the listings of others.
class WindowDirectory::Listener
{
public:
    // Takes over listenFd and the socket file at path; the destructor closes the one and removes
    // the other.
    Listener(WindowDirectory& owner, int listenFd, std::string path)
        : owner_(owner), listenFd_(listenFd), wakeFd_(::eventfd(0, EFD_CLOEXEC)), path_(std::move(path)),
          acceptor_([this] { AcceptLoop(); })
    {
    }

    ~Listener()
    {
        // The flag is set before the wake-up so that the loop sees it. The eventfd ends the poll;
        // if writing to it fails, shutting the listening socket down wakes the loop instead.
        stopping_ = true;
        const std::uint64_t one = 1;
        if (::write(wakeFd_, &one, sizeof one) < 0)
            ::shutdown(listenFd_, SHUT_RDWR);
        // Once the accepting thread has ended no worker can be added. The sockets are then all
        // shut down before any join, which frees threads waiting on a peer, and closed only after
        // the joins so that no thread uses a closed descriptor. A handler still running is waited
        // for.
        acceptor_.join();
        {
            std::lock_guard guard(lock_);
            for (auto& worker : workers_)
                ::shutdown(worker->fd, SHUT_RDWR);
        }
        for (auto& worker : workers_)
            worker->thread.join();
        for (auto& worker : workers_)
            ::close(worker->fd);
        ::unlink(path_.c_str());
        ::close(listenFd_);
        ::close(wakeFd_);
    }

    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    const std::string& Path() const { return path_; }

private:
    struct Worker
    {
        int fd;
        std::atomic<bool> done{false};
        std::thread thread;
    };

    void AcceptLoop()
    {
        pollfd entries[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        while (!stopping_)
        {
            if (::poll(entries, 2, -1) < 0 && errno != EINTR)
                return;
            if (stopping_ || (entries[1].revents & POLLIN))
                return;
            if (!(entries[0].revents & POLLIN))
                continue;
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // Finished workers are cleared when a new connection arrives, so their threads and
            // descriptors may linger until then.
            Reap();
            auto worker = std::make_unique<Worker>();
            worker->fd = fd;
            // The thread gets the plain pointer, which stays valid when the vector moves its
            // unique_ptrs.
            Worker* raw = worker.get();
            std::lock_guard guard(lock_);
            worker->thread = std::thread([this, raw] { Serve(*raw); });
            workers_.push_back(std::move(worker));
        }
    }

    // A peer of another user is dropped before a byte of its request is read.
    void Serve(Worker& worker)
    {
        ucred peer{};
        std::string request;
        if (PeerCredentials(worker.fd, peer) && WindowDirectory::IsSameUser(peer) &&
            ReadFrame(worker.fd, request, Deadline(kRequestTimeoutMs)) == IoResult::Done)
        {
            // No deadline runs while the handler works; the answer then gets a time limit of its
            // own.
            std::string answer = owner_.Serve(request, peer.pid);
            WriteFrame(worker.fd, answer, Deadline(kRequestTimeoutMs));
        }
        ::shutdown(worker.fd, SHUT_RDWR);
        // Set as the last step, so when Reap sees it the join has next to nothing to wait for.
        worker.done = true;
    }

    void Reap()
    {
        std::lock_guard guard(lock_);
        auto finished = std::stable_partition(workers_.begin(), workers_.end(),
                                              [](const auto& worker) { return !worker->done; });
        for (auto it = finished; it != workers_.end(); ++it)
        {
            (*it)->thread.join();
            ::close((*it)->fd);
        }
        workers_.erase(finished, workers_.end());
    }

    WindowDirectory& owner_;
    int listenFd_;
    int wakeFd_;
    std::string path_;
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::vector<std::unique_ptr<Worker>> workers_;
    // Declared last: members are built in this order, and its thread uses the others at once.
    std::thread acceptor_;
};

WindowDirectory& WindowDirectory::Process()
{
    // Never destroyed: its listener serves until the process ends; the exit handler only takes
    // the socket away so that no one tries it afterwards.
    static WindowDirectory* directory = []
    {
        auto* made = new WindowDirectory(tvq::file::PerUserRuntimeFolder());
        std::atexit(
            []
            {
                std::string path;
                // Without a listener_ this process has put no socket in place, so there is nothing
                // of its own to remove.
                if (directory->SocketOfProcess(::getpid(), path) && directory->listener_)
                    ::unlink(path.c_str());
            });
        return made;
    }();
    return *directory;
}

WindowDirectory::WindowDirectory(std::string folder) : folder_(std::move(folder)) {}

// The listener goes first: its threads use the directory's lock, list and handler, which must
// outlast them.
WindowDirectory::~WindowDirectory() { listener_.reset(); }

void WindowDirectory::Publish(HWND window, std::u16string_view className, std::u16string_view title, bool visible)
{
    {
        std::lock_guard guard(lock_);
        const auto value = reinterpret_cast<std::uint64_t>(window);
        // An older entry for the same handle is dropped, so a window is listed once and with its
        // latest data.
        std::erase_if(published_, [value](const Published& p) { return p.window == value; });
        published_.push_back(Published{value, std::u16string(className), std::u16string(title), visible});
    }
    EnsureListening();
}

// False tells the caller that the window isn't published, or has been withdrawn; nothing is added.
bool WindowDirectory::Update(HWND window, std::u16string_view title, bool visible)
{
    std::lock_guard guard(lock_);
    for (Published& p : published_)
        if (p.window == reinterpret_cast<std::uint64_t>(window))
        {
            p.title = title;
            p.visible = visible;
            return true;
        }
    return false;
}

void WindowDirectory::Withdraw(HWND window)
{
    std::lock_guard guard(lock_);
    std::erase_if(published_,
                  [window](const Published& p) { return p.window == reinterpret_cast<std::uint64_t>(window); });
}

void WindowDirectory::SetIncomingHandler(IncomingHandler handler)
{
    {
        std::lock_guard guard(lock_);
        // An empty handler is stored as null, so HandlerFor then gives none and requests are
        // answered NoWindow.
        handler_ = handler ? std::make_shared<IncomingHandler>(std::move(handler)) : nullptr;
    }
    EnsureListening();
}

// The bits below the tag hold an index, so they are masked off before the comparison.
bool WindowDirectory::IsRemote(HWND window)
{
    const auto value = reinterpret_cast<std::uint64_t>(window);
    return (value & ~(kRemoteTag - 1)) == kRemoteTag;
}

// Pointers in wParam or lParam would be meaningless in another process, so only these messages
// cross. 0x0400 to 0xFFFF pass, while 0x000C (WM_SETTEXT) doesn't. Both the sender and the
// receiving process check.
bool WindowDirectory::CarriesOnlyNumbers(UINT message)
{
    return message == kWmNull || message == kWmClose || message == kWmCommand || message == kWmSysCommand ||
           (message >= kWmUser && message <= 0xFFFF);
}

bool WindowDirectory::IsSameUser(const ucred& peer) { return peer.uid == ::geteuid(); }

// Process 1234 gets the name 1234.sock in folder_, and OtherProcesses reads the id back from that
// name. False means there is no folder or the path is too long for a socket address.
bool WindowDirectory::SocketOfProcess(pid_t pid, std::string& path) const
{
    if (folder_.empty())
        return false;
    path = folder_ + "/" + std::to_string(pid) + kSocketSuffix;
    sockaddr_un address;
    return FillAddress(path, address);
}

// The socket is bound under a passing name and renamed once it listens, so that a name in the
// folder without a listener always means a process that ended.
void WindowDirectory::EnsureListening()
{
    std::lock_guard guard(lock_);
    std::string path;
    // Called after each Publish and handler change, but a listener is made once; after a failure
    // the next call tries again.
    if (listener_ || !SocketOfProcess(::getpid(), path))
        return;
    const std::string binding = path + ".new";
    sockaddr_un address;
    tvq::file::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0 || !FillAddress(binding, address))
        return;
    ::unlink(binding.c_str());
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return;
    if (::listen(fd.Get(), 64) != 0 || ::rename(binding.c_str(), path.c_str()) != 0)
    {
        ::unlink(binding.c_str());
        return;
    }
    // Release hands the descriptor over, as the Listener's destructor closes it.
    listener_ = std::make_unique<Listener>(*this, fd.Release(), path);
}

// The same pair gives the same handle each time, as pairs are only appended. Its index goes in the
// low bits: the third pair becomes kRemoteTag | 2. Describe relies on this when it compares
// handles from a new listing.
HWND WindowDirectory::RemoteHandle(pid_t pid, std::uint64_t window)
{
    std::lock_guard guard(lock_);
    const auto key = std::make_pair(pid, window);
    auto it = std::find(remotes_.begin(), remotes_.end(), key);
    size_t index = static_cast<size_t>(it - remotes_.begin());
    if (it == remotes_.end())
        remotes_.push_back(key);
    return reinterpret_cast<HWND>(kRemoteTag | index);
}

bool WindowDirectory::ResolveRemote(HWND remote, pid_t& pid, std::uint64_t& window)
{
    if (!IsRemote(remote))
        return false;
    const auto index = reinterpret_cast<std::uint64_t>(remote) - kRemoteTag;
    std::lock_guard guard(lock_);
    if (index >= remotes_.size())
        return false;
    std::tie(pid, window) = remotes_[index];
    return true;
}

// The processes with a socket in the folder, without this one; sockets of processes that
// ended are removed on the way.
std::vector<pid_t> WindowDirectory::OtherProcesses()
{
    std::vector<pid_t> pids;
    DIR* folder = folder_.empty() ? nullptr : ::opendir(folder_.c_str());
    if (!folder)
        return pids;
    while (dirent* entry = ::readdir(folder))
    {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Only names like 1234.sock pass. A socket still under its passing name, 1234.sock.new, is
        // skipped because more follows the suffix.
        if (end == entry->d_name || std::strcmp(end, kSocketSuffix) != 0 || pid <= 0 || pid == ::getpid())
            continue;
        if (ProcessIsGone(static_cast<pid_t>(pid)))
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
        else
            pids.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(folder);
    // readdir promises no order; sorting makes Find's results come in order of process id.
    std::sort(pids.begin(), pids.end());
    return pids;
}

// One request and its answer on a new connection to the process's socket. A socket without a
// listener is a leftover of a process that ended (its id maybe reused): it is removed.
WindowDirectory::Result WindowDirectory::Exchange(pid_t pid, const std::string& request, std::string& answer,
                                                  DWORD timeoutMs)
{
    std::string path;
    sockaddr_un address;
    if (!SocketOfProcess(pid, path) || !FillAddress(path, address))
        return Result::NoWindow;
    tvq::file::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0)
        return Result::NoWindow;
    int connected;
    do
        connected = ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    while (connected != 0 && errno == EINTR);
    if (connected != 0)
    {
        if (errno == ECONNREFUSED)
            ::unlink(path.c_str());
        return Result::NoWindow;
    }
    ucred peer{};
    // The answering process is checked before anything is sent, just as the Listener checks the
    // caller.
    if (!PeerCredentials(fd.Get(), peer) || !IsSameUser(peer))
        return Result::Refused;
    // One deadline covers writing the request and reading the answer. It starts after the
    // connection is made.
    const Deadline deadline(timeoutMs);
    IoResult io = WriteFrame(fd.Get(), request, deadline);
    if (io == IoResult::Done)
        io = ReadFrame(fd.Get(), answer, deadline);
    if (io == IoResult::TimedOut)
        return Result::TimedOut;
    // Delivered here only says that an answer arrived; Deliver reads the receiver's own outcome
    // from it.
    return io == IoResult::Done ? Result::Delivered : Result::NoWindow;
}

bool WindowDirectory::ListWindows(pid_t pid, std::vector<RemoteWindow>& windows)
{
    std::string answer;
    if (Exchange(pid, WireWriter().U8(static_cast<std::uint8_t>(Request::List)).Take(), answer, kListTimeoutMs) !=
        Result::Delivered)
        return false;
    WireReader in(answer);
    const std::uint32_t count = in.U32();
    if (!in.Good() || count > kMaxWindows)
        return false;
    for (std::uint32_t i = 0; i < count && in.Good(); ++i)
    {
        RemoteWindow window;
        const std::uint64_t value = in.U64();
        window.visible = in.U8() != 0;
        window.className = in.Text();
        window.title = in.Text();
        window.pid = pid;
        // A handle is made only for a complete entry. Entries before a broken one stay in windows
        // even when the result is false, and Find uses them.
        if (in.Good())
        {
            window.handle = RemoteHandle(pid, value);
            windows.push_back(std::move(window));
        }
    }
    return in.AtEnd();
}

std::vector<WindowDirectory::RemoteWindow> WindowDirectory::Find(const std::u16string* className,
                                                                 const std::u16string* title)
{
    std::vector<RemoteWindow> found;
    for (pid_t pid : OtherProcesses())
    {
        std::vector<RemoteWindow> windows;
        ListWindows(pid, windows);
        for (RemoteWindow& window : windows)
            if (Matches(className, window.className) && Matches(title, window.title))
                found.push_back(std::move(window));
    }
    return found;
}

bool WindowDirectory::Describe(HWND remote, RemoteWindow& window)
{
    pid_t pid;
    std::uint64_t value;
    std::vector<RemoteWindow> windows;
    if (!ResolveRemote(remote, pid, value) || !ListWindows(pid, windows))
        return false;
    for (RemoteWindow& candidate : windows)
        if (candidate.handle == remote)
        {
            window = std::move(candidate);
            return true;
        }
    return false;
}

WindowDirectory::Result WindowDirectory::SendCopyData(HWND remote, HWND from, ULONG_PTR copyDataId,
                                                      const void* bytes, size_t size, DWORD timeoutMs,
                                                      LRESULT& result)
{
    result = 0;
    pid_t pid;
    std::uint64_t window;
    if (size > kMaxCopyDataBytes || (size > 0 && !bytes))
        return Result::Refused;
    if (!ResolveRemote(remote, pid, window))
        return Result::NoWindow;
    WireWriter request;
    request.U8(static_cast<std::uint8_t>(Request::Send))
        .U64(window)
        .U64(reinterpret_cast<std::uint64_t>(from))
        .U64(copyDataId)
        .Bytes(bytes, size);
    return Deliver(pid, request.Take(), timeoutMs, result);
}

WindowDirectory::Result WindowDirectory::Send(HWND remote, UINT message, WPARAM wParam, LPARAM lParam,
                                              DWORD timeoutMs, LRESULT& result)
{
    result = 0;
    pid_t pid;
    std::uint64_t window;
    if (!CarriesOnlyNumbers(message))
        return Result::Refused;
    if (!ResolveRemote(remote, pid, window))
        return Result::NoWindow;
    WireWriter request;
    request.U8(static_cast<std::uint8_t>(Request::SendNumbers))
        .U64(window)
        .U32(message)
        .U64(wParam)
        .U64(static_cast<std::uint64_t>(lParam));
    return Deliver(pid, request.Take(), timeoutMs, result);
}

WindowDirectory::Result WindowDirectory::Post(HWND remote, UINT message, WPARAM wParam, LPARAM lParam)
{
    pid_t pid;
    std::uint64_t window;
    if (!CarriesOnlyNumbers(message))
        return Result::Refused;
    if (!ResolveRemote(remote, pid, window))
        return Result::NoWindow;
    WireWriter request;
    request.U8(static_cast<std::uint8_t>(Request::Post))
        .U64(window)
        .U32(message)
        .U64(wParam)
        .U64(static_cast<std::uint64_t>(lParam));
    LRESULT ignored;
    return Deliver(pid, request.Take(), kPostTimeoutMs, ignored);
}

// A send's or a post's request and the receiver's answer to it.
WindowDirectory::Result WindowDirectory::Deliver(pid_t pid, const std::string& request, DWORD timeoutMs,
                                                 LRESULT& result)
{
    std::string answer;
    if (Result exchanged = Exchange(pid, request, answer, timeoutMs); exchanged != Result::Delivered)
        return exchanged;
    WireReader in(answer);
    const auto status = static_cast<Result>(in.U8());
    result = static_cast<LRESULT>(in.U64());
    // An answer that is too short or too long is treated as if the window weren't there.
    return in.AtEnd() ? status : Result::NoWindow;
}

std::string WindowDirectory::Serve(const std::string& request, pid_t peer)
{
    WireReader in(request);
    switch (static_cast<Request>(in.U8()))
    {
    case Request::List:
    {
        std::lock_guard guard(lock_);
        WireWriter out;
        out.U32(static_cast<std::uint32_t>(std::min<size_t>(published_.size(), kMaxWindows)));
        // The count and the loop share one limit, so ListWindows finds exactly as many entries as
        // announced.
        for (size_t i = 0; i < published_.size() && i < kMaxWindows; ++i)
            out.U64(published_[i].window)
                .U8(published_[i].visible ? 1 : 0)
                .Text(published_[i].className)
                .Text(published_[i].title);
        return out.Take();
    }
    case Request::Send:
        return ServeSend(in, peer);
    case Request::Post:
        return ServePost(in);
    case Request::SendNumbers:
        return ServeSendNumbers(in);
    default:
        return Answer(Result::Refused);
    }
}

// The handler, when the window is one this process published.
std::shared_ptr<WindowDirectory::IncomingHandler> WindowDirectory::HandlerFor(std::uint64_t window)
{
    std::lock_guard guard(lock_);
    const bool known = std::any_of(published_.begin(), published_.end(),
                                   [window](const Published& p) { return p.window == window; });
    // The shared_ptr lets the caller run the handler without the lock, and keeps it alive if
    // SetIncomingHandler replaces it meanwhile.
    return known ? handler_ : nullptr;
}

std::string WindowDirectory::ServeSend(WireReader& in, pid_t peer)
{
    IncomingMessage message;
    const std::uint64_t target = in.U64();
    const std::uint64_t from = in.U64();
    message.message = kWmCopyData;
    message.copyDataId = static_cast<ULONG_PTR>(in.U64());
    message.bytes = in.Bytes();
    message.sent = true;
    if (!in.AtEnd())
        return Answer(Result::Refused);
    std::shared_ptr<IncomingHandler> handler = HandlerFor(target);
    if (!handler)
        return Answer(Result::NoWindow);
    message.target = reinterpret_cast<HWND>(target);
    // from is a handle in the sender's process. Paired with the peer id the kernel gave, it
    // becomes a remote handle that can be answered from here; 0 stays 0.
    message.wParam = from ? reinterpret_cast<WPARAM>(RemoteHandle(peer, from)) : 0;
    return Answer(Result::Delivered, (*handler)(message));
}

std::string WindowDirectory::ServeSendNumbers(WireReader& in)
{
    IncomingMessage message;
    const std::uint64_t target = in.U64();
    message.message = in.U32();
    message.wParam = static_cast<WPARAM>(in.U64());
    message.lParam = static_cast<LPARAM>(in.U64());
    message.sent = true;
    // Checked here again, as the sender's own check ran in another process.
    if (!in.AtEnd() || !CarriesOnlyNumbers(message.message))
        return Answer(Result::Refused);
    std::shared_ptr<IncomingHandler> handler = HandlerFor(target);
    if (!handler)
        return Answer(Result::NoWindow);
    message.target = reinterpret_cast<HWND>(target);
    return Answer(Result::Delivered, (*handler)(message));
}

// sent keeps its default here, and the handler's return value is dropped. The poster still waits
// until the handler returns, so one that takes longer than kPostTimeoutMs shows up there as
// TimedOut.
std::string WindowDirectory::ServePost(WireReader& in)
{
    IncomingMessage message;
    const std::uint64_t target = in.U64();
    message.message = in.U32();
    message.wParam = static_cast<WPARAM>(in.U64());
    message.lParam = static_cast<LPARAM>(in.U64());
    if (!in.AtEnd() || !CarriesOnlyNumbers(message.message))
        return Answer(Result::Refused);
    std::shared_ptr<IncomingHandler> handler = HandlerFor(target);
    if (!handler)
        return Answer(Result::NoWindow);
    message.target = reinterpret_cast<HWND>(target);
    (*handler)(message);
    return Answer(Result::Delivered);
}
} // namespace tvq::user
