#pragma once
// Kernel handles: threads, events, files and the other objects CloseHandle releases.
// A handle is a key into one process-wide table, so a closed or forged handle is
// refused with ERROR_INVALID_HANDLE instead of being dereferenced.
#include "platform/kernel/WinTypes.h"

#include <memory>

void SetLastErrorInvalidHandle();

class KernelObject
{
public:
    virtual ~KernelObject() = default;
};

// Enters the object into the handle table; returns its new handle.
HANDLE RegisterKernelObject(std::shared_ptr<KernelObject> object);

// The object behind a handle, or null (last error ERROR_INVALID_HANDLE). The returned
// reference keeps the object alive while the caller works, even if another thread closes it.
std::shared_ptr<KernelObject> LookupKernelObject(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupKernelObjectAs(HANDLE handle)
{
    auto object = std::dynamic_pointer_cast<T>(LookupKernelObject(handle));
    if (!object)
        SetLastErrorInvalidHandle();
    return object;
}

BOOL CloseHandle(HANDLE handle);

// A second handle to the same object (the DuplicateHandle of one process).
HANDLE DuplicateKernelHandle(HANDLE handle);
