// The x11 display's connection: open and closed, its reader thread and event dispatch, the monitors.
#include "platform/display/X11DisplayImpl.h"

#include "platform/kernel/Debug.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>
#include <fcntl.h>
#include <poll.h>

namespace tvq::display
{
using namespace x11;

namespace x11
{
std::string ProgramName()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "tvq";
    path[n] = 0;
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}
} // namespace x11

namespace
{
int OnXError(::Display* display, XErrorEvent* error)
{
    g_errors.fetch_add(1);
    g_trapped.store(true);
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    OutputDebugStringA((std::string("tvq display: X error \"") + text + "\" of request " +
                        std::to_string(error->request_code) + "." + std::to_string(error->minor_code) +
                        " on 0x" + [&] {
                            char hex[32];
                            std::snprintf(hex, sizeof hex, "%lx", error->resourceid);
                            return std::string(hex);
                        }() + "\n")
                           .c_str());
    return 0;
}

int OnXIoError(::Display*)
{
    OutputDebugStringA("tvq display: the connection to the X server is lost\n");
    return 0;
}
} // namespace

X11Display::Impl::~Impl()
{
    if (wakeRead >= 0)
        close(wakeRead);
    if (wakeWrite >= 0)
        close(wakeWrite);
}

void X11Display::Impl::LoadMonitors()
{
    monitors.clear();
    UINT dpi = 96;
    if (const char* resources = XResourceManagerString(x))
    {
        XrmDatabase db = XrmGetStringDatabase(resources);
        char* type = nullptr;
        XrmValue value{};
        if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
        {
            const long parsed = std::strtol(value.addr, nullptr, 10);
            if (parsed >= 48 && parsed <= 960)
                dpi = static_cast<UINT>(parsed);
        }
        if (db)
            XrmDestroyDatabase(db);
    }
    RECT work{};
    bool haveWork = false;
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x, root, atoms[kNetWorkarea], 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 32 && count >= 4)
        {
            const long* v = reinterpret_cast<const long*>(data);
            work = RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[0] + v[2]),
                        static_cast<LONG>(v[1] + v[3])};
            haveWork = v[2] > 0 && v[3] > 0;
        }
        if (data)
            XFree(data);
    }
    auto add = [&](RECT r, bool primary)
    {
        MonitorDesc m;
        m.monitor = r;
        m.work = r;
        if (haveWork)
        {
            RECT w{std::max(r.left, work.left), std::max(r.top, work.top), std::min(r.right, work.right),
                   std::min(r.bottom, work.bottom)};
            if (w.right > w.left && w.bottom > w.top)
                m.work = w;
        }
        m.dpi = dpi;
        m.primary = primary;
        monitors.push_back(m);
    };
    if (haveRandr)
    {
        int count = 0;
        if (XRRMonitorInfo* info = XRRGetMonitors(x, root, True, &count))
        {
            for (int i = 0; i < count; ++i)
                add(RECT{info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height},
                    info[i].primary != 0);
            XRRFreeMonitors(info);
        }
    }
    if (monitors.empty())
        add(RECT{0, 0, DisplayWidth(x, screen), DisplayHeight(x, screen)}, true);
    // The primary monitor first, as DISPLAY1; one of them is primary.
    std::stable_partition(monitors.begin(), monitors.end(), [](const MonitorDesc& m) { return m.primary; });
    monitors[0].primary = true;
    for (size_t i = 0; i < monitors.size(); ++i)
    {
        monitors[i].primary = i == 0;
        monitors[i].deviceName = u"\\\\.\\DISPLAY" + Utf8ToUtf16(std::to_string(i + 1));
    }
    monitorsKnown = true;
}

X11Display::Impl::Surface* X11Display::Impl::SurfaceOfWindow(Window w, SurfaceId& id)
{
    auto owner = byWindow.find(w);
    id = owner != byWindow.end() ? owner->second : 0;
    return id ? Find(id) : nullptr;
}

void X11Display::Impl::Handle(XEvent& ev, std::vector<RawEvent>& out)
{
    if ((own.active && HandleOwnDrag(ev)) || HandleDrag(ev) || HandleSelection(ev) || HandleInput(ev, out) ||
        HandleManaged(ev, out) || HandleSurface(ev, out))
        return;
    // The screen: its monitors, the work area and the DPI.
    if (haveRandr && ev.type == randrEvent + RRScreenChangeNotify)
    {
        XRRUpdateConfiguration(&ev);
        LoadMonitors();
        RawEvent e;
        e.type = RawEventType::ScreenChanged;
        out.push_back(e);
        return;
    }
    if (ev.type == PropertyNotify && ev.xproperty.window == root &&
        (ev.xproperty.atom == atoms[kNetWorkarea] || ev.xproperty.atom == atoms[kResourceManager]))
    {
        LoadMonitors();
        RawEvent e;
        e.type = RawEventType::ScreenChanged;
        e.time = GetTickCount();
        out.push_back(e);
    }
}

void X11Display::Impl::Deliver(const std::vector<RawEvent>& events)
{
    if (events.empty())
        return;
    std::function<void(const RawEvent&)> current;
    {
        std::lock_guard guard(sinkLock);
        current = sink;
    }
    if (current)
        for (const RawEvent& e : events)
            current(e);
}

