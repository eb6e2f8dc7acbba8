/*
 * Shows notification-area icons for Shell_NotifyIconW, either as a status-notifier item on the
 * session bus or, when no watcher with a host runs there, as a small window docked in the X
 * display's XEmbed tray. A process-wide map keyed by window and id owns the icons, and each opened
 * icon has a connection and a serving thread of its own. The caller's thread copies the record
 * into the icon's IconState under the icon's lock, and the serving thread reads it there to answer
 * the bus or to paint. User clicks travel the other way, posted to the owning window as the
 * callback message. An icon takes its first record before it is opened, and its destructor joins
 * the thread before it closes the connection.
 */
#include "platform/shell/NotifyIcon.h"

#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiIcon.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/kernel/WStr.h"
#include "platform/user/Message.h"
#include "platform/user/UserValues.h"
#include "platform/user/Window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dbus/dbus.h>
#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// In milliseconds. It bounds the question to the watcher and the registration, both made while
// Shell_NotifyIconW holds the lock of the icon map.
constexpr int kCallTimeout = 5000;

// An icon in ARGB32 of network byte order, as status-notifier items carry them.
struct IconPixels
{
    // Width 0 means no picture; otherwise argb holds width * height * 4 bytes, row by row from the
    // top.
    int width = 0;
    int height = 0;
    std::vector<unsigned char> argb;
};

// Copies the icon's colour bitmap out as bytes, so nothing of the HICON is needed afterwards. A
// null icon, one without a colour bitmap, one with a side above 1024 or a failed read gives an
// empty result, which the trays take as no picture.
IconPixels PixelsOf(HICON icon)
{
    IconPixels out;
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info))
        return out;
    BITMAP bm{};
    HBITMAP colour = info.hbmColor;
    if (colour && GetObjectW(colour, sizeof(bm), &bm) && bm.bmWidth > 0 && bm.bmHeight > 0 && bm.bmWidth <= 1024 &&
        bm.bmHeight <= 1024)
    {
        const int w = bm.bmWidth, h = bm.bmHeight;
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = w;
        // A negative height asks for rows from the top down, the order in which both the bus's
        // pixmap and TrayWindow::Paint read them; a positive one would turn the icon upside down.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        std::vector<DWORD> pixels(static_cast<size_t>(w) * h), mask(static_cast<size_t>(w) * h, 0);
        HDC dc = CreateCompatibleDC(nullptr);
        const bool got = GetDIBits(dc, colour, 0, static_cast<UINT>(h), pixels.data(), &bi, DIB_RGB_COLORS) == h;
        bool maskGot = false;
        if (info.hbmMask)
        {
            BITMAPINFO mi = bi;
            maskGot = GetDIBits(dc, info.hbmMask, 0, static_cast<UINT>(h), mask.data(), &mi, DIB_RGB_COLORS) == h;
        }
        DeleteDC(dc);
        if (got)
        {
            // One pixel with a nonzero top byte is enough to take the bitmap's alpha as real. When
            // all are zero the icon would be wholly invisible, so the mask decides instead.
            bool anyAlpha = false;
            for (DWORD p : pixels)
                anyAlpha |= (p >> 24) != 0;
            out.width = w;
            out.height = h;
            out.argb.reserve(pixels.size() * 4);
            for (size_t i = 0; i < pixels.size(); ++i)
            {
                // Without alpha, 0x00123456 becomes 0xFF123456 where the mask is black and stays
                // 0x00123456 where it is white. If the mask could not be read, every pixel becomes
                // opaque.
                DWORD p = pixels[i];
                // Icons without alpha take it from their mask: opaque where the mask is black.
                if (!anyAlpha)
                    p = (p & 0xFFFFFFu) | ((maskGot && (mask[i] & 0xFFFFFFu)) ? 0u : 0xFF000000u);
                // Shifting the bytes out gives the same order on any host: 0x80FF0010 is stored as
                // 80 FF 00 10, that is alpha, red, green, blue.
                out.argb.push_back(static_cast<unsigned char>(p >> 24));
                out.argb.push_back(static_cast<unsigned char>(p >> 16));
                out.argb.push_back(static_cast<unsigned char>(p >> 8));
                out.argb.push_back(static_cast<unsigned char>(p));
            }
        }
    }
    // GetIconInfo hands out bitmaps that belong to the caller, so both are deleted on every path
    // after it succeeded, also when no pixels were read.
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return out;
}

