#include "ControlTestSupport.h"

#include "ui/NBrowseForPNG.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace uitest;
namespace fs = std::filesystem;

namespace
{
constexpr int IDD_PICTURE_PICKER = 457;
constexpr int IDC_PICTURE_LIST = 1089;
constexpr UINT WM_PICKER_STEP = WM_APP + 41;
constexpr int kCell = 80;

std::u16string Wide(const fs::path& path)
{
    const std::string s = path.string();
    return std::u16string(s.begin(), s.end());
}

// Left half fully transparent, right half opaque in the colour.
void WriteHalfTransparentPng(const fs::path& file, int side, COLORREF colour)
{
    NImage image(side, side, 32, colour);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.Row(y)[x * 4 + 3] = x < side / 2 ? 0 : 255;
    ASSERT_EQ(SaveImageFile(&image, Wide(file).c_str(), kFileTypePNG, nullptr), 0);
}

// A picker whose test steps run inside its modal loop once it is open.
class SteppedPicker : public Stepped<NBrowseForPNG, WM_PICKER_STEP>
{
public:
    explicit SteppedPicker(const Request& request) : Stepped(IDD_PICTURE_PICKER, nullptr, request) {}
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override
    {
        const auto* draw = reinterpret_cast<const NMCUSTOMDRAW*>(lParam);
        if (draw && draw->hdr.code == NM_CUSTOMDRAW && draw->dwDrawStage == CDDS_ITEMPREPAINT)
            ++itemPaints;
        return NBrowseForPNG::OnNotify(wParam, lParam);
    }
    std::vector<std::u16string> Files() const
    {
        std::vector<std::u16string> paths;
        for (const NString& f : files)
            paths.emplace_back(static_cast<const WCHAR*>(f));
        return paths;
    }
    HWND List() const { return list; }
    size_t MadeThumbnails() const
    {
        return static_cast<size_t>(
            std::count_if(thumbnails.begin(), thumbnails.end(), [](const NImage& t) { return t.valid != 0; }));
    }

    int itemPaints = 0;
};

// A hidden window whose posted step runs inside whatever modal loop is running then.
class StepWindow : public NWindow
{
public:
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_PICKER_STEP && step)
        {
            step();
            return 0;
        }
        return NWindow::WndProc(window, message, wParam, lParam);
    }
    std::function<void()> step;
};

// A screen point of the list's cell.
POINT CellPoint(HWND list, int item, int dx, int dy)
{
    RECT cell{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&cell));
    POINT p{cell.left + dx, cell.top + dy};
    ClientToScreen(list, &p);
    return p;
}

COLORREF CellPixel(HWND list, int item, int dx, int dy)
{
    const POINT p = CellPoint(list, item, dx, dy);
    return ScreenPixel(p.x, p.y);
}

void ClickCell(HWND list, int item)
{
    tvqtest::ClickScreen(CellPoint(list, item, kCell / 2, kCell / 2));
}

bool Between(COLORREF c, COLORREF a, COLORREF b)
{
    auto in = [](int v, int x, int y) { return v >= std::min(x, y) - 3 && v <= std::max(x, y) + 3; };
    return in(GetRValue(c), GetRValue(a), GetRValue(b)) && in(GetGValue(c), GetGValue(a), GetGValue(b)) &&
           in(GetBValue(c), GetBValue(a), GetBValue(b));
}

class PicturePickerTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        pictures = folder->root / "pictures";
        fs::create_directories(pictures);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(pictures / "locked.png", fs::perms::owner_all, ignored);
        ControlTest::TearDown();
    }
    NBrowseForPNG::Request RequestFor(const fs::path& where, const std::u16string& current = u"")
    {
        NBrowseForPNG::Request request;
        const std::u16string w = Wide(where);
        request.folder = w.c_str();
        request.currentFile = current.c_str();
        request.x = 10;
        request.y = 10;
        request.listId = IDC_PICTURE_LIST;
        request.cellWidth = kCell;
        request.cellHeight = kCell;
        return request;
    }
    // Paints the list now, after whatever painting of the dialog is pending, so that nothing is
    // drawn over it before its pixels are read.
    static void PaintNow(SteppedPicker& picker, int items)
    {
        Pump();
        picker.itemPaints = 0;
        InvalidateRect(picker.List(), nullptr, TRUE);
        UpdateWindow(picker.List());
        ASSERT_GE(picker.itemPaints, items);
    }
    fs::path pictures;
};

