/*
 * Turns a shell item list into a node and back: each item is a 16-bit byte count, a kind byte and
 * a payload that is either a GUID or zero-ended text. ResolveList walks a list from a start node
 * and lets ChildNode judge each item by the parent it stands under, so the same bytes can be valid
 * in one place and refused in another. The ItemsFor functions go the other way, from a written
 * name to items, and MakeList joins items into one block. Listing, naming and attributes then work
 * from the node alone, reading folders, volumes and cameras afresh on each call.
 */
#include "platform/shell/NamespaceNodes.h"

#include "platform/devices/Cameras.h"
#include "platform/kernel/FileInternal.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/shell/Volumes.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tvq::shell
{
namespace
{
// The kind is the first byte after an item's count. The GUID and known-folder kinds are followed
// by a second byte and a GUID, the others by text. ChildNode decides by these values, so a list
// kept from before a change of them would be refused or misread.
constexpr BYTE kGuidKind = 0x1F;
constexpr BYTE kKnownKind = 0x1E;
constexpr BYTE kVolumeKind = 0x2F;
constexpr BYTE kFolderKind = 0x31;
constexpr BYTE kFileKind = 0x32;
constexpr BYTE kTrashKind = 0x3A;
constexpr BYTE kCameraKind = 0x2E;
constexpr BYTE kCameraFolderKind = 0x3C;
constexpr BYTE kCameraFileKind = 0x3D;
// Deeper lists than any file system allows are refused rather than walked.
constexpr int kMaxDepth = 4096;

// Pairs the GUID an item carries with the kind of node it resolves to.
struct Special
{
    const GUID* id;
    NodeKind kind;
};
// ListChildren emits the GUIDs in this order and ChildNode looks them up in the same table, so an
// entry added here is both listed and resolvable. The new kind also needs its cases in
// ListChildren, DisplayName and Attributes.
const Special kDesktopSpecials[] = {
    {&CLSID_UsersFiles, NodeKind::Home},       {&CLSID_MyComputer, NodeKind::ThisPC},
    {&CLSID_NetworkPlaces, NodeKind::Network}, {&CLSID_RecycleBin, NodeKind::RecycleBin},
    {&CLSID_ControlPanel, NodeKind::ControlPanel},
};

// An empty result means the folder could not be determined. Callers test for it, since joining a
// name to an empty path would give a path at the root.
std::string FolderPath(int csidl)
{
    WCHAR buffer[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)))
        return {};
    return Utf16ToUtf8(U16View(buffer));
}

// The root is the one folder that already ends in a slash: "/" and "a" give "/a", not "//a".
std::string Join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Accepts exactly one plain path component. Item bytes come from the caller, so this is what stops
// a name item from climbing out of its parent with ".." or reaching deeper with a slash. A zero
// byte is refused because it would cut the path short once it is passed on as a C string.
bool ValidName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The text of a name item: the bytes after the kind, ended by the item's last byte, a zero.
std::optional<std::string> ItemText(const SHITEMID& item)
{
    // Two bytes of count, one of kind and the closing zero are the least a text item can hold.
    // This check also keeps the subtraction below from wrapping and the last-byte test from
    // reading before the text.
    if (item.cb < 4)
        return std::nullopt;
    const char* text = reinterpret_cast<const char*>(item.abID + 1);
    const size_t bytes = item.cb - 3u;
    if (text[bytes - 1] != '\0')
        return std::nullopt;
    // For the name "ab" the count is 6, so bytes is 3 and the value takes the 2 before the zero.
    std::string value(text, bytes - 1);
    if (value.find('\0') != std::string::npos)
        return std::nullopt;
    return value;
}

std::optional<GUID> ItemGuid(const SHITEMID& item)
{
    // 20 is what MakeItem writes for a GUID: 2 for the count, 1 for the kind, 1 for the second
    // byte and 16 for the GUID itself.
    if (item.cb != 20)
        return std::nullopt;
    GUID id;
    // Copied rather than cast, because items have odd lengths and the GUID may lie unaligned. The
    // second byte is skipped without being checked.
    std::memcpy(&id, item.abID + 2, sizeof(id));
    return id;
}

