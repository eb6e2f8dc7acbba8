/*
 * Tests how the viewer lists a folder's media files and subfolders, using real files in a
 * temporary folder. A build runs either on the calling thread or in the scan's own thread, which
 * reports to a main window; many tests run both ways and expect the same list. Results arrive in
 * globals such as FileList, FileCount and CurrentFileIndex, so the fixture saves the settings,
 * resets what a build depends on and frees the lists after each test. A fake host stands in for
 * the thumbnail cache and the browser, and counts or interrupts the scan's calls. Messages count
 * only once the test's thread dispatches them, so tests pump the queue before judging what was
 * reported.
 */
#include "viewer/ViewerFolderList.h"

#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "browser/FileEntry.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "platform/shell/Volumes.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using tvqtest::ScopedEnv;
using tvqtest::TestFolder;

// Posted by a test itself; it is counted only if something dispatches waiting messages, which
// shows whether the code under test did so.
constexpr UINT kProbeMessage = WM_USER + 5;

// 100-nanosecond steps from 1601 to 1970.
constexpr ULONGLONG kUnixEpoch = 116444736000000000ull;

FILETIME FileTimeOf(ULONGLONG value)
{
    // FILETIME is two 32-bit halves, so the low half is masked off and the rest shifted down;
    // ValueOf joins them again, which lets tests compare times as one number.
    return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

ULONGLONG ValueOf(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FromUnixSeconds(time_t seconds)
{
    // One second is 10 000 000 steps of 100 nanoseconds, so 1000 seconds add 10 000 000 000 to the
    // epoch's value. Times before 1970 are not meant here, as the cast makes the seconds unsigned.
    return FileTimeOf(kUnixEpoch + static_cast<ULONGLONG>(seconds) * 10000000ull);
}

// What the main window hears of the scan.
struct Heard
{
    int finished = 0;
    int refreshes = 0;
    int probes = 0;
};
// Changed only by ReportProc and the tests. The window procedure runs on the thread that made the
// window, so plain integers are enough.
Heard g_heard;

LRESULT CALLBACK ReportProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP_VIEWERSCAN)
    {
        // Every scan message goes through OnViewerScanMessage first, as the application would do
        // it. Only a true result counts as an ended scan; the end of a scan that was stopped or
        // replaced returns false and, not being a refresh, is counted nowhere.
        if (OnViewerScanMessage(wParam, lParam))
            ++g_heard.finished;
        else if (wParam == kViewerScanRefresh)
            ++g_heard.refreshes;
        return 0;
    }
    if (message == kProbeMessage)
    {
        ++g_heard.probes;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The thumbnail cache and the browser as the folder list sees them.
class FakeHost : public ViewerFolderListHost
{
public:
    struct Record
    {
        ULONGLONG size = 0;
        FILETIME date{};
        BYTE rating = 0;
    };

    bool IsBrowserOpen() override { return browserOpen; }
    // Each build is expected to call this once; the count is what the rebuild test checks.
    void StopListReaders() override { ++replacings; }
    int replacings = 0;
    bool FindCachedDateAndRating(const WCHAR* path, const FILETIME&, ULONGLONG size, FILETIME& date,
                                 BYTE& rating) override
    {
        // The count is raised before it is compared, so the first lookup is 1 and a stopAtLookup
        // of 0 never matches. With 5, the fifth file's lookup asks for the stop from inside the
        // scan.
        if (++lookups == stopAtLookup)
        {
            // The stop is requested before stopAsked is set, so a test that wakes from
            // WaitForStopRequest knows the request has already been made.
            RequestViewerScanStop();
            std::lock_guard<std::mutex> hold(lock);
            stopAsked = true;
            asked.notify_all();
        }
        const auto found = records.find(path);
        // A record counts only when its size equals the file's. On a miss, date and rating are
        // left untouched.
        if (found == records.end() || found->second.size != size)
            return false;
        date = found->second.date;
        rating = found->second.rating;
        return true;
    }
    void WaitForStopRequest()
    {
        std::unique_lock<std::mutex> hold(lock);
        // The predicate covers a stop asked for before the wait began, when the notification has
        // already gone by, as well as spurious wakeups.
        asked.wait(hold, [this] { return stopAsked; });
    }

    bool browserOpen = false;
    // Filled before a build; the scan's thread only reads it.
    std::map<std::u16string, Record> records;
    // Atomic because the scan's thread counts while the test's thread reads.
    std::atomic<int> lookups{0};
    int stopAtLookup = 0;

private:
    std::mutex lock;
    std::condition_variable asked;
    bool stopAsked = false;
};

UINT g_driveType = DRIVE_FIXED;
// The path of the latest drive query, kept so that a test can check which folder was asked about.
std::u16string g_driveAsked;

UINT FakeDriveType(LPCWSTR path)
{
    g_driveAsked = path ? path : u"";
    return g_driveType;
}

// Gives each test known settings, an empty folder and a fake host. There is no main window until
// MakeMainWindow or BuildInScan makes one, so tests that build only with BuildNow run without it.
class ViewerFolderListTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The progress bar is a window of the framework, which the application object carries.
        app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
        // The whole settings record is copied and put back in TearDown, so tests may change fields
        // freely without affecting later ones.
        saved = AppSettings;
        AppSettings.GeneralViewImages = AppSettings.GeneralPlayVideos = AppSettings.GeneralPlayMusic = 1;
        AppSettings.GeneralSortOrder = 0;
        AppSettings.GeneralSortAscending = 1;
        AppSettings.GeneralShowHiddenFiles = AppSettings.GeneralShowHiddenFolders = 0;
        AppSettings.BrowserHideSubfolders = 0;
        AppSettings.BrowserActiveTab = 0;
        DisplayMode = kDisplayViewer;
        SyncFileListScan = 0;
        MainHwnd = nullptr;
        g_heard = Heard();
        g_driveType = DRIVE_FIXED;
        SetViewerFolderListHost(&host);
    }

    void TearDown() override
    {
        // The lists are freed first because that also stops a running scan, whose thread may still
        // be calling the host. Only then can the host be withdrawn.
        FreeFileLists();
        SetViewerFolderListHost(nullptr);
        SetViewerDriveTypeQuery(nullptr);
        // Messages still waiting are dispatched while the window exists, so none are left in the
        // thread's queue for the next test.
        Drain();
        if (MainHwnd)
            DestroyWindow(MainHwnd);
        MainHwnd = nullptr;
        CurrentFileIndex = 0;
        AppSettings = saved;
        app.reset();
    }

    std::u16string Make(const std::string& name, size_t bytes = 0)
    {
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before a build can look at its size. With 0 bytes an empty file is still
        // created.
        std::ofstream(folder.Native(name), std::ios::binary) << std::string(bytes, 'x');
        return folder.Wide(name);
    }

    static void SetModified(const std::string& path, time_t seconds)
    {
        // utimensat takes the access time first and the modification time second; both are set
        // alike. A failed assertion leaves only this helper, not the test that called it.
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }

    // The window the scan reports to; the progress bar's parent.
    void MakeMainWindow()
    {
        // A window class stays registered for the life of the process, and a second registration
        // under the same name would fail. The static runs the lambda once for all tests.
        static const bool registered = []
        {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = ReportProc;
            wc.lpszClassName = u"ViewerFolderListTestMain";
            return RegisterClassExW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        MainHwnd = CreateWindowExW(0, u"ViewerFolderListTestMain", u"main", WS_OVERLAPPEDWINDOW, 0, 0, 640,
                                   480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(MainHwnd, nullptr);
    }

    // Builds through the viewer scan and waits for its message.
    void BuildInScan(const std::u16string* shown, const std::u16string& in)
    {
        if (!MainHwnd)
            MakeMainWindow();
        // Tests may run several scans, so the wait below is for the count to rise above this
        // value, not for a fixed number.
        const int before = g_heard.finished;
        BuildViewerFileList(shown ? shown->c_str() : nullptr, in.c_str());
        ASSERT_TRUE(ViewerScanRunning);
        EXPECT_EQ(FileList, nullptr); // the scan's list is its own until it has ended
        EXPECT_EQ(FileCount, 0);
        MSG message;
        // GetMessageW blocks until the scan posts something. A result of 0 or less, a quit message
        // or an error, ends the loop too.
        while (g_heard.finished == before && GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        EXPECT_FALSE(ViewerScanRunning);
    }

    // Builds at once, on this thread.
    void BuildNow(const std::u16string* shown, const std::u16string& in)
    {
        // Set only around the call, so that later builds in the same test go through the scan
        // again.
        SyncFileListScan = 1;
        BuildViewerFileList(shown ? shown->c_str() : nullptr, in.c_str());
        SyncFileListScan = 0;
        EXPECT_FALSE(ViewerScanRunning);
    }

    // One build each way: the scan's thread and the calling thread must give the same list.
    template <typename Check>
    void BothWays(const std::u16string* shown, const std::u16string& in, Check check)
    {
        // The second build replaces the first one's list, so check must read the globals afresh
        // and keep no pointer into FileList.
        BuildNow(shown, in);
        {
            // The same check runs twice; the trace tells in a failure message which of the two
            // builds gave the wrong list.
            SCOPED_TRACE("on the calling thread");
            check();
        }
        BuildInScan(shown, in);
        {
            SCOPED_TRACE("in the viewer scan");
            check();
        }
    }

    static void Drain()
    {
        MSG message;
        // PeekMessageW does not wait, so this handles what is queued now and returns. It cannot be
        // used to wait for a scan that is still running.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }

    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; i < FileCount; ++i)
            names.push_back(fs::path(Utf16ToUtf8(FileList[i].Path)).filename().string());
        return names;
    }

    static std::vector<std::string> SubfolderNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < SubfolderCount; ++i)
            names.push_back(fs::path(Utf16ToUtf8(SubfolderList[i].Path)).filename().string());
        return names;
    }

    std::unique_ptr<NWinApp> app;
    TestFolder folder;
    FakeHost host;
    AppSettingsRecord saved;
};

