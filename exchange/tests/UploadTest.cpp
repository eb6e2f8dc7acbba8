/*
 * Checks how an upload's answer is read, how share page addresses are built, and how the whole
 * upload dialog behaves from request to clean-up. The first two tests call the plain functions
 * with tables of cases. The others share a fixture that points the global settings at a loopback
 * server and a scratch folder, and replaces message boxes and shell launches with recorders, so a
 * test can look at what would have been shown or opened. Both settings records are global, so each
 * test that changes them puts them back. For cancelling, a message posted to the owner window
 * presses Cancel in the dialog while it runs.
 */
#include "exchange/UploadHandler.h"

#include "base/AppSettings.h"

#include "LoopbackHttpsServer.h"
#include "base/NLogMessage.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/shell/ShellExecute.h"
#include "platform/user/Clipboard.h"
#include "ui/tests/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace uitest;
using namespace tvqtest;

namespace
{
// Goes through the string's pointer conversion, and a null pointer counts as empty text, so an
// unset NString compares equal to u"".
std::u16string U16(const NString& text)
{
    const WCHAR* units = text;
    return units ? std::u16string(units) : std::u16string();
}

// Widens byte by byte without decoding, so it suits ASCII only, which the URLs, scratch paths and
// build folder given to it have to be.
NString Wide(const std::string& text)
{
    return NString(std::u16string(text.begin(), text.end()).c_str());
}

// Each row gives a status and a body, then the expected kind of answer, link and error text.
// Blanks and line ends around a link are dropped, yet one inside it refuses the link. Of two
// codes, as in "-1a -1d", the -1d decides the message. Any text that is neither a known code nor
// an http or https link with something after the scheme ends as the default error. The status
// comes first: a good link with status 500 is still BadStatus.
TEST(Upload, AnswersOfTheServer)
{
    const struct
    {
        int status;
        std::u16string body;
        UploadAnswer answer;
        std::u16string link, error;
    } cases[] = {
        {200, u"https://share.orvanta.com/i/abc", UploadAnswer::Link, u"https://share.orvanta.com/i/abc", u""},
        {200, u" http://s.example.org/abc-1234\r\n", UploadAnswer::Link, u"http://s.example.org/abc-1234", u""},
        {200, u"-1c", UploadAnswer::Refused, u"", u"-1c Hash invalid."},
        {200, u"-1a -1d", UploadAnswer::Refused, u"", u"-1d File too big."},
        {200, u"-1", UploadAnswer::Refused, u"", u"-1 Default Error"},
        {200, u"-1b", UploadAnswer::Refused, u"", u"-1b DRM Problem."},
        {500, u"https://share.orvanta.com/i/abc", UploadAnswer::BadStatus, u"", u"Error: Response: 500"},
        {200, u"file:///etc/passwd", UploadAnswer::Refused, u"", u"-1 Default Error"},
        {200, u"javascript:alert(1)", UploadAnswer::Refused, u"", u"-1 Default Error"},
        {200, u"https://x.org/a b", UploadAnswer::Refused, u"", u"-1 Default Error"},
        {200, u"https://", UploadAnswer::Refused, u"", u"-1 Default Error"},
        {200, u"", UploadAnswer::Refused, u"", u"-1 Default Error"},
    };
    for (const auto& c : cases)
    {
        NString link, error;
        EXPECT_EQ(ReadUploadAnswer(c.status, c.body, link, error), c.answer) << std::string(c.body.begin(), c.body.end());
        EXPECT_EQ(U16(link), c.link);
        EXPECT_EQ(U16(error), c.error);
    }
}

// Pins the exact address for each provider number, since the services read these parameters by
// name. The link holds '&' and '=' on purpose: left unencoded they would split into parameters of
// the share page itself, so they must come out as %26 and %3D.
TEST(Upload, SharePagesCarryTheLinkEncoded)
{
    UploadSettings& settings = GetUploadSettings();
    // Both records are global and outlive the test; the copies are written back at the end. The
    // checks in between are EXPECTs, which do not leave the function, so the restoring lines are
    // reached after a mismatch too.
    const UploadSettings saved = settings;
    const NString savedEndpoint = AppSettings.UploadEndpoint;
    AppSettings.UploadEndpoint = u"http://up.example.org:8080/post.php";
    settings.productAddress = u"https://www.orvanta.com";
    // The third field of SYSTEMTIME is the day of the week, so this is day 19 of month 12, and not
    // day 6. The picture address of provider 3 shows it as "2026-12-19", built from the endpoint's
    // host and port, the date and the last part of the link.
    const SYSTEMTIME utc{2026, 12, 6, 19, 10, 0, 0, 0};
    const NString link = u"https://s.example.org/i/a&b=1";
    const struct
    {
        int provider;
        std::u16string url;
    } cases[] = {
        {1, u"http://compose.mail.yahoo.com/?To=friend%40example.org&Subj=https%3A%2F%2Fs.example.org%2Fi%2Fa%26b%3D1"
            u"&Body=Hi%2C%20Screenshot%3A%20https%3A%2F%2Fs.example.org%2Fi%2Fa%26b%3D1"},
        {2, u"https://e.mail.ru/cgi-bin/sentmsg?To=friend%40example.org&Subject=https%3A%2F%2Fs.example.org%2Fi%2Fa%26b%3D1"
            u"&BodyUTF8=Hi%2C%20Screenshot%3A%20https%3A%2F%2Fs.example.org%2Fi%2Fa%26b%3D1%20-%20Orvanta%C2%AE%20Vistrel"
            u"%20%28https%3A%2F%2Fwww.orvanta.com%29&accel=1"},
        {3, u"https://www.facebook.com/sharer/sharer.php?s=100&p%5Burl%5D=https%3A%2F%2Fs.example.org%2Fi%2Fa%26b%3D1"
            u"&p%5Btitle%5D=Screenshot:&p%5Bimages%5D%5B0%5D=http%3A%2F%2Fup.example.org%3A8080%2Fuploads%2F2026-12-19"
            u"%2Fa%26b%3D1.png&p%5Bsummary%5D=Orvanta%C2%AE%20Vistrel%20%28https%3A%2F%2Fwww.orvanta.com%29"},
        {4, u"https://twitter.com/intent/tweet?text=Screenshot%3A%20https%3A%2F%2Fs.example.org%2Fi%2Fa%26b%3D1%20-%20Sent"
            u"%20with%20Orvanta%C2%AE%20Vistrel%20%28https%3A%2F%2Fwww.orvanta.com%29&source=tweetbutton"},
        {0, u"https://mail.google.com/mail/?view=cm&fs=1&tf=1&su=https%3A%2F%2Fs.example.org%2Fi%2Fa%26b%3D1"
            u"&body=Hi%2C%0A%0D%0A%0DScreenshot%3A%0Ahttps%3A%2F%2Fs.example.org%2Fi%2Fa%26b%3D1%0A%0D%0A%0D%0A%0D%0A%0D"
            u"%0A%0DOrvanta%C2%AE%20Vistrel%20%28https%3A%2F%2Fwww.orvanta.com%29"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U16(BuildSharePageUrl(c.provider, link, u"friend@example.org", utc)), c.url) << c.provider;
    settings = saved;
    AppSettings.UploadEndpoint = savedEndpoint;
}

std::vector<std::u16string> g_uploadBoxes;
// Takes the place of the real message box, so no test waits for a click. Only the text is kept;
// the answer 1 is IDOK.
int RecordUploadBox(const WCHAR*, const WCHAR* text)
{
    g_uploadBoxes.emplace_back(text);
    return 1;
}

// The dialog to cancel. While it is null the message below falls through to the default handling,
// so a message that comes without a dialog presses nothing.
HWND g_uploadCancelTarget = nullptr;
LRESULT CALLBACK UploadCancelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP + 1 && g_uploadCancelTarget)
    {
        // As a user does: the dialog in front, its Cancel pressed from the keyboard.
        SetForegroundWindow(g_uploadCancelTarget);
        PressButton(g_uploadCancelTarget, IDCANCEL);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The stand-in library of the build and a plain loopback server as the upload endpoint.
class UploadRunTest : public ControlTest
{
protected:
    // The base class is set up first, as the windows made below rely on it. Settings are copied
    // before the first change, so that TearDown can restore what was there.
    void SetUp() override
    {
        ControlTest::SetUp();
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tvq-upload-XXXXXX";
        dir = mkdtemp(pattern);
        server = std::make_unique<LoopbackHttpsServer>(dir, false);
        saved = GetUploadSettings();
        savedRecord = AppSettings;
        AppSettings.UploadEndpoint = Wide(server->Url("/post.php"));
        AppSettings.UploadApplicationKey = u"k29-0123456789abcdefghijklmno";
        UploadSettings& settings = GetUploadSettings();
        settings.libraryFolder = Wide(TVQ_BIN_DIR);
        previousPresenter = SetNMessageBoxPresenter(&RecordUploadBox);
        g_uploadBoxes.clear();
        RegisterTestClass(u"TvqUploadOwner", UploadCancelProc);
        owner = MakeTopWindow(u"TvqUploadOwner", u"owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
        // Records the verb and the item in place of launching a browser. ShellExecute reports
        // success with a value above 32, so 42 reads as a launch that worked.
        SetShellExecuteHandler([this](std::u16string_view verb, std::u16string_view item, int) -> INT_PTR {
            opened.push_back(std::u16string(verb) + u" " + std::u16string(item));
            return 42;
        });
    }
    // The handler captures this fixture, so it is taken out before the fixture goes. The server is
    // stopped before its folder is removed, and the base class is torn down only after the owner
    // window is destroyed.
    void TearDown() override
    {
        SetShellExecuteHandler({});
        SetNMessageBoxPresenter(previousPresenter);
        GetUploadSettings() = saved;
        AppSettings = savedRecord;
        g_uploadCancelTarget = nullptr;
        DestroyWindow(owner);
        server.reset();
        ControlTest::TearDown();
        fs::remove_all(dir);
    }
    // The temporary stream closes at the end of its statement, so the bytes are in the file before
    // the path is handed to an upload.
    NString Prepared(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return Wide((dir / name).string());
    }
    // Gives empty text when the clipboard can't be opened or holds no Unicode text. The text is
    // copied while the memory is locked, because the handle belongs to the clipboard and not to
    // the caller.
    std::u16string Clipboard()
    {
        std::u16string text;
        if (!OpenClipboard(owner))
            return text;
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT))
        {
            text = static_cast<const char16_t*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
        return text;
    }

    fs::path dir;
    std::unique_ptr<LoopbackHttpsServer> server;
    UploadSettings saved;
    AppSettingsRecord savedRecord;
    NMessageBoxPresenter previousPresenter = nullptr;
    HWND owner = nullptr;
    std::vector<std::u16string> opened;
};

// The plain good path with mode 3: the link is opened and also put on the clipboard, the picture
// is deleted, and the handler comes back with no files and mode 0, ready for another run.
TEST_F(UploadRunTest, LinkIsOpenedAndCopiedAndTheFilesGo)
{
    server->SetAnswer("https://share.example.org/i/abc-1234");
    UploadHandler handler;
    handler.mode = 3;
    handler.clipboardOwner = owner;
    handler.files = {Prepared("one.jpg", "first picture")};
    EXPECT_TRUE(RunUploadFilesDialog(handler));
    EXPECT_TRUE(g_uploadBoxes.empty()) << std::string(g_uploadBoxes.empty() ? "" : "box");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], u"open https://share.example.org/i/abc-1234");
    EXPECT_EQ(Clipboard(), u"https://share.example.org/i/abc-1234");
    EXPECT_FALSE(fs::exists(dir / "one.jpg"));
    EXPECT_TRUE(handler.files.empty());
    EXPECT_EQ(handler.mode, 0);

    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    // A find from the end limited to position 0 tests only the start of the text, so the request
    // line has to come first. The key is matched with its blank line before and line end after,
    // which proves the whole value was sent and nothing more.
    EXPECT_EQ(requests[0].rfind("POST /post.php HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(requests[0].find("Content-Type: multipart/form-data; boundary="), std::string::npos);
    EXPECT_NE(requests[0].find("name=\"key\"\r\n\r\nk29-0123456789abcdefghijklmno\r\n"), std::string::npos);
    EXPECT_NE(requests[0].find("filename=\"one.jpg\""), std::string::npos);
    EXPECT_NE(requests[0].find("first picture"), std::string::npos);
}

TEST_F(UploadRunTest, TwitterModeOpensItsSharePage)
{
    server->SetAnswer("https://share.example.org/i/abc");
    // Starts from provider 1, so that the 4 expected after the run can only come from mode 5
    // choosing it. TearDown puts the old provider back.
    GetUploadSettings().webmailProvider = 1;
    UploadHandler handler;
    handler.mode = 5;
    handler.files = {Prepared("one.jpg", "x")};
    EXPECT_TRUE(RunUploadFilesDialog(handler));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], u"open https://twitter.com/intent/tweet?text=Screenshot%3A%20https%3A%2F%2Fshare.example.org"
                         u"%2Fi%2Fabc%20-%20Sent%20with%20Orvanta%C2%AE%20Vistrel%20%28https%3A%2F%2Fwww.orvanta.com"
                         u"%29&source=tweetbutton");
    EXPECT_EQ(GetUploadSettings().webmailProvider, 4);
    EXPECT_FALSE(fs::exists(dir / "one.jpg"));
}

