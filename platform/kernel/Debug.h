#pragma once
// The debugger output channel. There is no debugger to receive it on this platform: the text
// goes to standard error when the environment variable TVQ_DEBUG is set (to anything but "" or
// "0"; read at every call, so it can be switched while the program runs), otherwise nowhere.
#include "platform/kernel/WinTypes.h"

#include <functional>
#include <string_view>

void OutputDebugStringW(LPCWSTR text);
// The 8-bit text is UTF-8, the platform's ANSI code page.
void OutputDebugStringA(LPCSTR text);

// True while a debugger (a tracer such as gdb or strace) is attached to the process.
BOOL IsDebuggerPresent();

// Receives every text sent to the debugger output, whatever TVQ_DEBUG says; an empty function
// removes it. The sink is called on the sending thread.
void SetDebugOutputSinkForTesting(std::function<void(std::u16string_view)> sink);
