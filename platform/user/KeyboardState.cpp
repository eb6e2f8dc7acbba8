/*
 * Keeps the state of keys and mouse buttons in two tables and turns key-down messages into
 * character messages. The process-wide table of atomics changes as SetAsyncKey is called and
 * answers GetAsyncKeyState and MouseKeyFlags. Each thread queue has its own table, which
 * NoteRetrievedInput moves forward message by message, so GetKeyState agrees with the input the
 * thread has retrieved so far. Both tables follow the same toggle rule and pair sided keys with
 * side-less ones. TranslateMessage relies on the queue holding the last key message together with
 * its text.
 */
#include "platform/user/KeyboardState.h"

#include "platform/kernel/WinError.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/ThreadQueue.h"
#include "platform/user/WindowQueueParts.h"
#include "platform/user/InputState.h"

#include <array>
#include <atomic>
#include <cstring>
#include <string>

namespace tvq::user
{
namespace
{
// Bit 0x80: down; bit 0x01: toggled, as GetKeyboardState reports them.
std::array<std::atomic<BYTE>, 256>& AsyncState()
{
    // The empty parentheses zero all 256 entries, so each key starts up and untoggled. The static
    // is built once even when several threads get here first together.
    static auto* state = new std::array<std::atomic<BYTE>, 256>(); // never destroyed: threads end during exit
    return *state;
}

// The side-less key a left or right key also sets.
UINT GenericOf(UINT vk)
{
    // 0 stands for "no side-less key"; both callers test for it before they index a table.
    switch (vk)
    {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return 0;
    }
}

// The toggle bit flips only when the key goes from up to down, so auto-repeat leaves it alone:
// 0x00 pressed gives 0x81, a repeat keeps 0x81, release gives 0x01, the next press gives 0x80.
void Apply(BYTE& key, bool down)
{
    if (down && !(key & 0x80))
        key ^= 0x01;
    key = static_cast<BYTE>(down ? (key | 0x80) : (key & ~0x80));
}

// The key a mouse or key message changes, and whether it goes down.
bool KeyOfMessage(const MSG& msg, UINT& vk, bool& down)
{
    // vk and down are written only when the result is true, so a caller must test it first. A
    // double-click message counts as a press because it arrives in place of the second
    // button-down.
    switch (msg.message)
    {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: vk = static_cast<UINT>(msg.wParam); down = true; return true;
    case WM_KEYUP:
    case WM_SYSKEYUP: vk = static_cast<UINT>(msg.wParam); down = false; return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: vk = VK_LBUTTON; down = true; return true;
    case WM_LBUTTONUP: vk = VK_LBUTTON; down = false; return true;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: vk = VK_RBUTTON; down = true; return true;
    case WM_RBUTTONUP: vk = VK_RBUTTON; down = false; return true;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: vk = VK_MBUTTON; down = true; return true;
    case WM_MBUTTONUP: vk = VK_MBUTTON; down = false; return true;
    default: return false;
    }
}

// The characters TranslateMessage posts for a key down.
UINT CharMessage(UINT keyMessage, bool dead)
{
    // Characters typed with Alt stay system messages, which is what lets DefaultMenuMessage take
    // WM_SYSCHAR as a menu mnemonic.
    if (keyMessage == WM_SYSKEYDOWN)
        return dead ? WM_SYSDEADCHAR : WM_SYSCHAR;
    return dead ? WM_DEADCHAR : WM_CHAR;
}
} // namespace

// A sided key also updates its side-less key, and a bare side-less key updates the left one:
// VK_RSHIFT changes VK_SHIFT too, while VK_SHIFT changes VK_LSHIFT too. Queries for either form
// therefore find the press.
void SetAsyncKey(UINT vk, bool down)
{
    auto& state = AsyncState();
    auto update = [&](UINT key)
    {
        BYTE value = state[key & 0xFF].load();
        Apply(value, down);
        state[key & 0xFF].store(value);
    };
    update(vk);
    if (UINT generic = GenericOf(vk))
        update(generic);
    else if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU)
        update(vk == VK_SHIFT ? VK_LSHIFT : vk == VK_CONTROL ? VK_LCONTROL : VK_LMENU);
}

bool AsyncKeyDown(UINT vk) { return (AsyncState()[vk & 0xFF].load() & 0x80) != 0; }

