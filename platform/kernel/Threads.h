#pragma once
// Threads, their priorities, sleeping and thread-local storage.
//
// A thread handle is signalled when the thread ends and may be closed at any time: the thread
// runs on regardless. Thread identifiers are the platform's own, unique for the life of the
// process and never 0.
#include "platform/kernel/WinTypes.h"

#include <cstdint>

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

// The exit code of a thread that is still running.
#define STILL_ACTIVE 259u
// CreateThread's stack size is a reservation, not the first commitment; both are the same here.
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u

// Starts a thread running routine(parameter). A stack size of 0 is the platform's default, and
// a smaller size than the default is raised to it (Windows, too, reserves its default stack and
// only commits the size asked for). No creation flag but STACK_SIZE_PARAM_IS_A_RESERVATION is
// supported: a suspended start is refused with ERROR_NOT_SUPPORTED.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);
// The C runtime's form: the same thread, its handle returned as an integer (0 on failure, with
// errno set as well as the last error). Callers cast the result to HANDLE and close it.
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned(WINAPI* routine)(void*), void* argument,
                         unsigned flags, unsigned* threadId);

DWORD GetCurrentThreadId();
// A pseudo handle that stands for the calling thread wherever a thread handle is taken; it
// needs no closing.
HANDLE GetCurrentThread();
// STILL_ACTIVE while the thread runs, then the value its routine returned.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

// Priorities become the thread's nice value relative to the process's (below normal is 5
// nicer). Raising a thread above the process needs a privilege the program usually lacks; the
// call then succeeds all the same and the thread keeps the nice value it has. GetThreadPriority
// answers the priority last set. ERROR_INVALID_PARAMETER for a value that is no priority.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);

// Sleeps at least the given milliseconds; 0 gives the rest of the time slice to another thread.
void Sleep(DWORD milliseconds);
BOOL SwitchToThread();

// Thread-local storage: 1088 indexes, as on Windows. A new index holds null in every thread,
// also when it reuses a freed one.
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu
DWORD TlsAlloc();
BOOL TlsFree(DWORD index);
// Null with the last error ERROR_SUCCESS for a stored null, ERROR_INVALID_PARAMETER for an index
// that is not allocated.
LPVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, LPVOID value);
