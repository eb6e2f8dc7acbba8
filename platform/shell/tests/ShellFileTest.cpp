/*
 * Checks path helpers, known folders, shell file operations and the trash against real files in a
 * temporary folder. Environment variables are redirected first, so that settings and trash land in
 * that folder, and the results are then read back from disk. List builds the zero-separated path
 * lists and Operation passes them to SHFileOperationW. The trash tests also compare the written
 * entries with the freedesktop layout, using a fixed clock and, where installed, an independent
 * reader.
 */
#include "platform/kernel/FileSystem.h"
#include "platform/shell/KnownFolders.h"
#include "platform/kernel/Path.h"
#include "platform/shell/ShellFileOp.h"
#include "platform/kernel/Time.h"
#include "platform/shell/Trash.h"
#include "platform/kernel/WinError.h"

#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

using namespace tvqtest;

namespace
{
// Ends each path with a zero and the list with one more: the items a and b become a, 0, b, 0, 0.
// The extra zero is what stops the reader from running past the last path.
std::u16string List(std::initializer_list<std::u16string> items)
{
    std::u16string list;
    for (const auto& item : items)
    {
        list += item;
        list.push_back(0);
    }
    list.push_back(0);
    return list;
}

// An empty target becomes a null pTo, as deletion has no destination. Both strings must hold lists
// made by List, because only the pointers are passed and the lengths are lost.
int Operation(UINT func, const std::u16string& from, const std::u16string& to, FILEOP_FLAGS flags,
              BOOL* aborted = nullptr)
{
    SHFILEOPSTRUCTW op = {};
    op.wFunc = func;
    op.pFrom = from.c_str();
    op.pTo = to.empty() ? nullptr : to.c_str();
    op.fFlags = flags;
    int result = SHFileOperationW(&op);
    if (aborted)
        *aborted = op.fAnyOperationsAborted;
    return result;
}

// Runs the command through the shell and gathers its standard output until end of file. The result
// is empty when the pipe cannot be opened, and the exit status is not reported.
std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        std::array<char, 512> buffer;
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            out.append(buffer.data(), n);
        ::pclose(pipe);
    }
    return out;
}

// Stands at one local moment, so that the trash's deletion date is known.
class FixedClock : public PlatformClock
{
public:
    ULONGLONG SystemTimeAsFileTime() override { return now; }
    ULONGLONG MonotonicNanoseconds() override { return 0; }
    // In FILETIME units, 100-nanosecond steps since 1601. A test sets it before installing the
    // clock.
    ULONGLONG now = 0;
};
} // namespace

TEST(PathHelpers, SeparatorsRootsAndFileNames)
{
    WCHAR buffer[MAX_PATH] = u"/home/user";
    LPWSTR end = PathAddBackslashW(buffer);
    EXPECT_EQ(std::u16string(buffer), u"/home/user/");
    // The path has 10 characters, the slash goes to index 10, and the returned pointer is at the
    // terminator, index 11.
    EXPECT_EQ(end, buffer + 11);
    EXPECT_EQ(PathAddBackslashW(buffer), buffer + 11); // already ends in one
    WCHAR empty[MAX_PATH] = u"";
    EXPECT_EQ(PathAddBackslashW(empty), empty);
    EXPECT_EQ(std::u16string(empty), u"");
    // With 259 characters and the terminator all 260 places are taken, so there is no room for a
    // separator and the result is null.
    std::u16string full(MAX_PATH - 1, u'a');
    WCHAR full260[MAX_PATH];
    full.copy(full260, full.size());
    full260[full.size()] = 0;
    EXPECT_EQ(PathAddBackslashW(full260), nullptr);

    struct Case
    {
        std::u16string path, fileName;
    };
    // A trailing slash stays part of the last name, and a lone root is its own name.
    for (const Case& c : {Case{u"/a/b/c.jpg", u"c.jpg"}, Case{u"/a/b/", u"b/"}, Case{u"name", u"name"},
                          Case{u"/", u"/"}, Case{u"/x", u"x"}})
        EXPECT_EQ(std::u16string(PathFindFileNameW(c.path.c_str())), c.fileName);

    // The buffer is cut in place, so it has to be writable.
    WCHAR root[MAX_PATH] = u"/media/usb/photos";
    EXPECT_TRUE(PathStripToRootW(root));
    EXPECT_EQ(std::u16string(root), u"/");
    WCHAR relative[MAX_PATH] = u"photos/a";
    EXPECT_FALSE(PathStripToRootW(relative));
    // Repeated leading slashes count as one root, and a relative path has none.
    EXPECT_EQ(std::u16string(PathSkipRootW(u"//home/user")), u"home/user");
    EXPECT_EQ(PathSkipRootW(u"home/user"), nullptr);

    TestFolder dir;
    WriteBytes(dir.Native("f"), "");
    EXPECT_TRUE(PathFileExistsW(dir.Wide("f").c_str()));
    EXPECT_TRUE(PathFileExistsW(dir.Wide().c_str()));
    EXPECT_FALSE(PathFileExistsW(dir.Wide("g").c_str()));
    EXPECT_FALSE(PathFileExistsW(u""));
}

