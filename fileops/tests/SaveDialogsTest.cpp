// The save dialogs: the save-as choices without a window (presets, paths, the size search, recent
// folders, temporaries), the save-as dialog driven as a user drives it, the overwrite question and
// the Yes and No box.
#include "fileops/FileCommands.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "base/NLogMessage.h"
#include "fileops/MessageDialog.h"
#include "fileops/PhotoBackUpHandler.h"
#include "fileops/SaveAsChoices.h"
#include "fileops/tests/DialogScript.h"
#include "fileops/tests/FakeMediaHost.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Utf.h"
#include "platform/shell/KnownFolders.h"
#include "platform/user/MessageBox.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "platform/user/tests/InputTestSupport.h"
#include "ui/NMessageBox.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;
using mediatest::DialogScript;
using mediatest::FakeHost;
using tvqtest::Exists;
using tvqtest::ReadBytes;
using tvqtest::WriteBytes;

namespace
{
// Tests saving from the pure choices up to whole dialogs. The first tests call the save-as
// functions directly. The SaveDialogs fixture then opens a real picture, sets AppSettings, queues
// steps in a DialogScript and runs DoModal, which blocks while the steps act on the dialog from
// inside its loop. A step that opens another dialog is suspended until the next queued step has
// answered it, so the order of the steps is the order in which the dialogs open. Settings, the
// main window, the media host and the registered writers are global, so SetUp and TearDown put
// them back around each test.
std::u16string U(const NString& text) { return std::u16string(static_cast<const WCHAR*>(text) ? text : u""); }

TEST(SaveAsChoices, PresetsAndTheirEntries)
{
    // Preset button and quality are independent answers: entry 5 has a quality but no button of
    // its own, and entry 14 has a button but no quality. Entry 99 lies outside the list and falls
    // back to the custom button.
    struct Case
    {
        int entry;
        int button;
        bool quality;
    } cases[] = {{14, kPresetPng, false},     {6, kPresetJpeg, true},   {1, kPresetDocument, false},
                 {8, kPresetJxl, true},       {21, kPresetWebp, true},  {3, kPresetCustom, false},
                 {5, kPresetCustom, true},    {20, kPresetCustom, false}, {99, kPresetCustom, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(PresetButtonForEntry(c.entry), c.button) << c.entry;
        EXPECT_EQ(EntryHasQuality(c.entry), c.quality) << c.entry;
        // Several entries share the custom button, so it can't be turned back into one entry; it
        // yields 0, as checked after the loop.
        if (c.button != kPresetCustom)
        {
            EXPECT_EQ(EntryForPresetButton(c.button), c.entry);
        }
    }
    EXPECT_EQ(EntryForPresetButton(kPresetCustom), 0);
    const std::vector<SaveAsFormat> formats = SaveAsFormats();
    ASSERT_GE(formats.size(), 21u);
    // Entries count from 1 and the vector from 0, so entry 14 is formats[13], entry 6 is
    // formats[5] and entry 21 is formats[20].
    EXPECT_EQ(U(formats[13].text), u"PNG - Portable Network Graphics (*.png)");
    EXPECT_EQ(U(formats[5].extension), u"jpg");
    EXPECT_EQ(U(formats[20].extension), u"webp");
}

TEST(SaveAsChoices, TheDestinationKeepsFolderAndNameAndTakesTheExtension)
{
    // Only the text after the last dot is replaced, so archive.tar.gz becomes archive.tar.jpg. A
    // folder's trailing slash isn't doubled, and an empty folder adds none.
    struct Case
    {
        const WCHAR* folder;
        const WCHAR* name;
        const WCHAR* extension;
        const WCHAR* path;
    } cases[] = {
        {u"/home/u/Pictures", u"photo.jpg", u"png", u"/home/u/Pictures/photo.png"},
        {u"/home/u/Pictures/", u"photo.jpg", u"png", u"/home/u/Pictures/photo.png"},
        {u"/p", u"archive.tar.gz", u"jpg", u"/p/archive.tar.jpg"},
        {u"/p", u"noextension", u"tif", u"/p/noextension.tif"},
        {u"", u"photo.jpg", u"webp", u"photo.webp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(U(ComposeDestinationPath(c.folder, c.name, c.extension)), c.path);
    EXPECT_EQ(U(ReplaceExtension(u"/a.b/name", u"png")), u"/a.b/name.png") << "a dot in a folder is no extension";
    // A folder of 300 characters is too long for a path here. The result is then empty, since a
    // shortened path would name another file.
    const std::u16string deep(300, u'd');
    EXPECT_TRUE(ComposeDestinationPath(deep.c_str(), u"a.jpg", u"png").IsEmpty()) << "never cut";
    EXPECT_EQ(U(FolderPart(u"/x/y/z.jpg")), u"/x/y");
    EXPECT_EQ(U(FileNamePart(u"/x/y/z.jpg")), u"z.jpg");
}

// Sizes in KB that grow evenly from 300 at quality 50 to 900 at 85, and the qualities asked for.
struct FakeSizes
{
    int s50 = 300, s85 = 900;
    std::vector<int> asked;
    // Integer arithmetic: quality 55 gives 300 + 5 * 600 / 35 = 385 and 56 gives 402. Below 50 the
    // same line goes on downwards, so 38 gives 95 and 39 gives 112.
    int operator()(int q)
    {
        asked.push_back(q);
        return s50 + (q - 50) * (s85 - s50) / 35;
    }
};

TEST(SaveAsChoices, TheQualityForASizeWalksFromTheNearerMeasure)
{
    {
        FakeSizes sizes;
        // std::ref makes the search call this very object; with a copy, asked would stay empty
        // here. The first two measures are the ends 50 and 85, so asked[2] is the first step of
        // the walk. For 400 KB the walk ends at 55, the last quality below the target.
        const int q = FindQualityForSize(400, std::ref(sizes));
        EXPECT_EQ(sizes.asked[2], 51) << "up from 50";
        EXPECT_LT(sizes(q), 400);
        EXPECT_GE(sizes(q + 1), 400);
    }
    {
        FakeSizes sizes;
        // Even quality 100 gives only 300 + 50 * 600 / 35 = 1157 KB, so the walk stops at the top
        // of the range.
        EXPECT_EQ(FindQualityForSize(5000, std::ref(sizes)), 100);
        EXPECT_EQ(sizes.asked[2], 86) << "up from 85";
    }
    {
        FakeSizes sizes;
        // 100 KB is below the 300 of quality 50, so the walk goes down and ends at 38, the first
        // quality that fits.
        const int q = FindQualityForSize(100, std::ref(sizes));
        EXPECT_EQ(sizes.asked[2], 49) << "down from 50";
        EXPECT_LE(sizes(q), 100);
        EXPECT_GT(sizes(q + 1), 100);
    }
    {
        FakeSizes sizes;
        EXPECT_EQ(FindQualityForSize(900, std::ref(sizes)), 85);
        EXPECT_EQ(sizes.asked.size(), 2u) << "s85 equal to the target";
    }
    // The size stays at 5 whatever the quality, so the walk down must stop at 1 by its own bound.
    EXPECT_EQ(FindQualityForSize(1, [](int) { return 5; }), 1) << "no quality is small enough";
}

TEST(SaveAsChoices, RecentFoldersAreUniqueNewestFirstAndAtMostTwenty)
{
    std::vector<NString> recent;
    // The folders run from /fa to /fy, 25 in all, so five have to drop out.
    for (int i = 0; i < 25; ++i)
        PutRecentFolderFirst(recent, (u"/f" + std::u16string(1, static_cast<char16_t>(u'a' + i))).c_str());
    EXPECT_EQ(recent.size(), 20u);
    EXPECT_EQ(U(recent[0]), u"/fy");
    // /fm is still among the twenty newest, so this must move it to the front, not enter it a
    // second time.
    PutRecentFolderFirst(recent, u"/fm");
    EXPECT_EQ(U(recent[0]), u"/fm");
    EXPECT_EQ(std::count_if(recent.begin(), recent.end(), [](const NString& f) { return f.Compare(u"/fm") == 0; }), 1);
}

TEST(SaveAsChoices, TemporariesAreMadeInTheTemporaryFolderAndKept)
{
    tvqtest::TestFolder folder;
    // Declared after folder and so restored before the folder is removed.
    tvqtest::ScopedEnv tmp("TMPDIR", folder.Native());
    const NString a = MakeTemporaryFile(u"png"), b = MakeTemporaryFile(u"png");
    ASSERT_FALSE(a.IsEmpty());
    EXPECT_NE(U(a), U(b));
    const std::string name = fs::path(Utf16ToUtf8(U(a))).filename().string();
    // The fixture's Temporaries() recognises the files by this same prefix.
    EXPECT_EQ(name.substr(0, 3), "orv");
    EXPECT_EQ(name.substr(name.size() - 4), ".png");
    // The file exists as soon as its name is returned, which keeps a second call from getting the
    // same name.
    EXPECT_TRUE(Exists(Utf16ToUtf8(U(a))));
}

// What the last recording writer was asked to write still.
int recordedStill = -1;
// Stands in for the GIF writer through RegisterImageFileClass. The saving code creates the object
// itself, so what it saw must be left in a global. The picture is ignored and a fixed text
// written, which the test can look for in the target.
class RecordingGifWriter : public NImageFile
{
public:
    NImageFileType GetFileType() const override { return kFileTypeGIF; }
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile*) override
    {
        recordedStill = saveOptions.stillImageOnly;
        std::ofstream(Utf16ToUtf8(std::u16string(path)), std::ios::binary) << "GIF89a-recorded";
        return kImageFileNoError;
    }
};

int saveAsCommands = 0;
// Counts the save-as commands that reach the main window; the window has no other behaviour of its
// own.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) == kCommandSaveAs)
        ++saveAsCommands;
    return DefWindowProcW(window, message, wParam, lParam);
}

class SaveDialogs : public ::testing::Test
{
protected:
    // The order matters: the settings are reset before the paths are entered, and the media host
    // and the backups are in place before a test opens a picture.
    void SetUp() override
    {
        app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
        ResetSettings();
        ResetViewerState();
        RegisterBuiltInFormats();
        SetMediaHost(&host);
        SetPhotoBackUps(&backups);
        fs::create_directories(folder.Native("home/.config"));
        fs::create_directories(folder.Native("photos"));
        fs::create_directories(folder.Native("tmp"));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = u"TvqSaveDialogOwner";
        // The result isn't checked because the class remains registered from the first test on.
        RegisterClassExW(&wc);
        MainHwnd = CreateWindowExW(0, u"TvqSaveDialogOwner", u"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                   nullptr, nullptr, nullptr);
        // This folder isn't created here; tests that need it beforehand make it, and the others
        // show that saving does.
        AppSettings.LastSaveDir = Utf8ToUtf16(folder.Native("out")).c_str();
        AppSettings.LastSaveDirMRU.clear();
        saveAsCommands = 0;
        // With this presenter a message box opens no window: its text is recorded and OK returned
        // at once, so no script step is needed for it.
        SetNMessageBoxPresenter(&RecordLogBox);
        logBoxes.clear();
    }
    void TearDown() override
    {
        SetNMessageBoxPresenter(nullptr);
        // The picture is closed while the host and the backups are still set, and before the main
        // window is destroyed.
        Main_CloseMedia();
        SetPhotoBackUps(nullptr);
        SetMediaHost(nullptr);
        DestroyWindow(MainHwnd);
        MainHwnd = nullptr;
        // Undoes any writer a test has registered, such as the recording GIF writer.
        RegisterBuiltInFormats();
    }
    static int RecordLogBox(const WCHAR*, const WCHAR* text)
    {
        logBoxes.emplace_back(text);
        return IDOK;
    }
    std::string Native(const std::string& name) const { return folder.Native(name); }
    std::u16string Wide(const std::string& name) const { return Utf8ToUtf16(folder.Native(name)); }
    // Writes a one-coloured picture and opens it as a user's file. A failed ASSERT leaves only
    // this helper, not the test that called it.
    void Show(const std::string& name, int width, int height)
    {
        NImage picture(width, height, 24, RGB(30, 120, 200));
        ASSERT_EQ(SaveImageFile(&picture, Wide("photos/" + name).c_str(), 0, nullptr), kImageFileNoError);
        Main_OpenMedia(Wide("photos/" + name).c_str());
        ASSERT_NE(CurrentImage, nullptr);
    }
    // Counts the names that begin with "orv"; rfind from position 0 matches only at the start, and
    // each match adds 1.
    size_t Temporaries() const
    {
        size_t count = 0;
        for (const auto& item : fs::directory_iterator(folder.Native("tmp")))
            count += item.path().filename().string().rfind("orv", 0) == 0;
        return count;
    }
    // Sends the preview timer's message directly, so the preview is complete when the call returns
    // and no test waits for a real timer.
    static void Preview(HWND dialog) { SendMessageW(dialog, WM_TIMER, SaveAsDlg::kPreviewTimer, 0); }
    static void Click(HWND dialog, int id) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    static bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
    static bool Visible(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }

    // The order is needed: the three variables take their values from folder, which must be built
    // before them and removed after them.
    tvqtest::TestFolder folder;
    tvqtest::ScopedEnv home{"HOME", folder.Native("home")};
    tvqtest::ScopedEnv config{"XDG_CONFIG_HOME", folder.Native("home/.config")};
    tvqtest::ScopedEnv tmp{"TMPDIR", folder.Native("tmp")};
    std::unique_ptr<NWinApp> app;
    FakeHost host;
    PhotoBackUpHandler backups;
    // Static because RecordLogBox is passed as a plain function pointer and has no fixture object
    // to write to.
    static inline std::vector<std::u16string> logBoxes;
};

TEST_F(SaveDialogs, TheLastFilterChoosesThePresetAndTheQualityControls)
{
    Show("photo.jpg", 40, 30);
    struct Case
    {
        int filter;
        int button;
        bool listEnabled;
        bool qualityShown;
    } cases[] = {{14, kPresetPng, false, false}, {3, kPresetCustom, true, false}, {6, kPresetJpeg, false, true}};
    for (const Case& c : cases)
    {
        // The dialog takes its first preset from this setting, so it must be set before DoModal.
        AppSettings.LastSaveFilter = c.filter;
        DialogScript script;
        script.Then(
            [&](HWND dialog)
            {
                EXPECT_TRUE(Checked(dialog, c.button)) << c.filter;
                // The buttons act as one group: whichever is checked, the other five must be
                // clear.
                for (int other : {kPresetPng, kPresetJpeg, kPresetCustom, kPresetJxl, kPresetWebp, kPresetDocument})
                    if (other != c.button)
                    {
                        EXPECT_FALSE(Checked(dialog, other)) << c.filter << " " << other;
                    }
                EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, 1066)) != FALSE, c.listEnabled) << c.filter;
                EXPECT_EQ(Visible(dialog, 1069), c.qualityShown) << c.filter;
                // The filter counts from 1 and the list from 0, so filter 14 selects row 13.
                EXPECT_EQ(SendDlgItemMessageW(dialog, 1066, CB_GETCURSEL, 0, 0), c.filter - 1);
                EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1038)) << "the focus starts in the path";
                // Each script must end its dialog, or DoModal wouldn't return.
                Click(dialog, IDCANCEL);
            });
        EXPECT_EQ(SaveAsDlg(MainHwnd).DoModal(), 0);
    }
}

