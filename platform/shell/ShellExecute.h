#pragma once
// Shell execution. "open" of a document, folder or URL goes to the user's preferred program
// through xdg-open; a program (a file the user may execute) is run directly with its parameters
// split as a Windows command line. Everything is started with an argument vector, never through a
// command interpreter, so that no text of an item or a parameter can change what is run.
#include "platform/kernel/WinTypes.h"

#include <functional>
#include <string_view>

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_SHARE 26
#define SE_ERR_ASSOCINCOMPLETE 27
#define SE_ERR_NOASSOC 31

#define SEE_MASK_DEFAULT 0x00000000u
#define SEE_MASK_CLASSNAME 0x00000001u
#define SEE_MASK_IDLIST 0x00000004u
#define SEE_MASK_INVOKEIDLIST 0x0000000Cu
#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_NOASYNC 0x00000100u
#define SEE_MASK_FLAG_DDEWAIT SEE_MASK_NOASYNC
#define SEE_MASK_DOENVSUBST 0x00000200u
#define SEE_MASK_FLAG_NO_UI 0x00000400u
#define SEE_MASK_UNICODE 0x00004000u
#define SEE_MASK_NO_CONSOLE 0x00008000u

struct SHELLEXECUTEINFOW
{
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    void* lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    union
    {
        HANDLE hIcon;
        HANDLE hMonitor;
    };
    HANDLE hProcess;
};

// Success is a value above 32, else an SE_ERR_ code: SE_ERR_FNF for a missing file, SE_ERR_NOASSOC
// for a verb nothing serves here, SE_ERR_ACCESSDENIED for a program that may not run, SE_ERR_OOM
// when the start fails. The call never waits for the started program.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        int showCommand);

// The same with the record: the item is lpFile or, with SEE_MASK_IDLIST, lpIDList. Verbs: null,
// "open", "explore" and "opennew" open; "properties" asks the desktop's file manager over D-Bus
// (FALSE with SE_ERR_NOASSOC where none answers); "delete" moves a file-system item to the trash,
// and deletes a camera's file (an ID list) on the camera, which has no trash.
// With SEE_MASK_NOCLOSEPROCESS, hProcess is the started process (the program itself, or the opener
// of a document) for the caller to wait on and close; null when nothing was started. FALSE with
// the last error and hInstApp set on failure.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);

// Who opens in place of xdg-open: a test. It receives the verb (empty for null), the item and the
// show command, and its result is returned. An empty function restores xdg-open. Programs run
// directly are not handed to it. Returns the handler that was installed before.
using ShellExecuteHandler = std::function<INT_PTR(std::u16string_view verb, std::u16string_view file, int showCommand)>;
ShellExecuteHandler SetShellExecuteHandler(ShellExecuteHandler handler);
