#pragma once
// Messages: sending, posting, the calling thread's queue and waits, timers and hooks.
//
// GetMessageW and PeekMessageW first deliver messages sent from other threads, then return
// posted messages, input, WM_QUIT once nothing is posted, WM_PAINT and last WM_TIMER. A thread
// waiting in SendMessageW for another thread delivers the messages sent to itself meanwhile, so
// two threads sending to each other never deadlock. Sends nested deeper than 1000 are refused
// (0 with ERROR_STACK_OVERFLOW), and a window procedure that throws is stopped at the dispatch
// boundary: the message answers 0 and the exception is logged.
#include "platform/user/UserTypes.h"

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// 0 on time-out or failure (ERROR_TIMEOUT, ERROR_INVALID_WINDOW_HANDLE); the result in *result.
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            PDWORD_PTR result);
// Sends without waiting for windows of other threads.
BOOL SendNotifyMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL InSendMessage();
DWORD InSendMessageEx(LPVOID reserved);
BOOL ReplyMessage(LRESULT result);

BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
BOOL WaitMessage();
DWORD GetQueueStatus(UINT flags);
BOOL GetInputState();
DWORD GetMessageTime();
DWORD GetMessagePos();
LPARAM GetMessageExtraInfo();

// Waits for the objects and for the queue: WAIT_OBJECT_0 + count when input of the wake mask
// arrived since the queue was last looked at (at once with MWMO_INPUTAVAILABLE when such input
// waits already).
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags);

// Timers: at least 10 ms; one WM_TIMER waits at a time per timer, delivered only when nothing
// else is due. A timer of a window belongs to the window's thread.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);
#define USER_TIMER_MINIMUM 0x0000000Au
#define USER_TIMER_MAXIMUM 0x7FFFFFFFu

// Hooks of the calling thread (a thread id of 0 or another thread is refused: global hooks
// are not supported).
HHOOK SetWindowsHookExW(int kind, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
BOOL CallMsgFilterW(LPMSG msg, int code);

UINT RegisterWindowMessageW(LPCWSTR name);