// A shown icon, whatever tray shows it.
class Icon
{
public:
    // The map deletes icons through this base, so the virtual destructor is what makes erasing an
    // entry stop the thread and take the icon out of the tray.
    virtual ~Icon() = default;
    // Takes what the record's flags name and shows it.
    virtual void Update(const NOTIFYICONDATAW& data, bool announce) = 0;
};

// What the record's flags name, kept for the tray's calls.
struct IconState
{
    UINT message = 0;
    std::string tip;
    IconPixels pixmap;
    // Overwrites only the fields whose flags are set, so a change of the tip alone keeps the
    // picture and the callback message. Returns the names of the status-notifier signals that fit
    // the change; they are string literals and stay valid after the caller drops its lock. A new
    // callback message concerns no tray and gives no signal.
    std::vector<const char*> Take(const NOTIFYICONDATAW& data)
    {
        std::vector<const char*> changed;
        if (data.uFlags & NIF_MESSAGE)
            message = data.uCallbackMessage;
        if (data.uFlags & NIF_ICON)
        {
            // The pixels are copied here, so the caller may destroy its icon after the call. A
            // null handle with NIF_ICON set clears the picture.
            pixmap = PixelsOf(data.hIcon);
            changed.push_back("NewIcon");
        }
        if (data.uFlags & NIF_TIP)
        {
            // The record's size tells how long its tip field is: 128 units from the second layout
            // on, 64 before. One unit is kept for the terminator, so at most 127 or 63 are read
            // even when none is there.
            const size_t room = data.cbSize >= NOTIFYICONDATAW_V2_SIZE ? 128 : 64;
            tip = Utf16ToUtf8(std::u16string_view(data.szTip, u16nlen(data.szTip, room - 1)));
            changed.push_back("NewToolTip");
            changed.push_back("NewTitle");
        }
        return changed;
    }
};

// One icon: its own connection to the session bus, its own name on it and a thread that serves
// the item's calls, so that the bus's view of the icon ends with the connection.
class Item final : public Icon
{
public:
    Item(HWND window, UINT id, std::string name) : window_(window), id_(id), name_(std::move(name)) {}
    ~Item() override { Close(); }

