#pragma once
// The recycle bin is the freedesktop.org trash: a file goes to files/ of the trash and its
// original path and deletion time to info/<name>.trashinfo, where desktop file managers find
// and restore it. A file on the home folder's device uses the home trash $XDG_DATA_HOME/Trash;
// a file on another volume uses that volume's $topdir/.Trash/$uid (when the administrator made
// it) or $topdir/.Trash-$uid.
#include "platform/kernel/WinTypes.h"

#include <string>

// Moves the file or folder into the trash; FALSE with the last error when no trash can take it
// (the item then stays where it was).
BOOL MoveToTrashW(LPCWSTR path);

// The trash folder MoveToTrashW chooses for a path (for tests and the shell's views).
std::u16string GetTrashFolderFor(LPCWSTR path);
