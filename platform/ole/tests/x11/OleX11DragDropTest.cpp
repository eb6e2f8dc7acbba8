// Drag and drop with other programs on an X server of the test's own: a small XDND source of the
// test drops onto a window of the program with a drop target, and the program's drag leaves for a
// small XDND target of the test. The test's peers are raw Xlib clients on threads of their own, so
// that the program's thread keeps delivering messages meanwhile.
#include "platform/display/PngMemory.h"
#include "platform/display/X11Display.h"
#include "platform/kernel/Utf.h"
#include "platform/winapi.h"
#include "platform/ole/tests/TestObjects.h"
#include "platform/user/tests/InputTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
// X headers last: they define None, Bool and Status as macros.
#include "platform/display/tests/x11/X11TestPeer.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace
{
// The window rectangles and pointer positions in the tests are screen coordinates chosen to fit
// this size; the lowest windows end at y 700.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// The cast to a reference throws when the current display is not the X11 one, which is why SetUp
// checks the display's name before its first use.
tvq::display::X11Display& X11() { return dynamic_cast<tvq::display::X11Display&>(tvq::display::CurrentDisplay()); }

// The drags with other programs take longer: a longer guard.
bool PumpUntil(const std::function<bool()>& done) { return x11test::PumpUntil(done, 15000); }

// Reads one format without expecting success, since some cases want the read to fail. Whatever
// GetData answered goes to result, and anything but S_OK gives an empty vector.
std::vector<BYTE> Bytes(IDataObject* data, UINT format, HRESULT* result = nullptr)
{
    FORMATETC f{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    const HRESULT hr = data->GetData(&f, &m);
    if (result)
        *result = hr;
    std::vector<BYTE> out;
    if (hr != S_OK)
        return out;
    const SIZE_T size = GlobalSize(m.hGlobal);
    if (const BYTE* p = static_cast<const BYTE*>(GlobalLock(m.hGlobal)))
    {
        out.assign(p, p + size);
        GlobalUnlock(m.hGlobal);
    }
    ReleaseStgMedium(&m);
    return out;
}

// Unlike the helper of the same name in oletest, a malformed block gives an empty list here.
std::vector<std::u16string> FilesOf(const std::vector<BYTE>& block)
{
    auto files = tvq::user::FilesOfDropBlock(block.data(), block.size());
    return files ? *files : std::vector<std::u16string>{};
}

// Takes the block as UTF-16 and cuts it at the first NUL, so padding behind the text does not
// disturb a comparison. Without a NUL, find gives npos and the whole text stays; an odd last byte
// is dropped.
std::u16string TextOf(const std::vector<BYTE>& block)
{
    std::u16string text(block.size() / 2, u'\0');
    std::memcpy(text.data(), block.data(), text.size() * 2);
    return text.substr(0, text.find(u'\0'));
}

// The target's calls as text ("Enter ctrl copy"), each on the thread that registered it; the drop
// reads the format the case asks for.
class Target final : public oletest::StackObject<IDropTarget>
{
public:
    // The layer lets go of it on a thread of its own: the test's thread, waiting for that, hears of it.
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count drops before the message is posted, so the thread it wakes already sees the
        // new value.
        const ULONG left = StackObject::Release();
        PostThreadMessageW(owner_, WM_NULL, 0, 0);
        return left;
    }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override
    {
        // Answer runs first and writes the effect back to the caller; the line noted is therefore
        // the effect the target really gave.
        Note("Enter", keys, Answer(keys, effect));
        // Kept without a reference, so the pointer serves for comparing identity and must not be
        // called through later.
        objects.push_back(data);
        enterPoint = {pt.x, pt.y};
        FORMATETC f{static_cast<CLIPFORMAT>(readFormat), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        // QueryGetData asks whether the format is there without fetching it, which lets a test
        // check that nothing was read before the drop.
        offered = data->QueryGetData(&f) == S_OK;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL, DWORD* effect) override
    {
        Answer(keys, effect);
        const std::string line = Line("Over", keys, *effect);
        // The same answer may come many times while the pointer rests or moves, so a line equal to
        // the last one is left out. The expected lists then do not depend on how often the layer
        // calls DragOver.
        if (calls.empty() || calls.back() != line)
            Note("Over", keys, *effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        threads.push_back(GetCurrentThreadId());
        calls.push_back("Leave");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL, DWORD* effect) override
    {
        Note("Drop", keys, Answer(keys, effect));
        objects.push_back(data);
        // The data is read inside Drop, while the source still waits to be told that the drop is
        // finished.
        dropped = Bytes(data, readFormat, &readResult);
        return S_OK;
    }

    UINT readFormat = CF_HDROP;
    std::vector<std::string> calls;
    // Grows together with calls: each noted call adds the thread it ran on.
    std::vector<DWORD> threads;
    std::vector<IDataObject*> objects; // the data of each enter and drop
    POINT enterPoint{};
    bool offered = false;
    std::vector<BYTE> dropped;
    HRESULT readResult = E_UNEXPECTED;

private:
    // Taken when the target is built, so it has to be built on the thread that later waits for its
    // release.
    DWORD owner_ = GetCurrentThreadId();
    // Control copies, otherwise it moves.
    static DWORD Answer(DWORD keys, DWORD* effect)
    {
        // On entry the effect holds what the source allows, on return the one chosen. If the
        // source allows copy (1) and Control is up, the target wants move (2); 1 & 2 is 0, so the
        // answer is none.
        const DWORD want = (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
        *effect = (*effect & want) ? want : DROPEFFECT_NONE;
        return *effect;
    }
    static std::string Line(const char* what, DWORD keys, DWORD effect)
    {
        std::string s = what;
        if (keys & MK_CONTROL)
            s += " ctrl";
        s += effect == DROPEFFECT_COPY ? " copy" : effect == DROPEFFECT_MOVE ? " move" : " none";
        return s;
    }
    void Note(const char* what, DWORD keys, DWORD effect)
    {
        threads.push_back(GetCurrentThreadId());
        calls.push_back(Line(what, keys, effect));
    }
};

// An XDND source of the test's own: it offers data under target names and answers the program's
// requests for it (or never, when told so), noting which names were asked for.
class Source : public x11test::DragSource
{
public:
    Source(const std::string& server, std::map<std::string, std::string> offered, bool answers = true)
        : DragSource(server), offered_(std::move(offered)), answers_(answers)
    {
    }
    // Enter with the offered names (more than three go in the type list), then one position.
    void EnterAndMove(Window target, int px, int py, const char* action)
    {
        // The map is sorted by name, so the types are announced in alphabetical order, not in the
        // order a case lists them.
        std::vector<Atom> types;
        for (const auto& [name, data] : offered_)
            types.push_back(Intern(name.c_str()));
        // The list has to be on the window before XdndEnter goes out, because the message tells
        // the receiver to look for it.
        if (types.size() > 3)
            XChangeProperty(x, window, Intern("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(types.data()), static_cast<int>(types.size()));
        // The message has room for three types: a shorter list is filled up with 0, a longer one
        // is cut and found in full in the property.
        types.resize(3, 0);
        // The top byte carries protocol version 5 and the lowest bit says that there is a type
        // list. With four types the value is 0x05000001, with three or fewer 0x05000000.
        Send(target, "XdndEnter", (5L << 24) | (offered_.size() > 3 ? 1 : 0), static_cast<long>(types[0]),
             static_cast<long>(types[1]), static_cast<long>(types[2]));
        // The root position is packed into one value, x in the upper 16 bits and y in the lower:
        // 150, 120 becomes 150 * 65536 + 120 = 9830520.
        Send(target, "XdndPosition", 0, (static_cast<long>(px) << 16) | py, CurrentTime,
             static_cast<long>(Intern(action)));
    }
    // The events until a client message of the type, answering requests for the data meanwhile.
    XClientMessageEvent WaitFor(const char* type)
    {
        const Atom wanted = Intern(type);
        for (;;)
        {
            XEvent ev;
            // An empty message, with zeros in its data, lets the peer's part run to its end and
            // the test's checks report the failure.
            if (!NextEvent(ev))
                return XClientMessageEvent{}; // the test gave up waiting
            if (ev.type == ClientMessage && ev.xclient.message_type == wanted)
                return ev.xclient;
            if (ev.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent& r = ev.xselectionrequest;
            char* name = XGetAtomName(x, r.target);
            const std::string target = name ? name : "";
            if (name)
                XFree(name);
            {
                // The peer's thread writes this list while the test's thread may read it.
                std::lock_guard guard(lock);
                asked.push_back(target);
            }
            // The request is noted but left open, so the program has to run into its own time
            // limit.
            if (!answers_)
                continue;
            XSelectionEvent answer{};
            answer.type = SelectionNotify;
            answer.requestor = r.requestor;
            answer.selection = r.selection;
            answer.target = r.target;
            answer.time = r.time;
            // A property of None tells the requestor that the conversion was refused; it is
            // replaced below when the name is one of those offered.
            answer.property = None;
            if (auto it = offered_.find(target); it != offered_.end())
            {
                // The data must be on the requestor's window before the notification goes out,
                // because the requestor reads the property as soon as it hears of it.
                XChangeProperty(x, r.requestor, r.property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(it->second.data()),
                                static_cast<int>(it->second.size()));
                answer.property = r.property;
            }
            XSendEvent(x, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
            XFlush(x);
        }
    }
    // Presses or releases the key on the server itself, so its state holds for every client until
    // it is changed back. XSync waits until the server has taken it, so the next XDND message
    // finds the new state.
    void Key(KeySym key, bool down)
    {
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), down, CurrentTime);
        XSync(x, False);
    }

    std::mutex lock;
    std::vector<std::string> asked;

private:
    std::map<std::string, std::string> offered_;
    bool answers_;
};

// A picture of one colour, given as 0xAARRGGBB. The rows are packed without gaps: 3 by 2 pixels
// make six values and a stride of 12 bytes.
std::string PngOf(int width, int height, std::uint32_t colour)
{
    std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * height, colour);
    const auto png = tvq::display::EncodePng(pixels.data(), width, height, width * 4);
    return std::string(png.begin(), png.end());
}

// The checksum of a PNG chunk (type and data).
std::uint32_t Crc32(const std::string& bytes)
{
    // The CRC-32 that PNG uses, worked out bit by bit from the low end. The term 0u - (crc & 1) is
    // all ones when the low bit is set and zero otherwise, so it applies the polynomial without a
    // branch. The four letters IEND alone give 0xAE426082.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes)
    {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// A PNG whose header claims a picture far past any limit, with a good checksum and no pixels.
std::string HugePng()
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // PNG stores numbers with the highest byte first: 13 becomes 00 00 00 0D.
    auto be32 = [](std::uint32_t v)
    { return std::string{char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)}; };
    // 200000 by 200000 is 40 billion pixels, more than a 32-bit count can hold. The explicit
    // length of 5 is needed because the literal contains NUL bytes, at which a plain string would
    // end.
    std::string ihdr = "IHDR" + be32(200000) + be32(200000) + std::string("\x08\x02\x00\x00\x00", 5);
    // The length counts the data alone, 4 + 4 + 5 = 13 bytes, while the checksum also covers the
    // four letters of the type, 17 bytes together. A wrong checksum would let the decoder refuse
    // the file before it ever looked at the size.
    png += be32(13) + ihdr +
           be32(Crc32(ihdr));
    const std::string iend = "IEND";
    png += be32(0) + iend +
           be32(Crc32(iend));
    return png;
}

// Windows start with this plain procedure; tests that need to see messages put their own in its
// place after creation.
LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Gives each test a running X server, OLE on the test's thread, a raw X client to look at windows
// from outside, and one drop target. A test makes its windows through MakeWindow and registers
// them first, then asks for the X window, and lets its peer act inside WhileDelivering. Without a
// server the setup stops early, and the teardown leaves out the steps that need one.
class OleX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!(server = x11test::ServerOrSkip(kScreenWidth, kScreenHeight)))
            return;
        ASSERT_STREQ(tvq::display::CurrentDisplay().Name(), "x11");
        // Set anew for each test, because some tests shorten it to reach a time-out quickly.
        X11().SetClipboardTimeout(3000);
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        // SetUp runs for each test, but a window class can be registered once per process; the
        // static keeps the first result.
        static const bool registered = tvqtest::RegisterTestClass(u"TvqXdndWindow", PlainProc);
        ASSERT_TRUE(registered);
        peer = std::make_unique<x11test::Peer>(server->Name());
    }
    void TearDown() override
    {
        for (HWND w : windows)
        {
            // Revoking makes the layer give up its reference to the target, without which the wait
            // below would not end. For windows that had no target the error is of no interest.
            RevokeDragDrop(w);
            DestroyWindow(w);
        }
        // The layer lets go of the target on its own thread after telling it the drag left:
        // the target outlives that.
        if (server)
        {
            EXPECT_TRUE(PumpUntil([&] { return target.refs == 1; })) << target.refs;
        }
        MSG msg;
        // Takes out what is still queued, such as the empty messages posted to wake this thread,
        // so that the next test starts with a clean queue.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        if (server)
            OleUninitialize();
    }

    // A shown window of the program, and the X window showing it once the server has it.
    HWND MakeWindow(const char16_t* title, RECT r, DWORD exStyle = 0)
    {
        // A popup without a frame, so its client area starts at the corner of the rectangle. A
        // drop at 520, 370 on a window at 500, 350 is thus at 20, 20 inside it.
        HWND w = CreateWindowExW(exStyle, u"TvqXdndWindow", title, WS_POPUP | WS_VISIBLE, r.left, r.top,
                                 r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(w);
        // The fixture destroys the window at the end; a test that destroys it earlier has to take
        // it out of this list.
        windows.push_back(w);
        UpdateWindow(w);
        return w;
    }
    Window XWindowOf(const char16_t* title)
    {
        const std::string name = Utf16ToUtf8(title);
        std::vector<Window> found;
        // Waits for the XdndAware mark as well as for the title, so the window must already accept
        // drops when this is called. A window that does not would use up the whole waiting time.
        PumpUntil(
            [&]
            {
                found = peer->WindowsTitled(name);
                return !found.empty() && !peer->Cardinals(found[0], "XdndAware", XA_ATOM).empty();
            });
        // More than one match would leave it open which window the peer talks to, so the titles in
        // use at one time must differ.
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? 0 : found[0];
    }

    // Runs the peer's part on a thread of its own while this thread delivers messages.
    void WhileDelivering(const std::function<void()>& peerPart)
    {
        // DropTarget calls arrive as work for this thread, so it must keep pumping while the peer
        // waits for answers; running the peer's part here would block both sides.
        std::atomic<bool> done{false};
        const DWORD me = GetCurrentThreadId();
        std::thread t(
            [&]
            {
                peerPart();
                done = true;
                // The flag is set first, then the empty message wakes the pump, which could
                // otherwise sleep on without noticing it.
                PostThreadMessageW(me, WM_NULL, 0, 0);
            });
        const bool finished = PumpUntil([&] { return done.load(); });
        EXPECT_TRUE(finished);
        // After a time-out the peer may still be waiting for an event. Telling the sources to give
        // up ends that wait, so that join returns instead of hanging the whole run.
        if (!finished)
            x11test::DragSource::GiveUpAll();
        t.join();
    }

    x11test::TestServer* server = nullptr;
    std::unique_ptr<x11test::Peer> peer;
    Target target; // outlives the windows' registrations
    std::vector<HWND> windows;
};

// What another program offers, what the target reads and what it must find.
struct DropCase
{
    const char* name;
    std::map<std::string, std::string> offered;
    // The clipboard format the target asks for during the drop; it decides which of the offered
    // names the layer should fetch.
    UINT read;
    // Gets the bytes read in Drop and the result of that GetData.
    std::function<void(const std::vector<BYTE>&, HRESULT)> check;
};

TEST_F(OleX11, DropsFromAnotherProgramReachTheTargetInOrderWithTheirData)
{
    const std::vector<DropCase> cases{
        {"a file list, remote and NUL names left out",
         {{"text/uri-list", "file:///tmp/Bild%20eins.jpg\r\nfile://elsewhere.example/etc/passwd\r\n"
                            "file:///tmp/a%00b\r\n# a comment\r\nfile://localhost/tmp/zwei.png\r\n"},
          {"UTF8_STRING", "not this"}},
         CF_HDROP,
         [](const std::vector<BYTE>& b, HRESULT hr)
         {
             EXPECT_EQ(hr, S_OK);
             // Two of the four names survive. %20 becomes a space and localhost counts as this
             // machine, while the name on another host and the one with %00 are dropped, as is the
             // comment line.
             EXPECT_EQ(FilesOf(b), (std::vector<std::u16string>{u"/tmp/Bild eins.jpg", u"/tmp/zwei.png"}));
         }},
        {"a file list of other machines only",
         {{"text/uri-list", "file://elsewhere.example/etc/passwd\r\nhttp://example.com/x\r\nfile:///a%00\r\n"}},
         CF_HDROP,
         [](const std::vector<BYTE>& b, HRESULT hr)
         {
             // When no name is left the read fails; the target is not given an empty file list.
             EXPECT_NE(hr, S_OK);
             EXPECT_TRUE(b.empty());
         }},
        {"text",
         {{"UTF8_STRING", "Gr\xC3\xBC\xC3\x9F" "e\nzwei"}},
         CF_UNICODETEXT,
         [](const std::vector<BYTE>& b, HRESULT hr)
         {
             EXPECT_EQ(hr, S_OK);
             // The UTF-8 text arrives as UTF-16, and the single line feed has become a carriage
             // return and line feed.
             EXPECT_EQ(TextOf(b), u"Gr\u00FC\u00DFe\r\nzwei");
         }},
        {"plain text",
         {{"text/plain;charset=utf-8", "eins"}},
         CF_UNICODETEXT,
         [](const std::vector<BYTE>& b, HRESULT hr)
         {
             EXPECT_EQ(hr, S_OK);
             EXPECT_EQ(TextOf(b), u"eins");
         }},
        {"a picture",
         {{"image/png", PngOf(3, 2, 0xFF336699u)}, {"text/uri-list", "file:///tmp/p.png\r\n"},
          {"UTF8_STRING", "p"}, {"TARGETS", ""}},
         CF_DIB,
         [](const std::vector<BYTE>& b, HRESULT hr)
         {
             ASSERT_EQ(hr, S_OK);
             // Two rows of three pixels at 4 bytes each make the 24 bytes behind the header.
             ASSERT_GE(b.size(), sizeof(BITMAPINFOHEADER) + 24);
             BITMAPINFOHEADER h;
             std::memcpy(&h, b.data(), sizeof h);
             EXPECT_EQ(h.biWidth, 3);
             // The sign of the height tells the row order, and either order will do. The picture
             // has one colour, so the first pixel is the same both ways.
             EXPECT_EQ(std::abs(h.biHeight), 2);
             EXPECT_EQ(h.biBitCount, 32);
             std::uint32_t first;
             std::memcpy(&first, b.data() + h.biSize, 4);
             // The top byte is masked off, so the check covers the colour and leaves alpha aside.
             EXPECT_EQ(first & 0xFFFFFF, 0x336699u);
         }},
        {"a picture claiming a size past every limit",
         {{"image/png", HugePng()}},
         CF_DIB,
         [](const std::vector<BYTE>& b, HRESULT hr)
         {
             EXPECT_NE(hr, S_OK);
             EXPECT_TRUE(b.empty());
         }},
    };
    HWND window = MakeWindow(u"xdnd target", {100, 100, 400, 300});
    // One registration serves all the cases, so the target's notes are cleared before each of
    // them.
    ASSERT_EQ(RegisterDragDrop(window, &target), S_OK);
    const Window xw = XWindowOf(u"xdnd target");
    ASSERT_TRUE(xw);
    for (const DropCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        target.calls.clear();
        target.threads.clear();
        target.readFormat = c.read;
        target.dropped.clear();
        Source source(server->Name(), c.offered);
        XClientMessageEvent status{}, finished{};
        std::vector<std::string> askedBeforeDrop;
        WhileDelivering(
            [&]
            {
                source.EnterAndMove(xw, 150, 120, "XdndActionMove");
                status = source.WaitFor("XdndStatus");
                // The first position came to the target with DragEnter; this second one, at
                // another point, is what brings the DragOver.
                source.Send(xw, "XdndPosition", 0, (160L << 16) | 130, CurrentTime,
                            static_cast<long>(source.Intern("XdndActionMove")));
                // Waiting for the second answer makes sure that the target has handled enter and
                // over before the list of requests is copied.
                source.WaitFor("XdndStatus");
                {
                    std::lock_guard guard(source.lock);
                    askedBeforeDrop = source.asked;
                }
                source.Send(xw, "XdndDrop", 0, CurrentTime, 0, 0);
                finished = source.WaitFor("XdndFinished");
            });
        EXPECT_EQ(target.calls, (std::vector<std::string>{"Enter move", "Over move", "Drop move"}));
        // The peer runs on another thread, yet the target must be called on the thread that
        // registered it.
        for (DWORD t : target.threads)
            EXPECT_EQ(t, GetCurrentThreadId());
        EXPECT_TRUE(target.offered);
        EXPECT_EQ(target.enterPoint.x, 150);
        EXPECT_EQ(target.enterPoint.y, 120);
        // In XdndStatus the first value names the answering window, the lowest bit of the second
        // says that a drop would be taken, and the fifth is the action chosen.
        EXPECT_EQ(static_cast<Window>(status.data.l[0]), xw);
        EXPECT_EQ(status.data.l[1] & 1, 1);
        EXPECT_EQ(static_cast<Atom>(status.data.l[4]), source.Intern("XdndActionMove"));
        // Nothing is read before a target asks for it, and then only what it asked for.
        EXPECT_TRUE(askedBeforeDrop.empty());
        c.check(target.dropped, target.readResult);
        // XdndFinished repeats the verdict for the drop itself: the lowest bit says that it was
        // taken, the third value what was done. A source that offers a move relies on this.
        EXPECT_EQ(finished.data.l[1] & 1, 1);
        EXPECT_EQ(static_cast<Atom>(finished.data.l[2]), source.Intern("XdndActionMove"));
        std::lock_guard guard(source.lock);
        // The layer may try several names, but it must not ask for one the source did not
        // announce.
        for (const std::string& name : source.asked)
            EXPECT_TRUE(c.offered.count(name)) << name;
    }
}

TEST_F(OleX11, ControlHeldOverTheTargetCopiesAndLeavingTellsTheTarget)
{
    HWND window = MakeWindow(u"xdnd keys", {100, 350, 400, 550});
    ASSERT_EQ(RegisterDragDrop(window, &target), S_OK);
    const Window xw = XWindowOf(u"xdnd keys");
    ASSERT_TRUE(xw);
    Source source(server->Name(), {{"text/uri-list", "file:///tmp/k.png\r\n"}});
    XClientMessageEvent copied{}, moved{};
    WhileDelivering(
        [&]
        {
            // Control goes down before the drag enters, so that the first call already sees it.
            source.Key(XK_Control_L, true);
            source.EnterAndMove(xw, 150, 400, "XdndActionCopy");
            copied = source.WaitFor("XdndStatus");
            source.Key(XK_Control_L, false);
            // Without Control the target wants to move, which a copying source does not allow.
            source.Send(xw, "XdndPosition", 0, (151L << 16) | 400, CurrentTime,
                        static_cast<long>(source.Intern("XdndActionCopy")));
            // Waiting here keeps the leave from overtaking the position and hiding the refusal.
            moved = source.WaitFor("XdndStatus");
            source.Send(xw, "XdndLeave", 0, 0, 0, 0);
            // A drop after the leave is no drop: it is told it was not taken.
            source.Send(xw, "XdndPosition", 0, (152L << 16) | 400, CurrentTime,
                        static_cast<long>(source.Intern("XdndActionCopy")));
            source.Send(xw, "XdndDrop", 0, CurrentTime, 0, 0);
            // No answer is awaited for these last messages, so XSync makes sure that the server
            // has them before the peer's part ends.
            XSync(source.x, False);
        });
    // The leave can still be on its way when the peer's part is over. Should it not come, the
    // comparison below shows what is missing.
    PumpUntil([&] { return target.calls.size() >= 3; });
    EXPECT_EQ(target.calls, (std::vector<std::string>{"Enter ctrl copy", "Over none", "Leave"}));
    EXPECT_EQ(copied.data.l[1] & 1, 1);
    EXPECT_EQ(static_cast<Atom>(copied.data.l[4]), source.Intern("XdndActionCopy"));
    // Move against a source that allows copy leaves no effect, so the bit that accepts a drop must
    // be clear.
    EXPECT_EQ(moved.data.l[1] & 1, 0);
}

TEST_F(OleX11, ASourceThatNeverAnswersCostsATimeOut)
{
    // The peer does not answer requests for data in this test, so this limit is what the read
    // costs.
    X11().SetClipboardTimeout(200);
    HWND window = MakeWindow(u"xdnd silent", {500, 100, 800, 300});
    ASSERT_EQ(RegisterDragDrop(window, &target), S_OK);
    const Window xw = XWindowOf(u"xdnd silent");
    ASSERT_TRUE(xw);
    Source source(server->Name(), {{"text/uri-list", "file:///tmp/s.png\r\n"}}, false);
    XClientMessageEvent finished{};
    WhileDelivering(
        [&]
        {
            source.EnterAndMove(xw, 600, 150, "XdndActionMove");
            source.WaitFor("XdndStatus");
            source.Send(xw, "XdndDrop", 0, CurrentTime, 0, 0);
            // The failed read must not leave the source hanging: it still hears that the drop is
            // over.
            finished = source.WaitFor("XdndFinished");
        });
    // A single position was sent and went into the enter, so there is no DragOver between enter
    // and drop.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"Enter move", "Drop move"}));
    EXPECT_NE(target.readResult, S_OK);
    EXPECT_TRUE(target.dropped.empty());
    std::lock_guard guard(source.lock);
    // One request and no second try, which would double the wait.
    EXPECT_EQ(source.asked, (std::vector<std::string>{"text/uri-list"}));
}

TEST_F(OleX11, ASourceWhoseWindowGoesAwayHasLeft)
{
    HWND window = MakeWindow(u"xdnd gone", {500, 100, 800, 300});
    ASSERT_EQ(RegisterDragDrop(window, &target), S_OK);
    const Window xw = XWindowOf(u"xdnd gone");
    ASSERT_TRUE(xw);
    Source source(server->Name(), {{"text/uri-list", "file:///tmp/g.png\r\n"}});
    WhileDelivering(
        [&]
        {
            source.EnterAndMove(xw, 600, 150, "XdndActionMove");
            source.WaitFor("XdndStatus");
            // Stands for a program that ends in the middle of a drag: no XdndLeave is sent, and
            // the layer has to notice that the window is gone.
            XDestroyWindow(source.x, source.window);
            XSync(source.x, False);
        });
    EXPECT_TRUE(PumpUntil([&] { return target.calls.size() >= 2; }));
    // The target cannot tell the difference and gets the ordinary leave, so it can clean up as
    // usual.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"Enter move", "Leave"}));
}

// The files each window got as WM_DROPFILES, and where.
struct FilesDropped
{
    std::vector<std::u16string> names;
    // In client coordinates of the window, as DragQueryPoint gives it.
    POINT at{};
    int drops = 0;
};
// A window procedure gets no pointer to the test, so it leaves its findings here. Looking up a
// window that got nothing creates an entry with zero drops.
std::map<HWND, FilesDropped> g_filesDropped;

LRESULT CALLBACK FilesProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_DROPFILES)
        return DefWindowProcW(w, message, wParam, lParam);
    HDROP drop = reinterpret_cast<HDROP>(wParam);
    FilesDropped& got = g_filesDropped[w];
    ++got.drops;
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count; ++i)
    {
        // Without a buffer the call gives the length without the closing NUL. For /tmp/eins.jpg
        // that is 13, and the second call is told 14 because it writes the NUL too, into the place
        // a string keeps for its own.
        std::u16string name(DragQueryFileW(drop, i, nullptr, 0), u'\0');
        DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size() + 1));
        got.names.push_back(name);
    }
    DragQueryPoint(drop, &got.at);
    // DragFinish frees the drop handle, so the names and the point have to be read before it.
    DragFinish(drop);
    return 0;
}