TEST(KnownFolders, XdgBaseAndUserFolders)
{
    TestFolder dir;
    ScopedEnv home("HOME", dir.Native("home"));
    ScopedEnv config("XDG_CONFIG_HOME", dir.Native("cfg"));
    // With no data folder set, the CSIDL_LOCAL_APPDATA row below expects the fallback under the
    // home folder.
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    std::filesystem::create_directories(dir.Path() / "cfg");
    std::filesystem::create_directories(dir.Path() / "home/Bilder");
    std::filesystem::create_directories(dir.Path() / "elsewhere/docs");
    // Covers a path starting with $HOME, an absolute path, and a relative one, which is not
    // accepted and leaves music to its fallback.
    WriteBytes(dir.Native("cfg/user-dirs.dirs"), "# written by xdg-user-dirs-update\n"
                                                 "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                                 "XDG_DOCUMENTS_DIR=\"" +
                                                     dir.Native("elsewhere/docs") +
                                                     "\"\n"
                                                     "XDG_MUSIC_DIR=relative/not/allowed\n");
    WCHAR path[MAX_PATH];
    struct Case
    {
        int csidl;
        HRESULT result;
        std::string expected;
    };
    // The order matters: the plain music row has to fail before the row with CSIDL_FLAG_CREATE
    // makes the folder.
    const Case cases[] = {
        {CSIDL_APPDATA, S_OK, dir.Native("cfg")},
        {CSIDL_MYPICTURES, S_OK, dir.Native("home/Bilder")},
        {CSIDL_PERSONAL, S_OK, dir.Native("elsewhere/docs")},
        {CSIDL_PROFILE | CSIDL_FLAG_CREATE, S_OK, dir.Native("home")},
        {CSIDL_MYMUSIC, E_FAIL, ""}, // the fallback ~/Music does not exist
        {CSIDL_MYMUSIC | CSIDL_FLAG_CREATE, S_OK, dir.Native("home/Music")},
        {CSIDL_LOCAL_APPDATA, S_OK, dir.Native("home/.local/share")}, // made when missing
        {CSIDL_DRIVES, E_FAIL, ""},
        {CSIDL_BITBUCKET, E_FAIL, ""},
        {0x7F, E_INVALIDARG, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.csidl);
        EXPECT_EQ(SHGetFolderPathW(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, path), c.result);
        // The buffer is shared by all rows, so this also proves that a failure empties it instead
        // of leaving the previous row's path.
        EXPECT_EQ(Utf16ToUtf8(path), c.expected);
    }
    // The settings file has no entry for downloads, so the default name under the home folder is
    // expected.
    EXPECT_EQ(Utf16ToUtf8(GetDownloadsFolderPath()), dir.Native("home/Downloads"));
}

TEST(KnownFolders, CreateDirectoryWithParents)
{
    TestFolder dir;
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, dir.Wide("a/b/c").c_str(), nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "a/b/c"));
    // The error code tells an existing folder from an existing file, so callers can accept the
    // first and refuse the second.
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, dir.Wide("a/b").c_str(), nullptr), ERROR_ALREADY_EXISTS);
    WriteBytes(dir.Native("file"), "");
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, dir.Wide("file").c_str(), nullptr), ERROR_FILE_EXISTS);
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"relative/x", nullptr), ERROR_BAD_PATHNAME);
}

