/*
 * Exercises Shell_NotifyIconW against trays that the tests play themselves: a status-notifier
 * watcher on a private D-Bus session bus, and an X11 tray on a test X server. DISPLAY and
 * DBUS_SESSION_BUS_ADDRESS decide which tray a call can reach, so each test sets them before its
 * first call. The fixture supplies the window, the icon and the record. Clicks travel from the
 * fake tray to the icon and return as callback messages, which MainProc collects in the global
 * vector while the test pumps its message queue. The watcher answers on its own thread, because
 * the test thread blocks inside the calls it makes.
 */
#include "platform/winapi.h"

#include "platform/display/tests/x11/X11TestServer.h"
#include "platform/kernel/tests/FileTestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr UINT kTrayMessage = WM_APP + 619;
constexpr UINT kId = 334;

// A session bus of the test's own: dbus-daemon started for it and stopped with it.
class PrivateBus
{
public:
    // Returns only after the daemon has printed its address, so whoever holds a non-empty
    // Address() can connect at once. If the pipe, the fork or the exec fails, the address stays
    // empty, which the tests check first.
    PrivateBus()
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0)
        {
            // --print-address=1 writes to descriptor 1, which is now the pipe's write end.
            dup2(out[1], 1);
            close(out[0]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                   static_cast<char*>(nullptr));
            // Reached only when the exec failed. _exit leaves without running the exit handlers or
            // flushing the stdio buffers copied from the test process, and the closing pipe then
            // gives the parent its end of file.
            _exit(127);
        }
        // The parent has to give up its own write end, or the read below would never see end of
        // file when the child dies without printing.
        close(out[1]);
        // The daemon prints its address when it listens.
        std::string line;
        char c;
        // The running daemon keeps its end open, so the newline ends the loop, not end of file. A
        // failed fork leaves pid_ at -1 and skips the read.
        while (pid_ > 0 && read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        address_ = line;
    }
    ~PrivateBus()
    {
        if (pid_ > 0)
        {
            // waitpid follows the signal so that the daemon has ended and left no zombie when the
            // destructor returns.
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Address() const { return address_; }

private:
    std::string address_;
    // Stays 0 when the pipe failed and becomes -1 when the fork failed. Only a positive value may
    // reach kill, where 0 would mean the whole process group and -1 every process it may signal.
    pid_t pid_ = 0;
};

// Opens a connection that is not shared with other users of libdbus in this process, so it has its
// own unique name and its owner may close it. Registering with the bus must come before any other
// message. Returns null on failure; otherwise the caller both closes and unrefs the result.
DBusConnection* Connect(const std::string& address)
{
    DBusConnection* c = dbus_connection_open_private(address.c_str(), nullptr);
    if (c && !dbus_bus_register(c, nullptr))
    {
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return nullptr;
    }
    // With this flag set, libdbus would end the whole test process when the bus goes away.
    if (c)
        dbus_connection_set_exit_on_disconnect(c, FALSE);
    return c;
}

// A status-notifier watcher: it takes the items' registrations, says whether a host is
// registered and sees the items' names vanish.
class Watcher
{
public:
    // The object, the filter and the match rule are in place before the name is requested, so a
    // client that finds the name also finds a working watcher. The dispatch thread starts last,
    // after ready_ has its final value.
    Watcher(const std::string& address, bool hostRegistered) : hosted_(hostRegistered)
    {
        connection_ = Connect(address);
        if (!connection_)
            return;
        static const DBusObjectPathVTable table{nullptr, &Watcher::Handle, nullptr, nullptr, nullptr, nullptr};
        dbus_connection_register_object_path(connection_, "/StatusNotifierWatcher", &table, this);
        dbus_connection_add_filter(connection_, &Watcher::Filter, this, nullptr);
        // The bus delivers this broadcast only to connections that subscribed to it. With a null
        // error argument the call does not wait for an answer, but the name request below does,
        // and the bus handles the two in order.
        dbus_bus_add_match(connection_,
                           "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged'", nullptr);
        // Without queueing, a second owner is refused at once, so ready_ is true only if this
        // connection really holds the name.
        ready_ = dbus_bus_request_name(connection_, "org.kde.StatusNotifierWatcher", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                                       nullptr) == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
        thread_ = std::thread([this] {
            // The 100 ms limit bounds how long the destructor waits for the thread to notice
            // stop_. The call returns false once the connection is lost, which also ends the loop.
            while (!stop_ && dbus_connection_read_write_dispatch(connection_, 100))
            {
            }
        });
    }
    ~Watcher()
    {
        // The thread must be joined before the connection it dispatches on is closed. It is not
        // joinable when the constructor gave up early.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (connection_)
        {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }
    bool Ready() const { return ready_; }
    std::vector<std::string> Registered()
    {
        // Hands out a copy, since the dispatch thread may append to the vector at any time.
        std::lock_guard guard(lock_);
        return registered_;
    }
    void WaitUntilGone(const std::string& name)
    {
        // gone_ keeps every name that has vanished, so a name lost before this call ends the wait
        // immediately.
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return gone_.count(name) > 0; });
    }

private:
    // Runs on the dispatch thread. Calls it does not know are left to libdbus, which answers them
    // with an error.
    static DBusHandlerResult Handle(DBusConnection* c, DBusMessage* m, void* self)
    {
        auto* w = static_cast<Watcher*>(self);
        DBusMessage* reply = nullptr;
        if (dbus_message_is_method_call(m, "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem"))
        {
            const char* service = nullptr;
            if (dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID))
            {
                // The string belongs to the message, so the vector takes a copy. It is stored
                // before the reply is sent, so an item that has its reply is already in
                // Registered().
                std::lock_guard guard(w->lock_);
                w->registered_.push_back(service);
            }
            reply = dbus_message_new_method_return(m);
        }
        else if (dbus_message_is_method_call(m, "org.freedesktop.DBus.Properties", "Get"))
        {
            // The property's name is not looked at: every Get is answered with hosted_ as a
            // boolean inside a variant.
            reply = dbus_message_new_method_return(m);
            DBusMessageIter it, v;
            dbus_message_iter_init_append(reply, &it);
            dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "b", &v);
            // D-Bus booleans are read as 32-bit values, so the address of the one-byte bool could
            // not be passed below.
            dbus_bool_t hosted = w->hosted_;
            dbus_message_iter_append_basic(&v, DBUS_TYPE_BOOLEAN, &hosted);
            dbus_message_iter_close_container(&it, &v);
        }
        else
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        dbus_connection_send(c, reply, nullptr);
        // Sending takes its own reference; this drops the one from creating the reply.
        dbus_message_unref(reply);
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    static DBusHandlerResult Filter(DBusConnection*, DBusMessage* m, void* self)
    {
        auto* w = static_cast<Watcher*>(self);
        const char *name = nullptr, *before = nullptr, *after = nullptr;
        // The signal carries the name, its old owner and its new owner. An empty new owner means
        // the name has left the bus; a name that appears or changes hands is ignored.
        if (dbus_message_is_signal(m, "org.freedesktop.DBus", "NameOwnerChanged") &&
            dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before, DBUS_TYPE_STRING,
                                  &after, DBUS_TYPE_INVALID) &&
            !*after)
        {
            std::lock_guard guard(w->lock_);
            w->gone_.insert(name);
            w->changed_.notify_all();
        }
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }

    // Set before the thread starts and not changed afterwards, so it is read without the lock.
    bool hosted_;
    DBusConnection* connection_ = nullptr;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards registered_ and gone_, which the dispatch thread writes and the test thread reads.
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> registered_;
    std::set<std::string> gone_;
};

