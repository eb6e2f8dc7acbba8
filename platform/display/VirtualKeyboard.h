#pragma once
// The keyboard of the headless display: a US layout that gives key events without their own
// text the text, scan code and extended flag a real keyboard would send, following the state of
// Shift, Ctrl, Alt and Caps Lock that the events themselves set.
#include "platform/display/Display.h"

#include <bitset>

namespace tvq::display
{
// The virtual-key code at a key position of the US layout (scan code set 1), or 0; the generic
// code of a modifier pair.
UINT UsVirtualKeyAt(UINT scanCode, bool extended);
// The key position of a virtual-key code on the US layout; false when it has none.
bool UsKeyPosition(UINT vk, UINT& scanCode, bool& extended);

class VirtualKeyboard
{
public:
    // Completes a KeyDown or KeyUp event and takes its effect on the modifier state. A key down
    // types text only without Alt and Ctrl, or with Ctrl alone for the control characters of
    // letters, Backspace, Enter and the brackets.
    void Complete(RawEvent& event);

private:
    std::u16string TextOf(UINT vk) const;
    bool Down(UINT vk) const { return down_.test(vk & 0xFF); }

    std::bitset<256> down_;
    bool capsLock_ = false;
};
} // namespace tvq::display