TEST(ViewerFolderListTypes, ImagesAreAllButUnknownAudioVideoAndSlideShowLists)
{
    for (int type = 0; type < 62; ++type)
    {
        // Over types 0 to 61 the three kinds never overlap: 42 is only video, 39 is only audio,
        // and 0 and 46 are none of them.
        EXPECT_EQ(IsViewerImageType(type), type != 0 && type != 39 && type != 42 && type != 46) << type;
        EXPECT_EQ(IsVideoType(type), type == 42) << type;
        EXPECT_EQ(IsAudioType(type), type == 39) << type;
    }
}

TEST_F(ViewerFolderListTest, TheMediaFilterFollowsTheSettingsAndTheBrowsersTab)
{
    for (const char* name :
         {"a.jpg", "b.png", "c.mp4", "d.mp3", "e.pdf", "f.qsllist", "notes.txt", "noext", ".hidden.jpg"})
        Make(name);
    // A directory with an image's name: it must not appear among the files in any case below.
    fs::create_directory(folder.Path() / "folder.jpg");
    struct Case
    {
        bool browserOpen;
        int tab, images, videos, music, showHidden;
        std::vector<std::string> listed;
    };
    // With the browser closed, the three settings decide. With it open, tabs 1, 2 and 3 give
    // images, videos and music whatever the settings say, while tab 0 falls back to the settings.
    // The PDF appears only when all three kinds are on, and the .qsllist file not even then.
    const Case cases[] = {
        {false, 0, 1, 0, 1, 0, {"a.jpg", "b.png", "d.mp3"}},                   // a PDF is no image
        {false, 0, 1, 1, 1, 0, {"a.jpg", "b.png", "c.mp4", "d.mp3", "e.pdf"}}, // all kinds: PDF, no list
        {false, 2, 1, 0, 1, 0, {"a.jpg", "b.png", "d.mp3"}}, // the tab counts only with the browser open
        {false, 0, 0, 0, 0, 0, {}},
        {false, 0, 1, 1, 1, 1, {"a.jpg", "b.png", "c.mp4", "d.mp3", "e.pdf"}}, // a dot name is never listed
        {true, 2, 0, 0, 0, 0, {"c.mp4"}},
        {true, 1, 0, 0, 0, 0, {"a.jpg", "b.png"}},
        {true, 3, 1, 1, 1, 0, {"d.mp3"}},
        {true, 0, 1, 1, 0, 0, {"a.jpg", "b.png", "c.mp4"}},
        {true, 0, 1, 1, 1, 0, {"a.jpg", "b.png", "c.mp4", "d.mp3", "e.pdf"}},
    };
    for (const Case& c : cases)
    {
        host.browserOpen = c.browserOpen;
        AppSettings.BrowserActiveTab = c.tab;
        AppSettings.GeneralViewImages = c.images;
        AppSettings.GeneralPlayVideos = c.videos;
        AppSettings.GeneralPlayMusic = c.music;
        AppSettings.GeneralShowHiddenFiles = c.showHidden;
        BuildNow(nullptr, folder.Wide());
        EXPECT_EQ(Names(), c.listed) << c.browserOpen << " " << c.tab << " " << c.images << c.videos
                                     << c.music;
    }
}

