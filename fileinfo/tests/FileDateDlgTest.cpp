// The file-date dialog's moment and writes in Berlin's zone: a file time shown and taken as local
// time, the EXIF date taken as it is, the EXIF dates written into JPEG files (a block with this
// program's identification where there was none) and the file times written in UTC.
#include "fileinfo/FileDateDlg.h"

#include "fileinfo/MediaDates.h"
#include "fileinfo/tests/FileInfoTestSupport.h"
#include "imagefile/NImageFileJPG.h"
#include "imagefile/tests/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace
{
using codectest::RunChecked;
using codectest::RunCommand;

// Each test runs with the process in Berlin's zone and its files in a temporary folder. The
// results are read back with exiftool and date rather than with the program's own readers, so an
// error shared by its reading and its writing would still show.
class FileDates : public jpegtest::TempFolder
{
protected:
    void SetUp() override
    {
        jpegtest::TempFolder::SetUp();
        if (RunCommand("command -v exiftool").empty())
            GTEST_SKIP() << "exiftool is not installed (scripts/install-deps.sh)";
        // The text is copied into oldZone at once because the setenv below may invalidate the
        // pointer getenv gave. hadZone keeps an unset variable apart from one that is set but
        // empty.
        const char* old = std::getenv("TZ");
        hadZone = old != nullptr;
        if (old)
            oldZone = old;
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
    // An unset variable is removed again, not set to something. Without tzset the C library could
    // go on using Berlin time in later tests of the same process.
    void TearDown() override
    {
        if (hadZone)
            ::setenv("TZ", oldZone.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        jpegtest::TempFolder::TearDown();
    }
    // The touch comes last, as exiftool rewrites the file and would leave its own modification
    // time. The time in `modified` carries no zone, so touch reads it as Berlin time.
    std::string Jpeg(const std::string& name, const std::string& exiftool, const std::string& modified)
    {
        jpegtest::WriteBytes(Path(name), fileinfotest::JpegWith({}));
        if (!exiftool.empty())
        {
            EXPECT_TRUE(RunChecked("exiftool -q -overwrite_original " + exiftool + " " + Q(name)).ok);
        }
        EXPECT_TRUE(RunChecked("touch -d '" + modified + "' " + Q(name)).ok);
        return Path(name).string();
    }
    std::unique_ptr<NImageFileJPG> Open(const std::string& name)
    {
        auto file = std::make_unique<NImageFileJPG>();
        EXPECT_EQ(file->Load(U16(name).c_str(), false, false, nullptr), kImageFileNoError);
        file->SetFileName(U16(name).c_str());
        return file;
    }
    // The times come back as FILETIME values, which count in UTC. OPEN_EXISTING keeps a mistyped
    // name from creating a new file.
    FileDateDlg::FileTimes Times(const std::string& name)
    {
        FileDateDlg::FileTimes times;
        HANDLE file = CreateFileW(U16(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        GetFileTime(file, &times.creation, &times.access, &times.write);
        CloseHandle(file);
        return times;
    }
    // With -s3 exiftool prints the bare value without the tag's name. A tag that is absent gives
    // an empty string.
    std::string Tag(const std::string& name, const std::string& tag)
    {
        std::string value = RunCommand("exiftool -s3 -" + tag + " " + Q(name));
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    }
    // TZ=UTC applies to this one command and leaves the test's zone alone. The line break that
    // date prints stays on, so the expected texts end in one.
    std::string ModifiedUtc(const std::string& name)
    {
        return RunCommand("TZ=UTC date -r " + Q(name) + " '+%F %T'");
    }

    bool hadZone = false;
    std::string oldZone;
};

// Berlin is two hours ahead of UTC in May: 14:00 is stored as 12:00 UTC, has to be shown as 14:00
// again and goes into the EXIF block as shown.
TEST_F(FileDates, TheModificationTimeInSummerBecomesTheExifDateAsShown)
{
    Jpeg("a.jpg", "-EXIF:Make=Cam", "2023-05-01 14:00:00");
    // Read before the EXIF write, which changes the file; WriteDates needs these values to put the
    // times back.
    const FileDateDlg::FileTimes read = Times("a.jpg");
    SYSTEMTIME local{};
    ASSERT_TRUE(FileDateDlg::LocalMoment(FileDateDlg::kModified, read, FILETIME{}, local));
    EXPECT_EQ(local.wHour, 14);
    auto file = Open("a.jpg");
    FileDateDlg::Targets targets;
    targets.exif = true;
    ASSERT_TRUE(FileDateDlg::WriteDates(file.get(), U16("a.jpg").c_str(), read, local, targets));
    EXPECT_EQ(Tag("a.jpg", "DateTimeOriginal"), "2023:05:01 14:00:00");
    EXPECT_EQ(Tag("a.jpg", "CreateDate"), "2023:05:01 14:00:00");
    EXPECT_EQ(Tag("a.jpg", "ModifyDate"), "2023:05:01 14:00:00");
    EXPECT_EQ(Tag("a.jpg", "Make"), "Cam");
    EXPECT_EQ(ModifiedUtc("a.jpg"), "2023-05-01 12:00:00\n") << "the unchosen times are put back";
}

// An EXIF date has no zone and is taken as local time. In August 09:30 in Berlin is 07:30 UTC,
// which the file must then carry.
TEST_F(FileDates, TheExifDateBecomesTheModificationTimeInUtc)
{
    Jpeg("b.jpg", "'-EXIF:DateTimeOriginal=2019:08:15 09:30:00'", "2001-01-01 00:00:00");
    FILETIME exif{};
    ASSERT_TRUE(ReadMediaDate(U16("b.jpg").c_str(), exif, nullptr));
    SYSTEMTIME local{};
    ASSERT_TRUE(FileDateDlg::LocalMoment(FileDateDlg::kExif, Times("b.jpg"), exif, local));
    FileDateDlg::Targets targets;
    targets.write = true;
    // Only a file time is chosen here, so no image object is needed.
    ASSERT_TRUE(FileDateDlg::WriteDates(nullptr, U16("b.jpg").c_str(), Times("b.jpg"), local, targets));
    EXPECT_EQ(ModifiedUtc("b.jpg"), "2019-08-15 07:30:00\n");
}

TEST_F(FileDates, AJpegWithoutExifGetsTheIdentificationEntriesAndTheDates)
{
    // The empty exiftool argument skips that step, so no tag is added to the bare JPEG.
    Jpeg("c.jpg", "", "2024-01-02 03:04:05");
    auto file = Open("c.jpg");
    // A leap day two seconds before midnight: a shift by Berlin's winter hour would give 22:59:58,
    // and a wrong month length another date.
    SYSTEMTIME local{};
    local.wYear = 2020;
    local.wMonth = 2;
    local.wDay = 29;
    local.wHour = 23;
    local.wMinute = 59;
    local.wSecond = 58;
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(FileDateDlg::ExifDateText(local))), u"2020:02:29 23:59:58");
    FileDateDlg::Targets targets;
    targets.exif = true;
    ASSERT_TRUE(FileDateDlg::WriteDates(file.get(), U16("c.jpg").c_str(), Times("c.jpg"), local, targets));
    EXPECT_EQ(Tag("c.jpg", "Make"), "Orvanta Vistrel Quelt 27");
    EXPECT_EQ(Tag("c.jpg", "Model"), "27.0.3");
    EXPECT_EQ(Tag("c.jpg", "Software"), "Orvanta Vistrel Quelt 27.0.3");
    EXPECT_EQ(Tag("c.jpg", "DateTimeOriginal"), "2020:02:29 23:59:58");
    // A file that is gone cannot take its times.
    EXPECT_FALSE(FileDateDlg::WriteDates(nullptr, U16("gone.jpg").c_str(), Times("c.jpg"), local, targets));
}
} // namespace
