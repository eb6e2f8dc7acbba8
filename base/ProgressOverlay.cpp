/*
 * Guards an overlay's text with a mutex, so that one thread can set it while another reads its own
 * copy; null clears it.
 */
#include "base/ProgressOverlay.h"

ProgressOverlay::~ProgressOverlay() = default;

void ProgressOverlay::SetText(const WCHAR* newText)
{
    std::lock_guard<std::mutex> guard(lock);
    if (newText)
        text = newText;
    else
        text.Empty();
}

NString ProgressOverlay::GetText() const
{
    std::lock_guard<std::mutex> guard(lock);
    return text;
}

void SetProgressOverlayText(ProgressOverlay* overlay, const WCHAR* text)
{
    if (overlay)
        overlay->SetText(text);
}
