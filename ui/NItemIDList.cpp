/*
 * Measures, copies, joins and compares shell item ID lists, and asks the shell for names, tips and
 * icons of their items. A list is a run of items, each led by a 16-bit count that includes itself,
 * and ends with a zero count. Walk measures such runs and JoinItems builds new blocks from them;
 * the copying functions and NItemIDList rest on these two. Blocks live in CoTaskMemAlloc memory:
 * the free functions leave them to the caller, while NItemIDList owns its block and frees it.
 * Questions about an item go through BindToParent, which finds the folder that holds it.
 */
#include "ui/NItemIDList.h"

#include "platform/kernel/Utf.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{
struct Releaser
{
    void operator()(IUnknown* object) const { object->Release(); }
};
using FolderRef = std::unique_ptr<IShellFolder, Releaser>;

struct PidlDeleter
{
    void operator()(ITEMIDLIST* list) const { CoTaskMemFree(list); }
};
using PidlRef = std::unique_ptr<ITEMIDLIST, PidlDeleter>;

FolderRef Desktop()
{
    IShellFolder* desktop = nullptr;
    if (FAILED(SHGetDesktopFolder(&desktop)))
        return nullptr;
    return FolderRef(desktop);
}

const BYTE* Bytes(LPCITEMIDLIST list)
{
    return reinterpret_cast<const BYTE*>(list);
}

// Copied with memcpy because counts may be odd, which puts the next item at an unaligned address.
USHORT CountAt(const BYTE* at)
{
    USHORT count;
    std::memcpy(&count, at, 2);
    return count;
}

struct Span
{
    size_t bytes = 0;
    int items = 0;
};

// The first `limit` items (all for a negative limit). A count below 2 ends the walk as the
// terminator does: such an item cannot hold its own count field.
Span Walk(LPCITEMIDLIST list, int limit)
{
    Span span;
    if (!list)
        return span;
    const BYTE* at = Bytes(list);
    // For items of 20 and 30 bytes the result is 50 bytes and 2 items, or 20 and 1 with a limit of
    // 1; the terminator is not counted. No length is passed in, so the list must be properly
    // ended.
    while (limit < 0 || span.items < limit)
    {
        const USHORT count = CountAt(at + span.bytes);
        if (count < 2)
            break;
        span.bytes += count;
        ++span.items;
    }
    return span;
}

// A new block of the given item bytes followed by a terminator.
LPITEMIDLIST JoinItems(const BYTE* first, size_t firstBytes, const BYTE* second, size_t secondBytes)
{
    // Two bytes more for the terminator: 50 and 12 item bytes give a block of 64 with zeros at 62
    // and 63.
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(firstBytes + secondBytes + 2));
    if (!block)
        return nullptr;
    if (firstBytes)
        std::memcpy(block, first, firstBytes);
    if (secondBytes)
        std::memcpy(block + firstBytes, second, secondBytes);
    block[firstBytes + secondBytes] = 0;
    block[firstBytes + secondBytes + 1] = 0;
    return reinterpret_cast<LPITEMIDLIST>(block);
}

LPITEMIDLIST CopyItems(const BYTE* items, size_t bytes)
{
    return JoinItems(items, bytes, nullptr, 0);
}

// The folder's ParseDisplayName of a text it may not change.
HRESULT ParseWith(IShellFolder* folder, const WCHAR* name, LPITEMIDLIST* list)
{
    std::u16string text(U16View(name));
    ULONG eaten = 0;
    return folder->ParseDisplayName(nullptr, nullptr, text.data(), &eaten, list, nullptr);
}

// The parent folder of the list's last item and that item; for a list without items the desktop
// and the list itself (the desktop's own name).
struct Parent
{
    FolderRef folder;
    PidlRef item;
    LPCITEMIDLIST child = nullptr;
};

bool BindParent(LPCITEMIDLIST list, Parent& parent)
{
    IShellFolder* folder = nullptr;
    LPITEMIDLIST last = nullptr;
    if (!list || FAILED(BindToParent(list, &folder, &last)) || !folder)
        return false;
    parent.folder.reset(folder);
    parent.item.reset(last);
    // Borrowed: it points at parent.item or at the caller's list, so both must outlive its use.
    // BindToParent gives no last item for a list without items.
    parent.child = last ? last : list;
    return true;
}

