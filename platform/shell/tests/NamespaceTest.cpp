/*
 * Exercises the shell namespace over a real file tree: paths are parsed into item lists, lists are
 * bound to folders, and folders list, name, compare, open and rename their children. Small helpers
 * wrap the COM calls in owning pointers and turn failures into marker strings, so a test can
 * compare plain values. The fixture builds the same tree for each of its tests, with hidden and
 * nested items. The last two tests work without it, on raw list bytes and on a mount table given
 * as text. Malformed lists and vanished folders are checked as well as good input.
 */
#include "platform/kernel/FileInternal.h"
#include "platform/kernel/Utf.h"
#include "platform/ole/Stream.h"
#include "platform/shell/ShlObj.h"
#include "platform/shell/Volumes.h"

#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>

using namespace tvqtest;

namespace
{
// Item lists come from the shell's allocator, so they must go back through ILFree and not delete.
struct ListDeleter
{
    void operator()(ITEMIDLIST* list) const { ILFree(list); }
};
using List = std::unique_ptr<ITEMIDLIST, ListDeleter>;

// Gives up one COM reference. There is no null check because unique_ptr does not call its deleter
// for a null pointer.
struct Releaser
{
    void operator()(IUnknown* object) const { object->Release(); }
};
// Owns exactly one reference. Copying the raw pointer out does not add another, so it must not be
// released a second time.
template <class T> using Ref = std::unique_ptr<T, Releaser>;

Ref<IShellFolder> Desktop()
{
    IShellFolder* desktop = nullptr;
    EXPECT_EQ(SHGetDesktopFolder(&desktop), S_OK);
    return Ref<IShellFolder>(desktop);
}

// Returns an empty pointer when parsing fails; the error code is passed on only if the caller asks
// for it.
List Parse(const std::u16string& name, HRESULT* result = nullptr)
{
    PIDLIST_ABSOLUTE list = nullptr;
    HRESULT hr = SHParseDisplayName(name.c_str(), nullptr, &list, 0, nullptr);
    if (result)
        *result = hr;
    return List(list);
}

// Uses a marker for lists without a path, which cannot be mistaken for an absolute path. A path
// too long for MAX_PATH gives the same marker.
std::u16string PathOf(PCIDLIST_ABSOLUTE list)
{
    WCHAR path[MAX_PATH];
    return SHGetPathFromIDListW(list, path) ? std::u16string(path) : u"<none>";
}

// Names can be returned in several forms inside a STRRET, so StrRetToBufW turns them into plain
// text. It also frees a string the folder allocated, which is why nothing is freed here.
std::u16string NameIn(IShellFolder* folder, PCUITEMID_CHILD item, SHGDNF flags)
{
    STRRET text{};
    if (FAILED(folder->GetDisplayNameOf(item, flags, &text)))
        return u"<failed>";
    WCHAR buffer[MAX_PATH * 4];
    EXPECT_EQ(StrRetToBufW(&text, item, buffer, MAX_PATH * 4), S_OK);
    return buffer;
}

// An absolute list is relative to the desktop, so the desktop folder can bind it whatever its
// depth. A failed bind gives an empty pointer.
Ref<IShellFolder> Bind(PCIDLIST_ABSOLUTE list)
{
    Ref<IShellFolder> desktop = Desktop();
    IShellFolder* folder = nullptr;
    if (FAILED(desktop->BindToObject(list, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder))))
        return nullptr;
    return Ref<IShellFolder>(folder);
}

// Collects the names one item at a time; each fetched item belongs to the caller and is freed
// after it is named. The names are sorted because a directory is read in no fixed order. A failed
// enumeration gives one marker name, so it does not look like an empty folder.
std::vector<std::u16string> Children(IShellFolder* folder, SHCONTF flags, SHGDNF nameFlags = SHGDN_INFOLDER)
{
    IEnumIDList* items = nullptr;
    std::vector<std::u16string> names;
    if (FAILED(folder->EnumObjects(nullptr, flags, &items)))
        return {u"<failed>"};
    PITEMID_CHILD item = nullptr;
    ULONG fetched = 0;
    while (items->Next(1, &item, &fetched) == S_OK)
    {
        names.push_back(NameIn(folder, item, nameFlags));
        ILFree(item);
    }
    items->Release();
    std::sort(names.begin(), names.end());
    return names;
}

