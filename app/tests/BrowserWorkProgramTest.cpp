// The browser's background work and input in the whole program: the folder loader leaves every
// file's checksum in the cache written at exit, type-ahead and Enter open a file in the viewer, and
// the main window's drop target and its own drop handlers.
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "app/CDropTarget.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "base/NCrc32.h"
#include "browser/BrowserDragDrop.h"
#include "browser/BrowserFrame.h"
#include "browser/BrowserWorkers.h"
#include "browser/CBrowserCache.h"
#include "browser/FileEntry.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "image/NImage.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/user/tests/InputTestSupport.h"
#include "viewer/ViewerFolderList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>

namespace
{
using apptest::Program;
using apptest::WriteSetting;
namespace fs = std::filesystem;

class BrowserWorkProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterBuiltInFormats();
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        WriteSetting(u"GeneralSortOrder", 0);
        WriteSetting(u"GeneralSortAscending", 1);
        WriteSetting(u"BrowserGroupViewShowHoverZoom", 0);
        WriteSetting(u"GeneralAlwaysStartInPresentationMode", 0);
        media = home.Folder().Native("media");
        fs::create_directories(media);
    }
    void TearDown() override
    {
        SetLoaderWorkerBodyForTesting(nullptr);
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
        DragState = DragStateRecord{};
    }
    void Picture(const std::string& name, COLORREF colour)
    {
        NImage picture(60, 40, 24, colour);
        const bool png = name.ends_with(".png");
        ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(media + "/" + name).c_str(), png ? kFileTypePNG : kFileTypeBMP,
                                nullptr),
                  0);
    }
    static MyMainWindow& Window() { return *TheApplication->GetMainWindow(); }
    // A dropped file list as the drop target hands it on.
    static HGLOBAL DropOf(const std::vector<std::u16string>& paths)
    {
        const std::u16string list = JoinDragPaths(paths);
        const std::vector<BYTE> block = MakeDropFilesBlock(list.data(), list.size(), POINT{}, FALSE);
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, block.size());
        std::memcpy(GlobalLock(memory), block.data(), block.size());
        GlobalUnlock(memory);
        return memory;
    }
    static std::u16string ShownFile() { return CurrentImage ? std::u16string(CurrentImage->GetFileName()) : u""; }

    apptest::PrivateHome home;
    Program program{home};
    std::string media;
};

TEST_F(BrowserWorkProgram, TheGroupedBrowserLeavesEveryChecksumInTheCacheItWritesAtExit)
{
    WriteSetting(u"BrowserStyle", 6);
    WriteSetting(u"GeneralGroupOrder", 7);
    for (const auto& [name, colour] : std::map<std::string, COLORREF>{
             {"a.png", RGB(200, 0, 0)}, {"b.png", RGB(0, 200, 0)}, {"c.bmp", RGB(0, 0, 200)}})
        Picture(name, colour);
    std::ofstream(media + "/empty.bmp");
    // The loader's end is an event the test can wait for: it only ever posts to this thread.
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> loaded = finished->get_future();
    SetLoaderWorkerBodyForTesting(
        [finished](BrowserListView& list, std::stop_token stop)
        {
            FolderLoaderThread(list, stop);
            finished->set_value();
        });
    program.WhenIdle(
        [&]
        {
            ASSERT_TRUE(Window().browser.IsShowing());
            EXPECT_EQ(Window().browser.ViewStyle, 6);
            loaded.wait();
            PostMessageW(Window().GetHwnd(), WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(media)}), 0);

    CBrowserCache cache;
    ASSERT_TRUE(cache.Open());
    NCrc32 crc;
    crc.Init();
    std::map<std::u16string, DWORD> stored;
    for (const CacheRecord& record : cache.Records)
        if (!record.Path.IsEmpty())
            stored[static_cast<const WCHAR*>(record.Path)] = record.FileCrc32;
    for (const char* name : {"a.png", "b.png", "c.bmp"})
    {
        const std::u16string path = Utf8ToUtf16(media + "/" + name);
        uint32_t expected = 0;
        ASSERT_EQ(crc.OfFileFast(path.c_str(), expected), 0u);
        ASSERT_EQ(stored.count(path), 1u) << name;
        EXPECT_EQ(stored[path], expected) << name;
    }
    // An empty file has no checksum yet: the next run takes it up again.
    EXPECT_EQ(stored[Utf8ToUtf16(media + "/empty.bmp")], 0u);
    cache.Close();
}

