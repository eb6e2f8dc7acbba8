// The built program as a user starts it: on an X server of the test's own with a window manager, in
// a home of its own, looked at as another X client does.
#include "app/tests/AppTestSupport.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "base/NCrc32.h"
#include "browser/FolderHistory.h"
#include "fileops/PhotoBackUpHandler.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "online/tests/FakeAppService.h"
#include "platform/kernel/Utf.h"
#include "platform/shell/KnownFolders.h"
#include "scan32/tests/ScanTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

// X headers last: they define None, Bool and Status as macros.
#include "platform/display/tests/x11/X11TestPeer.h"
#include "platform/display/tests/x11/X11TestServer.h"
#include "platform/display/tests/x11/X11WindowManager.h"

#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <random>
#include <sys/inotify.h>
#include <sstream>

namespace
{
constexpr COLORREF kBackground = RGB(0x30, 0x90, 0x60);
const std::string kTitle = "Orvanta Vistrel Quelt 27";
constexpr COLORREF kPicture = RGB(0xD0, 0x20, 0x20);
// Errors of the test's X requests other than a window that has gone meanwhile.
int otherXErrors = 0;

// A 24-bit BMP of one colour, as any program writes it: rows bottom up, each padded to 4 bytes.
std::string SolidBmp(int width, int height, COLORREF colour)
{
    const int stride = (width * 3 + 3) & ~3;
    std::string bytes;
    auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    bytes += "BM";
    put(static_cast<uint32_t>(54 + stride * height), 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<uint32_t>(width), 4);
    put(static_cast<uint32_t>(height), 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(static_cast<uint32_t>(stride * height), 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            bytes.push_back(static_cast<char>(GetBValue(colour)));
            bytes.push_back(static_cast<char>(GetGValue(colour)));
            bytes.push_back(static_cast<char>(GetRValue(colour)));
        }
        bytes.append(static_cast<size_t>(stride - width * 3), '\0');
    }
    return bytes;
}

// A GIF of frames of one colour each, every frame shown for delay hundredths of a second, looping.
// The pixels are coded with a clear code before every second pixel, so that every code stays 3 bits wide.
std::string SolidGif(int width, int height, const std::vector<COLORREF>& colours, int delay)
{
    std::string bytes = "GIF89a";
    auto put16 = [&](int value) {
        bytes.push_back(static_cast<char>(value & 0xFF));
        bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
    };
    put16(width);
    put16(height);
    bytes.push_back(static_cast<char>(0xF1)); // a global table of 4 colours
    bytes.push_back(0);
    bytes.push_back(0);
    for (int i = 0; i < 4; ++i)
    {
        const COLORREF c = i < static_cast<int>(colours.size()) ? colours[static_cast<size_t>(i)] : 0;
        bytes.push_back(static_cast<char>(GetRValue(c)));
        bytes.push_back(static_cast<char>(GetGValue(c)));
        bytes.push_back(static_cast<char>(GetBValue(c)));
    }
    bytes += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (size_t frame = 0; frame < colours.size(); ++frame)
    {
        bytes += std::string("\x21\xF9\x04\x04", 4);
        put16(delay);
        bytes += std::string("\x00\x00", 2);
        bytes.push_back(',');
        put16(0);
        put16(0);
        put16(width);
        put16(height);
        bytes.push_back(0);
        bytes.push_back(2); // the least code size
        std::string data;
        uint32_t bits = 0;
        int count = 0;
        auto code = [&](uint32_t c) {
            bits |= c << count;
            count += 3;
            while (count >= 8)
            {
                data.push_back(static_cast<char>(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        };
        const int pixels = width * height;
        for (int i = 0; i < pixels; ++i)
        {
            if (i % 2 == 0)
                code(4);
            code(static_cast<uint32_t>(frame));
        }
        code(5);
        if (count > 0)
            data.push_back(static_cast<char>(bits & 0xFF));
        for (size_t at = 0; at < data.size(); at += 255)
        {
            const std::string block = data.substr(at, 255);
            bytes.push_back(static_cast<char>(block.size()));
            bytes += block;
        }
        bytes.push_back(0);
    }
    bytes.push_back(';');
    return bytes;
}

// The program started as a process of its own on the server, with the environment of the test.
pid_t StartProgram(const std::string& display, const std::vector<std::string>& arguments,
                   const std::string& directory = std::string())
{
    const pid_t child = fork();
    if (child == 0)
    {
        if (!directory.empty() && chdir(directory.c_str()) != 0)
            _exit(126);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("TVQ_DISPLAY", "x11", 1);
        if (int quiet = open("/dev/null", O_WRONLY); quiet >= 0)
            dup2(quiet, 1);
        std::vector<char*> argv{const_cast<char*>(TVQ_PROGRAM)};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TVQ_PROGRAM, argv.data());
        _exit(127);
    }
    return child;
}

// Waits for a process of the test to end; its exit code as the shell shows it.
int ExitCode(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The flags the kernel found, as the program's line names them.
std::string ExpectedCpuLine()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line, vendor, flags;
    while (std::getline(in, line) && (vendor.empty() || flags.empty()))
    {
        if (line.starts_with("vendor_id"))
            vendor = line.substr(line.find(':') + 2);
        else if (line.starts_with("flags"))
            flags = " " + line.substr(line.find(':') + 2) + " ";
    }
    auto has = [&](const char* flag) { return flags.find(" " + std::string(flag) + " ") != std::string::npos ? 1 : 0; };
    std::ostringstream expected;
    expected << "vendor: " << vendor << ", brand: %, AVX: " << has("avx") << ", AVX2: " << has("avx2")
             << ", AVX512CD: " << has("avx512cd") << ", SSE3: " << has("pni") << ", SSE2: " << has("sse2");
    return expected.str();
}

// Whether a line of the library log is the processor line expected ("%" standing for the brand).
bool IsCpuLine(const std::string& line, const std::string& expected)
{
    const size_t brand = expected.find('%');
    const std::string head = expected.substr(0, brand), tail = expected.substr(brand + 1);
    const std::string text = line.size() > 21 ? line.substr(21) : "";
    return text.starts_with(head) && text.ends_with(tail + "\r");
}

class ProgramOnX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        if (!server.Start(1280, 800, why))
            GTEST_SKIP() << "no X server can be started: " << why;
        peer = std::make_unique<x11test::Peer>(server.Name());
        // The program makes and destroys windows while the test looks at them, as any other client
        // may: a window gone between two requests answers nothing rather than ending the test.
        otherXErrors = 0;
        XSetErrorHandler([](Display*, XErrorEvent* error) {
            if (error->error_code != BadWindow)
                ++otherXErrors;
            return 0;
        });
        ASSERT_NE(peer->x, nullptr);
        if (!x11test::StartOpenbox(server, *peer, why))
            GTEST_SKIP() << why;
        int error = 0;
        ASSERT_TRUE(XDamageQueryExtension(peer->x, &damageEvent, &error));
        XSelectInput(peer->x, peer->Root(), SubstructureNotifyMask | PropertyChangeMask);
        // These journeys use the classic menu bar and count the program's pop-ups; the modern
        // menu's panel and title bar are tested in process.
        apptest::WriteSetting(u"GeneralModernAppMenu", 0);
        // A first start greets the user with the welcome wizard; the journey of the first start
        // asks for it.
        apptest::WriteSetting(u"GeneralShowWelcomeWizard", 0);
        // The program's online library asks the app service of the user's session at its start: a
        // private one here, with no update waiting.
        const int port = onlineHttp.Start([](const fakeservice::HttpRequest&)
                                          { return fakeservice::Answer(200, R"({"updateInformation":null})"); });
        ASSERT_NE(port, 0);
        ASSERT_TRUE(onlineService.Start(apptest::TestRuntimeFolder() + "/orvanta_app_service"));
        onlineService.SetPort(port);
    }
    void TearDown() override
    {
        EXPECT_EQ(otherXErrors, 0) << "the test's own requests failed";
        for (pid_t p : started)
            if (kill(p, 0) == 0)
            {
                kill(p, SIGKILL);
                ExitCode(p);
            }
        peer.reset();
        server.Stop();
        onlineHttp.Stop();
        onlineService.Finish();
    }

    // Takes the server's events until done says so; false when the guard time ran out first.
    bool Until(const std::function<bool()>& done, int guardMs = 30000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
        XSync(peer->x, False);
        while (!done())
        {
            while (XPending(peer->x) == 0)
            {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
                if (left.count() <= 0)
                    return false;
                pollfd fd{ConnectionNumber(peer->x), POLLIN, 0};
                poll(&fd, 1, static_cast<int>(left.count()));
            }
            while (XPending(peer->x) > 0)
            {
                XEvent ev;
                XNextEvent(peer->x, &ev);
                if (ev.type == damageEvent + XDamageNotify)
                    XDamageSubtract(peer->x, reinterpret_cast<XDamageNotifyEvent*>(&ev)->damage, 0, 0);
            }
        }
        return true;
    }

    // The managed, viewable client windows of the process: of the program's class (its main window),
    // or of any other (its dialogs and boxes).
    std::vector<Window> WindowsOf(pid_t process, bool mainClass)
    {
        std::vector<Window> found;
        for (long w : peer->Cardinals(peer->Root(), "_NET_CLIENT_LIST", XA_WINDOW))
        {
            const Window window = static_cast<Window>(w);
            const auto pid = peer->Cardinals(window, "_NET_WM_PID");
            XClassHint hint{};
            XWindowAttributes attributes{};
            if (pid.size() != 1 || pid[0] != process || !XGetClassHint(peer->x, window, &hint))
                continue;
            const bool main = hint.res_class && std::string(hint.res_class) == "TVQ27Class";
            XFree(hint.res_name);
            XFree(hint.res_class);
            if (main == mainClass && XGetWindowAttributes(peer->x, window, &attributes) &&
                attributes.map_state == IsViewable)
                found.push_back(window);
        }
        return found;
    }
    std::vector<Window> MainWindowsOf(pid_t process) { return WindowsOf(process, true); }

    bool KeptAbove(Window window)
    {
        const Atom above = XInternAtom(peer->x, "_NET_WM_STATE_ABOVE", False);
        for (long state : peer->Cardinals(window, "_NET_WM_STATE", XA_ATOM))
            if (static_cast<Atom>(state) == above)
                return true;
        return false;
    }

    COLORREF CentrePixel(Window window)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(peer->x, window, &attributes);
        return PixelAt(window, attributes.width / 2, attributes.height / 2);
    }