// How a window comes to accept files.
enum class Accepts
{
    ByCall,          // DragAcceptFiles
    FromCreation,    // WS_EX_ACCEPTFILES given to CreateWindowExW
    ByStyleChange,   // WS_EX_ACCEPTFILES set later with SetWindowLongPtrW
};

TEST_F(OleX11, WindowsThatAcceptFilesGetTheDroppedFiles)
{
    const struct
    {
        const char* name;
        Accepts how;
        const char16_t* title;
    } cases[] = {
        {"DragAcceptFiles", Accepts::ByCall, u"xdnd files call"},
        {"the style from creation", Accepts::FromCreation, u"xdnd files created"},
        {"the style set later", Accepts::ByStyleChange, u"xdnd files styled"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_filesDropped.clear();
        HWND window =
            MakeWindow(c.title, {500, 350, 800, 550}, c.how == Accepts::FromCreation ? WS_EX_ACCEPTFILES : 0);
        // The procedure is changed before the peer looks for the window, so it is in place when
        // the first drop arrives.
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FilesProc));
        if (c.how == Accepts::ByCall)
            DragAcceptFiles(window, TRUE);
        // The other extended styles are read back and kept; writing the one bit alone would clear
        // them.
        if (c.how == Accepts::ByStyleChange)
            SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_ACCEPTFILES);
        // No drop target is registered here, so the mark this waits for can come from accepting
        // files alone.
        const Window xw = XWindowOf(c.title);
        ASSERT_TRUE(xw);
        Source source(server->Name(), {{"text/uri-list", "file:///tmp/eins.jpg\r\nfile:///tmp/zwei%C3%A4.png\r\n"}});
        XClientMessageEvent status{}, finished{};
        WhileDelivering(
            [&]
            {
                source.EnterAndMove(xw, 520, 370, "XdndActionCopy");
                status = source.WaitFor("XdndStatus");
                source.Send(xw, "XdndDrop", 0, CurrentTime, 0, 0);
                finished = source.WaitFor("XdndFinished");
            });
        // The source may hear that it is finished before the files message has been delivered, so
        // the pump runs on until the window has counted a drop.
        PumpUntil([&] { return g_filesDropped[window].drops > 0; });
        EXPECT_EQ(status.data.l[1] & 1, 1);
        EXPECT_EQ(finished.data.l[1] & 1, 1);
        EXPECT_EQ(static_cast<Atom>(finished.data.l[2]), source.Intern("XdndActionCopy"));
        const FilesDropped& got = g_filesDropped[window];
        EXPECT_EQ(got.names, (std::vector<std::u16string>{u"/tmp/eins.jpg", u"/tmp/zwei\u00E4.png"}));
        // The drag entered at 520, 370 and the window's corner is at 500, 350, which leaves 20
        // both ways.
        EXPECT_EQ(got.at.x, 20);
        EXPECT_EQ(got.at.y, 20);
        // The next case puts its window in the same place, so this one must go first. It also
        // leaves the list, or the teardown would destroy it a second time.
        DestroyWindow(window);
        windows.pop_back();
    }
}