TEST_F(SaveDialogs, AnotherFormatChangesOnlyTheExtension)
{
    Show("photo.jpg", 40, 30);
    AppSettings.LastSaveFilter = kSaveEntryJpeg;
    DialogScript script;
    script.Then(
        [&](HWND dialog)
        {
            EXPECT_EQ(std::u16string(DialogScript::Text(dialog, 1038)), Wide("out/photo.jpg"));
            Click(dialog, kPresetPng);
            EXPECT_EQ(std::u16string(DialogScript::Text(dialog, 1038)), Wide("out/photo.png"));
            // The choice is stored at the click and not at OK, so it remains after the Cancel
            // below.
            EXPECT_EQ(AppSettings.LastSaveFilter, kSaveEntryPng);
            // The folder buttons: the desktop, the pictures folder, the folder current at opening.
            WCHAR desktop[MAX_PATH] = {}, pictures[MAX_PATH] = {}, current[MAX_PATH] = {};
            EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, nullptr, 0, desktop), S_OK);
            // Asked for without the create flag the desktop gets, so the folder found after the
            // click was made by the button.
            SHGetFolderPathW(nullptr, CSIDL_MYPICTURES, nullptr, 0, pictures);
            GetCurrentDirectoryW(MAX_PATH, current);
            Click(dialog, 1052);
            EXPECT_EQ(std::u16string(DialogScript::Text(dialog, 1038)), std::u16string(desktop) + u"/photo.png");
            Click(dialog, 1053);
            EXPECT_EQ(std::u16string(DialogScript::Text(dialog, 1038)), std::u16string(pictures) + u"/photo.png");
            EXPECT_TRUE(fs::is_directory(Utf16ToUtf8(std::u16string(pictures)))) << "made when missing";
            Click(dialog, 1051);
            EXPECT_EQ(std::u16string(DialogScript::Text(dialog, 1038)), std::u16string(current) + u"/photo.png");
            Click(dialog, IDCANCEL);
        });
    SaveAsDlg(MainHwnd).DoModal();
}

