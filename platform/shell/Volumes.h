#pragma once
// The mounted volumes that stand in for drives: the root, the home folder and the mounts under
// /media, /mnt and /run/media, with their kinds and labels read from the kernel's mount table and
// /dev/disk/by-label.
#include "platform/kernel/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

#define DRIVE_UNKNOWN 0u
#define DRIVE_NO_ROOT_DIR 1u
#define DRIVE_REMOVABLE 2u
#define DRIVE_FIXED 3u
#define DRIVE_REMOTE 4u
#define DRIVE_CDROM 5u
#define DRIVE_RAMDISK 6u

#define FILE_CASE_SENSITIVE_SEARCH 0x00000001u
#define FILE_CASE_PRESERVED_NAMES 0x00000002u
#define FILE_UNICODE_ON_DISK 0x00000004u
#define FILE_READ_ONLY_VOLUME 0x00080000u

// The kind of the volume holding the path (any existing path, not only a mount point; null: the
// current folder's); DRIVE_NO_ROOT_DIR for a path that does not exist.
UINT GetDriveTypeW(LPCWSTR root);
// The volume holding the path: its label (empty without one), serial number, longest name, flags
// and file-system type ("ext4"). FALSE with ERROR_PATH_NOT_FOUND for a missing path and
// ERROR_MORE_DATA when a buffer is too small for its text.
BOOL GetVolumeInformationW(LPCWSTR root, LPWSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber,
                           LPDWORD maximumComponentLength, LPDWORD fileSystemFlags, LPWSTR fileSystemName,
                           DWORD fileSystemNameSize);

namespace tvq::shell
{
struct MountEntry
{
    std::string mountPoint;
    std::string source;  // the device or the remote name
    std::string fsType;
    bool readOnly = false;
};

// The entries of a /proc/self/mountinfo text (octal escapes decoded); lines that do not parse are
// skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);
// The kind of a mount: optical and remote file systems by type, RAM disks, removable media by
// their place (/media, /run/media) or the block device's removable flag, else a fixed disk.
UINT DriveTypeOf(const MountEntry& mount);

struct Volume
{
    std::string mountPoint;
    std::string label;
    UINT driveType = DRIVE_FIXED;
};
// The volumes This PC lists, the root first, then the home folder, then the removable and other
// mounts in the order of their mount points; a mount point listed twice counts once.
std::vector<Volume> ListVolumes(const std::vector<MountEntry>& mounts, const std::string& home);
std::vector<Volume> ListVolumes();
// The mount that holds the path (longest mount point that is a prefix), or null.
const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, std::string_view path);
std::vector<MountEntry> CurrentMounts();
// The name of a volume for people: its label, "File System" for the root, "Home" for the home
// folder, else its mount point's last part.
std::u16string VolumeDisplayName(const Volume& volume, const std::string& home);
} // namespace tvq::shell