TEST(ShellFileOperation, CopyIntoFolderAndOntoNewNames)
{
    TestFolder dir;
    WriteBytes(dir.Native("a.txt"), "A");
    WriteBytes(dir.Native("b.txt"), "B");
    std::filesystem::create_directories(dir.Path() / "tree/sub");
    WriteBytes(dir.Native("tree/sub/deep"), "D");
    std::filesystem::create_directory(dir.Path() / "out");
    const FILEOP_FLAGS quiet = FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;

    // The target is an existing folder, so each source goes inside it under its own name, a folder
    // with its whole tree.
    EXPECT_EQ(Operation(FO_COPY, List({dir.Wide("a.txt"), dir.Wide("tree")}), List({dir.Wide("out")}), quiet),
              0);
    EXPECT_EQ(ReadBytes(dir.Native("out/a.txt")), "A");
    EXPECT_EQ(ReadBytes(dir.Native("out/tree/sub/deep")), "D");
    EXPECT_EQ(ReadBytes(dir.Native("tree/sub/deep")), "D");
    // A single file onto a name that is not a folder is copied to that name.
    EXPECT_EQ(Operation(FO_COPY, List({dir.Wide("b.txt")}), List({dir.Wide("c.txt")}), quiet), 0);
    EXPECT_EQ(ReadBytes(dir.Native("c.txt")), "B");
    // Per-item targets.
    EXPECT_EQ(Operation(FO_COPY, List({dir.Wide("a.txt"), dir.Wide("b.txt")}),
                        List({dir.Wide("m/one"), dir.Wide("m/two")}), quiet | FOF_MULTIDESTFILES),
              0);
    // The folder m did not exist before, so the copy had to make it. Source and target lists are
    // paired by position.
    EXPECT_EQ(ReadBytes(dir.Native("m/one")), "A");
    EXPECT_EQ(ReadBytes(dir.Native("m/two")), "B");
    // Wildcards, and only files with FOF_FILESONLY.
    EXPECT_EQ(Operation(FO_COPY, List({dir.Wide("*")}), List({dir.Wide("w")}), quiet | FOF_FILESONLY), 0);
    // The wildcard matches files and folders alike here; tree is left out because of the flag, and
    // w is made to hold the files.
    EXPECT_TRUE(Exists(dir.Native("w/a.txt")));
    EXPECT_TRUE(Exists(dir.Native("w/c.txt")));
    EXPECT_FALSE(Exists(dir.Native("w/tree")));
    // A folder cannot be copied into itself.
    EXPECT_NE(Operation(FO_COPY, List({dir.Wide("tree")}), List({dir.Wide("tree/sub")}), quiet), 0);
}

TEST(ShellFileOperation, ExistingTargetsNeedNoConfirmationOrRenameOnCollision)
{
    TestFolder dir;
    WriteBytes(dir.Native("x.png"), "new");
    std::filesystem::create_directory(dir.Path() / "to");
    WriteBytes(dir.Native("to/x.png"), "old");
    BOOL aborted = FALSE;
    // With no flags the collision needs a confirmation that nobody gives, so the operation is
    // cancelled, reports the abort and keeps the old file.
    EXPECT_EQ(Operation(FO_COPY, List({dir.Wide("x.png")}), List({dir.Wide("to")}), 0, &aborted),
              ERROR_CANCELLED);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(ReadBytes(dir.Native("to/x.png")), "old");
    // The suffix goes before the extension, and a number is added once the plain suffix is taken
    // too: first "x - Copy.png", then "x - Copy (2).png".
    EXPECT_EQ(Operation(FO_COPY, List({dir.Wide("x.png")}), List({dir.Wide("to")}), FOF_RENAMEONCOLLISION),
              0);
    EXPECT_EQ(ReadBytes(dir.Native("to/x - Copy.png")), "new");
    EXPECT_EQ(Operation(FO_COPY, List({dir.Wide("x.png")}), List({dir.Wide("to")}), FOF_RENAMEONCOLLISION),
              0);
    EXPECT_EQ(ReadBytes(dir.Native("to/x - Copy (2).png")), "new");
    EXPECT_EQ(Operation(FO_COPY, List({dir.Wide("x.png")}), List({dir.Wide("to")}), FOF_NOCONFIRMATION), 0);
    EXPECT_EQ(ReadBytes(dir.Native("to/x.png")), "new");
}