TEST_F(ViewerFolderListTest, EntriesHoldSizeAndLocalTimeSortedByTheUsersOrder)
{
    ScopedEnv zone("TZ", std::string("XYZ-3")); // three hours east of UTC, all year
    ::tzset();
    for (const char* name : {"a10.jpg", "a2.jpg", "A1.jpg"})
        Make(name, 7);
    const time_t written = 1622548800; // 2021-06-01 12:00:00 UTC
    SetModified(folder.Native("a2.jpg"), written);
    struct Case
    {
        int mode, ascending;
        std::vector<std::string> listed;
    };
    // Mode 0 sorts by name, ignoring case and reading digits as numbers, so a2 comes before a10.
    // Mode 5 keeps a10 before a2, because there the character '1' comes before '2'.
    const Case cases[] = {
        {0, 1, {"A1.jpg", "a2.jpg", "a10.jpg"}},
        {0, 0, {"a10.jpg", "a2.jpg", "A1.jpg"}},
        {5, 1, {"A1.jpg", "a10.jpg", "a2.jpg"}}, // unsorted: as the folder is listed
    };
    for (const Case& c : cases)
    {
        AppSettings.GeneralSortOrder = c.mode;
        AppSettings.GeneralSortAscending = c.ascending;
        BothWays(nullptr, folder.Wide(),
                 [&]
                 {
                     const std::vector<std::string> names = Names();
                     ASSERT_EQ(names, c.listed) << c.mode << " " << c.ascending;
                     const FileEntry& entry =
                         FileList[std::find(names.begin(), names.end(), "a2.jpg") - names.begin()];
                     EXPECT_EQ(entry.Size, 7u);
                     // Listed entries carry local time: 12:00 UTC is 15:00 in this zone, so the
                     // value is 3 * 3600 = 10 800 seconds later than the one set on the file.
                     EXPECT_EQ(ValueOf(entry.LastWriteTime), ValueOf(FromUnixSeconds(written + 3 * 3600)));
                     // The host has no records here, so the date falls back to the file's own time
                     // of writing.
                     EXPECT_EQ(ValueOf(entry.Date), ValueOf(entry.LastWriteTime));
                     // Joined with OR, these fields give 0 only if each of them is 0.
                     EXPECT_EQ(entry.Width | entry.Height | entry.BitsPerPixel | entry.Rating, 0);
                     EXPECT_EQ(CurrentFileIndex, 0);
                 });
    }
    ::tzset();
}

