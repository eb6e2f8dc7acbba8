// Framed windows under a real X window manager (openbox) on an X server of the test's own: the
// rectangles against the frame the manager draws, the client pixels, moves by the manager, the
// close request, the icon and activation both ways.
#include "platform/display/X11Display.h"
#include "platform/user/tests/WindowTestSupport.h"
// X headers last: they define None, Bool and Status as macros.
#include "platform/display/tests/x11/X11TestPeer.h"
#include "platform/display/tests/x11/X11TestServer.h"
#include "platform/display/tests/x11/X11WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <atomic>
#include <poll.h>
#include <thread>

using namespace wmtest;

namespace
{
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
constexpr COLORREF kFill = RGB(40, 180, 90);

// Starts openbox once for the process and waits until it announces itself on the root window.
bool StartManager(x11test::TestServer& server, x11test::Peer& peer, std::string& why)
{
    static int state = 0; // 0 not tried, 1 running, -1 failed
    if (state)
        return state > 0;
    state = -1;
    if (!x11test::StartOpenbox(server, peer, why))
        return false;
    XSelectInput(peer.x, peer.Root(), NoEventMask);
    state = 1;
    return true;
}

// The thread message that tells the test's thread the server reported a change it watches.
constexpr UINT kPeerHeard = WM_APP + 0x2A;

// Wakes the test's thread when the server reports a change to a window the test watches. The
// events come over a connection of the waker's own, which makes no request with a reply: were
// they to come over the test's connection, the replies to the test's own queries would wake it
// too, and the test's thread, posted a wake-up for every look it takes, would never find its
// queue empty (the windows' painting, their presentation and the guard timer all wait for that).
// One wake-up is posted until the test's thread has taken it.
class PeerWaker
{
public:
    PeerWaker(const std::string& server, DWORD thread) : watch_(XOpenDisplay(server.c_str())), thread_(thread)
    {
        if (pipe(stop_) != 0)
            stop_[0] = stop_[1] = -1;
        if (watch_)
            worker_ = std::thread([this] { Run(); });
    }
    ~PeerWaker()
    {
        const char one = 1;
        [[maybe_unused]] ssize_t n = write(stop_[1], &one, 1);
        if (worker_.joinable())
            worker_.join();
        close(stop_[0]);
        close(stop_[1]);
        if (watch_)
            XCloseDisplay(watch_);
    }
    PeerWaker(const PeerWaker&) = delete;
    PeerWaker& operator=(const PeerWaker&) = delete;

    bool Connected() const { return watch_ != nullptr; }
    // The window's changes of the kinds in the mask wake the test's thread from now on.
    void Watch(Window w, long mask)
    {
        XSelectInput(watch_, w, mask);
        XFlush(watch_);
    }
    // The test's thread took the wake-up and looks again: the next change posts another.
    void Taken() { posted_.store(false); }

private:
    void Run()
    {
        for (;;)
        {
            pollfd fds[2] = {{ConnectionNumber(watch_), POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents & POLLIN)
                return;
            bool heard = false;
            while (XPending(watch_) > 0)
            {
                XEvent ev;
                XNextEvent(watch_, &ev);
                heard = true;
            }
            // Before the test's thread has a queue there is nobody to wake: it looks anyway
            // when its wait begins.
            if (heard && !posted_.exchange(true) && !PostThreadMessageW(thread_, kPeerHeard, 0, 0))
                posted_.store(false);
        }
    }

    ::Display* watch_;
    DWORD thread_;
    int stop_[2];
    std::atomic<bool> posted_{false};
    std::thread worker_;
};

class X11Frames : public WindowTest
{
protected:
    void SetUp() override
    {
        if (!(server = x11test::ServerOrSkip(kScreenWidth, kScreenHeight)))
            return;
        peer = std::make_unique<x11test::Peer>(server->Name());
        ASSERT_NE(peer->x, nullptr);
        std::string why;
        if (!StartManager(*server, *peer, why))
            GTEST_SKIP() << why;
        waker = std::make_unique<PeerWaker>(server->Name(), GetCurrentThreadId());
        ASSERT_TRUE(waker->Connected());
        // The manager framing windows wakes the waits.
        waker->Watch(peer->Root(), SubstructureNotifyMask);
        ASSERT_STREQ(tvq::display::CurrentDisplay().Name(), "x11");
        WindowTest::SetUp();
    }

