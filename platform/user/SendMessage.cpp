/*
 * Takes a sent message to its window's procedure and brings the result back. Send picks the route:
 * a direct call for the calling thread's own windows and the desktop, a SentMessage pushed to the
 * owning thread's queue, or an exchange on a helper thread for another process. The last two wait
 * in AwaitReply, which goes on serving sends to the waiting thread unless told to block. Queued
 * sends run when the receiving thread calls DeliverSentMessages, which keeps those in progress on
 * the queue's replyStack; InSendMessage, InSendMessageEx and ReplyMessage read that stack.
 */
#include "platform/user/Message.h"

#include "platform/kernel/Debug.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/user/HookChain.h"
#include "platform/user/RemoteWindows.h"
#include "platform/user/ThreadQueue.h"
#include "platform/user/WindowProcCall.h"
#include "platform/kernel/Time.h"

#include <exception>
#include <string>
#include <thread>

namespace tvq::user
{
namespace
{
// Limit on procedure calls nested within each other on one thread, so that endless recursion ends
// in an error and not in a crash.
constexpr int kMaxNesting = 1000;
thread_local int t_nesting = 0;

struct NestingGuard
{
    NestingGuard() { ++t_nesting; }
    // Runs on unwinding too, so a procedure that throws does not leave the count too high.
    ~NestingGuard() { --t_nesting; }
};

void LogEscapedException(UINT message, const char* what)
{
    std::u16string line = u"Window procedure stopped by an exception in message 0x";
    static const char16_t kHex[] = u"0123456789ABCDEF";
    // Prints the low 16 bits as four digits: message 0x111 gives 0111.
    for (int shift = 12; shift >= 0; shift -= 4)
        line += kHex[(message >> shift) & 0xF];
    if (what)
        line += u": " + Utf8ToUtf16(what);
    line += u"\n";
    OutputDebugStringW(line.c_str());
}

enum class WaitEnd
{
    Replied,
    TimedOut
};

// Waits for the reply, delivering messages sent to this thread meanwhile unless blocked.
WaitEnd AwaitReply(ThreadQueue& self, SentMessage& sent, DWORD timeout, bool serveOthers)
{
    const ULONGLONG start = GetTickCount64();
    std::vector<std::shared_ptr<WaitableObject>> objects{CurrentQueuePtr()};
    for (;;)
    {
        // Cleared before the checks below, not after them: a reply that arrives between the check
        // and the wait must still find its wake bit unconsumed.
        self.ClearWake(kWakeReply | QS_SENDMESSAGE);
        if (serveOthers)
            DeliverSentMessages();
        // Checked ahead of the time limit, so a reply that is already there wins even when serving
        // others has used up the time.
        if (sent.replied.load())
            return WaitEnd::Replied;
        DWORD wait = INFINITE;
        if (timeout != INFINITE)
        {
            // The time left is worked out anew on each pass, since a wake need not mean a reply:
            // with a timeout of 500 and 200 passed, the next wait is 300. A timeout of 0 ends on
            // the first pass unless the reply is there.
            const ULONGLONG passed = GetTickCount64() - start;
            if (passed >= timeout)
                return WaitEnd::TimedOut;
            wait = static_cast<DWORD>(timeout - passed);
        }
        // When blocking, sent messages are left out of the mask, as this loop would not deliver
        // them and would wake for nothing.
        self.SetWakeMask(serveOthers ? (kWakeReply | QS_SENDMESSAGE) : kWakeReply);
        WaitForWaitableObjects(objects, false, wait);
        self.SetWakeMask(QS_ALLINPUT | kWakeReply);
    }
}

// A send to a window of another thread of this process.
bool SendAcrossThreads(const WindowPtr& window, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeout,
                       bool serveOthers, LRESULT& result)
{
    auto receiver = window->queue.lock();
    // Shared with the receiver's queue, because after a timeout this function returns while the
    // receiver may still be working on the message.
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = window->handle;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    // A sender marks the message as one that is waited for; InSendMessageEx tells it from a
    // notification by this.
    sent->sender = CurrentQueuePtr();
    if (!receiver || !receiver->PushSent(sent))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (AwaitReply(*sent->sender, *sent, timeout, serveOthers) == WaitEnd::TimedOut)
    {
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    result = sent->result;
    // Set when the receiving thread found that the window was gone or no longer its own.
    if (sent->failed)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

// A send to a window of another process. The exchange runs on a thread of its own, so that the
// sender meanwhile delivers what is sent to it, among it the receiver's own sends back: two
// processes sending to each other never deadlock.
bool SendToOtherProcess(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeout, bool serveOthers,
                        LRESULT& result)
{
    // Held by both the sender and the helper thread, so it outlives a sender that gave up at its
    // timeout.
    struct Call
    {
        RemoteSend request;
        SentMessage sent;
        DWORD error = 0; // written before the reply
    };
    auto call = std::make_shared<Call>();
    DWORD error = 0;
    if (!PrepareRemoteSend(handle, message, wParam, lParam, call->request, error))
    {
        SetLastError(error);
        return false;
    }
    call->sent.sender = CurrentQueuePtr();
    std::thread(
        [call, timeout]
        {
            LRESULT answer = 0;
            call->error = ExchangeRemoteSend(call->request, timeout, answer);
            // Comes last, since the reply releases the sender, which then reads call->error.
            ReplyTo(call->sent, answer, call->error != 0);
        })
        .detach();
    if (AwaitReply(*call->sent.sender, call->sent, timeout, serveOthers) == WaitEnd::TimedOut)
    {
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    result = call->sent.result;
    if (call->error)
    {
        SetLastError(call->error);
        return false;
    }
    return true;
}

bool OnThisThread(const WindowObject& window) { return window.threadId == GetCurrentThreadId(); }

// The desktop answers for itself on whatever thread asks.
bool IsDesktop(const WindowObject& window) { return window.threadId == 0; }

bool Send(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeout, bool serveOthers,
          LRESULT& result)
{
    // SendMessageW and SendMessageTimeoutW pass an uninitialised variable and hand it on even
    // after a failure, so it must be set on every path.
    result = 0;
    WindowPtr window = FindWindowObject(handle);
    if (!window)
    {
        if (IsRemoteWindow(handle))
            return SendToOtherProcess(handle, message, wParam, lParam, timeout, serveOthers, result);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (OnThisThread(*window) || IsDesktop(*window))
    {
        // Runs as a plain call, so the timeout has no effect on this route.
        result = SendOnOwnThread(window, message, wParam, lParam);
        return true;
    }
    return SendAcrossThreads(window, message, wParam, lParam, timeout, serveOthers, result);
}
} // namespace

WNDPROC ProcedureOf(const WindowPtr& window)
{
    // The lock covers the lookup alone and is released before the procedure runs. A destroyed
    // window gives null, which CallProcedure answers with 0.
    TableGuard guard(TableLock());
    return window->destroyed ? nullptr : window->proc;
}

LRESULT CallProcedure(const WindowPtr& window, WNDPROC proc, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!proc)
        return 0;
    if (t_nesting >= kMaxNesting)
    {
        SetLastError(ERROR_STACK_OVERFLOW);
        return 0;
    }
    NestingGuard nesting;
    // Exceptions end here and the message yields 0. If one got through, DeliverSentMessages would
    // skip both its pop of replyStack and the reply its sender waits for.
    try
    {
        return proc(window->handle, message, wParam, lParam);
    }
    catch (const std::exception& e)
    {
        LogEscapedException(message, e.what());
    }
    catch (...)
    {
        LogEscapedException(message, nullptr);
    }
    return 0;
}

LRESULT SendOnOwnThread(const WindowPtr& window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (HasHooks(WH_CALLWNDPROC))
    {
        CWPSTRUCT cwp{lParam, wParam, message, window->handle};
        CallHookChain(WH_CALLWNDPROC, HC_ACTION, 0, reinterpret_cast<LPARAM>(&cwp));
        // Changes the hooks made to the message and its parameters are taken over; the window
        // stays the same.
        message = cwp.message;
        wParam = cwp.wParam;
        lParam = cwp.lParam;
    }
    // The procedure is looked up after the hooks have run, as they may have replaced it or
    // destroyed the window.
    LRESULT result = CallProcedure(window, ProcedureOf(window), message, wParam, lParam);
    if (HasHooks(WH_CALLWNDPROCRET))
    {
        CWPRETSTRUCT ret{result, lParam, wParam, message, window->handle};
        CallHookChain(WH_CALLWNDPROCRET, HC_ACTION, 0, reinterpret_cast<LPARAM>(&ret));
    }
    return result;
}

void DeliverSentMessages()
{
    ThreadQueue& self = CurrentQueue();
    while (auto sent = self.PopSent())
    {
        WindowPtr window = FindWindowObject(sent->hwnd);
        if (!window || window->threadId != self.ThreadId())
        {
            // Answered as failed rather than dropped, so that a waiting sender wakes up with an
            // error.
            ReplyTo(*sent, 0, true);
            continue;
        }
        // A stack, because the procedure may send in turn and deliver further messages while it
        // waits. The raw pointer stays valid as sent holds the message until after the pop.
        self.replyStack.push_back(sent.get());
        LRESULT result = SendOnOwnThread(window, sent->message, sent->wParam, sent->lParam);
        self.replyStack.pop_back();
        ReplyTo(*sent, result, false);
    }
}
} // namespace tvq::user

using namespace tvq::user;

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result;
    Send(window, message, wParam, lParam, INFINITE, true, result);
    return result;
}

LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            PDWORD_PTR result)
{
    LRESULT value;
    // SMTO_BLOCK keeps the waiting thread from delivering messages sent to it meanwhile.
    const bool done = Send(window, message, wParam, lParam, timeout, !(flags & SMTO_BLOCK), value);
    if (result)
        *result = static_cast<DWORD_PTR>(value);
    return done ? 1 : 0;
}

BOOL SendNotifyMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowPtr window = LookupWindow(handle);
    if (!window)
        return FALSE;
    if (OnThisThread(*window) || IsDesktop(*window))
    {
        SendOnOwnThread(window, message, wParam, lParam);
        return TRUE;
    }
    auto receiver = window->queue.lock();
    // No sender is set, since nobody waits for the result; TRUE for another thread's window means
    // queued, not handled.
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = handle;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    if (!receiver || !receiver->PushSent(sent))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL InSendMessage()
{
    return CurrentQueue().replyStack.empty() ? FALSE : TRUE;
}

DWORD InSendMessageEx(LPVOID)
{
    auto& stack = CurrentQueue().replyStack;
    if (stack.empty())
        return ISMEX_NOSEND;
    // The top entry is the innermost message, the one whose procedure is running now.
    SentMessage* sent = stack.back();
    DWORD flags = sent->sender ? ISMEX_SEND : ISMEX_NOTIFY;
    if (sent->replied.load())
        flags |= ISMEX_REPLIED;
    return flags;
}

BOOL ReplyMessage(LRESULT result)
{
    auto& stack = CurrentQueue().replyStack;
    // A message can be answered early once; a second call for it gives FALSE.
    if (stack.empty() || stack.back()->replied.load())
        return FALSE;
    // Lets the sender go on while the procedure is still running; the entry stays on the stack
    // until DeliverSentMessages removes it.
    ReplyTo(*stack.back(), result, false);
    return TRUE;
}