// Keys for the menus the dialog tracks, one at each idle of the menu loop.
std::deque<WORD> menuKeys;
// Kept so that the hook procedure can pass calls on and the test can remove the hook.
HHOOK menuHook = nullptr;
// A tracked menu runs its own loop inside Click, so the step can't send keys until the menu has
// closed. The loop announces each idle moment with WM_ENTERIDLE, and the hook uses it to send one
// key at a time, after the previous one was handled.
LRESULT CALLBACK StepMenus(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == WM_ENTERIDLE && message->wParam == MSGF_MENU)
    {
        // With no keys left the menu is closed, so a menu that stays open fails a check and
        // doesn't hang the test.
        if (menuKeys.empty())
            EndMenu();
        else
        {
            tvqtest::SendKey(menuKeys.front());
            menuKeys.pop_front();
        }
    }
    return CallNextHookEx(menuHook, code, wParam, lParam);
}

TEST_F(SaveDialogs, TheRecentFoldersAndTheChangeButtonChooseTheFolder)
{
    Show("photo.jpg", 40, 30);
    AppSettings.LastSaveFilter = kSaveEntryPng;
    AppSettings.LastSaveDirMRU = {NString(u"/x/first"), NString(u"/x/second")};
    const std::u16string renamed = Wide("photos/renamed.jpg");
    menuHook = SetWindowsHookExW(WH_CALLWNDPROC, StepMenus, nullptr, GetCurrentThreadId());
    DialogScript script;
    script
        .Then(
            [&](HWND dialog)
            {
                // Two steps down reach the second folder, and Return chooses it.
                menuKeys = {VK_DOWN, VK_DOWN, VK_RETURN};
                Click(dialog, 1049);
                EXPECT_TRUE(menuKeys.empty()) << "the menu took the keys";
                EXPECT_EQ(host.menusTracked, 1) << "through the main window's menu bar";
                EXPECT_EQ(std::u16string(DialogScript::Text(dialog, 1038)), u"/x/second/photo.png");
                EXPECT_EQ(U(AppSettings.LastSaveDir), u"/x/second");
                // The system's save dialog opens inside; its step follows.
                Click(dialog, 1047);
                // The name was typed as .jpg, but the PNG preset decides the extension.
                EXPECT_EQ(std::u16string(DialogScript::Text(dialog, 1038)), Wide("photos/renamed.png"));
                EXPECT_EQ(U(AppSettings.LastSaveDir), Wide("photos"));
                // The two folders entered at the start plus the new one; choosing /x/second from
                // the menu added no duplicate.
                ASSERT_EQ(AppSettings.LastSaveDirMRU.size(), 3u);
                EXPECT_EQ(U(AppSettings.LastSaveDirMRU[0]), Wide("photos")) << "a new folder goes first";
                Click(dialog, IDCANCEL);
            })
        .Then(
            [&](HWND chooser)
            {
                SetDlgItemTextW(chooser, edt1, renamed.c_str());
                // Posted and not sent, so this step can return before the chooser handles its OK
                // and closes.
                PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            });
    EXPECT_EQ(SaveAsDlg(MainHwnd).DoModal(), 0);
    UnhookWindowsHookEx(menuHook);
    EXPECT_FALSE(Exists(Utf16ToUtf8(renamed))) << "choosing a name writes nothing";
}

