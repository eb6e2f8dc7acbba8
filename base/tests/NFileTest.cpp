/*
 * Runs NFile, the file mapping functions and NMappedFile against real files in a temporary folder,
 * and checks the results by reading the bytes back separately. The main rules are that an open
 * object refuses a second open, that calls on a closed one fail quietly, and that sharing modes
 * hold between objects. Safe saves get the most care: new contents stay apart from the target
 * until Close or Commit, and a failed or abandoned save leaves the old file untouched.
 */
#include "base/NFile.h"
#include "base/NFileMapping.h"
#include "base/NMappedFile.h"

#include "platform/kernel/FileMapping.h"
#include "platform/kernel/WinError.h"
#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace tvqtest;

namespace
{
constexpr DWORD kReadExclusive = NFile::kRead | NFile::kShareNone;
constexpr DWORD kReadShared = NFile::kRead | NFile::kShareRead;
// kCreate alone empties an existing file. Adding kOpenAlways keeps its contents and creates the
// file only if there is none.
constexpr DWORD kCreateForWriting = NFile::kWrite | NFile::kCreate;
constexpr DWORD kOpenAlwaysForWriting = NFile::kWrite | NFile::kCreate | NFile::kOpenAlways;

class NFileTest : public ::testing::Test
{
protected:
    std::u16string Path(const std::string& name) const { return m_dir.Wide(name); }
    std::string Native(const std::string& name) const { return m_dir.Native(name); }
    TestFolder m_dir;
};

// Callers outside the program pass the flags as numbers: the names keep those values.
TEST(NFileFlags, NamesKeepTheirValues)
{
    // The access modes 0 to 3 and the sharing modes 0x20, 0x30 and 0x40 are numbered choices, not
    // single bits. kRead | kWrite is 1, which is plain kWrite, so a caller has to pick one value
    // from each group.
    const std::pair<DWORD, DWORD> flags[] = {
        {NFile::kRead, 0},
        {NFile::kWrite, 1},
        {NFile::kReadWrite, 2},
        {NFile::kNoAccess, 3},
        {NFile::kShareRead, 0x20},
        {NFile::kShareWrite, 0x30},
        {NFile::kShareReadWrite, 0x40},
        {NFile::kNoInherit, 0x80},
        {NFile::kCreate, 0x1000},
        {NFile::kOpenAlways, 0x2000},
        {NFile::kNoBuffering, 0x10000},
        {NFile::kWriteThrough, 0x20000},
        {NFile::kRandomAccess, 0x40000},
        {NFile::kSequentialScan, 0x80000},
    };
    for (const auto& [named, value] : flags)
        EXPECT_EQ(named, value);
}
} // namespace

TEST_F(NFileTest, OpenFlagsCreateTruncateKeepOrRequireTheFile)
{
    WriteBytes(Native("f"), "old contents");
    {
        NFile file;
        ASSERT_TRUE(file.Open(Path("f").c_str(), kOpenAlwaysForWriting));
        // The twelve bytes of "old contents" are still there, although the file was opened with
        // the create flag.
        EXPECT_EQ(file.GetLength(), 12u);
        EXPECT_FALSE(file.Open(Path("g").c_str(), kReadShared)); // already open: the first stays
        EXPECT_EQ(std::u16string(file.GetFileName()), Path("f"));
    }
    EXPECT_EQ(ReadBytes(Native("f")), "old contents");
    {
        NFile file(Path("f").c_str(), kCreateForWriting);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(file.GetLength(), 0u);
    }
    EXPECT_EQ(ReadBytes(Native("f")), "");
    NFile missing;
    EXPECT_FALSE(missing.Open(Path("none").c_str(), kReadExclusive));
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.GetHandle(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(missing.GetFileName()), u"");
    WriteBytes(Native("none"), "x");
    EXPECT_TRUE(missing.Open(Path("none").c_str(), kReadExclusive)); // a failed open can be retried
}

