// Device arrival and removal from libudev and the mount table.
#include "platform/devices/DeviceEvents.h"

#include "platform/kernel/FileInternal.h"
#include "platform/user/Message.h"
#include "platform/user/UserValues.h"
#include "platform/user/Window.h"

#include <libudev.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tvq::devices
{
namespace
{
// A mount table of a few thousand mounts is a few hundred kilobytes.
constexpr size_t kTableLimit = 16u << 20;

// Turns the octal escapes of a mount table back into bytes: "\040" gives 0*64 + 4*8 + 0 = 32, a
// blank. The first digit may be at most 3, so the value never passes 255. A backslash without
// three such digits after it, as in "/tail\05", is copied as it stands.
std::string Unescaped(std::string_view field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i)
    {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' &&
            field[i + 3] <= '7')
        {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            // Together with the loop's own step this passes the backslash and its three digits.
            i += 3;
        }
        else
            out += field[i];
    }
    return out;
}

// EnumWindows hands the event through as its LPARAM; TRUE keeps the enumeration going. The message
// is posted, not sent, so the watching thread never waits for a window's thread to handle it.
BOOL CALLBACK PostTo(HWND window, LPARAM event)
{
    PostMessageW(window, WM_DEVICECHANGE, static_cast<WPARAM>(event), 0);
    return TRUE;
}

bool ReadTable(const std::string& path, std::string& text)
{
    // The kernel's table has no size; it is read to its end.
    return tvq::file::ReadWholeFile(path, text, kTableLimit);
}

// Both a disk and its partitions pass, so one card can post several arrivals. Of the usb events
// only the whole device passes; its interfaces have events of their own and would repeat the news.
bool IsWatchedDevice(udev_device* device)
{
    const char* subsystem = udev_device_get_subsystem(device);
    const char* type = udev_device_get_devtype(device);
    if (!subsystem)
        return false;
    if (std::strcmp(subsystem, "block") == 0)
        return type && (std::strcmp(type, "disk") == 0 || std::strcmp(type, "partition") == 0);
    return std::strcmp(subsystem, "usb") == 0 && type && std::strcmp(type, "usb_device") == 0;
}

// Built at the first call. If the watcher is still there when statics are destroyed, its
// destructor ends the thread.
std::unique_ptr<DeviceWatcher>& ProgramWatcher()
{
    static std::unique_ptr<DeviceWatcher> watcher;
    return watcher;
}
} // namespace

// A line counts when it has five fields, an absolute mount point as the fifth and the " - "
// separator after the optional fields. A last line without a newline is read too.
std::vector<std::string> MountPointsOf(std::string_view mountInfo)
{
    std::vector<std::string> points;
    size_t start = 0;
    while (start < mountInfo.size())
    {
        size_t end = mountInfo.find('\n', start);
        if (end == std::string_view::npos)
            end = mountInfo.size();
        const std::string_view line = mountInfo.substr(start, end - start);
        start = end + 1;
        // id, parent id, major:minor, root, mount point, ...
        size_t field = 0, at = 0;
        std::string_view point;
        // Without a further blank the field runs to the end of the line, and at becomes size + 1,
        // which ends the loop. "12 1" thus stops with field at 2 and is skipped.
        while (field < 5 && at <= line.size())
        {
            const size_t blank = std::min(line.find(' ', at), line.size());
            if (field == 4)
                point = line.substr(at, blank - at);
            ++field;
            at = blank + 1;
        }
        if (field == 5 && !point.empty() && point[0] == '/' && line.find(" - ") != std::string_view::npos)
            points.push_back(Unescaped(point));
    }
    return points;
}

// Compares by path alone, so a second mount on a path already listed is no change. Arrivals come
// before removals, each group in its table's order.
std::vector<MountChange> MountChanges(const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    std::vector<MountChange> changes;
    for (const std::string& point : after)
        if (std::find(before.begin(), before.end(), point) == before.end())
            changes.push_back({DBT_DEVICEARRIVAL, point});
    for (const std::string& point : before)
        if (std::find(after.begin(), after.end(), point) == after.end())
            changes.push_back({DBT_DEVICEREMOVECOMPLETE, point});
    return changes;
}

void PostDeviceChange(WPARAM event) { EnumWindows(PostTo, static_cast<LPARAM>(event)); }

DeviceWatcher::DeviceWatcher(std::string table) : mountTable(std::move(table)) {}

// The thread works on this object, so it must be joined before the members go.
DeviceWatcher::~DeviceWatcher() { Stop(); }