TEST(ShellFileOperation, MoveRenameAndPermanentDelete)
{
    TestFolder dir;
    WriteBytes(dir.Native("f"), "F");
    std::filesystem::create_directories(dir.Path() / "d/e");
    WriteBytes(dir.Native("d/e/g"), "G");
    // Made read-only below, to show that a permanent delete without prompts still removes such a
    // file.
    WriteBytes(dir.Native("ro"), "R");
    ::chmod(dir.Native("ro").c_str(), 0444);
    // Two sources need a folder as target, and "into" does not exist yet, so it is made first.
    EXPECT_EQ(Operation(FO_MOVE, List({dir.Wide("f"), dir.Wide("d")}), List({dir.Wide("into")}),
                        FOF_NOCONFIRMATION),
              0);
    EXPECT_FALSE(Exists(dir.Native("f")));
    EXPECT_EQ(ReadBytes(dir.Native("into/d/e/g")), "G");
    // The new name is a bare one and is resolved beside the source, giving into/renamed.
    EXPECT_EQ(Operation(FO_RENAME, List({dir.Wide("into/f")}), List({u"renamed"}), 0), 0);
    EXPECT_EQ(ReadBytes(dir.Native("into/renamed")), "F");
    // The target name belongs to an existing folder. A rename reports that as an error and does
    // not move the file inside.
    EXPECT_EQ(Operation(FO_RENAME, List({dir.Wide("into/renamed")}), List({dir.Wide("into/d")}), 0),
              ERROR_ALREADY_EXISTS);
    // Without FOF_ALLOWUNDO the items do not go to the trash, so no data folder has to be
    // redirected in this test.
    EXPECT_EQ(Operation(FO_DELETE, List({dir.Wide("into"), dir.Wide("ro")}), u"", FOF_NOCONFIRMATION), 0);
    EXPECT_FALSE(Exists(dir.Native("into")));
    EXPECT_FALSE(Exists(dir.Native("ro")));
    EXPECT_EQ(Operation(FO_DELETE, List({dir.Wide("none")}), u"", FOF_NOCONFIRMATION), ERROR_FILE_NOT_FOUND);
}