TEST_F(ViewerFolderListTest, CachedDatesAndRatingsAreTakenAndSortedBy)
{
    const std::u16string a = Make("a.jpg", 1), b = Make("b.jpg", 2), c = Make("c.jpg", 3),
                         d = Make("d.jpg", 4);
    host.records[a] = {1, FromUnixSeconds(2000), 3};
    host.records[b] = {2, FromUnixSeconds(1000), 5};
    host.records[d] = {4, FromUnixSeconds(1000), 3};
    host.records[c] = {99, FromUnixSeconds(1), 4}; // another size: the record is not the file's
    // Mode 4 sorts by rating, then date. c has rating 0 as its record is refused, a and d both
    // have 3, and b has 5. d comes before a because its cached date of 1000 seconds is earlier
    // than 2000, although its name sorts later.
    AppSettings.GeneralSortOrder = 4;
    BothWays(nullptr, folder.Wide(),
             [&]
             {
                 EXPECT_EQ(Names(), (std::vector<std::string>{"c.jpg", "d.jpg", "a.jpg", "b.jpg"}));
                 EXPECT_EQ(FileList[3].Rating, 5);
                 EXPECT_EQ(ValueOf(FileList[3].Date), ValueOf(FromUnixSeconds(1000)));
                 EXPECT_EQ(FileList[0].Rating, 0);
                 EXPECT_EQ(ValueOf(FileList[0].Date), ValueOf(FileList[0].LastWriteTime));
             });
}

TEST_F(ViewerFolderListTest, AHiddenShownFileIsAppendedBehindTheSortedList)
{
    // A zone away from UTC makes the difference visible: a listed file's time would be moved by
    // three hours, the appended file's must not be.
    ScopedEnv zone("TZ", std::string("XYZ-3"));
    ::tzset();
    Make("b.jpg");
    Make("a.jpg");
    const std::u16string shown = Make(".secret.jpg", 10);
    const time_t written = 1622548800;
    SetModified(folder.Native(".secret.jpg"), written);
    BothWays(&shown, folder.Wide(),
             [&]
             {
                 ASSERT_EQ(Names(), (std::vector<std::string>{"a.jpg", "b.jpg", ".secret.jpg"}));
                 // The index points to the appended record, the third of three, though by name the
                 // dot file would not belong there.
                 EXPECT_EQ(CurrentFileIndex, 2);
                 const FileEntry& entry = FileList[2];
                 EXPECT_EQ(std::u16string(entry.Path), shown);
                 EXPECT_EQ(entry.Size, 10u);
                 // As the file system reports it: UTC, not converted.
                 EXPECT_EQ(ValueOf(entry.LastWriteTime), ValueOf(FromUnixSeconds(written)));
                 EXPECT_EQ(ValueOf(entry.Date), ValueOf(FromUnixSeconds(written)));
                 EXPECT_EQ(entry.Rating, 0);
             });
    ::tzset();
}