    // A pixel of the window; negative coordinates count from the right and the bottom.
    COLORREF PixelAt(Window window, int x, int y)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(peer->x, window, &attributes);
        if (x < 0)
            x += attributes.width;
        if (y < 0)
            y += attributes.height;
        XImage* image = XGetImage(peer->x, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return CLR_INVALID;
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }

    // The viewable windows of the process that the window manager does not manage (pop-ups and menus).
    std::vector<Window> PopupsOf(pid_t process)
    {
        std::vector<Window> found;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(peer->x, peer->Root(), &root, &parent, &children, &count))
            return found;
        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes attributes{};
            const auto pid = peer->Cardinals(children[i], "_NET_WM_PID");
            if (pid.size() == 1 && pid[0] == process && XGetWindowAttributes(peer->x, children[i], &attributes) &&
                attributes.override_redirect && attributes.map_state == IsViewable)
                found.push_back(children[i]);
        }
        if (children)
            XFree(children);
        return found;
    }

    Window ActiveWindow()
    {
        const auto active = peer->Cardinals(peer->Root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return active.size() == 1 ? static_cast<Window>(active[0]) : 0;
    }

    // A press and release of the left button at a point of the window, as the user's pointer gives it.
    void ClickAt(Window window, int x, int y)
    {
        Window child = 0;
        int rootX = 0, rootY = 0;
        XTranslateCoordinates(peer->x, window, peer->Root(), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(peer->x, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(peer->x, 1, True, CurrentTime);
        XTestFakeButtonEvent(peer->x, 1, False, CurrentTime);
        XFlush(peer->x);
    }

    // Whether the keyboard's focus is on the window: a key pressed before the window manager gave
    // it the focus goes elsewhere.
    bool HasFocus(Window window)
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(peer->x, &focus, &revert);
        return focus == window;
    }

    void PressKey(KeySym key)
    {
        const KeyCode code = XKeysymToKeycode(peer->x, key);
        XTestFakeKeyEvent(peer->x, code, True, CurrentTime);
        XTestFakeKeyEvent(peer->x, code, False, CurrentTime);
        XFlush(peer->x);
    }

    // A key with a modifier held.
    void PressKeyWith(KeySym modifier, KeySym key)
    {
        const KeyCode held = XKeysymToKeycode(peer->x, modifier);
        XTestFakeKeyEvent(peer->x, held, True, CurrentTime);
        PressKey(key);
        XTestFakeKeyEvent(peer->x, held, False, CurrentTime);
        XFlush(peer->x);
    }

    // The longest run of the colour along a row or a column of the window through the point.
    int RunOf(Window window, int x, int y, bool horizontal, COLORREF colour, int* middle = nullptr)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(peer->x, window, &attributes);
        const int length = horizontal ? attributes.width : attributes.height;
        XImage* image = horizontal ? XGetImage(peer->x, window, 0, y, static_cast<unsigned>(length), 1, AllPlanes, ZPixmap)
                                   : XGetImage(peer->x, window, x, 0, 1, static_cast<unsigned>(length), AllPlanes, ZPixmap);
        if (!image)
            return 0;
        int best = 0, run = 0, bestEnd = 0;
        for (int i = 0; i < length; ++i)
        {
            const unsigned long p = horizontal ? XGetPixel(image, i, 0) : XGetPixel(image, 0, i);
            run = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) == colour ? run + 1 : 0;
            if (run > best)
            {
                best = run;
                bestEnd = i;
            }
        }
        XDestroyImage(image);
        if (middle)
            *middle = bestEnd - best / 2;
        return best;
    }

    // The window's rectangle on the screen.
    RECT ScreenRect(Window window)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(peer->x, window, &attributes);
        Window child = 0;
        int x = 0, y = 0;
        XTranslateCoordinates(peer->x, window, peer->Root(), 0, 0, &x, &y, &child);
        return RECT{x, y, x + attributes.width, y + attributes.height};
    }

    bool InState(Window window, const char* name)
    {
        const Atom wanted = XInternAtom(peer->x, name, False);
        for (long state : peer->Cardinals(window, "_NET_WM_STATE", XA_ATOM))
            if (static_cast<Atom>(state) == wanted)
                return true;
        return false;
    }

    void PressAltEnter()
    {
        const KeyCode alt = XKeysymToKeycode(peer->x, XK_Alt_L);
        const KeyCode enter = XKeysymToKeycode(peer->x, XK_Return);
        XTestFakeKeyEvent(peer->x, alt, True, CurrentTime);
        XTestFakeKeyEvent(peer->x, enter, True, CurrentTime);
        XTestFakeKeyEvent(peer->x, enter, False, CurrentTime);
        XTestFakeKeyEvent(peer->x, alt, False, CurrentTime);
        XFlush(peer->x);
    }

    pid_t Start(const std::vector<std::string>& arguments, const std::string& directory = std::string())
    {
        const pid_t p = StartProgram(server.Name(), arguments, directory);
        started.push_back(p);
        return p;
    }

    apptest::PrivateHome home;
    fakeservice::SocketService onlineService;
    fakeservice::HttpServer onlineHttp;
    x11test::TestServer server;
    std::unique_ptr<x11test::Peer> peer;
    int damageEvent = 0;
    std::vector<pid_t> started;
};