TEST_F(SaveDialogs, EachPreviewLeavesOneTemporaryAndCancelNone)
{
    Show("photo.png", 60, 40);
    AppSettings.LastSaveFilter = kSaveEntryJpeg;
    DialogScript script;
    script.Then(
        [&](HWND dialog)
        {
            Preview(dialog);
            EXPECT_EQ(Temporaries(), 1u);
            Click(dialog, kPresetPng);
            // Changing the format mustn't add a second file to the first preview's.
            EXPECT_EQ(Temporaries(), 1u);
            Click(dialog, kPresetWebp);
            EXPECT_EQ(Temporaries(), 1u);
            EXPECT_NE(std::u16string(DialogScript::Text(dialog, 1436)), u"");
            Click(dialog, IDCANCEL);
        });
    EXPECT_EQ(SaveAsDlg(MainHwnd).DoModal(), 0);
    // Counted only after DoModal, when the dialog has ended and removed its last preview.
    EXPECT_EQ(Temporaries(), 0u);
    EXPECT_FALSE(Exists(Native("out/photo.webp")));
}

TEST_F(SaveDialogs, OkWritesThePreviewsBytesAndLeavesNoTemporary)
{
    Show("photo.png", 60, 40);
    AppSettings.LastSaveFilter = kSaveEntryPng;
    std::string previewBytes;
    DialogScript script;
    script.Then(
        [&](HWND dialog)
        {
            Preview(dialog);
            // The bytes must be read before OK, since the temporary is gone afterwards. The folder
            // holds just this one file, as the dialog has made only one preview.
            for (const auto& item : fs::directory_iterator(folder.Native("tmp")))
                previewBytes = ReadBytes(item.path().string());
            Click(dialog, IDOK);
        });
    // Cleared first so that the 1 below can only come from this save.
    ShownFileSaved = 0;
    EXPECT_EQ(SaveAsDlg(MainHwnd).DoModal(), IDOK);
    EXPECT_EQ(ShownFileSaved, 1);
    // Guards the comparison below: without a preview both sides could be empty and still be equal.
    ASSERT_FALSE(previewBytes.empty());
    EXPECT_EQ(ReadBytes(Native("out/photo.png")), previewBytes) << "the folder is made on the way";
    EXPECT_EQ(Temporaries(), 0u);
    EXPECT_EQ(U(AppSettings.LastSaveDirMRU.at(0)), Wide("out"));
    std::vector<uint32_t> numbers;
    EXPECT_FALSE(backups.ListBackupNumbers(Wide("out/photo.png").c_str(), numbers)) << "a new file has no backup";
}