TEST_F(BrowserWorkProgram, TheLoaderEndsBeforeAnotherOpeningFreesTheListsItReads)
{
    WriteSetting(u"BrowserStyle", 6);
    Picture("a.png", RGB(200, 0, 0));
    // A loader that reads FileList until it is stopped, as the real one walks it.
    auto running = std::make_shared<std::promise<void>>();
    std::future<void> started = running->get_future();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    SetLoaderWorkerBodyForTesting(
        [running, ended](BrowserListView&, std::stop_token stop)
        {
            running->set_value();
            size_t read = 0;
            while (!stop.stop_requested())
                for (int d = 0; FileList && d < FileCount; ++d)
                    read += FileList[d].Path[0];
            ended->store(read != 1);
        });
    program.WhenIdle(
        [&]
        {
            ASSERT_TRUE(Window().browser.IsShowing());
            started.wait();
            // The open dialog's way into the viewer builds the lists anew while the browser is open.
            BuildViewerFileList(nullptr, Utf8ToUtf16(media).c_str());
            EXPECT_TRUE(ended->load());
            EXPECT_FALSE(Window().browser.LoaderRunning());
            PostMessageW(Window().GetHwnd(), WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(media)}), 0);
}

TEST_F(BrowserWorkProgram, InTheReportStyleATypedLetterAndEnterOpenTheFileItNames)
{
    WriteSetting(u"BrowserStyle", 1);
    for (const char* name : {"apple.bmp", "berry.bmp", "cherry.bmp"})
        Picture(name, RGB(90, 90, 90));
    program.WhenIdle(
        [&]
        {
            ASSERT_TRUE(Window().browser.IsShowing());
            HWND list = Window().browser.ListWindow();
            ASSERT_NE(list, nullptr);
            SetFocus(list);
            tvqtest::SendText(u"c");
            tvqtest::SendKey(VK_RETURN);
        });
    program.WhenIdle(
        [&]
        {
            EXPECT_EQ(DisplayMode, kDisplayViewer);
            EXPECT_EQ(ShownFile(), Utf8ToUtf16(media + "/cherry.bmp"));
            // The viewer opened from the browser closes back into it, then the program closes.
            PostMessageW(Window().GetHwnd(), WM_CLOSE, 0, 0);
        });
    program.WhenIdle([&] { PostMessageW(Window().GetHwnd(), WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run({Utf8ToUtf16(media)}), 0);
}

// A stand-in for the folder tree that counts the wheel turns it receives.
int treeWheels = 0;
WNDPROC g_treeProc = nullptr;
LRESULT CALLBACK CountingTreeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A tree takes the turn itself; passed on, it would come back from the main window.
    if (message == WM_MOUSEWHEEL)
    {
        ++treeWheels;
        return 0;
    }
    return CallWindowProcW(g_treeProc, window, message, wParam, lParam);
}

TEST_F(BrowserWorkProgram, TheWheelOverTheFolderTreeScrollsTheTreeWhileTheListHasTheFocus)
{
    WriteSetting(u"BrowserStyle", 1);
    Picture("a.bmp", RGB(90, 90, 90));
    HWND tree = nullptr;
    program.WhenIdle(
        [&]
        {
            BrowserFrame& frame = Window().browser;
            ASSERT_TRUE(frame.IsShowing());
            tree = frame.folderView.TreeWindow(0);
            ASSERT_NE(tree, nullptr);
            g_treeProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingTreeProc)));
            HWND list = frame.ListWindow();
            SetFocus(list);
            treeWheels = 0;
            RECT client{};
            GetClientRect(tree, &client);
            POINT overTree{client.right / 2, client.bottom / 2};
            ClientToScreen(tree, &overTree);
            SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(overTree.x, overTree.y));
            // Over the list itself the list scrolls: nothing reaches the tree.
            RECT r{};
            GetWindowRect(list, &r);
            SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, 120),
                         MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
            // With the left button held over the list the turn stays in the list: the main window
            // would hand it back, for ever.
            SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(MK_LBUTTON, 120),
                         MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        });
    program.WhenIdle(
        [&]
        {
            EXPECT_EQ(treeWheels, 1);
            SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_treeProc));
            PostMessageW(Window().GetHwnd(), WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(media)}), 0);
}