TEST_F(NFileTest, ExclusiveOpenRefusesASecondOpen)
{
    WriteBytes(Native("x"), "x");
    NFile first(Path("x").c_str(), kReadExclusive);
    ASSERT_TRUE(first.IsOpen());
    NFile second;
    // The first object shares nothing, so it does not matter what the second one offers to share.
    // Closing the first lifts the refusal.
    EXPECT_FALSE(second.Open(Path("x").c_str(), kReadExclusive));
    EXPECT_FALSE(second.Open(Path("x").c_str(), kReadShared));
    first.Close();
    EXPECT_TRUE(second.Open(Path("x").c_str(), kReadShared));
    NFile third;
    EXPECT_TRUE(third.Open(Path("x").c_str(), kReadShared)); // others may read
}

TEST_F(NFileTest, TypedReadsAndWritesInBothByteOrders)
{
    {
        NFile file(Path("t").c_str(), kCreateForWriting);
        EXPECT_TRUE(file.WriteWord(0x1234));
        EXPECT_TRUE(file.WriteWordBE(0x1234));
        EXPECT_TRUE(file.WriteDword(0x89ABCDEF));
        EXPECT_TRUE(file.WriteDwordBE(0x89ABCDEF));
        EXPECT_TRUE(file.WriteQword(0x0102030405060708ull));
        EXPECT_TRUE(file.WriteByte(0x5A));
        // A write of zero bytes counts as a failure and adds nothing to the file.
        EXPECT_FALSE(file.Write("x", 0));
    }
    EXPECT_EQ(ReadBytes(Native("t")), std::string("\x34\x12\x12\x34\xEF\xCD\xAB\x89\x89\xAB\xCD\xEF"
                                                  "\x08\x07\x06\x05\x04\x03\x02\x01\x5A",
                                                  21));
    NFile file(Path("t").c_str(), kReadShared);
    // The reads are crossed on purpose. The file starts with 34 12 12 34: the first pair read high
    // byte first and the second read low byte first both give 0x3412.
    EXPECT_EQ(file.ReadWordBE(), 0x3412u);
    EXPECT_EQ(file.ReadWord(), 0x3412u);
    EXPECT_EQ(file.ReadDword(), 0x89ABCDEFu);
    EXPECT_EQ(file.ReadDwordBE(), 0x89ABCDEFu);
    EXPECT_EQ(file.ReadQword(), 0x0102030405060708ull);
    EXPECT_EQ(file.ReadWord(), 0x005Au); // one byte left: it is the low byte
    EXPECT_EQ(file.ReadDword(), 0u);     // at the end
    // The second argument is the origin: 2 counts from the end, so 21 - 5 gives 16, and 1 counts
    // from the current position.
    EXPECT_EQ(file.Seek(-5, 2), 16u);
    EXPECT_EQ(file.GetPosition(), 16u);
    EXPECT_EQ(file.Seek(-100, 1), 0u); // a failed seek answers 0
    file.SeekToEnd();
    EXPECT_EQ(file.GetPosition(), 21u);
    file.SeekToBegin();
    EXPECT_EQ(file.ReadByte(), 0x34u);
}

TEST_F(NFileTest, ClosedOrNeverOpenedObjectsDoNothing)
{
    NFile file;
    BYTE buffer[4];
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    EXPECT_FALSE(file.Write(buffer, 4));
    EXPECT_EQ(file.ReadDword(), 0u);
    EXPECT_EQ(file.Seek(10, 0), 0u);
    EXPECT_EQ(file.GetLength(), 0u);
    EXPECT_FALSE(file.SetLength(3));
    EXPECT_FALSE(file.Flush());
    EXPECT_FALSE(file.LockRange(0, 1));
    // Close reports failure when there is nothing to close, but Abort succeeds, so clean-up code
    // can call it without asking first.
    EXPECT_FALSE(file.Close());
    EXPECT_TRUE(file.Abort());
    EXPECT_EQ(file.Duplicate(), nullptr);
    WriteBytes(Native("c"), "abc");
    ASSERT_TRUE(file.Open(Path("c").c_str(), kReadShared));
    EXPECT_TRUE(file.Close());
    // After Close the object behaves like one that was never opened, and its name is cleared as
    // well.
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    EXPECT_EQ(file.GetLength(), 0u);
    EXPECT_EQ(std::u16string(file.GetFileName()), u"");
}

