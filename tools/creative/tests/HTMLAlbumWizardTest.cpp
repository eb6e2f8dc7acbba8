// The HTML album wizard on the headless display: its options page lists the designs and switches
// the size fields with the shrink box; Next writes the album and opens it; a cancel during the
// first of three index pages ends the album after that page; an existing album is replaced only
// after Yes to the question.
#include "tools/creative/HTMLAlbumPages.h"

#include "app/AppState.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/Utf.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/Overlays.h"
#include "ui/tests/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using namespace uitest;
using namespace tvqtest;

namespace
{
std::function<void(HWND)> AlbumStep;
CCreateHTMLAlbum* CancelTarget = nullptr;
constexpr UINT kCancelMessage = WM_APP + 77;

LRESULT CALLBACK AlbumOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ENTERIDLE && AlbumStep)
    {
        const auto step = AlbumStep;
        step(reinterpret_cast<HWND>(lParam));
        return 0;
    }
    if (message == kCancelMessage && CancelTarget)
    {
        // What the run page's Cancel does once the user confirmed.
        CancelTarget->CancelRequested = true;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND FindVisibleControl(HWND root, int id)
{
    for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    {
        if (GetDlgCtrlID(child) == id && IsWindowVisible(child))
            return child;
        if (HWND inner = FindVisibleControl(child, id))
            return inner;
    }
    return nullptr;
}

// The replace question, whose modal loop reports itself to the owner as the wizard's does.
bool IsQuestion(HWND window)
{
    WCHAR title[64] = {};
    GetWindowTextW(window, title, 64);
    return std::u16string_view(title) == u"Orvanta Vistrel Quelt 27";
}

class HTMLAlbumWizardTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        char pattern[] = "/tmp/tvq-albumwizard-XXXXXX";
        dir = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        RegisterTestClass(u"TvqAlbumOwner", AlbumOwnerProc);
        owner = MakeTopWindow(u"TvqAlbumOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 800);
        ToolWizardHost host;
        host.mainWindow = owner;
        host.files = &files;
        SetToolWizardHost(host);
        CreateHTMLAlbumSettings() = HTMLAlbumSettings();
        opened.clear();
        previousOpener = SetShellExecuteHandler(
            [this](std::u16string_view verb, std::u16string_view file, int)
            {
                opened.push_back(std::u16string(verb) + u" " + std::u16string(file));
                return INT_PTR{42};
            });
        // One design beside the program, with a preview.
        const fs::path gallery = folder->root / "HTMLGallery";
        fs::create_directories(gallery);
        NImage preview(60, 40, 24, RGB(200, 0, 0));
        ASSERT_EQ(SaveImageFile(&preview, Utf8ToUtf16((gallery / "Plain_preview.jpg").string()).c_str(), 0,
                                nullptr),
                  0);
        std::ofstream(gallery / "Plain_index.html") << "<head><style>body {}</style></head>";
        std::ofstream(gallery / "Plain_photo.html") << "<head><style>body {}</style></head>";
    }
    void TearDown() override
    {
        AlbumStep = nullptr;
        CancelTarget = nullptr;
        SetShellExecuteHandler(previousOpener);
        FileList = nullptr;
        FileCount = 0;
        MediaLoadState = 0;
        SetToolWizardHost(ToolWizardHost());
        DestroyWindow(owner);
        ControlTest::TearDown();
        fs::remove_all(dir);
    }
    void AddPictures(int n)
    {
        fs::create_directories(dir / "in");
        for (int i = 0; i < n; ++i)
        {
            NImage picture(8, 6, 24, RGB(0, 0, 200));
            const fs::path path = dir / "in" / ("p" + std::to_string(i) + ".png");
            ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(path.string()).c_str(), 0, nullptr), 0);
            FileEntry entry;
            const std::u16string wide = Utf8ToUtf16(path.string());
            std::copy(wide.begin(), wide.end(), entry.Path);
            files.entries.push_back(entry);
        }
        // Page 1 starts from the shown picture: the first.
        shown = files.entries.front();
        FileList = &shown;
        FileCount = 1;
        CurrentFileIndex = 0;
        MediaLoadState = kMediaLoaded;
    }
    // Runs the wizard: page 1 as it stands, page 2 checked and given the album folder, then the
    // job; the answer to a replace question by key. The wizard's own result.
    bool RunWizard(bool& pageChecked, WORD replaceAnswer)
    {
        CCreateHTMLAlbum context;
        CreateHTMLAlbumPage2Dlg page2;
        CreateHTMLAlbumPage3Dlg page3;
        page2.SetUserData(&context);
        page3.SetUserData(&context);
        int step = 0;
        const std::u16string album = Utf8ToUtf16((dir / "album").string());
        AlbumStep = [&](HWND wizard)
        {
            if (step == 0)
            {
                ++step;
                Key(VK_RETURN); // to the options
            }
            else if (step == 1)
            {
                // The options page, known by its format list (page 1 has a list 1089 too).
                HWND format = FindVisibleControl(wizard, 1067);
                if (!format)
                    return;
                HWND page = GetParent(format);
                HWND list = GetDlgItem(page, 1089);
                EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
                // Three formats with JPG chosen, three output types from the language.
                EXPECT_EQ(SendDlgItemMessageW(page, 1067, CB_GETCOUNT, 0, 0), 3);
                EXPECT_EQ(SendDlgItemMessageW(page, 1067, CB_GETCURSEL, 0, 0), 1);
                EXPECT_EQ(SendDlgItemMessageW(page, 1068, CB_GETCOUNT, 0, 0), 3);
                EXPECT_EQ(std::u16string(CreateHTMLAlbumSettings().design), u"Plain");
                // The shrink box switches the two size fields at once.
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1040)));
                SendDlgItemMessageW(page, 1037, BM_CLICK, 0, 0);
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1040)));
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1041)));
                SendDlgItemMessageW(page, 1037, BM_CLICK, 0, 0);
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1041)));
                SetDlgItemTextW(page, 1038, album.c_str());
                SetDlgItemTextW(page, 1039, u"Trip.html");
                pageChecked = true;
                ++step;
                PressButton(wizard, IDOK); // Next: to the run page, which starts the job
            }
            else if (step == 2)
            {
                if (IsQuestion(wizard))
                {
                    Key(replaceAnswer); // the replace question
                    return;
                }
                HWND finish = GetDlgItem(wizard, IDOK);
                if (FindVisibleControl(wizard, 1067) || !finish || !IsWindowEnabled(finish) ||
                    context.Idle == false)
                    return;
                ++step;
                Key(VK_RETURN); // Finish
            }
        };
        const bool finished = RunToolWizard(u"Album", false, false, false, false, false, false, &page2,
                                            kHTMLAlbumPageResource, &page3, kWizardRunPageResource);
        AlbumStep = nullptr;
        return finished;
    }

    fs::path dir;
    HWND owner = nullptr;
    WizardFileList files;
    FileEntry shown;
    std::vector<std::u16string> opened;
    ShellExecuteHandler previousOpener;
};