TEST_F(OleX11, ClearingTheStyleTakesTheMarkAwayUnlessATargetNeedsIt)
{
    g_filesDropped.clear();
    HWND cleared = MakeWindow(u"xdnd cleared", {100, 350, 400, 550}, WS_EX_ACCEPTFILES);
    HWND kept = MakeWindow(u"xdnd kept", {500, 350, 800, 550}, WS_EX_ACCEPTFILES);
    SetWindowLongPtrW(cleared, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FilesProc));
    SetWindowLongPtrW(kept, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FilesProc));
    // This window now has two reasons to be marked, the style and the target; the test takes them
    // away one after the other.
    ASSERT_EQ(RegisterDragDrop(kept, &target), S_OK);
    const Window xCleared = XWindowOf(u"xdnd cleared");
    const Window xKept = XWindowOf(u"xdnd kept");
    ASSERT_TRUE(xCleared && xKept);
    // Asks the server through the peer's own connection, so it sees what another program would
    // see.
    const auto aware = [&](Window w) { return !peer->Cardinals(w, "XdndAware", XA_ATOM).empty(); };

    // The window that keeps its mark is changed first. Waiting for the second change then gives
    // the first one time to show if it had wrongly removed the mark.
    SetWindowLongPtrW(kept, GWL_EXSTYLE, GetWindowLongPtrW(kept, GWL_EXSTYLE) & ~LONG_PTR{WS_EX_ACCEPTFILES});
    SetWindowLongPtrW(cleared, GWL_EXSTYLE, GetWindowLongPtrW(cleared, GWL_EXSTYLE) & ~LONG_PTR{WS_EX_ACCEPTFILES});
    ASSERT_TRUE(PumpUntil([&] { return !aware(xCleared); }));
    EXPECT_TRUE(aware(xKept)); // its drop target still takes drops

    // A source that drops on the cleared window anyway hears nothing and leaves nothing; the
    // window that kept its target answers.
    target.readFormat = CF_HDROP;
    Source source(server->Name(), {{"text/uri-list", "file:///tmp/weg.jpg\r\n"}});
    XClientMessageEvent status{}, finished{};
    WhileDelivering(
        [&]
        {
            // Nothing is awaited after these messages, because the cleared window is not to
            // answer; a wait would end only at the time limit.
            source.EnterAndMove(xCleared, 150, 400, "XdndActionCopy");
            source.Send(xCleared, "XdndDrop", 0, CurrentTime, 0, 0);
            source.Send(xCleared, "XdndLeave", 0, 0, 0, 0);
            source.EnterAndMove(xKept, 550, 400, "XdndActionMove");
            // If the cleared window had answered after all, its status would be taken first here,
            // and the window checked below would be the wrong one.
            status = source.WaitFor("XdndStatus");
            source.Send(xKept, "XdndDrop", 0, CurrentTime, 0, 0);
            finished = source.WaitFor("XdndFinished");
        });
    MSG msg;
    // Delivers whatever is still queued, so that a files message posted by mistake would be
    // counted before the checks.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    EXPECT_EQ(static_cast<Window>(status.data.l[0]), xKept);
    EXPECT_EQ(static_cast<Window>(finished.data.l[0]), xKept);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"Enter move", "Drop move"}));
    EXPECT_EQ(FilesOf(target.dropped), (std::vector<std::u16string>{u"/tmp/weg.jpg"}));
    EXPECT_EQ(g_filesDropped[cleared].drops, 0);
    // With a target registered the drop goes through OLE, so the window gets no WM_DROPFILES
    // beside it.
    EXPECT_EQ(g_filesDropped[kept].drops, 0);

    // Without its target nothing needs the mark any more.
    ASSERT_EQ(RevokeDragDrop(kept), S_OK);
    EXPECT_TRUE(PumpUntil([&] { return !aware(xKept); }));
}

