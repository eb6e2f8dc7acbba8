#pragma once
// The bytes of a resource.
#include "platform/kernel/WinTypes.h"

// Without a buffer: stores the resource's size and answers 1. With a buffer: copies the bytes when
// the given size is at least the resource's, stores the resource's size and answers 1. 0 when the
// resource is missing, cannot be loaded or the buffer is too small.
int LoadResourceData(HMODULE module, const WCHAR* name, const WCHAR* type, void* buffer, DWORD* size);