// The entries must be what a desktop file manager lists and restores: trash-list of trash-cli
// reads the same files the file managers do.
TEST(Trash, DeleteWithUndoWritesFreedesktopTrashEntries)
{
    TestFolder dir;
    // The trash lives under the data folder, so this keeps the user's own trash untouched.
    ScopedEnv data("XDG_DATA_HOME", dir.Native("data"));
    // Deletion dates are written in local time, so the zone is fixed as well as the clock.
    ScopedEnv tz("TZ", "UTC");
    ::tzset();
    FixedClock clock;
    // The first number is midnight as 100-nanosecond steps since 1601. The second adds 36610
    // seconds, which are 10 hours, 10 minutes and 10 seconds.
    clock.now = 132539328000000000ull + 36610ull * 10000000ull; // 2021-01-01 10:10:10 UTC
    SetPlatformClockForTesting(&clock);
    std::filesystem::create_directory(dir.Path() / "pics");
    WriteBytes(dir.Native("pics/holiday 1.jpg"), "one");
    std::filesystem::create_directory(dir.Path() / "other");
    WriteBytes(dir.Native("other/holiday 1.jpg"), "two");
    std::filesystem::create_directory(dir.Path() / "album");
    WriteBytes(dir.Native("album/inside"), "in");

    EXPECT_EQ(
        Operation(FO_DELETE, List({dir.Wide("pics/holiday 1.jpg")}), u"", FOF_ALLOWUNDO | FOF_NOCONFIRMATION),
        0);
    EXPECT_EQ(Operation(FO_DELETE, List({dir.Wide("other/holiday 1.jpg"), dir.Wide("album")}), u"",
                        FOF_ALLOWUNDO | FOF_NOCONFIRMATION),
              0);
    // The clock is a local object, so it is uninstalled before it goes out of scope.
    SetPlatformClockForTesting(nullptr);
    EXPECT_FALSE(Exists(dir.Native("pics/holiday 1.jpg")));
    EXPECT_FALSE(Exists(dir.Native("album")));

    std::string trash = dir.Native("data/Trash");
    EXPECT_EQ(Utf16ToUtf8(GetTrashFolderFor(dir.Wide("pics").c_str())), trash);
    EXPECT_EQ(ReadBytes(trash + "/files/holiday 1.jpg"), "one");
    EXPECT_EQ(ReadBytes(trash + "/files/holiday 1.2.jpg"), "two"); // the second gets a free name
    EXPECT_EQ(ReadBytes(trash + "/files/album/inside"), "in");
    // The recorded path is escaped like a URL, so the space becomes %20, while the file in the
    // trash keeps its space.
    std::string escaped = dir.Native("pics/holiday%201.jpg");
    EXPECT_EQ(ReadBytes(trash + "/info/holiday 1.jpg.trashinfo"),
              "[Trash Info]\nPath=" + escaped + "\nDeletionDate=2021-01-01T10:10:10\n");
    struct stat st;
    ASSERT_EQ(::stat(trash.c_str(), &st), 0);
    // The mask drops the file type bits. The trash must be open to its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The checks of the files themselves are done by now, so a skip loses only the outside
    // reader's opinion.
    if (!Exists("/usr/bin/trash-list"))
        GTEST_SKIP() << "trash-cli is not installed (scripts/install-deps.sh)";
    std::string listing =
        RunCommand("XDG_DATA_HOME='" + dir.Native("data") + "' /usr/bin/trash-list 2>/dev/null");
    EXPECT_NE(listing.find("2021-01-01 10:10:10 " + dir.Native("pics/holiday 1.jpg") + "\n"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find(dir.Native("other/holiday 1.jpg")), std::string::npos) << listing;
    EXPECT_NE(listing.find(dir.Native("album")), std::string::npos) << listing;
}

TEST(Trash, ItemOnAnotherVolumeGoesToThatVolumesTrash)
{
    TestFolder dir;
    ScopedEnv data("XDG_DATA_HOME", dir.Native("data"));
    // The process number keeps runs that happen at the same time apart.
    std::string volume = "/dev/shm/tvq-files-" + std::to_string(::getpid()) + "-trash";
    struct stat a, b;
    // Different device numbers mean different file systems. If they were equal, the item would
    // belong in the home trash and the expectation below would not hold.
    if (::stat("/dev/shm", &b) != 0 || ::stat(dir.Native().c_str(), &a) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    std::filesystem::create_directories(volume);
    WriteBytes(volume + "/v.jpg", "v");
    std::u16string item = Utf8ToUtf16(volume + "/v.jpg");
    // The freedesktop name of a per-user trash at the top of a volume: .Trash- followed by the
    // user's number.
    std::string expected = "/dev/shm/.Trash-" + std::to_string(::getuid());
    EXPECT_EQ(Utf16ToUtf8(GetTrashFolderFor(item.c_str())), expected);
    std::string name = "v.jpg";
    // Another test run may have left an entry of that name: find ours by the recorded path.
    ASSERT_TRUE(MoveToTrashW(item.c_str()));
    EXPECT_FALSE(Exists(volume + "/v.jpg"));
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(expected + "/info"))
    {
        std::string text = ReadBytes(entry.path().string());
        // On a volume's own trash the path is recorded relative to the top of the volume, without
        // /dev/shm/ in front.
        std::string relative = volume.substr(std::string("/dev/shm/").size()) + "/v.jpg";
        if (text.find("\nPath=" + relative + "\n") != std::string::npos)
        {
            found = true;
            std::string stem = entry.path().filename().string();
            // The two halves of an entry share a stem: "v.jpg.trashinfo" in info belongs to
            // "v.jpg" in files. The stem is taken from the entry found, as the name may have been
            // altered to avoid a clash.
            stem.resize(stem.size() - std::string(".trashinfo").size());
            EXPECT_EQ(ReadBytes(expected + "/files/" + stem), "v");
            std::filesystem::remove(expected + "/files/" + stem);
            std::filesystem::remove(entry.path());
        }
    }
    EXPECT_TRUE(found);
    std::filesystem::remove_all(volume);
    // Leaves the volume's trash as it was when no other entry is in it.
    ::rmdir((expected + "/files").c_str());
    ::rmdir((expected + "/info").c_str());
    ::rmdir(expected.c_str());
}

TEST(Trash, RefusesTheTrashItselfAndMissingItems)
{
    TestFolder dir;
    ScopedEnv data("XDG_DATA_HOME", dir.Native("data"));
    WriteBytes(dir.Native("x"), "x");
    // This first move creates the trash, so that the refusals below concern a real one.
    ASSERT_TRUE(MoveToTrashW(dir.Wide("x").c_str()));
    EXPECT_FALSE(MoveToTrashW(dir.Wide("data/Trash").c_str()));
    // The data folder contains the trash, so moving it would put the trash inside itself.
    EXPECT_FALSE(MoveToTrashW(dir.Wide("data").c_str()));
    EXPECT_TRUE(Exists(dir.Native("data/Trash/files/x")));
    EXPECT_FALSE(MoveToTrashW(dir.Wide("none").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}
