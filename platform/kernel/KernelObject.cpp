#include "platform/kernel/KernelObject.h"

#include "platform/kernel/WinError.h"

#include <mutex>
#include <unordered_map>

namespace
{
struct HandleTable
{
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    uintptr_t next = 4;
};

HandleTable& Table()
{
    static HandleTable* table = new HandleTable; // never destroyed: handles may be closed during exit
    return *table;
}
} // namespace

void SetLastErrorInvalidHandle() { SetLastError(ERROR_INVALID_HANDLE); }

HANDLE RegisterKernelObject(std::shared_ptr<KernelObject> object)
{
    if (!object)
        return nullptr;
    auto& table = Table();
    std::lock_guard guard(table.lock);
    uintptr_t key = table.next;
    table.next += 4; // Windows handles are multiples of four; never reuse one
    table.objects.emplace(key, std::move(object));
    return reinterpret_cast<HANDLE>(key);
}

std::shared_ptr<KernelObject> LookupKernelObject(HANDLE handle)
{
    auto& table = Table();
    std::lock_guard guard(table.lock);
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == table.objects.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

BOOL CloseHandle(HANDLE handle)
{
    std::shared_ptr<KernelObject> released;
    {
        auto& table = Table();
        std::lock_guard guard(table.lock);
        auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it == table.objects.end())
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        released = std::move(it->second);
        table.objects.erase(it);
    }
    // The object's destructor (closing a descriptor, say) runs outside the table lock.
    released.reset();
    return TRUE;
}

HANDLE DuplicateKernelHandle(HANDLE handle)
{
    auto object = LookupKernelObject(handle);
    return object ? RegisterKernelObject(std::move(object)) : nullptr;
}