// The program's drag, made by the pointer XTest moves: once it leaves the program's windows the
// test's own XDND target takes it and reads the file list and the text.
class StandardSource final : public IDropSource
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The source lives on the test's stack and the counts are fixed numbers: DoDragDrop may take
    // and return references as it likes, and the test keeps the object alive until the drag is
    // over.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override
    {
        ++asked;
        // Escape is looked at before the button, so a drag that is cancelled as the button goes up
        // ends as cancelled.
        if (escape)
            return DRAGDROP_S_CANCEL;
        if (!(keys & MK_LBUTTON))
            return DRAGDROP_S_DROP;
        // Runs once, at the first question with the button still down, when the drag is known to
        // be under way. The exchange empties the member before the call, so a question asked
        // during the step cannot start it again.
        if (step)
            std::exchange(step, nullptr)();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override
    {
        // Repeats of the same effect are left out, so the list shows the changes in their order.
        if (feedback.empty() || feedback.back() != effect)
            feedback.push_back(effect);
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }
    int asked = 0;
    std::vector<DWORD> feedback;
    std::function<void()> step;
};

struct DragStart
{
    IDataObject* data = nullptr;
    StandardSource* source = nullptr;
    // DoDragDrop is not expected to give this value, so the tests take any other one as the sign
    // that it has returned.
    HRESULT result = E_UNEXPECTED;
    // Not a combination the drag could choose, so an effect that was not written shows up in the
    // comparison.
    DWORD effect = 0xFFFF;
    bool started = false;
};
// Points to a variable of the running test; it is set before the press and cleared once the drag
// is over, so that a later press starts nothing.
DragStart* g_drag = nullptr;

