/*
 * Runs the file, path, resource and folder picker helpers against real files in a temporary
 * folder. Process-wide state that a test replaces, such as the program path, the current folder or
 * the message box handler, is put back by hand, while environment variables go through ScopedEnv.
 * The folder picker is tested from two sides: PickerOwnerProc feeds queued keys to a running
 * picker, and RecordingWindow takes the picker's place so that the messages sent by the callback
 * can be counted.
 */
#include "base/BrowseForFolder.h"
#include "base/CheckFileReadable.h"
#include "base/CopyFileShell.h"
#include "base/FileNames.h"
#include "base/FindBytes.h"
#include "base/LoadResourceData.h"
#include "base/ProgramFolder.h"
#include "base/ShellPaths.h"

#include "platform/kernel/Debug.h"
#include "platform/kernel/FileSystem.h"
#include "platform/shell/KnownFolders.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Resource.h"
#include "platform/kernel/Utf.h"
#include "platform/user/Input.h"
#include "platform/user/MessageBox.h"
#include "platform/user/WinUser.h"
#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sys/stat.h>

using namespace tvqtest;

namespace
{
std::u16string Text(const NString& s)
{
    return std::u16string(U16View(s));
}

class FileHelpersTest : public ::testing::Test
{
protected:
    std::u16string Path(const std::string& name) const { return m_dir.Wide(name); }
    std::string Native(const std::string& name) const { return m_dir.Native(name); }
    TestFolder m_dir;
};

// A real window that records the messages sent to it.
class RecordingWindow
{
public:
    struct Sent
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    RecordingWindow()
    {
        // The static initialiser registers the class once per process, however many of these
        // windows are made.
        static const bool registered = []
        {
            WNDCLASSW wc{};
            wc.lpfnWndProc = Proc;
            wc.lpszClassName = u"TvqRecordingWindow";
            return RegisterClassW(&wc) != 0;
        }();
        (void)registered;
        window = CreateWindowExW(0, u"TvqRecordingWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        // The object is attached after creation, so messages sent while the window is being
        // created find a null pointer in Proc and are not recorded. The pointer also means the
        // object must stay at its address while the window lives.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~RecordingWindow() { DestroyWindow(window); }
    HWND window = nullptr;
    std::vector<Sent> messages;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // System messages lie below WM_USER, and leaving them out lets a test compare the exact
        // number of picker messages.
        if (self && message >= WM_USER)
            self->messages.push_back({message, wParam, lParam});
        return DefWindowProcW(window, message, wParam, lParam);
    }
};
} // namespace

TEST_F(FileHelpersTest, CheckFileReadableWantsTwentyBytes)
{
    WriteBytes(Native("19"), std::string(19, 'x'));
    WriteBytes(Native("20"), std::string(20, 'x'));
    // The marker text shows that success does not write to the error string; only the failures
    // below replace it.
    NString error(u"untouched");
    EXPECT_TRUE(CheckFileReadable(Path("20").c_str(), error));
    EXPECT_EQ(Text(error), u"untouched");
    EXPECT_FALSE(CheckFileReadable(Path("19").c_str(), error));
    EXPECT_EQ(Text(error), u"Invalid file size!");
    EXPECT_FALSE(CheckFileReadable(Path("none").c_str(), error));
    EXPECT_EQ(Text(error), u"Failed to open file for read!");
}

TEST(FileNames, SplitFileExtension)
{
    // The call reports success even when there is nothing to split. The base is written only if
    // there is an extension in the end, so "noext" and "ends." leave the "-" in place. Extensions
    // come back in lower case and are cut after 15 units, without affecting the base.
    struct Case
    {
        std::u16string path;
        std::u16string base, extension; // what the targets hold afterwards; they start as "-" and ""
    };
    const Case cases[] = {
        {u"/pics/Photo.JPG", u"/pics/Photo", u"jpg"},
        {u"a.b.TXT", u"a.b", u"txt"},
        {u"noext", u"-", u""},
        {u"ends.", u"-", u""},
        {u"x.abcdefghijklmnopqrst", u"x", u"abcdefghijklmno"}, // at most 15 units
        {u"/home/my.photos/picture", u"-", u""},               // a dot in a folder name does not count
        {u".hidden", u"", u"hidden"},
    };
    for (const auto& c : cases)
    {
        NString base(u"-"), extension;
        EXPECT_TRUE(SplitFileExtension(c.path.c_str(), base, extension));
        EXPECT_EQ(Text(base), c.base) << Utf16ToUtf8(c.path);
        EXPECT_EQ(Text(extension), c.extension) << Utf16ToUtf8(c.path);
    }
    // Without a dot a caller's own extension still makes the whole path the base.
    NString base, extension(u"png");
    EXPECT_TRUE(SplitFileExtension(u"/tmp/name", base, extension));
    EXPECT_EQ(Text(base), u"/tmp/name");
    EXPECT_FALSE(SplitFileExtension(nullptr, base, extension));
}

// A leading slash gives an empty first part, but a doubled or a trailing slash adds none, and an
// empty path still gives one empty part. The "stale" entry shows that earlier contents of the
// vector are dropped.
TEST(FileNames, SplitPathComponentsAndBars)
{
    struct Case
    {
        std::u16string path;
        std::vector<std::u16string> parts;
    };
    const Case cases[] = {
        {u"/a/b", {u"", u"a", u"b"}}, {u"/a/", {u"", u"a"}}, {u"rel/x//y", {u"rel", u"x", u"y"}},
        {u"single", {u"single"}},     {u"", {u""}},
    };
    for (const auto& c : cases)
    {
        std::vector<NString> parts = {NString(u"stale")};
        EXPECT_TRUE(SplitPathComponents(c.path.c_str(), parts));
        std::vector<std::u16string> got;
        for (const auto& p : parts)
            got.push_back(Text(p));
        EXPECT_EQ(got, c.parts) << Utf16ToUtf8(c.path);
    }
    std::vector<NString> parts;
    EXPECT_FALSE(SplitPathComponents(nullptr, parts));
    // The text is changed in place, so it has to be a writable array. Each bar becomes one space
    // and neighbours are not merged, which keeps the length the same.
    WCHAR text[] = u"a|b||c";
    EXPECT_TRUE(ReplaceBarsWithSpaces(text));
    EXPECT_EQ(std::u16string(text), u"a b  c");
    EXPECT_FALSE(ReplaceBarsWithSpaces(nullptr));
    // The comparison folds letters beyond ASCII too, here a capital and a small a with diaeresis,
    // and treats null like an empty text.
    EXPECT_TRUE(IsSameTextNoCase(u"Bilder \u00c4", u"bILDER \u00e4"));
    EXPECT_FALSE(IsSameTextNoCase(u"abc", u"abcd"));
    EXPECT_TRUE(IsSameTextNoCase(nullptr, u""));
}

TEST_F(FileHelpersTest, MakeUniqueFileNameTakesTheFirstFreeNumber)
{
    // With the plain name and number 1 taken, the search has to go on to 2; a name that is free
    // from the start comes back without a number.
    WriteBytes(Native("x.png"), "");
    WriteBytes(Native("x (1).png"), "");
    NString path(Path("x.png").c_str());
    MakeUniqueFileName(path);
    EXPECT_EQ(Text(path), Path("x (2).png"));
    NString free(Path("free.png").c_str());
    MakeUniqueFileName(free);
    EXPECT_EQ(Text(free), Path("free.png"));

    WCHAR buffer[MAX_PATH];
    std::u16string start = Path("x.png");
    start.copy(buffer, start.size());
    // u16string::copy writes no terminator, so each use of it here is followed by one.
    buffer[start.size()] = 0;
    MakeUniqueFileName(buffer, MAX_PATH);
    EXPECT_EQ(std::u16string(buffer), Path("x (2).png"));
    start.copy(buffer, start.size());
    buffer[start.size()] = 0;
    // The numbered name is 4 units longer than the start and needs one more for the terminator,
    // start.size() + 5 in all. When that does not fit, the buffer keeps its old text and is not
    // cut.
    MakeUniqueFileName(buffer, static_cast<int>(start.size() + 2)); // "x (2).png" would not fit
    EXPECT_EQ(std::u16string(buffer), start);

    std::filesystem::create_directory(m_dir.Path() / "folder.d");
    std::filesystem::create_directory(m_dir.Path() / "folder.d/sub");
    NString folder(Path("folder.d/sub").c_str());
    MakeUniqueFileName(folder); // the dot of the parent folder does not split the name
    EXPECT_EQ(Text(folder), Path("folder.d/sub (1)"));
    // The extension is 15 units long, 16 with its dot, and has to come back whole behind the
    // number.
    WriteBytes(Native("long.extension-of-20"), "");
    NString longExtension(Path("long.extension-of-20").c_str());
    MakeUniqueFileName(longExtension);
    EXPECT_EQ(Text(longExtension), Path("long (1).extension-of-20"));
}

// The search stops after number 999 and hands back the path it was given, which exists here. A
// caller therefore cannot take the result as proof that the name is free.
TEST_F(FileHelpersTest, AllNineHundredNinetyNineNamesTakenLeavesThePath)
{
    WriteBytes(Native("p.jpg"), "");
    for (int n = 1; n <= 999; ++n)
        WriteBytes(Native("p (" + std::to_string(n) + ").jpg"), "");
    NString path(Path("p.jpg").c_str());
    MakeUniqueFileName(path);
    EXPECT_EQ(Text(path), Path("p.jpg"));
}

TEST(FindBytes, FirstMatchOffsetsAndRefusals)
{
    const uint8_t data[] = {1, 2, 3, 1, 2, 3, 4};
    const uint8_t pattern[] = {2, 3, 4};
    size_t offset = 99;
    // The 2, 3 at offset 1 is followed by 1, so the search must give up that partial match and
    // still find the full one at offset 4.
    EXPECT_EQ(FindBytesAt(data, 7, pattern, 3, offset), data + 4);
    EXPECT_EQ(offset, 4u);
    // The pair 1, 2 occurs at offsets 0 and 3, and the first one is returned.
    EXPECT_EQ(FindBytes(data, 7, data, 2), data);
    EXPECT_EQ(FindBytes(data + 4, 3, pattern, 3), data + 4); // the whole data equal to the pattern
    EXPECT_EQ(FindBytes(data + 4, 2, pattern, 3), nullptr);  // pattern longer than the data
    EXPECT_EQ(FindBytes(nullptr, 7, pattern, 3), nullptr);
    EXPECT_EQ(FindBytes(data, 7, nullptr, 3), nullptr);
    EXPECT_EQ(FindBytes(data, 0, pattern, 3), nullptr);
    EXPECT_EQ(FindBytes(data, 7, pattern, 0), nullptr);
    const uint8_t missing[] = {4, 1};
    EXPECT_EQ(FindBytes(data, 7, missing, 2), nullptr);
    // At nearly each offset two bytes match before the third fails. A search that jumped past the
    // two matched bytes would visit even offsets only and miss the match at 200000 - 3 = 199997.
    std::vector<uint8_t> runs(200000, 0xFF);
    runs.back() = 0xD8;
    const uint8_t marker[] = {0xFF, 0xFF, 0xD8};
    EXPECT_EQ(FindBytes(runs.data(), runs.size(), marker, 3), runs.data() + runs.size() - 3);
}

TEST_F(FileHelpersTest, ProgramAndCurrentFolders)
{
    SetModuleFileNameForTesting(Path("bin/tvq"));
    NString folder(u"old");
    GetProgramFolder(folder);
    EXPECT_EQ(Text(folder), Path("bin"));
    NString path;
    GetProgramPath(path);
    EXPECT_EQ(Text(path), Path("bin/tvq"));
    // Seven characters and the terminator fit, and unlike the overload taking an NString, which
    // leaves a path it cannot get untouched, this one cuts the folder to the buffer.
    WCHAR buffer[8] = u"#######";
    GetProgramFolder(buffer, 8);
    EXPECT_EQ(std::u16string(buffer), Path("bin").substr(0, 7));
    GetProgramFolder(buffer, 0);
    GetProgramFolder(buffer, -1);
    EXPECT_EQ(buffer[0], 0);
    // A program path longer than 259 units is not had: nothing is cut.
    SetModuleFileNameForTesting(u"/" + std::u16string(300, u'p') + u"/tvq");
    NString unchanged(u"unchanged");
    GetProgramFolder(unchanged);
    EXPECT_EQ(Text(unchanged), u"unchanged");
    SetModuleFileNameForTesting(u"");

    // The current folder is shared by the whole process. It is saved and set back so that later
    // tests do not run inside a temporary folder that has been removed.
    WCHAR old[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old);
    ASSERT_TRUE(SetCurrentDirectoryW(Path("").c_str()));
    NString current;
    GetCurrentFolder(current);
    EXPECT_EQ(Text(current), Path(""));
    SetCurrentDirectoryW(old);
}

TEST_F(FileHelpersTest, ShellPathsResolveExistingItemsAndSpecialFolders)
{
    std::filesystem::create_directories(m_dir.Path() / "a/b");
    WCHAR buffer[MAX_PATH];
    // The dot parts and the trailing slash have to vanish from the result, which is written back
    // into the same buffer. For an item that does not exist the call fails and the buffer keeps
    // its text.
    std::u16string messy = Path("a/./b/../b/");
    messy.copy(buffer, messy.size());
    buffer[messy.size()] = 0;
    ASSERT_TRUE(ResolvePathThroughShell(buffer, MAX_PATH));
    EXPECT_EQ(std::u16string(buffer), Path("a/b"));
    std::u16string missing = Path("a/none");
    missing.copy(buffer, missing.size());
    buffer[missing.size()] = 0;
    EXPECT_FALSE(ResolvePathThroughShell(buffer, MAX_PATH));
    EXPECT_EQ(std::u16string(buffer), missing);

    // The profile folder is taken from HOME, so pointing that at "a" makes it a known place for
    // the comparisons below.
    ScopedEnv home("HOME", Native("a"));
    ScopedEnv config("XDG_CONFIG_HOME", Native("a"));
    EXPECT_TRUE(IsSpecialFolderPath(nullptr, Path("a").c_str(), CSIDL_PROFILE));
    // Both sides are compared after being resolved: "a/b/.." is a different text but the same
    // folder.
    EXPECT_TRUE(IsSpecialFolderPath(nullptr, Path("a/b/..").c_str(), CSIDL_PROFILE));
    EXPECT_FALSE(IsSpecialFolderPath(nullptr, Path("a/b").c_str(), CSIDL_PROFILE));
    // CSIDL_DRIVES is a virtual folder without a path in the file system, so no path can equal it.
    EXPECT_FALSE(IsSpecialFolderPath(nullptr, Path("a").c_str(), CSIDL_DRIVES));
}

TEST_F(FileHelpersTest, CopyFileShellClearsReadOnlyAndReportsFailures)
{
    WriteBytes(Native("src.jpg"), "picture");
    ::chmod(Native("src.jpg").c_str(), 0444);
    // The folder "new" does not exist yet, so the copy has to create it. The source is read-only,
    // and the attribute check below shows that the copy is not.
    ASSERT_TRUE(CopyFileShell(Path("new/dst.jpg").c_str(), Path("src.jpg").c_str(), nullptr));
    EXPECT_EQ(ReadBytes(Native("new/dst.jpg")), "picture");
    EXPECT_EQ(GetFileAttributesW(Path("new/dst.jpg").c_str()), FILE_ATTRIBUTE_NORMAL);

    // The failure is shown in a message box; the test answers it.
    std::u16string shown;
    // The handler answers in place of a real box, which would wait for a click. It refers to the
    // local variable shown, so the previous handler must be back before this test returns.
    MessageBoxHandler previous = SetMessageBoxHandler([&](HWND, std::u16string_view text, std::u16string_view, UINT)
                                                      {
                                                          shown = text;
                                                          return IDOK;
                                                      });
    // The log file is written to the program's folder, so the program path is moved into the test
    // folder, and "bin" is made before the copy fails.
    SetModuleFileNameForTesting(Path("bin/tvq"));
    std::filesystem::create_directory(m_dir.Path() / "bin");
    EXPECT_FALSE(CopyFileShell(Path("x.jpg").c_str(), Path("none.jpg").c_str(), nullptr));
    SetModuleFileNameForTesting(u"");
    SetMessageBoxHandler(previous);
    std::string expected =
        "FAILED to copy the file from\r\n " + Native("none.jpg") + "\r\n to\r\n " + Native("x.jpg");
    EXPECT_EQ(Utf16ToUtf8(shown), expected);
    std::string log = ReadBytes(Native("bin/_NLogMsg.txt"));
    // Only parts of the log are searched for, since the message there stands behind a prefix
    // ending in a colon.
    EXPECT_NE(log.find(": FAILED to copy the file from"), std::string::npos) << log;
    EXPECT_NE(log.find(Native("none.jpg")), std::string::npos) << log;
}

TEST_F(FileHelpersTest, DeleteFileShellPermanentlyOrIntoTheTrash)
{
    // The trash lies below XDG_DATA_HOME, so this keeps the test out of the user's own trash. A
    // file moved there is stored under "files", with a matching record under "info".
    ScopedEnv data("XDG_DATA_HOME", Native("data"));
    WriteBytes(Native("gone"), "x");
    WriteBytes(Native("kept"), "y");
    EXPECT_TRUE(DeleteFileShell(Path("gone").c_str(), false));
    EXPECT_FALSE(Exists(Native("gone")));
    EXPECT_TRUE(DeleteFileShell(Path("kept").c_str(), true));
    EXPECT_FALSE(Exists(Native("kept")));
    EXPECT_EQ(ReadBytes(Native("data/Trash/files/kept")), "y");
    EXPECT_TRUE(Exists(Native("data/Trash/info/kept.trashinfo")));
    EXPECT_FALSE(DeleteFileShell(nullptr, false));
    EXPECT_FALSE(DeleteFileShell(Path("none").c_str(), false));
    // The shell takes a list of names closed by an extra null, so 258 + 2 just fills the 260 units
    // of MAX_PATH.
    std::u16string tooLong = u"/" + std::u16string(257, u'n'); // 258 units and two terminators fit, 259 not
    EXPECT_FALSE(DeleteFileShell((tooLong + u"x").c_str(), false));
}

TEST(LoadResourceData, SizeQueryCopyAndRefusals)
{
    static const char bytes[] = "resource bytes";
    // Fourteen bytes are registered, without the terminator of the literal. The array is static,
    // so its address stays valid after the test ends.
    RegisterResource(nullptr, MAKEINTRESOURCEW(501), RT_RCDATA, bytes, 14);
    DWORD size = 0;
    // A null buffer asks only for the size. With a buffer, size goes in as its capacity, and 10 is
    // refused because the 14 bytes do not fit.
    EXPECT_EQ(LoadResourceData(nullptr, MAKEINTRESOURCEW(501), RT_RCDATA, nullptr, &size), 1);
    EXPECT_EQ(size, 14u);
    char buffer[20] = {};
    size = 10;
    EXPECT_EQ(LoadResourceData(nullptr, MAKEINTRESOURCEW(501), RT_RCDATA, buffer, &size), 0);
    size = 20;
    EXPECT_EQ(LoadResourceData(nullptr, MAKEINTRESOURCEW(501), RT_RCDATA, buffer, &size), 1);
    EXPECT_EQ(std::string(buffer, 14), "resource bytes");
    EXPECT_EQ(LoadResourceData(nullptr, MAKEINTRESOURCEW(502), RT_RCDATA, nullptr, &size), 0);
    // A name made of "#" and decimal digits means the integer identifier, as in Win32. Other names
    // and types are matched without regard to case, as the lines below show.
    EXPECT_EQ(LoadResourceData(nullptr, u"#501", RT_RCDATA, nullptr, &size), 1); // the same identifier
    RegisterResource(nullptr, u"Named", u"PNG", bytes, 8);
    EXPECT_EQ(LoadResourceData(nullptr, u"NAMED", u"png", nullptr, &size), 1);
    EXPECT_EQ(size, 8u);
}

// The picker's owner: each time the picker's loop is idle it presses the next key.
std::vector<WORD> pickerKeys;
LRESULT CALLBACK PickerOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ENTERIDLE && !pickerKeys.empty())
    {
        WORD vk = pickerKeys.front();
        // The key is taken off the queue before it is sent, so each idle message presses one key
        // and a later one goes on with the next.
        pickerKeys.erase(pickerKeys.begin());
        INPUT in[2]{};
        in[0].type = in[1].type = INPUT_KEYBOARD;
        in[0].ki.wVk = in[1].ki.wVk = vk;
        in[1].ki.dwFlags = KEYEVENTF_KEYUP;
        // Press and release go out in one call, so no other input can come between them.
        SendInput(2, in, sizeof(INPUT));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(BrowseForFolder, RefusesBadBuffersAndReturnsThePickedFolder)
{
    WCHAR buffer[MAX_PATH] = u"kept";
    // These refusals must come before a picker opens: there is no owner here to press a key, so an
    // open one would wait for ever.
    EXPECT_EQ(BrowseForFolder(nullptr, nullptr, buffer, 0), 0);
    EXPECT_EQ(BrowseForFolder(nullptr, nullptr, nullptr, MAX_PATH), 0);
    EXPECT_EQ(std::u16string(buffer), u"kept");

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PickerOwnerProc;
    wc.lpszClassName = u"TvqPickerOwner";
    RegisterClassExW(&wc);
    HWND owner = CreateWindowExW(0, u"TvqPickerOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 500,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    TestFolder dir;
    std::u16string start = dir.Wide();
    pickerKeys = {VK_RETURN}; // OK on the preselected start folder
    EXPECT_EQ(BrowseForFolder(owner, start.c_str(), buffer, MAX_PATH), 1);
    EXPECT_EQ(std::u16string(buffer), start);
    pickerKeys = {VK_RETURN}; // a buffer too short for the path
    // The picker is confirmed as before, but the path does not fit into three units, and that
    // counts as failure just like the cancelled picker below.
    EXPECT_EQ(BrowseForFolder(owner, start.c_str(), buffer, 3), 0);
    pickerKeys = {VK_ESCAPE};
    EXPECT_EQ(BrowseForFolder(owner, start.c_str(), buffer, MAX_PATH), 0);
    DestroyWindow(owner);
}

TEST(BrowseForFolder, CallbackPreselectsAndDisablesOkForNonFolders)
{
    TestFolder dir;
    WriteBytes(dir.Native("file"), "");
    RecordingWindow backend;
    HWND picker = backend.window;
    std::u16string start = dir.Wide();
    // On BFFM_INITIALIZED the last argument is the start folder given by the caller. The callback
    // passes the same pointer on to the picker as the selection, which the address comparison
    // below confirms.
    BrowseForFolderCallback(picker, BFFM_INITIALIZED, 0, reinterpret_cast<LPARAM>(start.c_str()));
    ASSERT_EQ(backend.messages.size(), 1u);
    EXPECT_EQ(backend.messages[0].message, static_cast<UINT>(BFFM_SETSELECTIONW));
    EXPECT_EQ(backend.messages[0].lParam, reinterpret_cast<LPARAM>(start.c_str()));
    // For a selection change the third argument stands for the chosen item, here a pointer to its
    // path.
    BrowseForFolderCallback(picker, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(start.c_str()), 0);
    EXPECT_EQ(backend.messages.size(), 1u); // a folder: OK stays as the picker set it
    std::u16string file = dir.Wide("file");
    BrowseForFolderCallback(picker, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(file.c_str()), 0);
    // Without a path there is nothing to return, so this item is treated like the file above: each
    // adds one BFFM_ENABLEOK message, whose lParam of FALSE greys out the button.
    BrowseForFolderCallback(picker, BFFM_SELCHANGED, 0, 0); // an item without a path
    ASSERT_EQ(backend.messages.size(), 3u);
    EXPECT_EQ(backend.messages[1].message, static_cast<UINT>(BFFM_ENABLEOK));
    EXPECT_EQ(backend.messages[1].lParam, FALSE);
    EXPECT_EQ(backend.messages[2].message, static_cast<UINT>(BFFM_ENABLEOK));
}