TEST_F(SaveDialogs, AnExistingTargetIsAskedForAndBackedUp)
{
    Show("photo.png", 60, 40);
    AppSettings.LastSaveFilter = kSaveEntryPng;
    fs::create_directories(Native("out"));
    WriteBytes(Native("out/photo.png"), "the old file");
    DialogScript script;
    script
        .Then(
            [&](HWND dialog)
            {
                Preview(dialog);
                // Click returns only after the question has closed, so the checks below see the
                // state after No.
                Click(dialog, IDOK); // the question opens inside; No keeps the dialog
                EXPECT_TRUE(IsWindow(dialog));
                EXPECT_EQ(ReadBytes(Native("out/photo.png")), "the old file");
                Click(dialog, IDOK); // Yes this time
            })
        .Then(DialogScript::Key(VK_ESCAPE)) // No
        .Then(DialogScript::Key(VK_RETURN)); // Yes
    EXPECT_EQ(SaveAsDlg(MainHwnd).DoModal(), IDOK);
    EXPECT_NE(ReadBytes(Native("out/photo.png")), "the old file");
    std::vector<uint32_t> numbers;
    ASSERT_TRUE(backups.ListBackupNumbers(Wide("out/photo.png").c_str(), numbers));
    EXPECT_EQ(numbers.size(), 2u) << "the old content and the new";
}

