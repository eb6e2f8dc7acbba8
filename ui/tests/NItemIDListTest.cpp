/*
 * Tests item ID lists on three levels: free functions on raw bytes, the owning NItemIDList object,
 * and the shell namespace with real files. Lists built by MakeList are compared byte for byte
 * through BytesOf and Take, so the expected sizes follow from the payloads. The namespace tests
 * create a small folder tree, turn its paths into lists and check names, tips, parents and order.
 * Lists returned by the free functions belong to the caller, who frees them or hands them to an
 * object with Attach.
 */
#include "ui/NItemIDList.h"

#include "platform/kernel/Utf.h"
#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

using namespace tvqtest;

namespace
{
using Bytes = std::vector<BYTE>;

// A list of items with the given payloads, each led by its count, and the terminator.
Bytes MakeList(const std::vector<Bytes>& payloads)
{
    Bytes list;
    for (const Bytes& p : payloads)
    {
        // The count includes its own two bytes: the payload "bb" gives 4 and is stored as 4, 0,
        // 'b', 'b'.
        const USHORT count = static_cast<USHORT>(p.size() + 2);
        // Low byte first, as a USHORT lies in memory on Windows.
        list.push_back(static_cast<BYTE>(count & 0xFF));
        list.push_back(static_cast<BYTE>(count >> 8));
        list.insert(list.end(), p.begin(), p.end());
    }
    // A count of zero ends the list. Without payloads these two bytes are the whole list, which is
    // how the desktop is written.
    list.push_back(0);
    list.push_back(0);
    return list;
}

// Only a view of the vector's bytes, which must outlive it. A temporary passed straight into a
// call lasts until the end of that full expression, long enough for a callee that copies.
LPCITEMIDLIST AsList(const Bytes& bytes)
{
    return reinterpret_cast<LPCITEMIDLIST>(bytes.data());
}

Bytes BytesOf(LPCITEMIDLIST list)
{
    // Null gives no bytes at all, unlike the desktop's list, which gives its two zero bytes.
    if (!list)
        return {};
    const auto* at = reinterpret_cast<const BYTE*>(list);
    return Bytes(at, at + GetPidlSize(list));
}

// Takes over a list that a function returned: copies its bytes, then frees it. A null list comes
// back as an empty vector.
Bytes Take(LPITEMIDLIST list)
{
    Bytes bytes = BytesOf(list);
    FreePidl(&list);
    return bytes;
}

// Payloads of 1, 2 and 3 bytes make items of 3, 4 and 5 bytes, so a wrong offset or a swapped item
// shows in the numbers.
const Bytes kA{'a'}, kB{'b', 'b'}, kC{'c', 'c', 'c'};

TEST(ItemIdListBytes, SizesCountsAndPrefixes)
{
    const Bytes three = MakeList({kA, kB, kC});
    const Bytes desktop = MakeList({});
    EXPECT_EQ(CountPidlItems(AsList(three)), 3);
    EXPECT_EQ(GetPidlSize(AsList(three)), 3u + 4u + 5u + 2u);
    // The desktop and a null list both count 0 items; only the size, 2 against 0, tells them
    // apart.
    EXPECT_EQ(CountPidlItems(AsList(desktop)), 0);
    EXPECT_EQ(GetPidlSize(AsList(desktop)), 2u);
    EXPECT_EQ(CountPidlItems(nullptr), 0);
    EXPECT_EQ(GetPidlSize(nullptr), 0u);

    // For n = 2 the size is 3 + 4 = 7, without a terminator. For n = 3 it is 14 and not 12,
    // because the whole list includes its terminator.
    struct Case
    {
        int n;
        UINT size;
    };
    // Below the count: the items alone; at or past it (or negative): the whole list.
    for (const Case c : {Case{0, 0}, Case{1, 3}, Case{2, 7}, Case{3, 14}, Case{9, 14}, Case{-1, 14}})
        EXPECT_EQ(GetPidlPrefixSize(AsList(three), c.n), c.size) << c.n;
    EXPECT_EQ(GetPidlPrefixSize(nullptr, 1), 0u);

    // The result points into the same block: the second item starts at byte 3, the third at 3 + 4
    // = 7.
    LPCITEMIDLIST second = NextPidlItem(AsList(three));
    EXPECT_EQ(reinterpret_cast<const BYTE*>(second), three.data() + 3);
    EXPECT_EQ(reinterpret_cast<const BYTE*>(NextPidlItem(second)), three.data() + 7);
    // At the end the answer is null, not a pointer to the terminator, so a walk can stop on null.
    EXPECT_EQ(NextPidlItem(AsList(desktop)), nullptr);
}

TEST(ItemIdListBytes, CopiesCutsAndJoins)
{
    const Bytes three = MakeList({kA, kB, kC});
    EXPECT_EQ(Take(CopyPidl(AsList(three))), three);
    EXPECT_EQ(CopyPidl(nullptr), nullptr);

    struct PrefixCase
    {
        int n;
        Bytes expected;
    };
    // A copied prefix gets a terminator of its own: the copy for n = 1 has 5 bytes, although
    // GetPidlPrefixSize gives 3.
    const PrefixCase prefixes[] = {
        {1, MakeList({kA})}, {2, MakeList({kA, kB})}, {3, three}, {7, three}, {-1, three},
    };
    for (const PrefixCase& c : prefixes)
        EXPECT_EQ(Take(CopyPidlPrefix(AsList(three), c.n)), c.expected) << c.n;
    // No items means no list at all, not the two-byte list of the desktop.
    EXPECT_EQ(CopyPidlPrefix(AsList(three), 0), nullptr);

    EXPECT_EQ(Take(CopyPidlItem(AsList(three), 0)), MakeList({kA}));
    EXPECT_EQ(Take(CopyPidlItem(AsList(three), 2)), MakeList({kC}));
    // Index 3 is one past the last item. A negative index names no item, whereas a negative prefix
    // length means the whole list.
    for (int index : {-1, 3, 100})
        EXPECT_EQ(CopyPidlItem(AsList(three), index), nullptr) << index;
    EXPECT_EQ(CopyPidlItem(AsList(MakeList({})), 0), nullptr);
    EXPECT_EQ(CopyPidlItem(nullptr, 0), nullptr);

    // The first list loses its terminator when joined: 5 + 11 - 2 = 14 bytes.
    EXPECT_EQ(Take(ConcatPidls(AsList(MakeList({kA})), AsList(MakeList({kB, kC})))), three);
    EXPECT_EQ(Take(ConcatPidls(AsList(MakeList({})), AsList(three))), three);
    EXPECT_EQ(Take(ConcatPidls(nullptr, AsList(three))), three);
    EXPECT_EQ(Take(ConcatPidls(AsList(three), nullptr)), three);
    EXPECT_EQ(ConcatPidls(nullptr, nullptr), nullptr);

    // Zeroed memory already reads as a list without items, so a block that is only partly filled
    // still ends properly.
    LPITEMIDLIST zeroed = AllocPidl(6);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(Bytes(reinterpret_cast<BYTE*>(zeroed), reinterpret_cast<BYTE*>(zeroed) + 6), Bytes(6, 0));
    // FreePidl takes the address of the pointer so that it can set it to null, which keeps a freed
    // list from being used again.
    FreePidl(&zeroed);
    EXPECT_EQ(zeroed, nullptr);
    FreePidl(nullptr);
}

TEST(ItemIdListObject, ValueOperations)
{
    const Bytes three = MakeList({kA, kB, kC});
    const Bytes desktopBytes = MakeList({});

    NItemIDList empty;
    EXPECT_TRUE(empty.IsEmpty());
    // The cast selects the constructor for lists; a bare nullptr would fit the one for paths as
    // well.
    EXPECT_TRUE(NItemIDList(static_cast<LPCITEMIDLIST>(nullptr)).IsEmpty());

    // The desktop's list has size 2; a child appended to it is that child and a terminator.
    NItemIDList desktop(AsList(desktopBytes));
    EXPECT_EQ(GetPidlSize(desktop.GetList()), 2u);
    NItemIDList child(AsList(MakeList({kB})));
    desktop.Append(child);
    EXPECT_EQ(BytesOf(desktop.GetList()), MakeList({kB}));

    // Appending an empty list changes nothing.
    NItemIDList list(AsList(three));
    // The pointer is kept to show that the block itself stays, not merely that its bytes are
    // equal.
    const LPCITEMIDLIST before = list.GetList();
    list.Append(empty);
    EXPECT_EQ(list.GetList(), before);
    EXPECT_EQ(BytesOf(list.GetList()), three);
    // An object may be appended to itself.
    NItemIDList twice(AsList(MakeList({kA})));
    // The object is both source and target here, so its old block must last until the joined one
    // has been built.
    twice.Append(twice);
    EXPECT_EQ(BytesOf(twice.GetList()), MakeList({kA, kA}));

    EXPECT_EQ(BytesOf((NItemIDList(AsList(MakeList({kA}))) + NItemIDList(AsList(MakeList({kB, kC})))).GetList()),
              three);
    EXPECT_TRUE((empty + empty).IsEmpty());

    // Same rules as CopyPidlPrefix: a negative or too large count gives the whole list, and zero
    // gives an empty object.
    EXPECT_EQ(BytesOf(list.GetFirstItems(2).GetList()), MakeList({kA, kB}));
    EXPECT_EQ(BytesOf(list.GetFirstItems(-1).GetList()), three);
    EXPECT_EQ(BytesOf(list.GetFirstItems(4).GetList()), three);
    EXPECT_TRUE(list.GetFirstItems(0).IsEmpty());
    EXPECT_EQ(BytesOf(list.GetItem(1).GetList()), MakeList({kB}));
    EXPECT_TRUE(list.GetItem(3).IsEmpty());
    EXPECT_TRUE(list.GetItem(-1).IsEmpty());
    EXPECT_EQ(BytesOf(list.GetLastItem().GetList()), MakeList({kC}));
    // A list with a single item has no last item in this sense: the result is empty and not that
    // item.
    EXPECT_TRUE(child.GetLastItem().IsEmpty());
    EXPECT_TRUE(empty.GetLastItem().IsEmpty());

    // Copies are blocks of their own.
    NItemIDList copy(list);
    EXPECT_NE(copy.GetList(), list.GetList());
    EXPECT_EQ(BytesOf(copy.GetList()), three);
    NItemIDList& same = copy;
    // Self-assignment through a reference. Freeing the old list before copying the new one would
    // lose the content.
    copy = same;
    EXPECT_EQ(BytesOf(copy.GetList()), three);
    copy.Assign(copy);
    EXPECT_EQ(BytesOf(copy.GetList()), three);
    // The same hazard by way of the raw pointer: the source is the very block the object is about
    // to replace.
    EXPECT_TRUE(copy.Assign(copy.GetList()));
    EXPECT_EQ(BytesOf(copy.GetList()), three);
    copy.Assign(empty);
    EXPECT_TRUE(copy.IsEmpty());
    copy = AsList(desktopBytes);
    EXPECT_EQ(GetPidlSize(copy.GetList()), 2u);

    // Detach hands the block to the caller and leaves the object empty. Attach takes it back
    // without copying, as the equal pointer shows.
    LPITEMIDLIST owned = list.Detach();
    EXPECT_TRUE(list.IsEmpty());
    list.Attach(owned);
    EXPECT_EQ(list.GetList(), owned);
    // Attaching the block already held must not free it, or the object would be left with a dead
    // pointer.
    list.Attach(owned);
    EXPECT_EQ(BytesOf(list.GetList()), three);
}

TEST(ItemIdListObject, DamagedListsAreReadUpToTheDamage)
{
    // A zero count inside ends the list; a count of 1 cannot hold itself and ends it too.
    Bytes zeroInside = MakeList({kA, kB});
    // Bytes 3 and 4 are the count of the second item, because the first item takes bytes 0 to 2.
    zeroInside[3] = 0;
    zeroInside[4] = 0;
    Bytes countOne = MakeList({kA, kB});
    countOne[3] = 1;
    countOne[4] = 0;
    for (const Bytes* damaged : {&zeroInside, &countOne})
    {
        EXPECT_EQ(CountPidlItems(AsList(*damaged)), 1);
        // What remains is the first item and a terminator, 3 + 2 = 5 bytes, for both kinds of
        // damage.
        EXPECT_EQ(GetPidlSize(AsList(*damaged)), 5u);
        // The copy ends in a real zero count, even where the source has a 1 in that place.
        EXPECT_EQ(Take(CopyPidl(AsList(*damaged))), MakeList({kA}));
        EXPECT_EQ(CopyPidlItem(AsList(*damaged), 1), nullptr);
        EXPECT_EQ(NextPidlItem(NextPidlItem(AsList(*damaged))), nullptr);
        EXPECT_EQ(BytesOf(NItemIDList(AsList(*damaged)).GetList()), MakeList({kA}));
    }

    // Where the block's size is known, an item running past it or an unended list gives nothing.
    const Bytes good = MakeList({kA, kB});
    EXPECT_EQ(BytesOf(NItemIDList(good.data(), good.size()).GetList()), good);
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    // In the second case the item at byte 3 claims 9 bytes and would end at byte 12 of a block of
    // 8. One bad item empties the whole result; the good item before it is not kept.
    const Case refused[] = {
        {"count past the end", {10, 0, 'a', 0, 0}},
        {"second item past the end", {3, 0, 'a', 9, 0, 'b', 0, 0}},
        {"no terminator", {3, 0, 'a'}},
        {"half a terminator", {3, 0, 'a', 0}},
        {"count of one", {1, 0, 0, 0}},
        {"nothing", {}},
    };
    for (const Case& c : refused)
    {
        // An exact-size copy, so that a read past the block is caught.
        std::unique_ptr<BYTE[]> block(new BYTE[c.bytes.size() + 1]);
        if (!c.bytes.empty())
            std::memcpy(block.get(), c.bytes.data(), c.bytes.size());
        EXPECT_TRUE(NItemIDList(block.get(), c.bytes.size()).IsEmpty()) << c.what;
    }
    // A size without a block is treated as no list and is not read.
    EXPECT_TRUE(NItemIDList(nullptr, 10).IsEmpty());
}

TEST(ItemIdListObject, StrRetTexts)
{
    WCHAR buffer[MAX_PATH];
    STRRET text{};
    text.uType = STRRET_CSTR;
    std::strcpy(text.cStr, "plain");
    EXPECT_EQ(StrRetToText(&text, nullptr, buffer), 1);
    EXPECT_EQ(std::u16string(buffer), u"plain");

    // An offset names a text inside the item; one past the item is refused.
    const Bytes item = MakeList({{'x', 'n', 'a', 'm', 'e', 0}});
    text.uType = STRRET_OFFSET;
    // Counted from the start of the item, including its count: bytes 0 and 1 are the count, byte 2
    // is 'x', and "name" starts at byte 3.
    text.uOffset = 3;
    EXPECT_EQ(StrRetToText(&text, AsList(item), buffer), 1);
    EXPECT_EQ(std::u16string(buffer), u"name");
    // The item is only 8 bytes long, so 40 lies outside it.
    text.uOffset = 40;
    EXPECT_EQ(StrRetToText(&text, AsList(item), buffer), 0);

    // A wide text is taken over and freed; one too long for the buffer is refused, not cut.
    for (size_t length : {size_t(MAX_PATH - 1), size_t(MAX_PATH), size_t(5000)})
    {
        const std::u16string wide(length, u'w');
        text.uType = STRRET_WSTR;
        // Allocated anew in each round because StrRetToText frees the text whether or not it fits;
        // freeing it here as well would be a second free.
        text.pOleStr = static_cast<LPWSTR>(CoTaskMemAlloc((length + 1) * sizeof(WCHAR)));
        std::memcpy(text.pOleStr, wide.c_str(), (length + 1) * sizeof(WCHAR));
        EXPECT_EQ(StrRetToText(&text, nullptr, buffer), length < MAX_PATH ? 1 : 0) << length;
        // A refused text leaves an empty string in the buffer, not what the round before had
        // written.
        EXPECT_EQ(std::u16string(buffer), length < MAX_PATH ? wide : u"");
    }
    // A type that is none of the three known ones gives 0. The union still holds the pointer freed
    // in the last round, so it must not be followed.
    text.uType = 77;
    EXPECT_EQ(StrRetToText(&text, nullptr, buffer), 0);
    EXPECT_EQ(StrRetToText(nullptr, nullptr, buffer), 0);
}

// Lets a unique_ptr give up its COM reference through Release, since such objects are not ended
// with delete.
struct Releaser
{
    void operator()(IUnknown* object) const { object->Release(); }
};
template <class T> using Ref = std::unique_ptr<T, Releaser>;

class ItemIdListNamespace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Creates "tree" along the way. The files written below have 3 bytes and 1 byte, the sizes
        // the tips are checked for.
        std::filesystem::create_directories(dir.Native("tree/sub"));
        std::ofstream(dir.Native("tree/a.png"), std::ios::binary) << "png";
        std::ofstream(dir.Native("tree/sub/b.txt"), std::ios::binary) << "b";
    }
    std::u16string Path(const std::string& name) const { return dir.Wide(name); }
    TestFolder dir;
};