TEST_F(ProgramOnX11, APictureOpensTheMainWindowASecondStartEndsAndExitClosesIt)
{
    apptest::WriteSetting(u"GeneralAlwaysOnTop", 1);
    apptest::WriteSetting(u"GeneralUseOnlyOneInstance", 1);
    apptest::WriteSetting(u"ViewerUseBackgroundColorInsteadOfSkinColor", 1);
    apptest::WriteSetting(u"ViewerClrBackground", kBackground);
    const std::string picture = home.Folder().Native("photo.bmp");
    tvqtest::WriteBytes(picture, SolidBmp(200, 100, kPicture));
    const std::string libraryLog = std::string(TVQ_PROGRAM).substr(0, std::string(TVQ_PROGRAM).rfind('/')) + "/_NLogMsg.txt";
    const size_t logBefore = tvqtest::ReadBytes(libraryLog).size();

    const pid_t first = Start({picture});
    std::vector<Window> windows;
    ASSERT_TRUE(Until([&] { return !(windows = MainWindowsOf(first)).empty(); })) << "no main window appeared";
    ASSERT_EQ(windows.size(), 1u);
    const Window main = windows[0];
    XSelectInput(peer->x, main, PropertyChangeMask);
    EXPECT_TRUE(Until([&] { return peer->Property(main, "_NET_WM_NAME", "UTF8_STRING") == "[" + picture + "] - " + kTitle; }))
        << peer->Property(main, "_NET_WM_NAME", "UTF8_STRING");
    EXPECT_TRUE(Until([&] { return KeptAbove(main); })) << "the window is not kept above";
    XDamageCreate(peer->x, main, XDamageReportNonEmpty);
    // The picture fills the middle; the background shows beside it.
    XWindowAttributes attributes{};
    XGetWindowAttributes(peer->x, main, &attributes);
    const int middle = attributes.height / 2;
    EXPECT_TRUE(Until([&] { return CentrePixel(main) == kPicture && PixelAt(main, 10, middle) == kBackground; }))
        << std::hex << "the client area shows " << CentrePixel(main) << " and " << PixelAt(main, 10, middle);

    // The window's icon is the picture scaled into 48 x 48: 48 x 24 in the middle, clear above.
    // The program's own icon may come first; the picture's replaces it once the picture is loaded.
    std::vector<long> icon;
    size_t at = 0;
    auto iconPixel = [&](int x, int y) { return static_cast<unsigned long>(icon[at + 2 + y * 48 + x]) & 0xFFFFFFFFu; };
    auto pictureIcon = [&] {
        icon = peer->Cardinals(main, "_NET_WM_ICON");
        at = 0;
        while (at + 2 < icon.size() && !(icon[at] == 48 && icon[at + 1] == 48))
            at += 2 + static_cast<size_t>(icon[at] * icon[at + 1]);
        return at + 2 + 48 * 48 <= icon.size() && iconPixel(24, 24) == 0xFFD02020u;
    };
    ASSERT_TRUE(Until(pictureIcon)) << "no 48 x 48 image of the picture in the icon";
    EXPECT_EQ(iconPixel(24, 2) >> 24, 0u) << "above the picture the icon is clear";

    // The processor's line went to the library log beside the program.
    const std::string expected = ExpectedCpuLine();
    std::istringstream log(tvqtest::ReadBytes(libraryLog).substr(logBefore));
    bool found = false;
    for (std::string line; std::getline(log, line) && !found;)
        found = IsCpuLine(line, expected);
    EXPECT_TRUE(found) << "no line like \"" << expected << "\" in " << libraryLog;

    // The window manager keeps the user's sizing at 900 x 500 or more, frame included.
    std::vector<long> extents;
    ASSERT_TRUE(Until([&] { return (extents = peer->Cardinals(main, "_NET_FRAME_EXTENTS")).size() == 4; }));
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(peer->x, main, &hints, &supplied));
    ASSERT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width + extents[0] + extents[1], 900);
    EXPECT_EQ(hints.min_height + extents[2] + extents[3], 500);

    // A click on the menu bar's first item opens the File menu; Escape closes it.
    ASSERT_TRUE(PopupsOf(first).empty());
    ClickAt(main, 16, 8);
    EXPECT_TRUE(Until([&] { return !PopupsOf(first).empty(); })) << "no menu opened";
    PressKey(XK_Escape);
    EXPECT_TRUE(Until([&] { return PopupsOf(first).empty(); })) << "the menu stayed open";

    // Only one instance: a second start with only a folder hands nothing over and ends with -1.
    EXPECT_EQ(ExitCode(Start({home.Folder().Native()})), 255);
    EXPECT_EQ(MainWindowsOf(first).size(), 1u);

    // A second start with a picture hands it over, ends with 1, and the running window comes to the
    // front, away from another program's window.
    const Window other = XCreateSimpleWindow(peer->x, peer->Root(), 50, 50, 300, 200, 0, 0, 0);
    XMapWindow(peer->x, other);
    ASSERT_TRUE(Until([&] { return ActiveWindow() == other; })) << "the other window never became active";
    EXPECT_EQ(ExitCode(Start({picture})), 1);
    EXPECT_TRUE(Until([&] { return ActiveWindow() == main; })) << "the running window stayed behind";

    // "-exit" closes the running program, which ends as closing its window ends it, its settings saved.
    const std::string hive = home.Home() + "/.config/Orvanta/registry/hkcu.reg";
    EXPECT_EQ(tvqtest::ReadBytes(hive).find("PrivacyEmptyCacheOnExit"), std::string::npos);
    EXPECT_EQ(ExitCode(Start({"-exit"})), 1);
    EXPECT_EQ(ExitCode(first), 0);
    EXPECT_NE(tvqtest::ReadBytes(hive).find("PrivacyEmptyCacheOnExit"), std::string::npos);
}
TEST_F(ProgramOnX11, KeysClicksAndTheWheelPageThroughAFolder)
{
    apptest::WriteSetting(u"ViewerMouseWheelIsNextPrev", 1);
    std::vector<std::string> pictures;
    std::vector<COLORREF> colours;
    for (int i = 0; i < 6; ++i)
    {
        pictures.push_back(home.Folder().Native("p00" + std::to_string(i) + ".bmp"));
        colours.push_back(RGB(30 + 40 * i, 200 - 30 * i, 60 + 20 * i));
        tvqtest::WriteBytes(pictures.back(), SolidBmp(320, 200, colours.back()));
    }
    const pid_t program = Start({pictures[0]});
    std::vector<Window> windows;
    ASSERT_TRUE(Until([&] { return !(windows = MainWindowsOf(program)).empty(); })) << "no main window appeared";
    const Window main = windows[0];
    XSelectInput(peer->x, main, PropertyChangeMask);
    XDamageCreate(peer->x, main, XDamageReportNonEmpty);
    // Each step shows its picture: its path in the caption, its colour in the middle.
    auto shows = [&](int i)
    {
        return Until([&] { return peer->Property(main, "_NET_WM_NAME", "UTF8_STRING") == "[" + pictures[i] + "] - " + kTitle &&
                                  CentrePixel(main) == colours[i]; });
    };
    ASSERT_TRUE(shows(0)) << peer->Property(main, "_NET_WM_NAME", "UTF8_STRING");
    XWindowAttributes attributes{};
    XGetWindowAttributes(peer->x, main, &attributes);
    const int middle = attributes.height / 2;

    PressKey(XK_Next);
    EXPECT_TRUE(shows(1)) << "Page Down";
    PressKey(XK_Right);
    EXPECT_TRUE(shows(2)) << "Right";
    ClickAt(main, attributes.width - 80, middle);
    EXPECT_TRUE(shows(3)) << "a click in the right strip";
    ClickAt(main, 80, middle);
    EXPECT_TRUE(shows(2)) << "a click in the left strip";
    PressKey(XK_End);
    EXPECT_TRUE(shows(5)) << "End";
    PressKey(XK_Home);
    EXPECT_TRUE(shows(0)) << "Home";
    PressKey(XK_Prior);
    EXPECT_TRUE(shows(5)) << "Page Up at the first file wraps to the last";
    // A turn backward of the wheel is the next file.
    Window child = 0;
    int rootX = 0, rootY = 0;
    XTranslateCoordinates(peer->x, main, peer->Root(), attributes.width / 2, middle, &rootX, &rootY, &child);
    XTestFakeMotionEvent(peer->x, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(peer->x, 5, True, CurrentTime);
    XTestFakeButtonEvent(peer->x, 5, False, CurrentTime);
    XFlush(peer->x);
    EXPECT_TRUE(shows(0)) << "the wheel";

    PressKey(XK_Escape);
    EXPECT_EQ(ExitCode(program), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(tvqtest::ReadBytes(pictures[i]), SolidBmp(320, 200, colours[i])) << pictures[i];
}

TEST_F(ProgramOnX11, ARelativePictureOpensFromTheFolderTheProgramStartedIn)
{
    const std::string folder = home.Folder().Native("here");
    std::filesystem::create_directories(folder);
    tvqtest::WriteBytes(folder + "/b.bmp", SolidBmp(200, 100, RGB(40, 90, 200)));
    const pid_t program = Start({"./b.bmp"}, folder);
    std::vector<Window> windows;
    ASSERT_TRUE(Until([&] { return !(windows = MainWindowsOf(program)).empty(); })) << "no main window appeared";
    const Window main = windows[0];
    XSelectInput(peer->x, main, PropertyChangeMask | FocusChangeMask);
    EXPECT_TRUE(Until([&] { return peer->Property(main, "_NET_WM_NAME", "UTF8_STRING") == "[" + folder + "/b.bmp] - " + kTitle; }))
        << peer->Property(main, "_NET_WM_NAME", "UTF8_STRING");
    ASSERT_TRUE(Until([&] { return HasFocus(main); })) << "the window never had the focus";
    PressKey(XK_Escape);
    EXPECT_EQ(ExitCode(program), 0);
    // Its start-up checks, run before the window took keys, asked the session's service for an update.
    const std::vector<fakeservice::HttpRequest> asked = onlineHttp.Requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].target.find("/update"), std::string::npos) << asked[0].target;
}

TEST_F(ProgramOnX11, ASlideshowOfAFolderShowsItsPicturesInOrderAndStopsOnTheLast)
{
    apptest::WriteSetting(u"SlideShowDelay", 400);
    apptest::WriteSetting(u"SlideShowPlayMediaTillEnd", 0);
    apptest::WriteSetting(u"SlideShowWrapAround", 0);
    const std::string folder = home.Folder().Native("show");
    std::filesystem::create_directories(folder);
    std::vector<std::string> titles;
    for (int i = 0; i < 3; ++i)
    {
        const std::string path = folder + "/s" + std::to_string(i) + ".bmp";
        tvqtest::WriteBytes(path, SolidBmp(160, 100, RGB(50 * i, 100, 200)));
        titles.push_back("[" + path + "] - " + kTitle);
    }
    const pid_t program = Start({"-s=" + folder});
    std::vector<Window> windows;
    ASSERT_TRUE(Until([&] { return !(windows = MainWindowsOf(program)).empty(); })) << "no main window appeared";
    const Window main = windows[0];
    XSelectInput(peer->x, main, PropertyChangeMask);
    // Every caption the window takes, in order, until the last picture's.
    std::vector<std::string> seen;
    EXPECT_TRUE(Until(
        [&]
        {
            const std::string title = peer->Property(main, "_NET_WM_NAME", "UTF8_STRING");
            if (title.starts_with("[") && (seen.empty() || seen.back() != title))
                seen.push_back(title);
            return title == titles.back();
        }));
    EXPECT_EQ(seen, titles);
    // It stays on the last one: two more delays show nothing else.
    EXPECT_FALSE(Until([&] { return peer->Property(main, "_NET_WM_NAME", "UTF8_STRING") != titles.back(); }, 1200));
    // Escape stops a slideshow that still runs and ends the program once none runs.
    int status = 0;
    pid_t ended = 0;
    for (int press = 0; press < 3 && ended == 0; ++press)
    {
        PressKey(XK_Escape);
        Until([&] { return (ended = waitpid(program, &status, WNOHANG)) != 0; }, 10000);
    }
    ASSERT_EQ(ended, program) << "Escape did not end the program";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    started.erase(std::remove(started.begin(), started.end(), program), started.end());
}