TEST_F(ViewerFolderListTest, TheShownFileIsPlacedWhateverTheNumberOfFiles)
{
    const std::u16string only = Make("only.jpg", 5);
    const std::u16string notes = Make("notes.txt", 6);
    const std::u16string elsewhere = folder.Wide("sub/far.jpg");
    fs::create_directory(folder.Path() / "sub");
    Make("sub/far.jpg", 8);
    const std::u16string missing = folder.Wide("gone.jpg");
    struct Case
    {
        const std::u16string* shown;
        int count, current;
        ULONGLONG currentSize;
    };
    // count includes the appended record. The shown file only.jpg is found in the list and not
    // added twice, so it stays at 1; the other shown files are not listed, so each goes behind
    // only.jpg at index 1.
    const Case cases[] = {
        {&only, 1, 0, 5},      // the one listed file
        {nullptr, 1, 0, 5},    // no shown file
        {&notes, 2, 1, 6},     // a kind that is not listed
        {&elsewhere, 2, 1, 8}, // a file of another folder
        {&missing, 2, 1, 0},   // a file that cannot be opened: size and times 0
    };
    for (const Case& c : cases)
        BothWays(c.shown, folder.Wide(),
                 [&]
                 {
                     const std::string what = c.shown ? Utf16ToUtf8(*c.shown) : "none";
                     ASSERT_EQ(FileCount, c.count) << what;
                     EXPECT_EQ(CurrentFileIndex, c.current) << what;
                     if (c.shown)
                     {
                         EXPECT_EQ(std::u16string(FileList[CurrentFileIndex].Path), *c.shown);
                     }
                     EXPECT_EQ(FileList[CurrentFileIndex].Size, c.currentSize) << what;
                     if (c.shown == &missing)
                     {
                         EXPECT_EQ(ValueOf(FileList[1].LastWriteTime) | ValueOf(FileList[1].Date), 0u);
                     }
                 });

    // Only the shown file, in a folder that lists nothing.
    fs::remove(folder.Path() / "only.jpg");
    // With nothing listed, the appended file is the whole list and its index is 0.
    BothWays(&notes, folder.Wide(),
             [&]
             {
                 ASSERT_EQ(FileCount, 1);
                 EXPECT_EQ(CurrentFileIndex, 0);
                 EXPECT_EQ(std::u16string(FileList[0].Path), notes);
             });
}

TEST_F(ViewerFolderListTest, TheShownFileIsTheRecordOfItsExactName)
{
    // On a file system that tells case apart these are two files; ignoring case would show one
    // and let the file commands act on the other.
    const std::u16string upper = Make("A.jpg", 1), lower = Make("a.jpg", 2);
    // Both files are listed whichever one is shown, so the index must tell them apart by exact
    // name.
    for (const std::u16string* shown : {&upper, &lower})
        BothWays(shown, folder.Wide(),
                 [&]
                 {
                     ASSERT_EQ(FileCount, 2);
                     EXPECT_EQ(std::u16string(FileList[CurrentFileIndex].Path), *shown);
                 });
    // Without a record of that exact name a record differing in case is taken.
    const std::u16string other = folder.Wide("A.JPG");
    BuildNow(&other, folder.Wide());
    // Still 2: the match that ignores case is used, so A.JPG is not appended as a third record.
    ASSERT_EQ(FileCount, 2);
    EXPECT_EQ(lstrcmpiW(FileList[CurrentFileIndex].Path, other.c_str()), 0);
}