TEST_F(SaveDialogs, AReadOnlyTargetAndAnUncreatableFolderAreRefused)
{
    Show("photo.png", 60, 40);
    AppSettings.LastSaveFilter = kSaveEntryPng;
    fs::create_directories(Native("out"));
    WriteBytes(Native("out/photo.png"), "protected");
    // Without write permission for the owner the file can't be opened for writing, though it can
    // still be read for the comparison.
    fs::permissions(Native("out/photo.png"), fs::perms::owner_read | fs::perms::group_read);
    WriteBytes(Native("blocker"), "a file, not a folder");
    std::vector<std::u16string> infoBoxes;
    // The handler answers system message boxes without a window. It refers to the local infoBoxes,
    // so it must be removed again before the test returns.
    SetMessageBoxHandler(
        [&](HWND, std::u16string_view text, std::u16string_view, UINT)
        {
            infoBoxes.emplace_back(text);
            return IDOK;
        });
    DialogScript script;
    script
        .Then(
            [&](HWND dialog)
            {
                Preview(dialog);
                Click(dialog, IDOK);
                EXPECT_TRUE(IsWindow(dialog));
                EXPECT_EQ(ReadBytes(Native("out/photo.png")), "protected");
                // blocker is a file, so no folder can be made beneath it, whatever the
                // permissions.
                SetDlgItemTextW(dialog, 1038, Wide("blocker/sub/photo.png").c_str());
                Click(dialog, IDOK);
                EXPECT_TRUE(IsWindow(dialog));
                EXPECT_FALSE(Exists(Native("blocker/sub")));
                Click(dialog, IDCANCEL);
            })
        .Then(DialogScript::Key(VK_RETURN)) // Yes, replace it
        .Then(DialogScript::Press(IDOK));   // the target is write-protected
    EXPECT_EQ(SaveAsDlg(MainHwnd).DoModal(), 0);
    SetMessageBoxHandler({});
    // Only the folder error goes through the message box handler; the write protection is reported
    // by a scripted dialog.
    ASSERT_EQ(infoBoxes.size(), 1u);
    EXPECT_EQ(infoBoxes[0], u"Cannot create path! " + Wide("blocker/sub"));
}

