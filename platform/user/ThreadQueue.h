#pragma once
// Inside of the window manager: the message queue of one thread. Other threads put sent
// messages, posted messages and input into it; the owning thread takes them out. The queue is
// also a waitable object, signalled when something the waiting thread asked for has arrived
// since it last looked, so that one wait covers kernel objects and the queue.
#include "platform/kernel/WaitableObject.h"
#include "platform/user/UserTypes.h"

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tvq::user
{
class ThreadQueue;

// A reply to one of this thread's sends arrived (a wake bit of our own beside the QS_ bits).
constexpr UINT kWakeReply = 0x8000u;

struct SentMessage
{
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::shared_ptr<ThreadQueue> sender; // null for SendNotifyMessageW: nobody waits
    LRESULT result = 0;
    std::atomic<bool> replied{false};
    bool failed = false; // the receiver ended or refused it; written before replied
    std::vector<BYTE> payload; // data the message points at, kept for receivers of notifications
};

// A filter of GetMessageW and PeekMessageW.
struct MessageFilter
{
    HWND window = nullptr; // null: any; (HWND)-1: thread messages only; else the window and its children
    UINT first = 0;
    UINT last = 0;
    bool Accepts(const MSG& msg) const;
    bool AcceptsMessage(UINT message) const { return (first == 0 && last == 0) || (message >= first && message <= last); }
};

struct ThreadTimer
{
    HWND window = nullptr;
    UINT_PTR id = 0;
    UINT period = 0;
    TIMERPROC proc = nullptr;
    ULONGLONG due = 0; // GetTickCount64 time of the next WM_TIMER
    // Timers of the layer itself (caret blinking, mouse hover) run this instead of WM_TIMER.
    void (*internal)(HWND window, UINT_PTR id) = nullptr;
};

// What a key typed, kept beside its input message for TranslateMessage.
struct KeyText
{
    std::u16string text;
    bool dead = false;
};

class ThreadQueue final : public WaitableObject
{
public:
    explicit ThreadQueue(DWORD threadId) : threadId_(threadId) {}

    DWORD ThreadId() const { return threadId_; }

    // Waking: the owner says what it waits for, then waits; any thread adds wake bits.
    bool IsSignalledFor(DWORD) const override { return (wakeBits_ & wakeMask_) != 0; }
    void Wake(UINT bits);
    void ClearWake(UINT bits);
    void SetWakeMask(UINT mask);
    UINT WakeBits() const;

    // Filled by any thread; false once the thread has ended.
    bool Post(const MSG& msg);
    bool PostInput(const MSG& msg, KeyText text = {});
    bool PushSent(const std::shared_ptr<SentMessage>& sent);
    void PostQuit(int exitCode);
    // Work that must run on the owning thread (the display's events for its windows), run by it
    // the next time it looks at its queue; counts as input for waking.
    bool PostCall(std::function<void()> call);

    // Taken by the owning thread.
    std::shared_ptr<SentMessage> PopSent();
    bool HasSent();
    bool TakePosted(MSG& out, const MessageFilter& filter, bool remove);
    bool TakeInput(MSG& out, const MessageFilter& filter, bool remove);
    bool TakeQuit(MSG& out, const MessageFilter& filter, bool remove);
    std::deque<std::function<void()>> TakeCalls();
    // QS_ bits of what is waiting now.
    UINT Status();

    // The thread ended: refuse what comes later and release every sender that waits.
    void Close();
    bool Closed();

    // Windows of this thread that need painting (changed by any thread).
    std::atomic<int> paintCount{0};

    // State only the owning thread touches.
    std::vector<ThreadTimer> timers;
    std::vector<SentMessage*> replyStack; // the cross-thread sends being served, innermost last
    std::array<BYTE, 256> keyState{};      // as of the last input message retrieved
    MSG lastMessage{};
    MSG lastKeyMessage{};                  // the last key message removed, and what it typed
    KeyText lastKeyText;
    UINT menuKeyAlone = 0;                 // Alt or F10 went down and nothing else since
    bool idle = false;

private:
    const DWORD threadId_;
    UINT wakeBits_ = 0; // dispatcher lock
    UINT wakeMask_ = QS_ALLINPUT | kWakeReply;
    std::mutex lock_;
    std::deque<MSG> posted_;
    struct InputEntry
    {
        MSG msg;
        KeyText text;
    };
    std::deque<InputEntry> input_;
    std::deque<std::shared_ptr<SentMessage>> sent_;
    std::deque<std::function<void()>> calls_;
    bool quit_ = false;
    int quitCode_ = 0;
    bool closed_ = false;
};

// The queue of the calling thread, made on first use.
ThreadQueue& CurrentQueue();
std::shared_ptr<ThreadQueue> CurrentQueuePtr();
// The queue of a thread that has one, or null.
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId);

// Marks a sent message answered and wakes its sender.
void ReplyTo(SentMessage& sent, LRESULT result, bool failed);
} // namespace tvq::user
