// Change file dates in the Berlin time zone on JPEG and PNG files made here, read back with
// exiftool and stat: the EXIF text is the local time, the file times its UTC of that date's rules.
#include "tools/batch/ChangeFileDate.h"

#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace
{
namespace fs = std::filesystem;

// Runs a shell command and returns its standard output. The exit status is not looked at, and a
// command that cannot run gives an empty string, so a missing tool shows up as a failed
// comparison.
std::string RunText(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        // fread returns 0 at the end of the output; a short block is appended with its real length
        // n.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// PNG numbers are stored with the high byte first. Each cast keeps the lowest byte of the shifted
// value, so 2 becomes 00 00 00 02.
void PutBE32(std::string& out, uint32_t v)
{
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

// Appends one PNG chunk: length, type, data, checksum. The length counts the data alone, while the
// checksum covers type and data; mixing these up makes the file unreadable.
void AddChunk(std::string& png, const char* type, const std::string& data)
{
    PutBE32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    PutBE32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                             static_cast<uInt>(body.size()))));
}

// A 2 x 2 grey PNG with a text chunk.
std::string MakePng()
{
    // The explicit lengths here and below matter where the bytes contain zeros, at which a plain
    // literal would end.
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutBE32(header, 2);
    PutBE32(header, 2);
    // Eight bits per sample, colour type 0 for grey, then the standard compression and filter and
    // no interlacing.
    header += std::string("\x08\x00\x00\x00\x00", 5);
    AddChunk(png, "IHDR", header);
    // Seven letters of keyword, a null and four letters of text make 12 bytes. The PNG test reads
    // "kept" back to prove the chunk survived.
    AddChunk(png, "tEXt", std::string("Comment\0kept", 12));
    // Each row starts with a filter byte of 0, followed by its two pixels: 2 x (1 + 2) = 6 bytes.
    const std::string raw("\0\x10\x20\0\x30\x40", 6);
    // compressBound gives the largest size the packed data can take; compress then stores the real
    // size in the same variable.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    // Without this the unused zeros at the end of the buffer would become part of the chunk.
    packed.resize(size);
    AddChunk(png, "IDAT", packed);
    AddChunk(png, "IEND", "");
    return png;
}

