// The picture-size dialogs and the effect browser, run modally over an owner window whose idle
// turns are the test's steps, on a host that records what the main window is asked.
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "editor/EditObject.h"
#include "editor/NUndoHistory.h"
#include "effects/BrowseForEffectsDlg.h"
#include "effects/EffectDispatcher.h"
#include "effects/PictureSizeDialogs.h"
#include "effects/ShownPictureEdits.h"
#include "imagefile/NImageFile.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/winapi.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
class SizeDialogHost final : public ShownPictureHost
{
public:
    NImageFile* ShownFile() override { return file; }
    NUndoHistory& History() override { return history; }
    EditObjectList* Objects() override { return &objects; }
    void ShowEditOverlay() override {}
    void RequestFit() override {}
    void RefreshAfterEdit(bool) override { ++refreshes; }
    void SizeWindowForPicture() override {}
    void RefreshCommandStates() override {}
    void ReloadShownFile() override {}
    UINT TrackMenu(HMENU, int, int, UINT) override { return 0; }
    HWND CommandWindow() override { return nullptr; }
    RECT Selection() override { return selection; }
    void ShowInfo(const WCHAR* text) override { messages.emplace_back(text); }
    int ConfirmSaveModified() override
    {
        ++questions;
        return saveAnswer;
    }
    bool ShowNewPicture(NImage& picture, const WCHAR* path) override
    {
        shownNew.Swap(picture);
        newPath = path;
        return true;
    }

    NImageFile* file = nullptr;
    NUndoHistory history;
    EditObjectList objects;
    RECT selection{};
    int refreshes = 0;
    int questions = 0;
    int saveAnswer = 7;
    std::vector<std::u16string> messages;
    NImage shownNew;
    std::u16string newPath;
};

std::vector<std::function<void(HWND)>> g_sizeSteps;
HHOOK g_sizeHook = nullptr;

LRESULT CALLBACK OnDialogIdle(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_ENTERIDLE && sent->wParam == MSGF_DIALOGBOX && !g_sizeSteps.empty())
    {
        auto step = std::move(g_sizeSteps.front());
        g_sizeSteps.erase(g_sizeSteps.begin());
        step(reinterpret_cast<HWND>(sent->lParam));
    }
    return CallNextHookEx(g_sizeHook, code, wParam, lParam);
}

LRESULT CALLBACK SizeOwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

std::u16string Text(HWND dialog, int id)
{
    WCHAR text[64] = {};
    GetDlgItemTextW(dialog, id, text, 64);
    return reinterpret_cast<const char16_t*>(text);
}

void Type(HWND dialog, int id, const WCHAR* text)
{
    // The edit reports its change to the dialog as typing does.
    SetDlgItemTextW(dialog, id, text);
}

void Choose(HWND dialog, int id, int position)
{
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void Press(HWND dialog, int id)
{
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool SamePixels(const NImage& a, const NImage& b)
{
    return a.valid && b.valid && a.width == b.width && a.height == b.height && a.bitCount == b.bitCount &&
           std::memcmp(a.pixels, b.pixels, size_t(a.stride) * size_t(a.height)) == 0;
}

// A checkerboard of 8-pixel black and white squares.
void Checkerboard(NImage& picture, int width, int height)
{
    picture.Create(width, height, 24, RGB(255, 255, 255));
    for (int y = 0; y < height; y += 8)
        for (int x = (y / 8 % 2) * 8; x < width; x += 16)
            picture.FillRect(x, y, 8, 8, RGB(0, 0, 0));
}

class SizeDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static const bool registered = []
        {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = SizeOwnerProc;
            wc.lpszClassName = u"TvqSizeDialogOwner";
            return RegisterClassExW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        ConstructSettingsRecord();
        owner = CreateWindowExW(0, u"TvqSizeDialogOwner", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr,
                                nullptr, nullptr, nullptr);
        g_sizeHook = SetWindowsHookExW(WH_CALLWNDPROC, OnDialogIdle, nullptr, GetCurrentThreadId());
        host.history.Init();
        SetShownPictureHost(&host);
        host.file = &shown;
    }
    void TearDown() override
    {
        SetShownPictureHost(nullptr);
        host.history.Release();
        UnhookWindowsHookEx(g_sizeHook);
        EXPECT_TRUE(g_sizeSteps.empty()) << g_sizeSteps.size() << " steps did not run";
        g_sizeSteps.clear();
        DestroyWindow(owner);
    }
    void Then(std::function<void(HWND)> step) { g_sizeSteps.push_back(std::move(step)); }

    std::unique_ptr<NWinApp> app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
    HWND owner = nullptr;
    NImageFileGeneric shown;
    SizeDialogHost host;
};
} // namespace