TEST_F(ProgramOnX11, ASlideshowOfAnEmptyFolderSaysSoInABoxOverTheWindow)
{
    const std::string folder = home.Folder().Native("nothing");
    std::filesystem::create_directories(folder);
    const pid_t program = Start({"-s=" + folder});
    ASSERT_TRUE(Until([&] { return !MainWindowsOf(program).empty(); })) << "no main window appeared";
    EXPECT_TRUE(Until([&] { return !WindowsOf(program, false).empty(); })) << "no box appeared";
    EXPECT_NE(tvqtest::ReadBytes(home.PerUserFolder() + "/_tvq.log")
                  .find("No supported media files found in the specified directory!"),
              std::string::npos);
    // Return closes the box; the window stays for the user.
    PressKey(XK_Return);
    EXPECT_TRUE(Until([&] { return WindowsOf(program, false).empty(); })) << "the box stayed";
    EXPECT_EQ(MainWindowsOf(program).size(), 1u);
    EXPECT_EQ(ExitCode(Start({"-exit"})), 1);
    EXPECT_EQ(ExitCode(program), 0);
}

TEST_F(ProgramOnX11, TheZoomKeysShowThePictureAtTheirSizes)
{
    RegisterBuiltInFormats();
    const std::string path = home.Folder().Native("wide.png");
    NImage picture(400, 300, 24, kPicture);
    ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(path).c_str(), kFileTypePNG, nullptr), 0);
    const pid_t program = Start({path});
    std::vector<Window> windows;
    ASSERT_TRUE(Until([&] { return !(windows = MainWindowsOf(program)).empty(); })) << "no main window appeared";
    const Window main = windows[0];
    XSelectInput(peer->x, main, PropertyChangeMask);
    XDamageCreate(peer->x, main, XDamageReportNonEmpty);
    ASSERT_TRUE(Until([&] { return CentrePixel(main) == kPicture; })) << std::hex << CentrePixel(main);
    XWindowAttributes attributes{};
    XGetWindowAttributes(peer->x, main, &attributes);
    // The picture's size on the screen: its run across the window's middle, then down its middle.
    auto size = [&](int& width, int& height)
    {
        int middleX = 0;
        width = RunOf(main, 0, attributes.height / 2, true, kPicture, &middleX);
        height = RunOf(main, middleX, 0, false, kPicture);
    };
    auto shows = [&](int w, int h)
    {
        int width = 0, height = 0;
        const bool seen = Until([&] { size(width, height); return width == w && (h == 0 || height == h); }, 10000);
        EXPECT_TRUE(seen) << "expected " << w << " x " << h << ", the screen shows " << width << " x " << height;
        return height;
    };
    PressKeyWith(XK_Alt_L, XK_1);
    shows(200, 150);
    PressKeyWith(XK_Alt_L, XK_2);
    const int fullHeight = shows(400, 300);
    PressKeyWith(XK_Alt_L, XK_3);
    // 600 rows are more than the image area holds: the picture fills it from top to bottom.
    int width = 0, height = 0;
    EXPECT_TRUE(Until([&] { size(width, height); return width == 800 && height > fullHeight; }, 10000))
        << width << " x " << height;
    // The plus key zooms one step further, wider than the window can show: the picture then fills
    // the whole width.
    PressKey(XK_KP_Add);
    EXPECT_TRUE(Until([&] { size(width, height); return width > 800; }, 10000)) << width << " x " << height;
    PressKey(XK_KP_Multiply);
    shows(400, 300);

    PressKey(XK_Escape);
    EXPECT_EQ(ExitCode(program), 0);
}

TEST_F(ProgramOnX11, ItsLauncherOffersTheTasksAndAFatalSignalLeavesACrashReport)
{
    apptest::WriteSetting(u"GeneralShowWelcomeWizard", 0);
    apptest::WriteSetting(u"IntroWindowWelcomeShow", 0);
    apptest::WriteSetting(u"GeneralCrashReportingEnabled", 1);
    const std::string picture = home.Folder().Native("shown.bmp");
    RegisterBuiltInFormats();
    NImage image(64, 48, 24, RGB(20, 120, 200));
    ASSERT_EQ(SaveImageFile(&image, Utf8ToUtf16(picture).c_str(), kFileTypeBMP, nullptr), 0);
    const pid_t program = Start({picture});
    ASSERT_TRUE(Until([&] { return !MainWindowsOf(program).empty(); })) << "no main window appeared";

    const std::string entry =
        tvqtest::ReadBytes(home.Home() + "/.local/share/applications/orvanta-vistrel-quelt-27.desktop");
    EXPECT_NE(entry.find("Actions=task-1;task-2;task-3;\n"), std::string::npos) << entry;
    for (const char* task : {" -a\n", " -b\n", " -n\n"})
        EXPECT_NE(entry.find(task), std::string::npos) << task << " in\n" << entry;

    const std::filesystem::path reports = home.PerUserFolder() + "/CrashReporter";
    ASSERT_TRUE(std::filesystem::is_directory(reports));
    kill(program, SIGSEGV);
    std::string report;
    ASSERT_TRUE(Until(
        [&]
        {
            for (const auto& file : std::filesystem::directory_iterator(reports))
                report = tvqtest::ReadBytes(file.path().string());
            return report.find("backtrace:") != std::string::npos;
        }))
        << "no report: " << report;
    EXPECT_EQ(report.rfind("signal: 11\n", 0), 0u) << report;
    EXPECT_TRUE(Until([&] { return tvqtest::ReadBytes(home.PerUserFolder() + "/_tvq.log").find("A crash report has been saved") != std::string::npos; }));
    // The box that says so waits for the user; the test does not.
    kill(program, SIGKILL);
    ExitCode(program);
}

TEST_F(ProgramOnX11, APictureThatCannotBeReadShowsTheErrorPictureAndTheProgramGoesOn)
{
    const std::string broken = home.Folder().Native("broken.jpg");
    tvqtest::WriteBytes(broken, std::string("\xFF\xD8\xFF\xE0", 4) + std::string(64, 'x'));
    const pid_t program = Start({broken});
    std::vector<Window> windows;
    ASSERT_TRUE(Until([&] { return !(windows = MainWindowsOf(program)).empty(); })) << "no main window appeared";
    const Window main = windows[0];
    XSelectInput(peer->x, main, PropertyChangeMask);
    EXPECT_TRUE(Until([&] { return peer->Property(main, "_NET_WM_NAME", "UTF8_STRING") == "[" + broken + "] - " + kTitle; }))
        << peer->Property(main, "_NET_WM_NAME", "UTF8_STRING");
    EXPECT_EQ(kill(program, 0), 0) << "the program is still running";
    EXPECT_EQ(ExitCode(Start({"-exit"})), 1);
    EXPECT_EQ(ExitCode(program), 0);
}

TEST_F(ProgramOnX11, AVideoPlaysInTheViewerAndAClickOnItPauses)
{
    // Sound to a sink of the test's own, never the user's sound server.
    tvqtest::ScopedEnv sink("TVQ_AUDIO_SINK", "fakesink sync=true");
    const std::string clip = home.Folder().Native("clip.mp4");
    const std::string make = "ffmpeg -v error -y -f lavfi -i color=c=red:size=320x240:rate=10:duration=1.5 -f lavfi -i "
                             "color=c=blue:size=320x240:rate=10:duration=1.5 -f lavfi -i sine=duration=3 "
                             "-filter_complex [0:v][1:v]concat=n=2:v=1[v] -map [v] -map 2:a -c:v mpeg4 -c:a aac "
                             "-shortest '" + clip + "'";
    ASSERT_EQ(0, std::system(make.c_str()));
    const pid_t program = Start({clip});
    std::vector<Window> windows;
    ASSERT_TRUE(Until([&] { return !(windows = MainWindowsOf(program)).empty(); })) << "no main window appeared";
    const Window main = windows[0];
    XDamageCreate(peer->x, main, XDamageReportNonEmpty);
    auto reddish = [](COLORREF c) { return GetRValue(c) > 180 && GetGValue(c) < 80 && GetBValue(c) < 80; };
    auto bluish = [](COLORREF c) { return GetBValue(c) > 180 && GetRValue(c) < 80 && GetGValue(c) < 80; };
    EXPECT_TRUE(Until([&] { return reddish(CentrePixel(main)); })) << std::hex << CentrePixel(main);
    EXPECT_TRUE(Until([&] { return bluish(CentrePixel(main)); })) << std::hex << CentrePixel(main);

    // The click pauses and shows the fading pause symbol over the video.
    XWindowAttributes attributes{};
    XGetWindowAttributes(peer->x, main, &attributes);
    ClickAt(main, attributes.width / 2, attributes.height / 2);
    auto pauseSymbolShown = [&] {
        // The symbol is a window of its own beside the main window, managed or not.
        for (long w : peer->Cardinals(peer->Root(), "_NET_CLIENT_LIST", XA_WINDOW))
        {
            const auto pid = peer->Cardinals(static_cast<Window>(w), "_NET_WM_PID");
            if (static_cast<Window>(w) != main && pid.size() == 1 && pid[0] == program)
                return true;
        }
        return !PopupsOf(program).empty();
    };
    EXPECT_TRUE(Until(pauseSymbolShown)) << "no pause symbol appeared";
    EXPECT_EQ(ExitCode(Start({"-exit"})), 1);
    EXPECT_EQ(ExitCode(program), 0);
}