TEST_F(HTMLAlbumWizardTest, NextWritesTheAlbumAndOpensItsFirstPage)
{
    AddPictures(1);
    bool pageChecked = false;
    EXPECT_TRUE(RunWizard(pageChecked, VK_RETURN));
    EXPECT_TRUE(pageChecked);
    EXPECT_TRUE(fs::exists(dir / "album" / "Trip01.html"));
    EXPECT_TRUE(fs::exists(dir / "album" / "images" / "p0_preview.png"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], u"open " + Utf8ToUtf16((dir / "album" / "Trip01.html").string()));
    EXPECT_EQ(std::u16string(CreateHTMLAlbumSettings().outputFilename), u"Trip");
}

TEST_F(HTMLAlbumWizardTest, AnExistingAlbumStaysUnlessTheQuestionIsAnsweredYes)
{
    AddPictures(1);
    fs::create_directories(dir / "album");
    std::ofstream(dir / "album" / "Trip01.html") << "mine";
    // No keeps the wizard on the options page; Escape then leaves it.
    CCreateHTMLAlbum context;
    CreateHTMLAlbumPage2Dlg page2;
    CreateHTMLAlbumPage3Dlg page3;
    page2.SetUserData(&context);
    page3.SetUserData(&context);
    int step = 0, questions = 0;
    const std::u16string album = Utf8ToUtf16((dir / "album").string());
    AlbumStep = [&](HWND wizard)
    {
        HWND list = IsQuestion(wizard) ? nullptr : FindVisibleControl(wizard, 1067);
        if (step == 0)
        {
            ++step;
            Key(VK_RETURN);
        }
        else if (step == 1 && list)
        {
            SetDlgItemTextW(GetParent(list), 1038, album.c_str());
            SetDlgItemTextW(GetParent(list), 1039, u"Trip");
            ++step;
            PressButton(wizard, IDOK);
        }
        else if (step == 2 && IsQuestion(wizard))
        {
            ++questions;
            ++step;
            Key(VK_ESCAPE); // No
        }
        else if (step == 3 && list)
        {
            ++step;
            Key(VK_ESCAPE); // leaves the wizard from the options page
        }
    };
    EXPECT_FALSE(RunToolWizard(u"Album", false, false, false, false, false, false, &page2,
                               kHTMLAlbumPageResource, &page3, kWizardRunPageResource));
    AlbumStep = nullptr;
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(opened.empty());
    std::ifstream in(dir / "album" / "Trip01.html");
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "mine");

    bool pageChecked = false;
    EXPECT_TRUE(RunWizard(pageChecked, VK_RETURN)); // Yes replaces
    std::ifstream again(dir / "album" / "Trip01.html");
    std::getline(again, kept);
    EXPECT_NE(kept, "mine");
}

TEST_F(HTMLAlbumWizardTest, ACancelDuringTheFirstOfThreePagesEndsAfterThatPage)
{
    AddPictures(2 * kHTMLAlbumPictures + 1);
    CreateHTMLAlbumSettings().outputDirectory = Utf8ToUtf16((dir / "album").string()).c_str();
    CCreateHTMLAlbum context;
    CancelTarget = &context;
    // The cancel arrives while the first picture is processed, as a click would.
    PostMessageW(owner, kCancelMessage, 0, 0);
    NString error;
    EXPECT_FALSE(WriteHTMLGallery(context, owner, u"Album", files.entries, error));
    HideProgressOverlay(WizardProgressOverlay()); // as the run page does when it closes
    EXPECT_TRUE(context.Idle);
    const std::string page = [&]
    {
        std::ifstream in(dir / "album" / "Album01.html", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    EXPECT_NE(page.find("<a href=\"Album02.html\">2</a>"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"Album03.html\">3</a>"), std::string::npos);
    EXPECT_NE(page.find("</html>\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "album" / "Album02.html"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], u"open " + Utf8ToUtf16((dir / "album" / "Album01.html").string()));
}
} // namespace