TEST_F(SaveDialogs, AFailedWriteIsShownAndNotReportedAsDone)
{
    Show("photo.png", 8, 8);
    // 250 x 250 pixels of 3 bytes are 187500 bytes, and random colours hardly compress, so the PNG
    // is far above the limit of 16384. The fixed seed gives the same picture in each run.
    CurrentImage->image.Create(250, 250, 24, 0);
    std::mt19937 random(3);
    for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 250; ++x)
            SetPixel(CurrentImage->image.dc, x, y, RGB(random() & 255, random() & 255, random() & 255));
    AppSettings.LastSaveFilter = kSaveEntryPng;
    fs::create_directories(Native("out"));
    WriteBytes(Native("out/photo.png"), "the old file");
    DialogScript script;
    script
        .Then(
            [&](HWND dialog)
            {
                // The preview is made before the limit applies, so the failure falls in the write
                // to the target and not in the temporary.
                Preview(dialog);
                // Lasts until the step ends and so also covers the question that opens inside
                // Click.
                tvqtest::FileSizeLimit limit(16384);
                Click(dialog, IDOK);
            })
        .Then(DialogScript::Key(VK_RETURN)); // Yes, replace it
    ShownFileSaved = 0;
    // The script has no Cancel: the dialog closes by itself after the failed write and returns 0,
    // not IDOK.
    EXPECT_EQ(SaveAsDlg(MainHwnd).DoModal(), 0);
    EXPECT_EQ(ShownFileSaved, 0) << "a failed write leaves the picture unsaved";
    EXPECT_EQ(ReadBytes(Native("out/photo.png")), "the old file");
    ASSERT_EQ(logBoxes.size(), 1u);
    // Only the start is compared; the reason after the last dash isn't part of the check.
    EXPECT_EQ(logBoxes[0].rfind(u"Failed saving " + Wide("out/photo.png") + u" - ", 0), 0u);
    EXPECT_EQ(Temporaries(), 0u);
}

