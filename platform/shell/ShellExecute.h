#pragma once
// The shell's "open" verb: a document, folder or URL opens in the user's preferred program
// through xdg-open, started with an argument vector (never through a command interpreter), so
// that no text of the item can change what is run.
#include "platform/kernel/WinTypes.h"

#include <functional>
#include <string_view>

// Success is a value above 32. A verb other than null or "open", or parameters, give
// SE_ERR_NOASSOC (31): nothing else is served here. A null or empty file gives
// ERROR_FILE_NOT_FOUND (2); a start that fails gives SE_ERR_OOM (8). The call does not wait
// for the opened program.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        int showCommand);

#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

// Who opens in place of xdg-open: a test. It receives the verb (empty for null), the file and the
// show command, and its result is returned. An empty function restores xdg-open. Returns the
// handler that was installed before.
using ShellExecuteHandler = std::function<INT_PTR(std::u16string_view verb, std::u16string_view file, int showCommand)>;
ShellExecuteHandler SetShellExecuteHandler(ShellExecuteHandler handler);
