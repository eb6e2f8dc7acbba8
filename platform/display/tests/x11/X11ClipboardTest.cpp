// The clipboard on an X server of the test's own, against xclip as the other program: text both
// ways, big text in INCR pieces, pictures and file lists, an owner that never answers and the
// clipboard manager taking the data at exit.
#include "platform/display/X11Display.h"
#include "platform/display/PngMemory.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Utf.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
// X headers last: they define None, Bool and Status as macros.
#include "platform/display/tests/x11/X11TestPeer.h"

namespace
{
HGLOBAL Block(const void* data, size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    return block;
}

class X11Clipboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!(server = x11test::ServerOrSkip(1024, 768)))
            return;
        display = dynamic_cast<tvq::display::X11Display*>(&tvq::display::CurrentDisplay());
        ASSERT_NE(display, nullptr);
        display->SetClipboardTimeout(3000);
    }

    void PutText(const std::u16string& text)
    {
        ASSERT_TRUE(OpenClipboard(nullptr));
        ASSERT_TRUE(EmptyClipboard());
        ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, Block(text.c_str(), (text.size() + 1) * 2)));
        ASSERT_TRUE(CloseClipboard());
    }

    std::string XclipOut(const char* target)
    {
        std::string out;
        EXPECT_EQ(server->Run({"xclip", "-selection", "clipboard", "-o", "-t", target}, {}, &out), 0) << target;
        return out;
    }

    // xclip in the foreground holds the clipboard until it is taken from it; the test asks the
    // server until the clipboard has its new owner (each question a round trip, no sleep).
    void XclipIn(const char* target, const std::string& data)
    {
        x11test::Peer watcher(server->Name());
        const Atom clipboard = XInternAtom(watcher.x, "CLIPBOARD", False);
        const Window before = XGetSelectionOwner(watcher.x, clipboard);
        const pid_t xclip = server->Spawn({"xclip", "-quiet", "-selection", "clipboard", "-i", "-t", target}, data);
        ASSERT_GT(xclip, 0);
        spawned.push_back(xclip);
        Window now = before;
        for (int asked = 0; (now == before || now == None) && asked < 1000000; ++asked)
            now = XGetSelectionOwner(watcher.x, clipboard);
        ASSERT_NE(now, before);
    }

    static std::u16string ClipboardText()
    {
        EXPECT_TRUE(OpenClipboard(nullptr));
        HANDLE block = GetClipboardData(CF_UNICODETEXT);
        std::u16string text;
        if (block)
        {
            text = static_cast<const char16_t*>(GlobalLock(block));
            GlobalUnlock(block);
        }
        CloseClipboard();
        return text;
    }

    void TearDown() override
    {
        for (pid_t pid : spawned)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    x11test::TestServer* server = nullptr;
    tvq::display::X11Display* display = nullptr;
    std::vector<pid_t> spawned;
};

TEST_F(X11Clipboard, TextGoesBothWaysAsUtf8)
{
    PutText(u"Grüße\r\nzweite Zeile");
    EXPECT_EQ(XclipOut("UTF8_STRING"), "Grüße\nzweite Zeile");
    const std::string targets = XclipOut("TARGETS");
    EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos);

    XclipIn("UTF8_STRING", "von xclip: ä\nund mehr");
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
    EXPECT_EQ(ClipboardText(), u"von xclip: ä\r\nund mehr");
    // xsel reads the same selection.
    std::string out;
    ASSERT_EQ(server->Run({"xsel", "--clipboard", "--output"}, {}, &out), 0);
    EXPECT_EQ(out, "von xclip: ä\nund mehr");
}

TEST_F(X11Clipboard, BigTextGoesInPiecesBothWays)
{
    std::u16string big;
    for (int i = 0; big.size() < 700000; ++i)
        big += u"Zeile " + Utf8ToUtf16(std::to_string(i)) + u" ö\r\n";
    PutText(big);
    const std::string read = XclipOut("UTF8_STRING");
    EXPECT_EQ(read.size(), Utf16ToUtf8(big).size() - std::count(big.begin(), big.end(), u'\r'));
    XclipIn("UTF8_STRING", read);
    EXPECT_EQ(ClipboardText(), big);
}