TEST_F(PicturePickerTest, WalkListsTheFirst1500MatchingFilesDepthFirstInEnumerationOrder)
{
    const fs::path seed = folder->root / "seed.png";
    WriteSolid(seed, 2, 2, RGB(1, 2, 3), kFileTypePNG);
    std::vector<std::u16string> expected;
    auto add = [&](const fs::path& file, bool listed) {
        fs::create_hard_link(seed, file);
        if (listed)
            expected.push_back(Wide(file));
    };
    char name[32];
    // Names enumerate in ordinal order: ".dotdir", ".hidden.png", "a…", "m", "noext", "q…", "readme.txt", "x.gif".
    fs::create_directories(pictures / ".dotdir");
    for (int i = 0; i < 5; ++i)
        add(pictures / ".dotdir" / ("d" + std::to_string(i) + ".png"), false);
    add(pictures / ".hidden.png", false);
    for (int i = 0; i < 100; ++i)
    {
        std::snprintf(name, sizeof(name), i == 50 ? "a%03d.PNG" : "a%03d.png", i);
        add(pictures / name, true);
    }
    // The sub-folder is walked where it stands: after "k.bmp", before the later "z" files.
    fs::create_directories(pictures / "m" / "n");
    add(pictures / "m" / "k.bmp", true);
    for (int i = 0; i < 700; ++i)
    {
        std::snprintf(name, sizeof(name), "f%03d.jpg", i);
        add(pictures / "m" / "n" / name, true);
    }
    for (int i = 0; i < 300; ++i)
    {
        std::snprintf(name, sizeof(name), "z%03d.jpeg", i);
        add(pictures / "m" / name, true);
    }
    add(pictures / "noext", false);
    for (int i = 0; i < 600; ++i)
    {
        std::snprintf(name, sizeof(name), "q%04d.tvqdoc", i);
        add(pictures / name, expected.size() < NBrowseForPNG::kMaxFiles);
    }
    add(pictures / "readme.txt", false);
    add(pictures / "x.gif", false);
    ASSERT_EQ(expected.size(), 1500u);
    ASSERT_EQ(expected.back(), Wide(pictures / "q0398.tvqdoc"));

    SteppedPicker picker(RequestFor(pictures));
    picker.step = [&](HWND) {
        EXPECT_EQ(SendMessageW(picker.List(), LVM_GETITEMCOUNT, 0, 0), 1500);
        // Opening decodes nothing; painting makes the thumbnails of the cells on show only.
        EXPECT_EQ(picker.MadeThumbnails(), 0u);
        const int onShow = static_cast<int>(SendMessageW(picker.List(), LVM_GETCOUNTPERPAGE, 0, 0));
        PaintNow(picker, 1);
        EXPECT_GT(picker.MadeThumbnails(), 0u);
        EXPECT_LE(picker.MadeThumbnails(), static_cast<size_t>(std::max(onShow, picker.itemPaints)));
        EXPECT_LT(picker.MadeThumbnails(), 100u);
        const auto files = picker.Files();
        EXPECT_EQ(files.size(), expected.size());
        for (size_t i = 0; i < std::min(files.size(), expected.size()); ++i)
            if (files[i] != expected[i])
            {
                ADD_FAILURE() << "entry " << i << " differs";
                break;
            }
        Key(VK_ESCAPE);
    };
    EXPECT_EQ(picker.DoModal(true, false), 1);
    EXPECT_TRUE(picker.GetResult().IsEmpty());
}