void Touch(const std::string& path, const std::string& bytes = "x")
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class Namespace : public ::testing::Test
{
protected:
    // The tree has a visible and a hidden entry of both kinds. Only sub contains a folder, which
    // the checks of the subfolder attribute rely on.
    void SetUp() override
    {
        std::filesystem::create_directories(dir.Native("tree/sub/deeper"));
        std::filesystem::create_directories(dir.Native("tree/.hidden-folder"));
        Touch(dir.Native("tree/a.png"), "png");
        Touch(dir.Native("tree/.hidden"));
        Touch(dir.Native("tree/sub/inner.txt"));
    }
    TestFolder dir;
};

TEST_F(Namespace, FilePathsRoundTripThroughParsingAndPrinting)
{
    for (const std::string name : {"tree", "tree/a.png", "tree/sub/deeper", "tree/.hidden"})
    {
        SCOPED_TRACE(name);
        List list = Parse(dir.Wide(name));
        ASSERT_TRUE(list);
        EXPECT_EQ(PathOf(list.get()), dir.Wide(name));
        // The list begins at This PC and the volume holding the path.
        PIDLIST_ABSOLUTE drives = nullptr;
        ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives), S_OK);
        // The last two bytes of the drives list are its terminator. Leaving them out compares just
        // the items, which must be the beginning of the longer list.
        EXPECT_EQ(std::memcmp(list.get(), drives, ILGetSize(drives) - 2), 0);
        ILFree(drives);
        // The parent's folder prints the last item's names.
        IShellFolder* parent = nullptr;
        PCUITEMID_CHILD last = nullptr;
        // The last item returned here points into the list itself, so it is not freed; only the
        // parent folder holds a reference to release.
        ASSERT_EQ(SHBindToParent(list.get(), IID_IShellFolder, reinterpret_cast<void**>(&parent), &last), S_OK);
        EXPECT_EQ(NameIn(parent, last, SHGDN_FORPARSING), dir.Wide(name));
        EXPECT_EQ(NameIn(parent, last, SHGDN_INFOLDER), Utf8ToUtf16(name.substr(name.find_last_of('/') + 1)));
        parent->Release();
    }
    // Dots and doubled separators are the same path.
    List messy = Parse(dir.Wide("tree/./sub//../a.png"));
    ASSERT_TRUE(messy);
    EXPECT_EQ(PathOf(messy.get()), dir.Wide("tree/a.png"));
    HRESULT hr = S_OK;
    EXPECT_FALSE(Parse(dir.Wide("tree/missing.png"), &hr));
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // Parsing at the desktop takes absolute paths, so a relative one is refused and not looked up
    // in the current directory.
    EXPECT_FALSE(Parse(u"relative/path", &hr));
    EXPECT_FALSE(Parse(u"", &hr));
}

TEST_F(Namespace, VirtualFoldersHaveNamesButNoPaths)
{
    struct Case
    {
        int csidl;
        const char16_t* parsing;
        const char16_t* name;
    };
    const Case cases[] = {
        {CSIDL_DRIVES, u"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", u"This PC"},
        {CSIDL_NETWORK, u"::{208D2C60-3AEA-1069-A2D7-08002B30309D}", u"Network"},
        {CSIDL_BITBUCKET, u"::{645FF040-5081-101B-9F08-00AA002F954E}", u"Recycle Bin"},
        {CSIDL_CONTROLS, u"::{21EC2020-3AEA-1069-A2DD-08002B30309D}", u"Control Panel"},
    };
    // Each of these folders lies directly under the desktop, so its absolute list is a single item
    // that the desktop folder can name and compare.
    Ref<IShellFolder> desktop = Desktop();
    for (const Case& c : cases)
    {
        PIDLIST_ABSOLUTE list = nullptr;
        ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, c.csidl, &list), S_OK);
        EXPECT_EQ(PathOf(list), u"<none>");
        EXPECT_EQ(NameIn(desktop.get(), list, SHGDN_FORPARSING), c.parsing);
        EXPECT_EQ(NameIn(desktop.get(), list, SHGDN_NORMAL), c.name);
        List parsed = Parse(c.parsing);
        ASSERT_TRUE(parsed);
        // The parsing name must lead back to the same bytes, which makes it usable as a stored
        // form of the list.
        EXPECT_TRUE(ILIsEqual(parsed.get(), list));
        EXPECT_EQ(desktop->CompareIDs(0, parsed.get(), list), S_OK);
        ILFree(list);
    }
    // The desktop itself is the empty list.
    PIDLIST_ABSOLUTE root = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &root), S_OK);
    // An empty list is just its two-byte terminator.
    EXPECT_EQ(ILGetSize(root), 2u);
    ILFree(root);
    HRESULT hr = S_OK;
    // A well-formed GUID that names no folder is refused, as is text that is no GUID at all.
    EXPECT_FALSE(Parse(u"::{00000000-0000-0000-0000-000000000001}", &hr));
    EXPECT_FALSE(Parse(u"::not-a-guid", &hr));
}

