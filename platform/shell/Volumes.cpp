/*
 * Answers which volumes exist, what they are called and what kind of drive holds a path, all from
 * the kernel's mount table. CurrentMounts reads the table afresh on each call, ParseMountInfo
 * turns its lines into entries, and MountHolding finds the entry a path lies on. DriveTypeOf and
 * LabelOf work from such an entry, both for the volume list and for the Win32-style queries at the
 * end. Entries are handed around as pointers into the vector of mounts, so that vector has to
 * outlive them.
 */
#include "platform/shell/Volumes.h"

#include "platform/kernel/FileInternal.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tvq::shell
{
namespace
{
// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
std::string DecodeOctal(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        // "\040" gives (0 << 6) | (4 << 3) | 0 = 32, a blank. A backslash without three octal
        // digits after it is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size() &&
            std::all_of(text.begin() + static_cast<long>(i) + 1, text.begin() + static_cast<long>(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; }))
        {
            out.push_back(static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0')));
            i += 3;
        }
        else
        {
            out.push_back(text[i]);
        }
    }
    return out;
}

// udev spells blanks and other bytes of a label in /dev/disk/by-label as \xHH.
std::string DecodeHexEscapes(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // "\x20" gives 32, a blank. Checking both digits first keeps std::stoi from throwing on
        // other text after a backslash.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3])))
        {
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16)));
            i += 3;
        }
        else
        {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool HasPrefixFolder(std::string_view path, std::string_view folder)
{
    // "/" already ends in the separator that the general test looks for right after the folder, so
    // "/home" would fail that test.
    if (folder == "/")
        return !path.empty() && path[0] == '/';
    // The match has to end at a separator or at the end of the path: "/media" holds "/media" and
    // "/media/usb" but not "/media2".
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string HomeFolder()
{
    // A relative or empty HOME is passed over in favour of the password database.
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

std::string LabelOf(const std::string& source)
{
    char device[PATH_MAX];
    // Sources such as "tmpfs" or "server:/share" are not absolute paths to a device, so they have
    // no label to look up.
    if (source.empty() || source[0] != '/' || !realpath(source.c_str(), device))
        return {};
    // A few dozen entries at most; read on each listing so that a new medium shows its label.
    std::string found;
    if (DIR* dir = opendir("/dev/disk/by-label"))
    {
        while (dirent* entry = readdir(dir))
        {
            if (entry->d_name[0] == '.')
                continue;
            std::string link = std::string("/dev/disk/by-label/") + entry->d_name;
            char target[PATH_MAX];
            // The by-label entries are links and the mount source may be one too, so both sides
            // are compared after realpath.
            if (realpath(link.c_str(), target) && std::strcmp(target, device) == 0)
            {
                found = DecodeHexEscapes(entry->d_name);
                break;
            }
        }
        closedir(dir);
    }
    return found;
}

bool BlockDeviceRemovable(const std::string& source)
{
    struct stat st{};
    if (source.empty() || stat(source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
        return false;
    char link[PATH_MAX];
    std::string sys = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    // The /sys/dev/block entry is a link; resolving it gives a path such as .../block/sdb/sdb1
    // whose parent folders can be climbed.
    if (!realpath(sys.c_str(), link))
        return false;
    // A partition's flag lives on its disk, one folder up.
    for (std::string folder = link; folder.size() > 1; folder = folder.substr(0, folder.find_last_of('/')))
    {
        // For sdb1 the first try finds no such file and the second reads the one of sdb. The first
        // number read decides, and without any the device counts as fixed.
        std::ifstream flag(folder + "/removable");
        int value = 0;
        if (flag >> value)
            return value == 1;
    }
    return false;
}
} // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text)
{
    std::vector<MountEntry> mounts;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(start, end - start));
        start = end + 1;
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::istringstream in(line);
        std::string id, parent, numbers, root, mountPoint, options;
        if (!(in >> id >> parent >> numbers >> root >> mountPoint >> options))
            continue;
        std::string word;
        bool separator = false;
        // The number of optional fields varies from line to line, so the type and source can be
        // found only by reading on to the lone "-".
        while (in >> word)
        {
            if (word == "-")
            {
                separator = true;
                break;
            }
        }
        MountEntry entry;
        if (!separator || !(in >> entry.fsType >> entry.source))
            continue;
        // Decoding waits until the line is split; a blank decoded earlier would break the mount
        // point into two fields.
        entry.mountPoint = DecodeOctal(mountPoint);
        entry.source = DecodeOctal(entry.source);
        // Only the start of the options counts: "ro" and "ro,nosuid" match, "rw,nosuid" does not.
        entry.readOnly = options == "ro" || options.rfind("ro,", 0) == 0;
        if (entry.mountPoint.empty() || entry.mountPoint[0] != '/')
            continue;
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

UINT DriveTypeOf(const MountEntry& mount)
{
    static const char* const kOptical[] = {"iso9660", "udf"};
    static const char* const kRemote[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "9p",
                                          "davfs", "fuse.davfs", "afs", "ceph", "glusterfs", "fuse.rclone"};
    static const char* const kRam[] = {"tmpfs", "ramfs"};
    auto in = [&](const auto& list) {
        return std::any_of(std::begin(list), std::end(list), [&](const char* t) { return mount.fsType == t; });
    };
    // The file system type is tested before the place, so a disc mounted under /media is
    // DRIVE_CDROM and not DRIVE_REMOVABLE.
    if (in(kOptical))
        return DRIVE_CDROM;
    if (in(kRemote))
        return DRIVE_REMOTE;
    if (in(kRam))
        return DRIVE_RAMDISK;
    // The path tests come first, so the device is looked up in /sys only for mounts outside these
    // folders.
    if (HasPrefixFolder(mount.mountPoint, "/media") || HasPrefixFolder(mount.mountPoint, "/run/media") ||
        BlockDeviceRemovable(mount.source))
        return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
}

std::vector<MountEntry> CurrentMounts()
{
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    // When the table can't be read the text stays empty, which gives an empty list and makes
    // MountHolding return null.
    text << in.rdbuf();
    return ParseMountInfo(text.str());
}

const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, std::string_view path)
{
    // The longest mount point that holds the path wins: with "/" and "/home" mounted, "/home/u"
    // lies on "/home". Paths are compared as text, so links have to be resolved beforehand. The
    // result points into mounts, or is null when nothing matches.
    const MountEntry* best = nullptr;
    for (const MountEntry& m : mounts)
    {
        // The last mount on a point hides the ones before it.
        if (HasPrefixFolder(path, m.mountPoint) && (!best || m.mountPoint.size() >= best->mountPoint.size()))
            best = &m;
    }
    return best;
}

std::vector<Volume> ListVolumes(const std::vector<MountEntry>& mounts, const std::string& home)
{
    std::vector<Volume> volumes;
    auto add = [&](const std::string& point, const MountEntry* entry) {
        // The first volume added for a point stays, so a home that is itself a mount under /mnt is
        // not listed a second time.
        if (std::any_of(volumes.begin(), volumes.end(), [&](const Volume& v) { return v.mountPoint == point; }))
            return;
        Volume v;
        v.mountPoint = point;
        if (entry)
        {
            v.label = LabelOf(entry->source);
            v.driveType = DriveTypeOf(*entry);
        }
        volumes.push_back(std::move(v));
    };
    add("/", MountHolding(mounts, "/"));
    // The home folder is listed even when it is no mount point; it then takes its label and type
    // from the mount it lies on, for example "/" for "/home/u".
    if (home != "/")
        add(home, MountHolding(mounts, home));
    std::vector<const MountEntry*> others;
    for (const MountEntry& m : mounts)
    {
        // Mounts on the three base folders themselves are left out, only those below them are
        // volumes here.
        if ((HasPrefixFolder(m.mountPoint, "/media") || HasPrefixFolder(m.mountPoint, "/mnt") ||
             HasPrefixFolder(m.mountPoint, "/run/media")) &&
            m.mountPoint != "/media" && m.mountPoint != "/mnt" && m.mountPoint != "/run/media")
            others.push_back(&m);
    }
    std::sort(others.begin(), others.end(),
              [](const MountEntry* a, const MountEntry* b) { return a->mountPoint < b->mountPoint; });
    for (const MountEntry* m : others)
        add(m->mountPoint, m);
    return volumes;
}

std::vector<Volume> ListVolumes()
{
    return ListVolumes(CurrentMounts(), HomeFolder());
}

std::u16string VolumeDisplayName(const Volume& volume, const std::string& home)
{
    // A label wins even for the root and the home folder. Without one, "/media/u/DISK" is shown by
    // its last part, "DISK".
    if (!volume.label.empty())
        return Utf8ToUtf16(volume.label);
    if (volume.mountPoint == "/")
        return u"File System";
    if (volume.mountPoint == home)
        return u"Home";
    return Utf8ToUtf16(volume.mountPoint.substr(volume.mountPoint.find_last_of('/') + 1));
}
} // namespace tvq::shell

using namespace tvq::shell;

namespace
{
std::string PathOrCurrent(LPCWSTR root)
{
    std::string path = tvq::file::NativePath(root);
    // An empty path means the current folder; it stays empty when getcwd fails, and both callers
    // test for that.
    if (path.empty())
    {
        char here[PATH_MAX];
        if (getcwd(here, sizeof(here)))
            path = here;
    }
    return path;
}

bool CopyText(const std::u16string& text, LPWSTR buffer, DWORD capacity)
{
    // A null buffer means the caller does not want the text, which counts as success.
    if (!buffer)
        return true;
    // The capacity includes the terminator, so a label of 4 units needs a buffer of 5.
    if (text.size() + 1 > capacity)
        return false;
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return true;
}
} // namespace

UINT GetDriveTypeW(LPCWSTR root)
{
    std::string path = PathOrCurrent(root);
    struct stat st{};
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return DRIVE_NO_ROOT_DIR;
    // MountHolding compares text only, so a link into another volume has to be resolved to be
    // matched with the right mount.
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return DRIVE_NO_ROOT_DIR;
    std::vector<MountEntry> mounts = CurrentMounts();
    const MountEntry* mount = MountHolding(mounts, resolved);
    return mount ? DriveTypeOf(*mount) : DRIVE_UNKNOWN;
}

BOOL GetVolumeInformationW(LPCWSTR root, LPWSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber,
                           LPDWORD maximumComponentLength, LPDWORD fileSystemFlags, LPWSTR fileSystemName,
                           DWORD fileSystemNameSize)
{
    std::string path = PathOrCurrent(root);
    char resolved[PATH_MAX];
    struct statvfs vfs{};
    if (path.empty() || !realpath(path.c_str(), resolved) || statvfs(resolved, &vfs) != 0)
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::vector<MountEntry> mounts = CurrentMounts();
    const MountEntry* mount = MountHolding(mounts, resolved);
    std::u16string label = mount ? Utf8ToUtf16(LabelOf(mount->source)) : std::u16string();
    std::u16string type = mount ? Utf8ToUtf16(mount->fsType) : std::u16string();
    // The label is copied before the type is tried, so volumeName may already be filled when the
    // call fails here; the numeric results are still untouched.
    if (!CopyText(label, volumeName, volumeNameSize) || !CopyText(type, fileSystemName, fileSystemNameSize))
    {
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    // The cast keeps the low 32 bits of the file system ID.
    if (serialNumber)
        *serialNumber = static_cast<DWORD>(vfs.f_fsid);
    if (maximumComponentLength)
        *maximumComponentLength = static_cast<DWORD>(vfs.f_namemax);
    // The first three flags are reported for every file system; only the read-only flag depends on
    // what statvfs returned.
    if (fileSystemFlags)
        *fileSystemFlags = FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK |
                           ((vfs.f_flag & ST_RDONLY) ? FILE_READ_ONLY_VOLUME : 0u);
    return TRUE;
}
