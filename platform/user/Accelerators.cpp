// Accelerator tables and the translation of their keys into commands.
#include "platform/kernel/WinError.h"
#include "platform/user/AcceleratorTable.h"
#include "platform/user/Input.h"
#include "platform/user/MenuTracking.h"
#include "platform/user/Message.h"
#include "platform/user/Window.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#define ERROR_INVALID_ACCEL_HANDLE 1403L

namespace tvq::user
{
namespace
{
// The lock guards the tables and the key counter together. Readers get a copy of the entries, so a
// table can be destroyed while another thread is still matching against it.
struct AcceleratorStore
{
    std::mutex lock;
    std::unordered_map<uintptr_t, std::vector<ACCEL>> tables;
    uintptr_t next = 0x60000000; // keys are never reused, so a destroyed table's handle stays dead
};

AcceleratorStore& Store()
{
    static auto* store = new AcceleratorStore; // never destroyed: tables may be destroyed during exit
    return *store;
}

bool KeyDown(int vk)
{
    // The top bit of the SHORT means the key is down, which makes the value negative.
    return GetKeyState(vk) < 0;
}

// The entry a key or character message stands for, or null.
const ACCEL* Match(const std::vector<ACCEL>& entries, const MSG& msg)
{
    const bool keyMessage = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    const bool charMessage = msg.message == WM_CHAR || msg.message == WM_SYSCHAR;
    if (!keyMessage && !charMessage)
        return nullptr;
    // Bit 29 of lParam says that Alt was held; in the high word that is bit 13, 0x2000. It counts
    // only for the WM_SYS messages.
    const bool altFlag = (HIWORD(msg.lParam) & 0x2000) != 0;
    const bool alt =
        KeyDown(VK_MENU) || (msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSCHAR ? altFlag : false);
    const bool shift = KeyDown(VK_SHIFT), control = KeyDown(VK_CONTROL);
    // The first matching entry wins, so of two entries for the same key the later one is never
    // reached.
    for (const ACCEL& entry : entries)
    {
        if (entry.key != static_cast<WORD>(msg.wParam))
            continue;
        if (entry.fVirt & FVIRTKEY)
        {
            // The modifiers must match exactly: an entry for Ctrl+S does not fire on Ctrl+Shift+S.
            // Virtual-key entries answer key messages only, character entries character messages
            // only.
            if (keyMessage && ((entry.fVirt & FSHIFT) != 0) == shift &&
                ((entry.fVirt & FCONTROL) != 0) == control && ((entry.fVirt & FALT) != 0) == alt)
                return &entry;
        }
        else if (charMessage && ((entry.fVirt & FALT) != 0) == alt)
            return &entry; // Shift and Ctrl are part of the character itself
    }
    return nullptr;
}

// As for a menu about to open: WM_INITMENU, then WM_INITMENUPOPUP down to the item's pop-up.
void InitMenusOf(HWND window, HMENU menu, UINT command)
{
    SendMessageW(window, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    HMENU at = menu;
    // Each round goes one pop-up deeper and stops when no pop-up below holds the command. The
    // limit of 16 ends the walk in a menu that contains itself.
    for (int depth = 0; at && depth < 16; ++depth)
    {
        HMENU next = nullptr;
        const int count = GetMenuItemCount(at);
        for (int i = 0; i < count && !next; ++i)
        {
            HMENU sub = GetSubMenu(at, i);
            // A lookup by command also searches nested pop-ups, so a hit means that this pop-up
            // lies on the way to the item.
            if (sub && GetMenuState(sub, command, MF_BYCOMMAND) != static_cast<UINT>(-1))
            {
                SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(i, FALSE));
                next = sub;
            }
        }
        at = next;
    }
}

bool IsWindowMenuCommand(HWND window, UINT command)
{
    // System commands start at 0xF000. In a window without WS_SYSMENU the same number is sent as
    // an ordinary WM_COMMAND.
    return command >= 0xF000 && (GetWindowLongW(window, GWL_STYLE) & WS_SYSMENU);
}

void Deliver(HWND window, UINT command)
{
    HMENU menu = GetMenu(window);
    const bool onMenu = menu && GetMenuState(menu, command, MF_BYCOMMAND) != static_cast<UINT>(-1);
    if (onMenu)
    {
        // The program may enable or gray items while it handles these messages, so they must go
        // out before the state is read.
        if (IsWindowEnabled(window) && !GetCapture())
            InitMenusOf(window, menu, command);
        // A grayed item's command is not carried out, nor one of a minimised window's menu.
        const UINT state = GetMenuState(menu, command, MF_BYCOMMAND);
        // A command that is on no menu skips this test and is delivered even to a minimised
        // window.
        if ((state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED))) || IsIconic(window))
            return;
    }
    const UINT message = IsWindowMenuCommand(window, command) ? WM_SYSCOMMAND : WM_COMMAND;
    // The 1 in the high word tells the window that the command came from an accelerator.
    SendMessageW(window, message, MAKEWPARAM(static_cast<WORD>(command), 1), 0);
}
} // namespace

