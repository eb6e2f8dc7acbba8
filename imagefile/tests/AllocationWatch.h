#pragma once
// The largest single allocation made while a watch is alive, through the sanitizer runtime's
// allocation hooks: a small hostile file must not cost a large allocation. Only the sanitizer
// build has the hooks; TVQ_WATCHES_ALLOCATIONS says whether they are there.
#include "platform/kernel/Sanitizers.h"

#include <atomic>
#include <cstddef>

#if TVQ_ASAN
#define TVQ_WATCHES_ALLOCATIONS 1

// The sanitizer runtime's hook entry (GCC installs no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace codectest
{
class AllocationWatch
{
public:
    AllocationWatch()
    {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(Allocated, Freed) != 0;
        installed_ = installed;
        Largest().store(0);
        Watching().store(true);
    }
    ~AllocationWatch() { Watching().store(false); }
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    bool Installed() const { return installed_; }
    // The largest allocation since the watch began (or since the last Restart).
    size_t LargestSoFar() const { return Largest().load(); }
    void Restart() { Largest().store(0); }

private:
    static std::atomic<bool>& Watching()
    {
        static std::atomic<bool> watching{false};
        return watching;
    }
    static std::atomic<size_t>& Largest()
    {
        static std::atomic<size_t> largest{0};
        return largest;
    }
    static void Allocated(const volatile void*, size_t size)
    {
        if (!Watching().load())
            return;
        size_t largest = Largest().load();
        while (size > largest && !Largest().compare_exchange_weak(largest, size))
        {
        }
    }
    static void Freed(const volatile void*) {}

    bool installed_ = false;
};
} // namespace codectest
#endif