    // Delivers messages until done says so; a guard timer fails the wait instead of hanging. It is
    // looked at again whenever the queue runs dry (the display's events reach the windows within
    // the queue's wait, and the surfaces are presented then, which no message follows) and when
    // the waker hears of a change to a watched window (the manager changing them tells the
    // program nothing it must answer).
    bool PumpUntil(const std::function<bool()>& done)
    {
        return x11test::PumpUntil(done, 10000, [&](const MSG& msg) {
            if (msg.message != kPeerHeard || msg.hwnd)
                return false;
            waker->Taken();
            return true;
        });
    }

    // The program's X window with this title, wherever the manager put it in the tree (waited for
    // while the manager moves it into its frame).
    Window ClientTitled(const std::string& title)
    {
        Window found = 0;
        PumpUntil([&] { return (found = SearchTitled(title, peer->Root())) != 0; });
        return found;
    }
    Window SearchTitled(const std::string& title, Window under)
    {
        Window rootReturn, parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        XQueryTree(peer->x, under, &rootReturn, &parent, &children, &count);
        for (unsigned i = 0; i < count && !found; ++i)
        {
            const auto pid = peer->Cardinals(children[i], "_NET_WM_PID");
            if (pid.size() == 1 && pid[0] == getpid() &&
                peer->Property(children[i], "_NET_WM_NAME", "UTF8_STRING") == title)
            {
                found = children[i];
                // The manager's changes to it wake the waits.
                waker->Watch(found, PropertyChangeMask | StructureNotifyMask);
            }
            else
                found = SearchTitled(title, children[i]);
        }
        if (children)
            XFree(children);
        return found;
    }

    RECT OnScreen(Window xw)
    {
        XWindowAttributes a{};
        XGetWindowAttributes(peer->x, xw, &a);
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(peer->x, xw, peer->Root(), 0, 0, &rx, &ry, &child);
        return RECT{rx, ry, rx + a.width, ry + a.height};
    }

    RECT Extents(Window xw)
    {
        const auto e = peer->Cardinals(xw, "_NET_FRAME_EXTENTS");
        return e.size() == 4 ? RECT{static_cast<LONG>(e[0]), static_cast<LONG>(e[2]), static_cast<LONG>(e[1]),
                                    static_cast<LONG>(e[3])}
                             : RECT{};
    }

    // The window rectangle is the X window and the manager's frame around it, and the client
    // area the X window.
    void ExpectFramed(HWND w, Window xw)
    {
        SCOPED_TRACE(Describe(w, xw));
        const RECT e = Extents(xw), inner = OnScreen(xw);
        RECT rect{}, client{};
        GetWindowRect(w, &rect);
        GetClientRect(w, &client);
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        EXPECT_EQ(rect.left, inner.left - e.left);
        EXPECT_EQ(rect.top, inner.top - e.top);
        EXPECT_EQ(rect.right, inner.right + e.right);
        EXPECT_EQ(rect.bottom, inner.bottom + e.bottom);
        EXPECT_EQ(client.right, inner.right - inner.left);
        EXPECT_EQ(client.bottom, inner.bottom - inner.top);
        EXPECT_EQ(origin.x, inner.left);
        EXPECT_EQ(origin.y, inner.top);
    }

    bool Matches(HWND w, Window xw)
    {
        const RECT e = Extents(xw), inner = OnScreen(xw);
        RECT rect{};
        GetWindowRect(w, &rect);
        const RECT client = ClientOnScreen(w);
        return e.top > 0 && rect.left == inner.left - e.left && rect.top == inner.top - e.top &&
               rect.right == inner.right + e.right && rect.bottom == inner.bottom + e.bottom &&
               EqualRect(&client, &inner);
    }