HACCEL MakeAcceleratorTable(std::vector<ACCEL> entries)
{
    AcceleratorStore& store = Store();
    std::lock_guard guard(store.lock);
    const uintptr_t key = store.next;
    store.next += 4;
    store.tables.emplace(key, std::move(entries));
    return reinterpret_cast<HACCEL>(key);
}

bool AcceleratorEntries(HACCEL table, std::vector<ACCEL>& entries)
{
    AcceleratorStore& store = Store();
    std::lock_guard guard(store.lock);
    auto it = store.tables.find(reinterpret_cast<uintptr_t>(table));
    if (it == store.tables.end())
        return false;
    entries = it->second;
    return true;
}
} // namespace tvq::user

using namespace tvq::user;

HACCEL CreateAcceleratorTableW(LPACCEL entries, int count)
{
    if (!entries || count <= 0 || count > 32767)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<ACCEL> table(entries, entries + count);
    // Flag bits outside the known set are dropped, so a copy of the table does not give them back.
    for (ACCEL& entry : table)
        entry.fVirt &= FVIRTKEY | FNOINVERT | FSHIFT | FCONTROL | FALT;
    return MakeAcceleratorTable(std::move(table));
}

BOOL DestroyAcceleratorTable(HACCEL handle)
{
    AcceleratorStore& store = Store();
    std::lock_guard guard(store.lock);
    if (!store.tables.erase(reinterpret_cast<uintptr_t>(handle)))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

int CopyAcceleratorTableW(HACCEL handle, LPACCEL entries, int count)
{
    std::vector<ACCEL> table;
    if (!AcceleratorEntries(handle, table))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const int total = static_cast<int>(table.size());
    if (!entries)
        return total;
    // A table of 5 entries with count 3 gives 3; a negative count copies none. Without a buffer
    // the total is returned above, so that the caller can size one.
    const int copied = std::min(total, std::max(count, 0));
    std::copy_n(table.begin(), copied, entries);
    return copied;
}

int TranslateAcceleratorW(HWND window, HACCEL handle, LPMSG msg)
{
    if (!msg)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::vector<ACCEL> table;
    if (!AcceleratorEntries(handle, table))
    {
        SetLastError(ERROR_INVALID_ACCEL_HANDLE);
        return 0;
    }
    // The menu loop owns the keyboard while it runs.
    if (MenuLoopRunning())
        return 0;
    // The entry points into the local copy, so it stays valid if the table is destroyed meanwhile.
    // The store's lock is not held during delivery, so the window's handler may create or destroy
    // tables itself.
    const ACCEL* entry = Match(table, *msg);
    if (!entry)
        return 0;
    Deliver(window, entry->cmd);
    // Also 1 when Deliver dropped the command of a grayed item: the key is used up and the caller
    // must not dispatch it.
    return 1;
}