TEST(PictureSizeRules, SidesAndCanvasSizesAreClamped)
{
    const std::pair<double, double> resize[] = {{140001, 140000}, {140000, 140000}, {0, 1}, {-5, 1}, {0.5, 1}, {640, 640}};
    for (const auto& [typed, used] : resize)
        EXPECT_EQ(ClampResizeSide(typed), used) << typed;
    EXPECT_EQ(ClampResizeSide(std::nan("")), 1);
    EXPECT_EQ(ClampCanvasSide(0), 1);
    EXPECT_EQ(ClampCanvasSide(4294967295u), 1) << "taken as signed: -1";
    EXPECT_EQ(ClampCanvasSide(100001), 100000);
    EXPECT_EQ(ClampSharpenValues(0, -1, -3).amount, 1);
    EXPECT_EQ(ClampSharpenValues(101, 21, 256).radius, 20);
    EXPECT_EQ(ClampSharpenValues(101, 21, 256).threshold, 255);
    EXPECT_EQ(ClampSharpenValues(101, 21, 256).amount, 100);
    EXPECT_EQ(ClampBlurRadius(0), 1);
    EXPECT_EQ(ClampBlurRadius(51), 50);
}

TEST(PictureSizeRules, TheNinePositionsPlaceThePictureOnTheCanvas)
{
    struct Case
    {
        int position;
        POINT grown; // 200 x 200 picture on a 300 x 250 canvas
        POINT cut;   // 200 x 200 picture on a 100 x 100 canvas
    };
    const Case cases[] = {{0, {0, 0}, {0, 0}},          {1, {50, 0}, {-50, 0}},     {2, {100, 0}, {-100, 0}},
                          {3, {0, 25}, {0, -50}},       {4, {50, 25}, {-50, -50}},  {5, {100, 25}, {-100, -50}},
                          {6, {0, 50}, {0, -100}},      {7, {50, 50}, {-50, -100}}, {8, {100, 50}, {-100, -100}},
                          {9, {0, 0}, {0, 0}}};
    for (const Case& c : cases)
    {
        const POINT grown = CanvasOffset(c.position, 300, 250, 200, 200);
        const POINT cut = CanvasOffset(c.position, 100, 100, 200, 200);
        EXPECT_EQ(grown.x, c.grown.x) << c.position;
        EXPECT_EQ(grown.y, c.grown.y) << c.position;
        EXPECT_EQ(cut.x, c.cut.x) << c.position;
        EXPECT_EQ(cut.y, c.cut.y) << c.position;
    }
    // Halves are rounded down one by one.
    EXPECT_EQ(CanvasOffset(4, 101, 101, 50, 50).x, 50 - 25);
}

TEST(PictureSizeRules, NewPicturesTakeTheirDepthPaletteAndAPathThatIsNeverCut)
{
    const int bits[] = {1, 4, 8, 16, 24, 32, 32, 24};
    for (int position = 0; position < 8; ++position)
        EXPECT_EQ(NewPictureBits(position), bits[position]) << position;
    BYTE palette[768];
    NewPicturePalette(1, palette);
    EXPECT_EQ((std::vector<int>(palette, palette + 6)), (std::vector<int>{0, 0, 0, 255, 255, 255}));
    EXPECT_TRUE(std::all_of(palette + 256, palette + 768, [](BYTE b) { return b == 0; }));
    EXPECT_EQ(std::u16string(NewPicturePath(u"/home/me")), u"/home/me\\NewImage.png");
    const std::u16string deep(255, u'd');
    EXPECT_EQ(std::u16string(NewPicturePath(deep.c_str())), u"NewImage.png");
    const SIZE box = FitIntoBox(1000, 600, 502, 304);
    // The factor is single precision: 502 / 1000 times 1000 falls just short of 502.
    EXPECT_EQ(box.cx, 501);
    EXPECT_EQ(box.cy, 301);
    EXPECT_EQ(FitIntoBox(1, 100000, 502, 304).cx, 1);
}

