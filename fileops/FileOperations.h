#pragma once
// Copying, moving, pasting and deleting the shown file, the browser's selection or a list of files, keeping the file list,
// the thumbnail cache, the photo backups and the shown file in step with what really happened on
// disk: each follows a file only after it reached its place. Files that stayed are named in one
// message over the main window.
#include "base/NString.h"
#include "fileops/FileTransfer.h"

#include <vector>

// The replace question over the parent; the answers of ReplaceAnswer, skip when it cannot be shown.
int AskReplaceFile(HWND parent, const WCHAR* source, const WCHAR* target, bool multiple);
// The question the operations ask about a conflict (tests answer it themselves); null gives the
// dialog back. Returns the question set before.
ReplaceQuestion SetReplaceQuestion(ReplaceQuestion question);

// The browser's selection while it shows its panes, else the shown file, into the folder. True when
// every item was done (nothing skipped or refused).
bool CopyFilesToFolder(const WCHAR* folder);
bool MoveFilesToFolder(const WCHAR* folder);
// Copies (or moves) the files into the folder with the copy's file-exist action.
bool PasteFilesToFolder(const WCHAR* folder, const std::vector<NString>& files, bool move);

// One file into a folder, asking alone: 1 when done or skipped, 0 when it failed. The target is in
// the target argument when the file was placed, else empty.
int CopyFileToFolder(const WCHAR* folder, const WCHAR* path, std::u16string* target = nullptr);
int MoveFileToFolder(const WCHAR* folder, const WCHAR* path, std::u16string* target = nullptr);
// Trashes (or deletes) one file; its backups go only after it went. 1 when done, 0 when it stayed.
int DeleteSingleFile(const WCHAR* path, bool toRecycleBin);

// The path of the file the viewer acts on: the shown file; null when none is shown.
const WCHAR* ViewerFilePath();
// The items the file commands act on: the browser's selection while it shows its panes, else the
// shown file. Empty when there is none.
std::vector<NString> FileCommandItems();