    // Takes over the connection at once, before anything can fail, so that Close releases it on
    // each early return. The order matters: the object path and the name must stand before the
    // watcher hears of the item, because a host may start asking for properties as soon as it
    // does.
    bool Open(DBusConnection* connection)
    {
        connection_ = connection;
        static const DBusObjectPathVTable table{nullptr, &Item::Handle, nullptr, nullptr, nullptr, nullptr};
        if (!dbus_connection_register_object_path(connection_, kItemPath, &table, this))
            return false;
        // Without queueing, a name held by another connection is a plain failure; any reply but
        // primary owner means the item could not be reached under name_.
        if (dbus_bus_request_name(connection_, name_.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
            return false;
        // Set before the thread starts, or its loop could see false and end at once.
        running_ = true;
        // The thread runs before the registration call because that call blocks without
        // dispatching: a host's questions arriving meanwhile are answered here. The 100 ms limit
        // lets the loop notice a cleared running_ without being woken, and the loop also ends when
        // the bus disconnects.
        thread_ = std::thread([this] {
            while (running_ && dbus_connection_read_write_dispatch(connection_, 100))
            {
            }
        });
        DBusMessage* call = dbus_message_new_method_call(kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem");
        if (!call)
            return false;
        const char* service = name_.c_str();
        dbus_message_append_args(call, DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID);
        DBusError error;
        dbus_error_init(&error);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, call, kCallTimeout, &error);
        dbus_message_unref(call);
        if (reply)
            dbus_message_unref(reply);
        // Success is judged by the absence of an error, as the reply carries no value that is
        // needed; a timeout sets the error too.
        const bool registered = !dbus_error_is_set(&error);
        dbus_error_free(&error);
        return registered;
    }

    // Joins before closing, since the thread dispatches on this connection until its loop ends,
    // normally within about 100 ms. Also works on an item that was never opened or whose Open
    // stopped halfway.
    void Close()
    {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
        if (connection_)
        {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
            connection_ = nullptr;
        }
    }

    // The signals tell the host what changed.
    void Update(const NOTIFYICONDATAW& data, bool announce) override
    {
        std::vector<const char*> changed;
        {
            // The lock covers only the change of the state. The signals go out after it is
            // released, so a host that reacts by reading properties does not find the thread
            // waiting for this lock during the flush.
            std::lock_guard guard(lock_);
            changed = state_.Take(data);
        }
        // For the first record the item is not open yet and the host learns everything through the
        // registration, so nothing is announced.
        if (!announce || !connection_)
            return;
        for (const char* signal : changed)
            if (DBusMessage* m = dbus_message_new_signal(kItemPath, kItemInterface, signal))
            {
                dbus_connection_send(connection_, m, nullptr);
                dbus_message_unref(m);
            }
        dbus_connection_flush(connection_);
    }

private:
    static DBusHandlerResult Handle(DBusConnection* connection, DBusMessage* message, void* self)
    {
        return static_cast<Item*>(self)->Serve(connection, message);
    }

    // One bus call stands for a whole click, so press and release are both posted. The window gets
    // the id as wParam and the mouse message as lParam; with no callback message set, the click is
    // dropped. Posting does not wait for the window's thread, which may itself be in Close,
    // joining this one.
    void Click(UINT down, UINT up)
    {
        UINT message;
        {
            std::lock_guard guard(lock_);
            message = state_.message;
        }
        if (!message)
            return;
        PostMessageW(window_, message, id_, down);
        PostMessageW(window_, message, id_, up);
    }

    static void AppendVariantString(DBusMessageIter* into, const char* text)
    {
        DBusMessageIter v;
        dbus_message_iter_open_container(into, DBUS_TYPE_VARIANT, "s", &v);
        // For strings the bus library wants the address of the pointer, not the pointer itself.
        dbus_message_iter_append_basic(&v, DBUS_TYPE_STRING, &text);
        dbus_message_iter_close_container(into, &v);
    }

    // a(iiay)
    void AppendPixmaps(DBusMessageIter* into) const
    {
        // Reads state_ without locking; the caller holds lock_. The array is opened and closed
        // even without a picture, because the property must still have its type, and is then
        // simply empty.
        DBusMessageIter array;
        dbus_message_iter_open_container(into, DBUS_TYPE_ARRAY, "(iiay)", &array);
        if (state_.pixmap.width > 0)
        {
            DBusMessageIter entry, bytes;
            dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &entry);
            dbus_int32_t w = state_.pixmap.width, h = state_.pixmap.height;
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_INT32, &w);
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_INT32, &h);
            dbus_message_iter_open_container(&entry, DBUS_TYPE_ARRAY, "y", &bytes);
            const unsigned char* data = state_.pixmap.argb.data();
            // The bytes are appended as one block. A 16 by 16 icon gives 16 * 16 * 4 = 1024 of
            // them, which a host checks against the two sizes before.
            dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data, static_cast<int>(state_.pixmap.argb.size()));
            dbus_message_iter_close_container(&entry, &bytes);
            dbus_message_iter_close_container(&array, &entry);
        }
        dbus_message_iter_close_container(into, &array);
    }

    // The value of a property as a variant; false for a name the item has not.
    bool AppendProperty(DBusMessageIter* into, const std::string& name) const
    {
        // The caller must hold lock_, as the tip and the picture are read here. An unknown name
        // appends nothing, so the caller can still turn the answer into an error.
        if (name == "Category")
            AppendVariantString(into, "ApplicationStatus");
        else if (name == "Id")
            AppendVariantString(into, name_.c_str());
        else if (name == "Title")
            AppendVariantString(into, state_.tip.c_str());
        else if (name == "Status")
            AppendVariantString(into, "Active");
        else if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName")
            AppendVariantString(into, "");
        else if (name == "WindowId")
        {
            DBusMessageIter v;
            dbus_message_iter_open_container(into, DBUS_TYPE_VARIANT, "i", &v);
            dbus_int32_t zero = 0;
            dbus_message_iter_append_basic(&v, DBUS_TYPE_INT32, &zero);
            dbus_message_iter_close_container(into, &v);
        }
        else if (name == "ItemIsMenu")
        {
            DBusMessageIter v;
            dbus_message_iter_open_container(into, DBUS_TYPE_VARIANT, "b", &v);
            // False tells the host that the item has an action of its own, so that a left click
            // arrives as Activate rather than opening a menu.
            dbus_bool_t no = FALSE;
            dbus_message_iter_append_basic(&v, DBUS_TYPE_BOOLEAN, &no);
            dbus_message_iter_close_container(into, &v);
        }
        else if (name == "IconPixmap")
        {
            DBusMessageIter v;
            dbus_message_iter_open_container(into, DBUS_TYPE_VARIANT, "a(iiay)", &v);
            AppendPixmaps(&v);
            dbus_message_iter_close_container(into, &v);
        }
        else if (name == "ToolTip")
        {
            // (icon name, icon pixmaps, title, description)
            DBusMessageIter v, tip;
            dbus_message_iter_open_container(into, DBUS_TYPE_VARIANT, "(sa(iiay)ss)", &v);
            dbus_message_iter_open_container(&v, DBUS_TYPE_STRUCT, nullptr, &tip);
            const char* empty = "";
            const char* title = state_.tip.c_str();
            dbus_message_iter_append_basic(&tip, DBUS_TYPE_STRING, &empty);
            AppendPixmaps(&tip);
            dbus_message_iter_append_basic(&tip, DBUS_TYPE_STRING, &title);
            dbus_message_iter_append_basic(&tip, DBUS_TYPE_STRING, &empty);
            dbus_message_iter_close_container(&v, &tip);
            dbus_message_iter_close_container(into, &v);
        }
        else
            return false;
        return true;
    }

    // Runs on the item's thread, called from the dispatch loop started in Open. The branches only
    // build a reply, which is sent at the end after the locks of the property branches are gone.
    // The screen positions that come with the clicks are not read.
    DBusHandlerResult Serve(DBusConnection* connection, DBusMessage* message)
    {
        DBusMessage* reply = nullptr;
        if (dbus_message_is_method_call(message, kItemInterface, "Activate"))
        {
            Click(WM_LBUTTONDOWN, WM_LBUTTONUP);
            reply = dbus_message_new_method_return(message);
        }
        else if (dbus_message_is_method_call(message, kItemInterface, "ContextMenu"))
        {
            Click(WM_RBUTTONDOWN, WM_RBUTTONUP);
            reply = dbus_message_new_method_return(message);
        }
        else if (dbus_message_is_method_call(message, kItemInterface, "SecondaryActivate"))
        {
            Click(WM_MBUTTONDOWN, WM_MBUTTONUP);
            reply = dbus_message_new_method_return(message);
        }
        else if (dbus_message_is_method_call(message, kItemInterface, "Scroll"))
            reply = dbus_message_new_method_return(message);
        else if (dbus_message_is_method_call(message, kProperties, "Get"))
        {
            const char* iface = nullptr;
            const char* name = nullptr;
            if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name,
                                      DBUS_TYPE_INVALID))
            {
                reply = dbus_message_new_method_return(message);
                DBusMessageIter it;
                dbus_message_iter_init_append(reply, &it);
                std::lock_guard guard(lock_);
                // The half-built return is thrown away for an unknown property, and an error reply
                // naming it goes out instead.
                if (!AppendProperty(&it, name))
                {
                    dbus_message_unref(reply);
                    reply = dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_PROPERTY, name);
                }
            }
        }
        else if (dbus_message_is_method_call(message, kProperties, "GetAll"))
        {
            reply = dbus_message_new_method_return(message);
            DBusMessageIter it, dict;
            dbus_message_iter_init_append(reply, &it);
            dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
            std::lock_guard guard(lock_);
            // Each name listed here must be known to AppendProperty: its result is not looked at,
            // and a dictionary entry with a key but no value would be malformed.
            for (const char* name : {"Category", "Id", "Title", "Status", "WindowId", "IconName", "IconPixmap",
                                     "ToolTip", "ItemIsMenu"})
            {
                DBusMessageIter entry;
                dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
                dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
                AppendProperty(&entry, name);
                dbus_message_iter_close_container(&dict, &entry);
            }
            dbus_message_iter_close_container(&it, &dict);
        }
        else if (dbus_message_is_method_call(message, "org.freedesktop.DBus.Introspectable", "Introspect"))
        {
            static const char* xml =
                "<node><interface name=\"org.kde.StatusNotifierItem\">"
                "<method name=\"Activate\"><arg type=\"i\"/><arg type=\"i\"/></method>"
                "<method name=\"SecondaryActivate\"><arg type=\"i\"/><arg type=\"i\"/></method>"
                "<method name=\"ContextMenu\"><arg type=\"i\"/><arg type=\"i\"/></method>"
                "<method name=\"Scroll\"><arg type=\"i\"/><arg type=\"s\"/></method>"
                "<signal name=\"NewIcon\"/><signal name=\"NewToolTip\"/><signal name=\"NewTitle\"/>"
                "</interface></node>";
            reply = dbus_message_new_method_return(message);
            dbus_message_append_args(reply, DBUS_TYPE_STRING, &xml, DBUS_TYPE_INVALID);
        }
        else
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        // Calls that matched no branch have already returned as not handled, and the bus library
        // answers those with an error of its own.
        if (reply)
        {
            dbus_connection_send(connection, reply, nullptr);
            dbus_message_unref(reply);
        }
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    HWND window_;
    UINT id_;
    std::string name_;
    DBusConnection* connection_ = nullptr;
    std::thread thread_;
    // Cleared by the thread that closes the item and read by the serving one, hence atomic.
    std::atomic<bool> running_{false};
    // Guards state_, which callers of Shell_NotifyIconW write and the serving thread reads.
    mutable std::mutex lock_;
    IconState state_;
};