// The flags are gathered by separate atomic reads, not from one snapshot. Testing VK_SHIFT and
// VK_CONTROL covers both sides, since SetAsyncKey keeps them in step.
WPARAM MouseKeyFlags()
{
    WPARAM flags = 0;
    if (AsyncKeyDown(VK_LBUTTON))
        flags |= MK_LBUTTON;
    if (AsyncKeyDown(VK_RBUTTON))
        flags |= MK_RBUTTON;
    if (AsyncKeyDown(VK_MBUTTON))
        flags |= MK_MBUTTON;
    if (AsyncKeyDown(VK_XBUTTON1))
        flags |= MK_XBUTTON1;
    if (AsyncKeyDown(VK_XBUTTON2))
        flags |= MK_XBUTTON2;
    if (AsyncKeyDown(VK_SHIFT))
        flags |= MK_SHIFT;
    if (AsyncKeyDown(VK_CONTROL))
        flags |= MK_CONTROL;
    return flags;
}

void NoteRetrievedInput(ThreadQueue& queue, const MSG& msg)
{
    UINT vk;
    bool down;
    // A move changes no key, so it has to be handled before KeyOfMessage sends it to the early
    // return.
    if (msg.message == WM_MOUSEMOVE)
        MouseMovedOver(msg.hwnd);
    if (!KeyOfMessage(msg, vk, down))
        return;
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
    {
        const bool repeat = (msg.lParam & (1 << 30)) != 0;
        const bool menuKey = msg.wParam == VK_MENU || msg.wParam == VK_F10;
        // Remembers Alt or F10 while no other key or button comes between. Alt down stores VK_MENU
        // and its repeats keep it; F pressed meanwhile stores 0, and further Alt repeats (bit 30
        // set) cannot restore it. DefaultMenuMessage reads this on WM_SYSKEYUP.
        queue.menuKeyAlone = menuKey && (!repeat || queue.menuKeyAlone == msg.wParam) ? static_cast<UINT>(msg.wParam) : 0;
    }
    else if (down)
        queue.menuKeyAlone = 0; // a mouse button
    Apply(queue.keyState[vk & 0xFF], down);
    if (UINT generic = GenericOf(vk))
        Apply(queue.keyState[generic], down);
    else if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU)
        Apply(queue.keyState[vk == VK_SHIFT ? VK_LSHIFT : vk == VK_CONTROL ? VK_LCONTROL : VK_LMENU], down);
}
} // namespace tvq::user

using namespace tvq::user;

SHORT GetKeyState(int vk)
{
    const BYTE key = CurrentQueue().keyState[static_cast<UINT>(vk) & 0xFF];
    // 0xFF80 makes the SHORT negative while the key is down, so callers may test the sign: 0x81
    // becomes 0xFF81, which is -127, and 0x01 becomes 1.
    return static_cast<SHORT>(((key & 0x80) ? 0xFF80 : 0) | (key & 0x01));
}

SHORT GetAsyncKeyState(int vk)
{
    // Only the down bit is reported; the toggle bit of the shared table stays out of the result.
    return (AsyncState()[static_cast<UINT>(vk) & 0xFF].load() & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

BOOL GetKeyboardState(PBYTE state)
{
    if (!state)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memcpy(state, CurrentQueue().keyState.data(), 256);
    return TRUE;
}

BOOL SetKeyboardState(PBYTE state)
{
    if (!state)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Replaces the calling thread's table only; GetAsyncKeyState does not see the change. The
    // buffer must hold 256 bytes.
    std::memcpy(CurrentQueue().keyState.data(), state, 256);
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg)
        return FALSE;
    const UINT m = msg->message;
    // The result says whether this is a key message, not whether a character was posted; key-ups
    // return TRUE and post nothing.
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN)
        return m == WM_KEYUP || m == WM_SYSKEYUP;
    ThreadQueue& queue = CurrentQueue();
    const MSG& last = queue.lastKeyMessage;
    // The stored text belongs to one key message. Any other message, such as one built by hand,
    // gets no characters, or it would repeat the text of a different key.
    if (last.hwnd != msg->hwnd || last.message != m || last.wParam != msg->wParam || last.lParam != msg->lParam)
        return TRUE;
    std::u16string text = queue.lastKeyText.text;
    // Alt with a letter or digit types that character for the mnemonics of WM_SYSCHAR.
    if (text.empty() && m == WM_SYSKEYDOWN && ((msg->wParam >= 'A' && msg->wParam <= 'Z') || (msg->wParam >= '0' && msg->wParam <= '9')))
    {
        const bool shift = (queue.keyState[VK_SHIFT] & 0x80) != 0;
        const bool letter = msg->wParam >= 'A';
        // Virtual keys of letters are the capitals, so without Shift 'F' (0x46) becomes 'f'
        // (0x66); digits stay as they are.
        text.assign(1, static_cast<char16_t>(letter && !shift ? msg->wParam + ('a' - 'A') : msg->wParam));
    }
    // One message goes out per UTF-16 unit, so a surrogate pair makes two. lParam is passed on
    // unchanged because DefaultMenuMessage looks for the Alt bit in it.
    for (char16_t unit : text)
        queue.Post(MSG{msg->hwnd, CharMessage(m, queue.lastKeyText.dead), unit, msg->lParam, msg->time, msg->pt});
    return TRUE;
}

