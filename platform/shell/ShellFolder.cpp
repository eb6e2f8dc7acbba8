/*
 * Presents the shell namespace as COM folder objects and implements the SH functions built on
 * them. A NamespaceFolder wraps one Node that does not change after construction; methods that
 * receive an item list resolve it from that Node with ResolveList, and ItemsFor goes the other
 * way, from text to items. A default Node is the desktop, the root against which the free
 * functions resolve absolute lists. Returned strings are task memory that the caller frees, and
 * returned objects carry one reference for the caller.
 */
#include "platform/ole/Stream.h"
#include "platform/kernel/FileInternal.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/shell/FileInfo.h"
#include "platform/shell/NamespaceNodes.h"
#include "platform/shell/ShlObj.h"
#include "platform/shell/Volumes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <sys/statvfs.h>

using namespace tvq::shell;

namespace
{
// The caller owns the result and frees it with CoTaskMemFree. The size covers the NUL as well:
// "abc" takes four WCHARs. On failure the out pointer is left as it was.
HRESULT CopyToTaskMemory(const std::u16string& text, LPWSTR* out)
{
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (!copy)
        return E_OUTOFMEMORY;
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    *out = copy;
    return S_OK;
}

// Walks a list of child items fixed at construction, so later changes on disk do not show. The
// position never passes the end of the list, which Skip relies on when it subtracts.
class ItemEnumerator final : public tvq::ole::ComObject<IEnumIDList>
{
public:
    explicit ItemEnumerator(std::vector<ItemBytes> items, size_t at = 0) : items_(std::move(items)), at_(at) {}