// Accepts only absolute paths already in their simplest form, so a mount point taken from an item
// has one spelling and can be compared with those of ListVolumes as plain text.
bool CleanAbsolute(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    if (path == "/")
        return true;
    size_t start = 1;
    // The bound includes path.size() so that a trailing slash is seen: in "/media/" the last round
    // starts at 7, finds an empty component and refuses the path.
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (!ValidName(std::string_view(path).substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

// The count covers the whole item including its own two bytes, which is what lets ResolveList step
// to the next item by adding it. A second byte of zero means there is none, and the payload then
// starts one byte earlier.
ItemBytes MakeItem(BYTE kind, BYTE second, const void* payload, size_t size)
{
    const size_t total = 2 + 1 + (second ? 1 : 0) + size;
    ItemBytes item(total);
    const auto count = static_cast<USHORT>(total);
    std::memcpy(item.data(), &count, 2);
    item[2] = kind;
    if (second)
        item[3] = second;
    std::memcpy(item.data() + (second ? 4 : 3), payload, size);
    return item;
}

ItemBytes TextItem(BYTE kind, const std::string& text)
{
    std::string withZero = text;
    withZero.push_back('\0');
    // A name that does not fit a 16-bit count cannot be a file's name anyway.
    if (withZero.size() > 0xFFF0)
        withZero.resize(0xFFF0);
    // At the limit the total is 0xFFF0 + 3 = 0xFFF3, which still fits the count. Cutting drops the
    // closing zero, so ItemText refuses such an item instead of yielding a shortened name.
    return MakeItem(kind, 0, withZero.data(), withZero.size());
}

// Links are followed, so a link to a directory counts as a folder. On false nothing exists at the
// path and the output is left as the caller set it.
bool StatFolder(const std::string& path, bool& folder)
{
    struct stat st{};
    if (stat(path.c_str(), &st) != 0)
    {
        // A dangling link is still a file of the folder.
        if (lstat(path.c_str(), &st) != 0)
            return false;
        folder = false;
        return true;
    }
    folder = S_ISDIR(st.st_mode);
    return true;
}

// Appends to the children without clearing them, which lets ListChildren put the desktop's special
// items in front. With trash set, entries are not looked at on disk: a trashed folder is listed as
// a non-folder item like the rest, since a trash item cannot be entered.
HRESULT ListFolder(const std::string& path, SHCONTF flags, bool trash, std::vector<ItemBytes>& children)
{
    DIR* dir = opendir(path.c_str());
    // errno has to be read right after the failed opendir, before another call can overwrite it.
    if (!dir)
        return HRESULT_FROM_WIN32(file::ErrorForPath(errno, path));
    while (dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (name[0] == '.' && !(flags & SHCONTF_INCLUDEHIDDEN))
            continue;
        if (trash)
        {
            if (flags & SHCONTF_NONFOLDERS)
                children.push_back(TrashItem(name));
            continue;
        }
        bool folder = false;
        // An entry removed while the folder is read is simply not listed.
        if (!StatFolder(Join(path, name), folder))
            continue;
        if (folder ? (flags & SHCONTF_FOLDERS) : (flags & SHCONTF_NONFOLDERS))
            children.push_back(NameItem(folder, name));
    }
    closedir(dir);
    return S_OK;
}

// Answers the attribute question without building items. Entries starting with a dot are passed
// over, so a folder holding only hidden folders reports none, yet they still use up the budget.
bool HasSubfolder(const std::string& path)
{
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return false;
    bool found = false;
    // A huge folder answers after a bounded look, as the shell's own answer may be approximate.
    int budget = 20000;
    while (!found && budget-- > 0)
    {
        dirent* entry = readdir(dir);
        if (!entry)
            break;
        if (entry->d_name[0] == '.')
            continue;
        // The type from readdir saves a stat per entry. Only links, which may lead to a directory,
        // and file systems that report no type need the slower look.
        if (entry->d_type == DT_DIR)
            found = true;
        else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)
        {
            bool folder = false;
            found = StatFolder(Join(path, entry->d_name), folder) && folder;
        }
    }
    closedir(dir);
    return found;
}

std::u16string GuidParsingName(const GUID& id)
{
    // A GUID in braces takes 38 characters and the closing zero, so 40 are enough.
    WCHAR text[40];
    StringFromGUID2(id, text, 40);
    return u"::" + std::u16string(text);
}

std::u16string Basename16(const std::string& path)
{
    // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole string is
    // kept.
    return PathBytesToUtf16(path.substr(path.find_last_of('/') + 1));
}

// The device of a camera node, opened for this one operation: a camera held open would keep
// others (and the user's own programs) from it.
std::unique_ptr<devices::CameraSession> OpenCamera(const Node& node)
{
    return devices::CameraSession::Open(Utf8ToUtf16(node.camera));
}

// The session lives only until this returns, so the device is free again before the caller goes
// through the children.
HRESULT ListCamera(const Node& node, SHCONTF flags, std::vector<ItemBytes>& children)
{
    std::unique_ptr<devices::CameraSession> session = OpenCamera(node);
    if (!session)
        return HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    std::vector<std::string> folders;
    std::vector<devices::CameraFile> files;
    if (!session->ListFolder(node.cameraFolder, folders, files))
        return HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    // Names come from the device. Those ChildNode would refuse are dropped here, so that no child
    // is listed that could not be resolved afterwards.
    const auto shown = [flags](const std::string& name)
    { return ValidName(name) && (name[0] != '.' || (flags & SHCONTF_INCLUDEHIDDEN)); };
    if (flags & SHCONTF_FOLDERS)
    {
        for (const std::string& folder : folders)
            if (shown(folder))
                children.push_back(CameraEntryItem(true, folder));
    }
    if (flags & SHCONTF_NONFOLDERS)
    {
        for (const devices::CameraFile& file : files)
            if (shown(file.name))
                children.push_back(CameraEntryItem(false, file.name));
    }
    return S_OK;
}
} // namespace

// Falls back to the root, so unlike DesktopPath this never returns an empty string.
std::string HomePath()
{
    std::string home = FolderPath(CSIDL_PROFILE);
    return home.empty() ? "/" : home;
}

std::string DesktopPath()
{
    return FolderPath(CSIDL_DESKTOPDIRECTORY);
}

std::string TrashFilesPath()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the base directory rules ask, and the default under
    // the home folder is used instead.
    std::string base = data && *data == '/' ? data : HomePath() + "/.local/share";
    return base + "/Trash/files";
}

