#include "platform/user/Message.h"

#include "platform/kernel/Threads.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/WinError.h"
#include "platform/user/HookChain.h"
#include "platform/user/InputState.h"
#include "platform/user/RemoteWindows.h"
#include "platform/user/WindowProcCall.h"
#include "platform/user/WindowQueueParts.h"
#include "platform/kernel/Sync.h"

#include <algorithm>

namespace tvq::user
{
namespace
{
// One look at the queue in the documented order; sent messages are delivered on the way.
bool LookOnce(ThreadQueue& queue, MSG& out, const MessageFilter& filter, bool remove)
{
    queue.ClearWake(QS_ALLINPUT);
    DeliverSentMessages();
    if (queue.TakePosted(out, filter, remove))
        return true;
    if (queue.TakeInput(out, filter, remove))
    {
        if (remove)
            NoteRetrievedInput(queue, out);
        return true;
    }
    if (queue.TakeQuit(out, filter, remove))
        return true;
    if (queue.paintCount.load() > 0 && TakePaintMessage(out, filter))
        return true;
    return !queue.timers.empty() && TakeTimerMessage(out, filter, remove);
}

bool Retrieve(MSG& out, const MessageFilter& filter, bool remove)
{
    ThreadQueue& queue = CurrentQueue();
    PumpDisplayEvents();
    if (!LookOnce(queue, out, filter, remove))
        return false;
    queue.lastMessage = out;
    if (HasHooks(WH_GETMESSAGE))
        CallHookChain(WH_GETMESSAGE, HC_ACTION, remove ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(&out));
    return true;
}

// Blocks until the queue may hold something new or the next timer is due.
void WaitForQueue(ThreadQueue& queue, UINT mask)
{
    PresentThreadSurfaces();
    queue.SetWakeMask(mask | kWakeReply);
    std::vector<std::shared_ptr<WaitableObject>> objects{CurrentQueuePtr()};
    WaitForWaitableObjects(objects, false, std::min(TimeToNextTimer(), DisplayWaitSlice()));
}

bool ValidFilterWindow(HWND window)
{
    return !window || window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) || FindWindowObject(window);
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{window, message, wParam, lParam, GetTickCount(), {}};
    msg.pt = CursorPosition();
    return msg;
}
} // namespace
} // namespace tvq::user

using namespace tvq::user;

BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg || !ValidFilterWindow(window))
    {
        SetLastError(msg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (Retrieve(*msg, MessageFilter{window, filterMin, filterMax}, (removeFlags & PM_REMOVE) != 0))
        return TRUE;
    PresentThreadSurfaces();
    return FALSE;
}

BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (!msg || !ValidFilterWindow(window))
    {
        SetLastError(msg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return -1;
    }
    const MessageFilter filter{window, filterMin, filterMax};
    ThreadQueue& queue = CurrentQueue();
    while (!Retrieve(*msg, filter, true))
        WaitForQueue(queue, QS_ALLINPUT);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WaitMessage()
{
    ThreadQueue& queue = CurrentQueue();
    MSG msg;
    if (!Retrieve(msg, MessageFilter{}, false))
        WaitForQueue(queue, QS_ALLINPUT);
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg)
{
    if (!msg)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (msg->message == WM_TIMER && msg->lParam)
    {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, static_cast<UINT_PTR>(msg->wParam), msg->time);
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    WindowPtr window = LookupWindow(msg->hwnd);
    if (!window)
        return 0;
    if (window->threadId != GetCurrentThreadId())
    {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return 0;
    }
    LRESULT result = CallProcedure(window, ProcedureOf(window), msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT)
    {
        AfterPaintDispatched(window);
        // What the thread painted reaches the screen once it has nothing more to paint, not only
        // when its queue runs dry: messages that keep coming must not hold it back.
        if (CurrentQueue().paintCount.load() == 0)
            PresentThreadSurfaces();
    }
    return result;
}

BOOL PostMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!handle)
        return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
    WindowPtr window = FindWindowObject(handle);
    if (!window)
    {
        if (IsRemoteWindow(handle))
            return PostToRemoteWindow(handle, message, wParam, lParam) ? TRUE : FALSE;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    auto queue = window->queue.lock();
    if (!queue || !queue->Post(MakeMessage(handle, message, wParam, lParam)))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto queue = threadId == GetCurrentThreadId() ? CurrentQueuePtr() : QueueOfThread(threadId);
    if (!queue || !queue->Post(MakeMessage(nullptr, message, wParam, lParam)))
    {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    CurrentQueue().PostQuit(exitCode);
}

DWORD GetQueueStatus(UINT flags)
{
    ThreadQueue& queue = CurrentQueue();
    const UINT now = queue.Status() | (TimeToNextTimer() == 0 ? QS_TIMER : 0);
    const UINT fresh = queue.WakeBits() & now;
    queue.ClearWake(flags);
    return MAKELONG(static_cast<WORD>(fresh & flags), static_cast<WORD>(now & flags));
}

BOOL GetInputState()
{
    return (CurrentQueue().Status() & (QS_KEY | QS_MOUSEBUTTON)) ? TRUE : FALSE;
}

DWORD GetMessageTime()
{
    return CurrentQueue().lastMessage.time;
}

DWORD GetMessagePos()
{
    const POINT pt = CurrentQueue().lastMessage.pt;
    return MAKELONG(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y));
}

LPARAM GetMessageExtraInfo()
{
    return 0;
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags)
{
    if (count >= MAXIMUM_WAIT_OBJECTS || (count && !handles))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<WaitableObject>> objects;
    for (DWORD i = 0; i < count; ++i)
    {
        auto object = LookupWaitableObject(handles[i]);
        if (!object)
            return WAIT_FAILED;
        objects.push_back(std::move(object));
    }
    ThreadQueue& queue = CurrentQueue();
    PumpDisplayEvents();
    PresentThreadSurfaces();
    if ((flags & MWMO_INPUTAVAILABLE) && (queue.Status() & wakeMask))
        return WAIT_OBJECT_0 + count;
    if (wakeMask & QS_TIMER && TimeToNextTimer() == 0)
        return WAIT_OBJECT_0 + count;
    queue.SetWakeMask(wakeMask);
    objects.push_back(CurrentQueuePtr());
    const ULONGLONG start = GetTickCount64();
    for (;;)
    {
        DWORD slice = std::min(TimeToNextTimer(), DisplayWaitSlice());
        DWORD left = milliseconds;
        if (milliseconds != INFINITE)
        {
            const ULONGLONG passed = GetTickCount64() - start;
            left = passed >= milliseconds ? 0 : static_cast<DWORD>(milliseconds - passed);
        }
        const bool sliced = slice < left;
        DWORD result = WaitForWaitableObjects(objects, (flags & MWMO_WAITALL) != 0, sliced ? slice : left);
        if (result != WAIT_TIMEOUT || !sliced)
        {
            queue.SetWakeMask(QS_ALLINPUT | kWakeReply);
            return result;
        }
        PumpDisplayEvents();
        if ((wakeMask & QS_TIMER) && TimeToNextTimer() == 0)
        {
            queue.SetWakeMask(QS_ALLINPUT | kWakeReply);
            return WAIT_OBJECT_0 + count;
        }
    }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask)
{
    return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}