TEST_F(X11Clipboard, APictureIsReadAsPngByOtherPrograms)
{
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = 2;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = 32;
    std::vector<BYTE> dib(sizeof h + 16);
    std::memcpy(dib.data(), &h, sizeof h);
    const std::uint32_t pixels[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
    std::memcpy(dib.data() + sizeof h, pixels, 16);
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(SetClipboardData(CF_DIB, Block(dib.data(), dib.size())));
    ASSERT_TRUE(CloseClipboard());
    const std::string png = XclipOut("image/png");
    auto picture = tvq::display::DecodePng(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 2);
    EXPECT_EQ(picture->pixels[0] & 0xFFFFFF, 0x0000FFu); // the top row is the DIB's second
    EXPECT_EQ(picture->pixels[2] & 0xFFFFFF, 0xFF0000u);
    const std::string bmp = XclipOut("image/bmp");
    ASSERT_EQ(bmp.size(), 14 + dib.size());
    EXPECT_EQ(bmp.substr(0, 2), "BM");
}

TEST_F(X11Clipboard, AFileListFromAnotherProgramIsADropBlock)
{
    XclipIn("text/uri-list", "file:///tmp/Bild%20eins.jpg\r\nfile:///tmp/zwei.png\r\n");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(EnumClipboardFormats(0), CF_HDROP);
    HANDLE drop = GetClipboardData(CF_HDROP);
    ASSERT_NE(drop, nullptr);
    auto files = tvq::user::FilesOfDropBlock(static_cast<const BYTE*>(GlobalLock(drop)), GlobalSize(drop));
    GlobalUnlock(drop);
    CloseClipboard();
    ASSERT_TRUE(files);
    EXPECT_EQ(*files, (std::vector<std::u16string>{u"/tmp/Bild eins.jpg", u"/tmp/zwei.png"}));
}

TEST_F(X11Clipboard, AnOwnerThatNeverAnswersCostsATimeOutNotAHang)
{
    x11test::Peer peer(server->Name());
    const Window silent = XCreateSimpleWindow(peer.x, peer.Root(), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(peer.x, XInternAtom(peer.x, "CLIPBOARD", False), silent, CurrentTime);
    XSync(peer.x, False); // and then it reads none of its requests
    std::vector<std::u16string> lines;
    SetDebugOutputSinkForTesting([&](std::u16string_view text) { lines.emplace_back(text); });
    display->SetClipboardTimeout(200);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(ClipboardText(), u"");
    SetDebugOutputSinkForTesting({});
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find(u"did not answer"), std::u16string::npos);
    // The program takes the clipboard back and serves it as before.
    PutText(u"wieder da");
    EXPECT_EQ(XclipOut("UTF8_STRING"), "wieder da");
}

// A clipboard manager of the test's own: at SAVE_TARGETS it fetches the text and answers.
TEST_F(X11Clipboard, TheClipboardManagerGetsTheDataToKeep)
{
    x11test::Peer manager(server->Name());
    Display* x = manager.x;
    const Window window = XCreateSimpleWindow(x, manager.Root(), 0, 0, 1, 1, 0, 0, 0);
    const Atom managerAtom = XInternAtom(x, "CLIPBOARD_MANAGER", False);
    const Atom saveTargets = XInternAtom(x, "SAVE_TARGETS", False);
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
    const Atom kept = XInternAtom(x, "KEPT", False);
    XSetSelectionOwner(x, managerAtom, window, CurrentTime);
    XSync(x, False);
    PutText(u"bleibt");
    std::string saved;
    std::thread serving(
        [&]
        {
            XEvent ev;
            do
                XNextEvent(x, &ev);
            while (ev.type != SelectionRequest || ev.xselectionrequest.target != saveTargets);
            const XSelectionRequestEvent request = ev.xselectionrequest;
            XConvertSelection(x, XInternAtom(x, "CLIPBOARD", False), utf8, kept, window, CurrentTime);
            do
                XNextEvent(x, &ev);
            while (ev.type != SelectionNotify);
            saved = manager.Property(window, "KEPT", "UTF8_STRING");
            XSelectionEvent answer{};
            answer.type = SelectionNotify;
            answer.requestor = request.requestor;
            answer.selection = request.selection;
            answer.target = request.target;
            answer.property = request.property;
            answer.time = request.time;
            XSendEvent(x, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
            XFlush(x);
        });
    EXPECT_TRUE(display->KeepClipboard());
    serving.join();
    EXPECT_EQ(saved, "bleibt");
}
} // namespace