TEST(PictureSizeRules, TheBlurKeepsToTheSelection)
{
    NImage picture, before;
    Checkerboard(picture, 64, 64);
    before.CopyFrom(picture);
    ASSERT_TRUE(BlurPicture(picture, 4, RECT{16, 16, 48, 48}));
    EXPECT_EQ(GetPixel(picture.dc, 4, 4), GetPixel(before.dc, 4, 4));
    EXPECT_EQ(GetPixel(picture.dc, 60, 60), GetPixel(before.dc, 60, 60));
    const COLORREF middle = GetPixel(picture.dc, 31, 31);
    EXPECT_GT(GetRValue(middle), 40);
    EXPECT_LT(GetRValue(middle), 215);
}

TEST_F(SizeDialogs, ResizeFollowsTheTypedSideInEachUnit)
{
    shown.image.Create(1280, 800, 24, RGB(9, 9, 9));
    AppSettings.ResizeConstrainProportions = 1;
    AppSettings.ResizeUnitType = 1;
    std::u16string pixels, percentHeight, hugePercent;
    Then(
        [&](HWND dialog)
        {
            Type(dialog, 1038, u"640");
            pixels = Text(dialog, 1039);
            Choose(dialog, 1066, 0);
            Type(dialog, 1038, u"50");
            percentHeight = Text(dialog, 1039);
            Type(dialog, 1038, u"1e20");
            hugePercent = Text(dialog, 1039);
            Press(dialog, IDCANCEL);
        });
    ResizeImageDlg(owner).DoModal();
    EXPECT_EQ(pixels, u"400.000000");
    EXPECT_EQ(percentHeight, u"50");
    EXPECT_EQ(hugePercent, u"2147483647");
    EXPECT_EQ(shown.image.width, 1280) << "Cancel changes nothing";
}

TEST_F(SizeDialogs, ResizeConvertsBetweenPixelsAndInchesAtThePicturesResolution)
{
    shown.image.Create(1500, 900, 24, RGB(9, 9, 9));
    shown.image.dpiX = shown.image.dpiY = 300;
    AppSettings.ResizeUnitType = 1;
    std::u16string inchWidth, inchHeight, backWidth, backHeight;
    Then(
        [&](HWND dialog)
        {
            Choose(dialog, 1066, 3);
            inchWidth = Text(dialog, 1038);
            inchHeight = Text(dialog, 1039);
            Choose(dialog, 1066, 1);
            backWidth = Text(dialog, 1038);
            backHeight = Text(dialog, 1039);
            Press(dialog, IDCANCEL);
        });
    ResizeImageDlg(owner).DoModal();
    EXPECT_EQ(inchWidth, u"5.000000");
    EXPECT_EQ(inchHeight, u"3.000000");
    EXPECT_EQ(backWidth, u"1500.000000");
    EXPECT_EQ(backHeight, u"900.000000");
}

TEST_F(SizeDialogs, ResizeClampsItsSidesAndReportsASizeThePictureCannotHave)
{
    struct Case
    {
        const WCHAR* width;
        const WCHAR* height;
        int w, h;
        bool failed;
    };
    const Case cases[] = {{u"0", u"-5", 1, 1, false},
                          {u"30", u"20", 30, 20, false},
                          {u"140001", u"140001", 40, 20, true},
                          {u"4294967295", u"4294967295", 40, 20, true}};
    for (const Case& c : cases)
    {
        shown.image.Create(40, 20, 24, RGB(9, 9, 9));
        host.messages.clear();
        AppSettings.ResizeConstrainProportions = 0;
        AppSettings.ResizeUnitType = 1;
        const uint32_t steps = host.history.GetStepCount();
        Then(
            [&](HWND dialog)
            {
                Type(dialog, 1038, c.width);
                Type(dialog, 1039, c.height);
                Press(dialog, IDOK);
            });
        ResizeImageDlg(owner).DoModal();
        EXPECT_EQ(shown.image.width, c.w) << &c - cases;
        EXPECT_EQ(shown.image.height, c.h) << &c - cases;
        ASSERT_EQ(host.messages.size(), c.failed ? 1u : 0u) << &c - cases;
        if (c.failed)
        {
            EXPECT_EQ(host.messages[0].rfind(u"Failed resize 140000.000000 x ", 0), 0u);
            EXPECT_EQ(host.history.GetStepCount(), steps) << "a failed resize records no step";
        }
    }
}