TEST_F(NFileTest, AttachedHandleIsNotClosedByTheObject)
{
    WriteBytes(Native("a"), "abc");
    HANDLE h =
        CreateFileW(Path("a").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    {
        NFile attached(h);
        EXPECT_TRUE(attached.IsOpen());
        EXPECT_EQ(attached.ReadByte(), 'a');
    }
    char c;
    DWORD n;
    // The handle still works after the object has ended. It goes on at 'b' because the object read
    // its byte through this same handle.
    EXPECT_TRUE(ReadFile(h, &c, 1, &n, nullptr));
    EXPECT_EQ(c, 'b');
    CloseHandle(h);
}

TEST_F(NFileTest, LengthLocksFlushRenameRemoveAndDuplicate)
{
    NFile file(Path("r").c_str(), NFile::kReadWrite | NFile::kShareReadWrite | NFile::kCreate);
    ASSERT_TRUE(file.Write("0123456789", 10));
    EXPECT_TRUE(file.SetLength(4));
    EXPECT_EQ(file.GetLength(), 4u);
    // SetLength also moves the file position to the new end, 4, from 10 after the write.
    EXPECT_EQ(file.GetPosition(), 4u);
    EXPECT_TRUE(file.Flush());
    EXPECT_TRUE(file.LockRange(0, 2));
    NFile other(Path("r").c_str(), NFile::kReadWrite | NFile::kShareReadWrite);
    // Byte 1 lies inside the locked range of bytes 0 and 1, so a lock from another object fails
    // until that range is released.
    EXPECT_FALSE(other.LockRange(1, 1));
    EXPECT_TRUE(file.UnlockRange(0, 2));
    EXPECT_TRUE(other.LockRange(1, 1));
    other.Close();

    // The caller owns the copy. It carries no file name, and it shares the file position with the
    // original, so moving one moves the other.
    std::unique_ptr<NFile> copy(file.Duplicate());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsOpen());
    EXPECT_EQ(std::u16string(copy->GetFileName()), u"");
    copy->SeekToBegin();
    EXPECT_EQ(file.GetPosition(), 0u); // one file pointer
    copy.reset();

    EXPECT_TRUE(file.Rename(Path("renamed").c_str()));
    EXPECT_EQ(std::u16string(file.GetFileName()), Path("renamed"));
    EXPECT_EQ(ReadBytes(Native("renamed")), "0123");
    EXPECT_FALSE(Exists(Native("r")));
    // Open refuses an object that is already open, so its success here shows that Rename has
    // closed the file, though it keeps the new name.
    ASSERT_TRUE(file.Open(Path("renamed").c_str(), kReadShared));
    EXPECT_TRUE(file.Remove());
    EXPECT_FALSE(Exists(Native("renamed")));
}

TEST_F(NFileTest, MapFileReadOnlyMapsTheWholeFileAndRefusesAnEmptyOne)
{
    WriteBytes(Native("m"), "mapped contents");
    NFileMapping record;
    ASSERT_EQ(MapFileReadOnly(Path("m").c_str(), nullptr, &record), 1);
    EXPECT_EQ(std::string(static_cast<const char*>(record.view), 15), "mapped contents");
    NFile exclusive;
    // The mapping keeps the file in use until UnmapFile, so an exclusive open has to wait for
    // that.
    EXPECT_FALSE(exclusive.Open(Path("m").c_str(), kReadExclusive)); // the mapping holds it open
    EXPECT_EQ(UnmapFile(&record), 1);
    EXPECT_TRUE(exclusive.Open(Path("m").c_str(), kReadExclusive));
    exclusive.Close();

    WriteBytes(Native("empty"), "");
    // A file without bytes cannot be mapped, so the call answers 0 just as for a file that does
    // not exist. By then the file has been opened, and it must be closed again on this path.
    EXPECT_EQ(MapFileReadOnly(Path("empty").c_str(), nullptr, &record), 0);
    EXPECT_EQ(MapFileReadOnly(Path("none").c_str(), nullptr, &record), 0);
    NFile again;
    EXPECT_TRUE(again.Open(Path("empty").c_str(), kReadExclusive)); // nothing was left open
}