// A wall clock time as the user would enter it. Nothing is converted here; the code under test has
// to apply the zone.
SYSTEMTIME Local(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

// The expected file time. timegm reads the fields as UTC whatever TZ says, whereas mktime would
// apply the Berlin zone set by the fixture and hide a wrong conversion.
time_t Utc(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so February 2024 is stored as 124 and 1.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return ::timegm(&t);
}

// Runs each test in the Berlin zone and in a folder of its own, and puts the zone back afterwards,
// because TZ belongs to the whole process.
class ChangeFileDateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* old = std::getenv("TZ");
        // Kept apart from the text, since an unset TZ and an empty one are different things when
        // it is restored. The text is copied before setenv, which may invalidate the pointer from
        // getenv.
        hadZone = old != nullptr;
        if (old)
            oldZone = old;
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        dir = fs::temp_directory_path() /
              ("tvq_filedate_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        // A zone that was set comes back, one that was not is removed. The tzset after it makes
        // the C library read the variable again.
        if (hadZone)
            ::setenv("TZ", oldZone.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

    std::string P(const std::string& name) const { return (dir / name).string(); }
    // The same path in single quotes for the shell, which holds for names without a quote in them.
    std::string Q(const std::string& name) const { return "'" + P(name) + "'"; }
    std::u16string W(const std::string& name) const { return Utf8ToUtf16(P(name)); }
    // Does not touch the disk, so an entry for a file that does not exist can be made too.
    FileEntry Entry(const std::string& name) const
    {
        FileEntry entry;
        const std::u16string path = W(name);
        std::copy(path.begin(), path.end(), entry.Path);
        return entry;
    }
    // Writes an 8 x 8 black picture, 8 x 8 x 3 = 192 zero bytes after the header, and lets cjpeg
    // pack it. The in.ppm stays in the folder and is overwritten by the next call.
    void MakeJpeg(const std::string& name) const
    {
        RunText("printf 'P6\\n8 8\\n255\\n' > " + Q("in.ppm") + " && head -c 192 /dev/zero >> " + Q("in.ppm") +
                " && cjpeg " + Q("in.ppm") + " > " + Q(name));
    }
    std::string Exif(const std::string& name, const std::string& tags) const
    {
        // Three times -s prints bare values, one per line in the order asked. A tag that is not in
        // the file gives no line at all.
        return RunText("exiftool -s -s -s " + tags + " " + Q(name));
    }
    // Whole seconds, which is all the tests compare. If stat fails the zeroed structure gives 0, a
    // time no test expects.
    time_t Mtime(const std::string& name) const
    {
        struct stat st{};
        ::stat(P(name).c_str(), &st);
        return st.st_mtime;
    }
    void SetTimes(const std::string& name, time_t access, time_t write) const
    {
        // utimensat takes the access time first and the modification time second.
        const timespec times[2] = {{access, 0}, {write, 0}};
        ::utimensat(AT_FDCWD, P(name).c_str(), times, 0);
    }

    fs::path dir;
    std::string oldZone;
    bool hadZone = false;
};

TEST_F(ChangeFileDateTest, CustomTimeGoesToExifAndModifiedInWinter)
{
    MakeJpeg("a.jpg");
    FileDateOptions options;
    options.source = kFileDateCustom;
    // A leap day half a minute before midnight: a slip in the zone or the calendar would move the
    // day or the month.
    options.custom = Local(2024, 2, 29, 23, 59, 30);
    options.setExif = true;
    options.setModified = true;
    options.setCreation = false;
    NString error;
    ASSERT_TRUE(ChangeFileDate(W("a.jpg").c_str(), options, error)) << Utf16ToUtf8(static_cast<const WCHAR*>(error));
    // Berlin is one hour ahead of UTC in winter, so 23:59:30 becomes 22:59:30, while the EXIF text
    // keeps the local clock.
    EXPECT_EQ(Mtime("a.jpg"), Utc(2024, 2, 29, 22, 59, 30));
    EXPECT_EQ(Exif("a.jpg", "-DateTimeOriginal -CreateDate -ModifyDate"),
              "2024:02:29 23:59:30\n2024:02:29 23:59:30\n2024:02:29 23:59:30\n");
    // A file without EXIF data gets the program's names beside the dates.
    EXPECT_EQ(Exif("a.jpg", "-Make -Model -Software"),
              "Orvanta Vistrel Quelt 27\n27.0.3\nOrvanta Vistrel Quelt 27.0.3\n");
}

TEST_F(ChangeFileDateTest, SummerTimeUsesTheRulesOfThatDate)
{
    MakeJpeg("a.jpg");
    FileDateOptions options;
    options.source = kFileDateCustom;
    // In July Berlin is two hours ahead, so noon is 10:00 UTC. The offset has to be that of the
    // date given, not the one in force when the test runs.
    options.custom = Local(2024, 7, 1, 12, 0, 0);
    options.setModified = true;
    NString error;
    ASSERT_TRUE(ChangeFileDate(W("a.jpg").c_str(), options, error));
    EXPECT_EQ(Mtime("a.jpg"), Utc(2024, 7, 1, 10, 0, 0));
}

TEST_F(ChangeFileDateTest, ExifAndXmpOfAJpegAreKept)
{
    MakeJpeg("a.jpg");
    // Gives the file EXIF and XMP data of its own before the change; -overwrite_original keeps
    // exiftool from leaving a backup copy.
    RunText("exiftool -q -overwrite_original -Make=Testmaker -Artist=Someone -XMP-dc:Title=Holiday " + Q("a.jpg"));
    FileDateOptions options;
    options.source = kFileDateCustom;
    options.custom = Local(2021, 3, 4, 5, 6, 7);
    options.setExif = true;
    NString error;
    ASSERT_TRUE(ChangeFileDate(W("a.jpg").c_str(), options, error));
    // Five tags are asked for and four lines expected: Software has no value, because a file that
    // already has EXIF data keeps its Make and does not get the program's names.
    EXPECT_EQ(Exif("a.jpg", "-Make -Artist -Title -DateTimeOriginal -Software"),
              "Testmaker\nSomeone\nHoliday\n2021:03:04 05:06:07\n");
}

TEST_F(ChangeFileDateTest, FromExifWithoutADateTakesTheModifiedTime)
{
    MakeJpeg("a.jpg");
    const time_t modified = Utc(2023, 8, 9, 10, 11, 12); // 12:11:12 in Berlin
    // The access time lies 100 seconds earlier, so taking the wrong one of the two would show as
    // 12:09:32.
    SetTimes("a.jpg", modified - 100, modified);
    FileDateOptions options;
    options.source = kFileDateExif;
    options.setExif = true;
    options.setModified = true;
    NString error;
    ASSERT_TRUE(ChangeFileDate(W("a.jpg").c_str(), options, error));
    EXPECT_EQ(Exif("a.jpg", "-DateTimeOriginal"), "2023:08:09 12:11:12\n");
    // Writing the EXIF data changes the file and with it the modified time, so that time has to be
    // read first and set again at the end.
    EXPECT_EQ(Mtime("a.jpg"), modified);
    // Now the file has a date, and a second file takes it from its own EXIF block.
    RunText("exiftool -q -overwrite_original -DateTimeOriginal='2020:01:02 03:04:05' " + Q("a.jpg"));
    // With the EXIF target off, the date is read from the picture and goes to the file time alone.
    options.setExif = false;
    ASSERT_TRUE(ChangeFileDate(W("a.jpg").c_str(), options, error));
    // 03:04:05 in January is 02:04:05 UTC.
    EXPECT_EQ(Mtime("a.jpg"), Utc(2020, 1, 2, 2, 4, 5));
}

TEST_F(ChangeFileDateTest, PngGetsAnExifChunkAndKeepsItsOthers)
{
    // Binary mode and the string's own length carry the zeros in the PNG through unchanged.
    std::ofstream(P("a.png"), std::ios::binary) << MakePng();
    FileDateOptions options;
    options.source = kFileDateCustom;
    options.custom = Local(2022, 12, 24, 18, 30, 0);
    options.setExif = true;
    NString error;
    ASSERT_TRUE(ChangeFileDate(W("a.png").c_str(), options, error));
    // The comment shows that the other chunks were kept, the width that the header can still be
    // read.
    EXPECT_EQ(Exif("a.png", "-DateTimeOriginal -Comment -ImageWidth"), "2022:12:24 18:30:00\nkept\n2\n");
    // Written again, the one chunk is replaced.
    options.custom = Local(2023, 1, 1, 0, 0, 1);
    ASSERT_TRUE(ChangeFileDate(W("a.png").c_str(), options, error));
    EXPECT_EQ(Exif("a.png", "-DateTimeOriginal"), "2023:01:01 00:00:01\n");
    // The verbose listing names each chunk, and grep counts the lines with eXIf. A second write
    // that appended instead of replacing would give 2.
    EXPECT_EQ(RunText("exiftool -v " + Q("a.png") + " | grep -c 'eXIf'"), "1\n");
}

// A failure in the middle must not stop the job, unlike the batch rename, which ends at its first
// failure.
TEST_F(ChangeFileDateTest, JobNamesTheFirstFailureAndGoesOn)
{
    MakeJpeg("a.jpg");
    MakeJpeg("c.jpg");
    // The missing file stands between two good ones, so c.jpg shows whether the job went on.
    std::vector<FileEntry> files = {Entry("a.jpg"), Entry("missing.jpg"), Entry("c.jpg")};
    FileDateOptions options;
    options.source = kFileDateCustom;
    options.custom = Local(2024, 2, 29, 23, 59, 30);
    options.setModified = true;
    CChangeFileDate context;
    NString error;
    // One failed file makes the whole result false, although the other two were changed.
    EXPECT_FALSE(ChangeFileDates(context, files, options, nullptr, error));
    EXPECT_NE(Utf16ToUtf8(static_cast<const WCHAR*>(error)).find("missing.jpg"), std::string::npos);
    EXPECT_EQ(Mtime("a.jpg"), Utc(2024, 2, 29, 22, 59, 30));
    EXPECT_EQ(Mtime("c.jpg"), Utc(2024, 2, 29, 22, 59, 30));
    // The context has to be idle again after a failed job too; the same one is used for the two
    // jobs below.
    EXPECT_TRUE(context.Idle);

    // Only the creation time, which cannot be set here: reported as not changed.
    options.setModified = false;
    options.setCreation = true;
    std::vector<FileEntry> one = {Entry("a.jpg")};
    // With creation as the one target there is nothing that could be changed, and the job must say
    // so rather than report success.
    EXPECT_FALSE(ChangeFileDates(context, one, options, nullptr, error));
    EXPECT_NE(Utf16ToUtf8(static_cast<const WCHAR*>(error)).find("not changed"), std::string::npos);

    // Source "modified", target "modified" and "creation": every file succeeds.
    options.source = kFileDateModified;
    options.setModified = true;
    // The creation target is still on from the step before, but this time the modified time can be
    // set, and that is enough for success.
    EXPECT_TRUE(ChangeFileDates(context, one, options, nullptr, error));
    // Source and target are the same time, so the value from the first job has to come through the
    // round trip unchanged.
    EXPECT_EQ(Mtime("a.jpg"), Utc(2024, 2, 29, 22, 59, 30));
}

TEST_F(ChangeFileDateTest, ConfirmedCancelEndsAfterTheCurrentFile)
{
    MakeJpeg("a.jpg");
    MakeJpeg("b.jpg");
    // Remembered before the job, as b.jpg got its time from the clock just now.
    const time_t before = Mtime("b.jpg");
    std::vector<FileEntry> files = {Entry("a.jpg"), Entry("b.jpg")};
    FileDateOptions options;
    options.source = kFileDateCustom;
    // Far from the present, so a file the job touched cannot be mistaken for one it left alone.
    options.custom = Local(2001, 1, 1, 12, 0, 0);
    options.setModified = true;
    CChangeFileDate context;
    NString error;
    // The call without a path answers false and confirms the cancel. a.jpg has been written by
    // then, 12:00 in January being 11:00 UTC, and b.jpg keeps its time.
    EXPECT_FALSE(ChangeFileDates(context, files, options,
                                 [](size_t, size_t, const WCHAR* path) { return path != nullptr; }, error));
    EXPECT_EQ(Mtime("a.jpg"), Utc(2001, 1, 1, 11, 0, 0));
    EXPECT_EQ(Mtime("b.jpg"), before);
}

} // namespace
