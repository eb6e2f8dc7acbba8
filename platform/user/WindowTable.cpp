#include "platform/user/WindowTable.h"

#include "platform/kernel/WinError.h"
#include "platform/user/ScreenInfo.h"
#include "platform/user/WindowClassTable.h"

#include <deque>
#include <vector>

namespace tvq::user
{
namespace
{
// Handles are (generation << 16) | (slot + kSlotBase); the generation of a slot grows each time
// the slot is reused, and free slots are reused oldest first, so an old handle names nothing for
// as long as possible.
constexpr uintptr_t kSlotBase = 0x10;
constexpr size_t kMaxSlots = 0x10000 - kSlotBase;

struct Slot
{
    WindowPtr window;
    uint16_t generation = 0;
};

struct Table
{
    std::recursive_mutex lock;
    std::vector<Slot> slots;
    std::deque<size_t> freeSlots;
    WindowPtr desktop;
};

Table& TheTable()
{
    static Table* table = new Table; // never destroyed: threads end during exit
    return *table;
}

HWND MakeHandle(size_t slot, uint16_t generation)
{
    return reinterpret_cast<HWND>((static_cast<uintptr_t>(generation) << 16) | (slot + kSlotBase));
}

bool SlotOf(HWND handle, size_t& slot, uint16_t& generation)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value >> 32 || (value & 0xFFFF) < kSlotBase)
        return false;
    slot = (value & 0xFFFF) - kSlotBase;
    generation = static_cast<uint16_t>(value >> 16);
    return true;
}

WindowPtr MakeDesktop()
{
    auto desktop = std::make_shared<WindowObject>();
    desktop->windowClass = FindClassRecord(u"#32769", nullptr);
    desktop->proc = desktop->windowClass ? desktop->windowClass->proc : nullptr;
    desktop->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    desktop->window = VirtualScreenRect();
    desktop->client = desktop->window;
    return desktop;
}
} // namespace

std::recursive_mutex& TableLock() { return TheTable().lock; }

HWND AddWindow(const WindowPtr& window)
{
    DesktopObject(); // slot 0 is the desktop's
    Table& table = TheTable();
    TableGuard guard(table.lock);
    size_t slot;
    if (!table.freeSlots.empty() && (table.slots.size() >= kMaxSlots || table.freeSlots.size() > 64))
    {
        slot = table.freeSlots.front();
        table.freeSlots.pop_front();
    }
    else if (table.slots.size() < kMaxSlots)
    {
        slot = table.slots.size();
        table.slots.emplace_back();
    }
    else
        return nullptr;
    Slot& entry = table.slots[slot];
    if (++entry.generation == 0)
        entry.generation = 1;
    entry.window = window;
    window->handle = MakeHandle(slot, entry.generation);
    return window->handle;
}

void RemoveWindow(HWND handle)
{
    Table& table = TheTable();
    TableGuard guard(table.lock);
    size_t slot;
    uint16_t generation;
    if (!SlotOf(handle, slot, generation) || slot >= table.slots.size() ||
        table.slots[slot].generation != generation || !table.slots[slot].window)
        return;
    table.slots[slot].window.reset();
    table.freeSlots.push_back(slot);
}

WindowPtr FindWindowObject(HWND handle)
{
    Table& table = TheTable();
    size_t slot;
    uint16_t generation;
    if (!SlotOf(handle, slot, generation))
        return nullptr;
    if (slot == 0 && generation == 1)
        return DesktopObject();
    TableGuard guard(table.lock);
    if (slot >= table.slots.size() || table.slots[slot].generation != generation)
        return nullptr;
    return table.slots[slot].window;
}

WindowPtr LookupWindow(HWND handle)
{
    WindowPtr window = FindWindowObject(handle);
    if (!window)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return window;
}

WindowPtr DesktopObject()
{
    Table& table = TheTable();
    TableGuard guard(table.lock);
    if (!table.desktop)
    {
        table.desktop = MakeDesktop();
        // Slot 0 with generation 1 is the desktop for the life of the process.
        if (table.slots.empty())
            table.slots.emplace_back();
        table.slots[0].generation = 1;
        table.slots[0].window = table.desktop;
        table.desktop->handle = MakeHandle(0, 1);
    }
    return table.desktop;
}

HWND DesktopWindow() { return DesktopObject()->handle; }

void ForEachWindow(const std::function<void(const WindowPtr&)>& visit)
{
    Table& table = TheTable();
    TableGuard guard(table.lock);
    for (const Slot& slot : table.slots)
        if (slot.window && slot.window != table.desktop)
            visit(slot.window);
}
} // namespace tvq::user
