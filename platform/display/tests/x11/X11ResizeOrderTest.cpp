// A window resized under a window manager of the test's own, which carries out the program's
// requests, tells stale places and resizes the window itself in an order the test chooses: in
// every order the window ends with the size the server gives it, showing what it painted.
#include "platform/display/Display.h"
#include "platform/user/tests/WindowTestSupport.h"
// X headers last: they define None, Bool and Status as macros.
#include "platform/display/tests/x11/X11TestPeer.h"
#include "platform/display/tests/x11/X11TestServer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <poll.h>
#include <thread>

using namespace wmtest;

namespace
{
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
constexpr COLORREF kFill = RGB(200, 60, 30);
// Only a guard: the waits end with the event they wait for.
constexpr int kGuardMilliseconds = 10000;

// A window manager on a connection of the test's own: it holds the root's redirect, so the
// program's map and configure requests come to it. A thread of its own carries them out at once,
// except the resizes of the window the test holds: those wait until the test carries them out.
class ScriptedManager
{
public:
    explicit ScriptedManager(const std::string& server) : x(XOpenDisplay(server.c_str()))
    {
        if (pipe(stop_) != 0)
            stop_[0] = stop_[1] = -1;
    }
    ~ScriptedManager()
    {
        const char one = 1;
        [[maybe_unused]] ssize_t n = write(stop_[1], &one, 1);
        if (worker_.joinable())
            worker_.join();
        close(stop_[0]);
        close(stop_[1]);
        if (x)
            XCloseDisplay(x);
    }
    ScriptedManager(const ScriptedManager&) = delete;
    ScriptedManager& operator=(const ScriptedManager&) = delete;