// A refusal ends the run like a success does: the dialog returns true and the file is deleted, but
// one box appears and nothing is launched. The file is therefore written anew for each case.
TEST_F(UploadRunTest, RefusalsAreShownAndNothingIsOpened)
{
    const struct
    {
        std::string answer;
        int status;
        std::u16string box;
    } cases[] = {
        {"-1c", 200, u"-1c Hash invalid."},
        {"-1a -1d", 200, u"-1d File too big."},
        {"file:///etc/passwd", 200, u"-1 Default Error"},
        {"https://share.example.org/i/x", 500, u"Error: Response: 500 - URL: "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.answer);
        g_uploadBoxes.clear();
        server->SetAnswer(c.answer, LoopbackHttpsServer::Mode::Answer, c.status);
        UploadHandler handler;
        handler.mode = 4;
        handler.files = {Prepared("one.jpg", "x")};
        EXPECT_TRUE(RunUploadFilesDialog(handler));
        ASSERT_EQ(g_uploadBoxes.size(), 1u);
        // Searches within the box, because its text may go on after the expected part, as with the
        // address that follows "URL: ".
        EXPECT_NE(g_uploadBoxes[0].find(c.box), std::u16string::npos);
        EXPECT_FALSE(fs::exists(dir / "one.jpg"));
    }
    EXPECT_TRUE(opened.empty());
}