LRESULT CALLBACK DragSourceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONDOWN && g_drag && !g_drag->started)
    {
        // Set before the call, because DoDragDrop delivers messages itself and another press
        // during the drag would otherwise start a second one.
        g_drag->started = true;
        // Returns when the drag has ended. The pump of the test stands still inside this dispatch
        // meanwhile, and the drag's own loop does the work.
        g_drag->result = DoDragDrop(g_drag->data, g_drag->source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &g_drag->effect);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A data object of a file list and a text.
IDataObject* FilesAndText()
{
    const std::vector<BYTE> files = tvq::user::DropBlockOfFiles({u"/tmp/eins zwei.jpg", u"/tmp/drei.png"});
    const std::u16string text = u"Gr\u00FC\u00DFe";
    // Room for the five characters and a closing NUL at two bytes each, 12 bytes, zeroed so that
    // the NUL needs no step of its own.
    std::vector<BYTE> textBytes((text.size() + 1) * 2, 0);
    std::memcpy(textBytes.data(), text.data(), text.size() * 2);
    // The files come first, and the test expects the other program to find text/uri-list first
    // among the types. The caller releases the object.
    return tvq::ole::CreateBlockDataObject({{CF_HDROP, files}, {CF_UNICODETEXT, textBytes}});
}

// How the other program's window ends the program's drag, and what DoDragDrop gives then.
enum class End
{
    Finishes,      // it reads the data and says it copied
    NeverFinishes, // it takes the drop and never says it finished: a time-out
    Escape,        // Escape is pressed over it
};

struct OutCase
{
    const char* name;
    End end;
    // What DoDragDrop returns. A drop whose end is not confirmed still counts as a drop, but with
    // no effect, so the program would not delete anything for a move.
    HRESULT result;
    DWORD effect;
};

TEST_F(OleX11, TheProgramsDragLeavesForAnotherProgramsWindow)
{
    const OutCase cases[] = {
        {"finished", End::Finishes, DRAGDROP_S_DROP, DROPEFFECT_COPY},
        {"never finished", End::NeverFinishes, DRAGDROP_S_DROP, DROPEFFECT_NONE},
        {"escape", End::Escape, DRAGDROP_S_CANCEL, DROPEFFECT_NONE},
    };
    // The case in which the other program does not confirm waits this long.
    X11().SetClipboardTimeout(300);
    HWND window = MakeWindow(u"xdnd source", {100, 600, 300, 700});
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DragSourceProc));
    // This window accepts no drops and carries no XdndAware mark, so XWindowOf would wait for it
    // in vain; the title is enough.
    ASSERT_TRUE(PumpUntil([&] { return !peer->WindowsTitled("xdnd source").empty(); }));

    // The other program's window, aware of XDND, well away from the program's windows.
    x11test::Peer other(server->Name());
    ::Display* x = other.x;
    const Window targetWindow = XCreateSimpleWindow(x, other.Root(), 600, 600, 200, 100, 0, 0, 0);
    // Xlib takes properties of format 32 as an array of long, even where long has 64 bits, so the
    // type matters here.
    const long version = 5;
    XChangeProperty(x, targetWindow, XInternAtom(x, "XdndAware", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XMapWindow(x, targetWindow);
    XSync(x, False);
    auto atom = [&](const char* name) { return XInternAtom(x, name, False); };

    for (const OutCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        StandardSource source;
        DragStart drag;
        drag.data = FilesAndText();
        drag.source = &source;
        g_drag = &drag;

        std::vector<std::string> offered;
        std::string uriList, text;
        bool left = false;
        // The other program's part: its window hears the drag, accepts a copy, and at the drop
        // reads the data.
        std::thread otherProgram(
            [&]
            {
                auto next = [&](std::initializer_list<const char*> types)
                {
                    // Skips other events, repeated positions among them, and blocks until one of
                    // the wanted messages arrives.
                    for (;;)
                    {
                        XEvent ev;
                        XNextEvent(x, &ev);
                        if (ev.type == ClientMessage)
                            for (const char* type : types)
                                if (ev.xclient.message_type == atom(type))
                                    return ev.xclient;
                    }
                };
                auto read = [&](const char* target, Time time)
                {
                    // Asks the source for the data and has it put into a property of the target
                    // window. The property may be read once SelectionNotify has come, since the
                    // source writes it before sending that.
                    XConvertSelection(x, atom("XdndSelection"), atom(target), atom("DROPPED"), targetWindow, time);
                    XEvent ev;
                    do
                        XNextEvent(x, &ev);
                    while (ev.type != SelectionNotify);
                    return other.Property(targetWindow, "DROPPED", target);
                };
                // Moving the pointer before the drag has begun would be an ordinary mouse move and
                // would not bring XdndEnter.
                while (!X11().Dragging())
                {
                }
                XTestFakeMotionEvent(x, -1, 650, 650, CurrentTime);
                XFlush(x);
                const XClientMessageEvent enter = next({"XdndEnter"});
                // The first value of each XDND message names the sender's window, which is where
                // the answers have to go.
                const Window from = static_cast<Window>(enter.data.l[0]);
                // The message itself carries up to three types in these places, and unused ones
                // are 0.
                for (int i = 2; i <= 4; ++i)
                    if (enter.data.l[i])
                        if (char* name = XGetAtomName(x, static_cast<Atom>(enter.data.l[i])))
                        {
                            offered.emplace_back(name);
                            XFree(name);
                        }
                next({"XdndPosition"});
                XEvent status{};
                status.xclient.type = ClientMessage;
                status.xclient.window = from;
                status.xclient.message_type = atom("XdndStatus");
                status.xclient.format = 32;
                status.xclient.data.l[0] = static_cast<long>(targetWindow);
                // Accepts the drop. The two values after this one stay 0, an empty rectangle, so
                // the source goes on sending positions as the pointer moves.
                status.xclient.data.l[1] = 1;
                status.xclient.data.l[4] = static_cast<long>(atom("XdndActionCopy"));
                XSendEvent(x, from, False, NoEventMask, &status);
                XSync(x, False);
                // Makes the source send a further position, which the Escape case waits for before
                // it presses the key.
                XTestFakeMotionEvent(x, -1, 660, 655, CurrentTime);
                if (c.end == End::Escape)
                {
                    next({"XdndPosition"});
                    XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Escape), True, CurrentTime);
                    XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Escape), False, CurrentTime);
                    XFlush(x);
                    // A cancelled drag must end with a leave. Waiting for either message keeps a
                    // wrong drop from blocking the thread and lets the check report it.
                    left = next({"XdndLeave", "XdndDrop"}).message_type == atom("XdndLeave");
                    return;
                }
                XTestFakeButtonEvent(x, 1, False, CurrentTime);
                XFlush(x);
                const XClientMessageEvent drop = next({"XdndDrop"});
                // XDND asks the receiver to request the data with the time stamp of the drop
                // message.
                uriList = read("text/uri-list", static_cast<Time>(drop.data.l[2]));
                text = read("UTF8_STRING", static_cast<Time>(drop.data.l[2]));
                // Ends with the data read but no XdndFinished sent, so the program waits until its
                // time limit.
                if (c.end == End::NeverFinishes)
                    return;
                // Begins as a copy of the status, which already has the right windows and format;
                // what differs is the type, the action's place and the emptied last value.
                XEvent finished = status;
                finished.xclient.message_type = atom("XdndFinished");
                finished.xclient.data.l[1] = 1;
                finished.xclient.data.l[2] = static_cast<long>(atom("XdndActionCopy"));
                finished.xclient.data.l[4] = 0;
                XSendEvent(x, from, False, NoEventMask, &finished);
                XFlush(x);
            });

        // The press on the program's window starts the drag; the first step moves off its windows.
        source.step = [] { tvqtest::MouseTo(640, 640); };
        tvqtest::MouseTo(150, 650);
        // The press is handled in the pump below, where the window procedure calls DoDragDrop;
        // everything up to its return happens inside that wait.
        tvqtest::MouseButton(MOUSEEVENTF_LEFTDOWN);
        EXPECT_TRUE(PumpUntil([&] { return drag.started && drag.result != E_UNEXPECTED; }));
        // Joined before the results are read, because the other thread writes the offered types,
        // the texts and the flag without a lock.
        otherProgram.join();
        g_drag = nullptr;
        drag.data->Release();
        if (c.end == End::Escape)
        {
            // The Escape case left the button down. It has to go up again, or the next press on
            // this server would be no change and would start nothing.
            INPUT up{};
            up.type = INPUT_MOUSE;
            up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
            SendInput(1, &up, sizeof up);
        }

        EXPECT_EQ(drag.result, c.result);
        EXPECT_EQ(drag.effect, c.effect);
        ASSERT_FALSE(offered.empty());
        // The source's own order of formats must be kept in the announcement.
        EXPECT_EQ(offered[0], "text/uri-list");
        EXPECT_NE(std::find(offered.begin(), offered.end(), "UTF8_STRING"), offered.end());
        if (c.end == End::Escape)
            EXPECT_TRUE(left);
        else
        {
            // The way out mirrors the way in: a space is written as %20 and each name ends with a
            // carriage return and line feed.
            EXPECT_EQ(uriList, "file:///tmp/eins%20zwei.jpg\r\nfile:///tmp/drei.png\r\n");
            // The closing NUL of the clipboard text is not passed on to the other program.
            EXPECT_EQ(text, "Gr\xC3\xBC\xC3\x9F" "e");
        }
        // The source was asked on until the end and told the effect the other program accepted.
        EXPECT_GE(source.asked, 2);
        // The copy can have come from the other program alone, so its answer did reach the source
        // as feedback.
        EXPECT_NE(std::find(source.feedback.begin(), source.feedback.end(), DROPEFFECT_COPY), source.feedback.end());
    }
    XDestroyWindow(x, targetWindow);
    XSync(x, False);
}
// The program's drag leaves for another program's window and comes back onto a window of the
// program with a drop target: the target hears of the program's own data object again, and what
// it does ends the drag (a move, which the other program never offered).
TEST_F(OleX11, TheProgramsDragComesBackWithItsOwnData)
{
    const struct
    {
        const char* name;
        bool escape; // pressed over the target instead of the drop
        HRESULT result;
        DWORD effect;
        const char* last; // the target's last call
    } cases[] = {
        {"dropped", false, DRAGDROP_S_DROP, DROPEFFECT_MOVE, "Drop move"},
        {"escape", true, DRAGDROP_S_CANCEL, DROPEFFECT_NONE, "Leave"},
    };
    HWND window = MakeWindow(u"xdnd back source", {100, 600, 300, 700});
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DragSourceProc));
    HWND home = MakeWindow(u"xdnd back target", {100, 100, 400, 300});
    ASSERT_EQ(RegisterDragDrop(home, &target), S_OK);
    // Checked before the drag, so a missing mark on the target window is not mistaken for a fault
    // in the way back.
    ASSERT_TRUE(XWindowOf(u"xdnd back target"));
    ASSERT_TRUE(PumpUntil([&] { return !peer->WindowsTitled("xdnd back source").empty(); }));

    x11test::Peer other(server->Name());
    ::Display* x = other.x;
    const Window targetWindow = XCreateSimpleWindow(x, other.Root(), 600, 600, 200, 100, 0, 0, 0);
    const long version = 5;
    XChangeProperty(x, targetWindow, XInternAtom(x, "XdndAware", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XMapWindow(x, targetWindow);
    XSync(x, False);
    auto atom = [&](const char* name) { return XInternAtom(x, name, False); };
    // The next client message of one of the types to the other program's window.
    auto next = [&](std::initializer_list<const char*> types)
    {
        // Blocks until a wanted message comes. The other thread uses it during the drag and the
        // test's thread after the join, so the connection is not read by both at once.
        for (;;)
        {
            XEvent ev;
            XNextEvent(x, &ev);
            if (ev.type == ClientMessage)
                for (const char* type : types)
                    if (ev.xclient.message_type == atom(type))
                        return ev.xclient;
        }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        target.calls.clear();
        // The object of the last case has been released and its address may be used again, so an
        // old pointer could match by chance.
        target.objects.clear();
        target.readFormat = CF_UNICODETEXT;
        target.dropped.clear();
        StandardSource source;
        DragStart drag;
        drag.data = FilesAndText();
        drag.source = &source;
        g_drag = &drag;
        bool peerLeft = false;
        // The other program accepts a copy; then the pointer goes on to the program's target.
        std::thread otherProgram(
            [&]
            {
                while (!X11().Dragging())
                {
                }
                XTestFakeMotionEvent(x, -1, 650, 650, CurrentTime);
                XFlush(x);
                // The enter proves that the drag really left the program before it is brought
                // back.
                const Window from = static_cast<Window>(next({"XdndEnter"}).data.l[0]);
                next({"XdndPosition"});
                XEvent status{};
                status.xclient.type = ClientMessage;
                status.xclient.window = from;
                status.xclient.message_type = atom("XdndStatus");
                status.xclient.format = 32;
                status.xclient.data.l[0] = static_cast<long>(targetWindow);
                status.xclient.data.l[1] = 1;
                status.xclient.data.l[4] = static_cast<long>(atom("XdndActionCopy"));
                XSendEvent(x, from, False, NoEventMask, &status);
                XSync(x, False);
                // 200, 200 lies inside the program's target window, which covers 100 to 400 across
                // and 100 to 300 down.
                XTestFakeMotionEvent(x, -1, 200, 200, CurrentTime);
                XFlush(x);
                // The other window must hear a leave when the pointer goes away; a drop there
                // would mean that the program ended the drag at the wrong window.
                peerLeft = next({"XdndLeave", "XdndDrop"}).message_type == atom("XdndLeave");
                // A second point over the same window, so the pointer has clearly moved there
                // before the key or the release ends the drag.
                XTestFakeMotionEvent(x, -1, 210, 205, CurrentTime);
                if (c.escape)
                {
                    XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Escape), True, CurrentTime);
                    XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Escape), False, CurrentTime);
                }
                else
                    XTestFakeButtonEvent(x, 1, False, CurrentTime);
                XSync(x, False);
            });

        source.step = [] { tvqtest::MouseTo(640, 640); };
        tvqtest::MouseTo(150, 650);
        tvqtest::MouseButton(MOUSEEVENTF_LEFTDOWN);
        EXPECT_TRUE(PumpUntil([&] { return drag.started && drag.result != E_UNEXPECTED; }));
        otherProgram.join();
        g_drag = nullptr;
        if (c.escape)
        {
            INPUT up{};
            up.type = INPUT_MOUSE;
            up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
            SendInput(1, &up, sizeof up);
        }
        // Nothing more came to the other program's window once it was left: a message of the
        // test's own marks the end of what it got.
        XEvent mark{};
        mark.xclient.type = ClientMessage;
        mark.xclient.window = targetWindow;
        // A type that no part of the protocol uses, so it cannot be confused with a real message.
        mark.xclient.message_type = atom("TVQ_TEST_MARK");
        mark.xclient.format = 32;
        XSendEvent(x, targetWindow, False, NoEventMask, &mark);
        XFlush(x);
        // Events reach the window in order, so an enter or drop sent late by the program would be
        // found before the mark.
        const bool peerHeardMore = next({"XdndEnter", "XdndDrop", "TVQ_TEST_MARK"}).message_type != atom("TVQ_TEST_MARK");

        EXPECT_TRUE(peerLeft);
        EXPECT_FALSE(peerHeardMore);
        EXPECT_EQ(drag.result, c.result);
        // The source allows copy and move, and without Control the target chooses move. The copy
        // accepted by the other program earlier must not limit that.
        EXPECT_EQ(drag.effect, c.effect);
        ASSERT_FALSE(target.calls.empty());
        EXPECT_EQ(target.calls.front(), "Enter move");
        EXPECT_EQ(target.calls.back(), c.last);
        // A drop takes the place of the leave, so the leave is counted once after Escape and not
        // at all after the drop.
        EXPECT_EQ(std::count(target.calls.begin(), target.calls.end(), "Leave"), c.escape ? 1 : 0);
        // Always the program's own object, read without the X server.
        ASSERT_FALSE(target.objects.empty());
        // Within one program the target gets the very object the drag began with, not one that
        // stands for data on the server.
        for (IDataObject* seen : target.objects)
            EXPECT_EQ(seen, drag.data);
        if (!c.escape)
        {
            EXPECT_EQ(target.readResult, S_OK);
            EXPECT_EQ(TextOf(target.dropped), u"Gr\u00FC\u00DFe");
        }
        // Told the copy of the other program's window, then the move of the target.
        EXPECT_NE(std::find(source.feedback.begin(), source.feedback.end(), DROPEFFECT_COPY), source.feedback.end());
        EXPECT_EQ(source.feedback.back(), DROPEFFECT_MOVE);
        // Released after the comparisons above, which need the object to be alive for its address
        // to mean anything.
        drag.data->Release();
    }
    XDestroyWindow(x, targetWindow);
    XSync(x, False);
}
} // namespace