// The icon's id and the mouse message of each callback, in order of arrival. Being global it
// outlives each fixture, so SetUp clears it.
std::vector<std::pair<WPARAM, LPARAM>> heard;

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kTrayMessage)
        heard.emplace_back(wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

class NotifyIcon : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = MainProc;
        wc.lpszClassName = u"TvqTrayTestMain";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, u"TvqTrayTestMain", u"main", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        heard.clear();
        // A red icon, opaque.
        std::vector<DWORD> red(16 * 16, 0xFFFF0000u);
        // One bit per pixel gives 16 * 16 / 8 = 32 bytes. Zero bits make every pixel take its
        // colour from the other bitmap.
        std::vector<BYTE> mask(16 * 16 / 8, 0);
        ICONINFO ii{TRUE, 0, 0, CreateBitmap(16, 16, 1, 1, mask.data()), CreateBitmap(16, 16, 1, 32, red.data())};
        icon_ = CreateIconIndirect(&ii);
        // The icon has its own copies of both bitmaps, so these can go whether or not it was
        // created.
        DeleteObject(ii.hbmMask);
        DeleteObject(ii.hbmColor);
        ASSERT_NE(icon_, nullptr);
    }
    void TearDown() override
    {
        DestroyIcon(icon_);
        DestroyWindow(window_);
    }
    // The record as the main window fills it: the full size, every other field zero.
    NOTIFYICONDATAW Record(const char16_t* tip = u"Orvanta Vistrel Quelt 27")
    {
        NOTIFYICONDATAW data{};
        // The size tells the shell which form of the record it was given; a test below shrinks it
        // to reach the older form and the refusal.
        data.cbSize = sizeof(data);
        data.hWnd = window_;
        data.uID = kId;
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = kTrayMessage;
        data.hIcon = icon_;
        u16ncpy(data.szTip, 128, tip);
        return data;
    }
    // Waits for the window's callback messages.
    void WaitForCallbacks(size_t count)
    {
        // The count is the total since SetUp, not the number still to come: a test waits for 2
        // after the first click and for 4 after the second. GetMessageW blocks while the queue is
        // empty, and WM_QUIT or an error ends the wait early.
        MSG msg;
        while (heard.size() < count && GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
    }

    HWND window_ = nullptr;
    HICON icon_ = nullptr;
};