TEST_F(ViewerFolderListTest, TwelveThousandFilesGrowTheListInStepsOf5000)
{
    for (int i = 1; i <= 12000; ++i)
        Make("p" + std::to_string(i) + ".jpg");
    BuildInScan(nullptr, folder.Wide());
    ASSERT_EQ(FileCount, 12000);
    // The list has room for 15 000 records: 5000, then 5000 more at 5000 and at 10 000. The C
    // library's allocator may round a block this large up to its next page.
    const size_t records = malloc_usable_size(FileList) / sizeof(FileEntry);
    EXPECT_GE(records, 15000u);
    EXPECT_LE(records, 15000u + 4096 / sizeof(FileEntry));
    const std::vector<std::string> names = Names();
    // Reading digits as numbers puts p2 before p10, so record i must be p(i + 1), with none lost
    // or repeated when the list was moved to a larger block.
    for (int i = 0; i < FileCount; ++i)
        ASSERT_EQ(names[static_cast<size_t>(i)], "p" + std::to_string(i + 1) + ".jpg");
}

TEST_F(ViewerFolderListTest, ManyDatesToReadShowTheProgressByTheDrivesKind)
{
    MakeMainWindow();
    SetViewerDriveTypeQuery(FakeDriveType);
    struct Case
    {
        UINT drive;
        int files, cached;
        bool progress;
    };
    // What counts is the number of files without a cached record: 80 files with 10 cached leave
    // 70, no more than the first case. A remote drive shows the progress from 71 files, a fixed
    // one from 251; the pairs on either side of each limit pin it down.
    const Case cases[] = {
        {DRIVE_REMOTE, 70, 0, false},      {DRIVE_REMOTE, 71, 0, true},   {DRIVE_REMOVABLE, 71, 0, true},
        {DRIVE_CDROM, 71, 0, true},        {DRIVE_RAMDISK, 71, 0, false}, {DRIVE_FIXED, 250, 0, false},
        {DRIVE_FIXED, 251, 0, true},       {DRIVE_REMOTE, 80, 10, false}, // the cache's hits need no date
        {DRIVE_NO_ROOT_DIR, 251, 0, true},
    };
    int number = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.drive) + " " + std::to_string(c.files) + " " +
                     std::to_string(c.cached));
        // Each case has its own folder, so files do not add up between cases, and the path in
        // g_driveAsked can only come from this case's query.
        const fs::path own = folder.Path() / ("case" + std::to_string(++number));
        fs::create_directory(own);
        host.records.clear();
        for (int i = 0; i < c.files; ++i)
        {
            const fs::path file = own / ("f" + std::to_string(i) + ".jpg");
            std::ofstream(file.string()) << "x";
            // The record's size of 1 matches the single byte written above; with another size the
            // host would report a miss.
            if (i < c.cached)
                host.records[Utf8ToUtf16(file.string())] = {1, FromUnixSeconds(5), 2};
        }
        g_driveType = c.drive;
        FreeFileLists();
        // ScanFolderIntoFileList is called directly, so the test provides the empty list that a
        // build would otherwise set up. FreeFileLists releases it in the next case, or the next
        // build does.
        FileList = new FileEntry[5000];
        FileCount = 0;
        g_heard.probes = 0;
        // Posted before the scan, so it is waiting in the queue if the progress bar dispatches
        // messages; without the bar it stays there and the count remains 0.
        PostMessageW(MainHwnd, kProbeMessage, 0, 0);
        ScanFolderIntoFileList(Utf8ToUtf16(own.string()).c_str());
        EXPECT_EQ(g_driveAsked, Utf8ToUtf16(own.string()));
        EXPECT_EQ(FileCount, c.files);
        // The progress bar disables the main window and dispatches waiting messages while it reads.
        EXPECT_EQ(IsWindowEnabled(MainHwnd) == FALSE, c.progress);
        EXPECT_EQ(g_heard.probes, c.progress ? 1 : 0);
        // The direct call leaves the window disabled when the bar was shown, so it is enabled
        // again for the next case. Drain then takes a probe that was not dispatched, which the
        // next case would otherwise count as its own.
        EnableWindow(MainHwnd, TRUE);
        Drain();
    }

    // A build on the calling thread enables the main window again.
    const fs::path own = folder.Path() / "last";
    fs::create_directory(own);
    for (int i = 0; i < 71; ++i)
        std::ofstream((own / ("g" + std::to_string(i) + ".jpg")).string()) << "x";
    // 71 files on a remote drive are enough for the bar, which disables the window;
    // BuildViewerFileList has to undo that itself.
    g_driveType = DRIVE_REMOTE;
    SyncFileListScan = 1;
    BuildViewerFileList(nullptr, Utf8ToUtf16(own.string()).c_str());
    SyncFileListScan = 0;
    EXPECT_EQ(FileCount, 71);
    EXPECT_TRUE(IsWindowEnabled(MainHwnd));
}