TEST_F(ItemIdListNamespace, PathsNamesAndTips)
{
    NItemIDList file(Path("tree/a.png").c_str());
    WCHAR buffer[MAX_PATH];
    ASSERT_TRUE(file.GetPath(buffer));
    EXPECT_EQ(std::u16string(buffer), Path("tree/a.png"));
    // A null buffer is answered with failure, and GetDisplayName below does likewise.
    EXPECT_FALSE(file.GetPath(nullptr));

    EXPECT_EQ(file.GetDisplayName(buffer, SHGDN_INFOLDER), 1);
    EXPECT_EQ(std::u16string(buffer), u"a.png");
    EXPECT_EQ(file.GetDisplayName(buffer, SHGDN_FORPARSING), 1);
    EXPECT_EQ(std::u16string(buffer), Path("tree/a.png"));
    EXPECT_EQ(file.GetDisplayName(nullptr, SHGDN_NORMAL), 0);

    WCHAR tip[200];
    file.GetInfoTip(tip, 200);
    EXPECT_NE(std::u16string(tip).find(u"Size: 3 bytes"), std::u16string::npos);
    // A tip is cut to the capacity.
    WCHAR small[5] = {u'?', u'?', u'?', u'?', u'?'};
    file.GetInfoTip(small, 5);
    // A capacity of 5 leaves room for 4 units and the closing zero.
    EXPECT_EQ(std::u16string(small), std::u16string(tip).substr(0, 4));
    // Neither call leaves room for a single unit; both must return without writing.
    file.GetInfoTip(nullptr, 10);
    file.GetInfoTip(small, 0);

    // The parent's list is the list without its last item.
    NItemIDList folder(Path("tree").c_str());
    const int count = CountPidlItems(file.GetList());
    // The steps below split the list into parent and last item, which needs at least one item on
    // each side.
    ASSERT_GE(count, 2);
    EXPECT_TRUE(file.GetFirstItems(count - 1).IsEqual(folder));
    EXPECT_FALSE(file.IsEqual(folder));
    // The path is written differently but names the same file, so equality is that of the items
    // and not of the path text.
    EXPECT_TRUE(file.IsEqual(NItemIDList(Path("tree/./a.png").c_str())));
    EXPECT_TRUE((folder + file.GetItem(count - 1)).IsEqual(file));
    NItemIDList walked(folder);
    walked.Append(file.GetItem(count - 1));
    ASSERT_TRUE(walked.GetPath(buffer));
    EXPECT_EQ(std::u16string(buffer), Path("tree/a.png"));

    // Folders sort before files, equal lists compare 0.
    NItemIDList sub(Path("tree/sub").c_str());
    EXPECT_EQ(ComparePidls(file.GetList(), file.GetList(), nullptr, 0), 0);
    EXPECT_LT(ComparePidls(sub.GetList(), file.GetList(), nullptr, 0), 0);
    EXPECT_GT(ComparePidls(file.GetList(), sub.GetList(), nullptr, 0), 0);

    // SHGFI_PIDL says that the name argument is a list. The path version goes without it, and both
    // must arrive at the same index.
    EXPECT_EQ(file.GetIconIndex(SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON),
              GetFileIconIndex(Path("tree/a.png").c_str(), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    // An icon the flags ask for is not leaked.
    EXPECT_GE(GetFileIconIndex(Path("tree/sub").c_str(), SHGFI_SYSICONINDEX | SHGFI_ICON), 0);
}

TEST_F(ItemIdListNamespace, ParentsAbsoluteListsAndObjects)
{
    NItemIDList file(Path("tree/sub/b.txt").c_str());
    IShellFolder* parent = nullptr;
    LPITEMIDLIST last = nullptr;
    // Returns two things to clean up: a folder reference for the Ref and a list for lastItem.
    ASSERT_EQ(BindToParent(file.GetList(), &parent, &last), S_OK);
    Ref<IShellFolder> parentRef(parent);
    NItemIDList lastItem;
    lastItem.Attach(last);
    EXPECT_EQ(BytesOf(lastItem.GetList()), BytesOf(file.GetItem(CountPidlItems(file.GetList()) - 1).GetList()));
    WCHAR name[MAX_PATH];
    EXPECT_EQ(GetItemDisplayName(parent, lastItem.GetList(), SHGDN_INFOLDER, name), 1);
    EXPECT_EQ(std::u16string(name), u"b.txt");

    NItemIDList absolute;
    // Puts the folder's own list in front of the relative item, which must lead back to the list
    // of the file.
    absolute.Attach(GetAbsolutePidl(parent, lastItem.GetList()));
    ASSERT_FALSE(absolute.IsEmpty());
    EXPECT_TRUE(absolute.IsEqual(file));

    WCHAR tip[100];
    EXPECT_EQ(GetItemInfoTip(parent, lastItem.GetList(), tip, 100), 1);
    EXPECT_NE(std::u16string(tip).find(u"Size: 1 byte"), std::u16string::npos);
    // A null buffer, a capacity of 0 and a null folder each give 0.
    EXPECT_EQ(GetItemInfoTip(parent, lastItem.GetList(), nullptr, 100), 0);
    EXPECT_EQ(GetItemInfoTip(parent, lastItem.GetList(), tip, 0), 0);
    EXPECT_EQ(GetItemInfoTip(nullptr, lastItem.GetList(), tip, 100), 0);

    IQueryInfo* info = nullptr;
    ASSERT_EQ(GetItemUIObject(IID_IQueryInfo, reinterpret_cast<void**>(&info), file.GetList(), nullptr), S_OK);
    info->Release();
    EXPECT_EQ(GetItemUIObject(IID_IQueryInfo, reinterpret_cast<void**>(&info), nullptr, nullptr), E_FAIL);

    LPITEMIDLIST parsed = nullptr;
    ASSERT_EQ(ParseName(Path("tree/sub/b.txt").c_str(), &parsed), S_OK);
    NItemIDList parsedList;
    parsedList.Attach(parsed);
    EXPECT_TRUE(parsedList.IsEqual(file));
    LPITEMIDLIST relative = nullptr;
    ASSERT_EQ(ParseNameInFolder(u"b.txt", &relative, parent), S_OK);
    // Parsed inside its folder, the name gives just the last item and not a full list. Take frees
    // it as well.
    EXPECT_EQ(Take(relative), BytesOf(lastItem.GetList()));
    EXPECT_EQ(ParseNameInFolder(u"b.txt", &relative, nullptr), E_FAIL);
    EXPECT_TRUE(FAILED(ParseName(Path("tree/missing").c_str(), &parsed)));
    // The pointer still held the list that parsedList now owns. A failed call sets it to null, so
    // a caller who frees it regardless does not free that list twice.
    EXPECT_EQ(parsed, nullptr);
}

TEST_F(ItemIdListNamespace, DesktopChildrenAndVirtualFolders)
{
    // The photo import's walk: the desktop's list with each child appended; This PC has no path.
    PIDLIST_ABSOLUTE drives = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives), S_OK);
    NItemIDList pc;
    pc.Attach(drives);
    // This PC lies directly below the desktop, so its full list is a single item.
    ASSERT_EQ(CountPidlItems(pc.GetList()), 1);
    const Bytes desktopBytes = MakeList({});
    NItemIDList walk(AsList(desktopBytes));
    walk.Append(pc);
    EXPECT_TRUE(walk.IsEqual(pc));
    WCHAR buffer[MAX_PATH];
    // A virtual folder has no place in the file system, yet its display names are available.
    EXPECT_FALSE(walk.GetPath(buffer));
    EXPECT_EQ(walk.GetDisplayName(buffer, SHGDN_NORMAL), 1);
    EXPECT_EQ(std::u16string(buffer), u"This PC");
    EXPECT_EQ(walk.GetDisplayName(buffer, SHGDN_FORPARSING), 1);
    // The parsing name of a virtual folder is its class identifier after two colons.
    EXPECT_EQ(std::u16string(buffer), u"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
    // A one-item list asks the desktop for its tip as it does for its name.
    WCHAR tip[200] = u"stale";
    walk.GetInfoTip(tip, 200);
    EXPECT_NE(std::u16string(tip), u"stale");

    IShellFolder* folder = nullptr;
    LPITEMIDLIST last = nullptr;
    ASSERT_EQ(BindToParent(pc.GetList(), &folder, &last), S_OK);
    // With only one item the parent is the desktop, and the last item is the whole list.
    EXPECT_EQ(Take(last), BytesOf(pc.GetList()));
    folder->Release();
    // A null list succeeds and gives the desktop folder itself without a last item; the folder
    // must be released all the same.
    ASSERT_EQ(BindToParent(nullptr, &folder, &last), S_OK);
    EXPECT_EQ(last, nullptr);
    folder->Release();
    EXPECT_EQ(BindToParent(pc.GetList(), nullptr, &last), E_INVALIDARG);

    // Two empty objects are equal, but an empty one differs from any real list and has neither
    // path nor name.
    EXPECT_TRUE(NItemIDList().IsEqual(NItemIDList()));
    EXPECT_FALSE(NItemIDList().IsEqual(pc));
    EXPECT_FALSE(NItemIDList().GetPath(buffer));
    EXPECT_EQ(NItemIDList().GetDisplayName(buffer, SHGDN_NORMAL), 0);
}

TEST_F(ItemIdListNamespace, PathConstructorRefusesWhatItCannotParse)
{
    // Turns the outcome into text, so that success and the exact message of the exception can be
    // compared in the same way.
    auto failure = [](const std::u16string& path) -> std::string {
        try
        {
            NItemIDList list(path.c_str());
            return "parsed";
        }
        catch (const std::runtime_error& e)
        {
            return e.what();
        }
    };
    EXPECT_EQ(failure(Path("tree/missing.png")), "ParseDisplayName failed!");
    EXPECT_EQ(failure(u"relative/path"), "ParseDisplayName failed!");
    EXPECT_EQ(failure(u""), "ParseDisplayName failed!");

    // A folder whose path is exactly 263 units parses; one unit more does not fit the buffer.
    std::string deep = dir.Native("tree");
    // Each pass adds 21 units, so the loop ends between 240 and 260, which leaves room for a slash
    // and a final name of at least two units.
    while (deep.size() < 240)
        deep += "/" + std::string(20, 'd');
    // The size is read before the appending: from 240 this adds a slash and 22 letters, 240 + 1 +
    // 22 = 263.
    deep += "/" + std::string(262 - deep.size(), 'e');
    ASSERT_EQ(deep.size(), 263u);
    std::filesystem::create_directories(deep);
    // The longer folder exists too, so its refusal below is due to the length and not to a missing
    // path.
    std::filesystem::create_directories(deep + "f");
    EXPECT_EQ(failure(Utf8ToUtf16(deep)), "parsed");
    EXPECT_EQ(failure(Utf8ToUtf16(deep + "f")), "ParseDisplayName failed!");
    EXPECT_EQ(failure(Utf8ToUtf16(deep + "f/" + std::string(5000, 'g'))), "ParseDisplayName failed!");
    // The parsed list's path does not fit a caller's MAX_PATH buffer, so it has none.
    NItemIDList longList(Utf8ToUtf16(deep).c_str());
    WCHAR buffer[MAX_PATH];
    EXPECT_FALSE(longList.GetPath(buffer));
}

TEST_F(ItemIdListNamespace, MalformedListsGiveNoNamesOrPaths)
{
    // Items the namespace does not know: an unknown kind byte, a name without its zero.
    const Bytes unknown = MakeList({{0x77, 0}});
    // The name runs to the end of the item without a zero, so reading on would leave the item.
    const Bytes unended = MakeList({{0x31, 'a', 'b', 'c'}});
    for (const Bytes* bytes : {&unknown, &unended})
    {
        NItemIDList list(AsList(*bytes));
        WCHAR buffer[MAX_PATH];
        EXPECT_FALSE(list.GetPath(buffer));
        EXPECT_FALSE(list.IsEqual(NItemIDList(Path("tree").c_str())));
        // Joined with itself, the list has two items, so a name can be had only through a parent
        // that the namespace does not know.
        NItemIDList deeper = list + list;
        EXPECT_EQ(deeper.GetDisplayName(buffer, SHGDN_NORMAL), 0);
        WCHAR tip[50] = u"stale";
        deeper.GetInfoTip(tip, 50);
        // A tip that cannot be had leaves the buffer as it was, so a caller has to prepare it
        // beforehand.
        EXPECT_EQ(std::u16string(tip), u"stale");
        EXPECT_EQ(GetAbsolutePidl(nullptr, list.GetList()), nullptr);
    }
}
} // namespace