// Looks at the disk on every call and leaves out folders that do not exist. ChildNode matches
// against this result too, so an item for a known folder stops resolving once that folder is gone.
std::vector<KnownFolder> KnownFolders()
{
    struct Entry
    {
        const GUID* id;
        const char16_t* name;
        int csidl;
    };
    // A csidl of -1 marks Downloads, which has no CSIDL and gets its path from its own function.
    static const Entry kEntries[] = {
        {&FOLDERID_Desktop, u"Desktop", CSIDL_DESKTOPDIRECTORY}, {&FOLDERID_Documents, u"Documents", CSIDL_PERSONAL},
        {&FOLDERID_Downloads, u"Downloads", -1},                 {&FOLDERID_Music, u"Music", CSIDL_MYMUSIC},
        {&FOLDERID_Pictures, u"Pictures", CSIDL_MYPICTURES},     {&FOLDERID_Videos, u"Videos", CSIDL_MYVIDEO},
    };
    std::vector<KnownFolder> folders;
    for (const Entry& e : kEntries)
    {
        std::string path = e.csidl < 0 ? Utf16ToUtf8(GetDownloadsFolderPath()) : FolderPath(e.csidl);
        bool folder = false;
        if (!path.empty() && StatFolder(path, folder) && folder)
            folders.push_back({*e.id, e.name, path});
    }
    return folders;
}

// Names the kinds that cannot hold children, so a kind added later counts as a folder unless it is
// listed here. ResolveList relies on this to refuse items that follow a file.
bool IsFolderKind(NodeKind kind)
{
    return kind != NodeKind::File && kind != NodeKind::TrashItem && kind != NodeKind::CameraFile;
}

// Only nodes backed by a real file or folder carry a path. The desktop is resolved through
// DesktopPath where it is needed, and camera nodes keep theirs in cameraFolder.
bool HasFileSystemPath(const Node& node)
{
    return !node.path.empty();
}

ItemBytes GuidItem(const GUID& guid)
{
    return MakeItem(kGuidKind, 0x50, &guid, sizeof(guid));
}

ItemBytes KnownItem(const GUID& guid)
{
    return MakeItem(kKnownKind, 0x01, &guid, sizeof(guid));
}

