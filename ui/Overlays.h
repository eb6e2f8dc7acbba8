#pragma once
// Busy indicators that keep moving while the UI thread is blocked by a long job: each lays a
// click-through layered window over a window's client area showing a copy of the screen there, and
// a thread of its own keeps drawing on that copy. The wait overlay greys it out under a pulsing
// ring; the progress overlay shows a skin animation, a line of text, a bar and a counter.
//
// Show and Hide run on the UI thread. The stop flag and the alpha are shared with the thread as
// atomics; text, fraction, counters, bar picture and animation of the progress overlay are guarded
// by its lock. Hide waits for the thread while still answering messages sent to the UI thread, so
// the thread may move the overlay window (which belongs to the UI thread) without a deadlock.
#include "base/NString.h"
#include "base/ProgressOverlay.h"
#include "image/NImage.h"
#include "image/NPainter.h"
#include "imagefile/NImageFile.h"
#include "ui/NWindowLayered.h"

#include <atomic>
#include <memory>
#include <mutex>

struct WaitOverlay
{
    WaitOverlay() = default;
    ~WaitOverlay();
    WaitOverlay(const WaitOverlay&) = delete;
    WaitOverlay& operator=(const WaitOverlay&) = delete;

    int style = 0;                  // 1: the pulsing ring
    std::atomic<BYTE> fadingOut{0}; // set by the owner: the thread fades the overlay out
    std::unique_ptr<NWindowLayered> window;
    std::atomic<int> alpha{0};
    std::atomic<BYTE> stop{0};
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    HWND target = nullptr;
};

// The progress display of the window framework: the long jobs' overlay (base/ProgressOverlay.h)
// with its own window and thread. Its text and lock are the base's; the lock also guards the
// fraction, the counters, the bar picture and the animation.
class NProgressOverlay : public ProgressOverlay
{
public:
    NProgressOverlay() = default;
    ~NProgressOverlay() override;

    std::unique_ptr<NWindowLayered> window;
    std::atomic<int> alpha{0};
    std::atomic<BYTE> stop{0};
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    HWND target = nullptr;

    // Under the lock:
    double fraction = 0;
    unsigned current = 0;
    unsigned total = 0;
    NImage bar; // upper half the empty bar, lower half the full one
    std::unique_ptr<NImageFile> animation; // all frames one above the other
    int frameHeight = 0;                   // one frame of the animation, 0 without one
    int dpi = 0;                           // of the monitor under the overlay, 0 before the thread knows it

    std::mutex& Lock() const { return lock; }
    // The text as it is, for the overlay's thread, which holds the lock already.
    const NString& TextLocked() const { return text; }
    void EmptyTextLocked() { text.Empty(); }
};

void ShowWaitOverlay(WaitOverlay* overlay, HWND target, int style);
void HideWaitOverlay(WaitOverlay* overlay);
void ShowProgressOverlay(NProgressOverlay* overlay, HWND target);
void HideProgressOverlay(NProgressOverlay* overlay);
void SetProgressOverlayAnimation(NProgressOverlay* overlay, const WCHAR* pictureName);
void SetProgressOverlayBar(NProgressOverlay* overlay, const WCHAR* pictureName);
// fraction = base + current / total; a total of 0 or below adds nothing.
void SetProgressOverlayValue(NProgressOverlay* overlay, int base, int total, int current);
// The text is set through SetProgressOverlayText (base/ProgressOverlay.h).
void ReleaseGdipGraphics(NPainter* painter);

DWORD WINAPI WaitOverlayThread(LPVOID overlay);
DWORD WINAPI ProgressOverlayThread(LPVOID overlay);
