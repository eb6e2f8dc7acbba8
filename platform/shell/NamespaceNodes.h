#pragma once
// Inside the namespace: what an item-ID list names (a node), the bytes of each kind of item, and
// the children of a node. Not part of the layer's interface.
#include "platform/shell/ShlObj.h"

#include <optional>
#include <string>
#include <vector>

namespace tvq::shell
{
enum class NodeKind : BYTE
{
    Desktop,
    Home,
    ThisPC,
    Network,
    RecycleBin,
    ControlPanel,
    Known,
    Volume,
    Folder,
    File,
    TrashItem,
    // A camera or phone of platform/devices, its folders and its files: no file-system paths.
    Camera,
    CameraFolder,
    CameraFile,
};

struct Node
{
    NodeKind kind = NodeKind::Desktop;
    std::string path;  // native path; empty for the virtual folders
    GUID guid{};       // of the virtual and known folders
    std::string name;  // the item's own name as stored (files, folders, trash items, volumes, cameras)
    std::string camera;       // the device's name, for the camera kinds
    std::string cameraFolder; // the camera's folder: the node itself for folders, the holder for files
};

using ItemBytes = std::vector<BYTE>;  // one item with its count, without the terminator

bool IsFolderKind(NodeKind kind);
bool HasFileSystemPath(const Node& node);

// The node an item names inside a parent; nullopt for an item that does not belong there or is
// malformed (a kind this parent does not hold, a name with '/', an unterminated name).
std::optional<Node> ChildNode(const Node& parent, const SHITEMID& item);
// The node a relative list names from a start; nullopt when any item fails or the list is longer
// than the walk allows.
std::optional<Node> ResolveList(const Node& start, PCUIDLIST_RELATIVE list);

ItemBytes GuidItem(const GUID& guid);
ItemBytes KnownItem(const GUID& guid);
ItemBytes VolumeItem(const std::string& mountPoint);
ItemBytes NameItem(bool folder, const std::string& name);
ItemBytes TrashItem(const std::string& name);
ItemBytes CameraItem(const std::string& deviceName);
ItemBytes CameraEntryItem(bool folder, const std::string& name);

// A list in CoTaskMemAlloc memory of these items and a terminator; null when out of memory.
LPITEMIDLIST MakeList(const std::vector<ItemBytes>& items);

// The items below a node, as EnumObjects lists them; an error for a folder that cannot be read.
HRESULT ListChildren(const Node& node, SHCONTF flags, std::vector<ItemBytes>& children);

// The items of a path from the desktop: This PC, the volume holding the path, then one item per
// component (each must exist). An error result for a path that is not absolute or not there.
HRESULT ItemsForPath(const std::string& path, std::vector<ItemBytes>& items);
// The items of a name relative to a file-system folder ("a/b").
HRESULT ItemsForRelativeName(const std::string& folder, const std::string& name, std::vector<ItemBytes>& items);

// The items of a camera's parsing name from the desktop: This PC, the camera, then its folders
// and the last item, a folder or file as the camera says. The name is the text after This PC's
// own parsing name and a backslash: "Camera\DCIM\IMG_0001.JPG".
HRESULT ItemsForCameraName(const std::string& name, std::vector<ItemBytes>& items);

// A camera file's bytes, read whole from the device; deleting one removes it from the camera,
// which has no trash. An error result for a node of another kind or a device that fails.
HRESULT ReadCameraFile(const Node& node, std::vector<BYTE>& bytes);
HRESULT DeleteCameraFile(const Node& node);

std::u16string DisplayName(const Node& node, SHGDNF flags);
SFGAOF Attributes(const Node& node, SFGAOF asked);

// The known folders This PC shows, in order, with their paths (missing ones are left out).
struct KnownFolder
{
    GUID id;
    const char16_t* name;
    std::string path;
};
std::vector<KnownFolder> KnownFolders();
std::string HomePath();
std::string DesktopPath();
std::string TrashFilesPath();
} // namespace tvq::shell