ItemBytes VolumeItem(const std::string& mountPoint)
{
    return TextItem(kVolumeKind, mountPoint);
}

ItemBytes NameItem(bool folder, const std::string& name)
{
    return TextItem(folder ? kFolderKind : kFileKind, name);
}

ItemBytes TrashItem(const std::string& name)
{
    return TextItem(kTrashKind, name);
}

ItemBytes CameraItem(const std::string& deviceName)
{
    return TextItem(kCameraKind, deviceName);
}

ItemBytes CameraEntryItem(bool folder, const std::string& name)
{
    return TextItem(folder ? kCameraFolderKind : kCameraFileKind, name);
}

// Resolves one item under its parent. Apart from known folders the target is not looked up, so a
// node can stand for a file that is gone, and folder or file is taken from the item's kind rather
// than from the disk.
std::optional<Node> ChildNode(const Node& parent, const SHITEMID& item)
{
    // A count and a kind are the minimum. Refusing less also guarantees that ResolveList moves
    // forward with each item it accepts.
    if (item.cb < 3)
        return std::nullopt;
    const BYTE kind = item.abID[0];
    Node child;
    switch (parent.kind)
    {
    case NodeKind::Desktop:
        if (kind == kGuidKind)
        {
            std::optional<GUID> id = ItemGuid(item);
            for (const Special& s : kDesktopSpecials)
            {
                // An item of the wrong size gives no GUID, matches no entry and is refused after
                // the loop.
                if (id && *id == *s.id)
                {
                    child.kind = s.kind;
                    child.guid = *id;
                    if (s.kind == NodeKind::Home)
                        child.path = HomePath();
                    return child;
                }
            }
            return std::nullopt;
        }
        // Any other kind on the desktop goes on to the shared code below, where it must be a
        // folder or file name inside the desktop directory.
        break;
    case NodeKind::ThisPC:
        if (kind == kKnownKind)
        {
            std::optional<GUID> id = ItemGuid(item);
            for (const KnownFolder& k : KnownFolders())
            {
                if (id && *id == k.id)
                    return Node{NodeKind::Known, k.path, k.id, {}, {}, {}};
            }
            return std::nullopt;
        }
        if (kind == kVolumeKind)
        {
            std::optional<std::string> point = ItemText(item);
            if (!point || !CleanAbsolute(*point))
                return std::nullopt;
            // The mount point serves as both path and name. Whether it is still mounted is not
            // checked here.
            return Node{NodeKind::Volume, *point, {}, *point, {}, {}};
        }
        if (kind == kCameraKind)
        {
            // The device is matched by name when it is opened; the name never reaches a path.
            std::optional<std::string> device = ItemText(item);
            if (!device || device->empty())
                return std::nullopt;
            child.kind = NodeKind::Camera;
            child.name = *device;
            child.camera = *device;
            child.cameraFolder = "/";
            return child;
        }
        return std::nullopt;
    case NodeKind::Camera:
    case NodeKind::CameraFolder:
    {
        if (kind != kCameraFolderKind && kind != kCameraFileKind)
            return std::nullopt;
        // The name becomes part of the folder path the camera is asked for: one plain component.
        std::optional<std::string> name = ItemText(item);
        if (!name || !ValidName(*name))
            return std::nullopt;
        child.kind = kind == kCameraFolderKind ? NodeKind::CameraFolder : NodeKind::CameraFile;
        child.name = *name;
        child.camera = parent.camera;
        // A folder's cameraFolder includes its own name, while a file's is the folder that holds
        // it. Under "/DCIM", a folder "100" gets "/DCIM/100" and a file "a.jpg" keeps "/DCIM".
        child.cameraFolder = kind == kCameraFolderKind ? Join(parent.cameraFolder, *name) : parent.cameraFolder;
        return child;
    }
    case NodeKind::RecycleBin:
        if (kind == kTrashKind)
        {
            std::optional<std::string> name = ItemText(item);
            if (!name || !ValidName(*name))
                return std::nullopt;
            return Node{NodeKind::TrashItem, Join(TrashFilesPath(), *name), {}, *name, {}, {}};
        }
        return std::nullopt;
    case NodeKind::Home:
    case NodeKind::Known:
    case NodeKind::Volume:
    case NodeKind::Folder:
        break;
    default:
        return std::nullopt;
    }
    if (kind != kFolderKind && kind != kFileKind)
        return std::nullopt;
    std::optional<std::string> name = ItemText(item);
    if (!name || !ValidName(*name))
        return std::nullopt;
    // The desktop's directory is looked up afresh rather than taken from the parent node, and may
    // be empty when it cannot be determined.
    const std::string folder = parent.kind == NodeKind::Desktop ? DesktopPath() : parent.path;
    if (folder.empty())
        return std::nullopt;
    return Node{kind == kFolderKind ? NodeKind::Folder : NodeKind::File, Join(folder, *name), {}, *name, {}, {}};
}

