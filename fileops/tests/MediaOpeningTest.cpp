// Opening and closing media: the loader's objects and error picture, the window icon, the save
// question and the viewer state an open and a close leave behind.
#include "fileops/MediaOpening.h"
#include "fileops/tests/FakeMediaHost.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "editor/NUndoHistory.h"
#include "editor/objects/CEditObjectsHandler.h"
#include "editor/quickfix/CEditQuickFixHandler.h"
#include "effects/CFrameCenter.h"
#include "effects/CImageAdjust.h"
#include "formats/BuiltInFormats.h"
#include "formats/NImageFileGIF.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileTIF.h"
#include "media/MediaWindows.h"
#include "ui/MyDescriptionWindow.h"
#include "ui/NWinApp.h"
#include "viewer/AnimationBar.h"
#include "viewer/MiniControl.h"
#include "viewer/TransitionRenderer.h"
#include "viewer/ViewerPainter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace
{
// Loads, shows and closes media made in a temporary folder, with a fake host standing in for the
// window around the viewer. The fixture resets the shared viewer state and installs the host
// before a test, then closes the media and detaches the host after it. Tests call the loader
// directly to look at the object left in a slot, or go through the open and close commands and
// read the outcome from globals such as CurrentImage and MediaLoadState and from the host's
// fields. The save question needs more: a real main window that receives the save command and a
// hook that clicks the answer, both steered by variables at file level.
std::u16string U16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

using mediatest::FakeHost;

// A failed ASSERT only leaves the test body; TearDown still runs, so what it cleans up need not be
// repeated in the tests.
class MediaOpening : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The save question is a dialog of the window framework, which needs its application.
        app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
        // The process id keeps test processes that run at the same time out of each other's files.
        // Tests of one process share the path, which is why TearDown removes the whole folder.
        folder = fs::temp_directory_path() / ("tvq-media-" + std::to_string(getpid()));
        fs::create_directories(folder);
        // The viewer state lives in globals that outlast a fixture, so each test has to start by
        // resetting it.
        ResetViewerState();
        RegisterBuiltInFormats();
        SetMediaHost(&host);
    }
    void TearDown() override
    {
        // Closing comes first because it still reports to the host and sets the caption of the
        // main window; both have to exist at this point.
        Main_CloseMedia();
        // The host is a member of the fixture and dies with it, so the global pointer must be
        // cleared before that.
        SetMediaHost(nullptr);
        if (MainHwnd)
            DestroyWindow(MainHwnd);
        MainHwnd = nullptr;
        fs::remove_all(folder);
    }
    // U16 widens byte by byte, so the temporary folder and the names given here have to be plain
    // ASCII.
    std::u16string Path(const std::string& name) const { return U16((folder / name).string()); }
    void Write(const std::string& name, const std::string& bytes) const
    {
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before a loader opens it. Binary mode keeps the bytes unchanged.
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    // A 24-bit picture written by the program's own writer.
    std::u16string Picture(const std::string& name, int width, int height)
    {
        NImage picture(width, height, 24, RGB(30, 120, 200));
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns the path.
        EXPECT_EQ(SaveImageFile(&picture, Path(name).c_str(), 0, nullptr), kImageFileNoError);
        return Path(name);
    }

    std::unique_ptr<NWinApp> app;
    fs::path folder;
    FakeHost host;
};

