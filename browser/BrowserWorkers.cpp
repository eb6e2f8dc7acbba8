/*
 * Takes item numbers off the list's queue one at a time, has the list produce a preview for each,
 * and posts a message so the view repaints. The queue and the pending-repaint flag are shared with
 * other threads and touched only under QueueLock, which is released before a preview is made. The
 * loop polls instead of waiting on an event, and ends once its token or the global
 * ThumbnailStopRequested is set.
 */
#include "browser/BrowserWorkers.h"

#include "app/AppState.h"
#include "platform/kernel/Threads.h"
#include "platform/ole/Com.h"
#include "platform/user/Input.h"
#include "platform/user/Window.h"

#include <algorithm>

namespace
{
constexpr DWORD kButtonPause = 100;
constexpr DWORD kEmptyPause = 40;
constexpr DWORD kBeforeProduction = 1;

bool Stopping(const std::stop_token& stop)
{
    return stop.stop_requested() || ThumbnailStopRequested;
}

bool GroupedStyle(int style)
{
    return style == 5 || style == 6;
}
} // namespace

void RunThumbnailQueue(BrowserListView& list, std::stop_token stop, const std::function<void(DWORD)>& pause)
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        SectionLock lock(list.QueueLock);
        std::vector<int>().swap(list.ThumbnailQueue);
    }
    // The windows start and stop their own timers when asked: the worker never waits on them.
    if (HWND window = list.GetHwnd())
        PostMessageW(window, kListMessageLoadAnimation, 1, 0);
    while (!Stopping(stop))
    {
        if (GetAsyncKeyState(VK_LBUTTON) & 0x8000)
        {
            pause(kButtonPause);
            continue;
        }
        // -1 means nothing to do. A negative number at the front of the queue is left there and
        // treated like an empty queue.
        int item = -1;
        {
            SectionLock lock(list.QueueLock);
            if (!list.ThumbnailQueue.empty() && list.ThumbnailQueue.front() >= 0)
            {
                item = list.ThumbnailQueue.front();
                list.ThumbnailQueue.erase(list.ThumbnailQueue.begin());
            }
        }
        if (item < 0)
        {
            pause(kEmptyPause);
            continue;
        }
        pause(kBeforeProduction);
        // Sub-folders hold the lowest item numbers: with SubfolderCount 3, items 0 to 2 get a
        // folder preview and item 3 is the first file.
        const int folders = SubfolderList ? std::max(SubfolderCount, 0) : 0;
        if (item < folders)
            list.MakeFolderPreview(item);
        else
            list.EnsureThumbnail(item, false);
        if (Stopping(stop))
            break;
        if (GroupedStyle(list.ViewStyle()))
        {
            bool ask = false;
            {
                SectionLock lock(list.QueueLock);
                // Only the change from clear to set posts a message, so several finished items can
                // share one repaint.
                if (!list.RepaintPending)
                {
                    list.RepaintPending = 1;
                    ask = true;
                }
            }
            if (HWND display = list.GroupDisplayWindow(); ask && display)
                PostMessageW(display, kListMessageRepaintSoon, 0, 0);
        }
        else if (HWND window = list.GetHwnd())
        {
            PostMessageW(window, kListMessageRedrawItem, static_cast<WPARAM>(item), 0);
        }
    }
    if (HWND window = list.GetHwnd())
        PostMessageW(window, kListMessageLoadAnimation, 0, 0);
    // S_FALSE counts as success too, and each successful CoInitializeEx must be balanced on the
    // same thread.
    if (SUCCEEDED(com))
        CoUninitialize();
}

void ThumbnailQueueThread(BrowserListView& list, std::stop_token stop)
{
    RunThumbnailQueue(list, std::move(stop), [](DWORD milliseconds) { Sleep(milliseconds); });
}