void CopyCut(const char16_t* text, WCHAR* buffer, size_t capacity)
{
    const std::u16string_view view = U16View(text);
    // Capacity counts characters and must be at least 1, or the subtraction wraps. With 8, a text
    // of 10 is cut to 7 and the null goes to index 7.
    const size_t n = std::min(view.size(), capacity - 1);
    std::memcpy(buffer, view.data(), n * sizeof(WCHAR));
    buffer[n] = 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Free functions on raw lists

int CountPidlItems(LPCITEMIDLIST list)
{
    return Walk(list, -1).items;
}

UINT GetPidlSize(LPCITEMIDLIST list)
{
    return list ? static_cast<UINT>(Walk(list, -1).bytes + 2) : 0;
}

UINT GetPidlPrefixSize(LPCITEMIDLIST list, int n)
{
    if (!list)
        return 0;
    // A real prefix is measured without a terminator, the whole list with one: for items of 20 and
    // 30 bytes, n = 1 gives 20, but n = 2 or a negative n gives 52.
    if (n >= 0 && n < CountPidlItems(list))
        return static_cast<UINT>(Walk(list, n).bytes);
    return GetPidlSize(list);
}

LPCITEMIDLIST NextPidlItem(LPCITEMIDLIST item)
{
    // Nothing follows the terminator or an item too short for its count.
    if (!item || CountAt(Bytes(item)) < 2)
        return nullptr;
    // After the last item this points at the terminator, not null; null comes from the next call.
    return reinterpret_cast<LPCITEMIDLIST>(Bytes(item) + CountAt(Bytes(item)));
}

LPITEMIDLIST AllocPidl(UINT bytes)
{
    void* block = CoTaskMemAlloc(bytes);
    if (block)
        std::memset(block, 0, bytes);
    return static_cast<LPITEMIDLIST>(block);
}

void FreePidl(LPITEMIDLIST* list)
{
    if (!list)
        return;
    CoTaskMemFree(*list);
    *list = nullptr;
}

LPITEMIDLIST CopyPidl(LPCITEMIDLIST list)
{
    return list ? CopyItems(Bytes(list), Walk(list, -1).bytes) : nullptr;
}

// Zero items give null, not an empty list; a negative n or one past the end copies the whole list.
LPITEMIDLIST CopyPidlPrefix(LPCITEMIDLIST list, int n)
{
    if (!list || n == 0)
        return nullptr;
    return CopyItems(Bytes(list), Walk(list, n < 0 ? -1 : n).bytes);
}

LPITEMIDLIST CopyPidlItem(LPCITEMIDLIST list, int index)
{
    if (!list || index < 0)
        return nullptr;
    const Span before = Walk(list, index);
    // With two items, index 3 stops here because the walk ended after 2. Index 2 passes and lands
    // on the terminator, whose count of 0 gives null below.
    if (before.items < index)
        return nullptr;
    const BYTE* item = Bytes(list) + before.bytes;
    const USHORT count = CountAt(item);
    return count < 2 ? nullptr : CopyItems(item, count);
}

LPITEMIDLIST ConcatPidls(LPCITEMIDLIST first, LPCITEMIDLIST second)
{
    if (!first && !second)
        return nullptr;
    return JoinItems(Bytes(first), Walk(first, -1).bytes, Bytes(second), Walk(second, -1).bytes);
}

int ComparePidls(LPCITEMIDLIST first, LPCITEMIDLIST second, IShellFolder* folder, LPARAM parameter)
{
    // Declared outside the block so that the desktop folder lives until CompareIDs has run.
    FolderRef desktop;
    if (!folder)
    {
        desktop = Desktop();
        folder = desktop.get();
        if (!folder)
            return 0;
    }
    const HRESULT hr = folder->CompareIDs(parameter, first, second);
    // The order sits in the low 16 bits as a signed number, so the cast through short restores the
    // sign: 0xFFFF becomes -1.
    return static_cast<short>(static_cast<USHORT>(hr & 0xFFFF));
}

// Binds to the list without its last item: for three items the desktop binds to the first two and
// lastItem gets a copy of the third. Once the arguments pass, a failure leaves both outputs null;
// on success the caller releases the folder and frees the item.
HRESULT BindToParent(LPCITEMIDLIST list, IShellFolder** folder, LPITEMIDLIST* lastItem)
{
    if (!folder || !lastItem)
        return E_INVALIDARG;
    *folder = nullptr;
    *lastItem = nullptr;
    FolderRef desktop = Desktop();
    if (!desktop)
        return E_FAIL;
    const int count = CountPidlItems(list);
    // The desktop is the parent of a single item. A list without items, or null, succeeds as well,
    // with lastItem left null.
    if (count < 2)
    {
        if (count == 1)
        {
            *lastItem = CopyPidlItem(list, 0);
            if (!*lastItem)
                return E_OUTOFMEMORY;
        }
        *folder = desktop.release();
        return S_OK;
    }
    PidlRef prefix(CopyPidlPrefix(list, count - 1));
    if (!prefix)
        return E_OUTOFMEMORY;
    IShellFolder* parent = nullptr;
    HRESULT hr = desktop->BindToObject(prefix.get(), nullptr, IID_IShellFolder, reinterpret_cast<void**>(&parent));
    if (FAILED(hr) || !parent)
        return FAILED(hr) ? hr : E_FAIL;
    FolderRef parentRef(parent);
    *lastItem = CopyPidlItem(list, count - 1);
    if (!*lastItem)
        return E_OUTOFMEMORY;
    *folder = parentRef.release();
    return S_OK;
}

// The buffer must hold MAX_PATH characters. StrRetToStrW allocates the string, which is freed here
// whether it fits or not; 259 characters still fit beside the null, 260 do not.
int StrRetToText(STRRET* text, LPCITEMIDLIST item, WCHAR* buffer)
{
    if (!text || !buffer)
        return 0;
    buffer[0] = 0;
    LPWSTR value = nullptr;
    if (FAILED(StrRetToStrW(text, item, &value)) || !value)
        return 0;
    const std::u16string_view view = U16View(value);
    // A name is refused rather than cut: a cut parsing name would name another item.
    const bool fits = view.size() < MAX_PATH;
    if (fits)
        CopyCut(value, buffer, MAX_PATH);
    CoTaskMemFree(value);
    return fits ? 1 : 0;
}

int GetItemDisplayName(IShellFolder* folder, LPCITEMIDLIST item, SHGDNF flags, WCHAR* buffer)
{
    if (!folder || !buffer)
        return 0;
    buffer[0] = 0;
    STRRET text{};
    // When the folder answers, that result is final, even a refusal for length; the fallback below
    // serves folders that give no name.
    if (SUCCEEDED(folder->GetDisplayNameOf(item, flags, &text)))
        return StrRetToText(&text, item, buffer);
    if (!item)
        return 0;
    SHFILEINFOW info{};
    if (!SHGetFileInfoW(reinterpret_cast<LPCWSTR>(item), 0, &info, sizeof(info), SHGFI_DISPLAYNAME | SHGFI_PIDL))
        return 0;
    info.szDisplayName[MAX_PATH - 1] = 0;
    CopyCut(info.szDisplayName, buffer, MAX_PATH);
    return 1;
}

// Goes by way of the name: the folder's parsing name is parsed again from the desktop, so an item
// whose name cannot be parsed or reaches MAX_PATH gives null. The caller frees the list.
LPITEMIDLIST GetAbsolutePidl(IShellFolder* folder, LPCITEMIDLIST item)
{
    if (!folder || !item)
        return nullptr;
    WCHAR name[MAX_PATH];
    STRRET text{};
    if (FAILED(folder->GetDisplayNameOf(item, SHGDN_FORPARSING, &text)) || !StrRetToText(&text, item, name))
        return nullptr;
    LPITEMIDLIST list = nullptr;
    if (FAILED(ParseName(name, &list)))
        return nullptr;
    return list;
}

int GetItemInfoTip(IShellFolder* folder, LPCITEMIDLIST item, WCHAR* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    buffer[0] = 0;
    if (!folder || !item)
        return 0;
    IQueryInfo* info = nullptr;
    if (FAILED(folder->GetUIObjectOf(nullptr, 1, &item, IID_IQueryInfo, nullptr, reinterpret_cast<void**>(&info))) ||
        !info)
        return 0;
    LPWSTR tip = nullptr;
    const HRESULT hr = info->GetInfoTip(QITIPF_DEFAULT, &tip);
    info->Release();
    if (FAILED(hr) || !tip)
        return 0;
    // A tip that is too long is cut, unlike the names in StrRetToText, which are refused.
    CopyCut(tip, buffer, static_cast<size_t>(capacity));
    CoTaskMemFree(tip);
    return 1;
}

HRESULT GetItemUIObject(REFIID riid, void** object, LPCITEMIDLIST list, HWND window)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IShellFolder* folder = nullptr;
    LPITEMIDLIST last = nullptr;
    if (FAILED(BindToParent(list, &folder, &last)) || !folder)
        return E_FAIL;
    FolderRef folderRef(folder);
    PidlRef lastRef(last);
    if (!last)
        return E_FAIL;
    LPCITEMIDLIST item = last;
    return folder->GetUIObjectOf(window, 1, &item, riid, nullptr, object);
}