// The reader thread: sleeps in poll until the server or a waker says something, then hands what
// came to the sink without holding the lock.
void X11Display::Impl::Read()
{
    const int fd = ConnectionNumber(x);
    while (!stopping.load())
    {
        // Any Xlib call of another thread (a request waiting for its reply, a flush) may read
        // events off the socket into Xlib's queue, where poll no longer sees them: events
        // already queued are taken without waiting, and the wait is cut short now and then so
        // that one queued meanwhile is never left behind.
        bool queued;
        {
            std::lock_guard guard(lock);
            queued = !lost.load() && XEventsQueued(x, QueuedAlready) > 0;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        if (!queued && poll(fds, 2, kQueueCheckMilliseconds) < 0)
            continue;
        if (fds[1].revents & POLLIN)
        {
            char drain[64];
            while (read(wakeRead, drain, sizeof drain) > 0)
            {
            }
        }
        if (stopping.load())
            return;
        std::vector<RawEvent> events;
        {
            // A loss found by another thread's request still ends with the DisplayLost event below.
            std::lock_guard guard(lock);
            while (!lost.load() && XPending(x) > 0)
            {
                XEvent ev;
                XNextEvent(x, &ev);
                Handle(ev, events);
            }
            events.insert(events.end(), this->queued.begin(), this->queued.end());
            this->queued.clear();
            // What the events asked of the server (pictures shown again, requests to the manager)
            // goes out now, not with the next call.
            if (!lost.load())
                XFlush(x);
        }
        Deliver(events);
        std::vector<std::function<void()>> calls;
        {
            std::lock_guard guard(lock);
            calls.swap(afterUnlock);
        }
        for (auto& call : calls)
            call();
        if (lost.load())
        {
            RawEvent e;
            e.type = RawEventType::DisplayLost;
            e.time = GetTickCount();
            Deliver({e});
            return;
        }
    }
}

X11Display::X11Display(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<X11Display> X11Display::Open(const char* name)
{
    XInitThreads();
    ::Display* x = XOpenDisplay(name);
    if (!x)
        return nullptr;
    auto impl = std::make_unique<Impl>();
    Impl& d = *impl;
    d.x = x;
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIoError);
    XSetIOErrorExitHandler(
        x, [](::Display*, void* self) { static_cast<Impl*>(self)->lost.store(true); }, &d);
    d.screen = DefaultScreen(x);
    d.root = RootWindow(x, d.screen);
    d.visual = DefaultVisual(x, d.screen);
    d.depth = DefaultDepth(x, d.screen);
    d.gc = DefaultGC(x, d.screen);
    XInternAtoms(x, const_cast<char**>(kAtomNames), kAtomCount, False, d.atoms);
    d.compositorSelection = XInternAtom(x, ("_NET_WM_CM_S" + std::to_string(d.screen)).c_str(), False);
    d.haveArgbVisual = XMatchVisualInfo(x, d.screen, 32, TrueColor, &d.argbVisual) != 0;
    int major, minor;
    Bool pixmaps;
    d.shmAvailable = XShmQueryVersion(x, &major, &minor, &pixmaps) != 0;
    int errorBase;
    d.haveRandr = XRRQueryExtension(x, &d.randrEvent, &errorBase) != 0;
    if (d.haveRandr)
        XRRSelectInput(x, d.root, RRScreenChangeNotifyMask);
    int opcode, xkbError, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (XkbQueryExtension(x, &opcode, &d.xkbEvent, &xkbError, &xkbMajor, &xkbMinor))
        XkbSelectEvents(x, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                        XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    else
        d.xkbEvent = -1;
    XSelectInput(x, d.root, PropertyChangeMask);
    XSetWindowAttributes clip{};
    clip.event_mask = PropertyChangeMask;
    d.clipWindow = XCreateWindow(x, d.root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                                 CWEventMask, &clip);
    if (!d.keyboard.Load(x))
        OutputDebugStringA("tvq display: the X server has no XKB keyboard; keys give no text\n");
    // Auto-repeat as Windows reports it: presses only, which the server gives with detectable repeat.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(x, True, &supported);
    d.LoadMonitors();
    d.cursor = d.SystemCursorOf(32512);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        XCloseDisplay(x);
        return nullptr;
    }
    d.wakeRead = pipeFds[0];
    d.wakeWrite = pipeFds[1];
    XFlush(x);
    Impl* raw = impl.get();
    raw->reader = std::thread([raw] { raw->Read(); });
    return std::unique_ptr<X11Display>(new X11Display(std::move(impl)));
}

X11Display::~X11Display()
{
    Impl& d = *impl_;
    d.stopping.store(true);
    d.Wake();
    if (d.reader.joinable())
        d.reader.join();
    {
        std::lock_guard guard(d.dropCallLock);
        d.dropWorkerStop = true;
        d.dropCallChanged.notify_all();
    }
    if (d.dropWorker.joinable())
        d.dropWorker.join();
    if (!d.lost.load())
    {
        for (auto& [id, s] : d.surfaces)
            d.DropWindow(*s);
        d.surfaces.clear();
        if (d.argbGc)
            XFreeGC(d.x, d.argbGc);
        XCloseDisplay(d.x);
    }
    // A lost connection is left as it is: Xlib has nothing sound to close then.
}

std::vector<MonitorDesc> X11Display::Monitors()
{
    Impl& d = *impl_;
    std::lock_guard guard(d.lock);
    return d.monitors;
}

void X11Display::SetEventSink(std::function<void(const RawEvent&)> sink)
{
    std::lock_guard guard(impl_->sinkLock);
    impl_->sink = std::move(sink);
}

unsigned X11Display::ErrorCount() { return g_errors.load(); }

bool X11Display::Lost() { return impl_->lost.load(); }
} // namespace tvq::display