TEST_F(PicturePickerTest, FoldersLinkedBackIntoTheTreeEndTheWalk)
{
    fs::create_directory_symlink(pictures, pictures / "again");
    fs::create_directory_symlink(pictures, pictures / "once more");
    std::ofstream(pictures / "notes.txt") << "no pictures here";
    SteppedPicker picker(RequestFor(pictures));
    picker.step = [&](HWND) {
        EXPECT_EQ(SendMessageW(picker.List(), LVM_GETITEMCOUNT, 0, 0), 0);
        Key(VK_ESCAPE);
    };
    EXPECT_EQ(picker.DoModal(true, false), 1);
}

TEST_F(PicturePickerTest, PathsThatDoNotFitAPathRecordAreLeftOutRatherThanCut)
{
    const fs::path seed = folder->root / "seed.png";
    WriteSolid(seed, 2, 2, RGB(1, 2, 3), kFileTypePNG);
    const fs::path deep = pictures / std::string(200, 'd');
    fs::create_directories(deep);
    const std::string base = deep.string();
    ASSERT_LT(base.size() + 8, static_cast<size_t>(MAX_PATH));
    fs::create_hard_link(seed, deep / "s.png");
    // Long enough that the whole path passes the record's length by a few units.
    const std::string longName = std::string(MAX_PATH - base.size(), 'x') + ".png";
    fs::create_hard_link(seed, deep / longName);
    SteppedPicker picker(RequestFor(pictures));
    picker.step = [&](HWND) {
        EXPECT_EQ(picker.Files(), std::vector<std::u16string>{Wide(deep / "s.png")});
        Key(VK_ESCAPE);
    };
    EXPECT_EQ(picker.DoModal(true, false), 1);
}

TEST_F(PicturePickerTest, CellsShowTheThumbnailsAndTheCurrentFileOnItsGradientInARedFrame)
{
    WriteSolid(pictures / "a.png", 40, 20, RGB(220, 0, 0), kFileTypePNG);
    WriteSolid(pictures / "b.jpg", 30, 30, RGB(0, 0, 220), kFileTypeJPG);
    WriteSolid(pictures / "c.bmp", 100, 50, RGB(0, 200, 0), kFileTypeBMP);
    WriteHalfTransparentPng(pictures / "d.png", 40, RGB(200, 0, 200));
    const COLORREF window = GetSysColor(COLOR_WINDOW), light = GetSysColor(COLOR_3DLIGHT);
    const COLORREF active = GetSysColor(COLOR_ACTIVECAPTION), inactive = GetSysColor(COLOR_INACTIVECAPTION);

    // The current file is found whatever the case of its name.
    SteppedPicker picker(RequestFor(pictures, Wide(pictures / "C.BMP")));
    picker.step = [&](HWND dialog) {
        EXPECT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
        HWND list = picker.List();
        PaintNow(picker, 4);
        // a.png is 40 × 20: unscaled, in the middle of a plain cell with its light frame.
        EXPECT_TRUE(Near(CellPixel(list, 0, 40, 40), RGB(220, 0, 0), 12));
        EXPECT_TRUE(Near(CellPixel(list, 0, 15, 40), window));
        EXPECT_TRUE(Near(CellPixel(list, 0, 1, 40), light));
        EXPECT_TRUE(Near(CellPixel(list, 1, 40, 40), RGB(0, 0, 220), 12));
        // c.bmp, 100 × 50, fits 72 × 36 on the gradient of the current cell, framed in red.
        EXPECT_TRUE(Near(CellPixel(list, 2, 40, 40), RGB(0, 200, 0), 12));
        EXPECT_TRUE(Near(CellPixel(list, 2, 6, 40), RGB(0, 200, 0), 12));
        EXPECT_TRUE(Near(CellPixel(list, 2, 1, 40), RGB(255, 0, 0)));
        EXPECT_TRUE(Between(CellPixel(list, 2, 40, 10), active, inactive));
        EXPECT_TRUE(Near(CellPixel(list, 1, 1, 40), light));
        // The transparent half of d.png lies on the window colour.
        EXPECT_TRUE(Near(CellPixel(list, 3, 30, 40), window, 6));
        EXPECT_TRUE(Near(CellPixel(list, 3, 50, 40), RGB(200, 0, 200), 12));
        // Beyond the cells the list shows the skin's window colour.
        EXPECT_TRUE(Near(CellPixel(list, 0, 10, kCell + 20), PlainSkin::kBack));

        // Asked for an item's image, the picker draws the cell into the second picture of its list.
        LVITEMW item{};
        item.mask = LVIF_IMAGE;
        item.iItem = 2;
        ASSERT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        EXPECT_EQ(item.iImage, 1);
        auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_NORMAL, 0));
        NImage probe(kCell, kCell, 24, 0);
        ASSERT_TRUE(ImageList_Draw(images, 1, probe.dc, 0, 0, ILD_NORMAL));
        EXPECT_TRUE(Near(GetPixel(probe.dc, 40, 40), RGB(0, 200, 0), 12));
        EXPECT_TRUE(Near(GetPixel(probe.dc, 1, 40), RGB(255, 0, 0)));

        // Resting on a cell shows the file's full path as its tip.
        HWND tip = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETTOOLTIPS, 0, 0));
        ASSERT_NE(tip, nullptr);
        const POINT over = CellPoint(list, 3, 40, 40);
        MouseTo(over.x, over.y);
        MouseTo(over.x + 1, over.y);
        WaitFor([&] { return IsWindowVisible(tip) != 0; });
        WCHAR text[MAX_PATH] = {};
        GetWindowTextW(tip, text, MAX_PATH);
        EXPECT_EQ(std::u16string(text), Wide(pictures / "d.png"));
        ClickCell(list, 1);
    };
    EXPECT_EQ(picker.DoModal(true, false), 1);
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(picker.GetResult())), Wide(pictures / "b.jpg"));
}