TEST_F(BrowserWorkProgram, DroppedFilesAndFoldersOpenInTheViewerAndTheBrowser)
{
    WriteSetting(u"BrowserStyle", 1);
    Picture("one.bmp", RGB(10, 10, 10));
    Picture("two.bmp", RGB(20, 20, 20));
    const std::string elsewhere = home.Folder().Native("elsewhere");
    fs::create_directories(elsewhere + "/inner");
    {
        NImage picture(30, 30, 24, RGB(1, 2, 3));
        ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(elsewhere + "/far.bmp").c_str(), kFileTypeBMP, nullptr), 0);
    }
    auto drop = [](const std::vector<std::u16string>& paths)
    {
        HGLOBAL block = DropOf(paths);
        DragState.Active = 1;
        Main_Drop(Window().GetHwnd(), POINT{}, DROPEFFECT_COPY, reinterpret_cast<HDROP>(block));
        GlobalFree(block);
    };
    program.WhenIdle(
        [&]
        {
            // A file on the command line: the viewer, the browser closed.
            ASSERT_FALSE(Window().browser.IsOpen());
            ASSERT_EQ(ShownFile(), Utf8ToUtf16(media + "/one.bmp"));
            const int countBefore = FileCount;
            // Without a drag over the window nothing happens.
            HGLOBAL ignored = DropOf({Utf8ToUtf16(media + "/two.bmp")});
            DragState.Active = 0;
            Main_Drop(Window().GetHwnd(), POINT{}, DROPEFFECT_COPY, reinterpret_cast<HDROP>(ignored));
            GlobalFree(ignored);
            EXPECT_EQ(ShownFile(), Utf8ToUtf16(media + "/one.bmp"));
            // A file of the folder becomes current; only the first of several opens.
            drop({Utf8ToUtf16(media + "/two.bmp"), Utf8ToUtf16(media + "/one.bmp")});
            EXPECT_FALSE(DragState.Active);
            EXPECT_EQ(ShownFile(), Utf8ToUtf16(media + "/two.bmp"));
            EXPECT_EQ(FileCount, countBefore);
            ASSERT_GE(CurrentFileIndex, 0);
            EXPECT_EQ(std::u16string(FileList[CurrentFileIndex].Path), Utf8ToUtf16(media + "/two.bmp"));
            // A file of another folder is appended and becomes current.
            drop({Utf8ToUtf16(elsewhere + "/far.bmp")});
            EXPECT_EQ(FileCount, countBefore + 1);
            EXPECT_EQ(CurrentFileIndex, FileCount - 1);
            EXPECT_EQ(ShownFile(), Utf8ToUtf16(elsewhere + "/far.bmp"));
            // A path too long for the lists is refused.
            drop({Utf8ToUtf16(elsewhere + "/" + std::string(300, 'x') + ".bmp")});
            EXPECT_EQ(FileCount, countBefore + 1);
            // A folder opens the closed browser on it.
            drop({Utf8ToUtf16(elsewhere)});
        });
    program.WhenIdle(
        [&]
        {
            ASSERT_TRUE(Window().browser.IsShowing());
            ASSERT_EQ(SubfolderCount, 1);
            EXPECT_EQ(std::u16string(SubfolderList[0].Path), Utf8ToUtf16(elsewhere + "/inner"));
            // With the browser open a dropped folder is loaded into it.
            drop({Utf8ToUtf16(media)});
        });
    program.WhenIdle(
        [&]
        {
            ASSERT_TRUE(Window().browser.IsShowing());
            EXPECT_EQ(SubfolderCount, 0);
            EXPECT_EQ(FileCount, 2);
            // The main window refuses the program's own drag that started on it.
            DragState.Active = 1;
            DragState.SourceWindow = Window().GetHwnd();
            EXPECT_EQ(Main_DragOver(Window().GetHwnd(), POINT{}, DROPEFFECT_COPY), DROPEFFECT_NONE);
            DragState.SourceWindow = nullptr;
            EXPECT_EQ(Main_DragOver(Window().GetHwnd(), POINT{}, DROPEFFECT_COPY), DROPEFFECT_COPY);
            DragState.Active = 0;
            EXPECT_EQ(Main_DragOver(Window().GetHwnd(), POINT{}, DROPEFFECT_COPY), DROPEFFECT_NONE);
            // The viewer over the open browser: a dropped folder shows the browser on it.
            SendMessageW(Window().GetHwnd(), WM_COMMAND, 40139, 0);
        });
    program.WhenIdle(
        [&]
        {
            ASSERT_FALSE(Window().browser.IsShowing());
            drop({Utf8ToUtf16(elsewhere)});
        });
    program.WhenIdle(
        [&]
        {
            EXPECT_TRUE(Window().browser.IsShowing());
            EXPECT_EQ(SubfolderCount, 1);
            PostMessageW(Window().GetHwnd(), WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(media + "/one.bmp")}), 0);
}

TEST(CDropTargetKeys, TheEffectComesFromTheKeysWithinWhatTheSourceAllows)
{
    constexpr DWORD copy = DROPEFFECT_COPY, move = DROPEFFECT_MOVE, link = DROPEFFECT_LINK;
    const struct
    {
        bool accept;
        DWORD keys;
        DWORD allowed;
        bool granted;
        DWORD effect;
    } table[] = {
        {false, 0, copy | move, false, 0},
        {true, 0, copy | move, true, move},
        // A copy-only drag stays a copy with no key.
        {true, 0, copy, true, copy},
        {true, 0, move, true, move},
        {true, 0, link, true, link},
        {true, 0, 0, false, 0},
        {true, MK_CONTROL, copy | move, true, copy},
        {true, MK_CONTROL, move, false, 0},
        {true, MK_SHIFT, copy | move, true, move},
        {true, MK_SHIFT, copy, false, 0},
        // Link is never granted from the keys.
        {true, MK_CONTROL | MK_SHIFT, copy | move | link, false, 0},
        {true, MK_LBUTTON, copy, true, copy},
    };
    for (const auto& row : table)
    {
        DWORD effect = row.allowed;
        EXPECT_EQ(CDropTarget::EffectFromKeys(row.accept, row.keys, effect), row.granted)
            << row.keys << " " << row.allowed;
        EXPECT_EQ(effect, row.effect) << row.keys << " " << row.allowed;
    }
}
} // namespace
