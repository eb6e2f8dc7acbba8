// Device arrival from the mount table: its mount points, the changes between two tables, and a
// fake table whose new card reaches a top-level window as one arrival, then one removal.
#include "platform/devices/DeviceEvents.h"

#include "platform/kernel/tests/FileTestSupport.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
using tvq::devices::DeviceWatcher;
using tvq::devices::MountChanges;
using tvq::devices::MountPointsOf;

constexpr char kTable[] = "22 1 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
                          "27 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
constexpr char kCard[] = "91 27 8:17 / /media/me/My\\040Card rw,nosuid shared:40 - vfat /dev/sdb1 rw\n";

TEST(DeviceEvents, MountPointsAreReadWithTheirEscapesAndBrokenLinesAreSkipped)
{
    const std::string table = std::string(kTable) + kCard + "garbage\n12 1\n\n30 1 0:5 / relative rw - x y\n" +
                              "31 1 0:5 / /tail\\05 rw - tmpfs tmpfs rw";
    EXPECT_EQ(MountPointsOf(table), (std::vector<std::string>{"/proc", "/", "/media/me/My Card", "/tail\\05"}));
    const auto changes = MountChanges({"/", "/media/old"}, {"/", "/media/new"});
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].event, DBT_DEVICEARRIVAL);
    EXPECT_EQ(changes[0].mountPoint, "/media/new");
    EXPECT_EQ(changes[1].event, DBT_DEVICEREMOVECOMPLETE);
    EXPECT_EQ(changes[1].mountPoint, "/media/old");
    EXPECT_TRUE(MountChanges({"/"}, {"/"}).empty());
}

// The table replaced as a whole, as the kernel's changes at once.
void Replace(const std::string& path, const std::string& text)
{
    std::ofstream(path + ".new") << text;
    std::filesystem::rename(path + ".new", path);
}

// The next device message of the window; 0 when none came before the guard's timer.
WPARAM NextDeviceChange(HWND window)
{
    SetTimer(window, 1, 20000, nullptr);
    MSG msg{};
    WPARAM event = 0;
    while (GetMessageW(&msg, window, 0, 0) > 0)
    {
        if (msg.message == WM_DEVICECHANGE)
        {
            event = msg.wParam;
            break;
        }
        if (msg.message == WM_TIMER)
            break;
        DispatchMessageW(&msg);
    }
    KillTimer(window, 1);
    return event;
}

TEST(DeviceEvents, ANewCardInTheMountTablePostsOneArrivalToTheTopLevelWindows)
{
    WNDCLASSW type{};
    type.lpfnWndProc = DefWindowProcW;
    type.lpszClassName = u"TvqDeviceEventsTest";
    RegisterClassW(&type);
    HWND window = CreateWindowExW(0, u"TvqDeviceEventsTest", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_TRUE(window);
    tvqtest::TestFolder dir;
    const std::string table = dir.Native("mountinfo");
    std::ofstream(table) << kTable;
    {
        DeviceWatcher watcher(table);
        ASSERT_TRUE(watcher.Start());
        Replace(table, std::string(kTable) + kCard);
        EXPECT_EQ(NextDeviceChange(window), DBT_DEVICEARRIVAL);
        // The next message is the card's removal: the arrival came once.
        Replace(table, kTable);
        EXPECT_EQ(NextDeviceChange(window), DBT_DEVICEREMOVECOMPLETE);
    }
    DestroyWindow(window);
}
} // namespace