    // Takes the redirect and starts serving; false when another manager holds the screen.
    bool Take()
    {
        if (!x || XGetSelectionOwner(x, XInternAtom(x, "WM_S0", False)) != 0)
            return false;
        protocols_ = XInternAtom(x, "WM_PROTOCOLS", False);
        ping_ = XInternAtom(x, "_NET_WM_PING", False);
        XSelectInput(x, DefaultRootWindow(x), SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(x, False);
        worker_ = std::thread([this] { Run(); });
        return true;
    }

    // The window's resizes wait for the test from now on.
    void HoldResizes(Window w)
    {
        std::lock_guard guard(lock_);
        held_ = w;
    }

    // The program's next resize of the held window.
    bool NextResize(XConfigureRequestEvent& out)
    {
        std::unique_lock guard(lock_);
        if (!changed_.wait_for(guard, std::chrono::milliseconds(kGuardMilliseconds),
                               [&] { return !requests_.empty(); }))
            return false;
        out = requests_.front();
        requests_.pop_front();
        return true;
    }

    void Apply(const XConfigureRequestEvent& r)
    {
        XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
        XConfigureWindow(x, r.window, static_cast<unsigned>(r.value_mask), &c);
        XSync(x, False);
    }

    void Resize(Window w, int width, int height)
    {
        XResizeWindow(x, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(x, False);
    }

    // The report a manager sends of where it has the window (ICCCM 4.1.5), here a place of its choosing.
    void Tell(Window w, const RECT& r)
    {
        XEvent ev{};
        ev.xconfigure.type = ConfigureNotify;
        ev.xconfigure.event = w;
        ev.xconfigure.window = w;
        ev.xconfigure.x = r.left;
        ev.xconfigure.y = r.top;
        ev.xconfigure.width = r.right - r.left;
        ev.xconfigure.height = r.bottom - r.top;
        XSendEvent(x, w, False, StructureNotifyMask, &ev);
        XSync(x, False);
    }

    // Pings the window and waits for its answer, twice: the program's display has read everything
    // sent before, and handed what it made of it to the window's thread, once the second comes back.
    bool PingedTwice(Window w)
    {
        for (int round = 0; round < 2; ++round)
        {
            long id;
            {
                std::lock_guard guard(lock_);
                id = ++pingsSent_;
            }
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = w;
            ev.xclient.message_type = protocols_;
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = static_cast<long>(ping_);
            ev.xclient.data.l[1] = id;
            ev.xclient.data.l[2] = static_cast<long>(w);
            XSendEvent(x, w, False, NoEventMask, &ev);
            XFlush(x);
            std::unique_lock guard(lock_);
            if (!changed_.wait_for(guard, std::chrono::milliseconds(kGuardMilliseconds),
                                   [&] { return pingsAnswered_ >= id; }))
                return false;
        }
        return true;
    }

    ::Display* x;

private:
    void Run()
    {
        for (;;)
        {
            // The test thread's own calls on this connection (XSync and the like) may read events
            // into Xlib's queue, where poll no longer sees them: what is queued already is served
            // without waiting, and the wait is cut short now and then for what was queued meanwhile.
            const bool queued = XEventsQueued(x, QueuedAlready) > 0;
            pollfd fds[2] = {{ConnectionNumber(x), POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (!queued && poll(fds, 2, 50) < 0)
                continue;
            if (fds[1].revents & POLLIN)
                return;
            while (XPending(x) > 0)
            {
                XEvent ev;
                XNextEvent(x, &ev);
                Answer(ev);
            }
        }
    }

    void Answer(const XEvent& ev)
    {
        if (ev.type == MapRequest)
        {
            XMapWindow(x, ev.xmaprequest.window);
            XFlush(x);
        }
        else if (ev.type == ConfigureRequest)
        {
            const XConfigureRequestEvent& r = ev.xconfigurerequest;
            {
                std::lock_guard guard(lock_);
                if (r.window == held_ && (r.value_mask & (CWWidth | CWHeight)))
                {
                    requests_.push_back(r);
                    changed_.notify_all();
                    return;
                }
            }
            Apply(r);
        }
        else if (ev.type == ClientMessage && ev.xclient.message_type == protocols_ &&
                 static_cast<Atom>(ev.xclient.data.l[0]) == ping_)
        {
            std::lock_guard guard(lock_);
            pingsAnswered_ = std::max(pingsAnswered_, ev.xclient.data.l[1]);
            changed_.notify_all();
        }
    }

    int stop_[2];
    Atom protocols_ = 0, ping_ = 0;
    std::mutex lock_;
    std::condition_variable changed_;
    Window held_ = 0;
    std::deque<XConfigureRequestEvent> requests_;
    long pingsSent_ = 0;
    long pingsAnswered_ = 0;
    std::thread worker_;
};

// How the manager meets the program's growing of its window.
enum class Order
{
    CarriedOutAtOnce,          // before the program paints the new parts
    CarriedOutAfterThePresent, // the program presents while the X window still has its old size
    StaleReportAfter,          // then the manager tells the old place, as for a request it took before
    StaleReportBefore,         // the old place told first, then the request carried out
    ManagerGrowsIt,            // the manager resizes the window of its own accord, and tells it
};

struct ResizeCase
{
    const char* name;
    Order order;
};

class X11ResizeOrder : public WindowTest
{
protected:
    void SetUp() override
    {
        if (!(server = x11test::ServerOrSkip(kScreenWidth, kScreenHeight)))
            return;
        ASSERT_STREQ(tvq::display::CurrentDisplay().Name(), "x11");
        peer = std::make_unique<x11test::Peer>(server->Name());
        ASSERT_NE(peer->x, nullptr);
        manager = std::make_unique<ScriptedManager>(server->Name());
        ASSERT_NE(manager->x, nullptr);
        if (!manager->Take())
            GTEST_SKIP() << "another window manager runs on the test's X server";
        WindowTest::SetUp();
    }

    void TearDown() override
    {
        WindowTest::TearDown();
        manager.reset();
    }

    // A window that paints its whole client area in kFill.
    HWND MakePainted(const char16_t* title, const RECT& r)
    {
        CurrentAnswer() = [](HWND w, UINT message, WPARAM, LPARAM, LRESULT& result)
        {
            if (message != WM_PAINT)
                return false;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(w, &ps);
            RECT client;
            GetClientRect(w, &client);
            HBRUSH brush = CreateSolidBrush(kFill);
            FillRect(dc, &client, brush);
            DeleteObject(brush);
            EndPaint(w, &ps);
            result = 0;
            return true;
        };
        HWND w = CreateWindowExW(0, SpyClass(), title, WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        made_.push_back(w);
        return w;
    }

    // The window and its X window have the rectangle, and the X window shows the fill everywhere.
    bool ShowsWhole(HWND w, Window xw, const RECT& want)
    {
        RECT rect{};
        GetWindowRect(w, &rect);
        const RECT shown = OnScreen(xw);
        return EqualRect(&rect, &want) && EqualRect(&shown, &want) && AllShow(shown, kFill);
    }

    std::string Describe(HWND w, Window xw)
    {
        auto text = [](const RECT& r)
        {
            return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                   std::to_string(r.bottom);
        };
        RECT rect{};
        GetWindowRect(w, &rect);
        return "window " + text(rect) + " X window " + text(OnScreen(xw));
    }

    // The X window's rectangle on the screen as the server has it.
    RECT OnScreen(Window w)
    {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(peer->x, w, &a))
            return RECT{};
        return RECT{a.x, a.y, a.x + a.width, a.y + a.height};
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
        const unsigned long want = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
        bool all = true;
        for (int yy = 0; yy < r.bottom - r.top && all; ++yy)
            for (int xx = 0; xx < r.right - r.left && all; ++xx)
                all = (XGetPixel(image, xx, yy) & 0xFFFFFFul) == want;
        XDestroyImage(image);
        return all;
    }

    x11test::TestServer* server = nullptr;
    std::unique_ptr<x11test::Peer> peer;
    std::unique_ptr<ScriptedManager> manager;
};

// Registered before the suites that start openbox in the same process: the test's own manager
// needs the screen to itself.
TEST_F(X11ResizeOrder, AGrownWindowShowsWhatItPaintedWhateverOrderTheManagerTakes)
{
    const ResizeCase cases[] = {
        {"CarriedOutAtOnce", Order::CarriedOutAtOnce},   {"CarriedOutAfterThePresent", Order::CarriedOutAfterThePresent},
        {"StaleReportAfter", Order::StaleReportAfter},   {"StaleReportBefore", Order::StaleReportBefore},
        {"ManagerGrowsIt", Order::ManagerGrowsIt},
    };
    for (const ResizeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const RECT before{100, 100, 300, 250}, after{100, 100, 420, 340};
        const std::string title = std::string("order-") + c.name;
        HWND w = MakePainted(std::u16string(title.begin(), title.end()).c_str(), before);
        ASSERT_NE(w, nullptr);
        Window xw = 0;
        ASSERT_TRUE(x11test::PumpUntil([&] {
            auto found = peer->WindowsTitled(title);
            xw = found.empty() ? 0 : found[0];
            return xw && ShowsWhole(w, xw, before);
        })) << "after creation";

        if (c.order == Order::ManagerGrowsIt)
        {
            manager->Resize(xw, after.right - after.left, after.bottom - after.top);
            manager->Tell(xw, after);
        }
        else
        {
            manager->HoldResizes(xw);
            SetWindowPos(w, nullptr, 0, 0, after.right - after.left, after.bottom - after.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            XConfigureRequestEvent request{};
            ASSERT_TRUE(manager->NextResize(request));
            switch (c.order)
            {
            case Order::CarriedOutAtOnce: manager->Apply(request); break;
            case Order::CarriedOutAfterThePresent:
                // Painted and presented while the server still has the old size.
                UpdateWindow(w);
                Pump();
                manager->Apply(request);
                break;
            case Order::StaleReportAfter:
                manager->Apply(request);
                manager->Tell(xw, before);
                break;
            case Order::StaleReportBefore:
                manager->Tell(xw, before);
                manager->Apply(request);
                break;
            case Order::ManagerGrowsIt: break;
            }
        }
        // Everything the manager did has reached the program's window before it is looked at.
        ASSERT_TRUE(manager->PingedTwice(xw));
        Pump();
        EXPECT_TRUE(x11test::PumpUntil([&] { return ShowsWhole(w, xw, after); })) << Describe(w, xw);
        DestroyWindow(w);
        Pump();
    }
}
} // namespace