TEST_F(Namespace, ThisPcListsTheRootAndTheHomeVolume)
{
    PIDLIST_ABSOLUTE drives = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives), S_OK);
    Ref<IShellFolder> pc = Bind(drives);
    // The list is freed before the folder is used, so the folder must hold its own copy of what it
    // needs.
    ILFree(drives);
    ASSERT_TRUE(pc);
    std::vector<std::u16string> names = Children(pc.get(), SHCONTF_FOLDERS, SHGDN_INFOLDER | SHGDN_FORPARSING);
    EXPECT_NE(std::find(names.begin(), names.end(), u"/"), names.end());
    // No files live directly in This PC.
    EXPECT_TRUE(Children(pc.get(), SHCONTF_NONFOLDERS).empty());
}

TEST_F(Namespace, EnumerationHonoursFolderFileAndHiddenFlags)
{
    List list = Parse(dir.Wide("tree"));
    ASSERT_TRUE(list);
    Ref<IShellFolder> tree = Bind(list.get());
    ASSERT_TRUE(tree);
    using V = std::vector<std::u16string>;
    // Without SHCONTF_INCLUDEHIDDEN the entries with a leading dot are left out, whether file or
    // folder.
    EXPECT_EQ(Children(tree.get(), SHCONTF_FOLDERS), (V{u"sub"}));
    EXPECT_EQ(Children(tree.get(), SHCONTF_NONFOLDERS), (V{u"a.png"}));
    EXPECT_EQ(Children(tree.get(), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN),
              (V{u".hidden", u".hidden-folder", u"a.png", u"sub"}));
    // Attributes of what was listed.
    IEnumIDList* items = nullptr;
    ASSERT_EQ(tree->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, &items), S_OK);
    PITEMID_CHILD item = nullptr;
    while (items->Next(1, &item, nullptr) == S_OK)
    {
        const std::u16string name = NameIn(tree.get(), item, SHGDN_INFOLDER);
        // The mask goes in as the attributes being asked about and comes back with those that
        // apply, so it is set afresh for each item.
        SFGAOF a = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HIDDEN | SFGAO_HASSUBFOLDER | SFGAO_STREAM;
        ASSERT_EQ(tree->GetAttributesOf(1, const_cast<PCUITEMID_CHILD_ARRAY*>(&item), &a), S_OK);
        SCOPED_TRACE(Utf16ToUtf8(name));
        EXPECT_EQ((a & SFGAO_FOLDER) != 0, name == u"sub" || name == u".hidden-folder");
        EXPECT_EQ((a & SFGAO_HIDDEN) != 0, name[0] == u'.');
        // .hidden-folder is empty and sub holds deeper, so this attribute depends on the contents
        // and not just on being a folder.
        EXPECT_EQ((a & SFGAO_HASSUBFOLDER) != 0, name == u"sub");
        EXPECT_EQ((a & SFGAO_STREAM) != 0, name == u"a.png" || name == u".hidden");
        EXPECT_TRUE(a & SFGAO_FILESYSTEM);
        ILFree(item);
    }
    items->Release();
}