// The server takes the first request and stays silent, so the upload is still waiting when Cancel
// is pressed. Afterwards the worker must be joined, the second file unsent, both files deleted and
// a single error box shown.
TEST_F(UploadRunTest, CancelDuringASlowAnswerEndsCleanly)
{
    server->SetAnswer("", LoopbackHttpsServer::Mode::NeverAnswer);
    UploadHandler handler;
    handler.mode = 3;
    handler.files = {Prepared("one.jpg", "x"), Prepared("two.jpg", "y")};
    // The server's thread tells the test's window once the first file has arrived.
    server->SetOnRequest([this] { PostMessageW(owner, WM_APP + 1, 0, 0); });
    // The dialog's window is known once it stands; the posted message finds it then.
    static UploadHandler* current = nullptr;
    current = &handler;
    // A WNDPROC is a plain function pointer, so the lambda can't capture anything; it reaches the
    // handler through the static pointer instead. It notes the dialog's window first and then lets
    // UploadCancelProc press the button.
    auto proc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_APP + 1)
            g_uploadCancelTarget = current->dialog;
        return UploadCancelProc(window, message, wParam, lParam);
    };
    SetWindowLongPtrW(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(static_cast<WNDPROC>(proc)));
    EXPECT_TRUE(RunUploadFilesDialog(handler));
    EXPECT_FALSE(handler.worker.joinable());
    EXPECT_EQ(server->Requests().size(), 1u); // the second file never went
    EXPECT_FALSE(fs::exists(dir / "one.jpg"));
    EXPECT_FALSE(fs::exists(dir / "two.jpg"));
    ASSERT_EQ(g_uploadBoxes.size(), 1u);
    EXPECT_NE(g_uploadBoxes[0].find(u"Error: URL: "), std::u16string::npos);
    current = nullptr;
}

