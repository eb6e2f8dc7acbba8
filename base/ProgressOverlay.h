#pragma once
// The progress display that long jobs are handed: a line of text (and, for the window that shows
// it, a value) set between steps on the user-interface thread and read by the display's own
// drawing thread. The window framework's overlay derives from this class and draws what it holds;
// the lower layers only set the text through SetProgressOverlayText.
#include "base/NString.h"

#include <mutex>

class ProgressOverlay
{
public:
    ProgressOverlay() = default;
    ProgressOverlay(const ProgressOverlay&) = delete;
    ProgressOverlay& operator=(const ProgressOverlay&) = delete;
    virtual ~ProgressOverlay();

    // A copy of the text under the lock; null empties it. A display that must redraw extends this.
    virtual void SetText(const WCHAR* text);
    // A copy of the current text, taken under the lock.
    NString GetText() const;

protected:
    mutable std::mutex lock;
    NString text;
};

// Sets the overlay's text (null empties it); nothing without an overlay.
void SetProgressOverlayText(ProgressOverlay* overlay, const WCHAR* text);