TEST_F(Namespace, CompareIdsPutsFoldersFirstThenNamesWithoutCase)
{
    // The two names differ only in case, so the test needs a file system that keeps them as two
    // files.
    Touch(dir.Native("tree/B.txt"));
    Touch(dir.Native("tree/b.txt"));
    List list = Parse(dir.Wide("tree"));
    Ref<IShellFolder> tree = Bind(list.get());
    ASSERT_TRUE(tree);
    auto child = [&](const char16_t* name) {
        PIDLIST_RELATIVE item = nullptr;
        EXPECT_EQ(tree->ParseDisplayName(nullptr, nullptr, const_cast<LPWSTR>(name), nullptr, &item, nullptr), S_OK);
        return List(item);
    };
    List sub = child(u"sub"), png = child(u"a.png"), upper = child(u"B.txt"), lower = child(u"b.txt");
    // CompareIDs packs a signed order into the low 16 bits of the HRESULT. A result of -1 arrives
    // as 0xFFFF, or 65535, and only the cast to short makes it negative again.
    auto cmp = [&](const List& a, const List& b) { return static_cast<short>(HRESULT_CODE(tree->CompareIDs(0, a.get(), b.get()))); };
    EXPECT_LT(cmp(sub, png), 0);
    EXPECT_GT(cmp(png, sub), 0);
    // By character code B (66) comes before a (97), so this order holds only when case is ignored.
    EXPECT_LT(cmp(png, upper), 0);
    EXPECT_NE(cmp(upper, lower), 0);  // two files, so never equal
    EXPECT_EQ(cmp(png, png), 0);
    // Deeper lists compare item by item.
    List inner = child(u"sub/inner.txt");
    // Both lists begin with sub; the one with a further item sorts after the one that ends there.
    EXPECT_GT(cmp(inner, sub), 0);
}

TEST_F(Namespace, NamesThatAreNotUtf8OrHoldNewlinesStillNameTheirFiles)
{
    // The bytes 0xFF and 0xFE cannot occur in UTF-8, so this name has no ordinary conversion to
    // UTF-16. The next name holds a line break, which is legal in a file name.
    const std::string odd = dir.Native("tree/bad\xff\xfe name");
    const std::string lines = dir.Native("tree/two\nlines.txt");
    Touch(odd, "odd bytes");
    Touch(lines, "two lines");
    List list = Parse(dir.Wide("tree"));
    Ref<IShellFolder> tree = Bind(list.get());
    ASSERT_TRUE(tree);
    IEnumIDList* items = nullptr;
    ASSERT_EQ(tree->EnumObjects(nullptr, SHCONTF_NONFOLDERS, &items), S_OK);
    PITEMID_CHILD item = nullptr;
    std::set<std::string> contents;
    while (items->Next(1, &item, nullptr) == S_OK)
    {
        IStream* stream = nullptr;
        // Opening the listed item and reading it proves that the item still leads to the right
        // file, which a comparison of printed names would not.
        EXPECT_EQ(tree->BindToStorage(item, nullptr, IID_IStream, reinterpret_cast<void**>(&stream)), S_OK);
        ILFree(item);
        if (!stream)
            continue;
        char buffer[64] = {};
        ULONG read = 0;
        stream->Read(buffer, sizeof(buffer), &read);
        // The count of bytes read sets the length, so the text does not depend on a terminator in
        // the buffer.
        contents.insert(std::string(buffer, read));
        stream->Release();
    }
    items->Release();
    EXPECT_EQ(contents, (std::set<std::string>{"png", "odd bytes", "two lines"}));
    // The odd name's text spells its bytes, so the path layer finds the file again.
    PIDLIST_RELATIVE again = nullptr;
    const std::u16string oddText = tvq::file::FromNative("bad\xff\xfe name");
    ASSERT_EQ(tree->ParseDisplayName(nullptr, nullptr, const_cast<LPWSTR>(oddText.c_str()), nullptr, &again, nullptr), S_OK);
    // The printed path must equal the conversion of the whole native path, so the folder and the
    // path layer have to spell the odd bytes alike.
    EXPECT_EQ(NameIn(tree.get(), again, SHGDN_FORPARSING), tvq::file::FromNative(odd));
    ILFree(again);
}

