/*
 * Carries sends, posts and queries between this process and the windows of other processes by way
 * of WindowDirectory. An outgoing send takes two steps: PrepareRemoteSend checks the message and
 * copies its data, then ExchangeRemoteSend passes the copy to the directory with a timeout.
 * Messages from outside arrive in DeliverIncoming, which Directory() installs once per process.
 * Failures of the directory become Windows error codes in ErrorOf.
 */
#include "platform/user/RemoteWindows.h"

#include "platform/kernel/WinError.h"
#include "platform/user/Message.h"
#include "platform/user/UserValues.h"
#include "platform/user/Window.h"
#include "platform/user/WindowDirectory.h"

#include <mutex>

namespace tvq::user
{
namespace
{
using Result = WindowDirectory::Result;

// 0 stands for success, so callers can test the code directly. NoWindow leaves the switch and
// shares the final return with values the switch does not name.
DWORD ErrorOf(Result result)
{
    switch (result)
    {
    case Result::Delivered:
        return 0;
    case Result::Refused:
        return ERROR_ACCESS_DENIED;
    case Result::TimedOut:
        return ERROR_TIMEOUT;
    case Result::NoWindow:
        break;
    }
    return ERROR_INVALID_WINDOW_HANDLE;
}

// Runs on a listener thread of the directory: the message reaches the window on its own thread,
// as a send or a post from another thread of this process would.
LRESULT DeliverIncoming(const WindowDirectory::IncomingMessage& incoming)
{
    if (!incoming.sent)
    {
        PostMessageW(incoming.target, incoming.message, incoming.wParam, incoming.lParam);
        return 0;
    }
    if (incoming.message != WM_COPYDATA)
        return SendMessageW(incoming.target, incoming.message, incoming.wParam, incoming.lParam);
    // The structure is rebuilt around the received bytes and lives on this stack. That is enough
    // because SendMessageW returns only after the window has handled it.
    COPYDATASTRUCT data{incoming.copyDataId, static_cast<DWORD>(incoming.bytes.size()),
                        incoming.bytes.empty() ? nullptr
                                               : const_cast<unsigned char*>(incoming.bytes.data())};
    return SendMessageW(incoming.target, WM_COPYDATA, incoming.wParam, reinterpret_cast<LPARAM>(&data));
}

WindowDirectory& Directory()
{
    static std::once_flag delivering;
    WindowDirectory& directory = WindowDirectory::Process();
    // Installed on the first use through this function, under call_once so that threads arriving
    // together set the handler a single time.
    std::call_once(delivering, [&] { directory.SetIncomingHandler(DeliverIncoming); });
    return directory;
}
} // namespace

bool IsRemoteWindow(HWND window) { return WindowDirectory::IsRemote(window); }

bool PrepareRemoteSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam, RemoteSend& send, DWORD& error)
{
    // Starts from a fresh value, so no bytes or id of an earlier send remain when the caller
    // reuses the object.
    send = RemoteSend{window, message, wParam, lParam, 0, {}};
    if (message == WM_COPYDATA)
    {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // A null lpData is accepted only together with a length of 0.
        if (!data || (data->cbData > 0 && !data->lpData))
        {
            error = ERROR_INVALID_PARAMETER;
            return false;
        }
        if (data->cbData > WindowDirectory::kMaxCopyDataBytes)
        {
            error = ERROR_NOT_ENOUGH_MEMORY;
            return false;
        }
        // The receiver may answer the sending window only when it is one of ours.
        HWND from = reinterpret_cast<HWND>(wParam);
        send.wParam = IsWindow(from) ? wParam : 0;
        send.lParam = 0;
        send.copyDataId = data->dwData;
        const auto* bytes = static_cast<const unsigned char*>(data->lpData);
        // From here on the send no longer needs the caller's buffer, and lParam stays 0 because
        // its pointer is replaced by these bytes.
        send.bytes.assign(bytes, bytes + data->cbData);
        return true;
    }
    if (!WindowDirectory::CarriesOnlyNumbers(message))
    {
        // Its pointer would mean nothing in the other process.
        error = ERROR_INVALID_PARAMETER;
        return false;
    }
    return true;
}

DWORD ExchangeRemoteSend(const RemoteSend& send, DWORD timeout, LRESULT& result)
{
    WindowDirectory& directory = Directory();
    if (send.message == WM_COPYDATA)
        return ErrorOf(directory.SendCopyData(send.window, reinterpret_cast<HWND>(send.wParam), send.copyDataId,
                                              send.bytes.data(), send.bytes.size(), timeout, result));
    return ErrorOf(directory.Send(send.window, send.message, send.wParam, send.lParam, timeout, result));
}

bool PostToRemoteWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_COPYDATA gets no special path here, unlike in PrepareRemoteSend: a post returns before
    // the data would be read.
    if (!WindowDirectory::CarriesOnlyNumbers(message))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (DWORD error = ErrorOf(Directory().Post(window, message, wParam, lParam)))
    {
        SetLastError(error);
        return false;
    }
    return true;
}

std::vector<HWND> FindRemoteWindows(const std::u16string* className, const std::u16string* title)
{
    std::vector<HWND> handles;
    for (const auto& window : Directory().Find(className, title))
        handles.push_back(window.handle);
    return handles;
}

bool RemoteWindowText(HWND window, std::u16string& className, std::u16string& title)
{
    WindowDirectory::RemoteWindow described;
    // On failure both output strings keep their old contents.
    if (!Directory().Describe(window, described))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    className = std::move(described.className);
    title = std::move(described.title);
    return true;
}

void PublishTopLevel(HWND window, const std::u16string& className, const std::u16string& title, bool visible)
{
    WindowDirectory& directory = Directory();
    // Update is tried first, and only when it reports false is the window published with its class
    // name.
    if (!directory.Update(window, title, visible))
        directory.Publish(window, className, title, visible);
    // A window destroyed by its thread meanwhile must not stay behind.
    if (!IsWindow(window))
        directory.Withdraw(window);
}

// Goes to the directory without Directory(), so a withdrawal alone does not install the incoming
// handler.
void WithdrawTopLevel(HWND window) { WindowDirectory::Process().Withdraw(window); }
} // namespace tvq::user