HRESULT ParseName(const WCHAR* name, LPITEMIDLIST* list)
{
    if (!list)
        return E_POINTER;
    *list = nullptr;
    FolderRef desktop = Desktop();
    if (!desktop)
        return E_FAIL;
    if (!name)
        return E_INVALIDARG;
    return ParseWith(desktop.get(), name, list);
}

HRESULT ParseNameInFolder(const WCHAR* name, LPITEMIDLIST* list, IShellFolder* folder)
{
    if (!list)
        return E_POINTER;
    *list = nullptr;
    if (!folder)
        return E_FAIL;
    if (!name)
        return E_INVALIDARG;
    return ParseWith(folder, name, list);
}

// With SHGFI_PIDL in the flags the path pointer is read as an item list, which GetIconIndex relies
// on. The zeroed structure leaves 0 as the answer when nothing is filled in.
int GetFileIconIndex(const WCHAR* path, UINT flags)
{
    SHFILEINFOW info{};
    SHGetFileInfoW(path, 0, &info, sizeof(info), flags);
    // Only the index is answered; an icon the flags asked for would otherwise be lost.
    if (info.hIcon)
        DestroyIcon(info.hIcon);
    return info.iIcon;
}

// ---------------------------------------------------------------------------------------------
// NItemIDList

NItemIDList::NItemIDList(LPCITEMIDLIST list) : m_list(CopyPidl(list))
{
}