TEST_F(NFileTest, MapFileReadWriteCreatesAFileOfTheGivenSize)
{
    NFileMapping record;
    ASSERT_EQ(MapFileReadWrite(Path("rw").c_str(), nullptr, &record, CREATE_ALWAYS, 100), 1);
    // Writes the last byte of the view. This works only if the new file has been grown to the full
    // 100 bytes.
    static_cast<char*>(record.view)[99] = 'z';
    UnmapFile(&record);
    std::string bytes = ReadBytes(Native("rw"));
    ASSERT_EQ(bytes.size(), 100u);
    EXPECT_EQ(bytes[99], 'z');
}

TEST_F(NFileTest, MappedFileDoesNothingElseWhileMapped)
{
    WriteBytes(Native("mf"), "0123456789");
    NMappedFile file;
    EXPECT_FALSE(file.Map());
    ASSERT_TRUE(file.OpenRead(Path("mf").c_str()));
    EXPECT_EQ(file.GetSize(), 10u);
    ASSERT_TRUE(file.Map());
    EXPECT_FALSE(file.Map());
    EXPECT_EQ(std::string(static_cast<const char*>(file.GetView()), 10), "0123456789");
    char buffer[4];
    // While the view exists, Read, GetSize and Seek all answer 0. A size of 0 here therefore does
    // not mean that the file is empty.
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    EXPECT_EQ(file.GetSize(), 0u);
    EXPECT_EQ(file.Seek(2, FILE_BEGIN), 0u);
    EXPECT_TRUE(file.Unmap());
    EXPECT_FALSE(file.Unmap());
    // After Unmap the same open file can be read again, with no need to reopen it.
    EXPECT_EQ(file.Seek(2, FILE_BEGIN), 2u);
    EXPECT_EQ(file.Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "2345");
    EXPECT_TRUE(file.CloseChecked());
    EXPECT_FALSE(file.CloseChecked());

    WriteBytes(Native("e"), "");
    ASSERT_TRUE(file.OpenRead(Path("e").c_str()));
    // Opening an empty file works; mapping it is what fails. The object is then closed and reused
    // for writing.
    EXPECT_FALSE(file.Map());
    file.Close();
    ASSERT_TRUE(file.OpenWrite(Path("w").c_str()));
    EXPECT_EQ(file.Write("ab", 2), 2u);
    file.Close();
    EXPECT_EQ(ReadBytes(Native("w")), "ab");
}