TEST_F(Namespace, MalformedListsAreRefused)
{
    Ref<IShellFolder> desktop = Desktop();
    // Appends the two-byte terminator to the given items, then expects binding, naming and
    // conversion to a path each to refuse the list.
    auto refuses = [&](std::vector<BYTE> bytes) {
        bytes.resize(bytes.size() + 2, 0);
        auto* list = reinterpret_cast<PCUIDLIST_RELATIVE>(bytes.data());
        IShellFolder* folder = nullptr;
        STRRET name{};
        WCHAR path[MAX_PATH];
        EXPECT_FALSE(SUCCEEDED(desktop->BindToObject(list, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder))));
        EXPECT_FALSE(SUCCEEDED(desktop->GetDisplayNameOf(list, SHGDN_NORMAL, &name)));
        EXPECT_FALSE(SHGetPathFromIDListW(list, path));
    };
    // An item too short for its kind, an unknown kind, a GUID of nothing, a name without its zero,
    // a name with a separator, a file-system name directly under This PC.
    refuses({3, 0, 0x31});
    refuses({4, 0, 0x77, 0});
    std::vector<BYTE> guid(20, 0);
    // The item has the full 20 bytes: two for the size, the kind, one more byte and a GUID of 16
    // zeros. Only the identifier is wrong, not the layout.
    guid[0] = 20;
    guid[2] = 0x1F;
    refuses(guid);
    // The item's six bytes are used up by the three letters. The zeros that follow belong to the
    // list's terminator and must not be taken as the end of the name.
    refuses({6, 0, 0x31, 'a', 'b', 'c'});
    // A valid item for This PC, four bytes and a 16-byte GUID, so that the next two lists are
    // wrong only in their second item.
    std::vector<BYTE> pc = {20, 0, 0x1F, 0x50};
    const GUID id = CLSID_MyComputer;
    pc.insert(pc.end(), reinterpret_cast<const BYTE*>(&id), reinterpret_cast<const BYTE*>(&id) + 16);
    std::vector<BYTE> slash = pc;
    // The name is x/.. and would climb out of its folder if it were joined to a path unchecked.
    slash.insert(slash.end(), {8, 0, 0x2F, 'x', '/', '.', '.', 0});
    refuses(slash);
    std::vector<BYTE> bare = pc;
    bare.insert(bare.end(), {6, 0, 0x31, 'a', 'b', 0});
    refuses(bare);

    // Where the block's size is known, an item running past it is caught.
    const BYTE past[] = {10, 0, 0x31, 'a', 0, 0};
    EXPECT_EQ(tvq::shell::BoundedItemIdListSize(past, sizeof(past)), 0u);
    // An item cannot be smaller than its own two-byte size field; a walk that added such a size
    // would get out of step.
    const BYTE tiny[] = {1, 0, 0, 0};
    EXPECT_EQ(tvq::shell::BoundedItemIdListSize(tiny, sizeof(tiny)), 0u);
    // One item of five bytes and the terminator make 7. The zero inside the item does not end the
    // list, and the bytes after the terminator do not count.
    const BYTE zeroInside[] = {5, 0, 0x31, 'a', 0, 0, 0, 9, 9};
    EXPECT_EQ(tvq::shell::BoundedItemIdListSize(zeroInside, sizeof(zeroInside)), 7u);
    // The item ends exactly at the end of the block, so there is no room for a terminator and the
    // list is refused.
    const BYTE unended[] = {5, 0, 0x31, 'a', 0};
    EXPECT_EQ(tvq::shell::BoundedItemIdListSize(unended, sizeof(unended)), 0u);
}

TEST_F(Namespace, HugeNamesAndVanishingFoldersFailCleanly)
{
    // A single name of 10000 characters is far above the 255 bytes that common Linux file systems
    // allow.
    std::u16string huge = dir.Wide("tree/") + std::u16string(10000, u'n');
    HRESULT hr = S_OK;
    EXPECT_FALSE(Parse(huge, &hr));
    EXPECT_TRUE(FAILED(hr));
    List list = Parse(dir.Wide("tree/sub"));
    ASSERT_TRUE(list);
    // The folder disappears after its list was made, as it can at any time while a user is
    // browsing.
    std::filesystem::remove_all(dir.Native("tree/sub"));
    Ref<IShellFolder> gone = Bind(list.get());
    ASSERT_TRUE(gone);  // binding names the folder; reading it is what fails
    IEnumIDList* items = nullptr;
    EXPECT_TRUE(FAILED(gone->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &items)));
    // The output must stay null on failure, or a caller would release a pointer that was never
    // given.
    EXPECT_EQ(items, nullptr);
    // A path longer than a caller's MAX_PATH buffer is not cut.
    std::string deep = dir.Native("tree");
    // Each step adds a slash and 40 letters, so the path grows past MAX_PATH (260) while every
    // single name stays within the file system's limit.
    while (deep.size() < 300)
        deep += "/" + std::string(40, 'd');
    std::filesystem::create_directories(deep);
    List deepList = Parse(Utf8ToUtf16(deep));
    ASSERT_TRUE(deepList);
    // Parsing handles the long path, but it does not fit the caller's buffer. The conversion fails
    // and does not return a shortened path that names another folder.
    EXPECT_EQ(PathOf(deepList.get()), u"<none>");
}

