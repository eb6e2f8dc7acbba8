#pragma once
// Inside of the window manager: the per-user directory of top-level windows, through which the
// program's processes find each other's windows and send them WM_COPYDATA and post them plain
// messages.
//
// Each process that publishes a window listens on a Unix socket "<pid>.sock" in the per-user
// runtime folder (tvq::file::PerUserRuntimeFolder: private to the user). Other processes list
// its windows and hand it messages there; a listener thread serves each connection. Only peers
// of the same user are served or asked (SO_PEERCRED), and only copies of plain data cross:
// WM_COPYDATA's bytes and the numbers of messages that carry no pointers. Sockets of processes
// that ended are skipped and removed by whoever meets them.
//
// Windows of other processes get remote handles here: values with kRemoteTag set, which no
// handle of the window table carries (those stay below 2^32), each naming one (process, window)
// pair for the life of this process.
#include "platform/kernel/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

struct ucred;

namespace tvq::user
{
class WireReader;

class WindowDirectory
{
public:
    static constexpr std::uint64_t kRemoteTag = std::uint64_t{1} << 40;
    // The most bytes one WM_COPYDATA carries across.
    static constexpr size_t kMaxCopyDataBytes = 16u << 20;

    // A top-level window of another process.
    struct RemoteWindow
    {
        HWND handle = nullptr; // its remote handle here
        pid_t pid = 0;
        std::u16string className;
        std::u16string title;
        bool visible = false;
    };

    // A message from another process for one of this process's published windows.
    struct IncomingMessage
    {
        HWND target = nullptr;
        UINT message = 0;
        // For WM_COPYDATA: the sending window as a remote handle here (or null), as wParam.
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        ULONG_PTR copyDataId = 0;         // WM_COPYDATA's dwData
        std::vector<unsigned char> bytes; // WM_COPYDATA's data
        bool sent = false;                // a send waiting for the handler's answer; else a post
    };
    // Called on a listener thread for every message that arrives; for a send, the sender waits
    // until it returns and gets its result.
    using IncomingHandler = std::function<LRESULT(const IncomingMessage&)>;

    enum class Result
    {
        Delivered,
        NoWindow, // the window or its process is gone (or never was)
        Refused,  // the message carries pointers, the data is too large, or the peer is another user's
        TimedOut
    };

    // The directory of this process, in the per-user runtime folder (without one, nothing is
    // published and nothing found). It listens from the first Publish or SetIncomingHandler on,
    // and removes its socket when the process exits.
    static WindowDirectory& Process();

    // A directory in the given folder, for tests: listening and removal as for Process(),
    // until destroyed. The folder is used as it is, whoever may enter it.
    explicit WindowDirectory(std::string folder);
    ~WindowDirectory();
    WindowDirectory(const WindowDirectory&) = delete;
    WindowDirectory& operator=(const WindowDirectory&) = delete;

    // This process's top-level windows as the others see them. Publishing a window again
    // replaces its entry; Update changes an entry (false when the window has none).
    void Publish(HWND window, std::u16string_view className, std::u16string_view title, bool visible);
    bool Update(HWND window, std::u16string_view title, bool visible);
    void Withdraw(HWND window);

    void SetIncomingHandler(IncomingHandler handler);

    // The other processes' windows whose class and title equal the given ones (ignoring the case
    // of ASCII letters); null matches any. Processes in the order of their ids, each process's
    // windows in the order published.
    std::vector<RemoteWindow> Find(const std::u16string* className, const std::u16string* title);
    // The window's entry as its process publishes it now; false when it is gone.
    bool Describe(HWND remote, RemoteWindow& window);

    static bool IsRemote(HWND window);

    // WM_COPYDATA to a remote window, from this process's window `from` (may be null): the
    // receiver's answer in result. Waits at most timeoutMs (INFINITE: no limit) for the answer.
    Result SendCopyData(HWND remote, HWND from, ULONG_PTR copyDataId, const void* bytes, size_t size,
                        DWORD timeoutMs, LRESULT& result);
    // A message without pointers (WM_CLOSE, WM_COMMAND, WM_USER and up, ...) sent to a remote
    // window: the receiver's answer in result, waited for as by SendCopyData.
    Result Send(HWND remote, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT& result);
    // Such a message posted to a remote window.
    Result Post(HWND remote, UINT message, WPARAM wParam, LPARAM lParam);

    // Whether the message may cross to another process as plain numbers.
    static bool CarriesOnlyNumbers(UINT message);
    // Whether a peer with these credentials is this process's user.
    static bool IsSameUser(const ucred& peer);

    const std::string& Folder() const { return folder_; }

private:
    struct Published;
    struct Connection;
    class Listener;

    void EnsureListening();
    bool SocketOfProcess(pid_t pid, std::string& path) const;
    HWND RemoteHandle(pid_t pid, std::uint64_t window);
    bool ResolveRemote(HWND remote, pid_t& pid, std::uint64_t& window);
    std::vector<pid_t> OtherProcesses();
    bool ListWindows(pid_t pid, std::vector<RemoteWindow>& windows);
    Result Exchange(pid_t pid, const std::string& request, std::string& answer, DWORD timeoutMs);
    Result Deliver(pid_t pid, const std::string& request, DWORD timeoutMs, LRESULT& result);
    std::string Serve(const std::string& request, pid_t peer);
    std::string ServeSend(WireReader& in, pid_t peer);
    std::string ServeSendNumbers(WireReader& in);
    std::string ServePost(WireReader& in);
    std::shared_ptr<IncomingHandler> HandlerFor(std::uint64_t window);

    std::string folder_;
    std::mutex lock_; // guards the published windows, the handler and the remote handles
    std::vector<Published> published_;
    std::shared_ptr<IncomingHandler> handler_;
    std::vector<std::pair<pid_t, std::uint64_t>> remotes_; // index = remote handle - kRemoteTag
    std::unique_ptr<Listener> listener_;
};
} // namespace tvq::user
