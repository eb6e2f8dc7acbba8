/*
 * Hands copying and deleting to the shell, which takes lists of paths instead of single ones. A
 * result counts as success only if the call returns 0 and no part was aborted.
 */
#include "base/CopyFileShell.h"

#include "base/NLogMessage.h"

#include "platform/kernel/FileSystem.h"
#include "platform/shell/ShellFileOp.h"
#include "platform/kernel/Utf.h"

#include <string>

namespace
{
// Ends the path with an empty entry, as the shell reads names until it meets one; without it, it
// would read on into whatever follows.
std::u16string List(const WCHAR* path)
{
    std::u16string list(U16View(path));
    list.push_back(0);
    list.push_back(0);
    return list;
}
} // namespace

bool CopyFileShell(const WCHAR* target, const WCHAR* source, HWND owner)
{
    bool copied = false;
    if (target && source && *target && *source)
    {
        std::u16string from = List(source), to = List(target);
        SHFILEOPSTRUCTW op = {};
        op.hwnd = owner;
        op.wFunc = FO_COPY;
        op.pFrom = from.c_str();
        op.pTo = to.c_str();
        op.fFlags = FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
        copied = SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
    }
    if (!copied)
    {
        ShowNLogMessage(u"FAILED to copy the file from\r\n %s\r\n to\r\n %s", source ? source : u"",
                        target ? target : u"");
        return false;
    }
    // Clears attributes such as read-only that the copy took over from its source.
    SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL);
    return true;
}

bool DeleteFileShell(const WCHAR* path, bool toRecycleBin)
{
    // The two terminators count towards 260 units, so a path of 258 units passes and one of 259 is
    // refused.
    if (!path || !*path || U16View(path).size() + 2 > MAX_PATH)
        return false;
    std::u16string from = List(path);
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | (toRecycleBin ? FOF_ALLOWUNDO : 0);
    return SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
}