// Sends one of two argument shapes: interface and property name for a Get, or two integers for the
// click methods. Blocks for up to five seconds and returns null on an error reply or a timeout;
// otherwise the caller unrefs the reply. The test thread is stuck here meanwhile, so the item has
// to answer from another thread.
DBusMessage* CallItem(DBusConnection* host, const std::string& item, const char* iface, const char* method,
                      const char* property = nullptr)
{
    DBusMessage* call = dbus_message_new_method_call(item.c_str(), "/StatusNotifierItem", iface, method);
    if (property)
    {
        const char* itemIface = "org.kde.StatusNotifierItem";
        dbus_message_append_args(call, DBUS_TYPE_STRING, &itemIface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
    }
    else
    {
        dbus_int32_t x = 5, y = 6;
        dbus_message_append_args(call, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_INVALID);
    }
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(host, call, 5000, nullptr);
    dbus_message_unref(call);
    return reply;
}

std::string StringProperty(DBusConnection* host, const std::string& item, const char* name)
{
    DBusMessage* reply = CallItem(host, item, "org.freedesktop.DBus.Properties", "Get", name);
    std::string out = "<none>";
    DBusMessageIter it, v;
    if (reply && dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT)
    {
        dbus_message_iter_recurse(&it, &v);
        if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_STRING)
        {
            // The text points into the reply and is copied before the reply is released.
            const char* text = nullptr;
            dbus_message_iter_get_basic(&v, &text);
            out = text;
        }
    }
    if (reply)
        dbus_message_unref(reply);
    return out;
}

