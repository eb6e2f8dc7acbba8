#include "platform/kernel/KernelObject.h"

#include "platform/kernel/HandleTable.h"
#include "platform/kernel/WinError.h"

namespace
{
tvq::HandleTable<KernelObject>& Table()
{
    // Never destroyed: handles may be closed during exit. Windows handles are multiples of four.
    static auto* table = new tvq::HandleTable<KernelObject>(4);
    return *table;
}
} // namespace

void SetLastErrorInvalidHandle() { SetLastError(ERROR_INVALID_HANDLE); }

HANDLE RegisterKernelObject(std::shared_ptr<KernelObject> object)
{
    if (!object)
        return nullptr;
    return reinterpret_cast<HANDLE>(Table().Add(std::move(object)));
}

std::shared_ptr<KernelObject> LookupKernelObject(HANDLE handle)
{
    auto object = Table().Find(reinterpret_cast<uintptr_t>(handle));
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

BOOL CloseHandle(HANDLE handle)
{
    std::shared_ptr<KernelObject> released;
    if (!Table().Remove(reinterpret_cast<uintptr_t>(handle), [](const KernelObject&) { return true; }, released))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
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