// An icon docked in the XEmbed system tray of the X display: a window of its own connection,
// served by a thread that paints it and turns its button events into the callback message.
class TrayWindow final : public Icon
{
public:
    TrayWindow(HWND window, UINT id) : window_(window), id_(id) {}
    // stop_ is set before the wake-up byte is written, so the thread finds it when poll returns.
    // Display and pipe are released only after the join, as the thread uses both. Every step
    // checks what exists, so a window whose Open failed early is cleaned up the same way.
    ~TrayWindow() override
    {
        if (thread_.joinable())
        {
            stop_ = true;
            Wake();
            thread_.join();
        }
        if (display_)
        {
            if (icon_)
                XDestroyWindow(display_, icon_);
            XCloseDisplay(display_);
        }
        for (int fd : wake_)
            if (fd >= 0)
                close(fd);
    }

    // Docks the window where a tray owns the display's tray selection.
    bool Open()
    {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name || pipe(wake_) != 0)
            return false;
        display_ = XOpenDisplay(name);
        if (!display_)
            return false;
        const int screen = DefaultScreen(display_);
        // The tray of a screen is whoever owns this selection, "_NET_SYSTEM_TRAY_S0" for screen 0;
        // no owner means no tray, and Open fails.
        const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
        const Window tray = XGetSelectionOwner(display_, XInternAtom(display_, selection.c_str(), False));
        if (tray == None)
            return false;
        XSetWindowAttributes attributes{};
        // The background comes from the parent, so the tray shows wherever Paint draws nothing.
        attributes.background_pixmap = ParentRelative;
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
        icon_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, kSize, kSize, 0, CopyFromParent,
                              InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
        const Atom info = XInternAtom(display_, "_XEMBED_INFO", False);
        // Xlib takes properties of format 32 as an array of long, even where long has 64 bits, so
        // the count below is 2 elements and not bytes. The mapped flag asks the tray to map the
        // window, which this code never does itself.
        const long embed[2] = {0, 1}; // version 0, mapped
        XChangeProperty(display_, icon_, info, info, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(embed),
                        2);
        Name();
        XEvent dock{};
        dock.xclient.type = ClientMessage;
        dock.xclient.window = tray;
        dock.xclient.message_type = XInternAtom(display_, "_NET_SYSTEM_TRAY_OPCODE", False);
        dock.xclient.format = 32;
        dock.xclient.data.l[0] = CurrentTime;
        dock.xclient.data.l[1] = 0; // SYSTEM_TRAY_REQUEST_DOCK
        dock.xclient.data.l[2] = static_cast<long>(icon_);
        // An empty event mask delivers the message to the client that created the tray's window.
        // XSync then pushes it out while the display still belongs to this thread; from the
        // thread's start on, only Serve and what it calls use the display until the destructor has
        // joined it.
        XSendEvent(display_, tray, False, NoEventMask, &dock);
        XSync(display_, False);
        thread_ = std::thread([this] { Serve(); });
        return true;
    }

    // Makes no X call, because the display belongs to the serving thread: it marks the state dirty
    // and wakes that thread. Before Open there is no thread to wake, but the mark stays and makes
    // Serve paint on its first round.
    void Update(const NOTIFYICONDATAW& data, bool announce) override
    {
        {
            std::lock_guard guard(lock_);
            state_.Take(data);
            dirty_ = true;
        }
        if (announce)
            Wake();
    }

