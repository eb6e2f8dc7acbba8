#include "platform/user/Message.h"

#include "platform/kernel/Threads.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/WinError.h"
#include "platform/user/WindowLife.h"
#include "platform/user/WindowQueueParts.h"

#include <algorithm>

namespace tvq::user
{
namespace
{
// Thread timers get ids of their own, never 0.
UINT_PTR NewThreadTimerId(const std::vector<ThreadTimer>& timers)
{
    static thread_local UINT_PTR next = 0x7FF0;
    for (;;)
    {
        if (++next == 0)
            next = 1;
        const UINT_PTR id = next;
        if (std::none_of(timers.begin(), timers.end(),
                         [&](const ThreadTimer& t) { return !t.window && t.id == id; }))
            return id;
    }
}
} // namespace

bool TakeTimerMessage(MSG& out, const MessageFilter& filter, bool remove)
{
    ThreadQueue& queue = CurrentQueue();
    const ULONGLONG now = GetTickCount64();
    for (size_t i = 0; i < queue.timers.size(); ++i)
    {
        ThreadTimer& timer = queue.timers[i];
        if (timer.due > now)
            continue;
        if (timer.internal)
        {
            // The layer's own timers run here and never become messages.
            timer.due = now + timer.period;
            auto run = timer.internal;
            const HWND window = timer.window;
            const UINT_PTR id = timer.id;
            run(window, id);
            return TakeTimerMessage(out, filter, remove);
        }
        MSG msg{timer.window, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc), static_cast<DWORD>(now), {}};
        if (!filter.Accepts(msg))
            continue;
        out = msg;
        if (remove)
            timer.due = now + timer.period;
        return true;
    }
    return false;
}

DWORD TimeToNextTimer()
{
    ThreadQueue& queue = CurrentQueue();
    if (queue.timers.empty())
        return INFINITE;
    const ULONGLONG now = GetTickCount64();
    ULONGLONG next = ~0ull;
    for (const ThreadTimer& timer : queue.timers)
        next = std::min(next, timer.due);
    return next <= now ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(next - now, 0x7FFFFFFF));
}

void SetInternalTimer(HWND window, UINT_PTR id, UINT period, void (*run)(HWND, UINT_PTR))
{
    auto& timers = CurrentQueue().timers;
    const ULONGLONG due = GetTickCount64() + period;
    for (ThreadTimer& timer : timers)
        if (timer.window == window && timer.id == id && timer.internal)
        {
            timer.period = period;
            timer.due = due;
            timer.internal = run;
            return;
        }
    ThreadTimer timer{window, id, period, nullptr, due};
    timer.internal = run;
    timers.push_back(timer);
}

void KillInternalTimer(HWND window, UINT_PTR id)
{
    std::erase_if(CurrentQueue().timers,
                  [&](const ThreadTimer& t) { return t.internal && t.window == window && t.id == id; });
}

void KillTimersOfWindow(HWND window)
{
    auto& timers = CurrentQueue().timers;
    std::erase_if(timers, [&](const ThreadTimer& t) { return t.window == window; });
}
} // namespace tvq::user

using namespace tvq::user;

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    if (window)
    {
        WindowPtr w = LookupWindow(window);
        if (!w)
            return 0;
        if (w->threadId != GetCurrentThreadId())
        {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    auto& timers = CurrentQueue().timers;
    if (!window)
    {
        auto same = std::find_if(timers.begin(), timers.end(),
                                 [&](const ThreadTimer& t) { return !t.window && t.id == id && !t.internal; });
        if (id == 0 || same == timers.end())
            id = NewThreadTimerId(timers);
    }
    const ULONGLONG due = GetTickCount64() + elapse;
    for (ThreadTimer& timer : timers)
        if (timer.window == window && timer.id == id && !timer.internal)
        {
            timer.period = elapse;
            timer.proc = proc;
            timer.due = due;
            return window ? 1 : id;
        }
    timers.push_back(ThreadTimer{window, id, elapse, proc, due});
    return window ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
    auto& timers = CurrentQueue().timers;
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const ThreadTimer& t) { return t.window == window && t.id == id && !t.internal; });
    if (it == timers.end())
    {
        SetLastError(window && !FindWindowObject(window) ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    timers.erase(it);
    return TRUE;
}