    HRESULT STDMETHODCALLTYPE Next(ULONG count, PITEMID_CHILD* items, ULONG* fetched) override
    {
        // Without a place for the count, a caller asking for several items could not tell how many
        // arrived, so the count may be omitted only for a single item.
        if (!items || (count > 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        while (n < count && at_ < items_.size())
        {
            PITEMID_CHILD item = MakeList({items_[at_]});
            // A failed allocation ends the batch early. The position has not moved past that item,
            // so the next call tries it again.
            if (!item)
                break;
            items[n++] = item;
            ++at_;
        }
        if (fetched)
            *fetched = n;
        // With three items left, asking for five returns three and S_FALSE; asking for three
        // returns S_OK, and only the call after that reports the end.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        // The remainder is taken before the position moves, because the result compares the
        // request with what was left at the start.
        const size_t left = items_.size() - at_;
        at_ += std::min<size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        at_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumIDList** copy) override
    {
        // The copy starts at the current position and then moves independently of this one.
        if (!copy)
            return E_POINTER;
        *copy = new ItemEnumerator(items_, at_);
        return S_OK;
    }

private:
    std::vector<ItemBytes> items_;
    size_t at_;
};

std::u16string DateText(time_t when)
{
    tm local{};
    localtime_r(&when, &local);
    char text[32];
    // The text takes 16 characters for a four-digit year, well within the buffer.
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M", &local);
    return Utf8ToUtf16(text);
}

// Builds the tip from the disk at the time of the call. If the file or volume cannot be read the
// tip is empty rather than an error, as it is for the kinds that have no tip.
std::u16string InfoTipOf(const Node& node)
{
    struct stat st{};
    switch (node.kind)
    {
    case NodeKind::File:
    case NodeKind::TrashItem:
        if (stat(node.path.c_str(), &st) != 0)
            return {};
        return u"Type: " + TypeNameOf(node.name, false) + u"\nSize: " + SizeText(static_cast<unsigned long long>(st.st_size)) +
               u"\nDate modified: " + DateText(st.st_mtime);
    case NodeKind::Folder:
        if (stat(node.path.c_str(), &st) != 0)
            return {};
        return u"Date modified: " + DateText(st.st_mtime);
    case NodeKind::Volume:
    {
        struct statvfs vfs{};
        if (statvfs(node.path.c_str(), &vfs) != 0)
            return {};
        // statvfs counts blocks in units of f_frsize, with f_bsize standing in when that is zero.
        // With a unit of 4096, 1000 available blocks are 4096000 bytes. f_bavail leaves out the
        // blocks reserved for privileged users.
        const unsigned long long unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
        return u"Free space: " + SizeText(unit * vfs.f_bavail) + u"\nTotal size: " + SizeText(unit * vfs.f_blocks);
    }
    default:
        return {};
    }
}

// A camera file as a stream: its bytes, read whole from the device (it has no file to map).
HRESULT CameraFileStream(const Node& node, void** object)
{
    std::vector<BYTE> bytes;
    if (HRESULT hr = ReadCameraFile(node, bytes); FAILED(hr))
        return hr;
    // The stream call takes its length as a 32-bit UINT, so a larger size would be cut by the cast
    // below.
    if (bytes.size() > 0xFFFFFFFFu)
        return E_OUTOFMEMORY;
    // The byte vector ends with this function, so the stream must hold its own copy of the data.
    IStream* stream = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
    if (!stream)
        return E_OUTOFMEMORY;
    *object = stream;
    return S_OK;
}

// Where the parsing names of cameras begin: This PC's own, then a backslash.
std::string CameraParsingPrefix()
{
    const Node pc{NodeKind::ThisPC, {}, CLSID_MyComputer, {}, {}, {}};
    return Utf16ToUtf8(DisplayName(pc, SHGDN_FORPARSING)) + "\\";
}

bool IsStreamInterface(REFIID riid)
{
    return riid == IID_IStream || riid == IID_ISequentialStream;
}

// Holds a tip that was computed before construction; each GetInfoTip call hands out a fresh copy
// of it.
class ItemInfo final : public tvq::ole::ComObject<IQueryInfo>
{
public:
    explicit ItemInfo(std::u16string tip) : tip_(std::move(tip)) {}

    HRESULT STDMETHODCALLTYPE GetInfoTip(DWORD, LPWSTR* tip) override
    {
        if (!tip)
            return E_POINTER;
        return CopyToTaskMemory(tip_, tip);
    }
    HRESULT STDMETHODCALLTYPE GetInfoFlags(DWORD* flags) override
    {
        if (!flags)
            return E_POINTER;
        *flags = 0;
        return S_OK;
    }

private:
    std::u16string tip_;
};

// Rank of a node's kind, compared before anything else, so folders come before files in whichever
// column is sorted. Folders and camera folders share a rank and mix by name; so do the kinds that
// fall to the default, such as files and camera files.
int Order(const Node& n)
{
    switch (n.kind)
    {
    case NodeKind::Home:
        return 0;
    case NodeKind::ThisPC:
        return 1;
    case NodeKind::Network:
        return 2;
    case NodeKind::RecycleBin:
        return 3;
    case NodeKind::ControlPanel:
        return 4;
    case NodeKind::Known:
        return 5;
    case NodeKind::Volume:
        return 6;
    case NodeKind::Camera:
        return 7;
    case NodeKind::Folder:
    case NodeKind::CameraFolder:
        return 8;
    default:
        return 9;
    }
}

int Sign(long long v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Compares by kind first, then by size or date if the column asks for it, then by name. Zero is
// meant for the same item, so each tie passes on to a finer test instead of ending the comparison.
int CompareNodes(const Node& a, const Node& b, int column)
{
    if (int o = Sign(Order(a) - Order(b)))
        return o;
    // Known folders are told apart by GUID alone. Byte order has no meaning for the user but gives
    // a stable sequence.
    if (a.kind == NodeKind::Known)
        return a.guid == b.guid ? 0 : (std::memcmp(&a.guid, &b.guid, sizeof(GUID)) < 0 ? -1 : 1);
    // Column 1 sorts by size and column 3 by modification time. If either stat fails, or the
    // values are equal, the names decide.
    if (column == 1 || column == 3)
    {
        struct stat sa{}, sb{};
        if (stat(a.path.c_str(), &sa) == 0 && stat(b.path.c_str(), &sb) == 0)
        {
            const long long d = column == 1 ? static_cast<long long>(sa.st_size) - sb.st_size
                                            : static_cast<long long>(sa.st_mtime) - sb.st_mtime;
            if (d)
                return Sign(d);
        }
    }
    // People see names in case-blind order; names that differ only in case are still two files.
    const std::u16string na = PathBytesToUtf16(a.name.empty() ? a.path : a.name);
    const std::u16string nb = PathBytesToUtf16(b.name.empty() ? b.path : b.name);
    // Folds only the letters A to Z; other characters compare by their code unit.
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    const size_t n = std::min(na.size(), nb.size());
    for (size_t i = 0; i < n; ++i)
    {
        if (fold(na[i]) != fold(nb[i]))
            return fold(na[i]) < fold(nb[i]) ? -1 : 1;
    }
    // Equal up to the shorter length, so the shorter name goes first: "abc" before "abcd".
    if (na.size() != nb.size())
        return na.size() < nb.size() ? -1 : 1;
    // Reached only when the names match apart from case. "Readme" then sorts before "readme",
    // because the capital has the smaller code.
    return Sign(na.compare(nb));
}

// Packs the order into the low 16 bits of a success code, where the caller reads it back as a
// signed short. -1 becomes 0x0000FFFF; without the step through USHORT it would be 0xFFFFFFFF,
// which reads as a failure.
HRESULT CompareResult(int r)
{
    return static_cast<HRESULT>(static_cast<USHORT>(static_cast<short>(r)));
}

// One folder of the namespace. Lists passed to its methods are relative to node_, and objects
// bound from it get a Node of their own, so they do not depend on this one staying alive.
class NamespaceFolder final : public tvq::ole::ComObject<IShellFolder>
{
public:
    explicit NamespaceFolder(Node node) : node_(std::move(node)) {}


    HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND, IBindCtx*, LPWSTR displayName, ULONG* eaten,
                                               PIDLIST_RELATIVE* list, ULONG* attributes) override
    {
        if (!list)
            return E_POINTER;
        *list = nullptr;
        if (!displayName)
            return E_INVALIDARG;
        const std::u16string_view name = U16View(displayName);
        std::vector<ItemBytes> items;
        HRESULT hr = ItemsFor(name, items);
        if (FAILED(hr))
            return hr;
        *list = MakeList(items);
        if (!*list)
            return E_OUTOFMEMORY;
        // ItemsFor takes the whole name or fails, so the consumed length is always the full
        // length.
        if (eaten)
            *eaten = static_cast<ULONG>(name.size());
        // On entry the value holds the attributes being asked about, on return those that apply,
        // or 0 if the new list does not resolve.
        if (attributes)
        {
            std::optional<Node> node = ResolveList(node_, *list);
            *attributes = node ? Attributes(*node, *attributes) : 0;
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE EnumObjects(HWND, SHCONTF flags, IEnumIDList** items) override
    {
        if (!items)
            return E_POINTER;
        *items = nullptr;
        // The children are read in full here, and a listing failure is reported now instead of
        // during the enumeration.
        std::vector<ItemBytes> children;
        HRESULT hr = ListChildren(node_, flags, children);
        if (FAILED(hr))
            return hr;
        *items = new ItemEnumerator(std::move(children));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE BindToObject(PCUIDLIST_RELATIVE list, IBindCtx*, REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (ILIsEmpty(list))
            return E_INVALIDARG;
        std::optional<Node> node = ResolveList(node_, list);
        if (!node)
            return E_INVALIDARG;
        // A camera file can be opened as a stream through this method too. It has to be handled
        // before the folder test, which is for requests for IShellFolder or IUnknown.
        if (node->kind == NodeKind::CameraFile && IsStreamInterface(riid))
            return CameraFileStream(*node, object);
        if (!IsFolderKind(node->kind))
            return E_NOINTERFACE;
        if (riid != IID_IShellFolder && riid != IID_IUnknown)
            return E_NOINTERFACE;
        *object = static_cast<IShellFolder*>(new NamespaceFolder(std::move(*node)));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE BindToStorage(PCUIDLIST_RELATIVE list, IBindCtx*, REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        std::optional<Node> node = ResolveList(node_, list);
        if (!node || ILIsEmpty(list))
            return E_INVALIDARG;
        if (!IsStreamInterface(riid))
            return E_NOINTERFACE;
        if (node->kind == NodeKind::CameraFile)
            return CameraFileStream(*node, object);
        // Only items backed by a file on disk can be opened below; they are opened for reading,
        // and others may keep reading and writing them.
        if (node->kind != NodeKind::File && node->kind != NodeKind::TrashItem)
            return E_NOINTERFACE;
        IStream* stream = nullptr;
        const std::u16string path = tvq::file::FromNative(node->path);
        HRESULT hr = SHCreateStreamOnFileEx(reinterpret_cast<LPCWSTR>(path.c_str()), STGM_READ | STGM_SHARE_DENY_NONE, 0,
                                            FALSE, nullptr, &stream);
        if (FAILED(hr))
            return hr;
        *object = stream;
        return S_OK;
    }

    // Walks both lists level by level and stops at the first difference. A list that ends first
    // sorts first, so a folder comes before its contents, and two lists ending together are equal.
    HRESULT STDMETHODCALLTYPE CompareIDs(LPARAM column, PCUIDLIST_RELATIVE first, PCUIDLIST_RELATIVE second) override
    {
        if (!first || !second)
            return E_INVALIDARG;
        Node parent = node_;
        const auto* a = reinterpret_cast<const BYTE*>(first);
        const auto* b = reinterpret_cast<const BYTE*>(second);
        for (int depth = 0; depth < 4096; ++depth)
        {
            USHORT ca, cb;
            // The two-byte size that starts each item is copied out because an item may lie at an
            // odd address. A size of zero marks the end of the list.
            std::memcpy(&ca, a, 2);
            std::memcpy(&cb, b, 2);
            if (ca == 0 || cb == 0)
                return CompareResult(ca == cb ? 0 : (ca == 0 ? -1 : 1));
            std::optional<Node> na = ChildNode(parent, *reinterpret_cast<const SHITEMID*>(a));
            std::optional<Node> nb = ChildNode(parent, *reinterpret_cast<const SHITEMID*>(b));
            if (!na || !nb)
                return E_INVALIDARG;
            // Only the low word names the column; the high word of the parameter carries flags.
            if (int r = CompareNodes(*na, *nb, static_cast<int>(column & 0xFFFF)))
                return CompareResult(r);
            // Both nodes compared equal and hold no children, so any items after this level have
            // no say.
            if (!IsFolderKind(na->kind))
                return CompareResult(0);
            // Equal so far, so the first list's node serves as the parent for both at the next
            // level.
            parent = std::move(*na);
            a += ca;
            b += cb;
        }
        return E_INVALIDARG;
    }

    HRESULT STDMETHODCALLTYPE CreateViewObject(HWND, REFIID, void** object) override
    {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT count, PCUITEMID_CHILD_ARRAY* items, SFGAOF* attributes) override
    {
        if (!attributes || (count && !items))
            return E_INVALIDARG;
        // The requested mask shrinks with each item, leaving the attributes that all items share.
        // If 7 is asked and the items have 3 and 6, the answer is 2. A count of zero asks about
        // this folder itself.
        SFGAOF all = *attributes;
        if (count == 0)
        {
            *attributes = Attributes(node_, all);
            return S_OK;
        }
        for (UINT i = 0; i < count; ++i)
        {
            std::optional<Node> node = items[i] ? ResolveList(node_, items[i]) : std::nullopt;
            if (!node)
                return E_INVALIDARG;
            all &= Attributes(*node, all);
        }
        *attributes = all;
        return S_OK;
    }

    // Offers only the info tip, and only for a single item. The tip text is computed now, so the
    // object does not follow later changes to the file.
    HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND, UINT count, PCUITEMID_CHILD_ARRAY* items, REFIID riid, UINT*,
                                            void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (count != 1 || !items || !items[0])
            return E_INVALIDARG;
        std::optional<Node> node = ResolveList(node_, items[0]);
        if (!node)
            return E_INVALIDARG;
        if (riid != IID_IQueryInfo)
            return E_NOINTERFACE;
        *object = static_cast<IQueryInfo*>(new ItemInfo(InfoTipOf(*node)));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetDisplayNameOf(PCUITEMID_CHILD item, SHGDNF flags, STRRET* name) override
    {
        if (!name)
            return E_POINTER;
        std::optional<Node> node = ResolveList(node_, item);
        if (!node)
            return E_INVALIDARG;
        // The name is returned as allocated text; StrRetToStrW frees it, and a caller that does
        // not use that function must free it itself.
        name->uType = STRRET_WSTR;
        return CopyToTaskMemory(DisplayName(*node, flags), &name->pOleStr);
    }

    // Renames a file or folder on disk within its own folder. The list must hold exactly one item,
    // and the other kinds of node are refused.
    HRESULT STDMETHODCALLTYPE SetNameOf(HWND, PCUITEMID_CHILD item, LPCWSTR name, SHGDNF,
                                        PITEMID_CHILD* renamed) override
    {
        if (renamed)
            *renamed = nullptr;
        std::optional<Node> node = item ? ResolveList(node_, item) : std::nullopt;
        if (!node || !name || (node->kind != NodeKind::File && node->kind != NodeKind::Folder) ||
            ILGetNext(item) == nullptr || !ILIsEmpty(ILGetNext(item)))
            return E_INVALIDARG;
        const std::string newName = Utf16ToPathBytes(U16View(name));
        // A slash would turn the rename into a move to another folder, and "." and ".." already
        // name folders.
        if (newName.empty() || newName == "." || newName == ".." || newName.find('/') != std::string::npos)
            return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
        // For "/a.txt" the folder part is empty and the target becomes "/" plus the new name; for
        // "/d/a.txt" it is "/d".
        const std::string folder = node->path.substr(0, node->path.find_last_of('/'));
        const std::string target = (folder.empty() ? std::string() : folder) + "/" + newName;
        struct stat st{};
        // rename silently replaces an existing file, so the target is checked first. lstat also
        // catches a dangling link of that name.
        if (lstat(target.c_str(), &st) == 0)
            return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
        if (std::rename(node->path.c_str(), target.c_str()) != 0)
            return HRESULT_FROM_WIN32(tvq::file::ErrorForPath(errno, node->path));
        // The item passed in still holds the old name, so the caller gets a new one to use from
        // here on.
        if (renamed)
            *renamed = MakeList({NameItem(node->kind == NodeKind::Folder, newName)});
        return S_OK;
    }

private:
    // Turns a parsing name into items relative to this folder; which forms are accepted depends on
    // the kind of node.
    HRESULT ItemsFor(std::u16string_view name, std::vector<ItemBytes>& items)
    {
        const std::string text = Utf16ToPathBytes(name);
        // A NUL inside the text would cut the path short in the C file calls, so such a name is
        // refused.
        if (text.empty() || text.find('\0') != std::string::npos)
            return E_INVALIDARG;
        switch (node_.kind)
        {
        case NodeKind::Desktop:
            // Camera names are tried first. If their prefix starts with "::" as well, the next
            // branch would take all of the rest for one class id and reject it.
            if (const std::string cameras = CameraParsingPrefix(); text.rfind(cameras, 0) == 0)
                return ItemsForCameraName(text.substr(cameras.size()), items);
            if (text.rfind("::", 0) == 0)
            {
                CLSID id;
                std::u16string braced(name.substr(2));
                if (FAILED(CLSIDFromString(reinterpret_cast<LPCOLESTR>(braced.c_str()), &id)))
                    return E_INVALIDARG;
                ItemBytes item = GuidItem(id);
                // A well-formed class id is not enough: it must also name something that exists
                // directly under the desktop.
                if (!ChildNode(node_, *reinterpret_cast<const SHITEMID*>(item.data())))
                    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
                items.push_back(std::move(item));
                return S_OK;
            }
            if (text[0] == '/')
                return ItemsForPath(text, items);
            return DesktopPath().empty() ? E_INVALIDARG : ItemsForRelativeName(DesktopPath(), text, items);
        case NodeKind::ThisPC:
            if (text[0] != '/')
                return E_INVALIDARG;
            if (HRESULT hr = ItemsForPath(text, items); FAILED(hr))
                return hr;
            // The desktop case above uses these items unchanged, so they count from the desktop.
            // Dropping the first one makes the list relative to this node.
            items.erase(items.begin());
            return S_OK;
        case NodeKind::Home:
        case NodeKind::Known:
        case NodeKind::Volume:
        case NodeKind::Folder:
            return ItemsForRelativeName(node_.path, text, items);
        default:
            return E_INVALIDARG;
        }
    }

    Node node_;
};

// The desktop's list for each special folder; lists of paths are parsed.
HRESULT SpecialList(int csidl, std::vector<ItemBytes>& items)
{
    // The flag bits are masked off only to choose the case; the full value goes on to
    // SHGetFolderPathW, so the flags still take effect there.
    switch (csidl & ~CSIDL_FLAG_MASK)
    {
    case CSIDL_DESKTOP:
        // The desktop is the root, so its list has no items. Success with an empty vector is
        // therefore a valid result.
        return S_OK;
    case CSIDL_DRIVES:
        items.push_back(GuidItem(CLSID_MyComputer));
        return S_OK;
    case CSIDL_NETWORK:
        items.push_back(GuidItem(CLSID_NetworkPlaces));
        return S_OK;
    case CSIDL_BITBUCKET:
        items.push_back(GuidItem(CLSID_RecycleBin));
        return S_OK;
    case CSIDL_CONTROLS:
        items.push_back(GuidItem(CLSID_ControlPanel));
        return S_OK;
    case CSIDL_PROFILE:
        items.push_back(GuidItem(CLSID_UsersFiles));
        return S_OK;
    default:
        break;
    }
    WCHAR path[MAX_PATH];
    HRESULT hr = SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    if (FAILED(hr))
        return hr;
    return ItemsForPath(Utf16ToPathBytes(U16View(path)), items);
}

struct KnownMap
{
    const GUID* id;
    int csidl;
};
// Known folders that have a CSIDL and take their list from SpecialList. SHGetKnownFolderIDList
// looks here first, so an entry in this table wins over one in KnownFolders.
const KnownMap kKnownFolders[] = {
    {&FOLDERID_Desktop, CSIDL_DESKTOP},
    {&FOLDERID_ComputerFolder, CSIDL_DRIVES},
    {&FOLDERID_NetworkFolder, CSIDL_NETWORK},
    {&FOLDERID_RecycleBinFolder, CSIDL_BITBUCKET},
    {&FOLDERID_ControlPanelFolder, CSIDL_CONTROLS},
    {&FOLDERID_Profile, CSIDL_PROFILE},
    {&FOLDERID_RoamingAppData, CSIDL_APPDATA},
    {&FOLDERID_LocalAppData, CSIDL_LOCAL_APPDATA},
};
} // namespace

HRESULT SHGetDesktopFolder(IShellFolder** folder)
{
    if (!folder)
        return E_INVALIDARG;
    *folder = new NamespaceFolder(Node{});
    return S_OK;
}

HRESULT SHParseDisplayName(LPCWSTR name, IBindCtx* bindContext, PIDLIST_ABSOLUTE* list, SFGAOF askFor,
                           SFGAOF* attributes)
{
    if (!list)
        return E_INVALIDARG;
    *list = nullptr;
    IShellFolder* desktop = nullptr;
    SHGetDesktopFolder(&desktop);
    // A copy is passed in, so the caller's attributes are written only when parsing succeeds.
    ULONG asked = askFor;
    HRESULT hr = desktop->ParseDisplayName(nullptr, bindContext, const_cast<LPWSTR>(name), nullptr, list,
                                           attributes ? &asked : nullptr);
    desktop->Release();
    if (SUCCEEDED(hr) && attributes)
        *attributes = asked;
    return hr;
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path)
{
    if (!path)
        return FALSE;
    // The buffer reads as an empty string on every failure after this point.
    path[0] = 0;
    std::optional<Node> node = list ? ResolveList(Node{}, list) : std::nullopt;
    if (!node)
        return FALSE;
    // The desktop's directory comes from DesktopPath instead of its node. Nodes without a path
    // fail below, and so do trash items, although they have one.
    std::string native = node->kind == NodeKind::Desktop ? DesktopPath() : node->path;
    if (native.empty() || node->kind == NodeKind::TrashItem)
        return FALSE;
    const std::u16string text = tvq::file::FromNative(native);
    // A path that does not fit the caller's buffer is an error, never cut.
    if (text.size() >= MAX_PATH)
        return FALSE;
    // At most 259 characters get here, which with the NUL just fill a buffer of MAX_PATH, 260.
    std::memcpy(path, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

HRESULT SHGetSpecialFolderLocation(HWND, int folder, PIDLIST_ABSOLUTE* list)
{
    if (!list)
        return E_INVALIDARG;
    *list = nullptr;
    std::vector<ItemBytes> items;
    HRESULT hr = SpecialList(folder, items);
    if (FAILED(hr))
        return hr;
    *list = MakeList(items);
    return *list ? S_OK : E_OUTOFMEMORY;
}

HRESULT SHGetKnownFolderIDList(REFKNOWNFOLDERID folder, DWORD, HANDLE, PIDLIST_ABSOLUTE* list)
{
    if (!list)
        return E_INVALIDARG;
    *list = nullptr;
    std::vector<ItemBytes> items;
    // Needed because an empty item vector cannot stand for "not found": it is the desktop's own
    // list.
    bool found = false;
    for (const KnownMap& k : kKnownFolders)
    {
        if (*k.id == folder)
        {
            if (HRESULT hr = SpecialList(k.csidl, items); FAILED(hr))
                return hr;
            found = true;
        }
    }
    if (!found)
    {
        for (const KnownFolder& k : KnownFolders())
        {
            if (k.id == folder)
            {
                // A list of two levels: This PC, then the known folder inside it.
                items = {GuidItem(CLSID_MyComputer), KnownItem(k.id)};
                found = true;
            }
        }
    }
    if (!found)
        return E_INVALIDARG;
    *list = MakeList(items);
    return *list ? S_OK : E_OUTOFMEMORY;
}

// Goes through the item list instead of looking up a path directly, so both functions agree on
// where a folder is. A folder with no path on disk gives E_FAIL.
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID folder, DWORD flags, HANDLE token, LPWSTR* path)
{
    if (!path)
        return E_INVALIDARG;
    *path = nullptr;
    PIDLIST_ABSOLUTE list = nullptr;
    HRESULT hr = SHGetKnownFolderIDList(folder, flags, token, &list);
    if (FAILED(hr))
        return hr;
    std::optional<Node> node = ResolveList(Node{}, list);
    // The node is a separate value, so the list can be freed before the node is used.
    ILFree(list);
    std::string native = !node ? std::string() : (node->kind == NodeKind::Desktop ? DesktopPath() : node->path);
    if (native.empty())
        return E_FAIL;
    return CopyToTaskMemory(tvq::file::FromNative(native), path);
}

HRESULT SHBindToParent(PCIDLIST_ABSOLUTE list, REFIID riid, void** folder, PCUITEMID_CHILD* last)
{
    if (!folder)
        return E_POINTER;
    *folder = nullptr;
    if (last)
        *last = nullptr;
    if (!list)
        return E_INVALIDARG;
    // Taken from the caller's list, not from the clone that is freed below. The returned pointer
    // is valid only while the caller keeps that list, and must not be freed on its own.
    PCUITEMID_CHILD lastItem = ILFindLastID(list);
    PIDLIST_RELATIVE parent = ILClone(list);
    if (!parent)
        return E_OUTOFMEMORY;
    ILRemoveLastID(parent);
    std::optional<Node> node = ResolveList(Node{}, parent);
    ILFree(parent);
    if (!node || !IsFolderKind(node->kind))
        return E_INVALIDARG;
    IShellFolder* shellFolder = new NamespaceFolder(std::move(*node));
    HRESULT hr = shellFolder->QueryInterface(riid, folder);
    // The new folder starts with one reference and QueryInterface adds the caller's. This drops
    // the first, which also destroys the folder when the interface was refused.
    shellFolder->Release();
    if (SUCCEEDED(hr) && last)
        *last = lastItem;
    return hr;
}

HRESULT StrRetToStrW(STRRET* text, PCUITEMID_CHILD item, LPWSTR* result)
{
    if (!text || !result)
        return E_INVALIDARG;
    *result = nullptr;
    std::u16string value;
    switch (text->uType)
    {
    case STRRET_WSTR:
        if (!text->pOleStr)
            return E_INVALIDARG;
        value = U16View(text->pOleStr);
        // Takes over the text and frees it. Clearing the pointer makes a second conversion of the
        // same STRRET fail cleanly instead of reading freed memory.
        CoTaskMemFree(text->pOleStr);
        text->pOleStr = nullptr;
        break;
    case STRRET_OFFSET:
    {
        if (!item)
            return E_INVALIDARG;
        USHORT count;
        std::memcpy(&count, item, 2);
        // The offset counts from the start of the item and must lie within its size. With a size
        // of 20 and an offset of 4, at most 16 bytes are read, even if no NUL is found.
        if (text->uOffset >= count)
            return E_INVALIDARG;
        const char* start = reinterpret_cast<const char*>(item) + text->uOffset;
        value = Utf8ToUtf16(std::string(start, strnlen(start, count - text->uOffset)));
        break;
    }
    case STRRET_CSTR:
        // The length is capped by the array, so text that fills it without a NUL is still read
        // within bounds.
        value = Utf8ToUtf16(std::string(text->cStr, strnlen(text->cStr, sizeof(text->cStr))));
        break;
    default:
        return E_INVALIDARG;
    }
    return CopyToTaskMemory(value, result);
}

// Cuts text that is too long instead of failing: a capacity of 10 keeps at most 9 characters and
// the NUL. As it calls StrRetToStrW, allocated text in the STRRET is used up here too.
HRESULT StrRetToBufW(STRRET* text, PCUITEMID_CHILD item, LPWSTR buffer, UINT capacity)
{
    if (!buffer || capacity == 0)
        return E_INVALIDARG;
    buffer[0] = 0;
    LPWSTR value = nullptr;
    HRESULT hr = StrRetToStrW(text, item, &value);
    if (FAILED(hr))
        return hr;
    const std::u16string_view v = U16View(value);
    const size_t n = std::min<size_t>(v.size(), capacity - 1);
    std::memcpy(buffer, v.data(), n * sizeof(WCHAR));
    buffer[n] = 0;
    CoTaskMemFree(value);
    return S_OK;
}
