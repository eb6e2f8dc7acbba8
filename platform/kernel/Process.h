#pragma once
// Child processes as kernel objects: a process handle is signalled when the program ends, so the
// wait functions wait on it, and GetExitCodeProcess reads its code. Programs are started with an
// argument vector, never through a command interpreter, so no text of an argument can change
// what is run.
#include "platform/kernel/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

// Answers STILL_ACTIVE while the program runs; a program ended by a signal gives 128 + the
// signal's number (TerminateProcess gives its own code).
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
DWORD GetProcessId(HANDLE process);
DWORD GetCurrentProcessId();
// A pseudo handle that stands for the calling process (GetProcessId answers its identifier); it
// needs no closing.
HANDLE GetCurrentProcess();
BOOL TerminateProcess(HANDLE process, UINT exitCode);

// The arguments of a command line as the Windows start-up code splits it: blanks separate
// arguments, double quotes group, 2n backslashes before a quote give n and open or close the
// quote, 2n + 1 give n and a literal quote, other backslashes are plain. The first argument is
// taken up to the next blank or, when quoted, the closing quote, without backslash rules.
std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine, bool firstIsProgram);

// The shell's split of a command line: an array of the arguments in one LocalAlloc-style block
// the caller frees with LocalFree; null with the count 0 for a null count pointer.
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count);

// The inverse of SplitCommandLine(line, true): the program in quotes, then each argument after a
// blank, quoted when it is empty or holds a blank, a tab or a quote (quotes escaped, the
// backslashes before a quote and before the closing quote doubled), else as it is.
std::u16string JoinCommandLine(const std::vector<std::u16string>& arguments);

// The program's command line as Windows gives it: its full path in quotes, then the arguments it
// was started with, joined by JoinCommandLine. The text stays valid while the process runs.
LPWSTR GetCommandLineW();
// Lets a test start the program with a command line of its own; an empty text restores the real one.
void SetCommandLineForTesting(std::u16string commandLine);

namespace tvq::kernel
{
struct ProcessStart
{
    std::string program;            // a path, or a name looked up in PATH
    std::vector<std::string> args;  // after the program's own name
    std::string directory;          // empty: the current folder
};

// Starts the program; its handle (close it with CloseHandle), or null with the last error
// (ERROR_FILE_NOT_FOUND for a missing program, ERROR_ACCESS_DENIED for one that may not run).
// A reaper collects the ended process whether or not the handle is still open.
HANDLE StartProcess(const ProcessStart& start);
} // namespace tvq::kernel