TEST_F(MediaOpening, ACorruptPictureGivesTheErrorPictureAndTheProgramGoesOn)
{
    // The length 11 is spelled out because the literal holds zero bytes; without it the string
    // would end after four. The name and the first bytes say JPEG, while the 40 filler bytes give
    // the decoder nothing to work with.
    Write("broken.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + std::string(40, '\x33'));
    std::unique_ptr<NImageFile> slot;
    // False reports the failure, yet the slot is filled: a caller can show what it holds without a
    // special case.
    EXPECT_FALSE(LoadMedia(slot, Path("broken.jpg").c_str(), false, false));
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->image.width, 800);
    EXPECT_EQ(slot->image.height, 300);
    EXPECT_EQ(slot->image.bitCount, 24);
    // The program's mark sits in both bottom corners, 15 pixels in.
    const COLORREF background = GetPixel(slot->image.dc, 400, 150);
    // Each probe lies 48 pixels inside the mark's corner: x = 800 - 15 - 48 = 737 on the right, 15
    // + 48 = 63 on the left, and y = 300 - 15 - 48 = 237 for both. The probe at 400, 290 shows
    // that the strip between the marks stays background.
    EXPECT_NE(GetPixel(slot->image.dc, 800 - 15 - 48, 300 - 15 - 48), background);
    EXPECT_NE(GetPixel(slot->image.dc, 15 + 48, 300 - 15 - 48), background);
    EXPECT_EQ(GetPixel(slot->image.dc, 400, 290), background);

    // The reason shown is the loader's own text for its result.
    std::unique_ptr<NImageFile> direct;
    // LoadMedia only answers true or false, so the file is opened once more at the lower level to
    // get the result code behind the text.
    NImageFileLoadOptions options;
    EXPECT_EQ(std::u16string(
                  ImageFileErrorName(OpenImageFile(direct, Path("broken.jpg").c_str(), false, false, &options, 0))),
              u"Image decode failed");

    // The same file now goes through the command, which must also set the load state, size the
    // window and choose an icon.
    Main_OpenMedia(Path("broken.jpg").c_str());
    EXPECT_EQ(MediaLoadState, kMediaLoadFailed);
    ASSERT_NE(CurrentImage, nullptr);
    EXPECT_EQ(CurrentImage->image.width, 800);
    EXPECT_EQ(host.sizedWidth, 800) << "the window follows the error picture";
    EXPECT_TRUE(host.iconSet) << "the program's icon stands in";

    // A missing file is shown the same way, and a good one after it loads normally.
    Main_OpenMedia(Path("missing.png").c_str());
    EXPECT_EQ(MediaLoadState, kMediaLoadFailed);
    // A good picture after two failures shows that neither the failed state nor the 800 pixel
    // error picture sticks.
    Main_OpenMedia(Picture("good.png", 40, 30).c_str());
    EXPECT_EQ(MediaLoadState, kMediaLoaded);
    EXPECT_EQ(CurrentImage->image.width, 40);
    EXPECT_EQ(host.sizedWidth, 40);
}

