#pragma once
// Shell item-ID lists: NItemIDList owns one list in the shell allocator, and the free functions
// measure, cut, join, compare and resolve raw lists through the desktop folder. A list is a run
// of items, each led by a 16-bit byte count that includes the count itself, ended by a 16-bit
// zero; a null pointer is an empty list, the terminator alone names the desktop.
//
// A count below 2 cannot hold its own count field: every walk ends at such an item as at the
// terminator, so a damaged list is read as the well-formed items before the damage and never
// makes a walk step in place. Lists whose block size is known (from outside the program) are
// checked against it with the bounded constructor.
#include "platform/shell/FileInfo.h"
#include "platform/shell/ShlObj.h"

#include <cstddef>

// The longest path (with its terminator) that the path constructor parses.
inline constexpr int kItemIDListPathBuffer = 264;

class NItemIDList
{
public:
    NItemIDList() = default;
    // Copies the list; null stays null. The caller keeps its own list.
    explicit NItemIDList(LPCITEMIDLIST list);
    // Copies a list held in a block of `available` bytes; empty when an item runs past the block
    // or the terminator does not come in time.
    NItemIDList(const void* bytes, size_t available);
    // Parses the path through the desktop folder. Throws std::runtime_error with the text
    // "Construct NItemIDList failed!" when the desktop folder cannot be had and "ParseDisplayName
    // failed!" when the path does not parse or does not fit the path buffer.
    explicit NItemIDList(const WCHAR* path);
    NItemIDList(const NItemIDList& other);
    NItemIDList& operator=(const NItemIDList& other);
    NItemIDList& operator=(LPCITEMIDLIST list);
    virtual ~NItemIDList();

    // Replaces the own list by a copy of the other's (empty for an empty other).
    NItemIDList& Assign(const NItemIDList& other);
    bool Assign(LPCITEMIDLIST list);
    // Takes ownership of a CoTaskMemAlloc block without copying it.
    void Attach(LPITEMIDLIST list);
    // The caller becomes the owner of the list; the object is empty afterwards.
    LPITEMIDLIST Detach();
    LPCITEMIDLIST GetList() const { return m_list; }
    bool IsEmpty() const { return m_list == nullptr; }

    // The own items followed by the other's; an empty other leaves the list as it is. The list
    // becomes empty when the joined block cannot be allocated.
    void Append(const NItemIDList& other);
    NItemIDList operator+(const NItemIDList& other) const;

    // The first `count` items (all for a negative count or one past the end, empty for 0).
    NItemIDList GetFirstItems(int count) const;
    // The item at the 0-based index alone; empty when the index is out of range.
    NItemIDList GetItem(int index) const;
    // The last item alone when the list has at least two items, otherwise empty.
    NItemIDList GetLastItem() const;

    // The desktop folder's CompareIDs with column 0; two empty objects are equal, an empty one
    // equals no list.
    bool IsEqual(const NItemIDList& other) const;
    // The file-system path into a buffer of MAX_PATH units; false for items without one.
    bool GetPath(WCHAR* buffer) const;
    // The last item's display name into a buffer of MAX_PATH units; 1 on success, else 0.
    int GetDisplayName(WCHAR* buffer, SHGDNF flags) const;
    // The last item's info tip, cut to `capacity` units with the terminator; the buffer is
    // emptied once the parent folder is bound.
    void GetInfoTip(WCHAR* buffer, int capacity) const;
    // SHGetFileInfoW of the list (the caller includes SHGFI_PIDL in the flags): its icon index.
    int GetIconIndex(UINT flags) const;

private:
    void Replace(LPITEMIDLIST list);

    LPITEMIDLIST m_list = nullptr;
};

// Number of items; 0 for null.
int CountPidlItems(LPCITEMIDLIST list);
// Sum of the item counts + 2; 0 for null.
UINT GetPidlSize(LPCITEMIDLIST list);
// Bytes of the first n items when n is below the item count, else the whole size with the
// terminator; 0 for null.
UINT GetPidlPrefixSize(LPCITEMIDLIST list, int n);
// The item that follows (its address + its count).
LPCITEMIDLIST NextPidlItem(LPCITEMIDLIST item);
// Zero-filled shell-allocator memory; null on failure.
LPITEMIDLIST AllocPidl(UINT bytes);
// Frees the list and sets the pointer null.
void FreePidl(LPITEMIDLIST* list);
// Exact copy; null for null or on failure.
LPITEMIDLIST CopyPidl(LPCITEMIDLIST list);
// The first n items and a terminator (the whole list when n is negative or not below the count);
// null for n = 0.
LPITEMIDLIST CopyPidlPrefix(LPCITEMIDLIST list, int n);
// The item at the index and a terminator; null when the index is out of range.
LPITEMIDLIST CopyPidlItem(LPCITEMIDLIST list, int index);
// The first's items, then the second's, then a terminator; a null list adds no items; null when
// both are null or on failure.
LPITEMIDLIST ConcatPidls(LPCITEMIDLIST first, LPCITEMIDLIST second);
// The folder's (or the desktop's) CompareIDs; the low 16 bits of its answer (0 = equal), 0 when
// no folder can be had.
int ComparePidls(LPCITEMIDLIST first, LPCITEMIDLIST second, IShellFolder* folder, LPARAM parameter);
// The folder holding the list's last item (the desktop for lists of fewer than two items) and a
// copy of that item (none for an empty list). The caller releases and frees both.
HRESULT BindToParent(LPCITEMIDLIST list, IShellFolder** folder, LPITEMIDLIST* lastItem);
// The folder's name of the item into a buffer of MAX_PATH units, SHGetFileInfoW's when the folder
// has none; 1 on success, 0 when no name is had or it does not fit.
int GetItemDisplayName(IShellFolder* folder, LPCITEMIDLIST item, SHGDNF flags, WCHAR* buffer);
// The text of a STRRET (a wide text is freed) into a buffer of MAX_PATH units; 1 on success, 0
// when it is malformed or does not fit.
int StrRetToText(STRRET* text, LPCITEMIDLIST item, WCHAR* buffer);
// The item's parsing name in the folder parsed again by the desktop: a new absolute list or null.
LPITEMIDLIST GetAbsolutePidl(IShellFolder* folder, LPCITEMIDLIST item);
// The item's info tip, cut to `capacity` units with the terminator; 1 on success, else 0.
int GetItemInfoTip(IShellFolder* folder, LPCITEMIDLIST item, WCHAR* buffer, int capacity);
// The parent's GetUIObjectOf for the last item; E_FAIL when no folder or item was found.
HRESULT GetItemUIObject(REFIID riid, void** object, LPCITEMIDLIST list, HWND window);
// The desktop folder's ParseDisplayName; E_FAIL without a desktop folder.
HRESULT ParseName(const WCHAR* name, LPITEMIDLIST* list);
// The folder's ParseDisplayName; E_FAIL for a null folder.
HRESULT ParseNameInFolder(const WCHAR* name, LPITEMIDLIST* list, IShellFolder* folder);
// SHGetFileInfoW of a path: its icon index.
int GetFileIconIndex(const WCHAR* path, UINT flags);
