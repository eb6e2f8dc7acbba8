// The classic file drop over CF_HDROP blocks.
#include "platform/ole/DropFiles.h"

#include "platform/kernel/GlobalMemory.h"
#include "platform/user/Clipboard.h"
#include "platform/user/UserValues.h"
#include "platform/user/Window.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Reads the file names and drop point out of a global memory block, locking it only while its
// bytes are copied or parsed. Each DragQueryFileW call parses the whole list afresh through
// FilesOf, which yields nothing for a null, empty or malformed block. The handle stays usable
// until DragFinish frees it.
std::optional<std::vector<std::u16string>> FilesOf(HDROP drop)
{
    const SIZE_T size = drop ? GlobalSize(drop) : 0;
    const BYTE* p = size ? static_cast<const BYTE*>(GlobalLock(drop)) : nullptr;
    if (!p)
        return std::nullopt;
    auto files = tvq::user::FilesOfDropBlock(p, size);
    GlobalUnlock(drop);
    return files;
}
} // namespace

void DragAcceptFiles(HWND window, BOOL accept)
{
    if (!IsWindow(window))
        return;
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    // The window manager tells the change of style, which marks the window for drops of other
    // programs (or takes the mark away).
    SetWindowLongPtrW(window, GWL_EXSTYLE, accept ? (style | WS_EX_ACCEPTFILES) : (style & ~LONG_PTR{WS_EX_ACCEPTFILES}));
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT capacity)
{
    const auto files = FilesOf(drop);
    if (!files)
        return 0;
    if (index == 0xFFFFFFFFu)
        return static_cast<UINT>(files->size());
    if (index >= files->size())
        return 0;
    const std::u16string& name = (*files)[index];
    if (!file)
        return static_cast<UINT>(name.size());
    // Without this, capacity - 1 would wrap around to a huge count.
    if (capacity == 0)
        return 0;
    // One place is kept for the zero: "file.txt" with capacity 5 stores "file" and returns 4.
    const size_t n = name.size() < capacity - 1 ? name.size() : capacity - 1;
    std::memcpy(file, name.data(), n * sizeof(WCHAR));
    file[n] = 0;
    return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, POINT* point)
{
    const SIZE_T size = drop ? GlobalSize(drop) : 0;
    // A block too short for the header is not locked, so the copy below stays within it.
    const void* p = size >= sizeof(DROPFILES) ? GlobalLock(drop) : nullptr;
    if (!p || !point)
    {
        // The lock may have succeeded with point null, and must still be undone.
        if (p)
            GlobalUnlock(drop);
        return FALSE;
    }
    DROPFILES header;
    std::memcpy(&header, p, sizeof header);
    GlobalUnlock(drop);
    *point = header.pt;
    // The point is filled in either way; fNC set means it lies outside the client area.
    return !header.fNC;
}

void DragFinish(HDROP drop) { GlobalFree(drop); }