// A null list or one holding just the closing zero gives the start node itself. The list must end
// with a zero count, the only end mark the walk has. One bad item fails the whole list, so no
// partly resolved node is returned.
std::optional<Node> ResolveList(const Node& start, PCUIDLIST_RELATIVE list)
{
    Node node = start;
    if (!list)
        return node;
    const auto* at = reinterpret_cast<const BYTE*>(list);
    for (int depth = 0;; ++depth)
    {
        USHORT count;
        // Items follow each other without padding, so the count may sit at an odd address and is
        // copied out.
        std::memcpy(&count, at, 2);
        // Tested before the folder check, so a file may be the last node; only an item after it is
        // refused.
        if (count == 0)
            return node;
        if (depth >= kMaxDepth || !IsFolderKind(node.kind))
            return std::nullopt;
        std::optional<Node> child = ChildNode(node, *reinterpret_cast<const SHITEMID*>(at));
        if (!child)
            return std::nullopt;
        node = std::move(*child);
        at += count;
    }
}

// Returns one block from CoTaskMemAlloc that the caller owns and releases with CoTaskMemFree, or
// null when memory runs out. No items give a block of two zero bytes, the empty list.
LPITEMIDLIST MakeList(const std::vector<ItemBytes>& items)
{
    size_t total = 2;
    for (const ItemBytes& i : items)
        total += i.size();
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(total));
    if (!block)
        return nullptr;
    BYTE* at = block;
    for (const ItemBytes& i : items)
    {
        std::memcpy(at, i.data(), i.size());
        at += i.size();
    }
    at[0] = at[1] = 0;
    return reinterpret_cast<LPITEMIDLIST>(block);
}

// Appends the items of a node's children, each in a form that ChildNode accepts under the same
// node. Kinds that cannot hold children end in E_INVALIDARG, whereas Network and Control Panel are
// valid but empty.
HRESULT ListChildren(const Node& node, SHCONTF flags, std::vector<ItemBytes>& children)
{
    switch (node.kind)
    {
    case NodeKind::Desktop:
    {
        if (flags & SHCONTF_FOLDERS)
        {
            for (const Special& s : kDesktopSpecials)
                children.push_back(GuidItem(*s.id));
        }
        const std::string desktop = DesktopPath();
        bool folder = false;
        // The result is dropped on purpose of the return below: an unreadable desktop directory
        // still leaves the special items listed.
        if (!desktop.empty() && StatFolder(desktop, folder) && folder)
            ListFolder(desktop, flags, false, children);
        return S_OK;
    }
    case NodeKind::ThisPC:
        if (flags & SHCONTF_FOLDERS)
        {
            for (const KnownFolder& k : KnownFolders())
                children.push_back(KnownItem(k.id));
            for (const Volume& v : ListVolumes())
                children.push_back(VolumeItem(v.mountPoint));
            for (const devices::CameraId& camera : devices::ListCameras())
                children.push_back(CameraItem(Utf16ToUtf8(camera.name)));
        }
        return S_OK;
    case NodeKind::Camera:
    case NodeKind::CameraFolder:
        return ListCamera(node, flags, children);
    case NodeKind::RecycleBin:
    {
        const std::string trash = TrashFilesPath();
        bool folder = false;
        // The trash directory may not exist yet, which counts as an empty bin and not as an error.
        if (StatFolder(trash, folder) && folder)
            return ListFolder(trash, flags, true, children);
        return S_OK;
    }
    case NodeKind::Network:
    case NodeKind::ControlPanel:
        return S_OK;
    case NodeKind::Home:
    case NodeKind::Known:
    case NodeKind::Volume:
    case NodeKind::Folder:
        return ListFolder(node.path, flags, false, children);
    default:
        return E_INVALIDARG;
    }
}