    // Whether every pixel of the rectangle (screen coordinates) shows the colour.
    bool AllShow(const RECT& r, COLORREF colour)
    {
        if (r.right <= r.left || r.bottom <= r.top)
            return false;
        XImage* image = XGetImage(peer->x, peer->Root(), r.left, r.top, static_cast<unsigned>(r.right - r.left),
                                  static_cast<unsigned>(r.bottom - r.top), AllPlanes, ZPixmap);
        if (!image)
            return false;
        bool all = true;
        const unsigned long want = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
        for (int y = 0; y < r.bottom - r.top && all; ++y)
            for (int x = 0; x < r.right - r.left && all; ++x)
            {
                const unsigned long p =
                    image->bits_per_pixel == 32
                        ? reinterpret_cast<const std::uint32_t*>(image->data + static_cast<size_t>(y) * image->bytes_per_line)[x]
                        : XGetPixel(image, x, y);
                all = (p & 0xFFFFFFul) == want;
            }
        XDestroyImage(image);
        return all;
    }

    // The client area on screen as the layer has it.
    static RECT ClientOnScreen(HWND w)
    {
        RECT c{};
        GetClientRect(w, &c);
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        return RECT{origin.x, origin.y, origin.x + c.right, origin.y + c.bottom};
    }

    // The rectangles compared, for a failure's message.
    std::string Describe(HWND w, Window xw)
    {
        auto text = [](const RECT& r)
        {
            return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                   std::to_string(r.bottom);
        };
        RECT rect{};
        GetWindowRect(w, &rect);
        return "window " + text(rect) + " client " + text(ClientOnScreen(w)) + " X window " + text(OnScreen(xw)) +
               " frame " + text(Extents(xw));
    }

