/*
 * Checks the Windows-style file calls on a POSIX file system: attributes, deleting, folders,
 * copying, moving, temporary names, searching and saving by replacement. Each test that touches
 * files works in its own temporary folder, makes files by native means, calls the function and
 * then looks at the result natively, so a call is not judged only by its own report. Failures are
 * checked by return value and mostly by GetLastError too, which has to be read before another call
 * can change it. Listings of a whole folder show that failed work leaves no stray files.
 */
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/SafeSave.h"
#include "platform/kernel/WinError.h"

#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tvqtest;

namespace
{
std::u16string W(const std::string& s)
{
    return Utf8ToUtf16(s);
}

// Returns the names in the order the search gives them, without sorting, so callers can test the
// order too. No match gives an empty list.
std::vector<std::string> FindAll(const std::u16string& pattern)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    // The first call has already filled in an entry, so it is stored before the next one is asked
    // for.
    do
        names.push_back(Utf16ToUtf8(data.cFileName));
    while (FindNextFileW(h, &data));
    // Shows that the search ended because the names ran out and not through another error. It has
    // to come before FindClose, which could change the last error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    FindClose(h);
    return names;
}
} // namespace

TEST(FilePermissionBits, AreReadAndSetAsTheFileSystemHoldsThem)
{
    TestFolder dir;
    WriteBytes(dir.Native("a"), "x");
    // The modes include the set-user-id bit (04755) and no permission at all (0), so more than the
    // usual nine bits must survive.
    for (DWORD mode : {0640u, 0400u, 04755u, 0u})
    {
        ASSERT_TRUE(SetFilePermissionBits(dir.Wide("a").c_str(), mode)) << mode;
        struct stat st{};
        ASSERT_EQ(::stat(dir.Native("a").c_str(), &st), 0);
        // The mask drops the file type, which stat keeps in the same field.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(GetFilePermissionBits(dir.Wide("a").c_str()), mode);
    }
    // 010000 is the first bit above 07777 and therefore no permission bit.
    EXPECT_FALSE(SetFilePermissionBits(dir.Wide("a").c_str(), 010000));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetFilePermissionBits(dir.Wide("missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(SetFilePermissionBits(dir.Wide("missing").c_str(), 0600));
    EXPECT_EQ(GetFilePermissionBits(nullptr), INVALID_FILE_ATTRIBUTES);
}

TEST(FileAttributes, FollowTheNameAndTheOwnerWritePermission)
{
    TestFolder dir;
    WriteBytes(dir.Native("plain"), "x");
    WriteBytes(dir.Native(".hidden"), "x");
    WriteBytes(dir.Native("ro"), "x");
    ::chmod(dir.Native("ro").c_str(), 0444);
    std::filesystem::create_directory(dir.Path() / "sub");
    // NORMAL stands alone: it is given only when no other attribute applies.
    EXPECT_EQ(GetFileAttributesW(dir.Wide("plain").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesW(dir.Wide(".hidden").c_str()), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(GetFileAttributesW(dir.Wide("ro").c_str()), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(GetFileAttributesW(dir.Wide("sub").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // The path ends in a dot name, but "." must not make the folder hidden.
    EXPECT_EQ(GetFileAttributesW(dir.Wide("sub/.").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(dir.Wide("none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Here the folder in the middle of the path is missing, which has a different code from a
    // missing last name.
    EXPECT_EQ(GetFileAttributesW(dir.Wide("none/x").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    ASSERT_TRUE(SetFileAttributesW(dir.Wide("plain").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(dir.Wide("plain").c_str()), FILE_ATTRIBUTE_READONLY);
    // Setting NORMAL on a file with mode 0444 has to give the owner write permission back, or it
    // would still read as read-only.
    ASSERT_TRUE(SetFileAttributesW(dir.Wide("ro").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(dir.Wide("ro").c_str()), FILE_ATTRIBUTE_NORMAL);
}

TEST(DeleteFile, RefusesFoldersReadOnlyFilesAndFilesHeldWithoutShareDelete)
{
    TestFolder dir;
    WriteBytes(dir.Native("ro"), "x");
    ::chmod(dir.Native("ro").c_str(), 0444);
    // POSIX itself would allow this, since unlinking depends on the folder's permissions; the
    // refusal has to come from the Windows rule.
    EXPECT_FALSE(DeleteFileW(dir.Wide("ro").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(DeleteFileW(dir.Wide().c_str()));
    EXPECT_FALSE(DeleteFileW(dir.Wide("none").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    WriteBytes(dir.Native("held"), "x");
    // The open handle shares reading but not deletion, so the delete must fail until it is closed.
    HANDLE h = CreateFileW(dir.Wide("held").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    EXPECT_FALSE(DeleteFileW(dir.Wide("held").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(h);
    // With FILE_SHARE_DELETE the delete succeeds while the handle is still open.
    h = CreateFileW(dir.Wide("held").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    EXPECT_TRUE(DeleteFileW(dir.Wide("held").c_str()));
    CloseHandle(h);
    EXPECT_FALSE(Exists(dir.Native("held")));
}

TEST(Folders, CreateAndRemoveReportTheWindowsCodes)
{
    TestFolder dir;
    EXPECT_TRUE(CreateDirectoryW(dir.Wide("a").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(dir.Wide("a").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Only the last folder of a path is created; a missing parent is an error.
    EXPECT_FALSE(CreateDirectoryW(dir.Wide("x/y").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    WriteBytes(dir.Native("a/f"), "x");
    EXPECT_FALSE(RemoveDirectoryW(dir.Wide("a").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    // The path names a file, which gets a different code from a folder that is not empty.
    EXPECT_FALSE(RemoveDirectoryW(dir.Wide("a/f").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    // The folder has to be emptied first, or the removal below would fail as it did above.
    ASSERT_TRUE(DeleteFileW(dir.Wide("a/f").c_str()));
    EXPECT_TRUE(RemoveDirectoryW(dir.Wide("a").c_str()));
}

TEST(CopyFile, CopiesContentPermissionsAndWriteTime)
{
    TestFolder dir;
    WriteBytes(dir.Native("src"), "source bytes");
    ::chmod(dir.Native("src").c_str(), 0640);
    // The first entry is the access time and the second the write time. Only the second is checked
    // on the copy, in whole seconds.
    struct timespec times[2] = {{1000000000, 0}, {1234567890, 500}};
    ::utimensat(AT_FDCWD, dir.Native("src").c_str(), times, 0);
    // The last argument TRUE means fail if the target exists; it does not yet.
    ASSERT_TRUE(CopyFileW(dir.Wide("src").c_str(), dir.Wide("dst").c_str(), TRUE));
    EXPECT_EQ(ReadBytes(dir.Native("dst")), "source bytes");
    struct stat st;
    ::stat(dir.Native("dst").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);

    WriteBytes(dir.Native("other"), "other");
    EXPECT_FALSE(CopyFileW(dir.Wide("other").c_str(), dir.Wide("dst").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadBytes(dir.Native("dst")), "source bytes");
    // FALSE allows the existing target to be replaced.
    EXPECT_TRUE(CopyFileW(dir.Wide("other").c_str(), dir.Wide("dst").c_str(), FALSE));
    EXPECT_EQ(ReadBytes(dir.Native("dst")), "other");
    EXPECT_FALSE(CopyFileW(dir.Wide("none").c_str(), dir.Wide("dst2").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Copying a file onto itself is refused, and the content must survive: opening the target for
    // writing first would empty the source.
    EXPECT_FALSE(CopyFileW(dir.Wide("dst").c_str(), dir.Wide("dst").c_str(), FALSE));
    EXPECT_EQ(ReadBytes(dir.Native("dst")), "other");
}

TEST(CopyFile, FailedCopyLeavesTheOldTargetAndNoTemporary)
{
    TestFolder dir;
    WriteBytes(dir.Native("big"), std::string(64 * 1024, 'n'));
    WriteBytes(dir.Native("dst"), "old target");
    {
        // The source has 65536 bytes against a limit of 1000, so the copy cannot finish. The inner
        // block lifts the limit before the checks that follow.
        FileSizeLimit limit(1000);
        EXPECT_FALSE(CopyFileW(dir.Wide("big").c_str(), dir.Wide("dst").c_str(), FALSE));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    }
    EXPECT_EQ(ReadBytes(dir.Native("dst")), "old target");
    // Only the two files made above may be listed, which shows that the unfinished copy was
    // removed.
    EXPECT_EQ(FindAll(dir.Wide("*")), (std::vector<std::string>{".", "..", "big", "dst"}));
}

TEST(MoveFile, ReplaceRulesAndFolderMoves)
{
    TestFolder dir;
    WriteBytes(dir.Native("a"), "A");
    WriteBytes(dir.Native("b"), "B");
    EXPECT_FALSE(MoveFileExW(dir.Wide("a").c_str(), dir.Wide("b").c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(MoveFileExW(dir.Wide("a").c_str(), dir.Wide("b").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadBytes(dir.Native("b")), "A");
    EXPECT_FALSE(Exists(dir.Native("a")));
    std::filesystem::create_directory(dir.Path() / "d");
    // Permission to replace covers files only; a folder as target is still refused.
    EXPECT_FALSE(MoveFileExW(dir.Wide("b").c_str(), dir.Wide("d").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(MoveFileW(dir.Wide("d").c_str(), dir.Wide("e").c_str()));
    // Relies on the line above having renamed the folder to "e".
    EXPECT_TRUE(MoveFileW(dir.Wide("b").c_str(), dir.Wide("e/b").c_str()));
    EXPECT_EQ(ReadBytes(dir.Native("e/b")), "A");
    EXPECT_FALSE(MoveFileW(dir.Wide("none").c_str(), dir.Wide("x").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// /dev/shm is another file system than the temporary folder on every usual setup.
TEST(MoveFile, AcrossFileSystemsByCopyAndDelete)
{
    TestFolder dir;
    std::string other = "/dev/shm/tvq-files-" + std::to_string(::getpid()) + "-move";
    struct stat a, b;
    // On one device a plain rename would succeed and the test would prove nothing, so it is
    // skipped. Both stat calls have filled their structures before the device numbers are
    // compared.
    if (::stat("/dev/shm", &b) != 0 || ::stat(dir.Native().c_str(), &a) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    WriteBytes(dir.Native("f"), "travels");
    // Without MOVEFILE_COPY_ALLOWED the move is refused, and the source stays for the next call.
    EXPECT_FALSE(MoveFileExW(dir.Wide("f").c_str(), W(other).c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
    ASSERT_TRUE(MoveFileExW(dir.Wide("f").c_str(), W(other).c_str(), MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(ReadBytes(other), "travels");
    EXPECT_FALSE(Exists(dir.Native("f")));
    ::unlink(other.c_str());
}

TEST(TempFiles, PathAndUniqueNames)
{
    TestFolder dir;
    {
        ScopedEnv tmp("TMPDIR", dir.Native());
        WCHAR buffer[MAX_PATH];
        DWORD n = GetTempPathW(MAX_PATH, buffer);
        // TMPDIR is given without a closing slash, and the result has to add one. The returned
        // length leaves out the closing null.
        EXPECT_EQ(std::u16string(buffer, n), dir.Wide() + u"/");
        EXPECT_EQ(GetTempPathW(3, buffer), n + 1); // too small: the size needed
    }
    {
        ScopedEnv tmp("TMPDIR", std::nullopt);
        WCHAR buffer[MAX_PATH];
        DWORD n = GetTempPathW(MAX_PATH, buffer);
        EXPECT_EQ(std::u16string(buffer, n), u"/tmp/");
    }
    WCHAR name[MAX_PATH];
    // Only the first three letters of the prefix are used, so "orvanta" gives a name starting with
    // "orv". The number 0 asks for a free number and creates the file.
    UINT first = GetTempFileNameW(dir.Wide().c_str(), u"orvanta", 0, name);
    ASSERT_NE(first, 0u);
    std::string made = Utf16ToUtf8(name);
    EXPECT_TRUE(Exists(made));
    EXPECT_EQ(made.rfind(dir.Native("orv"), 0), 0u);
    EXPECT_EQ(made.substr(made.size() - 4), ".tmp");
    UINT second = GetTempFileNameW(dir.Wide().c_str(), u"orv", 0, name);
    // The first file still exists, so its number is taken.
    EXPECT_NE(second, first);
    // The given number goes into the name in hexadecimal: 0x1AB with the prefix "orv" gives
    // orv1AB.tmp.
    EXPECT_EQ(GetTempFileNameW(dir.Wide().c_str(), u"orv", 0x1AB, name), 0x1ABu);
    EXPECT_EQ(std::u16string(name), dir.Wide("orv1AB.tmp"));
    EXPECT_FALSE(Exists(dir.Native("orv1AB.tmp"))); // a given number creates nothing
    EXPECT_EQ(GetTempFileNameW(dir.Wide("none").c_str(), u"orv", 0, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST(TempFolders, APrivateFolderIsNewEachTimeAndOnlyTheUsers)
{
    TestFolder dir;
    ScopedEnv tmp("TMPDIR", dir.Native());
    WCHAR first[MAX_PATH], second[MAX_PATH];
    // The returned length does not count the closing null, so it can cut the name out of the
    // buffer below.
    const DWORD n = CreatePrivateTempFolderW(u"tvq-job-", MAX_PATH, first);
    ASSERT_GT(n, 0u);
    ASSERT_GT(CreatePrivateTempFolderW(u"tvq-job-", MAX_PATH, second), 0u);
    const std::string made = Utf16ToUtf8(std::u16string(first, n));
    EXPECT_EQ(made.rfind(dir.Native("tvq-job-"), 0), 0u);
    EXPECT_EQ(made.back(), '/');
    EXPECT_NE(std::u16string(first), std::u16string(second));
    struct stat st{};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Group and others get no access, so other ordinary users cannot look into the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A prefix cannot lead out of the temporary folder.
    EXPECT_EQ(CreatePrivateTempFolderW(u"../x", MAX_PATH, first), 0u);
    EXPECT_EQ(CreatePrivateTempFolderW(u"a/b", MAX_PATH, first), 0u);
}

TEST(CurrentFolder, GetSetAndFullPathNames)
{
    TestFolder dir;
    // The current folder belongs to the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    WCHAR old[4096];
    ASSERT_GT(GetCurrentDirectoryW(4096, old), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(dir.Wide().c_str()));
    WCHAR buffer[4096];
    DWORD n = GetCurrentDirectoryW(4096, buffer);
    EXPECT_EQ(std::u16string(buffer, n), dir.Wide());
    // Two characters are too few, so the call returns the size needed, closing null included.
    EXPECT_EQ(GetCurrentDirectoryW(2, buffer), n + 1);

    struct Case
    {
        std::u16string in, out, filePart;
    };
    // Relative names are joined to the current folder, and dots and doubled slashes are resolved:
    // /x//y/./z becomes /x/y/z. Going above the root stays at the root, and a path that ends in a
    // slash has no file part.
    const Case cases[] = {
        {u"a/b", dir.Wide() + u"/a/b", u"b"},
        {u"./a/../c", dir.Wide() + u"/c", u"c"},
        {u"/x//y/./z", u"/x/y/z", u"z"},
        {u"/..", u"/", u""},
        {u"/x/y/", u"/x/y/", u""},
    };
    for (const auto& c : cases)
    {
        // On success this points into the buffer at the last name. A null pointer counts as an
        // empty file part in the comparison.
        LPWSTR part = nullptr;
        DWORD len = GetFullPathNameW(c.in.c_str(), 4096, buffer, &part);
        EXPECT_EQ(std::u16string(buffer, len), c.out);
        EXPECT_EQ(part ? std::u16string(part) : u"", c.filePart);
    }
    EXPECT_FALSE(SetCurrentDirectoryW(dir.Wide("none").c_str()));
    ASSERT_TRUE(SetCurrentDirectoryW(old));
}

TEST(FindFiles, PatternsListMatchingNamesInOrder)
{
    TestFolder dir;
    for (const char* name :
         {"b.jpg", "a.jpg", "a.JPG", "c.png", "TVQ_DDS.so", "TVQ_x.so.1", ".hidden", "noext"})
        WriteBytes(dir.Native(name), "x");
    std::filesystem::create_directory(dir.Path() / "sub.d");
    struct Case
    {
        std::string pattern;
        std::vector<std::string> names;
    };
    // The order is that of the character codes: the dot, then capitals, then small letters.
    // Matching respects case, so *.jpg leaves out a.JPG. As on Windows, *.* also matches names
    // without a dot, such as noext. The whole name has to match, so TVQ_*.so does not take
    // TVQ_x.so.1.
    const Case cases[] = {
        {"*",
         {".", "..", ".hidden", "TVQ_DDS.so", "TVQ_x.so.1", "a.JPG", "a.jpg", "b.jpg", "c.png", "noext",
          "sub.d"}},
        {"*.*",
         {".", "..", ".hidden", "TVQ_DDS.so", "TVQ_x.so.1", "a.JPG", "a.jpg", "b.jpg", "c.png", "noext",
          "sub.d"}},
        {"*.jpg", {"a.jpg", "b.jpg"}},
        {"?.jpg", {"a.jpg", "b.jpg"}},
        {"TVQ_*.so", {"TVQ_DDS.so"}},
        {"*.d", {"sub.d"}},
        {"a.*", {"a.JPG", "a.jpg"}},
        {"noext", {"noext"}},
        {"none*", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FindAll(dir.Wide(c.pattern)), c.names);
    }
    WIN32_FIND_DATAW data;
    EXPECT_EQ(FindFirstFileW(dir.Wide("none*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The folder itself is missing here, which is told apart from a folder without a match.
    EXPECT_EQ(FindFirstFileW(dir.Wide("nodir/*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(FindFiles, EntriesCarryAttributesSizesAndTimes)
{
    TestFolder dir;
    WriteBytes(dir.Native("f.bin"), std::string(1234, 'z'));
    std::filesystem::create_directory(dir.Path() / ".cfg");
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(dir.Wide("f.bin").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(data.nFileSizeLow, 1234u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // File times count steps of 100 nanoseconds from 1601, so this bound lies in December 2012. A
    // zero or a plain count of Unix seconds would fall far below it.
    EXPECT_GT(FileTimeToU64(data.ftLastWriteTime), 130000000000000000ull);
    FindClose(h);
    h = FindFirstFileW(dir.Wide(".c*").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
    FindClose(h);
    // Links carry the reparse mark with their target's kind, so that walks can leave them.
    std::filesystem::create_directory_symlink(dir.Path() / ".cfg", dir.Path() / "dirlink");
    std::filesystem::create_symlink(dir.Path() / "f.bin", dir.Path() / "filelink");
    // The link's own name starts without a dot, so it is not hidden although its target .cfg is.
    h = FindFirstFileW(dir.Wide("dirlink").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    FindClose(h);
    h = FindFirstFileW(dir.Wide("filelink").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
    // The size is that of the target, not the length of the path stored in the link.
    EXPECT_EQ(data.nFileSizeLow, 1234u);
    FindClose(h);
}

// The name consists of 4000 times "a" and the pattern asks for a "b" at the end, so it cannot
// match. A matcher that tried each way of sharing the letters among the 200 stars would
// practically never finish.
TEST(FindFiles, PatternMatchingHasNoRunawayBacktracking)
{
    std::u16string name(4000, u'a');
    std::u16string pattern;
    for (int i = 0; i < 200; ++i)
        pattern += u"*a";
    pattern += u"b";
    EXPECT_FALSE(MatchFileNamePattern(pattern, name));
    EXPECT_TRUE(MatchFileNamePattern(u"*a*a", name));
    // An empty pattern matches only because the name is empty too, while "?" needs one character.
    EXPECT_TRUE(MatchFileNamePattern(u"", u""));
    EXPECT_FALSE(MatchFileNamePattern(u"?", u""));
}

TEST(SafeSave, CommitReplacesTheTargetAndKeepsItsPermissions)
{
    TestFolder dir;
    WriteBytes(dir.Native("t"), "old");
    ::chmod(dir.Native("t").c_str(), 0600);
    SafeSaveFile save;
    ASSERT_TRUE(save.Begin(dir.Wide("t").c_str()));
    std::string temporary = Utf16ToUtf8(save.TemporaryPath());
    // The new contents are collected in a hidden file beside the target; for "t" its name starts
    // with ".t.tvq-".
    EXPECT_EQ(temporary.rfind(dir.Native(".t.tvq-"), 0), 0u);
    DWORD n;
    ASSERT_TRUE(WriteFile(save.Handle(), "new contents", 12, &n, nullptr));
    EXPECT_EQ(ReadBytes(dir.Native("t")), "old"); // nothing changes before the commit
    ASSERT_TRUE(save.Commit());
    EXPECT_EQ(ReadBytes(dir.Native("t")), "new contents");
    EXPECT_FALSE(Exists(temporary));
    struct stat st;
    ::stat(dir.Native("t").c_str(), &st);
    // The contents come from a new file, so the old mode 0600 has to be carried over to it.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(SafeSave, DiscardAndFailedWritesLeaveTheOldFileByteForByte)
{
    TestFolder dir;
    // The length is given because the text holds a zero byte, at which a plain C string would
    // stop: 3 + 1 + 5 + 2 = 11 bytes.
    std::string old = std::string("old\0bytes\r\n", 11);
    WriteBytes(dir.Native("t"), old);
    {
        // The inner block ends the object's life without a commit, which has to throw the partial
        // text away.
        SafeSaveFile save;
        ASSERT_TRUE(save.Begin(dir.Wide("t").c_str()));
        DWORD n;
        WriteFile(save.Handle(), "partial", 7, &n, nullptr);
        // destroyed without a commit
    }
    EXPECT_EQ(ReadBytes(dir.Native("t")), old);
    {
        // 100000 bytes against a limit of 4096 make the write fail partway, after some data may
        // already have been written.
        FileSizeLimit limit(4096);
        std::string big(100000, 'b');
        EXPECT_FALSE(SaveFileContents(dir.Wide("t").c_str(), big.data(), big.size()));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    }
    EXPECT_EQ(ReadBytes(dir.Native("t")), old);
    // Neither the abandoned save nor the failed one may leave its temporary file behind.
    EXPECT_EQ(FindAll(dir.Wide("*")), (std::vector<std::string>{".", "..", "t"}));
}

TEST(SafeSave, RefusalsBeforeAnythingIsWritten)
{
    TestFolder dir;
    WriteBytes(dir.Native("ro"), "ro");
    ::chmod(dir.Native("ro").c_str(), 0444);
    SafeSaveFile save;
    // Replacing a file needs write permission only on its folder, so the read-only mark has to be
    // checked explicitly. The same object is used for the later attempts, so a refused Begin must
    // leave it usable.
    EXPECT_FALSE(save.Begin(dir.Wide("ro").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(save.Begin(dir.Wide().c_str()));
    EXPECT_FALSE(save.Begin(dir.Wide("none/x").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    WriteBytes(dir.Native("held"), "held");
    HANDLE h = CreateFileW(dir.Wide("held").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    // An open handle that does not share deletion blocks the save at the start, before the caller
    // has written anything.
    EXPECT_FALSE(save.Begin(dir.Wide("held").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(h);
    // A target that does not exist yet is no error; the save creates it.
    EXPECT_TRUE(SaveFileContents(dir.Wide("new").c_str(), "n", 1));
    EXPECT_EQ(ReadBytes(dir.Native("new")), "n");
}

TEST(SafeSave, SymbolicLinkKeepsPointingAtTheSavedFile)
{
    TestFolder dir;
    std::filesystem::create_directory(dir.Path() / "real");
    WriteBytes(dir.Native("real/file"), "old");
    std::filesystem::create_symlink(dir.Path() / "real/file", dir.Path() / "link");
    // The save has to follow the link to real/file. Renaming the new file over the link's own name
    // would turn the link into a plain file and leave the old contents in the real one.
    ASSERT_TRUE(SaveFileContents(dir.Wide("link").c_str(), "new", 3));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "link"));
    EXPECT_EQ(ReadBytes(dir.Native("real/file")), "new");
}