TEST_F(SizeDialogs, AResizeTextThatIsNoNumberKeepsTheDialogOpen)
{
    shown.image.Create(40, 20, 24, RGB(9, 9, 9));
    bool open = false;
    Then(
        [&](HWND dialog)
        {
            Type(dialog, 1038, u"abc");
            Press(dialog, IDOK);
            open = IsWindow(dialog) && IsWindowVisible(dialog);
            Press(dialog, IDCANCEL);
        });
    ResizeImageDlg(owner).DoModal();
    EXPECT_TRUE(open);
    EXPECT_EQ(shown.image.width, 40);
}

TEST_F(SizeDialogs, TheCanvasAtCenterShowsTheMiddleOfThePicture)
{
    shown.image.Create(200, 200, 24, RGB(255, 255, 255));
    shown.image.FillRect(50, 50, 1, 1, RGB(255, 0, 0));
    Then(
        [&](HWND dialog)
        {
            Type(dialog, 1038, u"100");
            Type(dialog, 1039, u"100");
            Choose(dialog, 1066, 4);
            Press(dialog, IDOK);
        });
    ResizeImageCanvasDlg(owner).DoModal();
    ASSERT_EQ(shown.image.width, 100);
    EXPECT_EQ(shown.image.height, 100);
    EXPECT_EQ(GetPixel(shown.image.dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(AppSettings.ResizeCanvasPosition, 4);
    EXPECT_EQ(host.history.GetStepCount(), 2u);
}

TEST_F(SizeDialogs, ACanvasOfZeroIsOnePixel)
{
    BYTE grey[768];
    for (int i = 0; i < 768; ++i)
        grey[i] = static_cast<BYTE>(i / 3);
    shown.image.Create(20, 20, 8, RGB(255, 255, 255), grey);
    Then(
        [&](HWND dialog)
        {
            Type(dialog, 1038, u"");
            Type(dialog, 1039, u"0");
            Press(dialog, IDOK);
        });
    ResizeImageCanvasDlg(owner).DoModal();
    EXPECT_EQ(shown.image.width, 1);
    EXPECT_EQ(shown.image.height, 1);
    EXPECT_EQ(shown.image.bitCount, 8);
}

TEST_F(SizeDialogs, ANewPictureTakesItsDepthAndAlphaAndStoresTheSettings)
{
    struct Case
    {
        int position;
        int bits;
        int alpha; // -1: no alpha
    };
    const Case cases[] = {{5, 32, 255}, {6, 32, 0}, {0, 1, -1}, {4, 24, -1}};
    for (const Case& c : cases)
    {
        host.shownNew.Destroy();
        Then(
            [&](HWND dialog)
            {
                Type(dialog, 1038, u"30");
                Type(dialog, 1039, u"10");
                Choose(dialog, 1070, c.position);
                Press(dialog, IDOK);
            });
        CreateNewImageDlg(owner).DoModal();
        ASSERT_TRUE(host.shownNew.valid) << c.position;
        EXPECT_EQ(host.shownNew.width, 30);
        EXPECT_EQ(host.shownNew.bitCount, c.bits) << c.position;
        if (c.alpha >= 0)
        {
            EXPECT_EQ(host.shownNew.pixels[3], c.alpha) << c.position;
        }
        if (c.bits == 1)
        {
            EXPECT_EQ(host.shownNew.palette[0].rgbtRed, 0);
            EXPECT_EQ(host.shownNew.palette[1].rgbtRed, 255);
        }
        EXPECT_EQ(AppSettings.CreateNewImageWidth, 30);
        EXPECT_EQ(AppSettings.CreateNewImageHeight, 10);
        EXPECT_EQ(AppSettings.CreateNewImageBpp, c.position);
        EXPECT_NE(host.newPath.find(u"NewImage.png"), std::u16string::npos);
    }
}

TEST_F(SizeDialogs, ANewPictureAsksFirstAndAFailureLeavesTheOldOneShown)
{
    shown.image.Create(8, 8, 24, RGB(1, 2, 3));
    host.saveAnswer = IDCANCEL;
    bool openAfterCancel = false, openAfterFailure = false;
    Then(
        [&](HWND dialog)
        {
            Press(dialog, IDOK);
            openAfterCancel = IsWindowVisible(dialog);
            host.saveAnswer = 7;
            Type(dialog, 1038, u"4294967295");
            Press(dialog, IDOK);
            openAfterFailure = IsWindowVisible(dialog);
            Type(dialog, 1038, u"0");
            Press(dialog, IDOK);
            Press(dialog, IDCANCEL);
        });
    CreateNewImageDlg(owner).DoModal();
    EXPECT_TRUE(openAfterCancel);
    EXPECT_TRUE(openAfterFailure);
    EXPECT_EQ(host.questions, 3);
    EXPECT_FALSE(host.shownNew.valid);
    EXPECT_EQ(host.messages, (std::vector<std::u16string>{u"Failed to create image!", u"Failed to create image!"}));
    EXPECT_EQ(shown.image.width, 8) << "the old picture stays";
}

TEST_F(SizeDialogs, TheShearPreviewFitsItsBoxAndAngleZeroStillRecordsTheUndoPair)
{
    shown.image.Create(1000, 600, 24, RGB(200, 10, 10));
    NImage before;
    before.CopyFrom(shown.image);
    AppSettings.RotateByShearAngle = 0;
    int position = -1;
    std::u16string shownAngle;
    Then(
        [&](HWND dialog)
        {
            Type(dialog, 1038, u"no number");
            Press(dialog, 1047);
            position = static_cast<int>(SendDlgItemMessageW(dialog, 1069, TBM_GETPOS, 0, 0));
            Type(dialog, 1038, u"0");
            Press(dialog, 1047);
            shownAngle = Text(dialog, 1038);
            Press(dialog, IDOK);
        });
    RotateImageByShearDlg dialog(owner);
    dialog.DoModal();
    EXPECT_EQ(position, 0) << "a text that is no number changes nothing";
    EXPECT_EQ(shownAngle, u"0.0");
    EXPECT_EQ(dialog.Preview().width, 502);
    EXPECT_EQ(dialog.Preview().height, 304);
    EXPECT_TRUE(SamePixels(shown.image, before));
    EXPECT_EQ(host.history.GetStepCount(), 2u);
}

TEST_F(SizeDialogs, TheShearTurnsByTheSetAngle)
{
    shown.image.Create(100, 60, 24, RGB(200, 10, 10));
    Then(
        [&](HWND dialog)
        {
            Type(dialog, 1038, u"90");
            Press(dialog, 1047);
            Press(dialog, IDOK);
        });
    RotateImageByShearDlg(owner).DoModal();
    EXPECT_EQ(AppSettings.RotateByShearAngle, 900);
    EXPECT_EQ(shown.image.width, 60);
    EXPECT_EQ(shown.image.height, 100);
}

TEST_F(SizeDialogs, SharpenAndBlurCancelRestoreThePictureAndOkRecordsOnePair)
{
    for (const bool blur : {false, true})
    {
        // Mid-tones, so that sharpening has room on both sides.
        shown.image.Create(32, 32, 24, RGB(100, 100, 100));
        for (int y = 0; y < 32; y += 8)
            for (int x = (y / 8 % 2) * 8; x < 32; x += 16)
                shown.image.FillRect(x, y, 8, 8, RGB(160, 160, 160));
        NImage before;
        before.CopyFrom(shown.image);
        host.history.Clear();
        host.history.Init();
        bool previewChanged = false;
        Then(
            [&](HWND dialog)
            {
                Type(dialog, blur ? 1039 : 1038, blur ? u"3" : u"100");
                Press(dialog, 1104);
                previewChanged = !SamePixels(shown.image, before);
                Press(dialog, IDCANCEL);
            });
        if (blur)
            BlurDlg(owner).DoModal();
        else
            UnsharpMaskDlg(owner).DoModal();
        EXPECT_TRUE(previewChanged) << blur;
        EXPECT_TRUE(SamePixels(shown.image, before)) << blur;
        EXPECT_EQ(host.history.GetStepCount(), 0u);

        Then(
            [&](HWND dialog)
            {
                Type(dialog, blur ? 1039 : 1038, blur ? u"999" : u"100");
                Press(dialog, 1104);
                Press(dialog, 1104);
                Press(dialog, IDOK);
            });
        if (blur)
            BlurDlg(owner).DoModal();
        else
            UnsharpMaskDlg(owner).DoModal();
        EXPECT_FALSE(SamePixels(shown.image, before)) << blur;
        EXPECT_EQ(host.history.GetStepCount(), 2u) << blur;
    }
}

TEST_F(SizeDialogs, TheBlurDialogKeepsToTheSelection)
{
    Checkerboard(shown.image, 64, 64);
    NImage before;
    before.CopyFrom(shown.image);
    host.selection = RECT{32, 0, 64, 64};
    Then(
        [&](HWND dialog)
        {
            Type(dialog, 1039, u"5");
            Press(dialog, IDOK);
        });
    BlurDlg(owner).DoModal();
    EXPECT_EQ(GetPixel(shown.image.dc, 3, 3), GetPixel(before.dc, 3, 3));
    EXPECT_NE(GetPixel(shown.image.dc, 47, 31), GetPixel(before.dc, 47, 31));
}

TEST_F(SizeDialogs, BadTextAndTinyOrOneBitPicturesGiveTheClampsAndNeverACrash)
{
    const WCHAR* texts[] = {u"abc", u"-1", u"0", u"4294967295"};
    for (const int bits : {1, 24})
        for (const WCHAR* text : texts)
        {
            BYTE blackWhite[768] = {};
            std::fill(blackWhite + 3, blackWhite + 6, BYTE(255));
            shown.image.Create(1, 1, bits, RGB(255, 255, 255), bits == 1 ? blackWhite : nullptr);
            Then(
                [&](HWND dialog)
                {
                    for (const int id : {1038, 1039, 1044})
                        Type(dialog, id, text);
                    Press(dialog, 1104);
                    Press(dialog, IDOK);
                });
            UnsharpMaskDlg(owner).DoModal();
            Then(
                [&](HWND dialog)
                {
                    Type(dialog, 1039, text);
                    Press(dialog, IDOK);
                });
            BlurDlg(owner).DoModal();
            Then(
                [&](HWND dialog)
                {
                    Type(dialog, 1038, text);
                    Type(dialog, 1039, text);
                    Press(dialog, IDOK);
                });
            ResizeImageCanvasDlg(owner).DoModal();
            EXPECT_TRUE(shown.image.valid) << bits;
            EXPECT_EQ(shown.image.width, 1) << bits << " " << std::u16string(text).size();
            EXPECT_EQ(shown.image.bitCount, bits);
            Then(
                [&](HWND dialog)
                {
                    Type(dialog, 1038, text);
                    Press(dialog, 1047);
                    Press(dialog, IDOK);
                });
            RotateImageByShearDlg(owner).DoModal();
            EXPECT_TRUE(shown.image.valid) << bits;
        }
}

TEST_F(SizeDialogs, ACanvasBeyondThePictureLimitIsRefusedAndTheDialogStays)
{
    shown.image.Create(20, 10, 24, RGB(1, 2, 3));
    bool open = false;
    Then(
        [&](HWND dialog)
        {
            Type(dialog, 1038, u"100000");
            Type(dialog, 1039, u"100000");
            Press(dialog, IDOK);
            open = IsWindowVisible(dialog) != FALSE;
            Press(dialog, IDCANCEL);
        });
    ResizeImageCanvasDlg(owner).DoModal();
    EXPECT_TRUE(open);
    EXPECT_EQ(host.messages, (std::vector<std::u16string>{u"Failed to create image copy!"}));
    EXPECT_EQ(shown.image.width, 20);
}

// ---------------------------------------------------------------------------------------------

TEST(EffectBrowserList, NinetySixEntriesOfferEveryEffectOnceButSix)
{
    const auto& items = EffectBrowserItems();
    ASSERT_EQ(items.size(), 96u);
    std::multiset<int> ids;
    for (const auto& item : items)
        ids.insert(item.effect);
    for (int id = 0; id <= 101; ++id)
    {
        const bool left = (id >= 19 && id <= 22) || id == 70 || id == 71;
        EXPECT_EQ(ids.count(id), left ? 0u : 1u) << id;
    }
    for (size_t i = 38; i <= 41; ++i)
    {
        EXPECT_EQ(items[i].effect, static_cast<int>(66 + i - 38));
        EXPECT_EQ(std::u16string(EffectBrowserName(items[i])), std::u16string(EffectBrowserName(items[38])));
    }
    EXPECT_EQ(std::u16string(EffectBrowserName(items[48])), u"ColorVorni 1 A");
    EXPECT_EQ(items[49].effect, 73);
    EXPECT_EQ(std::u16string(EffectBrowserName(items[71])), u"ColorVorni 12 B");
    EXPECT_EQ(items[71].effect, 95);
    // The slider by table rows: first entry of each row and its flag.
    const std::pair<size_t, bool> flags[] = {{0, false}, {1, true},   {3, true},   {4, false}, {6, true},  {14, false},
                                             {18, true}, {21, false}, {24, false}, {27, true}, {28, false}, {30, true},
                                             {34, false}, {38, false}, {42, true}, {48, true}, {72, false}, {78, false},
                                             {83, false}, {87, true}, {89, false}, {95, false}};
    for (const auto& [index, on] : flags)
        EXPECT_EQ(items[index].slider, on) << index;
}

TEST(EffectBrowserList, TheBaseThumbnailIsNeverEnlarged)
{
    struct Case
    {
        int w, h;
        SIZE expected;
    };
    const Case cases[] = {{1, 1, {1, 1}}, {100, 50, {100, 50}}, {1770, 885, {177, 88}}, {354, 1770, {35, 177}}};
    for (const Case& c : cases)
    {
        const SIZE s = EffectThumbnailSize(c.w, c.h, 185, 185);
        EXPECT_EQ(s.cx, c.expected.cx) << c.w;
        EXPECT_EQ(s.cy, c.expected.cy) << c.w;
    }
    NImage glass(20, 10, 32, RGB(0, 0, 0));
    glass.FillChannel(4, 0);
    NImage thumbnail;
    ASSERT_TRUE(MakeEffectThumbnail(glass, 185, 185, thumbnail));
    EXPECT_EQ(thumbnail.bitCount, 24);
    EXPECT_EQ(thumbnail.width, 20);
    EXPECT_EQ(GetPixel(thumbnail.dc, 5, 5), RGB(255, 255, 255)) << "a transparent picture shows white";
}

TEST(EffectBrowserList, TilesOfEffectsThatGrowThePictureKeepTheThumbnailsSize)
{
    NImage picture(120, 80, 24, RGB(30, 120, 200));
    NImage thumbnail;
    ASSERT_TRUE(MakeEffectThumbnail(picture, 185, 185, thumbnail));
    for (const int effect : {48, 49, 36})
    {
        NImage preview;
        ASSERT_TRUE(MakeEffectPreview(thumbnail, effect, nullptr, preview)) << effect;
        EXPECT_EQ(preview.width, thumbnail.width) << effect;
        EXPECT_EQ(preview.height, thumbnail.height) << effect;
    }
}

namespace
{
void SelectEntry(HWND dialog, int index)
{
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendDlgItemMessageW(dialog, 1089, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

void Slide(HWND dialog, int position, bool release)
{
    HWND bar = GetDlgItem(dialog, 1069);
    SendMessageW(bar, TBM_SETPOS, TRUE, position);
    SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), reinterpret_cast<LPARAM>(bar));
    if (release)
        SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(bar));
}
} // namespace

TEST_F(SizeDialogs, TheBrowserPreviewsFromTheStartingPictureAndClosingRestoresIt)
{
    Checkerboard(shown.image, 64, 48);
    NImage start;
    start.CopyFrom(shown.image);
    NImage blurred, afterThumbTrack, strongBlur, none;
    bool sliderOnForBlur = false, sliderOnForSepia = true;
    int tiles = 0;
    Then(
        [&](HWND dialog)
        {
            EXPECT_EQ(SendDlgItemMessageW(dialog, 1089, LVM_GETITEMCOUNT, 0, 0), 96);
            SelectEntry(dialog, 1); // blur
            blurred.CopyFrom(shown.image);
            sliderOnForBlur = IsWindowEnabled(GetDlgItem(dialog, 1069)) != FALSE;
            Slide(dialog, 8, false);
            afterThumbTrack.CopyFrom(shown.image);
            Slide(dialog, 8, true);
            strongBlur.CopyFrom(shown.image);
            SelectEntry(dialog, 4); // sepia
            sliderOnForSepia = IsWindowEnabled(GetDlgItem(dialog, 1069)) != FALSE;
            SelectEntry(dialog, 0);
            none.CopyFrom(shown.image);
            SelectEntry(dialog, 1);
            // The list asks for a tile as it paints one.
            NMLVDISPINFOW info{};
            info.hdr.hwndFrom = GetDlgItem(dialog, 1089);
            info.hdr.idFrom = 1089;
            info.hdr.code = LVN_GETDISPINFOW;
            info.item.mask = LVIF_IMAGE;
            info.item.iItem = 2;
            SendMessageW(dialog, WM_NOTIFY, 1089, reinterpret_cast<LPARAM>(&info));
            tiles = info.item.iImage;
            Press(dialog, IDCANCEL);
        });
    BrowseForEffectsDlg browser(480, owner, 100, 100, 1089, 185, 185);
    browser.DoModal();
    EXPECT_FALSE(SamePixels(blurred, start));
    EXPECT_TRUE(sliderOnForBlur);
    EXPECT_FALSE(sliderOnForSepia);
    EXPECT_TRUE(SamePixels(afterThumbTrack, blurred)) << "moving the thumb alone changes nothing";
    EXPECT_FALSE(SamePixels(strongBlur, blurred)) << "the release applies the new strength";
    EXPECT_TRUE(SamePixels(none, start)) << "effect 0 shows the starting picture";
    EXPECT_EQ(tiles, 1);
    EXPECT_TRUE(SamePixels(shown.image, start)) << "closing restores the picture";
    EXPECT_EQ(browser.effect, 1);
    EXPECT_EQ(browser.strength, 8);
    EXPECT_EQ(host.history.GetStepCount(), 0u) << "the browser records no step";
}

TEST_F(SizeDialogs, WithAnUnwritableTemporaryFolderTheBrowserStillRestoresThePicture)
{
    Checkerboard(shown.image, 40, 40);
    NImage start;
    start.CopyFrom(shown.image);
    const std::filesystem::path missing = std::filesystem::temp_directory_path() / "tvq-no-such-folder" / "deeper";
    const char* old = std::getenv("TMPDIR");
    const std::string previous = old ? old : "";
    setenv("TMPDIR", missing.c_str(), 1);
    NImage second;
    Then(
        [&](HWND dialog)
        {
            SelectEntry(dialog, 1);
            SelectEntry(dialog, 1 + 1);
            second.CopyFrom(shown.image);
            Press(dialog, IDCANCEL);
        });
    BrowseForEffectsDlg browser(480, owner, 100, 100, 1089, 185, 185);
    browser.DoModal();
    if (old)
        setenv("TMPDIR", previous.c_str(), 1);
    else
        unsetenv("TMPDIR");
    NImage sharpenedOnce;
    sharpenedOnce.CopyFrom(start);
    ApplyImageEffect(sharpenedOnce, 2, nullptr, 1, nullptr);
    EXPECT_TRUE(SamePixels(second, sharpenedOnce)) << "the preview starts from the starting picture";
    EXPECT_TRUE(SamePixels(shown.image, start));
}

TEST_F(SizeDialogs, BothBrowserTemplatesOpenBelowTheirAnchorWithTheWholeList)
{
    shown.image.Create(30, 20, 24, RGB(90, 90, 90));
    for (const int resource : {468, 480})
    {
        RECT placed{};
        LRESULT count = 0;
        Then(
            [&](HWND dialog)
            {
                GetWindowRect(dialog, &placed);
                count = SendDlgItemMessageW(dialog, 1089, LVM_GETITEMCOUNT, 0, 0);
                Press(dialog, IDCANCEL);
            });
        BrowseForEffectsDlg browser(resource, owner, 500, 40, 1089, 185, 185);
        browser.DoModal();
        EXPECT_EQ(count, 96) << resource;
        EXPECT_EQ(placed.left, 500 - (placed.right - placed.left) / 2) << resource;
        EXPECT_GE(placed.top, 40) << resource;
        EXPECT_EQ(browser.effect, 0);
        EXPECT_EQ(browser.strength, 1);
    }
}