// A second call while the thread runs changes nothing. Device events and the mount table are set
// up independently, and either one is enough to go on.
bool DeviceWatcher::Start()
{
    if (thread.joinable())
        return true;
    wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0)
        return false;
    udevContext = udev_new();
    if (udevContext)
    {
        // The "udev" source delivers events after the udev daemon has processed them. The filters
        // take every device type of both subsystems; IsWatchedDevice narrows them later.
        monitor = udev_monitor_new_from_netlink(udevContext, "udev");
        if (monitor && (udev_monitor_filter_add_match_subsystem_devtype(monitor, "block", nullptr) < 0 ||
                        udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", nullptr) < 0 ||
                        udev_monitor_enable_receiving(monitor) < 0))
        {
            udev_monitor_unref(monitor);
            monitor = nullptr;
        }
    }
    std::string text;
    // The mounts present now are the baseline, so they are not announced as arrivals.
    if (ReadTable(mountTable, text))
        mounts = MountPointsOf(text);
    if (mountTable.rfind("/proc/", 0) == 0)
        // The kernel's table signals a change as an exceptional condition.
        tableFd = open(mountTable.c_str(), O_RDONLY | O_CLOEXEC);
    else
    {
        // A plain file is watched for being written or replaced in its folder.
        inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        // The folder is watched because a rename over the table puts a new file in its place,
        // which a watch on the old file would not follow. "/tmp/x/mountinfo" gives "/tmp/x/"; a
        // bare name gives ".".
        const size_t slash = mountTable.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : mountTable.substr(0, slash + 1);
        if (inotifyFd >= 0 && inotify_add_watch(inotifyFd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
        {
            close(inotifyFd);
            inotifyFd = -1;
        }
    }
    if (!monitor && tableFd < 0 && inotifyFd < 0)
    {
        Stop();
        return false;
    }
    // Started last: Run reads the descriptors and the baseline without a lock, so they must be
    // complete before it begins.
    thread = std::thread([this] { Run(); });
    return true;
}

// Wakes the thread, joins it and only then closes what it polls; closing earlier could leave Run
// polling a descriptor number already reused. Also cleans up after a Start that failed halfway,
// and may be called again, since everything released is reset.
void DeviceWatcher::Stop()
{
    if (thread.joinable())
    {
        const uint64_t one = 1;
        if (write(wake, &one, sizeof one) < 0)
        {
        }
        thread.join();
    }
    for (int* fd : {&wake, &tableFd, &inotifyFd})
        if (*fd >= 0)
        {
            close(*fd);
            *fd = -1;
        }
    if (monitor)
        udev_monitor_unref(monitor);
    if (udevContext)
        udev_unref(udevContext);
    monitor = nullptr;
    udevContext = nullptr;
}

void DeviceWatcher::CheckMountTable()
{
    std::string text;
    // A failed read keeps the old list; taking it as an empty table would announce every mount as
    // removed.
    if (!ReadTable(mountTable, text))
        return;
    std::vector<std::string> now = MountPointsOf(text);
    for (const MountChange& change : MountChanges(mounts, now))
        PostDeviceChange(change.event);
    mounts = std::move(now);
}

// Sleeps in poll without a timeout until a source has news, and returns when Stop writes to wake
// or poll fails.
void DeviceWatcher::Run()
{
    for (;;)
    {
        pollfd fds[4] = {};
        nfds_t count = 0;
        fds[count++] = {wake, POLLIN, 0};
        // Slot 0 belongs to wake, so an index of 0 means that the source is not polled. Without a
        // monitor, for example, the table takes slot 1.
        const nfds_t udevAt = monitor ? count : 0;
        if (monitor)
            fds[count++] = {udev_monitor_get_fd(monitor), POLLIN, 0};
        const nfds_t tableAt = tableFd >= 0 ? count : 0;
        if (tableFd >= 0)
            fds[count++] = {tableFd, POLLPRI, 0};
        const nfds_t inotifyAt = inotifyFd >= 0 ? count : 0;
        if (inotifyFd >= 0)
            fds[count++] = {inotifyFd, POLLIN, 0};
        if (poll(fds, count, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        // Tested first, so a stop goes ahead of events still waiting.
        if (fds[0].revents)
            return;
        if (udevAt && (fds[udevAt].revents & POLLIN))
            if (udev_device* device = udev_monitor_receive_device(monitor))
            {
                const char* action = udev_device_get_action(device);
                if (action && IsWatchedDevice(device))
                {
                    // Other actions, such as "change", post nothing.
                    if (std::strcmp(action, "add") == 0)
                        PostDeviceChange(DBT_DEVICEARRIVAL);
                    else if (std::strcmp(action, "remove") == 0)
                        PostDeviceChange(DBT_DEVICEREMOVECOMPLETE);
                }
                udev_device_unref(device);
            }
        // The kernel raises POLLERR along with POLLPRI when the mounts change.
        if (tableAt && (fds[tableAt].revents & (POLLPRI | POLLERR)))
            CheckMountTable();
        if (inotifyAt && (fds[inotifyAt].revents & POLLIN))
        {
            alignas(inotify_event) char buffer[4096];
            const std::string name = mountTable.substr(mountTable.rfind('/') + 1);
            bool ours = false;
            // Reads until the non-blocking descriptor is empty, so a burst of writes leads to one
            // check. Each record is the fixed header plus event->len bytes of name, which may be
            // padded with zeros; the comparison stops at the first of them. Other files of the
            // folder are passed over.
            for (ssize_t n; (n = read(inotifyFd, buffer, sizeof buffer)) > 0;)
                for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;)
                {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    ours = ours || (event->len && name == event->name);
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            if (ours)
                CheckMountTable();
        }
    }
}

// A watcher that cannot start is dropped, so a later call tries again.
void StartDeviceEvents()
{
    std::unique_ptr<DeviceWatcher>& watcher = ProgramWatcher();
    if (watcher)
        return;
    watcher = std::make_unique<DeviceWatcher>();
    if (!watcher->Start())
        watcher.reset();
}

void StopDeviceEvents() { ProgramWatcher().reset(); }
} // namespace tvq::devices