    // What the manager says of the window's state: maximised both ways, hidden, and the ICCCM state.
    bool ManagerMaximized(Window xw)
    {
        const auto state = peer->Cardinals(xw, "_NET_WM_STATE", XA_ATOM);
        const long vert = static_cast<long>(XInternAtom(peer->x, "_NET_WM_STATE_MAXIMIZED_VERT", False));
        const long horz = static_cast<long>(XInternAtom(peer->x, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
        return std::count(state.begin(), state.end(), vert) && std::count(state.begin(), state.end(), horz);
    }
    bool ManagerIconic(Window xw)
    {
        const Atom wmState = XInternAtom(peer->x, "WM_STATE", False);
        const auto state = peer->Cardinals(xw, "WM_STATE", wmState);
        return !state.empty() && state[0] == IconicState;
    }

    // The WM_SIZE kinds the window was told, in order, from what the spy saw since the last look.
    static std::vector<WPARAM> SizeKinds(HWND w, std::vector<Seen>& seen)
    {
        for (const Seen& s : SpyLog::Instance().Take())
            seen.push_back(s);
        std::vector<WPARAM> kinds;
        for (const Seen& s : seen)
            if (s.window == w && s.message == WM_SIZE)
                kinds.push_back(s.wParam);
        return kinds;
    }

    static bool SawPositionChange(HWND w, const std::vector<Seen>& seen)
    {
        return std::any_of(seen.begin(), seen.end(),
                           [&](const Seen& s) { return s.window == w && s.message == WM_WINDOWPOSCHANGED; });
    }

    // The window and client rectangles are the manager's, the window rectangle the one asked.
    bool HasRect(HWND w, Window xw, const RECT& asked)
    {
        RECT r{};
        GetWindowRect(w, &r);
        return Matches(w, xw) && EqualRect(&r, &asked);
    }

    COLORREF ScreenPixel(int x, int y)
    {
        XImage* image = XGetImage(peer->x, peer->Root(), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return CLR_INVALID;
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
    }

    HWND MakeFramed(const char16_t* title, int x, int y, int width, int height)
    {
        CurrentAnswer() = [](HWND w, UINT message, WPARAM, LPARAM, LRESULT& result)
        {
            if (message != WM_PAINT)
                return false;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(w, &ps);
            HBRUSH brush = CreateSolidBrush(kFill);
            RECT client;
            GetClientRect(w, &client);
            FillRect(dc, &client, brush);
            DeleteObject(brush);
            EndPaint(w, &ps);
            result = 0;
            return true;
        };
        HWND w = CreateWindowExW(0, SpyClass(), title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, width, height, nullptr,
                                 nullptr, nullptr, nullptr);
        made_.push_back(w);
        return w;
    }

    void SendClientMessage(Window xw, const char* type, std::initializer_list<long> data, bool toRoot = true)
    {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = xw;
        ev.xclient.message_type = XInternAtom(peer->x, type, False);
        ev.xclient.format = 32;
        int i = 0;
        for (long v : data)
            ev.xclient.data.l[i++] = v;
        if (toRoot)
            XSendEvent(peer->x, peer->Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        else
            XSendEvent(peer->x, xw, False, NoEventMask, &ev);
        XFlush(peer->x);
    }

    void TearDown() override
    {
        waker.reset();
        WindowTest::TearDown();
    }

    x11test::TestServer* server = nullptr;
    std::unique_ptr<x11test::Peer> peer;
    std::unique_ptr<PeerWaker> waker;
};

TEST_F(X11Frames, AFramedWindowIsTheClientAreaInsideTheManagersFrame)
{
    HWND w = MakeFramed(u"gerahmt", 100, 80, 400, 300);
    const Window xw = ClientTitled("gerahmt");
    ASSERT_NE(xw, 0u);
    ASSERT_TRUE(PumpUntil([&] { return Matches(w, xw); }));
    ExpectFramed(w, xw);
    const RECT e = Extents(xw);

    // The client area shows what the window painted right to its edges: no band of another colour.
    const RECT inner = OnScreen(xw);
    const POINT corners[] = {{inner.left, inner.top},
                             {(inner.left + inner.right) / 2, inner.top},
                             {inner.left, (inner.top + inner.bottom) / 2},
                             {(inner.left + inner.right) / 2, (inner.top + inner.bottom) / 2}};
    PumpUntil([&] { return std::all_of(std::begin(corners), std::end(corners), [&](POINT p) { return ScreenPixel(p.x, p.y) == kFill; }); });
    for (POINT p : corners)
        EXPECT_EQ(ScreenPixel(p.x, p.y), kFill) << p.x << "," << p.y;
    EXPECT_GT(e.top, 0);

    // A move and a size by the program keep the same agreement.
    SetWindowPos(w, nullptr, 150, 120, 360, 280, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(PumpUntil([&] { const RECT r = OnScreen(xw); return r.right - r.left == 360 - e.left - e.right && r.left == 150 + e.left; }));
    ExpectFramed(w, xw);
}

TEST_F(X11Frames, AMoveAndSizeByTheManagerReachTheWindow)
{
    HWND w = MakeFramed(u"verschoben", 60, 60, 300, 220);
    const Window xw = ClientTitled("verschoben");
    ASSERT_NE(xw, 0u);
    ASSERT_TRUE(PumpUntil([&] { return Matches(w, xw); }));
    SpyLog::Instance().Clear();
    // North-west gravity (the frame's corner), x, y, width and height given, from a pager.
    SendClientMessage(xw, "_NET_MOVERESIZE_WINDOW", {1 | (0xF << 8) | (2 << 12), 300, 200, 250, 180});
    std::vector<Seen> seen;
    auto moved = [&]
    {
        for (const Seen& s : SpyLog::Instance().Take())
            seen.push_back(s);
        RECT c{};
        GetClientRect(w, &c);
        return c.right == 250 && c.bottom == 180 && Matches(w, xw);
    };
    ASSERT_TRUE(PumpUntil(moved)) << [&]
    {
        RECT r{};
        GetWindowRect(w, &r);
        const RECT inner = OnScreen(xw);
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom) + " inner " + std::to_string(inner.left) + "," + std::to_string(inner.top) +
               "," + std::to_string(inner.right) + "," + std::to_string(inner.bottom);
    }();
    bool changed = false;
    for (const Seen& s : seen)
        changed = changed || (s.window == w && s.message == WM_WINDOWPOSCHANGED);
    EXPECT_TRUE(changed);
    ExpectFramed(w, xw);
    RECT client{};
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 250);
    EXPECT_EQ(client.bottom, 180);
}

TEST_F(X11Frames, TheManagersCloseRequestIsWmClose)
{
    HWND w = MakeFramed(u"schliessen", 80, 80, 240, 160);
    const Window xw = ClientTitled("schliessen");
    ASSERT_NE(xw, 0u);
    ASSERT_TRUE(PumpUntil([&] { return Matches(w, xw); }));
    bool closed = false;
    CurrentAnswer() = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT& result)
    {
        if (message != WM_CLOSE)
            return false;
        closed = true;
        result = 0;
        return true; // kept open: the program decides
    };
    SendClientMessage(xw, "WM_PROTOCOLS", {static_cast<long>(XInternAtom(peer->x, "WM_DELETE_WINDOW", False)), CurrentTime},
                  false);
    ASSERT_TRUE(PumpUntil([&] { return closed; }));
    EXPECT_TRUE(IsWindow(w));
}

TEST_F(X11Frames, TheIconReachesTheServer)
{
    HWND w = MakeFramed(u"bild", 90, 90, 240, 160);
    const Window xw = ClientTitled("bild");
    ASSERT_NE(xw, 0u);
    constexpr int kSide = 16;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = kSide;
    bi.bmiHeader.biHeight = -kSide;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP colour = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* px = static_cast<std::uint32_t*>(bits);
    for (int i = 0; i < kSide * kSide; ++i)
        px[i] = i < kSide * kSide / 2 ? 0xFF2080C0u : 0x80FF0000u; // opaque blue-ish top, half-alpha red below
    HBITMAP mask = CreateBitmap(kSide, kSide, 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(colour);
    DeleteObject(mask);
    ASSERT_NE(icon, nullptr);
    SendMessageW(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    std::vector<long> got;
    ASSERT_TRUE(PumpUntil([&] { return (got = peer->Cardinals(xw, "_NET_WM_ICON")).size() >= 2 + kSide * kSide; }));
    EXPECT_EQ(got[0], kSide);
    EXPECT_EQ(got[1], kSide);
    EXPECT_EQ(static_cast<unsigned long>(got[2]) & 0xFFFFFFFFul, 0xFF2080C0ul); // Xlib widens CARDINALs with their sign
    EXPECT_EQ(static_cast<unsigned long>(got[2 + kSide * kSide - 1]) & 0xFFFFFFFFul, 0x80FF0000ul);
    SendMessageW(w, WM_SETICON, ICON_BIG, 0);
    DestroyIcon(icon);
}

TEST_F(X11Frames, ActivationGoesBothWays)
{
    HWND a = MakeFramed(u"erstes", 40, 40, 240, 160);
    HWND b = MakeFramed(u"zweites", 400, 300, 240, 160);
    const Window xa = ClientTitled("erstes"), xb = ClientTitled("zweites");
    ASSERT_NE(xa, 0u);
    ASSERT_NE(xb, 0u);
    ASSERT_TRUE(PumpUntil([&] { return Matches(a, xa) && Matches(b, xb); }));
    auto focusIs = [&](Window xw)
    {
        Window focus;
        int revert;
        XGetInputFocus(peer->x, &focus, &revert);
        return focus == xw;
    };
    // The last window made has the focus once the manager has framed both.
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == b && focusIs(xb); }));
    // The program asks: the manager gives the X focus.
    SetActiveWindow(a);
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == a && focusIs(xa); }));
    SetForegroundWindow(b);
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == b && focusIs(xb); }));
    // The manager (as a pager asks it) activates a window: the layer follows.
    SendClientMessage(xa, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == a && focusIs(xa); }));
}

