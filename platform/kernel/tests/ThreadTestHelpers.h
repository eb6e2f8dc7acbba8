#pragma once
// Starts platform threads running a lambda, for the thread and synchronisation tests.
#include "platform/winapi.h"

#include <functional>
#include <memory>

inline HANDLE StartThread(std::function<DWORD()> body, DWORD* threadId = nullptr, SIZE_T stackSize = 0)
{
    auto* heap = new std::function<DWORD()>(std::move(body));
    HANDLE thread = CreateThread(
        nullptr, stackSize,
        [](LPVOID parameter) -> DWORD
        {
            std::unique_ptr<std::function<DWORD()>> routine(static_cast<std::function<DWORD()>*>(parameter));
            return (*routine)();
        },
        heap, 0, threadId);
    if (!thread)
        delete heap;
    return thread;
}

// Waits for the threads to end and closes their handles.
inline void JoinAndClose(std::initializer_list<HANDLE> threads)
{
    for (HANDLE thread : threads)
    {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}