TEST_F(Namespace, RenamesAndInfoTips)
{
    List list = Parse(dir.Wide("tree"));
    Ref<IShellFolder> tree = Bind(list.get());
    ASSERT_TRUE(tree);
    PIDLIST_RELATIVE item = nullptr;
    ASSERT_EQ(tree->ParseDisplayName(nullptr, nullptr, const_cast<LPWSTR>(u"a.png"), nullptr, &item, nullptr), S_OK);
    IQueryInfo* info = nullptr;
    ASSERT_EQ(tree->GetUIObjectOf(nullptr, 1, const_cast<PCUITEMID_CHILD_ARRAY*>(&item), IID_IQueryInfo, nullptr,
                                  reinterpret_cast<void**>(&info)),
              S_OK);
    LPWSTR tip = nullptr;
    ASSERT_EQ(info->GetInfoTip(0, &tip), S_OK);
    // SetUp wrote the three letters "png" into the file, hence the size.
    EXPECT_NE(std::u16string(tip).find(u"Size: 3 bytes"), std::u16string::npos);
    // The tip text is allocated for the caller, who frees it with the COM task allocator.
    CoTaskMemFree(tip);
    info->Release();
    PITEMID_CHILD renamed = nullptr;
    // A new name must be a single name, so one with separators cannot move the file to another
    // folder.
    EXPECT_EQ(tree->SetNameOf(nullptr, item, u"../escape.png", 0, &renamed), HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
    // sub is an existing folder; a rename must report it and not replace it. After both refusals
    // the old item is still good for the rename that follows.
    EXPECT_EQ(tree->SetNameOf(nullptr, item, u"sub", 0, &renamed), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
    ASSERT_EQ(tree->SetNameOf(nullptr, item, u"b.png", 0, &renamed), S_OK);
    // The old item names a file that is gone, so later calls must use the item handed back by the
    // rename.
    EXPECT_EQ(NameIn(tree.get(), renamed, SHGDN_FORPARSING), dir.Wide("tree/b.png"));
    EXPECT_TRUE(std::filesystem::exists(dir.Native("tree/b.png")));
    ILFree(renamed);
    ILFree(item);
}

TEST(ItemIdLists, SizesCopiesAndJoins)
{
    // Two items and a terminator: 4 + 5 + 2 = 11 bytes. The size of an item includes its own
    // two-byte size field.
    const BYTE raw[] = {4, 0, 1, 2, 5, 0, 3, 4, 5, 0, 0};
    auto* list = reinterpret_cast<PCUIDLIST_RELATIVE>(raw);
    EXPECT_EQ(ILGetSize(list), 11u);
    EXPECT_EQ(ILGetSize(nullptr), 0u);
    List copy(ILClone(list));
    EXPECT_EQ(std::memcmp(copy.get(), raw, sizeof(raw)), 0);
    List first(ILCloneFirst(list));
    // The first item alone with a new terminator is 4 + 2 = 6 bytes.
    EXPECT_EQ(ILGetSize(first.get()), 6u);
    // The pointer leads into the original list, to the second item at offset 4, and is not a copy.
    EXPECT_EQ(reinterpret_cast<const BYTE*>(ILFindLastID(list)), raw + 4);
    List joined(ILCombine(list, list));
    // Only one terminator remains after joining: 9 + 9 + 2 = 20.
    EXPECT_EQ(ILGetSize(joined.get()), 20u);
    ASSERT_TRUE(ILRemoveLastID(copy.get()));
    // The list is shortened in place by writing a terminator over its last item, so the copy is
    // changed and not the constant bytes.
    EXPECT_EQ(ILGetSize(copy.get()), 6u);
    const BYTE empty[] = {0, 0};
    EXPECT_TRUE(ILIsEmpty(reinterpret_cast<PCUIDLIST_RELATIVE>(empty)));
    // An empty list has no item to remove and reports failure. It must not be written to either,
    // as the bytes behind the cast are constant.
    EXPECT_FALSE(ILRemoveLastID(reinterpret_cast<PIDLIST_RELATIVE>(const_cast<BYTE*>(empty))));
}

TEST(Volumes, MountTableKindsAndLabels)
{
    // Lines in the form of /proc/self/mountinfo. The mount point is the fifth field, and the file
    // system type and device follow the lone dash, whose position varies with the optional fields
    // such as shared:1.
    const char* text =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 8:17 / /media/me/USB\\040STICK rw,nosuid shared:5 - vfat /dev/sdb1 rw\n"
        "31 22 0:40 / /mnt/share rw - cifs //server/share rw\n"
        "32 22 11:0 / /run/media/me/DISC ro - iso9660 /dev/sr0 ro\n"
        "33 22 0:41 / /tmp rw - tmpfs tmpfs rw\n"
        "34 22 8:2 / /home/me rw - ext4 /dev/sda2 rw\n"
        "garbage line\n";
    std::vector<tvq::shell::MountEntry> mounts = tvq::shell::ParseMountInfo(text);
    // Six of the seven lines are mounts; the last has no fields to read and is skipped without
    // spoiling the rest.
    ASSERT_EQ(mounts.size(), 6u);
    // The table writes a space as the octal escape \040, which must be decoded before the path can
    // be used.
    EXPECT_EQ(mounts[1].mountPoint, "/media/me/USB STICK");
    EXPECT_TRUE(mounts[3].readOnly);
    // In the order of the table. The disk at /media counts as removable and the one at /home/me as
    // fixed, while the network, disc and memory mounts show in their file system types.
    const UINT kinds[] = {DRIVE_FIXED, DRIVE_REMOVABLE, DRIVE_REMOTE, DRIVE_CDROM, DRIVE_RAMDISK, DRIVE_FIXED};
    for (size_t i = 0; i < mounts.size(); ++i)
        EXPECT_EQ(tvq::shell::DriveTypeOf(mounts[i]), kinds[i]) << mounts[i].mountPoint;
    std::vector<tvq::shell::Volume> volumes = tvq::shell::ListVolumes(mounts, "/home/me");
    std::vector<std::string> points;
    for (const auto& v : volumes)
        points.push_back(v.mountPoint);
    // The root comes first and the home volume second, although its line stands last in the table.
    // The memory file system at /tmp is not offered as a volume.
    EXPECT_EQ(points, (std::vector<std::string>{"/", "/home/me", "/media/me/USB STICK", "/mnt/share", "/run/media/me/DISC"}));
    EXPECT_EQ(tvq::shell::MountHolding(mounts, "/home/me/Pictures/a.png")->mountPoint, "/home/me");
    // /home/meat begins with the letters of /home/me but is not inside it, so a mount point must
    // match whole path components.
    EXPECT_EQ(tvq::shell::MountHolding(mounts, "/home/meat")->mountPoint, "/");
    EXPECT_EQ(tvq::shell::VolumeDisplayName(volumes[0], "/home/me"), u"File System");
    EXPECT_EQ(tvq::shell::VolumeDisplayName(volumes[1], "/home/me"), u"Home");
    // The real machine: the root is a volume of some kind, a missing path has no root.
    EXPECT_NE(GetDriveTypeW(u"/"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveTypeW(u"/no/such/folder/anywhere"), DRIVE_NO_ROOT_DIR);
    WCHAR type[32];
    DWORD longest = 0;
    ASSERT_TRUE(GetVolumeInformationW(u"/", nullptr, 0, nullptr, &longest, nullptr, type, 32));
    EXPECT_GT(longest, 0u);
    // A buffer of one character has room only for the terminator, so the call must fail and not
    // cut the file system's name.
    EXPECT_FALSE(GetVolumeInformationW(u"/", nullptr, 0, nullptr, nullptr, nullptr, type, 1));
}
} // namespace