private:
    static constexpr int kSize = 22;

    // Writes one byte to the pipe that Serve polls beside the X connection, as its poll has no
    // timeout.
    void Wake()
    {
        const char byte = 1;
        if (wake_[1] >= 0)
            (void)!write(wake_[1], &byte, 1);
    }

    // The tip as the window's name, which trays show for it.
    void Name()
    {
        // Copied out so that the lock is not held over the X calls below, some of which wait for
        // the server.
        std::string tip;
        {
            std::lock_guard guard(lock_);
            tip = state_.tip;
        }
        XStoreName(display_, icon_, tip.c_str());
        XChangeProperty(display_, icon_, XInternAtom(display_, "_NET_WM_NAME", False),
                        XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(tip.data()), static_cast<int>(tip.size()));
    }

    // The icon's opaque pixels, centred.
    void Paint()
    {
        IconPixels pixmap;
        {
            std::lock_guard guard(lock_);
            pixmap = state_.pixmap;
        }
        XClearWindow(display_, icon_);
        if (pixmap.width <= 0)
            return;
        // The size is asked at each painting because the tray may resize the window. A 16 pixel
        // icon in a 22 pixel window starts at (22 - 16) / 2 = 3; a 32 pixel one starts at -5 and
        // loses its edges.
        XWindowAttributes wa{};
        XGetWindowAttributes(display_, icon_, &wa);
        const int x0 = (wa.width - pixmap.width) / 2, y0 = (wa.height - pixmap.height) / 2;
        GC gc = XCreateGC(display_, icon_, 0, nullptr);
        for (int y = 0; y < pixmap.height; ++y)
            for (int x = 0; x < pixmap.width; ++x)
            {
                const unsigned char* p = &pixmap.argb[(static_cast<size_t>(y) * pixmap.width + x) * 4];
                // There is no blending: pixels below half alpha are left out and the others drawn
                // solid.
                if (p[0] < 128)
                    continue;
                XSetForeground(display_, gc, (static_cast<unsigned long>(p[1]) << 16) | (p[2] << 8) | p[3]);
                XDrawPoint(display_, icon_, gc, x0 + x, y0 + y);
            }
        XFreeGC(display_, gc);
    }

    // X reports press and release as separate events, so each posts one message, unlike
    // Item::Click. Buttons without a mapping, such as the wheel's 4 and 5, give 0 and post
    // nothing.
    void Click(unsigned button, bool down)
    {
        UINT message;
        {
            std::lock_guard guard(lock_);
            message = state_.message;
        }
        const UINT mouse = button == Button1   ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP)
                           : button == Button3 ? (down ? WM_RBUTTONDOWN : WM_RBUTTONUP)
                           : button == Button2 ? (down ? WM_MBUTTONDOWN : WM_MBUTTONUP)
                                               : 0;
        if (message && mouse)
            PostMessageW(window_, message, id_, mouse);
    }

    void Serve()
    {
        pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        while (!stop_)
        {
            bool dirty;
            {
                std::lock_guard guard(lock_);
                // The mark is taken and cleared before painting. An update that comes during the
                // painting sets it again and leaves a byte in the pipe, so the poll below returns
                // at once and the next round paints the newer state.
                dirty = std::exchange(dirty_, false);
            }
            if (dirty)
            {
                Name();
                Paint();
            }
            // Round trips of the painting may have queued events: all are handled before the wait.
            while (XPending(display_))
            {
                XEvent e;
                XNextEvent(display_, &e);
                // Exposures come in series counting down to 0; painting at the last one draws the
                // whole icon once.
                if (e.type == Expose && e.xexpose.count == 0)
                    Paint();
                else if (e.type == ButtonPress || e.type == ButtonRelease)
                    Click(e.xbutton.button, e.type == ButtonPress);
            }
            if (poll(fds, 2, -1) < 0 && errno != EINTR)
                break;
            if (fds[1].revents & POLLIN)
            {
                // Takes up to 64 wake-ups in one go; bytes left over only make the next poll
                // return at once. The byte has no meaning beyond that, as the loop looks at stop_
                // and dirty_ itself.
                char buffer[64];
                (void)!read(wake_[0], buffer, sizeof(buffer));
            }
            if (fds[0].revents & (POLLERR | POLLHUP))
                break;
        }
    }

    HWND window_;
    UINT id_;
    ::Display* display_ = nullptr;
    Window icon_ = 0;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // Guards state_ and dirty_ together, so the thread never clears the mark for a state it cannot
    // see yet.
    std::mutex lock_;
    IconState state_;
    bool dirty_ = false;
};

