/*
 * Checks the Win32-style file calls against real files: opening, sharing, reading and seeking,
 * range locks, times and mappings, judged by return value, last error and often the bytes left on
 * disk. Apart from the probe, a test works in its own TestFolder and names a file twice: Wide()
 * for the calls under test, Native() for the POSIX and stream helpers that prepare or inspect it.
 * Two tests need a second process: the share mode test runs this program again as Probe.OpenFile,
 * and the lock test forks; in both the child's exit code carries the verdict.
 */
#include "platform/kernel/File.h"
#include "platform/kernel/FileMapping.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/WinError.h"

#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tvqtest;

namespace
{
// Ors FILE_ATTRIBUTE_NORMAL into the flags, so callers pass just the FILE_FLAG_ bits they need. A
// refusal comes back as INVALID_HANDLE_VALUE, not as null, and the caller closes what was opened.
HANDLE Open(const std::u16string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0)
{
    return CreateFileW(path.c_str(), access, share, nullptr, disposition, flags | FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

} // namespace

TEST(CreateFile, CreationDispositionsOnPresentAndMissingFiles)
{
    TestFolder dir;
    struct Case
    {
        DWORD disposition;
        bool exists;
        bool opens;
        // A successful open sets this too: CREATE_ALWAYS and OPEN_ALWAYS report
        // ERROR_ALREADY_EXISTS when the file was there. The loop never clears the last error, so
        // ERROR_SUCCESS after a failed case proves that the call resets it.
        DWORD error;         // last error after the call
        std::string content; // file content afterwards ("-" for no file)
    };
    const Case cases[] = {
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << n);
        // A new name per case, so a file left by an earlier case cannot make a "missing" one
        // exist.
        std::string name = "f" + std::to_string(n++);
        if (c.exists)
            WriteBytes(dir.Native(name), "old");
        // Write access is used throughout because TRUNCATE_EXISTING requires it.
        HANDLE h = Open(dir.Wide(name), GENERIC_WRITE, 0, c.disposition);
        // Read before CloseHandle and the file helpers, which might change the last error.
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        // An absent file must differ from an empty one: OPEN_EXISTING on a missing file has to
        // leave "-", while CREATE_NEW leaves "".
        EXPECT_EQ(Exists(dir.Native(name)) ? ReadBytes(dir.Native(name)) : "-", c.content);
    }
}

TEST(CreateFile, MissingFolderIsPathNotFoundAndFolderNeedsBackupSemantics)
{
    TestFolder dir;
    // Here the parent folder "no" is missing, which gives a different error from a missing file in
    // a present folder (ERROR_FILE_NOT_FOUND above).
    EXPECT_EQ(Open(dir.Wide("no/such"), GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // The folder exists and could be shared, so the refusal is due to the missing flag alone; the
    // same call with FILE_FLAG_BACKUP_SEMANTICS succeeds below.
    EXPECT_EQ(Open(dir.Wide(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HANDLE h = Open(dir.Wide(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST(CreateFile, ReadOnlyFileRefusesWriteAccessWhoeverAsks)
{
    TestFolder dir;
    WriteBytes(dir.Native("ro"), "keep");
    ::chmod(dir.Native("ro").c_str(), 0444);
    // The refusal has to follow from the mode bits: when the tests run as root, the system's own
    // permission check would let the write through.
    EXPECT_EQ(Open(dir.Wide("ro"), GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // CREATE_ALWAYS would empty the file, so the content is compared afterwards to show that the
    // refusal comes before any truncation.
    EXPECT_EQ(Open(dir.Wide("ro"), GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadBytes(dir.Native("ro")), "keep");
    HANDLE h = Open(dir.Wide("ro"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

// Windows admits a second handle only when each handle's share mode allows the other's access.
TEST(ShareModes, SecondOpenOfTheSameFileInThisProcess)
{
    TestFolder dir;
    WriteBytes(dir.Native("s"), "x");
    const DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
    const DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
    struct Case
    {
        // The suffix 1 belongs to the handle opened first, 2 to the one opened while the first is
        // still open.
        DWORD access1, share1, access2, share2;
        bool second;
    };
    // Both directions are checked. In case 7, {RW, SRW, RW, SR}, the first handle allows reading
    // and writing, but the second does not share the writing the first already holds, so it is
    // refused.
    const Case cases[] = {
        {R, 0, R, SRW, false},  // the first denies everything
        {R, SR, R, SR, true},   // two readers sharing reading
        {R, SR, W, SRW, false}, // the first denies writing
        {R, SR, R, 0, false},   // the second would deny the first its reading
        {W, SR, R, SR, false},  // the second denies the first's writing
        {W, SR, R, SRW, true},  // a reader beside a writer that shares reading
        {RW, SRW, RW, SRW, true}, {RW, SRW, RW, SR, false},
        {R, SW, W, SR, true}, // each allows exactly the other's access
        {0, 0, RW, 0, true},  // a handle without data access neither refuses nor is refused
        {RW, 0, 0, 0, true},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << n++);
        HANDLE first = Open(dir.Wide("s"), c.access1, c.share1, OPEN_EXISTING);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE second = Open(dir.Wide("s"), c.access2, c.share2, OPEN_EXISTING);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.second);
        if (second != INVALID_HANDLE_VALUE)
            CloseHandle(second);
        else
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        // The second handle is closed by now as well, so the next open meets no other handle. It
        // repeats access2 and share2, which shows that a refusal came from the first handle and
        // not from the arguments.
        CloseHandle(first);
        // Closing the first handle lifts its restrictions.
        HANDLE after = Open(dir.Wide("s"), c.access2, c.share2, OPEN_EXISTING);
        EXPECT_NE(after, INVALID_HANDLE_VALUE);
        CloseHandle(after);
    }
}

TEST(ShareModes, RefusedCreateAlwaysDoesNotTruncate)
{
    TestFolder dir;
    WriteBytes(dir.Native("t"), "content");
    // Sharing only reading is what makes the GENERIC_WRITE open below a sharing violation.
    HANDLE reader = Open(dir.Wide("t"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // The share check must come before the truncation. Emptying the file while opening it and
    // refusing afterwards would give the right error but lose "content".
    EXPECT_EQ(Open(dir.Wide("t"), GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(ReadBytes(dir.Native("t")), "content");
    CloseHandle(reader);
}

TEST(ShareModes, DuplicatedHandleKeepsTheFileInUseUntilTheLastClose)
{
    TestFolder dir;
    WriteBytes(dir.Native("d"), "abcdef");
    // Share mode 0 refuses another open that wants data access, so the later opens show whether
    // this one is still in force.
    HANDLE h = Open(dir.Wide("d"), GENERIC_READ, 0, OPEN_EXISTING);
    HANDLE d = DuplicateKernelHandle(h);
    ASSERT_NE(d, nullptr);
    char c;
    DWORD got;
    ASSERT_TRUE(ReadFile(h, &c, 1, &got, nullptr));
    // The read through h took 'a' and moved the pointer to 1, so this one starts there although d
    // has not been read before.
    ASSERT_TRUE(ReadFile(d, &c, 1, &got, nullptr));
    EXPECT_EQ(c, 'b'); // one file pointer for both handles
    CloseHandle(h);
    // Closing h is not enough: d still stands for the same open with share mode 0. The file
    // becomes free only after d is closed too.
    EXPECT_EQ(Open(dir.Wide("d"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    CloseHandle(d);
    HANDLE again = Open(dir.Wide("d"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

// Opens the file of argument 0 with the access and share mode of arguments 1 and 2 and ends
// with 0 when it opened, 1 when it was refused for sharing, 2 otherwise.
TEST(Probe, OpenFile)
{
    // Without this check an ordinary run of the tests would reach the _exit below and end the
    // whole test program.
    if (!IsProbe())
        GTEST_SKIP() << "runs only as a probe process";
    // The arguments arrive as decimal text from the environment. GENERIC_READ is 2147483648, too
    // large for an int, hence stoul.
    HANDLE h =
        Open(Utf8ToUtf16(ProbeArg(0)), std::stoul(ProbeArg(1)), std::stoul(ProbeArg(2)), OPEN_EXISTING);
    ::_exit(h != INVALID_HANDLE_VALUE ? 0 : GetLastError() == ERROR_SHARING_VIOLATION ? 1 : 2);
}

// Another process of the program sees the share modes through the share markers.
TEST(ShareModes, OpenHandlesAreSeenByAnotherProcess)
{
    TestFolder dir;
    WriteBytes(dir.Native("p"), "x");
    // Answers the exit code of Probe.OpenFile: 0 opened, 1 sharing violation, 2 another error, or
    // -1 if the probe did not exit normally. The handle held here stays open meanwhile, as
    // RunProbe waits for the child.
    auto probe = [&](DWORD access, DWORD share) {
        return RunProbe("OpenFile", {dir.Native("p"), std::to_string(access), std::to_string(share)});
    };
    const DWORD SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE h = Open(dir.Wide("p"), GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(probe(GENERIC_READ, SRW), 1); // denied reading
    CloseHandle(h);
    EXPECT_EQ(probe(GENERIC_READ, SRW), 0);

    // Now the first handle writes and shares reading, so the three probes below can separate the
    // two directions of the check.
    h = Open(dir.Wide("p"), GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_EQ(probe(GENERIC_READ, SRW), 0);             // reading is shared
    EXPECT_EQ(probe(GENERIC_WRITE, SRW), 1);            // writing is not
    EXPECT_EQ(probe(GENERIC_READ, FILE_SHARE_READ), 1); // the probe would deny our writing
    CloseHandle(h);
}

TEST(FileIo, ReadWriteSeekSizeAndEndOfFile)
{
    TestFolder dir;
    HANDLE h = Open(dir.Wide("io"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    LARGE_INTEGER size, pos;
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 10);
    // Counted from the end: 10 - 3 = 7, which leaves three bytes to read.
    ASSERT_TRUE(SetFilePointerEx(h, LARGE_INTEGER{.QuadPart = -3}, &pos, FILE_END));
    EXPECT_EQ(pos.QuadPart, 7);
    char buf[8] = {};
    // Asks for 8 bytes with 3 left: a short read succeeds and n tells how much of buf is valid.
    ASSERT_TRUE(ReadFile(h, buf, 8, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "789");
    ASSERT_TRUE(ReadFile(h, buf, 8, &n, nullptr)); // the end of the file is no error
    EXPECT_EQ(n, 0u);
    // 10 - 11 would be position -1, before the start of the file.
    EXPECT_FALSE(SetFilePointerEx(h, LARGE_INTEGER{.QuadPart = -11}, &pos, FILE_END));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    // SetEndOfFile cuts at the file pointer, so the seek to 4 must come first; the file then holds
    // "0123".
    EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 4u);
    // Beyond the end: the gap reads as zeros.
    SetFilePointer(h, 6, nullptr, FILE_BEGIN);
    ASSERT_TRUE(WriteFile(h, "Z", 1, &n, nullptr));
    ASSERT_TRUE(FlushFileBuffers(h));
    CloseHandle(h);
    // The length 7 is given because the text contains NUL bytes, at which a plain literal would
    // end. Four bytes remained, offsets 4 and 5 are the gap, and 'Z' stands at 6.
    EXPECT_EQ(ReadBytes(dir.Native("io")), std::string("0123\0\0Z", 7));
}

TEST(FileIo, AccessIsCheckedPerHandle)
{
    TestFolder dir;
    WriteBytes(dir.Native("a"), "abc");
    // Both handles share reading and writing so that they can be open together; the failures below
    // then come from the access each was opened with.
    HANDLE r = Open(dir.Wide("a"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    HANDLE w = Open(dir.Wide("a"), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    DWORD n;
    char c;
    EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(ReadFile(w, &c, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Changing the size counts as writing, so the read handle is refused here too.
    EXPECT_FALSE(SetEndOfFile(r));
    CloseHandle(r);
    CloseHandle(w);
    // The old value of r must be recognised as closed. No handle is opened in between, so the
    // value cannot have been given out again.
    EXPECT_FALSE(ReadFile(r, &c, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, &c, 1, &n, nullptr));
}

TEST(FileIo, OverlappedOffsetReadsAtTheOffsetAndMovesThePointer)
{
    TestFolder dir;
    WriteBytes(dir.Native("o"), "abcdefgh");
    HANDLE h = Open(dir.Wide("o"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    OVERLAPPED at = {};
    at.Offset = 5;
    char buf[2];
    DWORD n;
    // The read starts at offset 5 instead of the file pointer, which is still 0, and takes offsets
    // 5 and 6.
    ASSERT_TRUE(ReadFile(h, buf, 2, &n, &at));
    EXPECT_EQ(std::string(buf, 2), "fg");
    // A plain read now continues at 5 + 2 = 7. Had the pointer stayed where it was, this would
    // give 'a'.
    ASSERT_TRUE(ReadFile(h, buf, 1, &n, nullptr));
    EXPECT_EQ(buf[0], 'h');
    CloseHandle(h);
}

TEST(FileIo, DeleteOnCloseRemovesTheFile)
{
    TestFolder dir;
    HANDLE h = Open(dir.Wide("tmp"), GENERIC_WRITE, 0, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Exists(dir.Native("tmp")));
    // This is the only handle to the file, so its close triggers the removal; until then the file
    // is visible in the folder.
    CloseHandle(h);
    EXPECT_FALSE(Exists(dir.Native("tmp")));
}

TEST(FileLocks, RangesExcludeOtherHandlesAndMustBeUnlockedExactly)
{
    TestFolder dir;
    WriteBytes(dir.Native("l"), std::string(100, 'x'));
    // The open modes must not conflict, or b could not be opened at all; only the range locks may
    // refuse anything here.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE a = Open(dir.Wide("l"), GENERIC_READ | GENERIC_WRITE, share, OPEN_EXISTING);
    HANDLE b = Open(dir.Wide("l"), GENERIC_READ, share, OPEN_EXISTING);
    OVERLAPPED at10 = {};
    // The OVERLAPPED carries the start of the range, while the length is passed as a low and a
    // high half. With length 10 the range covers bytes 10 to 19.
    at10.Offset = 10;
    ASSERT_TRUE(LockFileEx(a, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 10, 0, &at10));
    // Without LOCKFILE_EXCLUSIVE_LOCK this asks for a shared lock, which still collides with an
    // exclusive one. LOCKFILE_FAIL_IMMEDIATELY keeps the test from waiting for a lock this same
    // thread holds.
    EXPECT_FALSE(LockFileEx(b, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at10));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
    OVERLAPPED at20 = {};
    at20.Offset = 20;
    EXPECT_TRUE(LockFileEx(b, LOCKFILE_FAIL_IMMEDIATELY, 0, 5, 0, &at20)); // next to it
    // The same handle cannot lock an overlapping range a second time.
    EXPECT_FALSE(LockFileEx(a, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 2, 0, &at10));
    // The start matches but 5 is not the locked length of 10. A lock is not split, so it stays
    // whole until the exact range is unlocked below.
    EXPECT_FALSE(UnlockFileEx(a, 0, 5, 0, &at10));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    EXPECT_TRUE(UnlockFileEx(a, 0, 10, 0, &at10));
    EXPECT_TRUE(LockFileEx(b, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at10));
    // An exclusive lock through a read-only handle is allowed, as on Windows.
    OVERLAPPED at50 = {};
    at50.Offset = 50;
    EXPECT_TRUE(LockFileEx(b, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 5, 0, &at50));
    // LockFile takes the offset as low and high, then the length as low and high. Byte 52 lies
    // inside the range 50 to 54 that b holds.
    EXPECT_FALSE(LockFile(a, 52, 0, 1, 0));
    CloseHandle(b); // closing releases its locks
    EXPECT_TRUE(LockFile(a, 52, 0, 1, 0));
    // The whole-file idiom locks everything.
    EXPECT_TRUE(LockFile(a, 60, 0, 0xFFFFFFFFu, 0xFFFFFFFFu));
    CloseHandle(a);
}

TEST(FileLocks, LockIsSeenByAnotherProcess)
{
    TestFolder dir;
    WriteBytes(dir.Native("lp"), "0123456789");
    HANDLE a =
        Open(dir.Wide("lp"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    // Locks bytes 0 to 3, so the child should be refused at 2 and admitted at 4.
    ASSERT_TRUE(LockFile(a, 0, 0, 4, 0));
    pid_t child = ::fork();
    // The child goes on with a copy of this process, its open handle included, and opens a handle
    // of its own. It must leave through _exit: returning would run the TestFolder destructor and
    // delete the folder under the parent.
    if (child == 0)
    {
        HANDLE b = Open(dir.Wide("lp"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        OPEN_EXISTING);
        // The last error is looked at only after LockFile has failed, since it says nothing after
        // a success.
        bool refused = !LockFile(b, 2, 0, 1, 0) && GetLastError() == ERROR_LOCK_VIOLATION;
        bool beside = LockFile(b, 4, 0, 1, 0);
        ::_exit(refused && beside ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    CloseHandle(a);
}

TEST(FileTimes, LastWriteAndAccessAreSetAndCreationIsAccepted)
{
    TestFolder dir;
    HANDLE h = Open(dir.Wide("t"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    // 2001-02-03 04:05:06.7 UTC
    FILETIME write = U64ToFileTime(126256467067000000ull);
    // A FILETIME counts in units of 100 ns, so 10000000 more is one second later. Distinct values
    // reveal swapped access and write times.
    FILETIME access = U64ToFileTime(126256467067000000ull + 10000000ull);
    FILETIME creation = U64ToFileTime(116444736000000000ull);
    ASSERT_TRUE(SetFileTime(h, &creation, &access, &write));
    FILETIME c, a, w;
    ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
    EXPECT_EQ(FileTimeToU64(w), FileTimeToU64(write));
    EXPECT_EQ(FileTimeToU64(a), FileTimeToU64(access));
    // The creation time set above is accepted but need not be read back, so only a non-zero value
    // is required.
    EXPECT_NE(FileTimeToU64(c), 0u);
    // Null and zero times change nothing.
    FILETIME zero = {};
    // The call has to succeed and leave the access time as it was; storing the zero would move it
    // back to 1601.
    ASSERT_TRUE(SetFileTime(h, nullptr, &zero, nullptr));
    ASSERT_TRUE(GetFileTime(h, nullptr, &a, &w));
    EXPECT_EQ(FileTimeToU64(w), FileTimeToU64(write));
    EXPECT_EQ(FileTimeToU64(a), FileTimeToU64(access));
    CloseHandle(h);
    // Asks the system directly, since SetFileTime and GetFileTime could agree with each other on a
    // wrong conversion.
    struct stat st;
    ::stat(dir.Native("t").c_str(), &st);
    // The FILETIME of 1970 is 116444736000000000, so (126256467067000000 - 116444736000000000) /
    // 10000000 = 981173106.7 seconds, split here into seconds and nanoseconds.
    EXPECT_EQ(st.st_mtim.tv_sec, 981173106);
    EXPECT_EQ(st.st_mtim.tv_nsec, 700000000);
}

TEST(FileMapping, ReadOnlyViewOfTheWholeFileOutlivesItsHandles)
{
    TestFolder dir;
    WriteBytes(dir.Native("m"), "mapped bytes");
    HANDLE f = Open(dir.Wide("m"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    // A maximum size of 0 in both halves takes the current size of the file, and a length of 0 in
    // MapViewOfFile maps up to the end of the mapping.
    HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(m, nullptr);
    auto* view = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    // Both handles are closed before the view is read, so the view itself must keep the mapping
    // alive.
    CloseHandle(m);
    CloseHandle(f);
    EXPECT_EQ(std::string(view, 12), "mapped bytes");
    // The section keeps the file in use until the view goes.
    EXPECT_TRUE(UnmapViewOfFile(view));
    // The address no longer belongs to a view, so a second unmap fails; the pointer is passed on
    // but not read through.
    EXPECT_FALSE(UnmapViewOfFile(view));
}

TEST(FileMapping, EmptyFileCannotBeMappedAndWriteNeedsWriteAccess)
{
    TestFolder dir;
    WriteBytes(dir.Native("e"), "");
    HANDLE f = Open(dir.Wide("e"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    // Size 0 means the size of the file, and an empty file leaves nothing to map.
    EXPECT_EQ(CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
    // The size of 16 rules out emptiness as the reason: this fails because f was opened without
    // write access.
    EXPECT_EQ(CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, 16, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(f);
}

TEST(FileMapping, ReadWriteMappingGrowsTheFileAndWritesThrough)
{
    TestFolder dir;
    HANDLE f = Open(dir.Wide("rw"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    // The new file is empty, so the mapping must extend it to 70000 bytes. That is more than
    // 65536, which leaves room for a view at the second 64 KiB boundary.
    HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, 70000, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 1, 0), nullptr); // not on a 64 KiB boundary
    auto* view = static_cast<char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    view[0] = 'A';
    view[69999] = 'Z';
    // Maps the remaining 70000 - 65536 = 4464 bytes. Their last index is 4463, where the 'Z'
    // written through the first view must appear at once.
    auto* second = static_cast<char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 65536, 0));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second[69999 - 65536], 'Z');
    EXPECT_TRUE(UnmapViewOfFile(second));
    EXPECT_TRUE(UnmapViewOfFile(view));
    CloseHandle(m);
    CloseHandle(f);
    std::string bytes = ReadBytes(dir.Native("rw"));
    // Stops the test on a wrong size, because front() and back() may not be called on an empty
    // string.
    ASSERT_EQ(bytes.size(), 70000u);
    EXPECT_EQ(bytes.front(), 'A');
    EXPECT_EQ(bytes.back(), 'Z');
}