TEST_F(PicturePickerTest, UnreadableAndDamagedFilesShowEmptyCellsAndAreTriedAgainOnTheNextPaint)
{
    WriteSolid(pictures / "good.png", 20, 20, RGB(0, 150, 0), kFileTypePNG);
    std::ofstream(pictures / "bad.jpg", std::ios::binary) << "this is no picture at all, only words";
    WriteSolid(pictures / "cut.png", 20, 20, RGB(0, 0, 150), kFileTypePNG);
    fs::resize_file(pictures / "cut.png", 40);
    WriteSolid(pictures / "locked.png", 20, 20, RGB(150, 0, 0), kFileTypePNG);
    fs::permissions(pictures / "locked.png", fs::perms::none);
    // Permissions do not stop the super-user: the locked file is then simply readable.
    const bool locked = ::access((pictures / "locked.png").c_str(), R_OK) != 0;
    const COLORREF window = GetSysColor(COLOR_WINDOW), light = GetSysColor(COLOR_3DLIGHT);

    SteppedPicker picker(RequestFor(pictures));
    picker.step = [&](HWND) {
        HWND list = picker.List();
        ASSERT_EQ(picker.Files().size(), 4u); // bad, cut, good, locked
        PaintNow(picker, 4);
        for (int item : {0, 1})
        {
            EXPECT_TRUE(Near(CellPixel(list, item, 40, 40), window)) << item;
            EXPECT_TRUE(Near(CellPixel(list, item, 1, 40), light)) << item;
        }
        EXPECT_TRUE(Near(CellPixel(list, 2, 40, 40), RGB(0, 150, 0), 12));
        if (locked)
        {
            EXPECT_TRUE(Near(CellPixel(list, 3, 40, 40), window));
        }

        // Once the files are readable the next paint shows them.
        WriteSolid(pictures / "bad.jpg", 20, 20, RGB(200, 200, 0), kFileTypeJPG);
        fs::permissions(pictures / "locked.png", fs::perms::owner_all);
        PaintNow(picker, 4);
        EXPECT_TRUE(Near(CellPixel(list, 0, 40, 40), RGB(200, 200, 0), 12));
        EXPECT_TRUE(Near(CellPixel(list, 1, 40, 40), window));
        EXPECT_TRUE(Near(CellPixel(list, 3, 40, 40), RGB(150, 0, 0), 12));
        Key(VK_ESCAPE);
    };
    EXPECT_EQ(picker.DoModal(true, false), 1);
    EXPECT_TRUE(picker.GetResult().IsEmpty());
}

