// A camera in the namespace: the directory camera of the layer setting on a folder made here,
// listed under This PC, its folders and files enumerated, a file read as a stream and deleted.
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/ole/Stream.h"
#include "platform/shell/NamespaceNodes.h"
#include "platform/shell/ShellExecute.h"
#include "platform/shell/ShlObj.h"

#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace
{
namespace fs = std::filesystem;
using namespace tvq::shell;
using tvqtest::TestFolder;

// The one name serves three ways: as the device name inside the camera's item, as its display name
// under This PC and as a part of the parsing names.
constexpr char kCamera[] = "Directory Browse";

// unique_ptr calls its deleter for non-null pointers only, so no null check is needed here.
struct Releaser
{
    void operator()(IUnknown* object) const { object->Release(); }
};
// Takes over the reference that a call handed out and adds none of its own; wrapping a borrowed
// pointer would release it once too often.
template <class T> using Ref = std::unique_ptr<T, Releaser>;

struct ListFree
{
    void operator()(ITEMIDLIST* list) const { ILFree(list); }
};
using List = std::unique_ptr<ITEMIDLIST, ListFree>;

// The absolute list of a place on the camera: This PC, the camera, then the folders and the file.
List CameraList(const std::vector<std::string>& folders, const std::string& file = {})
{
    std::vector<ItemBytes> items = {GuidItem(CLSID_MyComputer), CameraItem(kCamera)};
    for (const std::string& folder : folders)
        items.push_back(CameraEntryItem(true, folder));
    // An empty file name leaves the list ending at a folder, or at the camera itself when there
    // are no folders either.
    if (!file.empty())
        items.push_back(CameraEntryItem(false, file));
    return List(MakeList(items));
}

Ref<IShellFolder> Desktop()
{
    IShellFolder* desktop = nullptr;
    EXPECT_EQ(SHGetDesktopFolder(&desktop), S_OK);
    return Ref<IShellFolder>(desktop);
}

Ref<IShellFolder> Bind(PCIDLIST_ABSOLUTE list)
{
    IShellFolder* folder = nullptr;
    // A null result means that binding failed. A result that is not null does not prove the folder
    // exists: a folder the camera lacks still binds and fails only when it is enumerated.
    if (FAILED(Desktop()->BindToObject(list, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder))))
        return nullptr;
    return Ref<IShellFolder>(folder);
}

// The names of a folder's children in the folder's order, with the attributes asked of each.
std::vector<std::u16string> Children(IShellFolder* folder, SHCONTF flags, std::vector<SFGAOF>* attributes = nullptr)
{
    IEnumIDList* items = nullptr;
    // The marker keeps a folder that cannot be listed apart from one that is empty; tests compare
    // against it.
    if (FAILED(folder->EnumObjects(nullptr, flags, &items)))
        return {u"<failed>"};
    std::vector<std::u16string> names;
    PITEMID_CHILD item = nullptr;
    // Asking for one item at a time allows the null count pointer, and the loop ends when Next
    // answers S_FALSE at the end.
    while (items->Next(1, &item, nullptr) == S_OK)
    {
        STRRET text{};
        WCHAR buffer[MAX_PATH];
        if (SUCCEEDED(folder->GetDisplayNameOf(item, SHGDN_INFOLDER, &text)) &&
            SUCCEEDED(StrRetToBufW(&text, item, buffer, MAX_PATH)))
            names.push_back(buffer);
        if (attributes)
        {
            // The mask goes in as the question and comes back as the answer, so an attribute
            // outside these four never shows up in the results.
            SFGAOF asked = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_STREAM | SFGAO_CANDELETE;
            PCUITEMID_CHILD one[] = {item};
            EXPECT_EQ(folder->GetAttributesOf(1, one, &asked), S_OK);
            attributes->push_back(asked);
        }
        // Next hands each item over to the caller, so it is freed here, after its name and
        // attributes have been read.
        ILFree(item);
    }
    items->Release();
    return names;
}

std::string ReadAll(IStream* stream)
{
    std::string bytes;
    char buffer[7]; // small, so that the reads cross their own ends
    ULONG read = 0;
    // A short read at the end still counts as success, so the loop stops at a count of zero or at
    // a failure. The 304 bytes of the test picture take 43 full reads of 7 and one of 3.
    while (SUCCEEDED(stream->Read(buffer, sizeof(buffer), &read)) && read > 0)
        bytes.append(buffer, read);
    return bytes;
}