// Searches one table in both directions: types 0 and 2 look up a virtual key, 1 and 3 a scan code.
// 'A' with type 0 gives 0x1E, and 0x1E with type 1 gives 'A'. Whatever is not in the table gives
// 0.
UINT MapVirtualKeyW(UINT code, UINT mapType)
{
    // The scan codes of the keys of a standard keyboard, for the letters, digits and common keys.
    static const struct
    {
        UINT vk, scan;
    } kKeys[] = {{VK_ESCAPE, 0x01}, {'1', 0x02}, {'2', 0x03}, {'3', 0x04}, {'4', 0x05}, {'5', 0x06}, {'6', 0x07},
                 {'7', 0x08}, {'8', 0x09}, {'9', 0x0A}, {'0', 0x0B}, {VK_BACK, 0x0E}, {VK_TAB, 0x0F}, {'Q', 0x10},
                 {'W', 0x11}, {'E', 0x12}, {'R', 0x13}, {'T', 0x14}, {'Y', 0x15}, {'U', 0x16}, {'I', 0x17},
                 {'O', 0x18}, {'P', 0x19}, {VK_RETURN, 0x1C}, {VK_CONTROL, 0x1D}, {'A', 0x1E}, {'S', 0x1F},
                 {'D', 0x20}, {'F', 0x21}, {'G', 0x22}, {'H', 0x23}, {'J', 0x24}, {'K', 0x25}, {'L', 0x26},
                 {VK_SHIFT, 0x2A}, {'Z', 0x2C}, {'X', 0x2D}, {'C', 0x2E}, {'V', 0x2F}, {'B', 0x30}, {'N', 0x31},
                 {'M', 0x32}, {VK_MENU, 0x38}, {VK_SPACE, 0x39}, {VK_F1, 0x3B}, {VK_F2, 0x3C}, {VK_F3, 0x3D},
                 {VK_F4, 0x3E}, {VK_F5, 0x3F}, {VK_F6, 0x40}, {VK_F7, 0x41}, {VK_F8, 0x42}, {VK_F9, 0x43},
                 {VK_F10, 0x44}, {VK_F11, 0x57}, {VK_F12, 0x58}, {VK_HOME, 0x47}, {VK_UP, 0x48}, {VK_PRIOR, 0x49},
                 {VK_LEFT, 0x4B}, {VK_RIGHT, 0x4D}, {VK_END, 0x4F}, {VK_DOWN, 0x50}, {VK_NEXT, 0x51},
                 {VK_INSERT, 0x52}, {VK_DELETE, 0x53}};
    for (const auto& k : kKeys)
    {
        // Type 2 asks for a character. Letters and digits have virtual keys equal to their
        // characters, so these are returned; other keys, VK_RETURN among them, give 0.
        if ((mapType == 0 || mapType == 2) && k.vk == code)
            return mapType == 0 ? k.scan : (k.vk >= 'A' && k.vk <= 'Z') || (k.vk >= '0' && k.vk <= '9') ? k.vk : 0;
        if ((mapType == 1 || mapType == 3) && k.scan == code)
            return k.vk;
    }
    return 0;
}