TEST_F(PicturePickerTest, ClickingOutsideEndsWithoutAResult)
{
    WriteSolid(pictures / "a.png", 20, 20, RGB(0, 150, 0), kFileTypePNG);
    RecordingWindow other;
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_TRUE(other.CreateEx(0, nullptr, u"Other", WS_POPUP | WS_VISIBLE, cx - 120, cy - 120, 100, 100, nullptr,
                               nullptr, nullptr));
    SteppedPicker picker(RequestFor(pictures));
    picker.step = [&](HWND) { ClickAt(other.Handle(), 50, 50); };
    EXPECT_EQ(picker.DoModal(true, false), 1);
    EXPECT_TRUE(picker.GetResult().IsEmpty());
    other.Destroy();
}

TEST_F(PicturePickerTest, RunAnswersTheClickedFileThatStillExists)
{
    WriteSolid(pictures / "a.png", 20, 20, RGB(0, 150, 0), kFileTypePNG);
    WriteSolid(pictures / "b.png", 20, 20, RGB(0, 0, 150), kFileTypePNG);
    StepWindow helper;
    ASSERT_TRUE(helper.Create(nullptr, u"", WS_POPUP));
    const std::u16string folderText = Wide(pictures);
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    struct Case
    {
        const char* what;
        std::function<void(HWND dialog, HWND list)> act;
        bool answer;
        std::u16string path;
    };
    const std::vector<Case> cases = {
        {"click", [](HWND, HWND list) { ClickCell(list, 1); }, true, Wide(pictures / "b.png")},
        {"escape", [](HWND, HWND) { Key(VK_ESCAPE); }, false, u"start"},
        {"file gone before the click",
         [&](HWND, HWND list) {
             fs::remove(pictures / "a.png");
             ClickCell(list, 0);
         },
         false, u"start"},
    };
    for (const Case& c : cases)
    {
        helper.step = [&] {
            HWND dialog = GetActiveWindow();
            HWND list = GetDlgItem(dialog, IDC_PICTURE_LIST);
            ASSERT_NE(list, nullptr) << c.what;
            // Asked for the bottom-right corner, the pop-up stays inside the work area.
            RECT own{}, work{};
            GetWindowRect(dialog, &own);
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
            EXPECT_LE(own.right, work.right);
            EXPECT_LE(own.bottom, work.bottom);
            c.act(dialog, list);
        };
        PostMessageW(helper.GetHwnd(), WM_PICKER_STEP, 0, 0);
        NString path(u"start");
        EXPECT_EQ(RunBrowseForPNG(nullptr, folderText.c_str(), path, cx - 5, cy - 5, IDD_PICTURE_PICKER,
                                  IDC_PICTURE_LIST, kCell, kCell),
                  c.answer)
            << c.what;
        EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(path)), c.path) << c.what;
    }
    helper.Destroy();
}

TEST_F(PicturePickerTest, RunWithoutAFolderShowsNothing)
{
    NString path(u"start");
    const std::u16string missing = Wide(pictures / "missing");
    EXPECT_FALSE(RunBrowseForPNG(nullptr, missing.c_str(), path, 0, 0, IDD_PICTURE_PICKER, IDC_PICTURE_LIST, 80, 80));
    EXPECT_FALSE(RunBrowseForPNG(nullptr, nullptr, path, 0, 0, IDD_PICTURE_PICKER, IDC_PICTURE_LIST, 80, 80));
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(path)), u"start");
    EXPECT_EQ(GetActiveWindow(), nullptr);
}
} // namespace