// A folder given on the command line shows as the program's default view, grouped thumbnails: by
// type, the JPEGs' group above the PNGs', each group's cells in name order; a click on a cell shows
// its picture beside the list, a click on a header collapses its group.
TEST_F(ProgramOnX11, AFolderShowsAsGroupedThumbnails)
{
    RegisterBuiltInFormats();
    apptest::WriteSetting(u"GeneralShowWelcomeWizard", 0);
    apptest::WriteSetting(u"IntroWindowWelcomeShow", 0);
    apptest::WriteSetting(u"GeneralGroupOrder", 7);
    apptest::WriteSetting(u"BrowserGroupViewShowHoverZoom", 0);
    const std::string folder = home.Folder().Native("pictures");
    std::filesystem::create_directories(folder);
    // Square pictures: their thumbnails fill the cells less the margin, 4 pixels below the cells' tops.
    const struct
    {
        const char* name;
        COLORREF colour;
    } files[] = {{"a.jpg", RGB(220, 30, 30)}, {"c.jpg", RGB(30, 200, 40)}, {"b.png", RGB(30, 40, 220)},
                 {"d.png", RGB(230, 220, 20)}};
    for (const auto& f : files)
    {
        NImage picture(300, 300, 24, f.colour);
        const bool png = std::string(f.name).ends_with(".png");
        ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(folder + "/" + f.name).c_str(), png ? kFileTypePNG : kFileTypeJPG,
                                nullptr),
                  0);
    }
    const pid_t program = Start({folder});
    std::vector<Window> windows;
    ASSERT_TRUE(Until([&] { return !(windows = MainWindowsOf(program)).empty(); })) << "no main window appeared";
    const Window main = windows[0];
    XSelectInput(peer->x, main, PropertyChangeMask);
    XDamageCreate(peer->x, main, XDamageReportNonEmpty);
    // The top-left pixel of each colour's region in the window (JPEG colours within a few levels).
    struct Place
    {
        int x = -1, y = -1;
    };
    auto find = [&](std::vector<Place>& found)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(peer->x, main, &attributes);
        found.assign(std::size(files), Place{});
        XImage* image = XGetImage(peer->x, main, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (!image)
            return false;
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                const unsigned long p = XGetPixel(image, x, y);
                const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
                          b = static_cast<int>(p & 0xFF);
                for (size_t k = 0; k < std::size(files); ++k)
                    if (found[k].x < 0 && std::abs(r - GetRValue(files[k].colour)) < 8 &&
                        std::abs(g - GetGValue(files[k].colour)) < 8 && std::abs(b - GetBValue(files[k].colour)) < 8)
                        found[k] = Place{x, y};
            }
        XDestroyImage(image);
        return std::all_of(found.begin(), found.end(), [](const Place& p) { return p.x >= 0; });
    };
    std::vector<Place> at;
    ASSERT_TRUE(Until([&] { return find(at); })) << "the four thumbnails did not all show";
    const Place &a = at[0], &c = at[1], &b = at[2], &d = at[3];
    EXPECT_EQ(a.y, c.y);
    EXPECT_LT(a.x, c.x);
    EXPECT_EQ(b.y, d.y);
    EXPECT_LT(b.x, d.x);
    EXPECT_EQ(a.x, b.x);
    EXPECT_LT(a.y, b.y) << "the JPG group stands above the PNG group";

    // A click on d.png shows it beside the list: its name in the caption, a run of its colour
    // wider than a thumbnail across the preview.
    ClickAt(main, d.x + 20, d.y + 20);
    const std::string shown = folder + "/d.png";
    EXPECT_TRUE(Until([&] { return peer->Property(main, "_NET_WM_NAME", "UTF8_STRING") == "[" + shown + "] - " + kTitle; }))
        << peer->Property(main, "_NET_WM_NAME", "UTF8_STRING");
    XWindowAttributes attributes{};
    XGetWindowAttributes(peer->x, main, &attributes);
    // The preview fills the photo view above the description strip, whose navigator may lie over the
    // picture's lower part: the widest run of a few rows across it counts.
    EXPECT_TRUE(Until([&] {
        int widest = 0;
        for (int y : {attributes.height / 4, attributes.height / 3, attributes.height / 2})
            widest = std::max(widest, RunOf(main, 0, y, true, files[3].colour));
        return widest >= 250;
    }));

    // A click on the JPG header, just above its cells, collapses the group: the PNG cells move up.
    ClickAt(main, a.x + 30, a.y - 16);
    std::vector<Place> after;
    EXPECT_TRUE(Until([&] { find(after); return after[2].x >= 0 && after[2].y < b.y && after[0].x < 0; }))
        << "the PNG cells stayed at " << b.y;

    EXPECT_EQ(ExitCode(Start({"-exit"})), 1);
    EXPECT_EQ(ExitCode(program), 0);
}

// The thumbnail cache opens with the main window and is written when it closes: a folder shown and
// the program closed leave the catalogue in the per-user "Cache" folder.
TEST_F(ProgramOnX11, AFolderShownAndClosedLeavesTheThumbnailCatalogue)
{
    const std::string folder = home.Folder().Native("pictures");
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 2; ++i)
        tvqtest::WriteBytes(folder + "/p" + std::to_string(i) + ".bmp", SolidBmp(64, 48, kPicture));
    const std::string cache = home.PerUserFolder() + "/Cache";
    ASSERT_FALSE(std::filesystem::exists(cache + "/TVQ.DBC"));
    const pid_t program = Start({folder});
    std::vector<Window> windows;
    ASSERT_TRUE(Until([&] { return !(windows = MainWindowsOf(program)).empty(); })) << "no main window appeared";
    EXPECT_EQ(ExitCode(Start({"-exit"})), 1);
    EXPECT_EQ(ExitCode(program), 0);
    const std::string catalog = tvqtest::ReadBytes(cache + "/TVQ.DBC");
    EXPECT_EQ(catalog.substr(0, 12), std::string("T\0V\0Q\0D\0B\0" "7\0", 12));
    EXPECT_GE(catalog.size(), 16u);
    EXPECT_TRUE(std::filesystem::exists(cache + "/TVQ.DBT"));
}

TEST_F(ProgramOnX11, StartsOnFoldersLeaveTheFolderHistoryNewestFirstWithoutRepeats)
{
    const std::string first = home.Folder().Native("first");
    const std::string second = home.Folder().Native("second");
    for (const std::string& folder : {first, second})
    {
        std::filesystem::create_directories(folder);
        tvqtest::WriteBytes(folder + "/p.bmp", SolidBmp(32, 24, kPicture));
    }
    for (const std::string& folder : {first, second, first})
    {
        const pid_t program = Start({folder});
        ASSERT_TRUE(Until([&] { return !MainWindowsOf(program).empty(); })) << "no main window appeared";
        EXPECT_EQ(ExitCode(Start({"-exit"})), 1);
        EXPECT_EQ(ExitCode(program), 0);
    }
    // What the program kept in its settings, read as the next start reads it.
    ConstructSettingsRecord();
    LoadSettings(false);
    FolderHistory.clear();
    LoadFolderHistory();
    ASSERT_GE(FolderHistory.size(), 2u);
    EXPECT_EQ(Utf16ToUtf8(static_cast<const WCHAR*>(FolderHistory[0])), first);
    EXPECT_EQ(Utf16ToUtf8(static_cast<const WCHAR*>(FolderHistory[1])), second);
    for (size_t i = 0; i < FolderHistory.size(); ++i)
        for (size_t j = i + 1; j < FolderHistory.size(); ++j)
            EXPECT_NE(FolderHistory[i].Compare(FolderHistory[j]), 0);
}

// Saving and opening as the user does it on the server: the keys, the dialogs the program shows for
// them and the files left afterwards.
class SavingOnX11 : public ProgramOnX11
{
protected:
    void SetUp() override
    {
        ProgramOnX11::SetUp();
        if (IsSkipped())
            return;
        apptest::WriteSetting(u"GeneralShowWelcomeWizard", 0);
        apptest::WriteSetting(u"IntroWindowWelcomeShow", 0);
        apptest::WriteSetting(u"ViewerMaximizeWindow", 0);
        RegisterBuiltInFormats();
        watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
    }
    void TearDown() override
    {
        if (watch >= 0)
            close(watch);
        ProgramOnX11::TearDown();
    }

