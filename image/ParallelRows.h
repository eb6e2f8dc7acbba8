#pragma once
// The image core's parallel loops: the items (rows, or columns) are split statically into one contiguous
// block per thread of the parallel-loop runtime, in order; each block writes only its own items and takes no
// lock, and the loop ends before the call returns.
#include <omp.h>

#include <cstddef>

// Below this many items times the work per item (roughly in simple operations) a loop stays on the
// calling thread: waking the threads would cost more than it saves. The results are the same either way.
constexpr size_t kParallelMinimumWork = 1 << 20;

// Calls body(thread, begin, end) once per non-empty block; thread is the block's index (0 to the number
// of threads - 1), for per-thread scratch memory sized with MaxParallelThreads().
template <class Body> void ForEachStaticBlock(size_t count, size_t workPerItem, Body&& body)
{
    const bool parallel = count > 1 && count * workPerItem >= kParallelMinimumWork;
#pragma omp parallel if (parallel)
    {
        const size_t threads = static_cast<size_t>(omp_get_num_threads());
        const size_t thread = static_cast<size_t>(omp_get_thread_num());
        const size_t share = count / threads;
        const size_t extra = count % threads;
        const size_t begin = thread * share + (thread < extra ? thread : extra);
        const size_t end = begin + share + (thread < extra ? 1 : 0);
        if (begin < end)
            body(thread, begin, end);
    }
}

inline size_t MaxParallelThreads()
{
    return static_cast<size_t>(omp_get_max_threads());
}
