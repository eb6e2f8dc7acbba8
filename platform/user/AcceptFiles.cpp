/*
 * Holds one process-wide callback in an atomic pointer and calls it with the window, if one is
 * set.
 */
#include "platform/user/AcceptFiles.h"

#include <atomic>

namespace tvq::user
{
namespace
{
std::atomic<AcceptFilesWatcher> g_watcher{nullptr};
} // namespace

void SetAcceptFilesWatcher(AcceptFilesWatcher watcher) { g_watcher.store(watcher); }

void AcceptFilesChanged(HWND window)
{
    if (AcceptFilesWatcher watcher = g_watcher.load())
        watcher(window);
}
} // namespace tvq::user