    // A JPEG of noise, whose size follows the quality it is written at.
    std::string NoisyJpeg(const std::string& name, int side, int quality)
    {
        NImage picture(side, side, 24, 0);
        std::mt19937 random(7);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side * 3; ++x)
                picture.Row(y)[x] = static_cast<BYTE>(random());
        NImageFileSaveOptions options;
        options.jpegQuality = quality;
        const std::string path = home.Folder().Native(name);
        EXPECT_EQ(SaveImageFile(&picture, Utf8ToUtf16(path).c_str(), 0, &options), kImageFileNoError);
        return path;
    }

    // Files of the folder change wake the waits below as the server's events do.
    void Watch(const std::string& folder)
    {
        std::filesystem::create_directories(folder);
        ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM), 0);
    }

    // Like Until, also woken by the watched folders.
    bool Await(const std::function<bool()>& done, int guardMs = 30000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
        XSync(peer->x, False);
        while (!done())
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            if (XPending(peer->x) == 0)
            {
                pollfd fds[2] = {{ConnectionNumber(peer->x), POLLIN, 0}, {watch, POLLIN, 0}};
                poll(fds, 2, static_cast<int>(left.count()));
                char events[4096];
                while (read(watch, events, sizeof events) > 0)
                {
                }
            }
            while (XPending(peer->x) > 0)
            {
                XEvent ev;
                XNextEvent(peer->x, &ev);
                if (ev.type == damageEvent + XDamageNotify)
                    XDamageSubtract(peer->x, reinterpret_cast<XDamageNotifyEvent*>(&ev)->damage, 0, 0);
            }
        }
        return true;
    }

    std::vector<Window> DialogsOf(pid_t process) { return WindowsOf(process, false); }

    // Waits for one dialog of the process to have the keyboard.
    bool DialogActive(pid_t process)
    {
        return Await([&] {
            const auto dialogs = DialogsOf(process);
            return dialogs.size() == 1 && ActiveWindow() == dialogs[0];
        });
    }

    void PressKeyWith(KeySym modifier, KeySym key)
    {
        const KeyCode held = XKeysymToKeycode(peer->x, modifier);
        XTestFakeKeyEvent(peer->x, held, True, CurrentTime);
        PressKey(key);
        XTestFakeKeyEvent(peer->x, held, False, CurrentTime);
        XFlush(peer->x);
    }

    // Types a text of printable ASCII, whose characters are their own key symbols.
    void TypeText(const std::string& text)
    {
        for (char c : text)
        {
            const KeySym symbol = static_cast<KeySym>(static_cast<unsigned char>(c));
            const KeyCode code = XKeysymToKeycode(peer->x, symbol);
            ASSERT_NE(code, 0) << "no key for " << c;
            if (XkbKeycodeToKeysym(peer->x, code, 0, 0) == symbol)
                PressKey(symbol);
            else
                PressKeyWith(XK_Shift_L, symbol);
        }
    }

    Window ShownMain(pid_t program, const std::string& path)
    {
        std::vector<Window> windows;
        EXPECT_TRUE(Until([&] { return !(windows = MainWindowsOf(program)).empty(); })) << "no main window appeared";
        if (windows.empty())
            return 0;
        const Window main = windows[0];
        XSelectInput(peer->x, main, PropertyChangeMask);
        EXPECT_TRUE(Await([&] { return Caption(main) == "[" + path + "] - " + kTitle && ActiveWindow() == main; }))
            << Caption(main);
        return main;
    }
    std::string Caption(Window main) { return peer->Property(main, "_NET_WM_NAME", "UTF8_STRING"); }

    static uint32_t Number(const std::string& path)
    {
        NCrc32 crc;
        crc.Init();
        uint32_t number = 0;
        EXPECT_EQ(crc.OfFileFast(Utf8ToUtf16(path).c_str(), number), 0u);
        return number;
    }
    static std::string Unscrambled(std::string bytes)
    {
        for (char& c : bytes)
            c = static_cast<char>(PhotoBackUpHandler::Scramble(static_cast<BYTE>(c)));
        return bytes;
    }
    std::string BackupStore() const { return home.PerUserFolder() + "/PhotoBackUp"; }
    void Exit(pid_t program)
    {
        EXPECT_EQ(ExitCode(Start({"-exit"})), 1);
        EXPECT_EQ(ExitCode(program), 0);
    }

    int watch = -1;
};

TEST_F(SavingOnX11, TheFirstStartGreetsWithTheWelcomeWizardAndAfterEscapeNeverAgain)
{
    apptest::WriteSetting(u"GeneralShowWelcomeWizard", 1);
    const std::string registry = home.Home() + "/.config/Orvanta/registry";
    const std::string hive = registry + "/hkcu.reg";
    Watch(registry);
    const std::string picture = home.Folder().Native("first.bmp");
    tvqtest::WriteBytes(picture, SolidBmp(64, 48, kPicture));

    const pid_t first = Start({picture});
    ASSERT_TRUE(Await([&] { return !MainWindowsOf(first).empty(); })) << "no main window appeared";
    ASSERT_TRUE(DialogActive(first)) << "no wizard over the main window";
    EXPECT_EQ(Caption(DialogsOf(first)[0]), "Welcome Wizard");
    PressKey(XK_Escape);
    EXPECT_TRUE(Await([&] { return DialogsOf(first).empty(); })) << "the wizard stayed open";
    // Stored at once, while the program still runs.
    EXPECT_TRUE(Await([&] { return tvqtest::ReadBytes(hive).find("\"GeneralShowWelcomeWizard\"=dword:00000000") != std::string::npos; }))
        << tvqtest::ReadBytes(hive);
    EXPECT_EQ(kill(first, 0), 0) << "the program ended";
    EXPECT_EQ(MainWindowsOf(first).size(), 1u) << "the main window stays";
    Exit(first);

    // The next start shows the main window alone, with the keyboard.
    const pid_t second = Start({picture});
    ShownMain(second, picture);
    EXPECT_TRUE(DialogsOf(second).empty()) << "the wizard came back";
    Exit(second);
}

TEST_F(SavingOnX11, CtrlSAndReturnReplaceTheShownJpegAndKeepItsOldContent)
{
    const std::string photo = NoisyJpeg("photo.jpg", 64, 40);
    const std::string before = tvqtest::ReadBytes(photo);
    const uint32_t number = Number(photo);
    Watch(home.Folder().Native());
    const pid_t program = Start({photo});
    const Window main = ShownMain(program, photo);
    ASSERT_NE(main, 0u);

    PressKeyWith(XK_Control_L, XK_s);
    ASSERT_TRUE(DialogActive(program)) << "no overwrite question";
    PressKey(XK_Return);
    EXPECT_TRUE(Await([&] { return DialogsOf(program).empty() && tvqtest::ReadBytes(photo) != before; }))
        << "the photo was not replaced";
    std::unique_ptr<NImageFile> back;
    EXPECT_EQ(OpenImageFile(back, Utf8ToUtf16(photo).c_str(), false, false, nullptr, 0), kImageFileNoError)
        << "the new file is whole";
    std::vector<std::string> beside;
    for (const auto& item : std::filesystem::directory_iterator(home.Folder().Native()))
        beside.push_back(item.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"home", "photo.jpg"})) << "no temporary beside the photo";
    const std::string folder = BackupStore() + "/" + std::to_string(number);
    EXPECT_EQ(Unscrambled(tvqtest::ReadBytes(folder + "/" + std::to_string(number) + ".tvqbackup")), before);

    // The list of the backups is written as the program ends.
    EXPECT_FALSE(std::filesystem::exists(BackupStore() + "/_PhotoBackUp.tvqlist"));
    Exit(program);
    const std::string list = tvqtest::ReadBytes(BackupStore() + "/_PhotoBackUp.tvqlist");
    const auto entries = PhotoBackUpHandler::ParseList(reinterpret_cast<const BYTE*>(list.data()), list.size());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Utf16ToUtf8(std::u16string(entries[0].path)), photo);
    EXPECT_EQ(entries[0].id, number);
    EXPECT_EQ(entries[0].numbers.size(), 2u) << "the old content and the new";
}