NItemIDList::NItemIDList(const void* bytes, size_t available)
{
    const UINT size = tvq::shell::BoundedItemIdListSize(bytes, available);
    // The size includes the terminator; CopyItems writes its own, so 2 bytes are taken off.
    if (size >= 2)
        m_list = CopyItems(static_cast<const BYTE*>(bytes), size - 2);
}

NItemIDList::NItemIDList(const WCHAR* path)
{
    FolderRef desktop = Desktop();
    if (!desktop)
        throw std::runtime_error("Construct NItemIDList failed!");
    // The path is parsed from a buffer of its own, and a path that does not fit is refused.
    WCHAR buffer[kItemIDListPathBuffer];
    const std::u16string_view view = path ? U16View(path) : std::u16string_view();
    if (!path || view.size() >= static_cast<size_t>(kItemIDListPathBuffer))
        throw std::runtime_error("ParseDisplayName failed!");
    std::memcpy(buffer, view.data(), view.size() * sizeof(WCHAR));
    buffer[view.size()] = 0;
    ULONG eaten = 0;
    if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, buffer, &eaten, &m_list, nullptr)) || !m_list)
    {
        // The destructor does not run for an object whose constructor throws, so the list is freed
        // here.
        CoTaskMemFree(m_list);
        m_list = nullptr;
        throw std::runtime_error("ParseDisplayName failed!");
    }
}