// A session-bus connection of its own when a watcher with a registered host runs there.
DBusConnection* ConnectToTray()
{
    // Each connection is used by the caller's thread and by the item's own, so the bus library
    // needs its locking set up before the first one is opened.
    if (!dbus_threads_init_default())
        return nullptr;
    // The address is read at each call (the bus library would keep the first one it saw).
    std::string address;
    // The explicit address wins; otherwise the usual socket is assumed, so a runtime folder
    // "/run/user/1000" gives "unix:path=/run/user/1000/bus". With neither variable set there is no
    // bus to try.
    if (const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS"); given && *given)
        address = given;
    else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        address = "unix:path=" + std::string(runtime) + "/bus";
    else
        return nullptr;
    DBusError error;
    dbus_error_init(&error);
    // A private connection is shared with nobody, so it may and must be closed here or by the Item
    // that takes it over.
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    if (!connection)
    {
        dbus_error_free(&error);
        return nullptr;
    }
    if (!dbus_bus_register(connection, &error))
    {
        dbus_error_free(&error);
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        return nullptr;
    }
    // Registering switches on the library's habit of ending the process when the bus goes away; an
    // icon must not take the program with it.
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    bool hosted = false;
    // A watcher alone is not enough, since without a host nothing would draw the icon. A failed
    // call, or an answer that is no boolean in a variant, leaves hosted false, and the caller then
    // tries the XEmbed tray.
    if (dbus_bus_name_has_owner(connection, kWatcher, &error))
    {
        DBusMessage* call = dbus_message_new_method_call(kWatcher, kWatcherPath, kProperties, "Get");
        const char* iface = kWatcher;
        const char* name = "IsStatusNotifierHostRegistered";
        dbus_message_append_args(call, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, kCallTimeout, &error);
        dbus_message_unref(call);
        DBusMessageIter it, v;
        if (reply && dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT)
        {
            dbus_message_iter_recurse(&it, &v);
            dbus_bool_t value = FALSE;
            if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_BOOLEAN)
            {
                dbus_message_iter_get_basic(&v, &value);
                hosted = value;
            }
        }
        if (reply)
            dbus_message_unref(reply);
    }
    dbus_error_free(&error);
    if (!hosted)
    {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        return nullptr;
    }
    return connection;
}