TEST_F(UploadRunTest, WithoutTheLibraryNothingIsSent)
{
    // The scratch folder holds no library, so loading it from there has to fail.
    GetUploadSettings().libraryFolder = NString(std::u16string(dir.u16string()).c_str());
    UploadHandler handler;
    EXPECT_TRUE(RunUploadFilesDialog(handler)); // an empty list shows nothing
    EXPECT_TRUE(g_uploadBoxes.empty());
    handler.mode = 3;
    handler.files = {Prepared("one.jpg", "x")};
    server->SetOnRequest([this] { PostMessageW(owner, WM_APP + 1, 0, 0); });
    // Set-up failed: the dialog stays, its file kept, until the user cancels.
    static UploadHandler* current = nullptr;
    current = &handler;
    // Posts the cancel instead of sending it, so the message waits until this box has returned.
    // The lambda can't capture the owner window and finds it by its class name. TearDown restores
    // the presenter that was there before SetUp.
    SetNMessageBoxPresenter([](const WCHAR*, const WCHAR* text) {
        g_uploadBoxes.emplace_back(text);
        PostMessageW(FindWindowW(u"TvqUploadOwner", nullptr), WM_APP + 1, 0, 0);
        return 1;
    });
    auto proc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_APP + 1)
            g_uploadCancelTarget = current->dialog;
        return UploadCancelProc(window, message, wParam, lParam);
    };
    SetWindowLongPtrW(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(static_cast<WNDPROC>(proc)));
    EXPECT_TRUE(RunUploadFilesDialog(handler));
    ASSERT_GE(g_uploadBoxes.size(), 1u);
    EXPECT_EQ(g_uploadBoxes[0], u"Error loading wexfer64.dll");
    EXPECT_TRUE(server->Requests().empty());
    current = nullptr;
}
} // namespace