TEST_F(X11Frames, TheAskedWindowRectangleHoldsForTheFirstWindowAndALaterOne)
{
    const RECT asked[] = {{100, 80, 500, 380}, {520, 140, 820, 360}};
    const char16_t* titles[] = {u"zuerst", u"danach"};
    const char* names[] = {"zuerst", "danach"};
    for (int i = 0; i < 2; ++i)
    {
        const RECT& a = asked[i];
        HWND w = MakeFramed(titles[i], a.left, a.top, a.right - a.left, a.bottom - a.top);
        const Window xw = ClientTitled(names[i]);
        ASSERT_NE(xw, 0u);
        ASSERT_TRUE(PumpUntil([&] { return Matches(w, xw); })) << names[i] << " " << Describe(w, xw);
        RECT rect{}, client{};
        GetWindowRect(w, &rect);
        GetClientRect(w, &client);
        const RECT e = Extents(xw);
        EXPECT_EQ(rect.left, a.left) << names[i];
        EXPECT_EQ(rect.top, a.top) << names[i];
        EXPECT_EQ(rect.right, a.right) << names[i];
        EXPECT_EQ(rect.bottom, a.bottom) << names[i];
        EXPECT_EQ(client.right, a.right - a.left - e.left - e.right) << names[i];
        EXPECT_EQ(client.bottom, a.bottom - a.top - e.top - e.bottom) << names[i];
        ExpectFramed(w, xw);
    }
}