// The lock covers the map and the counter. The serving threads never take it, so an icon can be
// destroyed, and its thread joined, while it is held.
struct Icons
{
    std::mutex lock;
    std::map<std::pair<HWND, UINT>, std::unique_ptr<Icon>> items;
    unsigned next = 1;
};
Icons& All()
{
    // Made at the first call and never deleted, so no icon's thread is joined during static
    // destruction.
    static auto* icons = new Icons;
    return *icons;
}

BOOL Fail(DWORD code)
{
    SetLastError(code);
    return FALSE;
}
} // namespace

// Holds the map's lock for the whole call, the bus calls of an addition included, so additions,
// changes and removals from several threads follow one another. Returns FALSE with the last error
// set for a null or too short record, an unknown message, or an icon that does not fit the
// request.
BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data)
{
    if (!data || data->cbSize < NOTIFYICONDATAW_V1_SIZE)
        return Fail(ERROR_INVALID_PARAMETER);
    Icons& icons = All();
    std::lock_guard guard(icons.lock);
    const auto key = std::make_pair(data->hWnd, data->uID);
    const auto found = icons.items.find(key);
    switch (message)
    {
    case NIM_ADD:
    {
        // A window and id pair names one icon: adding it twice fails and leaves the shown one as
        // it is.
        if (found != icons.items.end() || !data->hWnd)
            return Fail(ERROR_INVALID_PARAMETER);
        if (DBusConnection* connection = ConnectToTray())
        {
            // Process id and counter make the bus name unique, for instance
            // "org.kde.StatusNotifierItem-4711-2". The counter also moves on when opening fails,
            // so no name is used twice.
            auto item = std::make_unique<Item>(data->hWnd, data->uID,
                                               "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
                                                   std::to_string(icons.next++));
            // The state is filled before Open, since a host may ask for tip and picture while the
            // registration is still running.
            item->Update(*data, false);
            // On failure the unique_ptr destroys the item, which closes the connection. The XEmbed
            // tray is tried only when ConnectToTray found no host, not after a failed
            // registration.
            if (!item->Open(connection))
                return Fail(ERROR_NOT_SUPPORTED);
            icons.items.emplace(key, std::move(item));
            return TRUE;
        }
        auto docked = std::make_unique<TrayWindow>(data->hWnd, data->uID);
        docked->Update(*data, false);
        if (!docked->Open())
            return Fail(ERROR_NOT_SUPPORTED);
        icons.items.emplace(key, std::move(docked));
        return TRUE;
    }
    case NIM_MODIFY:
        if (found == icons.items.end())
            return Fail(ERROR_INVALID_PARAMETER);
        found->second->Update(*data, true);
        return TRUE;
    case NIM_DELETE:
        if (found == icons.items.end())
            return Fail(ERROR_INVALID_PARAMETER);
        // Erasing runs the icon's destructor here. For an item, the end of its connection gives up
        // its bus name; for a docked window, the window is destroyed.
        icons.items.erase(found);
        return TRUE;
    case NIM_SETFOCUS:
    // Both only tell whether the icon exists. The version asked for is not stored, so clicks keep
    // the one form of callback: the id in wParam and the mouse message in lParam.
    case NIM_SETVERSION: return found != icons.items.end() ? TRUE : Fail(ERROR_INVALID_PARAMETER);
    default: return Fail(ERROR_INVALID_PARAMETER);
    }
}