TEST_F(ViewerFolderListTest, AScanStoppedMidFolderKeepsWhatItListed)
{
    for (int i = 0; i < 20; ++i)
        Make("s" + std::to_string(i) + ".jpg");
    const std::u16string shown = folder.Wide("elsewhere.jpg");
    MakeMainWindow();
    host.stopAtLookup = 5;
    BuildViewerFileList(shown.c_str(), folder.Wide().c_str());
    ASSERT_TRUE(ViewerScanRunning);
    // Waits until the scan is at its fifth file. Stopping earlier could end it with fewer files
    // and make the count below vary.
    host.WaitForStopRequest();
    StopViewerScan();
    EXPECT_FALSE(ViewerScanRunning);
    // The file being read when the stop came is finished; no other is begun.
    ASSERT_EQ(FileCount, 5);
    EXPECT_EQ(host.lookups.load(), 5);
    // The shown file is not appended to a list that was stopped, otherwise there would be six
    // records. The index stays at 0.
    EXPECT_EQ(CurrentFileIndex, 0);
    for (int i = 0; i < FileCount; ++i)
        EXPECT_TRUE(fs::exists(Utf16ToUtf8(FileList[i].Path))) << i;
    Drain();
    // The queue has been emptied, so an end reported by the stopped scan would have been counted
    // by now.
    EXPECT_EQ(g_heard.finished, 0);

    // A new build stops the scan it finds running; only the newest scan's end counts.
    host.stopAtLookup = 0;
    BuildViewerFileList(nullptr, folder.Wide().c_str());
    // Started while the scan from the line above may still be running. Only one end may be counted
    // for the two builds, and the list must hold all 20 files once.
    BuildInScan(nullptr, folder.Wide());
    Drain();
    EXPECT_EQ(g_heard.finished, 1);
    EXPECT_EQ(FileCount, 20);
    // With no scan left to end, a finish message is refused.
    EXPECT_FALSE(OnViewerScanMessage(kViewerScanFinished, 0));
}

TEST_F(ViewerFolderListTest, FreeingTheListsStopsTheScanFirst)
{
    for (int i = 0; i < 50; ++i)
        Make("t" + std::to_string(i) + ".jpg");
    MakeMainWindow();
    BuildViewerFileList(nullptr, folder.Wide().c_str());
    // The scan may be at any of its 50 files, or already done with its message waiting, when this
    // is called. The outcome must be the same: no list, and no end reported later.
    FreeFileLists();
    EXPECT_FALSE(ViewerScanRunning);
    EXPECT_EQ(FileList, nullptr);
    EXPECT_EQ(FileCount, 0);
    Drain();
    EXPECT_EQ(g_heard.finished, 0);
}

// The browser's workers read FileList's entries: the host hears of every rebuild before the old
// list is freed, with the browser open or closed.
TEST_F(ViewerFolderListTest, TheHostHearsOfEveryRebuildBeforeTheListIsFreed)
{
    Make("a.jpg");
    for (const bool open : {true, false})
    {
        host.browserOpen = open;
        host.replacings = 0;
        BuildViewerFileList(nullptr, folder.Wide().c_str());
        // The first build's scan may still be running here. Each call must tell the host, so two
        // builds give exactly two.
        BuildViewerFileList(nullptr, folder.Wide().c_str());
        EXPECT_EQ(host.replacings, 2) << open;
    }
}

TEST_F(ViewerFolderListTest, AFolderThatCannotBeListedGivesNoEntries)
{
    const std::u16string file = Make("plain.jpg");
    // A folder that does not exist and the path of a file are both accepted and treated as empty,
    // not as errors.
    const std::u16string folders[] = {folder.Wide("missing"), file, u""};
    for (const std::u16string& in : folders)
    {
        BothWays(nullptr, in,
                 [&]
                 {
                     EXPECT_EQ(FileCount, 0) << Utf16ToUtf8(in);
                     EXPECT_EQ(CurrentFileIndex, 0);
                 });
        // The shown file does not depend on the folder being readable: it is still added as the
        // only record.
        BothWays(&file, in,
                 [&]
                 {
                     ASSERT_EQ(FileCount, 1) << Utf16ToUtf8(in);
                     EXPECT_EQ(std::u16string(FileList[0].Path), file);
                 });
    }
    SyncFileListScan = 1;
    // A null folder is accepted as well and gives an empty list.
    BuildViewerFileList(nullptr, nullptr);
    SyncFileListScan = 0;
    EXPECT_EQ(FileCount, 0);
}

