/*
 * Finds a resource in a module and hands out its size or a copy of its bytes, so a caller can ask
 * for the size first and then pass a buffer.
 */
#include "base/LoadResourceData.h"

#include "platform/kernel/Resource.h"

#include <cstring>

int LoadResourceData(HMODULE module, const WCHAR* name, const WCHAR* type, void* buffer, DWORD* size)
{
    if (!size)
        return 0;
    HRSRC resource = FindResourceW(module, name, type);
    if (!resource)
        return 0;
    HGLOBAL loaded = LoadResource(module, resource);
    DWORD length = SizeofResource(module, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    // A resource of length 0 may have no bytes to point at and still succeeds.
    if (!bytes && length > 0)
        return 0;
    if (!buffer)
    {
        *size = length;
        return 1;
    }
    // The caller's size is left unchanged on this failure.
    if (*size < length)
        return 0;
    if (length)
        std::memcpy(buffer, bytes, length);
    *size = length;
    return 1;
}
