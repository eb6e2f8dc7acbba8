/*
 * Keeps one message queue per thread and a registry that finds it by thread id. Producers append
 * under the queue's own lock, release it, and then raise wake bits under the dispatcher lock,
 * which releases waiters whose mask matches. The owning thread takes entries out through filters,
 * in arrival order. When a thread ends, its queue closes first, so later messages are refused and
 * blocked senders get a failed reply.
 */
#include "platform/user/ThreadQueue.h"

#include "platform/kernel/Threads.h"
#include "platform/user/WindowLife.h"
#include "platform/user/WindowTable.h"

#include <algorithm>
#include <map>

namespace tvq::user
{
namespace
{
// Holds weak pointers, so being registered doesn't keep a queue alive; the thread's holder and
// senders' references do.
struct QueueRegistry
{
    std::mutex lock;
    std::map<DWORD, std::weak_ptr<ThreadQueue>> queues;
};

QueueRegistry& Registry()
{
    static QueueRegistry* registry = new QueueRegistry; // never destroyed: threads end during exit
    return *registry;
}

// The calling thread's queue; at the thread's end its windows go and its senders are released.
struct QueueHolder
{
    std::shared_ptr<ThreadQueue> queue;
    // The order matters: closing first refuses new messages and frees waiting senders, then the
    // windows go, and the id is unregistered last. The registry lock is taken only after the
    // windows are destroyed, so that work runs without it.
    ~QueueHolder()
    {
        if (!queue)
            return;
        queue->Close();
        DestroyWindowsOfEndedThread(queue->ThreadId());
        QueueRegistry& registry = Registry();
        std::lock_guard guard(registry.lock);
        registry.queues.erase(queue->ThreadId());
    }
};
thread_local QueueHolder t_queue;

// Climbs the parent chain while the window is a child. For a button in a panel in window A, the
// first step compares the panel and the second finds A. The climb stops at a window that isn't a
// child, so a popup isn't counted under its owner.
bool IsWindowOrChild(HWND window, HWND candidate)
{
    if (candidate == window)
        return true;
    TableGuard guard(TableLock());
    for (WindowPtr w = FindWindowObject(candidate); w && w->IsChild(); w = FindWindowObject(w->parent))
        if (w->parent == window)
            return true;
    return false;
}

// The caller holds the queue's lock. Entries the filter rejects stay in place and in order;
// without remove, the match is copied and left queued.
bool TakeFrom(std::deque<MSG>& list, MSG& out, const MessageFilter& filter, bool remove)
{
    for (auto it = list.begin(); it != list.end(); ++it)
        if (filter.Accepts(*it))
        {
            out = *it;
            if (remove)
                list.erase(it);
            return true;
        }
    return false;
}
} // namespace

// A window filter takes the window table's lock while the Take methods hold the queue's lock, so
// the order is queue lock, then table lock.
bool MessageFilter::Accepts(const MSG& msg) const
{
    if (!AcceptsMessage(msg.message))
        return false;
    if (!window)
        return true;
    if (window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
        return msg.hwnd == nullptr;
    return msg.hwnd && IsWindowOrChild(window, msg.hwnd);
}

// Bits accumulate even when the mask doesn't want them, so a later mask that includes them finds
// the queue already signalled. Bits stay set until ClearWake.
void ThreadQueue::Wake(UINT bits)
{
    std::lock_guard guard(DispatcherLock());
    wakeBits_ |= bits;
    if (wakeBits_ & wakeMask_)
        WakeWaiters();
}

void ThreadQueue::ClearWake(UINT bits)
{
    std::lock_guard guard(DispatcherLock());
    wakeBits_ &= ~bits;
}

void ThreadQueue::SetWakeMask(UINT mask)
{
    std::lock_guard guard(DispatcherLock());
    wakeMask_ = mask;
}

UINT ThreadQueue::WakeBits() const
{
    std::lock_guard guard(DispatcherLock());
    return wakeBits_;
}

// The entry is stored before the wake, so a woken thread finds it. The queue's lock is released
// first, which keeps it from being held together with the dispatcher lock.
bool ThreadQueue::Post(const MSG& msg)
{
    {
        std::lock_guard guard(lock_);
        if (closed_)
            return false;
        posted_.push_back(msg);
    }
    Wake(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
    return true;
}

bool ThreadQueue::PostInput(const MSG& msg, KeyText text)
{
    {
        std::lock_guard guard(lock_);
        if (closed_)
            return false;
        input_.push_back(InputEntry{msg, std::move(text)});
    }
    // Input that is neither a key nor a mouse move counts as a button, wheel messages included;
    // Status classifies the same way.
    const bool key = msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST;
    Wake(key ? QS_KEY : msg.message == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON);
    return true;
}

bool ThreadQueue::PostCall(std::function<void()> call)
{
    {
        std::lock_guard guard(lock_);
        if (closed_)
            return false;
        calls_.push_back(std::move(call));
    }
    Wake(QS_RAWINPUT);
    return true;
}

// Swapping the whole list out lets the caller run the calls without the lock, so a call may itself
// post to this queue.
std::deque<std::function<void()>> ThreadQueue::TakeCalls()
{
    std::lock_guard guard(lock_);
    std::deque<std::function<void()>> calls;
    calls.swap(calls_);
    return calls;
}

bool ThreadQueue::PushSent(const std::shared_ptr<SentMessage>& sent)
{
    {
        std::lock_guard guard(lock_);
        if (closed_)
            return false;
        sent_.push_back(sent);
    }
    Wake(QS_SENDMESSAGE);
    return true;
}

// Quitting is a flag rather than a queued message: repeated calls keep just the last exit code.
void ThreadQueue::PostQuit(int exitCode)
{
    {
        std::lock_guard guard(lock_);
        quit_ = true;
        quitCode_ = exitCode;
    }
    Wake(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
}

std::shared_ptr<SentMessage> ThreadQueue::PopSent()
{
    std::lock_guard guard(lock_);
    if (sent_.empty())
        return nullptr;
    auto sent = std::move(sent_.front());
    sent_.pop_front();
    return sent;
}

bool ThreadQueue::HasSent()
{
    std::lock_guard guard(lock_);
    return !sent_.empty();
}

bool ThreadQueue::TakePosted(MSG& out, const MessageFilter& filter, bool remove)
{
    std::lock_guard guard(lock_);
    return TakeFrom(posted_, out, filter, remove);
}

bool ThreadQueue::TakeInput(MSG& out, const MessageFilter& filter, bool remove)
{
    std::lock_guard guard(lock_);
    for (auto it = input_.begin(); it != input_.end(); ++it)
        if (filter.Accepts(it->msg))
        {
            out = it->msg;
            if (remove)
            {
                // Only a removed key message updates the last key and its text; peeking leaves
                // both alone. The text is moved out, which is fine because the entry is erased
                // next.
                if (out.message >= WM_KEYFIRST && out.message <= WM_KEYLAST)
                {
                    lastKeyMessage = out;
                    lastKeyText = std::move(it->text);
                }
                input_.erase(it);
            }
            return true;
        }
    return false;
}

// WM_QUIT is held back until the posted list is empty, whatever the filter would accept. The exit
// code is sign-extended, so -1 arrives as a WPARAM with all bits set.
bool ThreadQueue::TakeQuit(MSG& out, const MessageFilter& filter, bool remove)
{
    std::lock_guard guard(lock_);
    if (!quit_ || !posted_.empty())
        return false;
    out = MSG{};
    out.message = WM_QUIT;
    out.wParam = static_cast<WPARAM>(static_cast<intptr_t>(quitCode_));
    if (remove)
        quit_ = false;
    return true;
}

// Computed from what is queued now, not from the wake bits, so clearing those doesn't hide waiting
// messages.
UINT ThreadQueue::Status()
{
    UINT status = 0;
    {
        std::lock_guard guard(lock_);
        if (!posted_.empty() || quit_)
            status |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
        if (!sent_.empty())
            status |= QS_SENDMESSAGE;
        if (!calls_.empty())
            status |= QS_RAWINPUT;
        for (const InputEntry& e : input_)
            status |= e.msg.message >= WM_KEYFIRST && e.msg.message <= WM_KEYLAST ? QS_KEY
                      : e.msg.message == WM_MOUSEMOVE                              ? QS_MOUSEMOVE
                                                                                   : QS_MOUSEBUTTON;
    }
    if (paintCount.load() > 0)
        status |= QS_PAINT;
    return status;
}

void ThreadQueue::Close()
{
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
        std::lock_guard guard(lock_);
        closed_ = true;
        // Pending sends are moved out so their replies run after the lock is released; ReplyTo
        // wakes other queues.
        pending.swap(sent_);
        posted_.clear();
        input_.clear();
        calls_.clear();
    }
    for (auto& sent : pending)
        ReplyTo(*sent, 0, true);
}

bool ThreadQueue::Closed()
{
    std::lock_guard guard(lock_);
    return closed_;
}

// The first reply wins and later ones are ignored. Result and failure are written before the
// atomic flag, so a sender that sees replied set also sees both. The sender pointer is copied
// beforehand, because the waiting thread may go on once the flag is set.
void ReplyTo(SentMessage& sent, LRESULT result, bool failed)
{
    if (sent.replied.load())
        return;
    sent.result = result;
    sent.failed = failed;
    auto sender = sent.sender;
    sent.replied.store(true);
    if (sender)
        sender->Wake(kWakeReply);
}

// Creates and registers the queue on a thread's first call; later calls return the same one
// without taking the registry lock.
std::shared_ptr<ThreadQueue> CurrentQueuePtr()
{
    if (!t_queue.queue)
    {
        const DWORD id = GetCurrentThreadId();
        t_queue.queue = std::make_shared<ThreadQueue>(id);
        QueueRegistry& registry = Registry();
        std::lock_guard guard(registry.lock);
        registry.queues[id] = t_queue.queue;
    }
    return t_queue.queue;
}

ThreadQueue& CurrentQueue() { return *CurrentQueuePtr(); }

// Null for a thread that never made a queue or whose queue is gone. The returned pointer keeps the
// queue alive even if its thread ends meanwhile, and posting to it then returns false.
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId)
{
    QueueRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    auto it = registry.queues.find(threadId);
    return it == registry.queues.end() ? nullptr : it->second.lock();
}
} // namespace tvq::user