class CameraNamespace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(dir.Native("DCIM/100TEST"));
        picture.assign("\xFF\xD8\xFF\xE0", 4);
        // Multiplying by the odd number 7 and keeping the low byte runs through all 256 byte
        // values within the first 256 steps; i = 37 gives 259, stored as 3. Zeros and line ends
        // are thus among them, and a copy that stops at a zero or converts text would not match.
        for (int i = 0; i < 300; ++i)
            picture.push_back(static_cast<char>(i * 7));
        Write("DCIM/100TEST/IMG_0001.JPG", picture);
        Write("DCIM/100TEST/IMG_0002.JPG", "second");
        Write("DCIM/IMG_0003.JPG", "third");
        ::setenv("TVQ_CAMERA_FOLDER", dir.Native("").c_str(), 1);
    }
    // The setting belongs to the whole process, so leaving it would give later tests a camera on a
    // folder that is gone.
    void TearDown() override { ::unsetenv("TVQ_CAMERA_FOLDER"); }
    void Write(const std::string& name, const std::string& bytes)
    {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the next step. The folder must exist already, as ofstream makes none.
        std::ofstream(dir.Native(name), std::ios::binary) << bytes;
    }
    TestFolder dir;
    std::string picture;
};

TEST_F(CameraNamespace, ThisPcListsTheCameraAfterTheVolumes)
{
    PIDLIST_ABSOLUTE drives = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives), S_OK);
    Ref<IShellFolder> pc = Bind(drives);
    // The list is needed only for binding, and freeing it before the assertion keeps a failure
    // from leaking it.
    ILFree(drives);
    ASSERT_TRUE(pc);
    std::vector<SFGAOF> attributes;
    const std::vector<std::u16string> names = Children(pc.get(), SHCONTF_FOLDERS, &attributes);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), Utf8ToUtf16(kCamera));
    // A folder to browse, but nothing of it is a path of the file system.
    EXPECT_EQ(attributes.back(), static_cast<SFGAOF>(SFGAO_FOLDER));
    EXPECT_TRUE(Children(pc.get(), SHCONTF_NONFOLDERS).empty());

    // Without the setting (and with no device attached) there is no camera.
    ::unsetenv("TVQ_CAMERA_FOLDER");
    // The folder object was bound while the setting was in place, so the camera's absence here
    // shows that the setting is looked up at each enumeration.
    const std::vector<std::u16string> without = Children(pc.get(), SHCONTF_FOLDERS);
    EXPECT_EQ(std::find(without.begin(), without.end(), Utf8ToUtf16(kCamera)), without.end());
}

TEST_F(CameraNamespace, FoldersAndFilesEnumerateWithTheCamerasNames)
{
    List camera = CameraList({});
    Ref<IShellFolder> root = Bind(camera.get());
    ASSERT_TRUE(root);
    EXPECT_EQ(Children(root.get(), SHCONTF_FOLDERS), std::vector<std::u16string>{u"DCIM"});
    EXPECT_TRUE(Children(root.get(), SHCONTF_NONFOLDERS).empty());

    // The temporary list lives until the end of the full statement, which is long enough for Bind
    // to use it.
    Ref<IShellFolder> dcim = Bind(CameraList({"DCIM"}).get());
    ASSERT_TRUE(dcim);
    std::vector<SFGAOF> attributes;
    EXPECT_EQ(Children(dcim.get(), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &attributes),
              (std::vector<std::u16string>{u"100TEST", u"IMG_0003.JPG"}));
    // Must be an assertion that stops the test, since the next lines index both elements.
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0], static_cast<SFGAOF>(SFGAO_FOLDER));
    // The file can be read and deleted but is not marked as part of the file system, although the
    // test camera is itself a folder on disk.
    EXPECT_EQ(attributes[1], static_cast<SFGAOF>(SFGAO_STREAM | SFGAO_CANDELETE));

    Ref<IShellFolder> inner = Bind(CameraList({"DCIM", "100TEST"}).get());
    ASSERT_TRUE(inner);
    std::vector<std::u16string> files = Children(inner.get(), SHCONTF_NONFOLDERS);
    // Sorted first, so the test does not depend on the order in which the camera gives its files.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::u16string>{u"IMG_0001.JPG", u"IMG_0002.JPG"}));

    // A camera's file has no path, and a folder the camera lacks cannot be listed.
    WCHAR path[MAX_PATH];
    EXPECT_FALSE(SHGetPathFromIDListW(CameraList({"DCIM"}, "IMG_0003.JPG").get(), path));
    Ref<IShellFolder> missing = Bind(CameraList({"NOPE"}).get());
    // Binding works without the folder being there; its absence appears as the failed enumeration
    // below.
    ASSERT_TRUE(missing);
    EXPECT_EQ(Children(missing.get(), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS), std::vector<std::u16string>{u"<failed>"});
}