namespace
{
// Simplifies by text alone, without asking the file system: "/a/./b/../c" gives "a" and "c", and
// ".." at the root is ignored. A zero byte clears ok, but the splitting goes on, so callers have
// to test ok before using the parts.
std::vector<std::string> SplitClean(const std::string& path, bool& ok)
{
    std::vector<std::string> parts;
    ok = true;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
        {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        if (part.find('\0') != std::string::npos)
            ok = false;
        parts.push_back(std::move(part));
    }
    return parts;
}
} // namespace

// Builds the items from This PC down to the path. All checks come before the first item is added,
// so on failure the vector is as it was.
HRESULT ItemsForPath(const std::string& path, std::vector<ItemBytes>& items)
{
    if (path.empty() || path[0] != '/')
        return E_INVALIDARG;
    bool ok = true;
    std::vector<std::string> parts = SplitClean(path, ok);
    if (!ok)
        return E_INVALIDARG;
    std::string clean;
    for (const std::string& p : parts)
        clean += "/" + p;
    if (clean.empty())
        clean = "/";
    struct stat st{};
    // The second try accepts a dangling link, as StatFolder does. When both fail, errno is that of
    // lstat.
    if (stat(clean.c_str(), &st) != 0 && lstat(clean.c_str(), &st) != 0)
        return HRESULT_FROM_WIN32(file::ErrorForPath(errno, clean));
    // The volume with the longest mount point that holds the path.
    std::string volume = "/";
    for (const Volume& v : ListVolumes())
    {
        // The character after the prefix must be a slash or the end: the mount point "/media/usb"
        // holds "/media/usb/x" but not "/media/usb2".
        if (v.mountPoint.size() > volume.size() && clean.compare(0, v.mountPoint.size(), v.mountPoint) == 0 &&
            (clean.size() == v.mountPoint.size() || clean[v.mountPoint.size()] == '/'))
            volume = v.mountPoint;
    }
    items.push_back(GuidItem(CLSID_MyComputer));
    items.push_back(VolumeItem(volume));
    std::string at = volume;
    // The volume item already stands for the mount point's components. For "/media/usb/a/b.txt" on
    // "/media/usb" two of the four parts are skipped, leaving "a" and "b.txt" to follow the
    // volume.
    const size_t skip = volume == "/" ? 0 : SplitClean(volume, ok).size();
    for (size_t i = skip; i < parts.size(); ++i)
    {
        at = Join(at, parts[i]);
        bool folder = true;
        // Only the last part needs a look at the disk; those before it were passed through to
        // reach it, so they are folders.
        if (i + 1 == parts.size())
            StatFolder(at, folder);
        items.push_back(NameItem(folder, parts[i]));
    }
    return S_OK;
}

// Unlike ItemsForPath, this refuses "..", so the name cannot lead above the folder. Empty parts
// and "." are skipped. Items are added as the walk goes, so a failure can leave some behind.
HRESULT ItemsForRelativeName(const std::string& folder, const std::string& name, std::vector<ItemBytes>& items)
{
    if (name.empty() || name[0] == '/')
        return E_INVALIDARG;
    std::string at = folder;
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (!ValidName(part))
            return E_INVALIDARG;
        at = Join(at, part);
        bool isFolder = false;
        if (!StatFolder(at, isFolder))
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        items.push_back(NameItem(isFolder, part));
    }
    // A name such as "." yields no items and is refused. The test works only if the vector was
    // empty on entry.
    return items.empty() ? E_INVALIDARG : S_OK;
}

