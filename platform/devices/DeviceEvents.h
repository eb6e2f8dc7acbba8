#pragma once
// Devices that arrive and go: libudev's "block" and "usb" events and the changes of the mount
// table, each posted as WM_DEVICECHANGE (DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE) to every
// top-level window of the process, as the desktop announces a card or camera that is plugged in.
#include "platform/kernel/WinTypes.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#define DBT_DEVICEARRIVAL 0x8000u
#define DBT_DEVICEREMOVECOMPLETE 0x8004u

struct udev;
struct udev_monitor;

namespace tvq::devices
{
// The mount points of a mountinfo text (octal escapes decoded), in their order; lines that do not
// parse are skipped.
std::vector<std::string> MountPointsOf(std::string_view mountInfo);

struct MountChange
{
    WPARAM event; // DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE
    std::string mountPoint;
};
// What changed from one table to the next: the new mount points arrived, the vanished ones went.
std::vector<MountChange> MountChanges(const std::vector<std::string>& before, const std::vector<std::string>& after);

// Posts the event to each top-level window of the process.
void PostDeviceChange(WPARAM event);

// Watches on a thread of its own from Start until Stop (or its end).
class DeviceWatcher
{
public:
    // The mount table to watch: the process's own, or for tests a file of that form, which is
    // watched for being rewritten.
    explicit DeviceWatcher(std::string mountTable = "/proc/self/mountinfo");
    ~DeviceWatcher();
    DeviceWatcher(const DeviceWatcher&) = delete;
    DeviceWatcher& operator=(const DeviceWatcher&) = delete;

    // False when neither the device events nor the mount table can be watched.
    bool Start();
    void Stop();

private:
    void Run();
    void CheckMountTable();

    std::string mountTable;
    std::vector<std::string> mounts;
    std::thread thread;
    int wake = -1; // eventfd that ends the thread
    int tableFd = -1, inotifyFd = -1;
    ::udev* udevContext = nullptr;
    ::udev_monitor* monitor = nullptr;
};

// The program's one watcher, started with its main window and stopped before it ends.
void StartDeviceEvents();
void StopDeviceEvents();
} // namespace tvq::devices