TEST_F(CameraNamespace, ParsingNamesGoFromThisPcAndParseBack)
{
    Ref<IShellFolder> desktop = Desktop();
    // This PC is written as "::" and its class id; the camera's name and then each folder or file
    // follow after backslashes.
    const std::u16string pc = u"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\Directory Browse";
    struct Case
    {
        List list;
        std::u16string parsing;
    };
    // A plain array, because each Case holds a List that can be moved but not copied, and a
    // vector's initializer list would have to copy it.
    Case cases[] = {
        {CameraList({}), pc},
        {CameraList({"DCIM"}), pc + u"\\DCIM"},
        {CameraList({"DCIM", "100TEST"}, "IMG_0001.JPG"), pc + u"\\DCIM\\100TEST\\IMG_0001.JPG"},
        {CameraList({"DCIM"}, "IMG_0003.JPG"), pc + u"\\DCIM\\IMG_0003.JPG"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Utf16ToUtf8(c.parsing));
        STRRET text{};
        WCHAR buffer[MAX_PATH];
        // The desktop gets the whole list from the root down, not a single child, and must answer
        // with the full name.
        ASSERT_EQ(desktop->GetDisplayNameOf(c.list.get(), SHGDN_FORPARSING, &text), S_OK);
        ASSERT_EQ(StrRetToBufW(&text, c.list.get(), buffer, MAX_PATH), S_OK);
        EXPECT_EQ(std::u16string(buffer), c.parsing);
        PIDLIST_ABSOLUTE parsed = nullptr;
        ASSERT_EQ(SHParseDisplayName(c.parsing.c_str(), nullptr, &parsed, 0, nullptr), S_OK);
        // Compares the lists item by item, so the name must lead back to the same place, with
        // folders and files told apart as before.
        EXPECT_TRUE(ILIsEqual(parsed, c.list.get()));
        ILFree(parsed);
    }
    // What the camera lacks, and names that would climb or hold nothing, do not parse.
    for (const std::u16string& bad : {pc + u"\\DCIM\\NONE.JPG", pc + u"\\..\\DCIM", pc + u"\\DCIM\\",
                                      std::u16string(u"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\")})
    {
        SCOPED_TRACE(Utf16ToUtf8(bad));
        PIDLIST_ABSOLUTE parsed = nullptr;
        EXPECT_TRUE(FAILED(SHParseDisplayName(bad.c_str(), nullptr, &parsed, 0, nullptr)));
        // The result must stay null on failure, so that a caller who frees it anyway does no harm.
        EXPECT_EQ(parsed, nullptr);
    }
}

TEST_F(CameraNamespace, AFileReadsAsAStreamOfItsBytes)
{
    Ref<IShellFolder> desktop = Desktop();
    List file = CameraList({"DCIM", "100TEST"}, "IMG_0001.JPG");
    // Both ways of asking for a stream must give the same bytes.
    for (bool storage : {true, false})
    {
        SCOPED_TRACE(storage ? "BindToStorage" : "BindToObject");
        IStream* stream = nullptr;
        const HRESULT hr = storage
                               ? desktop->BindToStorage(file.get(), nullptr, IID_IStream, reinterpret_cast<void**>(&stream))
                               : desktop->BindToObject(file.get(), nullptr, IID_IStream, reinterpret_cast<void**>(&stream));
        ASSERT_EQ(hr, S_OK);
        // Owns the stream from here on, so it is released at the end of each round even if the
        // comparison fails.
        Ref<IStream> held(stream);
        EXPECT_EQ(ReadAll(stream), picture);
    }
    // A file is no folder, and a file the camera lacks gives no stream.
    IShellFolder* folder = nullptr;
    // The file exists, so the refusal is about the interface asked for, not about a missing item.
    EXPECT_EQ(desktop->BindToObject(file.get(), nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder)),
              E_NOINTERFACE);
    IStream* stream = nullptr;
    EXPECT_TRUE(FAILED(desktop->BindToStorage(CameraList({"DCIM"}, "NONE.JPG").get(), nullptr, IID_IStream,
                                              reinterpret_cast<void**>(&stream))));
    EXPECT_EQ(stream, nullptr);
}

TEST_F(CameraNamespace, DeletingAFileRemovesItFromTheCamera)
{
    List file = CameraList({"DCIM", "100TEST"}, "IMG_0002.JPG");
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // Makes the call take its target from lpIDList instead of a file name; a camera's file has no
    // path to give. The list must outlive both calls that use this structure.
    info.fMask = SEE_MASK_IDLIST;
    info.lpVerb = u"delete";
    info.lpIDList = file.get();
    ASSERT_TRUE(ShellExecuteExW(&info));
    // Looks at the disk directly; the enumeration further down checks the same through the
    // namespace.
    EXPECT_FALSE(fs::exists(dir.Native("DCIM/100TEST/IMG_0002.JPG")));
    EXPECT_TRUE(fs::exists(dir.Native("DCIM/100TEST/IMG_0001.JPG")));
    Ref<IShellFolder> inner = Bind(CameraList({"DCIM", "100TEST"}).get());
    ASSERT_TRUE(inner);
    EXPECT_EQ(Children(inner.get(), SHCONTF_NONFOLDERS), std::vector<std::u16string>{u"IMG_0001.JPG"});
    // A second delete of the same file finds nothing to delete.
    EXPECT_FALSE(ShellExecuteExW(&info));
    // The failure is reported as access denied, not as a missing file.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(CameraNamespace, MalformedOrEscapingItemsAreRefused)
{
    const Node pc{NodeKind::ThisPC, {}, CLSID_MyComputer, {}, {}, {}};
    const Node camera{NodeKind::Camera, {}, {}, kCamera, kCamera, "/"};
    // The last field is the folder's own place on the camera, the one before it the device name. A
    // file's node holds its parent folder there instead and keeps its own name apart.
    const Node folder{NodeKind::CameraFolder, {}, {}, "DCIM", kCamera, "/DCIM"};
    // An item begins with its size in two bytes, low byte first, and that count includes the two
    // bytes themselves. The vector is taken by value so that the bytes stay alive while ChildNode
    // reads them.
    const auto refused = [](const Node& parent, std::vector<BYTE> bytes)
    { return !ChildNode(parent, *reinterpret_cast<const SHITEMID*>(bytes.data())).has_value(); };
    // An empty device name, a camera entry straight under This PC, a file-system name on the camera.
    EXPECT_TRUE(refused(pc, {4, 0, 0x2E, 0}));
    // These two items are well formed; they are refused because of the parent they are put under.
    EXPECT_TRUE(refused(pc, CameraEntryItem(true, "DCIM")));
    EXPECT_TRUE(refused(camera, NameItem(true, "DCIM")));
    // A name without its zero, too short, or one that would leave the folder it names.
    EXPECT_TRUE(refused(camera, {6, 0, 0x3C, 'a', 'b', 'c'}));
    // A size of 3 covers the two size bytes and one more, which leaves no room for even an empty
    // name's zero.
    EXPECT_TRUE(refused(camera, {3, 0, 0x3D}));
    // A name is joined to its parent's place, "/DCIM" and "100TEST" giving "/DCIM/100TEST", so one
    // with a slash or made only of dots could point outside that folder. An empty name would stand
    // for the folder itself.
    for (const std::string name : {"..", ".", "", "a/b", "../DCIM", "/etc"})
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(refused(folder, CameraEntryItem(false, name)));
        EXPECT_TRUE(refused(folder, CameraEntryItem(true, name)));
    }
    // A file's item holds nothing below it.
    const Node file{NodeKind::CameraFile, {}, {}, "IMG_0003.JPG", kCamera, "/DCIM"};
    EXPECT_TRUE(refused(file, CameraEntryItem(false, "x")));

    // The sound items name the place on the camera they stand for.
    std::optional<Node> inner = ChildNode(folder, *reinterpret_cast<const SHITEMID*>(CameraEntryItem(true, "100TEST").data()));
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->cameraFolder, "/DCIM/100TEST");
    // A place on the camera is kept in cameraFolder alone; path stays empty because nothing here
    // is a file-system path.
    EXPECT_TRUE(inner->path.empty());
    std::optional<Node> picture = ChildNode(*inner, *reinterpret_cast<const SHITEMID*>(CameraEntryItem(false, "IMG_0001.JPG").data()));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->kind, NodeKind::CameraFile);
    // For a file the folder stays that of its parent and is not extended by the file's name,
    // unlike the step from "/DCIM" to "/DCIM/100TEST" above.
    EXPECT_EQ(picture->cameraFolder, "/DCIM/100TEST");
    EXPECT_EQ(picture->name, "IMG_0001.JPG");
}
} // namespace