TEST_F(SaveDialogs, AnAnimationIsWrittenAsOnePicture)
{
    Show("photo.png", 20, 20);
    // Registered after Show, and undone in TearDown, which registers the built-in formats again.
    RegisterImageFileClass(kFileTypeGIF, [] { return static_cast<NImageFile*>(new RecordingGifWriter); });
    AppSettings.LastSaveFilter = kSaveEntryGif;
    // -1 means that no writer was called, which a plain 0 couldn't be told from a request for all
    // frames.
    recordedStill = -1;
    DialogScript script;
    script.Then(
        [&](HWND dialog)
        {
            Preview(dialog);
            Click(dialog, IDOK);
        });
    EXPECT_EQ(SaveAsDlg(MainHwnd).DoModal(), IDOK);
    EXPECT_EQ(recordedStill, 1);
    EXPECT_EQ(ReadBytes(Native("out/photo.gif")), "GIF89a-recorded");
}

TEST_F(SaveDialogs, TheOverwriteQuestionAnswersByKeyAndButton)
{
    Show("photo.jpg", 20, 20);
    // Return overwrites, Escape declines, and the third button returns a value of its own and also
    // sends the user on to the save-as dialog.
    struct Case
    {
        DialogScript::Step step;
        INT_PTR result;
        int saveAs;
    } cases[] = {{DialogScript::Key(VK_RETURN), 1, 0},
                 {DialogScript::Key(VK_ESCAPE), 0, 0},
                 {DialogScript::Press(1047), SaveImageOverwriteDlg::kChoseSaveAs, 1}};
    for (const Case& c : cases)
    {
        saveAsCommands = 0;
        DialogScript script;
        script.Then(
            [&](HWND dialog)
            {
                EXPECT_NE(std::u16string(DialogScript::Text(dialog, 1220)), u"");
                c.step(dialog);
            });
        EXPECT_EQ(SaveImageOverwriteDlg(MainHwnd).DoModal(), c.result);
        MSG msg;
        // The command is still in the queue when the dialog returns, so the messages must be
        // dispatched before counting. Where 0 is expected, this also shows that none was waiting.
        while (PeekMessageW(&msg, MainHwnd, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        EXPECT_EQ(saveAsCommands, c.saveAs);
    }
}

TEST_F(SaveDialogs, TheYesNoQuestionAnswersByKey)
{
    DialogScript script;
    // The steps are queued in advance, one for each of the two dialogs opened below.
    script.Then(DialogScript::Key(VK_RETURN)).Then(DialogScript::Key(VK_ESCAPE));
    EXPECT_EQ(RunMessageDialog(u"Caption", u"Question?", MainHwnd, u"DlgBackground"), IDYES);
    EXPECT_EQ(RunMessageDialog(u"Caption", u"Question?", MainHwnd, u"DlgBackground"), IDNO);
}
} // namespace