NItemIDList::NItemIDList(const NItemIDList& other) : m_list(CopyPidl(other.m_list))
{
}

NItemIDList& NItemIDList::operator=(const NItemIDList& other)
{
    return Assign(other);
}

NItemIDList& NItemIDList::operator=(LPCITEMIDLIST list)
{
    Assign(list);
    return *this;
}

NItemIDList::~NItemIDList()
{
    CoTaskMemFree(m_list);
}

// Takes ownership of the new list and frees the old block at once. A list built from m_list must
// be complete before the call, as in Append, where the argument is evaluated first.
void NItemIDList::Replace(LPITEMIDLIST list)
{
    CoTaskMemFree(m_list);
    m_list = list;
}

NItemIDList& NItemIDList::Assign(const NItemIDList& other)
{
    // Copied before the own block goes, so that assigning an object to itself keeps its list.
    Replace(CopyPidl(other.m_list));
    return *this;
}

bool NItemIDList::Assign(LPCITEMIDLIST list)
{
    Replace(CopyPidl(list));
    // Null clears the object and counts as success; false means that the copy failed.
    return !list || m_list;
}

void NItemIDList::Attach(LPITEMIDLIST list)
{
    // Attaching the block already held must not free it.
    if (list != m_list)
        Replace(list);
}

// Ownership passes to the caller, who frees the list with FreePidl or CoTaskMemFree.
LPITEMIDLIST NItemIDList::Detach()
{
    LPITEMIDLIST list = m_list;
    m_list = nullptr;
    return list;
}

void NItemIDList::Append(const NItemIDList& other)
{
    if (!other.m_list)
        return;
    Replace(ConcatPidls(m_list, other.m_list));
}

NItemIDList NItemIDList::operator+(const NItemIDList& other) const
{
    NItemIDList joined;
    joined.m_list = ConcatPidls(m_list, other.m_list);
    return joined;
}

NItemIDList NItemIDList::GetFirstItems(int count) const
{
    NItemIDList first;
    first.m_list = CopyPidlPrefix(m_list, count);
    return first;
}

NItemIDList NItemIDList::GetItem(int index) const
{
    NItemIDList item;
    item.m_list = CopyPidlItem(m_list, index);
    return item;
}

NItemIDList NItemIDList::GetLastItem() const
{
    NItemIDList last;
    const int count = CountPidlItems(m_list);
    // A list of one item gives an empty result here; GetItem(0) returns that item.
    if (count >= 2)
        last.m_list = CopyPidlItem(m_list, count - 1);
    return last;
}

bool NItemIDList::IsEqual(const NItemIDList& other) const
{
    // If either list is missing, the two are equal when both are null.
    if (!m_list || !other.m_list)
        return m_list == other.m_list;
    FolderRef desktop = Desktop();
    // The whole HRESULT is compared with 0, so a failed comparison counts as unequal.
    return desktop && desktop->CompareIDs(0, m_list, other.m_list) == 0;
}

bool NItemIDList::GetPath(WCHAR* buffer) const
{
    if (!buffer)
        return false;
    buffer[0] = 0;
    return m_list && SHGetPathFromIDListW(m_list, buffer) == 1;
}

int NItemIDList::GetDisplayName(WCHAR* buffer, SHGDNF flags) const
{
    if (!buffer)
        return 0;
    buffer[0] = 0;
    Parent parent;
    if (!BindParent(m_list, parent))
        return 0;
    return GetItemDisplayName(parent.folder.get(), parent.child, flags, buffer);
}

void NItemIDList::GetInfoTip(WCHAR* buffer, int capacity) const
{
    if (!buffer || capacity <= 0)
        return;
    // Lists of one item are asked of the desktop, as their display names are.
    Parent parent;
    if (!BindParent(m_list, parent))
        return;
    buffer[0] = 0;
    GetItemInfoTip(parent.folder.get(), parent.child, buffer, capacity);
}

// The list goes in place of a path, so the flags must include SHGFI_PIDL.
int NItemIDList::GetIconIndex(UINT flags) const
{
    return GetFileIconIndex(reinterpret_cast<LPCWSTR>(m_list), flags);
}
