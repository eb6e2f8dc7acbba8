// The file-information dialog run modally over a shown picture: its rows, the copy on the
// clipboard, the buttons it enables and the read-only box written on OK.
#include "fileinfo/FileInfoDlg.h"
#include "fileinfo/EditJPGCommentDlg.h"
#include "fileinfo/FileDateDlg.h"

#include "app/AppState.h"
#include "browser/FileEntry.h"
#include "fileinfo/tests/FileInfoTestSupport.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileJPG.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/Utf.h"
#include "platform/user/Clipboard.h"
#include "platform/user/MessageBox.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace
{
using jpegtest::WriteBytes;

// Runs the step once the first dialog that opens takes its first message; the step must end it.
class OneStep
{
public:
    // Installs both hooks for the calling thread alone, and must be built before DoModal, because
    // DoModal returns only after the dialog has ended. OnActivate notices the dialog and posts a
    // marker message to it; OnMessage runs the step when the dialog's message loop takes that
    // marker, so the step finds the controls already set up.
    explicit OneStep(std::function<void(HWND)> step) : step_(std::move(step))
    {
        current_ = this;
        activation_ = SetWindowsHookExW(WH_CBT, OnActivate, nullptr, GetCurrentThreadId());
        retrieval_ = SetWindowsHookExW(WH_GETMESSAGE, OnMessage, nullptr, GetCurrentThreadId());
    }
    // Removes the hooks before current_ is cleared, then fails the test if the step never ran.
    // Without that check a dialog that did not open would leave the step's expectations
    // unexamined.
    ~OneStep()
    {
        UnhookWindowsHookEx(retrieval_);
        UnhookWindowsHookEx(activation_);
        current_ = nullptr;
        EXPECT_TRUE(ran_) << "no dialog opened";
    }

private:
    static constexpr WPARAM kMarker = 0x5C22;
    static LRESULT CALLBACK OnActivate(int code, WPARAM wParam, LPARAM lParam)
    {
        // At HCBT_ACTIVATE the wParam is the window about to become active. The owner window is
        // passed over, and posted_ limits this to one marker even when the dialog is activated
        // again.
        if (code == HCBT_ACTIVATE && current_ && !current_->posted_ && reinterpret_cast<HWND>(wParam) != MainHwnd)
        {
            current_->posted_ = true;
            PostMessageW(reinterpret_cast<HWND>(wParam), WM_NULL, kMarker, 0);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static LRESULT CALLBACK OnMessage(int code, WPARAM wParam, LPARAM lParam)
    {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        // PM_REMOVE matters because the hook also sees messages that are merely peeked at and left
        // in the queue; acting on those would run the step before the marker is taken.
        if (code == HC_ACTION && wParam == PM_REMOVE && current_ && !current_->ran_ && msg->message == WM_NULL &&
            msg->wParam == kMarker)
        {
            msg->wParam = 0;
            // Set before the call, since the step may open another modal dialog whose loop passes
            // through this same hook while the step is still running.
            current_->ran_ = true;
            current_->step_(msg->hwnd);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    // The hook procedures get no user data, so they reach the object through this pointer. A
    // OneStep built inside a running step takes it over and leaves it null; the outer one has set
    // both flags by then and needs no more calls.
    static inline OneStep* current_ = nullptr;
    std::function<void(HWND)> step_;
    HHOOK activation_ = nullptr, retrieval_ = nullptr;
    bool posted_ = false, ran_ = false;
};

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

std::u16string ClipboardText()
{
    std::u16string text;
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT))
    {
        if (const char16_t* chars = static_cast<const char16_t*>(GlobalLock(data)))
            text = chars;
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// Asks the list view for one cell; the item goes in wParam and the column in the structure. The
// buffer takes 259 characters and the terminator, so longer text comes back cut.
std::u16string ItemText(HWND list, int item, int column)
{
    WCHAR text[260] = {};
    LVITEMW lv{};
    lv.iSubItem = column;
    lv.pszText = text;
    lv.cchTextMax = 260;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
    return text;
}

// Fixture that sets up the globals the dialogs read: the app object, an owner window in MainHwnd,
// and the current file and picture. Message boxes are caught and their texts kept in boxes, so a
// failure report cannot stop the run waiting for a click.
class FileInfoDialog : public jpegtest::TempFolder
{
protected:
    void SetUp() override
    {
        jpegtest::TempFolder::SetUp();
        app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = u"TvqFileInfoOwner";
        RegisterClassExW(&wc);
        MainHwnd = CreateWindowExW(0, u"TvqFileInfoOwner", u"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                   nullptr, nullptr, nullptr);
        SetMessageBoxHandler(
            [](HWND, std::u16string_view text, std::u16string_view, UINT)
            {
                boxes.emplace_back(text);
                return IDOK;
            });
        // The vector is static so that the captureless handler can reach it; it therefore outlives
        // a test and has to be emptied for the next.
        boxes.clear();
    }
    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        // The tests point this at a picture local to their body, which no longer exists here, so
        // the globals are reset before the window and the app go.
        CurrentImage = nullptr;
        FileList = nullptr;
        FileCount = 0;
        CurrentFileIndex = 0;
        DestroyWindow(MainHwnd);
        MainHwnd = nullptr;
        app.reset();
        jpegtest::TempFolder::TearDown();
    }

    // The file shown as the browser's only file.
    void Show(NImageFileGeneric& file, const std::string& name)
    {
        const std::u16string path = U16(name);
        std::copy(path.begin(), path.end(), entry.Path);
        entry.Path[path.size()] = 0;
        FileList = &entry;
        FileCount = 1;
        CurrentFileIndex = 0;
        file.SetFileName(path.c_str());
        // Only the address is stored, so the picture must stay alive until the dialog has closed.
        CurrentImage = &file;
    }

    std::unique_ptr<NWinApp> app;
    FileEntry entry;
    static inline std::vector<std::u16string> boxes;
};

TEST_F(FileInfoDialog, ListsCopiesAndEnablesAsTheFileAllows)
{
    WriteBytes(Path("photo.jpg"), fileinfotest::JpegWithExif({{0, 315, "Painter"}}));
    NImageFileGeneric file;
    file.fileType = kFileTypeJPG;
    ASSERT_TRUE(file.image.Create(1200, 800, 24, 0));
    ASSERT_TRUE(file.metadata.exif.CreateEmpty());
    ASSERT_TRUE(file.metadata.exif.SetTagText("Painter", 0, 315));
    Show(file, "photo.jpg");

    // The comment button needs a writable JPEG, the DPI button a writable JPEG or PNG: mode 0444
    // turns both off and ticks the read-only box, and type PNG turns off the comment button alone.
    const struct
    {
        const char* name;
        mode_t mode;
        int type;
        bool comment, dpi, readOnly;
    } cases[] = {
        {"a JPEG", 0644, kFileTypeJPG, true, true, false},
        {"a read-only JPEG", 0444, kFileTypeJPG, false, false, true},
        {"a PNG", 0644, kFileTypePNG, false, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ::chmod(Path("photo.jpg").c_str(), c.mode);
        // The PNG case keeps the name photo.jpg and the JPEG bytes, so the buttons are shown to
        // follow fileType.
        file.fileType = c.type;
        std::u16string copied;
        bool comment = false, dpi = false, readOnly = false, hiddenEnabled = true;
        int rows = 0;
        std::u16string firstLabel, width;
        OneStep step(
            [&](HWND dialog)
            {
                HWND list = GetDlgItem(dialog, 1089);
                rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
                firstLabel = ItemText(list, 0, 1);
                for (int i = 0; i < rows; ++i)
                {
                    if (ItemText(list, i, 1) == u"1200 Pixels")
                        width = ItemText(list, i, 1);
                }
                comment = IsWindowEnabled(GetDlgItem(dialog, 1048)) != FALSE;
                dpi = IsWindowEnabled(GetDlgItem(dialog, 1050)) != FALSE;
                readOnly = IsDlgButtonChecked(dialog, 1037) == BST_CHECKED;
                hiddenEnabled = IsWindowEnabled(GetDlgItem(dialog, 1036)) != FALSE;
                // Sent, so that the copy is finished when the clipboard is read on the next line;
                // the cancel below is posted, so that it is handled after the step has returned.
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1047, BN_CLICKED), 0);
                copied = ClipboardText();
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            });
        FileInfoDlg(MainHwnd).DoModal();
        EXPECT_GT(rows, 10);
        EXPECT_EQ(firstLabel, U16("photo.jpg"));
        EXPECT_EQ(width, u"1200 Pixels");
        EXPECT_EQ(comment, c.comment);
        EXPECT_EQ(dpi, c.dpi);
        EXPECT_EQ(readOnly, c.readOnly);
        EXPECT_FALSE(hiddenEnabled);
        const std::string text = Utf16ToUtf8(copied);
        EXPECT_NE(text.find("1200 Pixels\r\n"), std::string::npos) << text;
        // The heading is 38 characters long, so a single tab brings it to column 40, where the
        // values start; its own value is empty and the line ends there.
        EXPECT_NE(text.find("---------------- EXIF ----------------\t\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\tPainter\r\n"), std::string::npos) << text;
    }
    ::chmod(Path("photo.jpg").c_str(), 0644);
}

// The passes build on each other: the first takes the write bits off the file, the second starts
// from that read-only file and restores write access, and neither may raise a message box.
TEST_F(FileInfoDialog, TheReadOnlyBoxIsWrittenOnOk)
{
    WriteBytes(Path("photo.jpg"), fileinfotest::JpegWithExif({}));
    NImageFileGeneric file;
    file.fileType = kFileTypeJPG;
    ASSERT_TRUE(file.image.Create(16, 16, 24, 0));
    Show(file, "photo.jpg");
    ::chmod(Path("photo.jpg").c_str(), 0644);

    for (bool makeReadOnly : {true, false})
    {
        SCOPED_TRACE(makeReadOnly ? "set" : "cleared");
        OneStep step(
            [&](HWND dialog)
            {
                CheckDlgButton(dialog, 1037, makeReadOnly ? BST_CHECKED : BST_UNCHECKED);
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            });
        FileInfoDlg(MainHwnd).DoModal();
        struct stat st;
        ASSERT_EQ(::stat(Path("photo.jpg").c_str(), &st), 0);
        // A file counts as read-only when no write bit is left: 0644 & 0222 is 0200, so writable,
        // while 0444 & 0222 is 0.
        EXPECT_EQ((st.st_mode & 0222) == 0, makeReadOnly);
    }
    EXPECT_TRUE(boxes.empty());

    // A file that went away meanwhile: the failure is reported.
    OneStep step(
        [&](HWND dialog)
        {
            std::filesystem::remove(Path("photo.jpg"));
            CheckDlgButton(dialog, 1037, BST_CHECKED);
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
    FileInfoDlg(MainHwnd).DoModal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(Utf16ToUtf8(boxes[0]).find("could not be changed"), std::string::npos);
}

TEST(EditJPGComment, TheCaptionStartsFromTheRecordThenTheHeadlineThenALongerComment)
{
    struct Case
    {
        const char* what;
        const char16_t* caption;
        const char16_t* headline;
        const char16_t* comment;
        const char16_t* shown;
    };
    const Case cases[] = {
        {"caption", u"Am Strand", u"Ferien", u"file comment", u"Am Strand"},
        {"headline without caption", nullptr, u"Ferien", u"file comment", u"Ferien"},
        {"no record: the comment", nullptr, nullptr, u"file comment", u"file comment"},
        {"a one-character comment is none", nullptr, nullptr, u"x", u""},
        {"nothing", nullptr, nullptr, u"", u""},
    };
    for (const Case& c : cases)
    {
        NImageMetadata metadata;
        if (c.caption || c.headline)
        {
            ASSERT_TRUE(metadata.iptc.CreateEmpty());
            if (c.headline)
            {
                ASSERT_TRUE(metadata.iptc.AddText(c.headline, 2, 105));
            }
            // Added after the headline, so in the first row the caption wins although it is the
            // later entry in the record.
            if (c.caption)
            {
                ASSERT_TRUE(metadata.iptc.AddText(c.caption, 2, 120));
            }
        }
        metadata.comment = c.comment;
        const NString shown = EditJPGCommentDlg::InitialCaption(metadata);
        const WCHAR* chars = shown;
        EXPECT_EQ(std::u16string(chars ? chars : u""), c.shown) << c.what;
    }
}

TEST_F(FileInfoDialog, TheCommentButtonWritesTheCaptionIntoTheFileAndKeepsItsTimesAndOtherData)
{
    WriteBytes(Path("photo.jpg"), fileinfotest::JpegWith({{0xFE, "file comment"}}));
    jpegtest::RunCommand("exiftool -q -overwrite_original -IPTC:Caption-Abstract='old caption' -IPTC:Headline=Head "
                         "-IPTC:Keywords=Strand " + Q("photo.jpg"));
    // Set after exiftool has run, because rewriting the file would change the times again. The
    // first entry is the access time, the second the modification time.
    const timespec times[2] = {{1000000000, 0}, {1100000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("photo.jpg").c_str(), times, 0), 0);
    NImageFileGeneric file;
    file.fileType = kFileTypeJPG;
    ASSERT_TRUE(file.image.Create(16, 16, 24, 0));
    ASSERT_TRUE(file.metadata.iptc.ReadFromFile(U16("photo.jpg").c_str()));
    file.metadata.comment = u"file comment";
    Show(file, "photo.jpg");

    std::u16string startedWith;
    OneStep step(
        [&](HWND dialog)
        {
            // Has to exist before the button is pressed: SendMessageW returns only once the
            // comment dialog has closed, so the inner step must already be waiting when that
            // dialog opens.
            OneStep comment(
                [&](HWND commentDialog)
                {
                    WCHAR text[256] = {};
                    GetDlgItemTextW(commentDialog, 1038, text, 256);
                    startedWith = text;
                    SetDlgItemTextW(commentDialog, 1038, u"Möwen am Strand");
                    PostMessageW(commentDialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                });
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1048, BN_CLICKED), 0);
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
    FileInfoDlg(MainHwnd).DoModal();
    EXPECT_EQ(startedWith, u"old caption");
    const std::string tags = jpegtest::RunCommand("exiftool -s -s -IPTC:Caption-Abstract -IPTC:Headline -IPTC:Keywords "
                                                  "-File:Comment " + Q("photo.jpg"));
    EXPECT_NE(tags.find("Caption-Abstract: Möwen am Strand"), std::string::npos) << tags;
    EXPECT_EQ(tags.find("old caption"), std::string::npos) << tags;
    EXPECT_NE(tags.find("Headline: Head"), std::string::npos) << tags;
    EXPECT_NE(tags.find("Keywords: Strand"), std::string::npos) << tags;
    EXPECT_NE(tags.find("Comment: file comment"), std::string::npos) << tags;
    struct stat st{};
    ASSERT_EQ(::stat(Path("photo.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1100000000);
}

TEST_F(FileInfoDialog, ACaptionThatCannotBeWrittenLeavesTheFileAsItWas)
{
    // Not a JPEG under a JPEG's name: the write fails whole.
    std::ofstream(Path("photo.jpg")) << "no picture";
    NImageMetadata metadata;
    // The bytes are compared as well, because the false result alone says nothing about what is
    // left on disk.
    EXPECT_FALSE(EditJPGCommentDlg::WriteCaption(metadata, U16("photo.jpg").c_str(), u"caption"));
    EXPECT_EQ(jpegtest::ReadBytes(Path("photo.jpg")), "no picture");
    EXPECT_FALSE(EditJPGCommentDlg::WriteCaption(metadata, nullptr, u"caption"));

    // Through the dialog the failure is reported.
    NImageFileGeneric file;
    Show(file, "photo.jpg");
    {
        // An IDOK wParam has zero in its high word, which is BN_CLICKED, so this equals a click on
        // OK. The enclosing braces end the OneStep before the boxes are checked.
        OneStep ok([](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDOK, 0); });
        EditJPGCommentDlg(MainHwnd).DoModal();
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(u"caption could not be written"), std::u16string::npos);
    EXPECT_EQ(jpegtest::ReadBytes(Path("photo.jpg")), "no picture");
}

// Walks the OK button through its states: off at the start, still off with a source alone, on once
// a target is ticked too. The dialog then writes the date, and a second load from disk confirms
// it.
TEST_F(FileInfoDialog, TheDateDialogEnablesOkForOneSourceAndOneTargetAndWritesTheCustomMoment)
{
    WriteBytes(Path("d.jpg"), fileinfotest::JpegWithExif({{0, 271, "Cam"}}));
    auto file = std::make_unique<NImageFileJPG>();
    ASSERT_EQ(file->Load(U16("d.jpg").c_str(), false, false, nullptr), kImageFileNoError);
    file->SetFileName(U16("d.jpg").c_str());
    CurrentImage = file.get();
    {
        OneStep step(
            [](HWND dialog)
            {
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1012))) << "no EXIF date to take";
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1042)));
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1040))) << "creation times cannot be set here";
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1008, 0), 0);
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1233)));
                // CheckDlgButton changes the box without notifying the dialog, so the command a
                // click would cause is sent by hand.
                CheckDlgButton(dialog, 1042, BST_CHECKED);
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1042, 0), 0);
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
                // The members are year, month, weekday, day, hour, minute, second and millisecond.
                // One picker supplies the day and the other the time: 2020-02-29 and 23:59:58 are
                // joined, while the midnight of day and the date 2001-01-01 of clock must not show
                // up in the result.
                SYSTEMTIME day{2020, 2, 0, 29, 0, 0, 0, 0}, clock{2001, 1, 0, 1, 23, 59, 58, 0};
                SendDlgItemMessageW(dialog, 1233, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&day));
                SendDlgItemMessageW(dialog, 1234, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&clock));
                PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            });
        FileDateDlg(MainHwnd).DoModal();
    }
    NImageFileJPG again;
    ASSERT_EQ(again.Load(U16("d.jpg").c_str(), false, false, nullptr), kImageFileNoError);
    NString text;
    EXPECT_TRUE(again.metadata.exif.GetTagText(2, 36867, text));
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(text)), u"2020:02:29 23:59:58");

    // A GIF keeps both EXIF boxes off.
    NImageFileGeneric gif;
    Show(gif, "e.gif");
    WriteBytes(Path("e.gif"), "GIF89a");
    {
        OneStep step(
            [](HWND dialog)
            {
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1012)));
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1042)));
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            });
        FileDateDlg(MainHwnd).DoModal();
    }
}
} // namespace