TEST_F(MediaOpening, HostileFilesGiveTheErrorPictureNeverACrash)
{
    const std::u16string good = Picture("whole.png", 64, 48);
    std::ifstream in(folder / "whole.png", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // More than 60 bytes means that the half kept below has at least 30, well past the 8-byte PNG
    // signature, so the file is still recognised and fails later, in its contents.
    ASSERT_GT(bytes.size(), 60u);
    Write("truncated.png", bytes.substr(0, bytes.size() / 2));
    Write("empty.jpg", "");
    // A bitmap header that claims 100000 x 100000 pixels and brings none.
    std::string huge = "BM" + std::string(12, '\0');
    // At 24 bits a row would take 300000 bytes and the whole picture 30,000,000,000, more than 32
    // bits can count, so the size has to be checked before memory is asked for.
    huge += std::string("\x28\0\0\0\xA0\x86\x01\0\xA0\x86\x01\0\x01\0\x18\0", 16) + std::string(24, '\0');
    // The pixel offset is the 14-byte file header plus the 40-byte info header. That is also the
    // length of the file, so the pixels would start exactly at its end.
    huge[10] = 54;
    Write("huge.bmp", huge);
    // A folder with a picture's extension passes as a picture by name and can only fail when it is
    // read.
    fs::create_directories(folder / "folder.jpg");
    for (const char* name : {"truncated.png", "empty.jpg", "huge.bmp", "folder.jpg", "missing.tif"})
    {
        // A new slot for each name, so that an object left by the file before cannot satisfy the
        // check.
        std::unique_ptr<NImageFile> slot;
        EXPECT_FALSE(LoadMedia(slot, Path(name).c_str(), false, false)) << name;
        ASSERT_TRUE(slot) << name;
        EXPECT_EQ(slot->image.width, 800) << name;
        EXPECT_EQ(slot->image.height, 300) << name;
    }
    std::unique_ptr<NImageFile> slot;
    // A null path differs from a missing file: with no name there is no type to make an object
    // for, and the slot stays empty.
    EXPECT_FALSE(LoadMedia(slot, nullptr, false, false));
    EXPECT_FALSE(slot) << "no path, no object";
}

TEST_F(MediaOpening, MediaFilesGetTheirObjectsAndDrawNoErrorPictureWhenQuiet)
{
    struct Case
    {
        const char* name;
        NImageFileType type;
        int width;
    };
    const Case cases[] = {{"a.mp3", kFileTypeSND, 64}, {"a.avi", kFileTypeVID, 0}, {"a.qsllist", kFileTypeQSLLIST, 100}};
    for (const Case& c : cases)
    {
        // The contents fit none of the types, so the type can only come from the extension.
        Write(c.name, "not really");
        ASSERT_EQ(FileNameToFileType(Path(c.name).c_str()), c.type) << c.name;
        for (bool quiet : {false, true})
        {
            std::unique_ptr<NImageFile> slot;
            EXPECT_FALSE(LoadMedia(slot, Path(c.name).c_str(), false, quiet)) << c.name;
            ASSERT_TRUE(slot) << c.name;
            EXPECT_EQ(slot->GetFileType(), c.type) << c.name;
            // Checked in both rounds: drawing the error picture into the object's image must not
            // change the original width its type starts with.
            EXPECT_EQ(slot->originalWidth, c.width) << c.name;
            EXPECT_EQ(slot->image.valid != 0, !quiet) << c.name << " error picture only when not quiet";
        }
    }
}

TEST_F(MediaOpening, PagedFilesStepOnceASecondAndAnimationsPlayButNotInPreviews)
{
    NImageFileTIF tiff;
    ASSERT_EQ(tiff.BeginMultiPage(Path("pages.tif").c_str(), nullptr), kImageFileNoError);
    for (int i = 0; i < 2; ++i)
    {
        NImage page(20, 10, 24, RGB(i * 100, 0, 0));
        // The TIFF writer is given page numbers from 1 together with the total, here 1 of 2 and 2
        // of 2; the GIF writer further down counts its frames from 0.
        tiff.writePageIndex = i + 1;
        tiff.writePageCount = 2;
        ASSERT_EQ(tiff.AddPage(&page), kImageFileNoError);
    }
    ASSERT_EQ(tiff.EndMultiPage(), kImageFileNoError);

    // Three equal bytes for each entry make a grey ramp in which entry i has the brightness i.
    BYTE palette[256 * 3] = {};
    for (int i = 0; i < 256; ++i)
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = static_cast<BYTE>(i);
    NImageFileGIF gif;
    NImage first(6, 4, 8, 0, palette);
    ASSERT_EQ(gif.BeginMultiPage(Path("moving.gif").c_str(), &first), kImageFileNoError);
    // The picture handed to BeginMultiPage is not a frame of its own: three AddPage calls are what
    // make the frame count of 3 expected below.
    for (int k = 0; k < 3; ++k)
    {
        NImage frame(6, 4, 8, static_cast<COLORREF>(k * 40), palette);
        gif.writePageIndex = k;
        gif.writeFrameDelay = 10;
        ASSERT_EQ(gif.AddPage(&frame), kImageFileNoError);
    }
    ASSERT_EQ(gif.EndMultiPage(), kImageFileNoError);

    std::unique_ptr<NImageFile> slot;
    ASSERT_TRUE(LoadMedia(slot, Path("pages.tif").c_str(), false, false));
    EXPECT_TRUE(host.bar.IsActive());
    EXPECT_FALSE(host.bar.IsPlaying());
    EXPECT_TRUE(host.bar.UsesFixedDelay());
    EXPECT_EQ(host.bar.FixedDelay(), 1000);
    EXPECT_TRUE(host.bar.HasControls());

    // The slot still holds the TIFF, and the bar its fixed delay; loading the GIF has to replace
    // both.
    ASSERT_TRUE(LoadMedia(slot, Path("moving.gif").c_str(), false, false));
    EXPECT_TRUE(host.bar.IsActive());
    EXPECT_TRUE(host.bar.IsPlaying());
    EXPECT_FALSE(host.bar.UsesFixedDelay());
    EXPECT_EQ(host.bar.FrameCount(), 3);

    // Each flag is set alone, so each must be enough by itself to keep the loader away from the
    // bar.
    for (auto [preview, quiet] : {std::pair{true, false}, std::pair{false, true}})
        for (const char* name : {"pages.tif", "moving.gif"})
        {
            // The bar may still be active from the load before, which would hide whether this one
            // touched it.
            host.bar.Close();
            ASSERT_TRUE(LoadMedia(slot, Path(name).c_str(), preview, quiet)) << name;
            EXPECT_FALSE(host.bar.IsActive()) << name << " the bar is left alone";
        }
}

TEST_F(MediaOpening, TheIconHoldsThePictureScaledAndCentred)
{
    struct Case
    {
        int width, height;
        RECT expected; // the opaque part of the 48 x 48 icon, top row first
    };
    // 640 x 480 is scaled to 48 x 36 and starts at (48 - 36) / 2 = 6. At 1000 x 10 the height
    // would be 0.48 of a row and is held at one, so a very thin picture does not vanish.
    const Case cases[] = {
        {640, 480, {0, 6, 48, 42}}, {1000, 10, {0, 24, 48, 25}}, {10, 1000, {24, 0, 25, 48}}, {48, 48, {0, 0, 48, 48}}};
    for (const Case& c : cases)
    {
        NImage picture(c.width, c.height, 24, RGB(200, 10, 10));
        NImage icon;
        ASSERT_TRUE(MakeFileIconPicture(picture, icon));
        ASSERT_EQ(icon.width, 48);
        ASSERT_EQ(icon.bitCount, 32);
        // The box starts inside out, so the first opaque pixel sets all four sides. An icon
        // without any leaves it that way and matches no case. Right and bottom are exclusive,
        // hence the + 1.
        RECT opaque{48, 48, 0, 0};
        for (int y = 0; y < 48; ++y)
        {
            const BYTE* row = icon.Row(47 - y); // rows are stored bottom up
            // Four bytes for each pixel, the last of them the alpha.
            for (int x = 0; x < 48; ++x)
                if (row[x * 4 + 3] != 0)
                {
                    opaque.left = std::min<LONG>(opaque.left, x);
                    opaque.top = std::min<LONG>(opaque.top, y);
                    opaque.right = std::max<LONG>(opaque.right, x + 1);
                    opaque.bottom = std::max<LONG>(opaque.bottom, y + 1);
                }
        }
        EXPECT_TRUE(EqualRect(&opaque, &c.expected))
            << c.width << "x" << c.height << ": " << opaque.left << "," << opaque.top << "-" << opaque.right << ","
            << opaque.bottom;
    }
    NImage invalid, icon;
    EXPECT_FALSE(MakeFileIconPicture(invalid, icon));
}

TEST_F(MediaOpening, OpeningResetsTheViewAndClosingEmptiesIt)
{
    // These values all differ from those expected after the open; otherwise a reset that was left
    // out would go unnoticed.
    ZoomLevel = 2.5f;
    PanOffset = POINT{30, 40};
    SelectionRect = RECT{1, 2, 3, 4};
    CompareMode = 2;
    ChannelViewMode = 4;
    ShownFileSaved = 1;
    PageIndex = 3;
    Main_OpenMedia(Picture("a.png", 50, 20).c_str());
    EXPECT_EQ(MediaLoadState, kMediaLoaded);
    EXPECT_EQ(ZoomLevel, 1.0f);
    EXPECT_EQ(PanOffset.x, 0);
    EXPECT_TRUE(IsRectEmpty(&SelectionRect));
    EXPECT_EQ(CompareMode, 0);
    EXPECT_EQ(ChannelViewMode, 0) << "a picture without alpha shows all its channels";
    EXPECT_EQ(ShownFileSaved, 0);
    EXPECT_EQ(PageIndex, 0);
    EXPECT_EQ(ImageAreaChanged, 1);
    EXPECT_EQ(host.tab, 0) << "the viewer leaves the create tab for the common one";
    EXPECT_GT(host.commandUpdates, 0);

    Main_CloseMedia();
    EXPECT_EQ(CurrentImage, nullptr);
    EXPECT_EQ(MediaLoadState, kMediaNothingLoaded);
    EXPECT_EQ(host.sizedWidth, 1024);
    EXPECT_EQ(host.sizedHeight, 768);
    // Whatever holds back painting during an open or a close must be released by its end, or the
    // viewer would stay blank.
    EXPECT_EQ(PaintSuspended, 0);
}

TEST_F(MediaOpening, APathThatDoesNotFitIsRefusedNotCut)
{
    // The first 259 units name a real picture: cutting the path would open it.
    const std::u16string shortPath = Picture("p.png", 10, 10);
    std::u16string longPath = shortPath;
    // Padding leads to 300 units and to a name that no file has.
    while (longPath.size() < 300)
        longPath += u"x";
    Main_OpenMedia(longPath.c_str());
    EXPECT_EQ(MediaLoadState, kMediaLoadFailed);
    ASSERT_NE(CurrentImage, nullptr);
    // The real picture is 10 pixels wide, so the width tells which of the two was shown.
    EXPECT_EQ(CurrentImage->image.width, 800) << "the error picture, not another file";
}

// The question's answers, given by the test as the user would: a hook clicks the box's button as
// soon as the box is active.
INT_PTR answer = 0;
// A hook procedure gets no context of its own, so its handle and the button to press are kept at
// file level.
HHOOK answerHook = nullptr;
// The click is posted, not sent: this call comes before the box is active, and a posted message
// waits until the box's own loop takes it. The main window is left out because its activation
// would otherwise bring it the answer as a command.
LRESULT CALLBACK AnswerBox(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && reinterpret_cast<HWND>(wParam) != MainHwnd)
        PostMessageW(reinterpret_cast<HWND>(wParam), WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
    return CallNextHookEx(answerHook, code, wParam, lParam);
}

bool saveSucceeds = false;
int saveCommands = 0;
// Stands in for the program's main window. It counts save commands and, when the save is to
// succeed, sets ShownFileSaved, the flag by which the question learns that the picture was really
// written. A failed save is simply one that leaves the flag at 0.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) == kCommandSave)
    {
        ++saveCommands;
        if (saveSucceeds)
            ShownFileSaved = 1;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(MediaOpening, TheSaveQuestionGoesOnOnlyAfterARealSave)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = u"TvqMediaOwner";
    RegisterClassExW(&wc);
    MainHwnd = CreateWindowExW(0, u"TvqMediaOwner", u"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(MainHwnd, nullptr);
    // The hook covers this thread only, so windows of other threads are never clicked.
    answerHook = SetWindowsHookExW(WH_CBT, AnswerBox, nullptr, GetCurrentThreadId());

    EXPECT_EQ(Main_ConfirmSaveModified(), IDNO) << "nothing shown, nothing to ask";
    Main_OpenMedia(Picture("edited.png", 30, 30).c_str());
    EXPECT_EQ(Main_ConfirmSaveModified(), IDNO) << "nothing changed";
    // Setting the state by hand makes the picture count as unsaved without an edit.
    MediaLoadState = kMediaWithoutFile;

    struct Case
    {
        INT_PTR click;
        bool saves;
        int result;
        int commands;
    };
    // In the third case Yes sends one save command, but the flag stays 0, so the result is
    // IDCANCEL: a caller that goes on at anything else would lose the picture.
    const Case cases[] = {{IDCANCEL, false, IDCANCEL, 0}, {IDNO, false, IDNO, 0}, {IDYES, false, IDCANCEL, 1},
                          {IDYES, true, IDYES, 1}};
    for (const Case& c : cases)
    {
        answer = c.click;
        saveSucceeds = c.saves;
        saveCommands = 0;
        // A successful save leaves the flag at 1, and then the question would not be asked at all.
        ShownFileSaved = 0;
        EXPECT_EQ(Main_ConfirmSaveModified(), c.result) << c.click << " " << c.saves;
        EXPECT_EQ(saveCommands, c.commands);
    }
    // The hook would still answer Yes, so IDNO here can only mean that no box was opened.
    EXPECT_EQ(Main_ConfirmSaveModified(), IDNO) << "after a save nothing is asked again";

    // Cancel keeps the shown picture; No replaces it.
    ShownFileSaved = 0;
    // The pointer is compared later, since a reloaded picture could look the same as one that was
    // kept.
    NImageFile* shown = CurrentImage;
    answer = IDCANCEL;
    Main_OpenMedia(Picture("other.png", 20, 20).c_str());
    EXPECT_EQ(CurrentImage, shown);
    EXPECT_EQ(MediaLoadState, kMediaWithoutFile);
    answer = IDNO;
    // The file was written by the cancelled attempt above, so only its path is needed.
    Main_OpenMedia(Path("other.png").c_str());
    EXPECT_EQ(CurrentImage->image.width, 20);
    EXPECT_EQ(MediaLoadState, kMediaLoaded);

    WCHAR caption[400] = {};
    GetWindowTextW(MainHwnd, caption, 400);
    EXPECT_EQ(std::u16string(caption), u"[" + Path("other.png") + u"] - Orvanta Vistrel Quelt 27");
    // The picture is now loaded from a file and unchanged, so closing asks nothing and the caption
    // loses the path.
    Main_CloseMedia();
    GetWindowTextW(MainHwnd, caption, 400);
    EXPECT_EQ(std::u16string(caption), u"Orvanta Vistrel Quelt 27");
    UnhookWindowsHookEx(answerHook);
}
} // namespace