// The first pixmap of IconPixmap: width, height and its first pixel's ARGB bytes.
std::vector<int> FirstPixmap(DBusConnection* host, const std::string& item)
{
    // The value is a variant holding an array of structures, each with width, height and a byte
    // array, so the iterators descend one level at a time. The result is width, height, byte count
    // and up to four bytes.
    DBusMessage* reply = CallItem(host, item, "org.freedesktop.DBus.Properties", "Get", "IconPixmap");
    std::vector<int> out;
    DBusMessageIter it, v, array, entry, bytes;
    if (reply && dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT)
    {
        dbus_message_iter_recurse(&it, &v);
        dbus_message_iter_recurse(&v, &array);
        // An empty array has no structure at its first position, and the result then stays empty.
        if (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT)
        {
            dbus_message_iter_recurse(&array, &entry);
            dbus_int32_t w = 0, h = 0;
            dbus_message_iter_get_basic(&entry, &w);
            dbus_message_iter_next(&entry);
            dbus_message_iter_get_basic(&entry, &h);
            dbus_message_iter_next(&entry);
            dbus_message_iter_recurse(&entry, &bytes);
            const unsigned char* data = nullptr;
            int n = 0;
            dbus_message_iter_get_fixed_array(&bytes, &data, &n);
            out = {w, h, n};
            for (int i = 0; i < 4 && i < n; ++i)
                out.push_back(data[i]);
        }
    }
    if (reply)
        dbus_message_unref(reply);
    return out;
}

// Follows one icon through its life on the bus: added, read by a host, clicked, changed and
// deleted.
TEST_F(NotifyIcon, AnIconOnTheStatusNotifierTrayAnswersClicksAndLeaves)
{
    tvqtest::ScopedEnv noX("DISPLAY", std::nullopt);
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty());
    tvqtest::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    // Declared after the bus, so it is destroyed first and closes its connection while the daemon
    // still runs.
    Watcher watcher(bus.Address(), true);
    ASSERT_TRUE(watcher.Ready());

    NOTIFYICONDATAW data = Record();
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data)); // the same icon twice
    // Taken after the refused second add, so a size of one also shows that the refusal registered
    // nothing.
    const std::vector<std::string> registered = watcher.Registered();
    ASSERT_EQ(registered.size(), 1u);
    // The registered string serves as the destination of the host's calls and as the name whose
    // disappearance is awaited.
    const std::string item = registered[0];

    DBusConnection* host = Connect(bus.Address());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(StringProperty(host, item, "Title"), "Orvanta Vistrel Quelt 27");
    EXPECT_EQ(StringProperty(host, item, "Status"), "Active");
    // The bytes must come as A, R, G, B: 0xFFFF0000 reads FF FF 00 00, whereas a little-endian
    // copy of the DWORD would read 00 00 FF FF. The byte count is 16 * 16 * 4 = 1024.
    EXPECT_EQ(FirstPixmap(host, item), (std::vector<int>{16, 16, 16 * 16 * 4, 0xFF, 0xFF, 0, 0}));

    // A click of the left button, then of the right, as the window's callback message.
    DBusMessage* reply = CallItem(host, item, "org.kde.StatusNotifierItem", "Activate");
    ASSERT_NE(reply, nullptr);
    dbus_message_unref(reply);
    WaitForCallbacks(2);
    reply = CallItem(host, item, "org.kde.StatusNotifierItem", "ContextMenu");
    ASSERT_NE(reply, nullptr);
    dbus_message_unref(reply);
    WaitForCallbacks(4);
    EXPECT_EQ(heard, (std::vector<std::pair<WPARAM, LPARAM>>{
                         {kId, WM_LBUTTONDOWN}, {kId, WM_LBUTTONUP}, {kId, WM_RBUTTONDOWN}, {kId, WM_RBUTTONUP}}));

    // A changed tip; a tip of the full record is cut to 127 units.
    NOTIFYICONDATAW changed = Record(u"Two");
    changed.uFlags = NIF_TIP;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &changed));
    EXPECT_EQ(StringProperty(host, item, "Title"), "Two");
    // Fills all 128 units and leaves no terminator, so the last unit has to give way and 127
    // remain.
    for (auto& c : changed.szTip)
        c = u'x';
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &changed));
    EXPECT_EQ(StringProperty(host, item, "Title"), std::string(127, 'x'));

    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    // The bus sends its signal once the owner is gone, so the query below cannot meet the old one.
    watcher.WaitUntilGone(item);
    EXPECT_FALSE(dbus_bus_name_has_owner(host, item.c_str(), nullptr));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &data));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &data));
    dbus_connection_close(host);
    dbus_connection_unref(host);
}