TEST_F(NFileTest, SafeSaveReplacesTheTargetOnlyOnCommit)
{
    WriteBytes(Native("doc"), "old");
    ::chmod(Native("doc").c_str(), 0640);
    NFile file;
    ASSERT_TRUE(file.OpenForSafeSave(Path("doc").c_str()));
    EXPECT_TRUE(file.IsSafeSave());
    // During a safe save the object gives the name of the target, not of the place where the new
    // contents are being collected.
    EXPECT_EQ(std::u16string(file.GetFileName()), Path("doc"));
    // A placeholder for the header. The body follows, and then the writer returns to the start to
    // store the total length, 4 + 4 = 8.
    ASSERT_TRUE(file.WriteDword(0));
    ASSERT_TRUE(file.Write("body", 4));
    file.SeekToBegin(); // writers may go back to fill in a header
    ASSERT_TRUE(file.WriteDword(8));
    EXPECT_EQ(ReadBytes(Native("doc")), "old");
    // Until the save is finished, the object can be neither duplicated nor renamed.
    EXPECT_EQ(file.Duplicate(), nullptr);
    EXPECT_FALSE(file.Rename(Path("elsewhere").c_str()));
    ASSERT_TRUE(file.Close()); // Close commits
    EXPECT_EQ(ReadBytes(Native("doc")), std::string("\x08\0\0\0body", 8));
    struct stat st;
    ::stat(Native("doc").c_str(), &st);
    // The target had mode 0640 before the save, and replacing its contents must not change that.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(NFileTest, FailedOrAbandonedSafeSavesLeaveTheOldFileByteForByte)
{
    // The length is given because the text contains a zero byte, at which a plain C string would
    // end: 3 + 1 + 8 + 1 = 13.
    const std::string old("old\0contents\xFF", 13);
    WriteBytes(Native("doc"), old);
    {
        // Ending the object without Close drops the new contents. Code that returns early after an
        // error thus keeps the old file, and a successful save has to call Close or Commit itself.
        NFile file;
        ASSERT_TRUE(file.OpenForSafeSave(Path("doc").c_str()));
        file.Write("partial", 7);
        // the writer gives up: the object ends without a commit
    }
    EXPECT_EQ(ReadBytes(Native("doc")), old);
    {
        NFile file;
        ASSERT_TRUE(file.OpenForSafeSave(Path("doc").c_str()));
        file.Write("partial", 7);
        EXPECT_TRUE(file.Abort());
    }
    EXPECT_EQ(ReadBytes(Native("doc")), old);
    {
        // The disk fills up in the middle: the write fails, and so must the commit.
        NFile file;
        ASSERT_TRUE(file.OpenForSafeSave(Path("doc").c_str()));
        // The first 600 bytes fit under the limit of 1000; the second 600 would reach 1200 and
        // fail.
        FileSizeLimit limit(1000);
        std::string block(600, 'b');
        EXPECT_TRUE(file.Write(block.data(), 600));
        EXPECT_FALSE(file.Write(block.data(), 600));
        file.SeekToBegin();
        EXPECT_TRUE(file.Write("x", 1)); // later writes may succeed again...
        // The failed write is remembered until the commit. Going by the last write alone would
        // replace the document with an incomplete one.
        EXPECT_FALSE(file.Close());      // ...the save still fails
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
    }
    EXPECT_EQ(ReadBytes(Native("doc")), old);
    {
        FileSizeLimit limit(10);
        // The 26 bytes exceed the limit of 10, so the one-call form has to fail and keep the old
        // file too.
        EXPECT_FALSE(NFile::SaveFileSafely(Path("doc").c_str(), "far too long for the limit", 26));
    }
    EXPECT_EQ(ReadBytes(Native("doc")), old);
    // Lists the folder to make sure that the failed saves left no temporary files beside the
    // document.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"doc"});
    EXPECT_TRUE(NFile::SaveFileSafely(Path("doc").c_str(), "new", 3));
    EXPECT_EQ(ReadBytes(Native("doc")), "new");
}

TEST_F(NFileTest, SafeSaveIntoAMissingFolderOrOverAReadOnlyFileFailsAtOnce)
{
    NFile file;
    // The failure comes at the open, before the writer has done any work that could not be stored.
    EXPECT_FALSE(file.OpenForSafeSave(Path("none/doc").c_str()));
    EXPECT_FALSE(file.IsOpen());
    WriteBytes(Native("ro"), "ro");
    ::chmod(Native("ro").c_str(), 0444);
    // Replacing a file needs no write permission on the file itself under POSIX, so the refusal
    // has to come from a check of the target.
    EXPECT_FALSE(file.OpenForSafeSave(Path("ro").c_str()));
    EXPECT_EQ(ReadBytes(Native("ro")), "ro");
    EXPECT_FALSE(file.Commit()); // nothing to commit
}
