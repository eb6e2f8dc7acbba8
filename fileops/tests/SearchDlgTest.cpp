// The search dialog: candidates below a folder (no hidden or unknown files, none of 50 MiB or
// more), the criteria and the two methods, metadata found in JPEG files, and the dialog as a user
// runs it: a folder's name finds its files, a column click sorts, Stop keeps the rows found.
#include "fileops/SearchDlg.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "fileops/tests/DialogScript.h"
#include "imagefile/tests/CodecTestSupport.h"
#include "imagefile/tests/JpegTestSupport.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/Utf.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace
{
namespace fs = std::filesystem;
using mediatest::DialogScript;

// Checks the search both through SearchDlg's static functions, called directly, and through the
// modal dialog, driven by window messages. The Search fixture builds the same small folder tree
// for each test, so expected names and row counts follow from SetUp. DoModal blocks, so steps and
// hooks are set up before it, act on the windows from inside its message loop, and leave results
// in locals that are checked once it returns. Cell copies list text out while the list still
// exists.
std::u16string Cell(HWND list, int row, int column)
{
    WCHAR text[600] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 600;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

// Runs a check when the dialog takes a marked message, after what was posted before it.
class AfterPosted
{
public:
    // WM_NULL has no effect of its own, so this value in wParam is what tells the test's message
    // from another WM_NULL.
    static constexpr WPARAM kMarker = 0x7717;
    explicit AfterPosted(std::function<void(HWND)> check) : check(std::move(check))
    {
        // Set before the hook goes in, because the static callback reaches its object only through
        // this pointer.
        current = this;
        // The hook covers the calling thread alone, so the object must be created on the thread
        // that runs the dialog.
        hook = SetWindowsHookExW(WH_GETMESSAGE, OnMessage, nullptr, GetCurrentThreadId());
    }
    ~AfterPosted()
    {
        UnhookWindowsHookEx(hook);
        current = nullptr;
    }

private:
    static LRESULT CALLBACK OnMessage(int code, WPARAM wParam, LPARAM lParam)
    {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        // The hook also sees messages that are peeked at and left in the queue; waiting for
        // PM_REMOVE keeps the check from running on such a peek.
        if (code == HC_ACTION && wParam == PM_REMOVE && current && msg->message == WM_NULL && msg->wParam == kMarker)
        {
            // The marker is wiped before the check runs, so this message cannot set it off a
            // second time and travels on as a plain WM_NULL.
            msg->wParam = 0;
            current->check(msg->hwnd);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    // One slot for the whole process: two of these objects must not be alive at once.
    static inline AfterPosted* current = nullptr;
    std::function<void(HWND)> check;
    HHOOK hook = nullptr;
};

// Every test starts with four small JPEGs, one of them hidden by its leading dot, one file of an
// unknown type and one oversized JPEG. That leaves b.jpg, day/a.jpg and other/c.jpg as the files a
// full search may find.
class Search : public codectest::TempFolder
{
protected:
    void SetUp() override
    {
        codectest::TempFolder::SetUp();
        ConstructSettingsRecord();
        app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
        // The list and progress bar classes have to be registered before a dialog template that
        // uses them can be created.
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        fs::create_directories(Path("trip/day"));
        fs::create_directories(Path("other"));
        jpeg = jpegtest::EncodeTestJpeg({});
        for (const char* name : {"trip/b.jpg", "trip/day/a.jpg", "other/c.jpg", "trip/.hidden.jpg"})
            codectest::WriteBytes(Path(name), jpeg);
        codectest::WriteBytes(Path("trip/notes.zzq"), "no media");
        // A large file without its bytes on disk: its size alone keeps it out.
        codectest::WriteBytes(Path("trip/big.jpg"), jpeg);
        fs::resize_file(Path("trip/big.jpg"), 60u * 1024 * 1024);
    }
    void TearDown() override
    {
        // The app object goes first, while the test folder still exists.
        app.reset();
        codectest::TempFolder::TearDown();
    }
    std::u16string Root() const { return Utf8ToUtf16(dir.string()); }

    std::string jpeg;
    std::unique_ptr<NWinApp> app;
};

TEST_F(Search, CandidatesAreTheKnownVisibleFilesBelow50MiBAndGrowAsFound)
{
    std::vector<FileEntry> found;
    SearchDlg::CollectCandidates(Root(), true, false, found);
    std::vector<std::string> names;
    for (const FileEntry& entry : found)
        names.push_back(fs::path(Utf16ToUtf8(entry.Path)).filename().string());
    // Sorted because the order in which folders are read is not part of what is checked.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_LT(found.capacity(), 1000u) << "no array of a million entries up front";
    found.clear();
    // The last argument caps the result: two of the three candidates are kept.
    SearchDlg::CollectCandidates(Root(), true, false, found, 2);
    EXPECT_EQ(found.size(), 2u);
    found.clear();
    // Without subfolders day/a.jpg drops out, and big.jpg and notes.zzq fail on size and type,
    // which leaves b.jpg.
    SearchDlg::CollectCandidates(Root() + u"/trip", false, true, found);
    EXPECT_EQ(found.size(), 1u) << "b.jpg: names beginning with a dot are passed over even with hidden files shown";
    found.clear();
    SearchDlg::CollectCandidates(Root() + u"/missing", true, false, found);
    EXPECT_TRUE(found.empty());
}

TEST_F(Search, TheMethodsAndReasonsFollowTheTickedCriteria)
{
    // An ASSERT, since the metadata rows of the table below mean nothing unless both tags were
    // written.
    ASSERT_TRUE(codectest::RunChecked("exiftool -q -overwrite_original -Make=Canon '-Comment=Harbour' " +
                                      Q("trip/b.jpg"))
                    .ok);
    FileEntry b;
    const std::u16string path = Utf8ToUtf16(Path("trip/b.jpg").string());
    std::copy(path.begin(), path.end(), b.Path);
    // The empty lookup plays a file without a rating record; the other reports four stars, exactly
    // the rating asked for below.
    const SearchDlg::RatingLookup none;
    const SearchDlg::RatingLookup four = [](const FileEntry&, int& stars)
    {
        stars = 4;
        return true;
    };
    // Expected reasons: -1 no match, 0 path, 1 metadata, 2 rating, 3 path and rating both required
    // and both hit. The pair of rows without a record shows the difference the method makes: path
    // hits and rating does not, so "all" gives -1 and "any" gives 0. The last row ticks nothing
    // and must not match, although its text occurs in the path.
    struct Case
    {
        bool byPath, byMetadata, byRating, all, matchCase;
        const char16_t *pathText, *metadataText;
        bool withRecord;
        int reason;
    } cases[] = {
        {true, false, false, true, false, u"TRIP", u"", false, 0},
        {true, false, false, true, true, u"TRIP", u"", false, -1},
        {false, true, false, true, false, u"", u"canon", false, 1},
        {false, true, false, true, false, u"", u"harbour", false, 1},
        {false, true, false, true, true, u"", u"harbour", false, -1},
        {true, false, true, true, false, u"trip", u"", false, -1},
        {true, false, true, false, false, u"trip", u"", false, 0},
        {true, false, true, true, false, u"trip", u"", true, 3},
        {false, false, true, false, false, u"", u"", true, 2},
        {false, false, false, false, false, u"trip", u"", false, -1},
    };
    for (const Case& c : cases)
    {
        SearchDlg::Criteria criteria;
        criteria.byPath = c.byPath;
        criteria.byMetadata = c.byMetadata;
        criteria.byRating = c.byRating;
        criteria.allMustHit = c.all;
        criteria.matchCase = c.matchCase;
        criteria.pathText = c.pathText;
        criteria.metadataText = c.metadataText;
        criteria.rating = 4;
        EXPECT_EQ(SearchDlg::MatchReason(criteria, b, c.withRecord ? four : none), c.reason)
            << Utf16ToUtf8(c.pathText) << Utf16ToUtf8(c.metadataText) << c.all;
    }
}

TEST_F(Search, AFolderNameFindsItsFilesAColumnClickSortsAndStopKeepsTheRows)
{
    // Holds the path column after each of the two clicks, since the list is gone once DoModal
    // returns.
    std::vector<std::u16string> sorted[2];
    DialogScript script;
    script
        .Then(
            [&](HWND dialog)
            {
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
                CheckDlgButton(dialog, 1042, BST_CHECKED);
                // CheckDlgButton changes the box without notifying the dialog, so the click is
                // sent by hand; OK is enabled in answer to it.
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1042, BN_CLICKED), 0);
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
                // The text is matched against the folder part too: trip/b.jpg and trip/day/a.jpg
                // hit, other/c.jpg does not.
                SetDlgItemTextW(dialog, 1038, u"trip");
                SetDlgItemTextW(dialog, 1040, Root().c_str());
                CheckDlgButton(dialog, 1041, BST_CHECKED);
                // Posted rather than sent, so that this step returns before the search begins.
                PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            })
        .Then(
            [&](HWND box)
            {
                // The finished box: the rows are there; two clicks on the path column sort it.
                HWND dialog = GetParent(box) ? GetParent(box) : GetWindow(box, GW_OWNER);
                HWND list = GetDlgItem(dialog, 1089);
                ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
                for (int click = 0; click < 2; ++click)
                {
                    // Stands in for the notice a list view sends its parent when a header is
                    // clicked; subitem 1 is the path column.
                    NMLISTVIEW notice{};
                    notice.hdr.hwndFrom = list;
                    notice.hdr.idFrom = 1089;
                    notice.hdr.code = LVN_COLUMNCLICK;
                    notice.iSubItem = 1;
                    SendMessageW(dialog, WM_NOTIFY, 1089, reinterpret_cast<LPARAM>(&notice));
                    // SendMessageW returns only after the dialog has handled the notice, so these
                    // are the rows as this click left them.
                    sorted[click] = {Cell(list, 0, 1), Cell(list, 1, 1)};
                }
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            });
    EXPECT_EQ(SearchDlg(nullptr).DoModal(), 0);
    const std::u16string a = Utf8ToUtf16(Path("trip/day/a.jpg").string()), b = Utf8ToUtf16(Path("trip/b.jpg").string());
    // ".../trip/b.jpg" comes before ".../trip/day/a.jpg".
    EXPECT_EQ(sorted[0], (std::vector<std::u16string>{a, b})) << "a first click on another column sorts descending";
    EXPECT_EQ(sorted[1], (std::vector<std::u16string>{b, a}));
}

TEST_F(Search, StopEndsTheSearchWithoutTheFinishedBoxAndKeepsTheRowsFound)
{
    // Each name contains "many", so a search that ran to its end would list 40 rows; fewer proves
    // that Stop cut it short.
    for (int i = 0; i < 40; ++i)
        codectest::WriteBytes(Path("trip/many" + std::to_string(i) + ".jpg"), jpeg);
    // Stays at -1 if the check never runs, which the lower bound at the end then reports.
    int rows = -1;
    bool stillOpen = false;
    AfterPosted check(
        [&](HWND dialog)
        {
            stillOpen = IsWindow(dialog) && IsWindowEnabled(GetDlgItem(dialog, IDOK));
            rows = static_cast<int>(SendDlgItemMessageW(dialog, 1089, LVM_GETITEMCOUNT, 0, 0));
            // The same command that stopped the search closes the dialog now that none is running;
            // without it DoModal would not return.
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
    DialogScript script;
    script.Then(
        [&](HWND dialog)
        {
            CheckDlgButton(dialog, 1042, BST_CHECKED);
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1042, BN_CLICKED), 0);
            SetDlgItemTextW(dialog, 1038, u"many");
            SetDlgItemTextW(dialog, 1040, Root().c_str());
            CheckDlgButton(dialog, 1041, BST_CHECKED);
            // Posted messages are taken in order, so the queue holds start, stop and marker. The
            // stop can only work if the dialog takes messages while it searches.
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            // Stop, taken while the search runs, then the check once it has ended.
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            PostMessageW(dialog, WM_NULL, AfterPosted::kMarker, 0);
        });
    EXPECT_EQ(SearchDlg(nullptr).DoModal(), 0);
    EXPECT_TRUE(stillOpen) << "Stop leaves the dialog open and its inputs on again";
    // Zero rows are fine, as Stop may be taken before the first hit.
    EXPECT_GE(rows, 0);
    EXPECT_LT(rows, 40) << "the search ended early";
}
} // namespace
