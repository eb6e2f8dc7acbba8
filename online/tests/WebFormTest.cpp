// Web-view forms: the origin rules and page messages, and the ticket flow against the fake
// service with the form on an X server of the test's own, its page checked on the screen.
#include "online/tests/ServiceTestSupport.h"

#include "online/ProblemReport.h"
#include "online/ProductContext.h"
#include "online/WebForm.h"
#include "platform/kernel/Sanitizers.h"
#include "online/tests/OnlineTestSupport.h"
#include "platform/display/tests/x11/X11TestServer.h"
#include "platform/winapi.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#if TVQ_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace servicetest
{
namespace
{
using fakeservice::Answer;
using fakeservice::HttpRequest;

TEST(WebFormRules, OriginsAndAddresses)
{
    // The origin ends at the first slash, question mark or hash after the "://" and keeps the
    // port. Without a "://", or with no scheme in front of it, there is no origin and the result
    // is empty.
    EXPECT_EQ(app::OriginOf("http://127.0.0.1:52100/products/1?x#y"), "http://127.0.0.1:52100");
    EXPECT_EQ(app::OriginOf("https://host?q"), "https://host");
    EXPECT_EQ(app::OriginOf("https://host#f"), "https://host");
    EXPECT_EQ(app::OriginOf("https://host"), "https://host");
    EXPECT_EQ(app::OriginOf("about:blank"), "");
    EXPECT_EQ(app::OriginOf("://host/x"), "");
    EXPECT_EQ(app::OriginOf(""), "");

    const std::string origin = "http://127.0.0.1:52100";
    // Beginning with the origin is not enough: the address must end there or go on with a slash,
    // question mark or hash. Port 521000 begins with 52100 but continues with another digit, and
    // ".evil.com" continues the host.
    struct Case
    {
        const char* address;
        bool same;
    } cases[] = {
        {"http://127.0.0.1:52100", true},        {"http://127.0.0.1:52100/x", true},
        {"http://127.0.0.1:52100?q", true},      {"http://127.0.0.1:52100#f", true},
        {"http://127.0.0.1:521000/x", false},    {"http://127.0.0.1:52100.evil.com/", false},
        {"http://localhost:52100/", false},      {"https://127.0.0.1:52100/", false},
        {"http://127.0.0.1:5210", false},        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::is_same_origin(origin, c.address), c.same) << c.address;
    // An empty origin sets no limit, so every address counts as the same.
    EXPECT_TRUE(app::is_same_origin("", "mailto:x@y"));
}

TEST(WebFormRules, TitlesAndPageSizeMessages)
{
    EXPECT_FALSE(app::title_differs_from_url("", "http://a/"));
    EXPECT_FALSE(app::title_differs_from_url("a", "http://a/"));
    EXPECT_FALSE(app::title_differs_from_url("https://a//", "http://a"));
    EXPECT_TRUE(app::title_differs_from_url("Report an issue", "http://a/"));
    EXPECT_TRUE(app::title_differs_from_url("ab", "http://a"));

    // Height must be a number, or the message is no size request. Width may be missing or of
    // another type and is then 0. Given values lose their fraction and are held within 200 to 4000
    // for width and 100 to 4000 for height: 300.9 gives 300, while 10.7 is raised to 100.
    struct Case
    {
        const char* text;
        std::optional<std::pair<int, int>> size;
    } cases[] = {
        {R"({"type":"window","action":"size","width":640,"height":480})", std::pair(640, 480)},
        {R"({"type":"window","action":"size","width":50,"height":5000})", std::pair(200, 4000)},
        {R"({"type":"window","action":"size","height":10.7})", std::pair(0, 100)},
        {R"({"type":"window","action":"size","width":"640","height":300.9})", std::pair(0, 300)},
        {R"({"type":"window","action":"size","width":9000,"height":-1})", std::pair(4000, 100)},
        {R"({"type":"window","action":"size","height":"480"})", std::nullopt},
        {R"({"type":"window","action":"move","height":480})", std::nullopt},
        {R"({"type":"frame","action":"size","height":480})", std::nullopt},
        {R"(["window"])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
    {
        std::optional<app::page_size> got = app::parse_page_size_message(c.text);
        // Stops on a mismatch, so that below a parsed size implies an expected one and reading it
        // is valid.
        ASSERT_EQ(got.has_value(), c.size.has_value()) << c.text;
        if (got)
        {
            EXPECT_EQ(got->width, c.size->first) << c.text;
            EXPECT_EQ(got->height, c.size->second) << c.text;
        }
    }
}

// The X server the forms of this test program appear on, started once: the toolkit binds its
// display for the life of the process.
x11test::TestServer* Screen(std::string& why)
{
    static x11test::TestServer server;
    // The attempt is made once and its outcome kept: a failed start is not tried again by later
    // tests.
    static bool started = [&] {
        if (!server.Start(1024, 900, why))
            return false;
        // The environment has to be in place before the toolkit opens its display, so it is set
        // here, before a form is made.
        setenv("DISPLAY", server.Name().c_str(), 1);
        // The toolkit draws without a GPU here; the web process needs no sandbox of its own.
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
        setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        return true;
    }();
    return started ? &server : nullptr;
}

// What the page looked like on the screen: the corner of its orange square, found by scanning,
// and the colours at known places around it.
struct Seen
{
    // Colours are 24-bit RGB values. The position is that of the square's top left pixel on the
    // whole screen, not within the form.
    int x = -1, y = -1;
    unsigned long inside = 0, left = 0, right = 0, below = 0;
};

// Opens a connection of its own for each look, so it shares no display state with the toolkit. A
// display that cannot be opened or captured counts as "not found".
std::optional<Seen> FindSquare(const std::string& display)
{
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return std::nullopt;
    Window root = DefaultRootWindow(x);
    XWindowAttributes attributes{};
    XGetWindowAttributes(x, root, &attributes);
    std::optional<Seen> found;
    XImage* image = XGetImage(x, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image)
    {
        // XGetPixel does not check its coordinates, so places outside the screen read as 0. The
        // mask drops bits above the 24 of the colour.
        auto at = [&](int px, int py) {
            return px >= 0 && py >= 0 && px < attributes.width && py < attributes.height
                       ? XGetPixel(image, px, py) & 0xFFFFFF
                       : 0ul;
        };
        // Scanning by rows from the top, the first orange pixel with another one 99 to the right
        // and 99 down is the corner of a 100-pixel square. The samples are its middle and places
        // just outside three of its edges: 3 pixels left, and at offset 103 to the right and
        // below, where the square has ended at 99.
        for (int py = 0; py < attributes.height && !found; ++py)
            for (int px = 0; px < attributes.width; ++px)
                if (at(px, py) == 0xFF8000 && at(px + 99, py + 99) == 0xFF8000)
                {
                    found = Seen{px, py, at(px + 50, py + 50), at(px - 3, py + 50), at(px + 103, py + 50),
                                 at(px + 50, py + 103)};
                    // Leaves the inner loop only; the outer one stops by its test of found.
                    break;
                }
        XDestroyImage(image);
    }
    XCloseDisplay(x);
    return found;
}

// The steps depend on each other. After two animation frames the page asks for /painted, and the
// test holds that answer until it has seen the square. Then the page tries to leave for localhost,
// another origin on the same port, and 300 milliseconds later closes its window, which ends the
// form. A page that had been replaced would not reach that close.
const char* kTicketPage = R"(<!doctype html>
<html><head><title>Report an issue</title><style>
html, body { margin: 0; background: #1E90FF; height: 100%; }
#square { position: absolute; left: 40px; top: 30px; width: 100px; height: 100px; background: #FF8000; }
</style></head><body><div id="square"></div><script>
window.chrome.webview.postMessage({ready: true});
requestAnimationFrame(() => requestAnimationFrame(() => {
  fetch('/painted').then(() => {
    location.href = 'http://localhost:' + location.port + '/elsewhere';
    setTimeout(() => window.close(), 300);
  });
}));
</script></body></html>)";

class TicketFormTest : public ServiceTest
{
protected:
    void SetUp() override
    {
        std::string why;
        // Without a screen the test is skipped before the base class is set up.
        screen = Screen(why);
        if (!screen)
            GTEST_SKIP() << why;
        ServiceTest::SetUp();
        app::ClearReportFiles();
        app::SetProductId(u"123");
        app::SetProductName(u"Orvanta Vistrel Quelt 27");
        app::SetProductVersion(u"27.0.3");
        app::SetProductLanguage(u"en-us");
        app::SetProductEdition(u"");
    }
    void TearDown() override
    {
        // The test framework calls TearDown after a skipped SetUp too, and then there is nothing
        // to undo.
        if (!screen)
            return;
        app::ProductContext() = {};
        ServiceTest::TearDown();
    }
    x11test::TestServer* screen = nullptr;
};

TEST_F(TicketFormTest, TheTicketPageOpensInAFormAndStaysInItsOrigin)
{
    std::optional<Seen> painted;
    // Plays the whole service: it hands out the ticket, serves the page and holds the page back
    // until it is seen. The ticket id comes in small letters, yet the page is expected under
    // "AB-12X", so the form's address must use capitals.
    StartService([&](const HttpRequest& r) {
        if (r.method == "POST" && r.target == "/api/products/123/ticket-dialog")
            return Answer(201, R"({"ticketId":"ab-12x"})");
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        if (r.target.rfind("/products/123/ticket/AB-12X?", 0) == 0)
            return Answer(200, kTicketPage, "text/html; charset=utf-8");
        if (r.target == "/painted")
        {
            // The page has drawn twice; the screen shows it once the toolkit has composed it.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Each round looks at the screen again and keeps the result in painted. After ten
            // seconds it stays empty and the answer goes out anyway, so the form can still close
            // and the test fails instead of hanging.
            while (!(painted = FindSquare(screen->Name())) && std::chrono::steady_clock::now() < deadline)
            {
            }
            return Answer(200, "{}");
        }
        return Answer(404, "");
    });
    CapturedCalls calls;
    int result;
    {
#if TVQ_ASAN
        // The toolkit keeps its type system and caches for the life of the process.
        __lsan::ScopedDisabler toolkitKeepsItsCaches;
#endif
        result = app::SendProblemReport(nullptr);
    }
    EXPECT_EQ(result, 0);
    std::vector<HttpRequest> seen = Requests();
    // The ticket, the page and /painted make three. There may be more, since whatever else the web
    // view asks for gets a 404.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[1].method, "GET");
    EXPECT_EQ(seen[1].target, "/products/123/ticket/AB-12X?lang=en-us&mode=standalone&product=123");
    // The address names this server's port, so a navigation that was let through could show up
    // among its requests.
    for (const HttpRequest& r : seen)
        EXPECT_EQ(r.target.find("/elsewhere"), std::string::npos);
    // Checked before the colours are read from it.
    ASSERT_TRUE(painted.has_value()) << "the page never showed on the screen";
    // Orange in the middle and blue on three sides confirm the size as well as the colours: at
    // double scale the square would still be orange at offset 103.
    EXPECT_EQ(painted->inside, 0xFF8000u);
    EXPECT_EQ(painted->left, 0x1E90FFu);
    EXPECT_EQ(painted->right, 0x1E90FFu);
    EXPECT_EQ(painted->below, 0x1E90FFu);
    // The other origin went to the browser instead.
    ASSERT_EQ(calls.opened.size(), 1u);
    const std::string elsewhere = "http://localhost:" + std::to_string(http.Port()) + "/elsewhere";
    // Widening character by character is enough because the address is plain ASCII.
    EXPECT_EQ(calls.opened[0], std::u16string(elsewhere.begin(), elsewhere.end()));
    EXPECT_TRUE(calls.boxes.empty());
}
// A text is expected to arrive as it is, an object as its JSON. The height is sent as a text, so
// the third message is no valid size request. The tick every 20 milliseconds gives the test a
// regular chance to decide whether the form should end.
const char* kMessagePage = R"(<!doctype html><html><body style="background:#fff"><script>
const post = (m) => window.chrome.webview.postMessage(m);
post('hello');
post({a: 1});
post({type: 'window', action: 'size', height: '480'});
setInterval(() => post('tick'), 20);
</script></body></html>)";

// A form of the test's own: it records the page's messages and answers them.
class recording_form : public app::webview_form
{
public:
    recording_form(std::string url, std::function<app::form_result(const std::string&)> answer)
        : webview_form(std::move(url), app::form_options{u"Form", 400, 300}, false), answer_(std::move(answer))
    {
    }
    // Zero keeps the form open; another value closes it and becomes the result of show.
    app::form_result on_message(const std::string& text) override { return answer_(text); }

private:
    // The answers given below refer to locals of their test. These are declared before the form
    // and so outlive it.
    std::function<app::form_result(const std::string&)> answer_;
};

// Global because the window procedure has no link to the test; the test resets it before opening
// the form.
bool g_ownerHeard = false;
LRESULT CALLBACK FormOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP + 5)
        g_ownerHeard = true;
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(TicketFormTest, PageMessagesReachTheFormWhileTheProgramsMessagesFlow)
{
    http.Start([](const HttpRequest& r) {
        return r.target == "/form" ? Answer(200, kMessagePage, "text/html") : Answer(404, "");
    });
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = FormOwnerProc;
    wc.lpszClassName = u"OnlineFormOwner";
    RegisterClassExW(&wc);
    HWND owner = CreateWindowExW(0, u"OnlineFormOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 600, 500,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    g_ownerHeard = false;
    std::vector<std::string> messages;
    bool disabledWhileOpen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // On "hello" a message is posted to the owner, and the ticks return 0 until the owner has
    // received it. The result then tells the outcomes apart: 7 when the program's messages flowed,
    // 9 when thirty seconds passed without that.
    recording_form form("http://127.0.0.1:" + std::to_string(http.Port()) + "/form", [&](const std::string& text) {
        messages.push_back(text);
        if (text == "hello")
        {
            // The form is modal, so its owner must take no input meanwhile; whether it is enabled
            // again is checked after the form has closed.
            disabledWhileOpen = !IsWindowEnabled(owner);
            // Posted, not sent: a sent message would reach the window procedure directly and prove
            // nothing about the message loop.
            PostMessageW(owner, WM_APP + 5, 0, 0);
        }
        if (text != "tick")
            return 0;
        // The form ends once the program's own message has been dispatched while it is open;
        // a loop that starved the program ends it with another result after a while.
        messages.pop_back();
        return g_ownerHeard ? 7 : std::chrono::steady_clock::now() > deadline ? 9 : 0;
    });
    app::form_result result;
    {
#if TVQ_ASAN
        __lsan::ScopedDisabler toolkitKeepsItsCaches;
#endif
        result = form.show(owner);
    }
    EXPECT_EQ(result, 7);
    // The ticks were removed as they came, so the list holds exactly the three other messages in
    // the order the page posted them.
    EXPECT_EQ(messages, (std::vector<std::string>{"hello", R"({"a":1})",
                                                  R"({"type":"window","action":"size","height":"480"})"}));
    EXPECT_TRUE(disabledWhileOpen);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}
TEST_F(TicketFormTest, TheProgramEndingClosesTheFormAndKeepsItsQuit)
{
    http.Start([](const HttpRequest& r) {
        return r.target == "/form" ? Answer(200, kMessagePage, "text/html") : Answer(404, "");
    });
    // Ticks keep coming while the form closes; the flag makes sure that the quit is posted once.
    bool posted = false;
    recording_form form("http://127.0.0.1:" + std::to_string(http.Port()) + "/form", [&](const std::string& text) {
        if (text == "tick" && !posted)
        {
            posted = true;
            PostQuitMessage(5);
        }
        // Zero asks for the form to stay open, so it can end only through the quit message.
        return 0;
    });
    app::form_result result;
    {
#if TVQ_ASAN
        __lsan::ScopedDisabler toolkitKeepsItsCaches;
#endif
        result = form.show(nullptr);
    }
    EXPECT_EQ(result, 0);
    MSG msg{};
    // The form's own loop runs into the quit message, but the program's outer loop needs it too.
    // It must therefore still be waiting after show has returned, with its exit code 5.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 5u);
}

// The bounding box of one colour on the screen, or none.
std::optional<RECT> BoxOf(const std::string& display, unsigned long colour)
{
    // A failed connection gives no box, just like a colour that is not on the screen.
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return std::nullopt;
    XWindowAttributes attributes{};
    XGetWindowAttributes(x, DefaultRootWindow(x), &attributes);
    XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    std::optional<RECT> box;
    // The test of image skips the scan when the capture failed.
    for (int py = 0; image && py < attributes.height; ++py)
        for (int px = 0; px < attributes.width; ++px)
            if ((XGetPixel(image, px, py) & 0xFFFFFF) == colour)
            {
                // Starts as the single pixel found and is widened by each further one. Right and
                // bottom lie one past the last pixel, so columns 192 to 831 give 832 - 192 = 640.
                // A stray pixel of the same colour elsewhere would stretch the box, so the colour
                // has to be unique on the screen.
                if (!box)
                    box = RECT{px, py, px + 1, py + 1};
                box->left = std::min<LONG>(box->left, px), box->top = std::min<LONG>(box->top, py);
                box->right = std::max<LONG>(box->right, px + 1), box->bottom = std::max<LONG>(box->bottom, py + 1);
            }
    if (image)
        XDestroyImage(image);
    XCloseDisplay(x);
    return box;
}

// The first message tells whether the host object was already there when the page's script ran.
// The single background colour fills the page, which lets its size be measured on the screen.
const char* kSizedPage = R"(<!doctype html><html><body style="margin:0;background:#2E8B57"><script>
window.chrome.webview.postMessage(window.orvHost && window.orvHost.windowSize ? 'asked' : 'not asked');
window.chrome.webview.postMessage({type: 'window', action: 'size', width: 640, height: 480});
setInterval(() => window.chrome.webview.postMessage('tick'), 200);
</script></body></html>)";

class sized_form : public app::webview_form
{
public:
    // The last argument makes the form take its size from the page. It starts from 300 by 200, so
    // 640 by 480 cannot come from the options.
    sized_form(std::string url, std::function<app::form_result(const std::string&)> answer)
        : webview_form(std::move(url), app::form_options{u"Sized", 300, 200}, true), answer_(std::move(answer))
    {
    }
    app::form_result on_message(const std::string& text) override { return answer_(text); }

private:
    std::function<app::form_result(const std::string&)> answer_;
};

TEST_F(TicketFormTest, APageSizedFormTakesTheSizeItsPageAsksFor)
{
    http.Start([](const HttpRequest& r) {
        return r.target == "/sized" ? Answer(200, kSizedPage, "text/html") : Answer(404, "");
    });
    std::vector<std::string> messages;
    std::optional<RECT> shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The new size may take a while to reach the screen, so each tick measures again: 7 ends the
    // form once the page is exactly 640 by 480, and 9 gives up after thirty seconds.
    sized_form form("http://127.0.0.1:" + std::to_string(http.Port()) + "/sized", [&](const std::string& text) {
        if (text != "tick")
        {
            messages.push_back(text);
            return 0;
        }
        // Keeps the latest measurement, which is also used for the position after the form has
        // closed.
        shown = BoxOf(screen->Name(), 0x2E8B57);
        if (shown && shown->right - shown->left == 640 && shown->bottom - shown->top == 480)
            return 7;
        return std::chrono::steady_clock::now() > deadline ? 9 : 0;
    });
    app::form_result result;
    {
#if TVQ_ASAN
        __lsan::ScopedDisabler toolkitKeepsItsCaches;
#endif
        result = form.show(nullptr);
    }
    EXPECT_EQ(result, 7);
    // The size request went to the window, not to the form.
    EXPECT_EQ(messages, (std::vector<std::string>{"asked"}));
    ASSERT_TRUE(shown.has_value());
    // Centred on the 1024 by 900 screen.
    EXPECT_EQ(shown->left, (1024 - 640) / 2);
    EXPECT_EQ(shown->top, (900 - 480) / 2);
}
} // namespace
} // namespace servicetest