TEST_F(X11Frames, AFrameExpectedWrongStillGivesTheAskedRectangle)
{
    // The manager's frame differs from the one expected when the window is made (a manager that
    // did not answer in time): the rectangle asked for holds and the X window is what lies within.
    auto* x11 = dynamic_cast<tvq::display::X11Display*>(&tvq::display::CurrentDisplay());
    ASSERT_NE(x11, nullptr);
    const RECT asked{130, 100, 470, 350};
    x11->FrameExtents(0); // the manager has answered once: it is ready to frame windows
    x11->ExpectFrame(RECT{10, 40, 10, 10});
    HWND w = MakeFramed(u"geraten", asked.left, asked.top, asked.right - asked.left, asked.bottom - asked.top);
    const Window xw = ClientTitled("geraten");
    ASSERT_NE(xw, 0u);
    ASSERT_TRUE(PumpUntil([&] { return HasRect(w, xw, asked) && AllShow(OnScreen(xw), kFill); })) << Describe(w, xw);
    ExpectFramed(w, xw);
}

TEST_F(X11Frames, TheWholeClientAreaShowsWhatWasPainted)
{
    HWND w = MakeFramed(u"ganz", 120, 90, 380, 260);
    const Window xw = ClientTitled("ganz");
    ASSERT_NE(xw, 0u);
    auto whole = [&]
    {
        const RECT inner = OnScreen(xw), client = ClientOnScreen(w);
        return Matches(w, xw) && EqualRect(&inner, &client) && AllShow(inner, kFill);
    };
    // After creation: every pixel of the X window, the last column and row included.
    EXPECT_TRUE(PumpUntil(whole)) << "after creation " << Describe(w, xw);
    // After a resize by the program, larger then smaller.
    SetWindowPos(w, nullptr, 0, 0, 460, 330, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    EXPECT_TRUE(PumpUntil([&] { RECT r{}; GetWindowRect(w, &r); return r.right - r.left == 460 && whole(); }))
        << "after growing " << Describe(w, xw);
    SetWindowPos(w, nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    EXPECT_TRUE(PumpUntil([&] { RECT r{}; GetWindowRect(w, &r); return r.right - r.left == 300 && whole(); }))
        << "after shrinking " << Describe(w, xw);
    // After a resize by the manager.
    SendClientMessage(xw, "_NET_MOVERESIZE_WINDOW", {1 | (0xF << 8) | (2 << 12), 200, 150, 420, 310});
    EXPECT_TRUE(PumpUntil([&] { RECT c{}; GetClientRect(w, &c); return c.right == 420 && c.bottom == 310 && whole(); }))
        << "after the manager's resize " << Describe(w, xw);
}

TEST_F(X11Frames, TheProgramsMinimiseMaximiseAndRestoreAreTheManagers)
{
    const RECT normal{140, 110, 500, 370};
    HWND w = MakeFramed(u"zustand", normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top);
    const Window xw = ClientTitled("zustand");
    ASSERT_NE(xw, 0u);
    ASSERT_TRUE(PumpUntil([&] { return HasRect(w, xw, normal); })) << Describe(w, xw);
    const RECT work = [&]
    {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTOPRIMARY), &info);
        return info.rcWork;
    }();
    std::vector<Seen> seen;
    SpyLog::Instance().Clear();

    // Maximised by ShowWindow: the manager maximises it, and the window takes the manager's
    // rectangle, as wide as the work area.
    ShowWindow(w, SW_MAXIMIZE);
    ASSERT_TRUE(PumpUntil([&] { return ManagerMaximized(xw) && IsZoomed(w) && Matches(w, xw); })) << Describe(w, xw);
    RECT rect{};
    GetWindowRect(w, &rect);
    EXPECT_GE(rect.right - rect.left, work.right - work.left) << Describe(w, xw);
    ExpectFramed(w, xw);
    ASSERT_FALSE(SizeKinds(w, seen).empty());
    EXPECT_EQ(SizeKinds(w, seen).back(), static_cast<WPARAM>(SIZE_MAXIMIZED));

    // Restored by the system command: the rectangle it had before.
    seen.clear();
    SendMessageW(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(PumpUntil([&] { return !ManagerMaximized(xw) && !IsZoomed(w) && HasRect(w, xw, normal); }))
        << Describe(w, xw);
    EXPECT_EQ(SizeKinds(w, seen).back(), static_cast<WPARAM>(SIZE_RESTORED));

    // Minimised: iconic for the manager, the layer's own minimised rectangle.
    seen.clear();
    ShowWindow(w, SW_MINIMIZE);
    ASSERT_TRUE(PumpUntil([&] { return ManagerIconic(xw) && IsIconic(w); }));
    EXPECT_EQ(SizeKinds(w, seen).back(), static_cast<WPARAM>(SIZE_MINIMIZED));
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ASSERT_TRUE(GetWindowPlacement(w, &placement));
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
    EXPECT_TRUE(EqualRect(&placement.rcNormalPosition, &normal))
        << placement.rcNormalPosition.left << "," << placement.rcNormalPosition.top << ","
        << placement.rcNormalPosition.right << "," << placement.rcNormalPosition.bottom;

    // Maximised from there by the system command, then restored by ShowWindow.
    SendMessageW(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ASSERT_TRUE(PumpUntil([&] { return !ManagerIconic(xw) && ManagerMaximized(xw) && IsZoomed(w) && Matches(w, xw); }))
        << Describe(w, xw);
    EXPECT_FALSE(IsIconic(w));
    ShowWindow(w, SW_RESTORE);
    ASSERT_TRUE(PumpUntil([&] { return !ManagerMaximized(xw) && !IsZoomed(w) && HasRect(w, xw, normal); }))
        << Describe(w, xw);
    ExpectFramed(w, xw);
}

TEST_F(X11Frames, TheManagersMinimiseMaximiseAndRestoreReachTheWindow)
{
    const RECT normal{160, 130, 480, 350};
    HWND w = MakeFramed(u"verwaltet", normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top);
    const Window xw = ClientTitled("verwaltet");
    ASSERT_NE(xw, 0u);
    ASSERT_TRUE(PumpUntil([&] { return HasRect(w, xw, normal); })) << Describe(w, xw);
    const long vert = static_cast<long>(XInternAtom(peer->x, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    const long horz = static_cast<long>(XInternAtom(peer->x, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    std::vector<Seen> seen;
    SpyLog::Instance().Clear();

    // A pager maximises it.
    SendClientMessage(xw, "_NET_WM_STATE", {1, vert, horz, 2});
    ASSERT_TRUE(PumpUntil([&] { return IsZoomed(w) && ManagerMaximized(xw) && Matches(w, xw); })) << Describe(w, xw);
    ExpectFramed(w, xw);
    EXPECT_EQ(SizeKinds(w, seen).back(), static_cast<WPARAM>(SIZE_MAXIMIZED));
    EXPECT_TRUE(SawPositionChange(w, seen));
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ASSERT_TRUE(GetWindowPlacement(w, &placement));
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    EXPECT_TRUE(EqualRect(&placement.rcNormalPosition, &normal))
        << placement.rcNormalPosition.left << "," << placement.rcNormalPosition.top << ","
        << placement.rcNormalPosition.right << "," << placement.rcNormalPosition.bottom;

    // And restores it.
    seen.clear();
    SendClientMessage(xw, "_NET_WM_STATE", {0, vert, horz, 2});
    ASSERT_TRUE(PumpUntil([&] { return !IsZoomed(w) && HasRect(w, xw, normal); })) << Describe(w, xw);
    EXPECT_EQ(SizeKinds(w, seen).back(), static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_TRUE(SawPositionChange(w, seen));

    // Another client iconifies it, as a task bar does.
    seen.clear();
    SendClientMessage(xw, "WM_CHANGE_STATE", {IconicState});
    ASSERT_TRUE(PumpUntil([&] { return IsIconic(w); }));
    EXPECT_EQ(SizeKinds(w, seen).back(), static_cast<WPARAM>(SIZE_MINIMIZED));
    ASSERT_TRUE(GetWindowPlacement(w, &placement));
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
    EXPECT_TRUE(EqualRect(&placement.rcNormalPosition, &normal))
        << placement.rcNormalPosition.left << "," << placement.rcNormalPosition.top << ","
        << placement.rcNormalPosition.right << "," << placement.rcNormalPosition.bottom;

    // A pager activates it: the manager shows it again where it was.
    seen.clear();
    SendClientMessage(xw, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
    ASSERT_TRUE(PumpUntil([&] { return !IsIconic(w) && !ManagerIconic(xw) && HasRect(w, xw, normal); }))
        << Describe(w, xw);
    EXPECT_EQ(SizeKinds(w, seen).back(), static_cast<WPARAM>(SIZE_RESTORED));
}

TEST_F(X11Frames, AWindowThatKeepsItsStateHasTheManagersChangeUndone)
{
    HWND w = MakeFramed(u"standhaft", 200, 150, 300, 200);
    const Window xw = ClientTitled("standhaft");
    ASSERT_NE(xw, 0u);
    ASSERT_TRUE(PumpUntil([&] { return Matches(w, xw); }));
    bool asked = false;
    auto paint = CurrentAnswer();
    CurrentAnswer() = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
    {
        if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MAXIMIZE)
        {
            asked = true;
            result = 0;
            return true;
        }
        return paint(hwnd, message, wParam, lParam, result);
    };
    const long vert = static_cast<long>(XInternAtom(peer->x, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    const long horz = static_cast<long>(XInternAtom(peer->x, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    SendClientMessage(xw, "_NET_WM_STATE", {1, vert, horz, 2});
    ASSERT_TRUE(PumpUntil([&] { return asked; }));
    ASSERT_TRUE(PumpUntil([&] { return !ManagerMaximized(xw) && Matches(w, xw); })) << Describe(w, xw);
    EXPECT_FALSE(IsZoomed(w));
}

} // namespace