TEST_F(ViewerFolderListTest, PathsLongerThanARecordAreNeverCut)
{
    // A folder of more than 300 units.
    fs::path deep = folder.Path();
    // Three nested names of 100 characters each, because common file systems limit a single name
    // to 255 bytes and one name could not make the path this long.
    for (int i = 0; i < 3; ++i)
        deep /= std::string(100, static_cast<char>('k' + i));
    fs::create_directories(deep);
    std::ofstream((deep / "a.jpg").string()) << "x";
    const std::u16string longFolder = Utf8ToUtf16(deep.string());
    const std::u16string longShown = Utf8ToUtf16((deep / "a.jpg").string());
    ASSERT_GT(longFolder.size(), 300u);
    BothWays(nullptr, longFolder, [] { EXPECT_EQ(FileCount, 0); });
    // No record could name the shown file, so no index may be taken for it.
    BuildNow(&longShown, longFolder);
    EXPECT_EQ(FileCount, 0);
    EXPECT_EQ(CurrentFileIndex, 0);
    MakeMainWindow();
    BuildViewerFileList(longShown.c_str(), longFolder.c_str());
    // No scan is begun when the shown path does not fit a record, so BuildInScan cannot be used
    // here: it expects a running scan and waits for its message.
    EXPECT_FALSE(ViewerScanRunning);
    EXPECT_EQ(FileCount, 0);

    // In a short folder, a name that would take the path past the record is left out.
    const std::u16string kept = Make("kept.jpg");
    // What is left for the name after the folder and one separator. With a folder of 40 units this
    // is 218: 214 letters and ".jpg" make 40 + 1 + 218 = 259, and one more letter makes 260.
    const size_t room = 259 - folder.Wide().size() - 1;
    Make(std::string(room - 4, 'n') + ".jpg"); // exactly 259 units: fits
    Make(std::string(room - 3, 'n') + ".jpg"); // 260 units: does not
    BothWays(nullptr, folder.Wide(),
             [&]
             {
                 ASSERT_EQ(FileCount, 2);
                 EXPECT_EQ(std::u16string(FileList[0].Path), kept);
                 EXPECT_EQ(std::u16string(FileList[1].Path).size(), 259u);
             });
}

TEST_F(ViewerFolderListTest, SubfoldersLeaveOutDotNamesAndSortByTime)
{
    for (const char* name : {"b-dir", "a-dir", "c-dir", ".git", ".hidden"})
        fs::create_directory(folder.Path() / name);
    Make("x.jpg");
    // The times run against the names: b-dir is oldest, then c-dir, then a-dir. An order by name
    // can therefore not pass for an order by time.
    SetModified(folder.Native("a-dir"), 3000);
    SetModified(folder.Native("b-dir"), 1000);
    SetModified(folder.Native("c-dir"), 2000);
    struct Case
    {
        int mode, ascending, hidden, hide;
        std::vector<std::string> listed;
    };
    // Mode 0 sorts by name; modes 2, 3 and 4 all sort folders by time here, so mode 4 ascending
    // gives 1000, 2000, 3000. Dot names stay out even with hidden folders shown, and
    // BrowserHideSubfolders empties the list.
    const Case cases[] = {
        {0, 1, 0, 0, {"a-dir", "b-dir", "c-dir"}}, {0, 0, 0, 0, {"c-dir", "b-dir", "a-dir"}},
        {4, 1, 0, 0, {"b-dir", "c-dir", "a-dir"}}, {3, 0, 0, 0, {"a-dir", "c-dir", "b-dir"}},
        {2, 1, 1, 0, {"b-dir", "c-dir", "a-dir"}}, {0, 1, 0, 1, {}},
    };
    for (const Case& c : cases)
    {
        AppSettings.GeneralSortOrder = c.mode;
        AppSettings.GeneralSortAscending = c.ascending;
        AppSettings.GeneralShowHiddenFolders = c.hidden;
        AppSettings.BrowserHideSubfolders = c.hide;
        BuildSubfolderList(folder.Wide().c_str());
        EXPECT_EQ(SubfolderNames(), c.listed) << c.mode << c.ascending << c.hidden << c.hide;
        // An empty result is a null list, not an allocated one of no entries, so callers must go
        // by SubfolderCount before reading it.
        EXPECT_EQ(SubfolderList == nullptr, c.listed.empty());
    }
    AppSettings.BrowserHideSubfolders = 0;
    // The path of a file instead of a folder gives the same empty result, with no entries and a
    // null list.
    BuildSubfolderList(folder.Wide("x.jpg").c_str());
    EXPECT_EQ(SubfolderCount, 0);
    EXPECT_EQ(SubfolderList, nullptr);
}
} // namespace