TEST_F(SavingOnX11, ShiftSAndReturnWriteIntoThePicturesFolderAndLeaveNoTemporary)
{
    const std::string temporaries = home.Folder().Native("tmp");
    tvqtest::ScopedEnv tmp{"TMPDIR", temporaries};
    WCHAR folder[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_MYPICTURES | CSIDL_FLAG_CREATE, nullptr, 0, folder), S_OK);
    const std::string pictures = Utf16ToUtf8(std::u16string(folder));
    const std::string written = pictures + "/photo.jpg";
    const std::string photo = NoisyJpeg("photo.jpg", 64, 40);
    Watch(pictures);
    Watch(temporaries);
    auto orvFiles = [&] {
        size_t count = 0;
        for (const auto& item : std::filesystem::directory_iterator(temporaries))
            count += item.path().filename().string().rfind("orv", 0) == 0;
        return count;
    };
    const pid_t program = Start({photo});
    ASSERT_NE(ShownMain(program, photo), 0u);

    PressKeyWith(XK_Shift_L, XK_s);
    ASSERT_TRUE(DialogActive(program)) << "no save-as dialog";
    PressKey(XK_Return);
    EXPECT_TRUE(Await([&] { return DialogsOf(program).empty() && tvqtest::Exists(written) && orvFiles() == 0; }))
        << written << ", temporaries: " << orvFiles();
    std::unique_ptr<NImageFile> back;
    EXPECT_EQ(OpenImageFile(back, Utf8ToUtf16(written).c_str(), false, false, nullptr, 0), kImageFileNoError);
    Exit(program);
    EXPECT_EQ(orvFiles(), 0u);
}

TEST_F(SavingOnX11, CtrlOATypedPathAndReturnShowThatFile)
{
    const std::string first = home.Folder().Native("first.bmp");
    const std::string second = home.Folder().Native("second.bmp");
    tvqtest::WriteBytes(first, SolidBmp(64, 48, kPicture));
    tvqtest::WriteBytes(second, SolidBmp(50, 40, kBackground));
    const pid_t program = Start({first});
    const Window main = ShownMain(program, first);
    ASSERT_NE(main, 0u);

    PressKeyWith(XK_Control_L, XK_o);
    ASSERT_TRUE(DialogActive(program)) << "no open dialog";
    TypeText(second);
    PressKey(XK_Return);
    EXPECT_TRUE(Await([&] { return DialogsOf(program).empty() && Caption(main) == "[" + second + "] - " + kTitle; }))
        << Caption(main);
    Exit(program);
}

TEST_F(SavingOnX11, ASaveThatFailsHalfWayLeavesThePhotoAndTheProgramRunning)
{
    // A small file whose picture, written at the best quality, is far larger than the disk allows.
    apptest::WriteSetting(u"FormatJPGQuality", 100);
    const std::string photo = NoisyJpeg("photo.jpg", 400, 10);
    const std::string before = tvqtest::ReadBytes(photo);
    size_t rewritten = 0;
    {
        std::unique_ptr<NImageFile> shown;
        ASSERT_EQ(OpenImageFile(shown, Utf8ToUtf16(photo).c_str(), false, false, nullptr, 0), kImageFileNoError);
        NImageFileSaveOptions best;
        best.jpegQuality = 100;
        const std::string scratch = home.Folder().Native("scratch.jpg");
        ASSERT_EQ(SaveImageFile(&shown->image, Utf8ToUtf16(scratch).c_str(), 0, &best), kImageFileNoError);
        rewritten = tvqtest::ReadBytes(scratch).size();
        std::filesystem::remove(scratch);
    }
    ASSERT_GT(rewritten, 2 * before.size());
    Watch(home.Folder().Native());
    pid_t program = 0;
    {
        // Room for the backup of the old content, not for the new one; the program inherits the
        // limit with SIGXFSZ ignored.
        tvqtest::FileSizeLimit fullDisk((before.size() + rewritten) / 2);
        program = Start({photo});
    }
    ASSERT_NE(ShownMain(program, photo), 0u);

    PressKeyWith(XK_Control_L, XK_s);
    ASSERT_TRUE(DialogActive(program)) << "no overwrite question";
    const Window question = DialogsOf(program)[0];
    PressKey(XK_Return);
    ASSERT_TRUE(Await([&] {
        const auto dialogs = DialogsOf(program);
        return dialogs.size() == 1 && dialogs[0] != question && ActiveWindow() == dialogs[0];
    })) << "no box tells of the failure";
    EXPECT_EQ(tvqtest::ReadBytes(photo), before);
    PressKey(XK_Return);
    EXPECT_TRUE(Await([&] { return DialogsOf(program).empty(); }));
    EXPECT_EQ(kill(program, 0), 0) << "the program is still running";
    std::vector<std::string> beside;
    for (const auto& item : std::filesystem::directory_iterator(home.Folder().Native()))
        beside.push_back(item.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"home", "photo.jpg"})) << "no temporary beside the photo";
    Exit(program);
    EXPECT_EQ(tvqtest::ReadBytes(photo), before);
}
}

TEST_F(ProgramOnX11, AltEnterShowsThePictureOnTheWholeScreenAndEscapeGivesTheWindowBack)
{
    apptest::WriteSetting(u"ViewerUseBackgroundColorInsteadOfSkinColor", 1);
    apptest::WriteSetting(u"ViewerClrBackground", kBackground);
    apptest::WriteSetting(u"IntroWindowFullscreenWelcomeShow", 0);
    const std::string picture = home.Folder().Native("wide.bmp");
    tvqtest::WriteBytes(picture, SolidBmp(640, 400, kPicture));
    const pid_t program = Start({picture});
    std::vector<Window> windows;
    ASSERT_TRUE(Until([&] { return !(windows = MainWindowsOf(program)).empty(); })) << "no main window appeared";
    const Window main = windows[0];
    XSelectInput(peer->x, main, PropertyChangeMask | StructureNotifyMask);
    XDamageCreate(peer->x, main, XDamageReportNonEmpty);
    ASSERT_TRUE(Until([&] { return CentrePixel(main) == kPicture; }));
    const RECT before = ScreenRect(main);
    // The window at its start leaves room for its frame: it does not cover the screen yet.
    ASSERT_FALSE(before.left == 0 && before.top == 0 && before.right == 1280 && before.bottom == 800);

    PressAltEnter();
    EXPECT_TRUE(Until([&] {
        const RECT r = ScreenRect(main);
        return r.left == 0 && r.top == 0 && r.right == 1280 && r.bottom == 800 && InState(main, "_NET_WM_STATE_FULLSCREEN") &&
               CentrePixel(main) == kPicture;
    })) << "the picture does not cover the screen";

    PressKey(XK_Escape);
    EXPECT_TRUE(Until([&] {
        const RECT r = ScreenRect(main);
        return !InState(main, "_NET_WM_STATE_FULLSCREEN") && r.right - r.left == before.right - before.left &&
               r.bottom - r.top == before.bottom - before.top && CentrePixel(main) == kPicture;
    })) << "the window did not come back as it was";
    EXPECT_EQ(kill(program, 0), 0) << "the program goes on";
    EXPECT_EQ(ExitCode(Start({"-exit"})), 1);
    EXPECT_EQ(ExitCode(program), 0);
}

TEST_F(ProgramOnX11, AltEnterOnAFileThatFailedDoesNothing)
{
    const std::string good = home.Folder().Native("a-good.bmp");
    tvqtest::WriteBytes(good, SolidBmp(320, 200, kPicture));
    const std::string broken = home.Folder().Native("b-broken.jpg");
    tvqtest::WriteBytes(broken, std::string("\xFF\xD8\xFF\xE0", 4) + std::string(64, 'x'));
    const pid_t program = Start({good});
    std::vector<Window> windows;
    ASSERT_TRUE(Until([&] { return !(windows = MainWindowsOf(program)).empty(); })) << "no main window appeared";
    const Window main = windows[0];
    XSelectInput(peer->x, main, PropertyChangeMask);
    XDamageCreate(peer->x, main, XDamageReportNonEmpty);
    auto titled = [&](const std::string& path)
    { return Until([&] { return peer->Property(main, "_NET_WM_NAME", "UTF8_STRING") == "[" + path + "] - " + kTitle; }); };
    ASSERT_TRUE(titled(good) && Until([&] { return CentrePixel(main) == kPicture; }));
    // The folder is listed once the first picture shows: the next file is the broken one. Page keys
    // always change the file, whether the picture shown can be panned or not.
    PressKey(XK_Next);
    ASSERT_TRUE(titled(broken)) << peer->Property(main, "_NET_WM_NAME", "UTF8_STRING");
    const RECT before = ScreenRect(main);
    PressAltEnter();
    // The next key is taken after Alt+Enter: once it shows the file before, Alt+Enter has been handled.
    PressKey(XK_Prior);
    ASSERT_TRUE(titled(good)) << peer->Property(main, "_NET_WM_NAME", "UTF8_STRING");
    const RECT after = ScreenRect(main);
    EXPECT_FALSE(InState(main, "_NET_WM_STATE_FULLSCREEN"));
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(ExitCode(Start({"-exit"})), 1);
    EXPECT_EQ(ExitCode(program), 0);
}