// Reads what follows the This PC prefix in the parsing name DisplayName gives a camera node: the
// device name, then folders and perhaps a file, separated by backslashes.
HRESULT ItemsForCameraName(const std::string& name, std::vector<ItemBytes>& items)
{
    std::vector<std::string> parts;
    // The loop runs at least once even for an empty name, so parts[0] exists below. A trailing
    // backslash adds an empty part, which ValidName then refuses.
    for (size_t start = 0; start <= name.size();)
    {
        size_t end = name.find('\\', start);
        if (end == std::string::npos)
            end = name.size();
        parts.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    if (parts[0].empty())
        return E_INVALIDARG;
    for (size_t i = 1; i < parts.size(); ++i)
    {
        if (!ValidName(parts[i]))
            return E_INVALIDARG;
    }
    Node node{NodeKind::Camera, {}, {}, parts[0], parts[0], "/"};
    bool last = false;
    // A device name alone is accepted without opening the camera. With more parts a session is
    // needed, because the text does not tell whether the last one is a folder or a file.
    if (parts.size() > 1)
    {
        std::unique_ptr<devices::CameraSession> session = OpenCamera(node);
        if (!session)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        std::string folder = "/";
        // Stops before the last part, so the listing is that of the parent. For "Cam\DCIM\a.jpg"
        // it lists "/DCIM" and looks for "a.jpg", trying folders first.
        for (size_t i = 1; i + 1 < parts.size(); ++i)
            folder = Join(folder, parts[i]);
        std::vector<std::string> folders;
        std::vector<devices::CameraFile> files;
        if (!session->ListFolder(folder, folders, files))
            return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        const std::string& leaf = parts.back();
        if (std::find(folders.begin(), folders.end(), leaf) != folders.end())
            last = true;
        else if (std::none_of(files.begin(), files.end(), [&leaf](const devices::CameraFile& f) { return f.name == leaf; }))
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    items.push_back(GuidItem(CLSID_MyComputer));
    items.push_back(CameraItem(parts[0]));
    for (size_t i = 1; i < parts.size(); ++i)
        items.push_back(CameraEntryItem(i + 1 < parts.size() || last, parts[i]));
    return S_OK;
}

HRESULT ReadCameraFile(const Node& node, std::vector<BYTE>& bytes)
{
    // Cleared before any check, so an early failure does not leave the caller with bytes of a
    // previous file.
    bytes.clear();
    if (node.kind != NodeKind::CameraFile)
        return E_INVALIDARG;
    std::unique_ptr<devices::CameraSession> session = OpenCamera(node);
    if (!session)
        return HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    // With the size the camera announces, a short delivery is an error rather than a cut file.
    const devices::CameraFile file = session->Describe(node.cameraFolder, node.name);
    return session->ReadFile(file, bytes) ? S_OK : HRESULT_FROM_WIN32(ERROR_READ_FAULT);
}

HRESULT DeleteCameraFile(const Node& node)
{
    if (node.kind != NodeKind::CameraFile)
        return E_INVALIDARG;
    std::unique_ptr<devices::CameraSession> session = OpenCamera(node);
    if (!session)
        return HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    return session->DeleteFile(devices::CameraFile{node.cameraFolder, node.name, 0, false})
               ? S_OK
               : HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
}

// With SHGDN_FORPARSING alone the result is the full name, a path where the node has one. Adding
// SHGDN_INFOLDER shortens it for nodes named relative to their folder, but the desktop, the GUID
// nodes and volumes keep the full form, having no shorter name that identifies them.
std::u16string DisplayName(const Node& node, SHGDNF flags)
{
    const bool parsing = flags & SHGDN_FORPARSING;
    const bool inFolder = flags & SHGDN_INFOLDER;
    switch (node.kind)
    {
    case NodeKind::Desktop:
        return parsing ? PathBytesToUtf16(DesktopPath()) : u"Desktop";
    case NodeKind::Home:
        return parsing && !inFolder ? PathBytesToUtf16(node.path) : Basename16(node.path);
    case NodeKind::ThisPC:
        return parsing ? GuidParsingName(node.guid) : u"This PC";
    case NodeKind::Network:
        return parsing ? GuidParsingName(node.guid) : u"Network";
    case NodeKind::RecycleBin:
        return parsing ? GuidParsingName(node.guid) : u"Recycle Bin";
    case NodeKind::ControlPanel:
        return parsing ? GuidParsingName(node.guid) : u"Control Panel";
    case NodeKind::Known:
        if (parsing && !inFolder)
            return PathBytesToUtf16(node.path);
        // The table's name is preferred to the directory's own; the last path component serves
        // when the folder is no longer in the table.
        for (const KnownFolder& k : KnownFolders())
        {
            if (k.id == node.guid)
                return k.name;
        }
        return Basename16(node.path);
    case NodeKind::Volume:
    {
        if (parsing)
            return PathBytesToUtf16(node.path);
        const std::string home = HomePath();
        // Stands in when the volume is no longer listed, so a name can still be made from the
        // mount point.
        Volume volume{node.path, {}, DRIVE_FIXED};
        for (const Volume& v : ListVolumes())
        {
            if (v.mountPoint == node.path)
                volume = v;
        }
        return VolumeDisplayName(volume, home);
    }
    case NodeKind::Folder:
    case NodeKind::File:
    case NodeKind::TrashItem:
        return parsing && !inFolder ? PathBytesToUtf16(node.path) : PathBytesToUtf16(node.name);
    case NodeKind::Camera:
    case NodeKind::CameraFolder:
    case NodeKind::CameraFile:
    {
        if (!parsing || inFolder)
            return Utf8ToUtf16(node.name);
        // Nothing on a camera has a path: its parsing name goes from This PC, never to be taken
        // for a file's.
        std::string place = node.camera;
        if (node.kind != NodeKind::Camera)
        {
            for (char c : node.cameraFolder)
                place.push_back(c == '/' ? '\\' : c);
            // In the camera's root the folder "/" has already become the backslash, so none is
            // added: "Cam\a.jpg". In "/DCIM" one is needed: "Cam\DCIM\a.jpg".
            if (node.kind == NodeKind::CameraFile)
                place += (place.back() == '\\' ? "" : "\\") + node.name;
        }
        return GuidParsingName(CLSID_MyComputer) + u"\\" + Utf8ToUtf16(place);
    }
    }
    return {};
}

// Builds the full set for the kind and masks it with what was asked at the end, so the result
// never holds a flag the caller did not request.
SFGAOF Attributes(const Node& node, SFGAOF asked)
{
    SFGAOF a = 0;
    switch (node.kind)
    {
    case NodeKind::Desktop:
    case NodeKind::ThisPC:
        a = SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_FILESYSANCESTOR;
        break;
    case NodeKind::Network:
    case NodeKind::ControlPanel:
        a = SFGAO_FOLDER;
        break;
    case NodeKind::RecycleBin:
        a = SFGAO_FOLDER | SFGAO_DROPTARGET;
        break;
    case NodeKind::Home:
    case NodeKind::Known:
    case NodeKind::Volume:
    case NodeKind::Folder:
        a = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR | SFGAO_STORAGE | SFGAO_STORAGEANCESTOR |
            SFGAO_DROPTARGET;
        if (node.kind == NodeKind::Folder)
            a |= SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANRENAME | SFGAO_CANDELETE;
        // Looking for subfolders reads the directory, so it is done only when the flag is asked
        // for.
        if ((asked & SFGAO_HASSUBFOLDER) && HasSubfolder(node.path))
            a |= SFGAO_HASSUBFOLDER;
        if (node.kind == NodeKind::Volume)
        {
            for (const Volume& v : ListVolumes())
            {
                if (v.mountPoint == node.path && (v.driveType == DRIVE_REMOVABLE || v.driveType == DRIVE_CDROM))
                    a |= SFGAO_REMOVABLE;
            }
        }
        break;
    case NodeKind::File:
        a = SFGAO_FILESYSTEM | SFGAO_STREAM | SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANRENAME | SFGAO_CANDELETE;
        break;
    case NodeKind::TrashItem:
        a = SFGAO_STREAM | SFGAO_CANDELETE;
        break;
    // Asking a camera whether a folder holds folders costs a session each time: the answer is
    // "maybe", and expanding one shows the truth.
    case NodeKind::Camera:
        a = SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_REMOVABLE | SFGAO_STORAGEANCESTOR;
        break;
    case NodeKind::CameraFolder:
        a = SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_STORAGEANCESTOR;
        break;
    case NodeKind::CameraFile:
        a = SFGAO_STREAM | SFGAO_CANCOPY | SFGAO_CANDELETE;
        break;
    }
    // Applies to camera entries as well as files. Home and known-folder nodes carry no name and a
    // volume's begins with a slash, so these are never marked hidden.
    if (!node.name.empty() && node.name[0] == '.')
        a |= SFGAO_HIDDEN;
    // errno means something only after access has failed, hence the order of the tests. A path
    // that no longer exists fails with another error and is not marked read-only.
    if (HasFileSystemPath(node) && access(node.path.c_str(), W_OK) != 0 && errno == EACCES)
        a |= SFGAO_READONLY;
    return a & asked;
}
} // namespace tvq::shell