// Takes away one precondition after another: the bus, the watcher, the host, a long enough record.
// The same record succeeds only at the end.
TEST_F(NotifyIcon, WithoutATrayTheCallFails)
{
    tvqtest::ScopedEnv noX("DISPLAY", std::nullopt);
    NOTIFYICONDATAW data = Record();
    {
        // No session bus at all.
        tvqtest::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nonexistent/bus"));
        EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
    }
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty());
    tvqtest::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    // A bus without a watcher, then a watcher without a host.
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
    {
        // The empty list shows that the host is asked about before an item registers. Leaving the
        // scope gives up the watcher's name, which the second watcher below needs.
        Watcher watcher(bus.Address(), false);
        ASSERT_TRUE(watcher.Ready());
        EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
        EXPECT_TRUE(watcher.Registered().empty());
    }
    // None of the failed adds left an icon behind to change or delete.
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &data));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &data));
    // Records that are too short, and no record.
    Watcher watcher(bus.Address(), true);
    ASSERT_TRUE(watcher.Ready());
    // One byte below the smallest accepted size.
    data.cbSize = NOTIFYICONDATAW_V1_SIZE - 1;
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, nullptr));
    // The first form of the record still serves, its tip 63 units at most.
    data.cbSize = NOTIFYICONDATAW_V1_SIZE;
    // All 128 units are filled, but the first form ends its tip after 64, the last of which goes
    // to the terminator: 63 remain.
    for (auto& c : data.szTip)
        c = u'y';
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    ASSERT_EQ(watcher.Registered().size(), 1u);
    DBusConnection* host = Connect(bus.Address());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(StringProperty(host, watcher.Registered()[0], "Title"), std::string(63, 'y'));
    dbus_connection_close(host);
    dbus_connection_unref(host);
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
}
// The X tray as the test's own client plays it: the owner of the tray selection, which takes the
// dock request, embeds the icon window and clicks on it.
class XTray
{
public:
    // Owning the selection for screen 0 is what makes this client the tray. The XSync makes sure
    // the server knows the owner before an icon looks for it.
    explicit XTray(const std::string& name)
    {
        display_ = XOpenDisplay(name.c_str());
        if (!display_)
            return;
        const Window root = DefaultRootWindow(display_);
        tray_ = XCreateSimpleWindow(display_, root, 0, 0, 100, 30, 0, 0, 0);
        XSetSelectionOwner(display_, XInternAtom(display_, "_NET_SYSTEM_TRAY_S0", False), tray_, CurrentTime);
        XMapWindow(display_, tray_);
        XSync(display_, False);
    }
    ~XTray()
    {
        // Closing the connection also destroys the tray window and gives up the selection.
        if (display_)
            XCloseDisplay(display_);
    }
    bool Ready() const { return display_ != nullptr; }
    ::Display* X() const { return display_; }