TEST_F(ProgramOnX11, AnAnimatedGifPlaysByItself)
{
    const COLORREF first = RGB(0xE0, 0x30, 0x30), second = RGB(0x30, 0x30, 0xE0);
    const std::string picture = home.Folder().Native("blink.gif");
    tvqtest::WriteBytes(picture, SolidGif(64, 48, {first, second}, 10));
    const pid_t program = Start({picture});
    std::vector<Window> windows;
    ASSERT_TRUE(Until([&] { return !(windows = MainWindowsOf(program)).empty(); })) << "no main window appeared";
    const Window main = windows[0];
    XDamageCreate(peer->x, main, XDamageReportNonEmpty);
    // Each frame shows in turn, and the first comes again: the animation loops.
    EXPECT_TRUE(Until([&] { return CentrePixel(main) == first; })) << std::hex << CentrePixel(main);
    EXPECT_TRUE(Until([&] { return CentrePixel(main) == second; })) << std::hex << CentrePixel(main);
    EXPECT_TRUE(Until([&] { return CentrePixel(main) == first; })) << std::hex << CentrePixel(main);
    EXPECT_EQ(ExitCode(Start({"-exit"})), 1);
    EXPECT_EQ(ExitCode(program), 0);
}

TEST_F(SavingOnX11, CtrlIOpensTheFileInformationAndAltLGivesItsRowsToOtherPrograms)
{
    const std::string photo = home.Folder().Native("wide.jpg");
    NImage picture(1200, 800, 24, RGB(90, 120, 200));
    ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(photo).c_str(), 0, nullptr), kImageFileNoError);
    ASSERT_EQ(server.Run({"exiftool", "-q", "-overwrite_original", "-Artist=Painter", photo}), 0);
    const pid_t program = Start({photo});
    const Window main = ShownMain(program, photo);
    ASSERT_NE(main, 0u);
    PressKeyWith(XK_Control_L, XK_i);
    ASSERT_TRUE(DialogActive(program)) << "no file information";
    EXPECT_EQ(peer->Property(DialogsOf(program)[0], "_NET_WM_NAME", "UTF8_STRING"), "File Information");
    // The copy happens before the dialog takes the Escape that follows it.
    PressKeyWith(XK_Alt_L, XK_l);
    PressKey(XK_Escape);
    EXPECT_TRUE(Await([&] { return DialogsOf(program).empty(); })) << "the dialog stays";
    std::string copied;
    EXPECT_EQ(server.Run({"xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"}, {}, &copied), 0);
    EXPECT_NE(copied.find("1200 Pixels"), std::string::npos) << copied;
    EXPECT_NE(copied.find("---- EXIF ----"), std::string::npos) << copied;
    EXPECT_NE(copied.find("Painter"), std::string::npos) << copied;
    Exit(program);
}

TEST_F(SavingOnX11, ShiftJTurnsTheShownJpegRightOnDiskAndShiftHBackAfterItsBackup)
{
    // Four coloured quarters: red, green above blue, yellow.
    const std::string photo = home.Folder().Native("quarters.jpg");
    NImage picture(320, 320, 24, 0);
    picture.FillRect(0, 0, 160, 160, RGB(220, 30, 30));
    picture.FillRect(160, 0, 160, 160, RGB(30, 200, 30));
    picture.FillRect(0, 160, 160, 160, RGB(30, 30, 220));
    picture.FillRect(160, 160, 160, 160, RGB(230, 220, 30));
    NImageFileSaveOptions options;
    options.jpegQuality = 95;
    ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(photo).c_str(), 0, &options), kImageFileNoError);
    const std::string before = tvqtest::ReadBytes(photo);
    const uint32_t number = Number(photo);
    const pid_t program = Start({photo});
    const Window main = ShownMain(program, photo);
    ASSERT_NE(main, 0u);
    XDamageCreate(peer->x, main, XDamageReportNonEmpty);
    auto near = [](COLORREF a, COLORREF b)
    {
        return std::abs(GetRValue(a) - GetRValue(b)) < 48 && std::abs(GetGValue(a) - GetGValue(b)) < 48 &&
               std::abs(GetBValue(a) - GetBValue(b)) < 48;
    };
    // The quarters 50 pixels around the window's middle, which the picture's middle is near.
    auto shows = [&](COLORREF topLeft, COLORREF topRight, COLORREF bottomLeft, COLORREF bottomRight)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(peer->x, main, &attributes);
        const int x = attributes.width / 2, y = attributes.height / 2;
        return near(PixelAt(main, x - 50, y - 50), topLeft) && near(PixelAt(main, x + 50, y - 50), topRight) &&
               near(PixelAt(main, x - 50, y + 50), bottomLeft) && near(PixelAt(main, x + 50, y + 50), bottomRight);
    };
    const COLORREF red = RGB(220, 30, 30), green = RGB(30, 200, 30), blue = RGB(30, 30, 220), yellow = RGB(230, 220, 30);
    ASSERT_TRUE(Await([&] { return shows(red, green, blue, yellow); })) << "the quarters are not shown";
    // The unedited JPEG turns on disk, so what is shown is the file loaded again.
    auto fileShows = [&](COLORREF topLeft, COLORREF topRight)
    {
        std::unique_ptr<NImageFile> file;
        if (OpenImageFile(file, Utf8ToUtf16(photo).c_str(), false, false, nullptr, 0) != kImageFileNoError)
            return false;
        return near(GetPixel(file->image.dc, 80, 80), topLeft) && near(GetPixel(file->image.dc, 240, 80), topRight);
    };
    PressKeyWith(XK_Shift_L, XK_j);
    EXPECT_TRUE(Await([&] { return shows(blue, red, yellow, green); })) << "not turned right";
    EXPECT_TRUE(fileShows(blue, red)) << "the file is not turned";
    // Its content before the turn is kept among the photo backups.
    EXPECT_EQ(Unscrambled(tvqtest::ReadBytes(BackupStore() + "/" + std::to_string(number) + "/" +
                                             std::to_string(number) + ".tvqbackup")),
              before);
    PressKeyWith(XK_Shift_L, XK_h);
    EXPECT_TRUE(Await([&] { return shows(red, green, blue, yellow); })) << "not turned back";
    EXPECT_TRUE(fileShows(red, green)) << "the file is not turned back";
    Exit(program);
}

// File, Acquire with SANE's test backend behind the scanning program: the scan dialog lists the
// scanner, "Scan!" starts tvqscan32 beside the program, and the scanned page arrives selected in the
// browser on the output folder.
TEST_F(SavingOnX11, AcquireScansAPageIntoTheBrowser)
{
    SKIP_WITHOUT_TEST_BACKEND();
    scantest::ScanHome scanner(scantest::TestScanner{}, home.Folder().Path());
    const std::string scans = home.Folder().Native("Scans");
    Watch(scans);
    apptest::WriteSetting(u"ScanOutputDirectory", Utf8ToUtf16(scans));
    apptest::WriteSetting(u"ScanOutputFormat", 0);
    const std::string photo = NoisyJpeg("photo.jpg", 64, 80);
    const pid_t program = Start({photo});
    const Window main = ShownMain(program, photo);
    ASSERT_NE(main, 0u);
    // Ctrl+Shift+S, the key of File, Acquire, Acquire Image.
    const KeyCode control = XKeysymToKeycode(peer->x, XK_Control_L);
    XTestFakeKeyEvent(peer->x, control, True, CurrentTime);
    PressKeyWith(XK_Shift_L, XK_s);
    XTestFakeKeyEvent(peer->x, control, False, CurrentTime);
    XFlush(peer->x);
    ASSERT_TRUE(DialogActive(program)) << "no scan dialog";
    EXPECT_EQ(Caption(DialogsOf(program)[0]), "Acquire Image");
    PressKey(XK_Return);
    std::vector<std::string> files;
    ASSERT_TRUE(Await([&] { return (files = scantest::FilesIn(scans)).size() == 1; }))
        << "no page was scanned";
    const std::string page = scans + "/" + files[0];
    EXPECT_TRUE(Await([&] { return Caption(main) == "[" + page + "] - " + kTitle; })) << Caption(main);
    Exit(program);
}

TEST_F(SavingOnX11, CtrlCPutsTheShownPictureOnTheClipboardAsPng)
{
    const std::string photo = home.Folder().Native("halves.png");
    NImage picture(320, 200, 24, RGB(220, 0, 0));
    picture.FillRect(160, 0, 160, 200, RGB(0, 0, 220));
    ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(photo).c_str(), kFileTypePNG, nullptr), kImageFileNoError);
    const pid_t program = Start({photo});
    const Window main = ShownMain(program, photo);
    ASSERT_NE(main, 0u);
    PressKeyWith(XK_Control_L, XK_c);
    // Another program reads the picture: the whole picture, as no part is selected.
    const std::string copied = home.Folder().Native("copied.png");
    std::string bytes;
    EXPECT_TRUE(Await(
        [&]
        {
            return server.Run({"xclip", "-selection", "clipboard", "-o", "-t", "image/png"}, {}, &bytes) == 0 &&
                   bytes.size() > 8;
        }))
        << "no picture on the clipboard";
    tvqtest::WriteBytes(copied, bytes);
    NImage pasted;
    ASSERT_EQ(LoadImageFile(&pasted, Utf8ToUtf16(copied).c_str(), false, true, nullptr, 0), kImageFileNoError);
    EXPECT_EQ(pasted.width, 320);
    EXPECT_EQ(pasted.height, 200);
    EXPECT_EQ(GetPixel(pasted.dc, 40, 100), RGB(220, 0, 0));
    EXPECT_EQ(GetPixel(pasted.dc, 280, 100), RGB(0, 0, 220));
    Exit(program);
}
