#pragma once
// The keyboard of the x11 display: the X server's keymap through xkbcommon turned into
// virtual-key codes, scan codes and typed text, dead keys and the compose key included, and the
// other way round the X key code that types a virtual key through XTest.
#include "platform/display/Display.h"

#include <array>
#include <string>

struct _XDisplay;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct xkb_compose_table;
struct xkb_compose_state;

namespace tvq::display
{
class X11Keyboard
{
public:
    X11Keyboard() = default;
    ~X11Keyboard();
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    // Reads the keymap of the server's core keyboard; false when XKB is missing.
    bool Load(_XDisplay* display);

    // Fills vk, scanCode, extendedKey, text and deadKey of a key event from its X key code and the
    // modifier and group state the X server sent with it. Presses go through the compose state.
    void Translate(unsigned keycode, unsigned state, RawEvent& event);

    // The X key code whose press types vk (or, for vk 0, the key at the scan code); 0 for none.
    unsigned KeycodeFor(UINT vk, UINT scanCode, bool extended) const;

private:
    UINT VirtualKeyOf(unsigned keycode) const;
    void Free();

    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    xkb_compose_table* composeTable_ = nullptr;
    xkb_compose_state* compose_ = nullptr;
    std::array<unsigned, 256> keycodeOfVk_{};
};

// The PC scan code (set 1) of an evdev key code, and back; false when the key has none.
bool ScanCodeOfEvdev(unsigned evdev, UINT& scanCode, bool& extended);
unsigned EvdevOfScanCode(UINT scanCode, bool extended);
} // namespace tvq::display