    // Waits for the dock request and embeds the window it names.
    Window TakeDockRequest()
    {
        const Atom opcode = XInternAtom(display_, "_NET_SYSTEM_TRAY_OPCODE", False);
        for (;;)
        {
            XEvent e;
            XNextEvent(display_, &e);
            // In this message the second value is the request, 0 for docking, and the third is the
            // window to embed. Other events are dropped.
            if (e.type == ClientMessage && e.xclient.message_type == opcode && e.xclient.data.l[1] == 0)
            {
                const auto icon = static_cast<Window>(e.xclient.data.l[2]);
                // Selected before the embedding, so that the later name change and destruction of
                // the icon window reach WaitFor.
                XSelectInput(display_, icon, PropertyChangeMask | StructureNotifyMask);
                XReparentWindow(display_, icon, tray_, 0, 0);
                XMapWindow(display_, icon);
                XSync(display_, False);
                return icon;
            }
        }
    }
    // Waits for an event of the icon window of the type.
    XEvent WaitFor(Window icon, int type)
    {
        // Discards each event that does not match, so waits must be made in the order in which the
        // events are expected.
        for (;;)
        {
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type == type && e.xany.window == icon)
                return e;
        }
    }
    void Click(Window icon, unsigned button)
    {
        // The events go straight to the icon window without moving a pointer. With propagation
        // off, they reach only clients that selected the matching button mask on that window.
        for (int type : {ButtonPress, ButtonRelease})
        {
            XEvent e{};
            e.xbutton.type = type;
            e.xbutton.window = icon;
            e.xbutton.button = button;
            e.xbutton.same_screen = True;
            XSendEvent(display_, icon, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
        }
        // Sending only fills the client's buffer; without the flush the events could stay there
        // while the test blocks waiting for the callbacks.
        XFlush(display_);
    }
    std::string NameOf(Window icon)
    {
        char* name = nullptr;
        std::string out;
        if (XFetchName(display_, icon, &name) && name)
        {
            out = name;
            XFree(name);
        }
        return out;
    }

private:
    ::Display* display_ = nullptr;
    Window tray_ = 0;
};

TEST_F(NotifyIcon, WithoutAStatusNotifierTheIconDocksInTheXTray)
{
    x11test::TestServer server;
    std::string why;
    if (!server.Start(320, 200, why))
        GTEST_SKIP() << why;
    // Stops the server on every way out, including a failed ASSERT. It is declared before the
    // tray, so the tray's connection closes first.
    struct StopServer
    {
        x11test::TestServer& server;
        ~StopServer() { server.Stop(); }
    } stop{server};
    tvqtest::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nonexistent/bus"));
    tvqtest::ScopedEnv display("DISPLAY", server.Name());
    NOTIFYICONDATAW data = Record();
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data)); // no tray runs on the display yet

    XTray tray(server.Name());
    ASSERT_TRUE(tray.Ready());
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    const Window icon = tray.TakeDockRequest();
    ASSERT_NE(icon, 0u);
    EXPECT_EQ(tray.NameOf(icon), "Orvanta Vistrel Quelt 27");
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* info = nullptr;
    const Atom embed = XInternAtom(tray.X(), "_XEMBED_INFO", False);
    // Asks for at most two 32-bit items of the property's own type; the XEMBED protocol puts a
    // version and flags there.
    ASSERT_EQ(XGetWindowProperty(tray.X(), icon, embed, 0, 2, False, embed, &type, &format, &count, &after, &info),
              Success);
    EXPECT_EQ(count, 2u);
    XFree(info);

    tray.Click(icon, Button1);
    WaitForCallbacks(2);
    tray.Click(icon, Button3);
    WaitForCallbacks(4);
    EXPECT_EQ(heard, (std::vector<std::pair<WPARAM, LPARAM>>{
                         {kId, WM_LBUTTONDOWN}, {kId, WM_LBUTTONUP}, {kId, WM_RBUTTONDOWN}, {kId, WM_RBUTTONUP}}));

    NOTIFYICONDATAW changed = Record(u"Two");
    changed.uFlags = NIF_TIP;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &changed));
    // The name is read first, so a change that has already arrived needs no event. Any property
    // raises PropertyNotify, hence the new look after each one.
    while (tray.NameOf(icon) != "Two")
        tray.WaitFor(icon, PropertyNotify);

    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    tray.WaitFor(icon, DestroyNotify);
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &data));
}
} // namespace
