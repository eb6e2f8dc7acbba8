#include "platform/display/X11Display.h"

#include "platform/display/ScreenshotPng.h"
#include "platform/display/SurfaceOrder.h"
#include "platform/display/VirtualKeyboard.h"
#include "platform/display/X11Keyboard.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/FileInternal.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

// X.h names event types and a query class as macros that clash with the display's own names.
constexpr int kXExpose = Expose, kXFocusIn = FocusIn, kXFocusOut = FocusOut;
#undef Expose
#undef FocusIn
#undef FocusOut
#undef CursorShape

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace tvq::display
{
namespace
{
constexpr int kMaxWindowSide = 16384;
// Selection data above this goes in INCR pieces of kIncrChunk; what another client sends is
// refused past kMaxTransfer.
constexpr size_t kIncrThreshold = 256 * 1024;
constexpr size_t kIncrChunk = 64 * 1024;
constexpr size_t kMaxTransfer = 256u << 20;
// How long the reader sleeps at most before it looks into Xlib's event queue again.
constexpr int kQueueCheckMilliseconds = 100;
constexpr UINT kVkPacket = 0xE7;
// How long a new framed window waits at most for the manager to tell its frame, asking again
// after each kExtentsAskAgainMilliseconds, and the frame taken when it never says.
constexpr int kExtentsWaitMilliseconds = 1500;
constexpr int kExtentsAskAgainMilliseconds = 100;
constexpr RECT kUsualExtents{4, 24, 4, 4};
// After the program asked the manager for a state, this many reports of another state may still
// come from before the manager took the request; past them the manager's word holds.
constexpr int kStaleStateReports = 4;
// The places asked of the server, and the rectangles told to the window manager, that are kept
// until answered.
constexpr size_t kMaxTold = 16;

int Width(const RECT& r) { return std::clamp(static_cast<int>(r.right - r.left), 1, kMaxWindowSide); }
int Height(const RECT& r) { return std::clamp(static_cast<int>(r.bottom - r.top), 1, kMaxWindowSide); }

// The X error handler is one per process: the errors go to the debug output and a counter.
std::atomic<unsigned> g_errors{0};
std::atomic<bool> g_trapped{false}; // an error came while a request was being tried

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

const char* kAtomNames[] = {
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_PING", "_NET_WM_PID", "_NET_WM_NAME", "UTF8_STRING",
    "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_ICON", "_NET_WORKAREA",
    "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_SUPPORTING_WM_CHECK", "_NET_WM_WINDOW_OPACITY", "RESOURCE_MANAGER",
    "CLIPBOARD", "TARGETS", "TIMESTAMP", "INCR", "CLIPBOARD_MANAGER", "SAVE_TARGETS", "_TVQ_SELECTION", "ATOM",
    "MULTIPLE", "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop", "XdndFinished",
    "XdndSelection", "XdndTypeList", "XdndActionCopy", "XdndActionMove", "XdndActionLink", "_TVQ_DROP",
    "_NET_REQUEST_FRAME_EXTENTS", "_NET_ACTIVE_WINDOW",
    "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_HIDDEN", "WM_STATE",
};
enum AtomIndex
{
    kWmProtocols,
    kWmDeleteWindow,
    kNetWmPing,
    kNetWmPid,
    kNetWmName,
    kUtf8String,
    kNetWmState,
    kNetWmStateAbove,
    kNetWmStateFullscreen,
    kNetWmIcon,
    kNetWorkarea,
    kNetFrameExtents,
    kMotifWmHints,
    kNetWmWindowType,
    kNetWmWindowTypeNormal,
    kNetWmWindowTypePopupMenu,
    kNetSupportingWmCheck,
    kNetWmWindowOpacity,
    kResourceManager,
    kClipboard,
    kTargets,
    kTimestamp,
    kIncr,
    kClipboardManager,
    kSaveTargets,
    kTvqSelection,
    kAtom,
    kMultiple,
    kXdndAware,
    kXdndEnter,
    kXdndPosition,
    kXdndStatus,
    kXdndLeave,
    kXdndDrop,
    kXdndFinished,
    kXdndSelection,
    kXdndTypeList,
    kXdndActionCopy,
    kXdndActionMove,
    kXdndActionLink,
    kTvqDrop,
    kNetRequestFrameExtents,
    kNetActiveWindow,
    kNetWmStateMaximizedVert,
    kNetWmStateMaximizedHorz,
    kNetWmStateHidden,
    kWmState,
    kAtomCount
};

// The cursor names of the system cursors, the freedesktop name before the older one, and the
// core cursor of the same look where no theme has either.
struct SystemCursor
{
    UINT id;
    const char* names[2];
    unsigned shape;
};
constexpr SystemCursor kSystemCursors[] = {
    {32512, {"default", "left_ptr"}, XC_left_ptr},
    {32513, {"text", "xterm"}, XC_xterm},
    {32514, {"wait", "watch"}, XC_watch},
    {32515, {"crosshair", "cross"}, XC_crosshair},
    {32642, {"nwse-resize", "bottom_right_corner"}, XC_bottom_right_corner},
    {32643, {"nesw-resize", "bottom_left_corner"}, XC_bottom_left_corner},
    {32644, {"ew-resize", "sb_h_double_arrow"}, XC_sb_h_double_arrow},
    {32645, {"ns-resize", "sb_v_double_arrow"}, XC_sb_v_double_arrow},
    {32646, {"move", "fleur"}, XC_fleur},
    {32648, {"not-allowed", "crossed_circle"}, XC_X_cursor},
    {32649, {"pointer", "hand2"}, XC_hand2},
    {32650, {"progress", "left_ptr_watch"}, XC_watch},
};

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
} // namespace

struct X11Display::Impl
{
    struct Surface
    {
        SurfaceDesc desc;
        Window window = 0;
        bool argb = false;
        bool mapped = false;   // asked to be shown
        bool viewable = false; // the server mapped it
        int width = 0;
        int height = 0;
        XImage* image = nullptr;
        XShmSegmentInfo shm{};
        bool shmAttached = false;
        std::vector<std::uint32_t> memory; // the pixels when shared memory is refused
        std::uint32_t* pixels = nullptr;   // what the window shows, width * height
        Colormap colormap = 0;
        bool shaped = false;
        bool acceptsDrops = false;
        // Framed by the X window manager: the X window shows the surface within the extents.
        bool framed = false;
        RECT extents{};
        // The request that last placed the X window: a ConfigureNotify made before the server
        // took it reports a place already left behind.
        unsigned long configureSerial = 0;
        // The manager has taken the window: it was mapped since it was last shown.
        bool managed = false;
        // The manager's minimised or maximised state of a framed window, as last asked or told,
        // whether an answer to the last request is awaited and how many other reports may
        // still come before it.
        SurfaceState known = SurfaceState::Normal;
        bool statePending = false;
        int staleStateReports = 0;
        // The last state report made to the program and the last one its window took in: until
        // it has, the state the program gives is from before the report, and asks for nothing.
        unsigned stateReportMade = 0;
        unsigned stateReportTaken = 0;
        // The window's rectangle around its X window, and the X window, as the server last
        // reported them (screen coordinates).
        RECT placed{};
        RECT placedInner{};
        bool placedKnown = false;
        // Whether the manager has told the window's frame since the window was made.
        bool extentsTold = false;
        // The places asked for the X window that the server has not yet reported, oldest first.
        std::deque<RECT> asked;
        // The rectangles told to the window manager that it has not yet taken, oldest first.
        std::deque<RECT> told;
    };
    // The rectangle the window manager has, or will have once it took what it was told.
    static const RECT& Expected(const Surface& s) { return s.told.empty() ? s.desc.rect : s.told.back(); }
    // Tells the window manager that the display moved or sized the surface.
    static void TellMoved(Surface& s, SurfaceId id, const RECT& now, std::vector<RawEvent>& out)
    {
        if (std::memcmp(&now, &Expected(s), sizeof now) == 0)
            return;
        if (s.told.size() >= kMaxTold)
            s.told.pop_front();
        s.told.push_back(now);
        RawEvent e;
        e.type = RawEventType::SurfaceMoved;
        e.time = GetTickCount();
        e.surface = id;
        e.rect = now;
        out.push_back(e);
    }
    // The part of the surface's rectangle its X window covers.
    static RECT Inner(const Surface& s)
    {
        const RECT& r = s.desc.rect;
        return RECT{r.left + s.extents.left, r.top + s.extents.top, r.right - s.extents.right,
                    r.bottom - s.extents.bottom};
    }
    // The frame a new framed window gets, learnt once from a window that is never mapped.
    Window probe = 0;
    bool probeKnown = false;
    RECT probeExtents{};
    // Places the X window of a surface as its rectangle and extents say.
    void PlaceWindow(Surface& s)
    {
        const RECT inner = Inner(s);
        s.configureSerial = NextRequest(x);
        XMoveResizeWindow(x, s.window, inner.left, inner.top, Width(inner), Height(inner));
        Placed(s);
    }
    // Where the X window is asked to be, until the server reports where it went.
    static void Placed(Surface& s)
    {
        s.placed = s.desc.rect;
        s.placedInner = Inner(s);
        s.placedKnown = true;
        if (s.asked.size() >= kMaxTold)
            s.asked.pop_front();
        s.asked.push_back(s.placedInner);
    }
    std::condition_variable probeChanged;
    bool ReadExtents(Window w, RECT& out);
    void RequestExtents(Window w);
    // Events made outside the reader (by a call of the window manager), delivered by it.
    std::vector<RawEvent> queued;
    SurfaceState ReadManagerState(Surface& s);
    void AskState(Surface& s, SurfaceState want);
    void NoteManagerState(Surface& s, SurfaceId id, std::vector<RawEvent>& out);
    void SendState(Surface& s, bool on, Atom first, Atom second);

    ::Display* x = nullptr;
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 24;
    // One GC for the windows of each depth, held for the connection's life: after a lost
    // connection Xlib can free nothing.
    GC gc = nullptr;
    GC argbGc = nullptr;
    XVisualInfo argbVisual{};
    bool haveArgbVisual = false;
    bool shmAvailable = false;
    bool haveRandr = false;
    int randrEvent = 0;
    int xkbEvent = 0;
    Atom atoms[kAtomCount]{};
    Atom compositorSelection = 0;
    std::string programName = ProgramName();

    std::mutex lock; // guards the connection and everything below
    std::atomic<bool> lost{false};
    std::unordered_map<SurfaceId, std::unique_ptr<Surface>> surfaces;
    std::unordered_map<Window, SurfaceId> byWindow;
    std::vector<SurfaceId> order;
    SurfaceId nextId = 1;
    X11Keyboard keyboard;
    VirtualKeyboard packetKeyboard; // completes keys that no X key types
    std::vector<MonitorDesc> monitors;
    bool monitorsKnown = false;
    std::map<UINT, Cursor> systemCursors;
    Cursor cursor = 0;      // the cursor of every window
    Cursor ownCursor = 0;   // made from a picture (or the blank one); freed when replaced
    bool ownsCursor = false;

    // The clipboard: what the program owns, the pieces it still sends to readers of big
    // formats, and the one transfer from another owner that a thread waits for.
    Window clipWindow = 0;
    bool ownsClipboard = false;
    std::uint64_t clipSerial = 0;
    std::vector<ClipboardItem> clipItems;
    struct Outgoing
    {
        Window requestor;
        Atom property;
        Atom target;
        std::shared_ptr<const std::vector<std::uint8_t>> data;
        size_t offset;
    };
    std::vector<Outgoing> outgoing;
    struct Incoming
    {
        bool active = false;
        bool incr = false;
        bool done = false;
        bool failed = false;
        int format = 8;
        std::vector<std::uint8_t> data;
        unsigned progress = 0;
    } incoming;
    bool saveDone = false;
    std::condition_variable transferChanged;
    std::mutex transferLock; // one transfer at a time, taken before lock
    unsigned clipTimeout = 3000;

    // The one drag from another program over our windows. The handler's calls run in order on a
    // thread of their own, so that the reader stays free to bring the data they may read.
    std::shared_ptr<DropHandler> dropHandler;
    struct Drag
    {
        Window source = 0;
        Window target = 0;
        SurfaceId surface = 0;
        std::vector<std::string> formats;
        POINT pt{};
        DWORD allowed = 0;
        DWORD effect = 0;
        DWORD keys = 0;
        Time time = CurrentTime;
        unsigned serial = 0; // which drag: a new one at each enter
    } drag;
    // What ReadDropData reads from: the drag the handler is hearing of, until its last call ends.
    struct Readable
    {
        Window source = 0;
        Time time = CurrentTime;
        unsigned serial = 0;
    } readable;
    unsigned dragSerial = 0;
    unsigned stateReports = 0; // the state reports made, numbered
    struct LastEffect
    {
        unsigned serial = 0;
        DWORD effect = 0;
    } lastEffect; // the handler's answer to the last position
    std::mutex dropCallLock;
    std::condition_variable dropCallChanged;
    std::deque<std::function<void()>> dropCalls;
    bool dropWorkerStop = false;
    std::thread dropWorker;
    void QueueDropCall(std::function<void()> call)
    {
        std::lock_guard guard(dropCallLock);
        if (!dropWorker.joinable())
            dropWorker = std::thread([this] { RunDropCalls(); });
        dropCalls.push_back(std::move(call));
        dropCallChanged.notify_all();
    }
    void RunDropCalls()
    {
        std::unique_lock guard(dropCallLock);
        for (;;)
        {
            dropCallChanged.wait(guard, [&] { return dropWorkerStop || !dropCalls.empty(); });
            if (dropWorkerStop)
                return;
            auto call = std::move(dropCalls.front());
            dropCalls.pop_front();
            guard.unlock();
            call();
            guard.lock();
        }
    }
    DWORD KeysNow();
    std::vector<std::function<void()>> afterUnlock;
    // The program's own drag, as an XDND source.
    struct OwnDrag
    {
        bool active = false;
        bool dropped = false;
        bool done = false;
        DWORD allowed = 0;
        std::vector<ClipboardItem> items;
        Window over = 0; // the XDND-aware window under the pointer
        bool accepted = false;
        DWORD acceptedEffect = 0;
        bool escape = false;
        DWORD result = 0;
        std::function<void(const DragProgress&)> progress;
        POINT at{};           // where the pointer was at the last event of the drag
        bool overOwn = false; // over one of the program's own windows, which its caller follows
    } own;
    void TellProgress();
    void StartOwnDragAt();

    std::mutex sinkLock;
    std::function<void(const RawEvent&)> sink;

    int wakeRead = -1, wakeWrite = -1;
    std::atomic<bool> stopping{false};
    std::thread reader;

    ~Impl();

    // Locked X work of threads other than the reader: events that a round trip read into the
    // queue must not wait there for more data to come, so the reader is woken.
    void Wake()
    {
        const char one = 1;
        [[maybe_unused]] ssize_t n = write(wakeWrite, &one, 1);
    }
    void AfterCalls()
    {
        if (!lost.load() && XQLength(x) > 0)
            Wake();
    }

    Surface* Find(SurfaceId id)
    {
        auto it = surfaces.find(id);
        return it == surfaces.end() ? nullptr : it->second.get();
    }

    bool CompositorRunning() { return XGetSelectionOwner(x, compositorSelection) != None; }
    // Whether the window manager names the hint among those it supports (_NET_SUPPORTED).
    bool ManagerSupports(Atom hint)
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(x, root, XInternAtom(x, "_NET_SUPPORTED", False), 0, 4096, False, XA_ATOM, &type,
                               &format, &count, &after, &data) == Success &&
            data && format == 32)
        {
            const long* v = reinterpret_cast<const long*>(data);
            found = std::find(v, v + count, static_cast<long>(hint)) != v + count;
        }
        if (data)
            XFree(data);
        return found;
    }
    bool WindowManagerRunning()
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        bool found = XGetWindowProperty(x, root, atoms[kNetSupportingWmCheck], 0, 1, False, XA_WINDOW, &type, &format,
                                        &count, &after, &data) == Success &&
                     data && count == 1;
        if (data)
            XFree(data);
        return found;
    }

    void MakeWindow(SurfaceId id, Surface& s);
    void DropWindow(Surface& s);
    void MakeImage(Surface& s, int width, int height);
    void DropImage(Surface& s);
    void SetProperties(Surface& s, const SurfaceDesc* old);
    void SetState(Surface& s);
    void Show(Surface& s, bool visible);
    void Restack();
    void PutRect(Surface& s, const RECT& r);
    void Reshape(Surface& s);
    void PrepareLayered(Surface& s, const RECT& r);
    void LoadMonitors();
    Cursor SystemCursorOf(UINT id);
    void Handle(XEvent& ev, std::vector<RawEvent>& out);
    bool HandleSelection(XEvent& ev);
    bool HandleDrag(XEvent& ev);
    bool HandleOwnDrag(XEvent& ev);
    Window PeerTargetAt(int rx, int ry, bool& overOwn);
    void SendFromSource(Window to, Atom type, long l1, long l2, long l3, long l4);
    void SendXdnd(Window to, Window from, Atom type, long l1, long l2, long l3, long l4);
    DWORD EffectOfAction(Atom action) const;
    Atom ActionOfEffect(DWORD effect) const;
    void AnswerRequest(const XSelectionRequestEvent& req);
    // Whether the program still owns the clipboard, asked of the server: its SelectionClear
    // may still wait in the queue when another program has just taken it.
    bool StillOwnsClipboard()
    {
        if (ownsClipboard && !lost.load() && XGetSelectionOwner(x, atoms[kClipboard]) != clipWindow)
        {
            ownsClipboard = false;
            clipItems.clear();
            ++clipSerial;
        }
        return ownsClipboard;
    }
    void ReadIncoming(bool first);
    std::optional<std::vector<std::uint8_t>> Transfer(std::unique_lock<std::mutex>& guard, Atom selection,
                                                      Atom target, int* format, Time time = CurrentTime);
    void HandleKey(XEvent& ev, std::vector<RawEvent>& out);
    void Read();
    void Deliver(const std::vector<RawEvent>& events);
};

X11Display::Impl::~Impl()
{
    if (wakeRead >= 0)
        close(wakeRead);
    if (wakeWrite >= 0)
        close(wakeWrite);
}

void X11Display::Impl::MakeImage(Surface& s, int width, int height)
{
    DropImage(s);
    s.width = width;
    s.height = height;
    Visual* v = s.argb ? argbVisual.visual : visual;
    const int d = s.argb ? 32 : depth;
    if (shmAvailable)
    {
        s.image = XShmCreateImage(x, v, d, ZPixmap, nullptr, &s.shm, width, height);
        if (s.image && s.image->bits_per_pixel == 32 && s.image->bytes_per_line == width * 4)
        {
            s.shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(s.image->bytes_per_line) * height, IPC_CREAT | 0600);
            if (s.shm.shmid >= 0)
            {
                s.shm.shmaddr = static_cast<char*>(shmat(s.shm.shmid, nullptr, 0));
                if (s.shm.shmaddr != reinterpret_cast<char*>(-1))
                {
                    s.shm.readOnly = True;
                    g_trapped.store(false);
                    XShmAttach(x, &s.shm);
                    XSync(x, False);
                    // Removed now, so that the segment goes with the last detach, even after a crash.
                    shmctl(s.shm.shmid, IPC_RMID, nullptr);
                    if (!g_trapped.load())
                    {
                        s.shmAttached = true;
                        s.image->data = s.shm.shmaddr;
                        s.pixels = reinterpret_cast<std::uint32_t*>(s.shm.shmaddr);
                        std::memset(s.pixels, 0, static_cast<size_t>(width) * height * 4);
                        return;
                    }
                    shmdt(s.shm.shmaddr);
                }
                else
                    shmctl(s.shm.shmid, IPC_RMID, nullptr);
            }
        }
        if (s.image)
            XDestroyImage(s.image);
        s.image = nullptr;
        // A server that refuses one segment (a remote one) refuses them all.
        shmAvailable = false;
    }
    s.memory.assign(static_cast<size_t>(width) * height, 0);
    s.pixels = s.memory.data();
    s.image = XCreateImage(x, v, d, ZPixmap, 0, reinterpret_cast<char*>(s.pixels), width, height, 32, width * 4);
}

void X11Display::Impl::DropImage(Surface& s)
{
    if (s.image)
    {
        if (s.shmAttached)
        {
            if (!lost.load())
            {
                XShmDetach(x, &s.shm);
                XSync(x, False);
            }
            shmdt(s.shm.shmaddr);
        }
        s.image->data = nullptr; // the pixels are ours, not Xlib's
        XDestroyImage(s.image);
    }
    s.image = nullptr;
    s.shmAttached = false;
    s.memory.clear();
    s.pixels = nullptr;
}

void X11Display::Impl::MakeWindow(SurfaceId id, Surface& s)
{
    const SurfaceDesc& d = s.desc;
    s.argb = d.perPixelAlpha && haveArgbVisual && CompositorRunning();
    XSetWindowAttributes a{};
    unsigned long mask = CWBackPixmap | CWBorderPixel | CWEventMask | CWOverrideRedirect | CWBitGravity;
    a.background_pixmap = None;
    a.border_pixel = 0;
    a.bit_gravity = NorthWestGravity;
    a.override_redirect = d.kind == SurfaceKind::Transient ? True : False;
    a.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                   PointerMotionMask | EnterWindowMask | FocusChangeMask | StructureNotifyMask | PropertyChangeMask;
    Visual* v = visual;
    int windowDepth = depth;
    if (s.argb)
    {
        v = argbVisual.visual;
        windowDepth = 32;
        s.colormap = XCreateColormap(x, root, v, AllocNone);
        a.colormap = s.colormap;
        mask |= CWColormap;
    }
    if (cursor)
    {
        a.cursor = cursor;
        mask |= CWCursor;
    }
    s.framed = d.kind == SurfaceKind::Framed && WindowManagerRunning();
    s.extents = s.framed ? probeExtents : RECT{};
    s.extentsTold = false;
    const RECT inner = Inner(s);
    s.window = XCreateWindow(x, root, inner.left, inner.top, Width(inner), Height(inner), 0, windowDepth,
                             InputOutput, v, mask, &a);
    byWindow[s.window] = id;
    if (s.argb && !argbGc)
        argbGc = XCreateGC(x, s.window, 0, nullptr);
    Atom protocols[] = {atoms[kWmDeleteWindow], atoms[kNetWmPing]};
    XSetWMProtocols(x, s.window, protocols, 2);
    const long pid = getpid();
    XChangeProperty(x, s.window, atoms[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    XTextProperty machine{reinterpret_cast<unsigned char*>(host), XA_STRING, 8, std::strlen(host)};
    XSetWMClientMachine(x, s.window, &machine);
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = d.kind == SurfaceKind::Transient ? False : True;
    hints.initial_state = NormalState;
    XSetWMHints(x, s.window, &hints);
    XSizeHints size{};
    // Static gravity: positions name the X window's own corner, not the frame's.
    size.flags = USPosition | PPosition | USSize | PSize | PWinGravity;
    size.x = inner.left;
    size.y = inner.top;
    size.width = Width(inner);
    size.height = Height(inner);
    size.win_gravity = StaticGravity;
    XSetWMNormalHints(x, s.window, &size);
    if (s.framed)
        RequestExtents(s.window);
    const Atom type = atoms[d.kind == SurfaceKind::Transient ? kNetWmWindowTypePopupMenu : kNetWmWindowTypeNormal];
    XChangeProperty(x, s.window, atoms[kNetWmWindowType], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    if (d.kind == SurfaceKind::Popup)
    {
        // The Motif hints that window managers read for "no decorations".
        const long motif[5] = {2, 0, 0, 0, 0};
        XChangeProperty(x, s.window, atoms[kMotifWmHints], atoms[kMotifWmHints], 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(motif), 5);
    }
    SetProperties(s, nullptr);
    SetState(s);
    if (s.acceptsDrops)
    {
        const long version = 5;
        XChangeProperty(x, s.window, atoms[kXdndAware], XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
    }
    MakeImage(s, Width(d.rect), Height(d.rect));
}

void X11Display::Impl::DropWindow(Surface& s)
{
    DropImage(s);
    // After the connection is lost only what Xlib holds in this process is freed.
    if (s.window)
    {
        byWindow.erase(s.window);
        if (!lost.load())
            XDestroyWindow(x, s.window);
    }
    if (s.colormap && !lost.load())
        XFreeColormap(x, s.colormap);
    s.window = 0;
    s.colormap = 0;
    s.viewable = false;
    s.managed = false;
    s.placedKnown = false;
    s.asked.clear();
    s.told.clear();
    s.shaped = false;
}

void X11Display::Impl::SetProperties(Surface& s, const SurfaceDesc* old)
{
    const SurfaceDesc& d = s.desc;
    if (!old || old->title != d.title)
    {
        const std::string title = Utf16ToUtf8(d.title);
        XChangeProperty(x, s.window, atoms[kNetWmName], atoms[kUtf8String], 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
        XStoreName(x, s.window, title.c_str());
    }
    if (!old || old->className != d.className)
    {
        std::string name = programName, cls = Utf16ToUtf8(d.className);
        XClassHint hint{name.data(), cls.data()};
        XSetClassHint(x, s.window, &hint);
    }
    if (!old || old->owner != d.owner)
    {
        Surface* owner = Find(d.owner);
        if (owner && owner->window)
            XSetTransientForHint(x, s.window, owner->window);
        else if (old)
            XDeleteProperty(x, s.window, XA_WM_TRANSIENT_FOR);
    }
    if (s.argb && (!old || old->constantAlpha != d.constantAlpha))
    {
        const unsigned long opacity = static_cast<unsigned long>(d.constantAlpha) * 0x01010101UL;
        XChangeProperty(x, s.window, atoms[kNetWmWindowOpacity], XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&opacity), 1);
    }
}

void X11Display::Impl::SetState(Surface& s)
{
    const SurfaceDesc& d = s.desc;
    if (!s.managed)
    {
        // Before the window is mapped its state is a property; the window manager reads it at map.
        std::vector<Atom> state;
        if (d.topmost)
            state.push_back(atoms[kNetWmStateAbove]);
        if (d.fullScreen)
            state.push_back(atoms[kNetWmStateFullscreen]);
        if (s.framed && d.state == SurfaceState::Maximized)
        {
            state.push_back(atoms[kNetWmStateMaximizedVert]);
            state.push_back(atoms[kNetWmStateMaximizedHorz]);
        }
        XChangeProperty(x, s.window, atoms[kNetWmState], XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(state.data()), static_cast<int>(state.size()));
        return;
    }
    for (auto [on, atom] : {std::pair{d.topmost, atoms[kNetWmStateAbove]}, std::pair{d.fullScreen, atoms[kNetWmStateFullscreen]}})
        SendState(s, on, atom, 0);
}

void X11Display::Impl::SendState(Surface& s, bool on, Atom first, Atom second)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = s.window;
    ev.xclient.message_type = atoms[kNetWmState];
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = on ? 1 : 0;
    ev.xclient.data.l[1] = static_cast<long>(first);
    ev.xclient.data.l[2] = static_cast<long>(second);
    ev.xclient.data.l[3] = 1; // a request of the application
    XSendEvent(x, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

// The state the manager gives the window now, from its properties.
SurfaceState X11Display::Impl::ReadManagerState(Surface& s)
{
    bool hidden = false, vert = false, horz = false, iconic = false;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, s.window, atoms[kNetWmState], 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32)
    {
        const long* v = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i)
        {
            const Atom a = static_cast<Atom>(v[i]);
            hidden = hidden || a == atoms[kNetWmStateHidden];
            vert = vert || a == atoms[kNetWmStateMaximizedVert];
            horz = horz || a == atoms[kNetWmStateMaximizedHorz];
        }
    }
    if (data)
        XFree(data);
    data = nullptr;
    if (XGetWindowProperty(x, s.window, atoms[kWmState], 0, 2, False, atoms[kWmState], &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count >= 1)
        iconic = reinterpret_cast<const long*>(data)[0] == IconicState;
    if (data)
        XFree(data);
    return hidden || iconic ? SurfaceState::Minimized : vert && horz ? SurfaceState::Maximized : SurfaceState::Normal;
}

// Asks the manager for the state the program gave the window.
void X11Display::Impl::AskState(Surface& s, SurfaceState want)
{
    const SurfaceState from = s.known;
    s.known = want;
    s.statePending = true;
    s.staleStateReports = kStaleStateReports;
    if (want == SurfaceState::Minimized)
    {
        XIconifyWindow(x, s.window, screen);
        return;
    }
    // Mapping an iconic window asks the manager to show it again.
    if (from == SurfaceState::Minimized)
        XMapWindow(x, s.window);
    SendState(s, want == SurfaceState::Maximized, atoms[kNetWmStateMaximizedVert], atoms[kNetWmStateMaximizedHorz]);
}

// A report of the manager's state of a framed window: a change of its own becomes an event; the
// answer to a request of the program ends the wait for it.
void X11Display::Impl::NoteManagerState(Surface& s, SurfaceId id, std::vector<RawEvent>& out)
{
    if (!s.framed || !s.managed || !s.window)
        return;
    const SurfaceState now = ReadManagerState(s);
    if (s.statePending)
    {
        if (now == s.known)
        {
            s.statePending = false;
            return;
        }
        if (--s.staleStateReports > 0)
            return;
        s.statePending = false;
    }
    if (now == s.known)
        return;
    s.known = now;
    RawEvent e;
    e.type = RawEventType::StateChanged;
    e.time = GetTickCount();
    e.surface = id;
    e.state = now;
    e.stateReport = s.stateReportMade = ++stateReports;
    out.push_back(e);
}

void X11Display::Impl::Show(Surface& s, bool visible)
{
    if (visible == s.mapped)
        return;
    s.mapped = visible;
    if (visible)
    {
        if (s.framed && !s.managed)
        {
            // The manager reads the state at map: minimised through the hints, maximised as a
            // property.
            XWMHints hints{};
            hints.flags = InputHint | StateHint;
            hints.input = True;
            hints.initial_state = s.desc.state == SurfaceState::Minimized ? IconicState : NormalState;
            XSetWMHints(x, s.window, &hints);
            SetState(s);
            s.known = s.desc.state;
            s.statePending = false;
        }
        XMapWindow(x, s.window);
        PutRect(s, RECT{0, 0, s.width, s.height});
    }
    else
    {
        // Withdrawn, iconic or not: the manager lets it go and takes it anew at the next map.
        if (s.framed)
            XWithdrawWindow(x, s.window, screen);
        else
            XUnmapWindow(x, s.window);
        s.viewable = false;
        s.managed = false;
    }
}

void X11Display::Impl::Restack()
{
    // Top first, as XRestackWindows takes them.
    std::vector<Window> windows;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (Surface* s = Find(*it); s && s->window && s->mapped)
            windows.push_back(s->window);
    if (windows.size() > 1)
        XRestackWindows(x, windows.data(), static_cast<int>(windows.size()));
    else if (windows.size() == 1)
        XRaiseWindow(x, windows[0]);
}

void X11Display::Impl::PutRect(Surface& s, const RECT& r)
{
    // r is in surface coordinates; the X window starts at the frame's inner corner.
    const RECT shown{std::max<LONG>(r.left, s.extents.left), std::max<LONG>(r.top, s.extents.top),
                     std::min<LONG>(r.right, s.width - s.extents.right),
                     std::min<LONG>(r.bottom, s.height - s.extents.bottom)};
    if (!s.mapped || !s.image || !s.window || shown.right <= shown.left || shown.bottom <= shown.top)
        return;
    const int w = shown.right - shown.left, h = shown.bottom - shown.top;
    const int dx = shown.left - s.extents.left, dy = shown.top - s.extents.top;
    GC context = s.argb ? argbGc : gc;
    if (s.shmAttached)
        XShmPutImage(x, s.window, context, s.image, shown.left, shown.top, dx, dy, w, h, False);
    else
        XPutImage(x, s.window, context, s.image, shown.left, shown.top, dx, dy, w, h);
}

// Layered pixels as the window shows them: a constant alpha or a colour key of an ARGB window
// go into its pixels (the compositor blends them); without one the shape decides what shows.
void X11Display::Impl::PrepareLayered(Surface& s, const RECT& r)
{
    const SurfaceDesc& d = s.desc;
    if (!s.argb || !d.colorKeyed)
        return;
    const std::uint32_t key = (GetRValue(d.colorKey) << 16) | (GetGValue(d.colorKey) << 8) | GetBValue(d.colorKey);
    for (int y = r.top; y < r.bottom; ++y)
        for (int xx = r.left; xx < r.right; ++xx)
        {
            std::uint32_t& p = s.pixels[static_cast<size_t>(y) * s.width + xx];
            p = (p & 0xFFFFFF) == key ? 0 : (p | 0xFF000000u);
        }
}

// Without a compositor a layered window shows where its alpha is not zero (and its colour is
// not the key): the bounding shape, made of the runs of each row.
void X11Display::Impl::Reshape(Surface& s)
{
    const SurfaceDesc& d = s.desc;
    const bool layered = d.perPixelAlpha || d.colorKeyed;
    if (s.argb || (!layered && !s.shaped) || !s.pixels)
        return;
    if (!layered)
    {
        XShapeCombineMask(x, s.window, ShapeBounding, 0, 0, None, ShapeSet);
        s.shaped = false;
        return;
    }
    const std::uint32_t key = (GetRValue(d.colorKey) << 16) | (GetGValue(d.colorKey) << 8) | GetBValue(d.colorKey);
    std::vector<XRectangle> runs;
    for (int y = 0; y < s.height; ++y)
    {
        const std::uint32_t* row = s.pixels + static_cast<size_t>(y) * s.width;
        int start = -1;
        for (int xx = 0; xx <= s.width; ++xx)
        {
            bool shown = false;
            if (xx < s.width)
                shown = (!d.perPixelAlpha || (row[xx] >> 24) != 0) && (!d.colorKeyed || (row[xx] & 0xFFFFFF) != key);
            if (shown && start < 0)
                start = xx;
            else if (!shown && start >= 0)
            {
                runs.push_back(XRectangle{static_cast<short>(start), static_cast<short>(y),
                                          static_cast<unsigned short>(xx - start), 1});
                start = -1;
            }
        }
    }
    XShapeCombineRectangles(x, s.window, ShapeBounding, 0, 0, runs.data(), static_cast<int>(runs.size()), ShapeSet,
                            YXBanded);
    s.shaped = true;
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

Cursor X11Display::Impl::SystemCursorOf(UINT id)
{
    if (auto it = systemCursors.find(id); it != systemCursors.end())
        return it->second;
    const SystemCursor* found = &kSystemCursors[0];
    for (const SystemCursor& c : kSystemCursors)
        if (c.id == id)
            found = &c;
    Cursor made = 0;
    for (const char* name : found->names)
        if (!made)
            made = XcursorLibraryLoadCursor(x, name);
    if (!made)
        made = XCreateFontCursor(x, found->shape);
    systemCursors[id] = made;
    return made;
}

void X11Display::Impl::HandleKey(XEvent& ev, std::vector<RawEvent>& out)
{
    // The server's auto-repeat sends a release and a press at one time: Windows sends presses only.
    if (ev.type == KeyRelease && XEventsQueued(x, QueuedAfterReading) > 0)
    {
        XEvent next;
        XPeekEvent(x, &next);
        if (next.type == KeyPress && next.xkey.keycode == ev.xkey.keycode && next.xkey.time == ev.xkey.time)
            return;
    }
    RawEvent e;
    e.type = ev.type == KeyPress ? RawEventType::KeyDown : RawEventType::KeyUp;
    e.time = GetTickCount();
    e.pt = POINT{ev.xkey.x_root, ev.xkey.y_root};
    auto it = byWindow.find(ev.xkey.window);
    e.surface = it != byWindow.end() ? it->second : 0;
    keyboard.Translate(ev.xkey.keycode, ev.xkey.state, e);
    if (e.vk && e.surface)
        out.push_back(std::move(e));
}

void X11Display::Impl::Handle(XEvent& ev, std::vector<RawEvent>& out)
{
    if ((own.active && HandleOwnDrag(ev)) || HandleDrag(ev) || HandleSelection(ev))
        return;
    if (ev.type == xkbEvent)
    {
        const int kind = reinterpret_cast<XkbAnyEvent*>(&ev)->xkb_type;
        if (kind == XkbNewKeyboardNotify || kind == XkbMapNotify)
            keyboard.Load(x);
        return;
    }
    if (haveRandr && ev.type == randrEvent + RRScreenChangeNotify)
    {
        XRRUpdateConfiguration(&ev);
        LoadMonitors();
        RawEvent e;
        e.type = RawEventType::ScreenChanged;
        out.push_back(e);
        return;
    }
    auto owner = byWindow.find(ev.xany.window);
    const SurfaceId id = owner != byWindow.end() ? owner->second : 0;
    Surface* s = id ? Find(id) : nullptr;
    RawEvent e;
    e.time = GetTickCount();
    e.surface = id;
    switch (ev.type)
    {
    case KeyPress:
    case KeyRelease: HandleKey(ev, out); return;
    case ButtonPress:
    case ButtonRelease:
    {
        if (!s)
            return;
        e.pt = POINT{ev.xbutton.x_root, ev.xbutton.y_root};
        const bool press = ev.type == ButtonPress;
        const unsigned b = ev.xbutton.button;
        if (b >= 4 && b <= 7)
        {
            if (!press)
                return;
            e.type = b <= 5 ? RawEventType::Wheel : RawEventType::HWheel;
            e.wheelDelta = (b == 4 || b == 7) ? 120 : -120;
        }
        else
        {
            e.type = press ? RawEventType::ButtonDown : RawEventType::ButtonUp;
            static constexpr PointerButton kButtons[] = {PointerButton::Left, PointerButton::Left, PointerButton::Middle,
                                                         PointerButton::Right};
            if (b >= 1 && b <= 3)
                e.button = kButtons[b];
            else if (b == 8 || b == 9)
                e.button = b == 8 ? PointerButton::X1 : PointerButton::X2;
            else
                return;
        }
        out.push_back(e);
        return;
    }
    case MotionNotify:
    case EnterNotify:
        if (!s)
            return;
        e.type = RawEventType::PointerMove;
        e.pt = ev.type == MotionNotify ? POINT{ev.xmotion.x_root, ev.xmotion.y_root}
                                       : POINT{ev.xcrossing.x_root, ev.xcrossing.y_root};
        out.push_back(e);
        return;
    case kXExpose:
        if (!s)
            return;
        PutRect(*s, RECT{ev.xexpose.x + s->extents.left, ev.xexpose.y + s->extents.top,
                         ev.xexpose.x + s->extents.left + ev.xexpose.width,
                         ev.xexpose.y + s->extents.top + ev.xexpose.height});
        // A layered window's picture is the display's own, shown again from its copy; other
        // windows are drawn again by their program too.
        if (ev.xexpose.count == 0 && !s->desc.perPixelAlpha)
        {
            e.type = RawEventType::Expose;
            e.rect = RECT{0, 0, s->width, s->height};
            out.push_back(e);
        }
        return;
    case MapNotify:
        if (!s)
            return;
        s->viewable = true;
        s->managed = true;
        NoteManagerState(*s, id, out);
        // Without a window manager nobody else gives the focus.
        if (s->desc.kind != SurfaceKind::Transient && !WindowManagerRunning())
            XSetInputFocus(x, s->window, RevertToPointerRoot, CurrentTime);
        return;
    case UnmapNotify:
        if (s)
        {
            s->viewable = false;
            // Still meant to show: the manager iconified it.
            if (s->mapped)
                NoteManagerState(*s, id, out);
        }
        return;
    case DestroyNotify:
        // Destroyed by another client: the surface keeps its pixels but has no window now.
        if (s && s->window == ev.xdestroywindow.window)
        {
            byWindow.erase(s->window);
            s->window = 0;
            s->viewable = false;
        }
        return;
    case kXFocusIn:
    case kXFocusOut:
        if (!s || ev.xfocus.detail == NotifyPointer || ev.xfocus.detail == NotifyInferior)
            return;
        e.type = ev.type == kXFocusIn ? RawEventType::FocusIn : RawEventType::FocusOut;
        out.push_back(e);
        return;
    case ConfigureNotify:
        // The window manager moved or resized the window (a move of ours reports what we set).
        if (!s || s->desc.kind == SurfaceKind::Transient ||
            static_cast<long>(ev.xconfigure.serial - s->configureSerial) < 0)
            return;
        {
            int rx = ev.xconfigure.x, ry = ev.xconfigure.y;
            Window child;
            if (!ev.xconfigure.send_event)
                XTranslateCoordinates(x, s->window, root, 0, 0, &rx, &ry, &child);
            const RECT now{rx - s->extents.left, ry - s->extents.top,
                           rx + ev.xconfigure.width + s->extents.right, ry + ev.xconfigure.height + s->extents.bottom};
            const RECT inner{rx, ry, rx + ev.xconfigure.width, ry + ev.xconfigure.height};
            // The answer to a request that a later one replaced: the later answer follows.
            const auto answered = std::find_if(s->asked.begin(), s->asked.end(),
                                               [&](const RECT& r) { return std::memcmp(&r, &inner, sizeof r) == 0; });
            if (answered != s->asked.end())
            {
                const bool last = answered + 1 == s->asked.end();
                s->asked.erase(s->asked.begin(), answered + 1);
                if (!last)
                    return;
            }
            s->placed = now;
            s->placedInner = inner;
            s->placedKnown = true;
            // A change of state that comes with the move goes first, so that the window keeps the
            // rectangle it had before as its normal one.
            NoteManagerState(*s, id, out);
            // A minimised window's rectangle is the layer's own.
            if (s->framed && s->known == SurfaceState::Minimized)
                return;
            TellMoved(*s, id, now, out);
        }
        return;
    case ClientMessage:
        if (s && ev.xclient.message_type == atoms[kWmProtocols])
        {
            const Atom protocol = static_cast<Atom>(ev.xclient.data.l[0]);
            if (protocol == atoms[kWmDeleteWindow])
            {
                e.type = RawEventType::CloseRequest;
                out.push_back(e);
            }
            else if (protocol == atoms[kNetWmPing])
            {
                ev.xclient.window = root;
                XSendEvent(x, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
            }
        }
        return;
    case PropertyNotify:
        if (ev.xproperty.atom == atoms[kNetFrameExtents] && probe && ev.xproperty.window == probe)
        {
            probeKnown = ReadExtents(probe, probeExtents) || probeKnown;
            probeChanged.notify_all();
            return;
        }
        if (s && s->framed && ev.xproperty.atom == atoms[kNetFrameExtents])
        {
            RECT now{};
            if (!ReadExtents(s->window, now))
                return;
            // What the next framed window is expected to get, should the manager not have said:
            // the frame of a shown window in neither state of the manager's own.
            if (s->managed && s->mapped && s->known == SurfaceState::Normal && !s->desc.fullScreen)
            {
                probeExtents = now;
                probeKnown = true;
            }
            const bool first = !s->extentsTold;
            s->extentsTold = true;
            if (std::memcmp(&now, &s->extents, sizeof now) == 0)
                return;
            if ((first || !s->managed) && s->known == SurfaceState::Normal && !s->desc.fullScreen)
            {
                // The frame was guessed when the window was made: the rectangle the program
                // asked for holds, and the X window becomes what lies within the real frame.
                s->extents = now;
                PlaceWindow(*s);
                PutRect(*s, RECT{0, 0, s->width, s->height});
                e.type = RawEventType::SurfaceMoved;
                e.rect = s->desc.rect;
                out.push_back(e);
                return;
            }
            // The window manager's frame changed: the X window stays, the window's rectangle
            // around it follows. The manager may have placed the X window away from the rectangle.
            const RECT inner = s->placedKnown ? s->placedInner : Inner(*s);
            s->extents = now;
            s->placed = RECT{inner.left - now.left, inner.top - now.top, inner.right + now.right, inner.bottom + now.bottom};
            if (s->known != SurfaceState::Minimized)
                TellMoved(*s, id, s->placed, out);
            return;
        }
        if (s && s->framed && (ev.xproperty.atom == atoms[kNetWmState] || ev.xproperty.atom == atoms[kWmState]))
        {
            NoteManagerState(*s, id, out);
            return;
        }
        if (ev.xproperty.window == root &&
            (ev.xproperty.atom == atoms[kNetWorkarea] || ev.xproperty.atom == atoms[kResourceManager]))
        {
            LoadMonitors();
            e.type = RawEventType::ScreenChanged;
            e.surface = 0;
            out.push_back(e);
        }
        return;
    case MappingNotify:
        XRefreshKeyboardMapping(&ev.xmapping);
        return;
    default: return;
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

SurfaceId X11Display::CreateSurface(const SurfaceDesc& desc)
{
    Impl& d = *impl_;
    std::lock_guard guard(d.lock);
    const SurfaceId id = d.nextId++;
    auto surface = std::make_unique<Impl::Surface>();
    surface->desc = desc;
    if (surface->desc.insertAfter == kKeepZOrder)
        surface->desc.insertAfter = 0;
    Impl::Surface& s = *surface;
    d.surfaces.emplace(id, std::move(surface));
    PlaceInOrder(d.order, id, s.desc, [&d](SurfaceId other) { return d.Find(other)->desc.topmost; });
    if (d.lost.load())
        return id;
    d.MakeWindow(id, s);
    d.Show(s, desc.visible);
    d.Restack();
    XFlush(d.x);
    d.AfterCalls();
    return id;
}

void X11Display::UpdateSurface(SurfaceId id, const SurfaceDesc& desc)
{
    Impl& d = *impl_;
    std::lock_guard guard(d.lock);
    Impl::Surface* s = d.Find(id);
    if (!s)
        return;
    const SurfaceDesc old = s->desc;
    s->desc = desc;
    const bool placed = desc.insertAfter != kKeepZOrder || desc.topmost != old.topmost;
    const auto before = d.order;
    if (placed)
        PlaceInOrder(d.order, id, desc, [&d](SurfaceId other) { return d.Find(other)->desc.topmost; });
    if (d.lost.load() || !s->window)
        return;
    const bool wantsArgb = desc.perPixelAlpha && d.haveArgbVisual && d.CompositorRunning();
    if (wantsArgb != s->argb || (desc.kind == SurfaceKind::Transient) != (old.kind == SurfaceKind::Transient))
    {
        // The visual or override-redirect cannot change on a window: a new one takes its place.
        std::vector<std::uint32_t> keep(s->pixels, s->pixels + static_cast<size_t>(s->width) * s->height);
        const int w = s->width, h = s->height;
        const bool wasMapped = s->mapped;
        d.DropWindow(*s);
        s->mapped = false;
        d.MakeWindow(id, *s);
        for (int y = 0; y < std::min(h, s->height); ++y)
            std::memcpy(s->pixels + static_cast<size_t>(y) * s->width, keep.data() + static_cast<size_t>(y) * w,
                        static_cast<size_t>(std::min(w, s->width)) * 4);
        d.Reshape(*s);
        d.Show(*s, wasMapped && desc.visible);
    }
    else
    {
        d.SetProperties(*s, &old);
        if (old.topmost != desc.topmost || old.fullScreen != desc.fullScreen)
            d.SetState(*s);
    }
    // A framed window is minimised, maximised and restored by the manager, which places it then:
    // the rectangle of a minimised window is the layer's own, and a maximised one and one restored
    // from it take the manager's. A state the program gives again before it took in the manager's
    // last report is not a request: asking for it would undo the manager's change.
    if (s->framed && s->managed && desc.state != s->known &&
        (desc.state != old.state || s->stateReportTaken == s->stateReportMade))
        d.AskState(*s, desc.state);
    const bool managerPlaces =
        s->framed && (desc.state != SurfaceState::Normal || old.state == SurfaceState::Maximized);
    // A rectangle the display told the window manager comes back: the window is there already
    // (or a later report follows). Any other is the program's own, which the display carries out.
    bool follows = false;
    for (auto it = s->told.begin(); it != s->told.end(); ++it)
        if (std::memcmp(&*it, &desc.rect, sizeof(RECT)) == 0)
        {
            s->told.erase(s->told.begin(), it + 1);
            follows = true;
            break;
        }
    // A report it took late, after the window had moved on: the window goes where the server
    // last said it is.
    if (follows && s->told.empty() && s->placedKnown && s->known != SurfaceState::Minimized &&
        std::memcmp(&s->placed, &desc.rect, sizeof(RECT)) != 0)
    {
        Impl::TellMoved(*s, id, s->placed, d.queued);
        d.Wake();
    }
    if (s->framed && desc.state == SurfaceState::Maximized && s->known == desc.state && !s->statePending &&
        s->placedKnown)
    {
        // Already maximised by the manager: the window takes the manager's rectangle.
        Impl::TellMoved(*s, id, s->placed, d.queued);
        if (!d.queued.empty())
            d.Wake();
    }
    const int width = Width(desc.rect), height = Height(desc.rect);
    if (width != s->width || height != s->height)
    {
        // The pixels stay where they still fit; new parts are black (transparent when layered).
        std::vector<std::uint32_t> keep(s->pixels, s->pixels + static_cast<size_t>(s->width) * s->height);
        const int w = s->width, h = s->height;
        d.MakeImage(*s, width, height);
        for (int y = 0; y < std::min(h, height); ++y)
            std::memcpy(s->pixels + static_cast<size_t>(y) * width, keep.data() + static_cast<size_t>(y) * w,
                        static_cast<size_t>(std::min(w, width)) * 4);
        if (!managerPlaces && !follows)
            d.PlaceWindow(*s);
        d.Reshape(*s);
    }
    else if (!managerPlaces && !follows && (desc.rect.left != old.rect.left || desc.rect.top != old.rect.top))
    {
        const RECT inner = Impl::Inner(*s);
        s->configureSerial = NextRequest(d.x);
        XMoveWindow(d.x, s->window, inner.left, inner.top);
        Impl::Placed(*s);
    }
    if (old.perPixelAlpha != desc.perPixelAlpha || old.colorKeyed != desc.colorKeyed || old.colorKey != desc.colorKey)
    {
        d.PrepareLayered(*s, RECT{0, 0, s->width, s->height});
        d.Reshape(*s);
        d.PutRect(*s, RECT{0, 0, s->width, s->height});
    }
    d.Show(*s, desc.visible);
    if (d.order != before || old.visible != desc.visible)
        d.Restack();
    XFlush(d.x);
    d.AfterCalls();
}

void X11Display::DestroySurface(SurfaceId id)
{
    Impl& d = *impl_;
    std::lock_guard guard(d.lock);
    auto it = d.surfaces.find(id);
    if (it == d.surfaces.end())
        return;
    d.DropWindow(*it->second);
    if (!d.lost.load())
    {
        XFlush(d.x);
        d.AfterCalls();
    }
    d.order.erase(std::remove(d.order.begin(), d.order.end(), id), d.order.end());
    d.surfaces.erase(it);
}

void X11Display::Present(SurfaceId id, const std::uint32_t* pixels, int width, int height, int strideBytes,
                         const RECT* rects, size_t rectCount)
{
    Impl& d = *impl_;
    std::lock_guard guard(d.lock);
    Impl::Surface* s = d.Find(id);
    if (!s || !pixels || !rects || !s->pixels)
        return;
    const RECT bounds{0, 0, std::min(width, s->width), std::min(height, s->height)};
    std::vector<RECT> parts;
    for (size_t i = 0; i < rectCount; ++i)
    {
        RECT r{std::max(rects[i].left, bounds.left), std::max(rects[i].top, bounds.top),
               std::min(rects[i].right, bounds.right), std::min(rects[i].bottom, bounds.bottom)};
        if (r.right <= r.left || r.bottom <= r.top)
            continue;
        for (int y = r.top; y < r.bottom; ++y)
            std::memcpy(s->pixels + static_cast<size_t>(y) * s->width + r.left,
                        reinterpret_cast<const std::uint8_t*>(pixels) + static_cast<size_t>(y) * strideBytes +
                            static_cast<size_t>(r.left) * 4,
                        static_cast<size_t>(r.right - r.left) * 4);
        d.PrepareLayered(*s, r);
        parts.push_back(r);
    }
    if (parts.empty() || d.lost.load() || !s->window)
        return;
    d.Reshape(*s);
    for (const RECT& r : parts)
        d.PutRect(*s, r);
    // The server has read the shared pixels when this returns, so the next present may write them.
    XSync(d.x, False);
    d.AfterCalls();
}

bool X11Display::ReadScreen(const RECT& rect, std::uint32_t* out, int strideBytes)
{
    Impl& d = *impl_;
    std::lock_guard guard(d.lock);
    if (d.lost.load())
        return false;
    const int sw = DisplayWidth(d.x, d.screen), sh = DisplayHeight(d.x, d.screen);
    const RECT part{std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0), std::min<LONG>(rect.right, sw),
                    std::min<LONG>(rect.bottom, sh)};
    if (part.right <= part.left || part.bottom <= part.top)
        return false;
    XImage* image = XGetImage(d.x, d.root, part.left, part.top, part.right - part.left, part.bottom - part.top,
                              AllPlanes, ZPixmap);
    d.AfterCalls();
    if (!image)
        return false;
    for (int y = part.top; y < part.bottom; ++y)
    {
        auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(out) +
                                                     static_cast<size_t>(y - rect.top) * strideBytes) +
                    (part.left - rect.left);
        for (int xx = part.left; xx < part.right; ++xx)
            row[xx - part.left] = static_cast<std::uint32_t>(XGetPixel(image, xx - part.left, y - part.top)) & 0xFFFFFF;
    }
    XDestroyImage(image);
    return true;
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

void X11Display::InjectInput(const RawEvent& injected)
{
    Impl& d = *impl_;
    RawEvent event = injected;
    bool direct = false;
    {
        std::lock_guard guard(d.lock);
        if (d.lost.load())
            return;
        const int sw = DisplayWidth(d.x, d.screen), sh = DisplayHeight(d.x, d.screen);
        unsigned keycode = 0;
        switch (event.type)
        {
        case RawEventType::PointerMove:
            XTestFakeMotionEvent(d.x, d.screen, std::clamp<int>(event.pt.x, 0, sw - 1),
                                 std::clamp<int>(event.pt.y, 0, sh - 1), CurrentTime);
            break;
        case RawEventType::ButtonDown:
        case RawEventType::ButtonUp:
        {
            static constexpr unsigned kNumbers[] = {1, 3, 2, 8, 9}; // Left, Right, Middle, X1, X2
            XTestFakeButtonEvent(d.x, kNumbers[static_cast<int>(event.button)], event.type == RawEventType::ButtonDown,
                                 CurrentTime);
            break;
        }
        case RawEventType::Wheel:
        case RawEventType::HWheel:
        {
            // One button click per notch; a part of a notch still turns the wheel once.
            const bool vertical = event.type == RawEventType::Wheel;
            const unsigned button = vertical ? (event.wheelDelta > 0 ? 4 : 5) : (event.wheelDelta > 0 ? 7 : 6);
            const int notches = std::max(1, std::abs(event.wheelDelta) / 120);
            for (int i = 0; i < notches && event.wheelDelta != 0; ++i)
            {
                XTestFakeButtonEvent(d.x, button, True, CurrentTime);
                XTestFakeButtonEvent(d.x, button, False, CurrentTime);
            }
            break;
        }
        case RawEventType::KeyDown:
        case RawEventType::KeyUp:
            if ((event.vk & 0xFF) != kVkPacket)
                keycode = d.keyboard.KeycodeFor(event.vk & 0xFF, event.scanCode, event.extendedKey);
            if (keycode)
            {
                XTestFakeKeyEvent(d.x, keycode, event.type == RawEventType::KeyDown, CurrentTime);
                break;
            }
            // A character without a key (or a key the keymap lacks) comes straight to the sink, as
            // no X key can type it.
            if (event.time == 0)
                event.time = GetTickCount();
            Window focus;
            int revert;
            XGetInputFocus(d.x, &focus, &revert);
            if (auto it = d.byWindow.find(focus); it != d.byWindow.end())
                event.surface = it->second;
            d.packetKeyboard.Complete(event);
            direct = true;
            break;
        default: return;
        }
        // The server has made the events when this returns; the reader delivers them.
        XSync(d.x, False);
        d.Wake();
    }
    if (direct)
        d.Deliver({event});
}

POINT X11Display::PointerPosition()
{
    Impl& d = *impl_;
    std::lock_guard guard(d.lock);
    if (d.lost.load())
        return POINT{};
    Window rootReturn, child;
    int rx = 0, ry = 0, wx, wy;
    unsigned mask;
    XQueryPointer(d.x, d.root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
    d.AfterCalls();
    return POINT{rx, ry};
}

void X11Display::WarpPointer(POINT pt)
{
    Impl& d = *impl_;
    std::lock_guard guard(d.lock);
    if (d.lost.load())
        return;
    const int sw = DisplayWidth(d.x, d.screen), sh = DisplayHeight(d.x, d.screen);
    XWarpPointer(d.x, None, d.root, 0, 0, 0, 0, std::clamp<int>(pt.x, 0, sw - 1), std::clamp<int>(pt.y, 0, sh - 1));
    XFlush(d.x);
}

void X11Display::SetCursor(const CursorShape& shape)
{
    Impl& d = *impl_;
    std::lock_guard guard(d.lock);
    if (d.lost.load())
        return;
    Cursor next = 0;
    bool own = false;
    if (shape.hidden || (!shape.pixels.empty() && shape.width > 0 && shape.height > 0 &&
                         shape.pixels.size() >= static_cast<size_t>(shape.width) * shape.height))
    {
        // A picture cursor (Xcursor takes premultiplied ARGB as the shape carries it); the hidden
        // pointer is a picture of one transparent pixel.
        const int w = shape.hidden ? 1 : std::min(shape.width, 256), h = shape.hidden ? 1 : std::min(shape.height, 256);
        if (XcursorImage* image = XcursorImageCreate(w, h))
        {
            image->xhot = shape.hidden ? 0 : std::clamp<int>(shape.hotSpot.x, 0, w - 1);
            image->yhot = shape.hidden ? 0 : std::clamp<int>(shape.hotSpot.y, 0, h - 1);
            for (int y = 0; y < h; ++y)
                for (int xx = 0; xx < w; ++xx)
                    image->pixels[y * w + xx] = shape.hidden ? 0 : shape.pixels[static_cast<size_t>(y) * shape.width + xx];
            next = XcursorImageLoadCursor(d.x, image);
            XcursorImageDestroy(image);
            own = next != 0;
        }
    }
    if (!next)
        next = d.SystemCursorOf(shape.systemId ? shape.systemId : 32512);
    if (next == d.cursor)
        return;
    for (auto& [id, s] : d.surfaces)
        if (s->window)
            XDefineCursor(d.x, s->window, next);
    if (d.ownsCursor && d.ownCursor)
        XFreeCursor(d.x, d.ownCursor);
    d.cursor = next;
    d.ownCursor = own ? next : 0;
    d.ownsCursor = own;
    XFlush(d.x);
}

// The selection side of the clipboard, run by the reader: requests for what the program owns
// (INCR pieces for big formats), the loss of ownership, and the answers of other owners.
bool X11Display::Impl::HandleSelection(XEvent& ev)
{
    switch (ev.type)
    {
    case SelectionRequest:
        AnswerRequest(ev.xselectionrequest);
        return true;
    case SelectionClear:
        if (ev.xselectionclear.selection == atoms[kClipboard] && ev.xselectionclear.window == clipWindow)
        {
            ownsClipboard = false;
            clipItems.clear();
            ++clipSerial;
        }
        return true;
    case SelectionNotify:
        if (ev.xselection.requestor != clipWindow)
            return true;
        if (ev.xselection.selection == atoms[kClipboardManager])
        {
            saveDone = true;
            transferChanged.notify_all();
            return true;
        }
        if (!incoming.active || incoming.done)
            return true;
        if (ev.xselection.property == None)
        {
            incoming.failed = incoming.done = true;
            transferChanged.notify_all();
            return true;
        }
        ReadIncoming(true);
        return true;
    case PropertyNotify:
        if (ev.xproperty.window == clipWindow)
        {
            if (ev.xproperty.atom == atoms[kTvqSelection] && ev.xproperty.state == PropertyNewValue && incoming.active &&
                incoming.incr && !incoming.done)
                ReadIncoming(false);
            return true;
        }
        for (auto it = outgoing.begin(); it != outgoing.end(); ++it)
            if (it->requestor == ev.xproperty.window && it->property == ev.xproperty.atom &&
                ev.xproperty.state == PropertyDelete)
            {
                // The reader took the last piece: the next one, and an empty one at the end.
                const size_t n = std::min(kIncrChunk, it->data->size() - it->offset);
                XChangeProperty(x, it->requestor, it->property, it->target, 8, PropModeReplace,
                                it->data->data() + it->offset, static_cast<int>(n));
                it->offset += n;
                if (n == 0)
                {
                    XSelectInput(x, it->requestor, NoEventMask);
                    outgoing.erase(it);
                }
                XFlush(x);
                return true;
            }
        return false;
    case DestroyNotify:
        // A reader that went away in the middle of a transfer.
        std::erase_if(outgoing, [&](const Outgoing& o) { return o.requestor == ev.xdestroywindow.window; });
        return false;
    default: return false;
    }
}

void X11Display::Impl::AnswerRequest(const XSelectionRequestEvent& req)
{
    XSelectionEvent answer{};
    answer.type = SelectionNotify;
    answer.display = x;
    answer.requestor = req.requestor;
    answer.selection = req.selection;
    answer.target = req.target;
    answer.time = req.time;
    answer.property = None;
    const Atom property = req.property != None ? req.property : req.target;
    const bool drop = req.selection == atoms[kXdndSelection] && own.active && req.owner == clipWindow;
    if ((req.selection == atoms[kClipboard] && ownsClipboard && req.owner == clipWindow) || drop)
    {
        const std::vector<ClipboardItem>& offered = drop ? own.items : clipItems;
        if (req.target == atoms[kTargets])
        {
            std::vector<Atom> targets{atoms[kTargets], atoms[kTimestamp]};
            for (const ClipboardItem& item : offered)
                targets.push_back(XInternAtom(x, item.format.c_str(), False));
            XChangeProperty(x, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets.data()), static_cast<int>(targets.size()));
            answer.property = property;
        }
        else if (req.target == atoms[kTimestamp])
        {
            const long now = CurrentTime;
            XChangeProperty(x, req.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&now), 1);
            answer.property = property;
        }
        else
        {
            char* name = XGetAtomName(x, req.target);
            for (const ClipboardItem& item : offered)
                if (name && item.format == name)
                {
                    if (item.data.size() > kIncrThreshold)
                    {
                        const long size = static_cast<long>(item.data.size());
                        XSelectInput(x, req.requestor, PropertyChangeMask | StructureNotifyMask);
                        XChangeProperty(x, req.requestor, property, atoms[kIncr], 32, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(&size), 1);
                        outgoing.push_back(Outgoing{req.requestor, property, req.target,
                                                    std::make_shared<const std::vector<std::uint8_t>>(item.data), 0});
                    }
                    else
                        XChangeProperty(x, req.requestor, property, req.target, 8, PropModeReplace, item.data.data(),
                                        static_cast<int>(item.data.size()));
                    answer.property = property;
                    break;
                }
            if (name)
                XFree(name);
        }
    }
    XSendEvent(x, req.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
    XFlush(x);
}

// Takes the selection property of the clip window: the whole answer, or the start of an INCR
// transfer, or its next piece (an empty piece ends it).
void X11Display::Impl::ReadIncoming(bool first)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, clipWindow, atoms[kTvqSelection], 0, static_cast<long>(kMaxTransfer / 4), True,
                           AnyPropertyType, &type, &format, &count, &after, &data) != Success)
    {
        incoming.failed = incoming.done = true;
        transferChanged.notify_all();
        return;
    }
    ++incoming.progress;
    if (first && type == atoms[kIncr])
        incoming.incr = true; // the pieces come as new values of the property
    else
    {
        // Xlib hands 32-bit items as longs.
        const size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
        const size_t bytes = count * unit;
        if (incoming.data.size() + bytes > kMaxTransfer || after > 0)
            incoming.failed = incoming.done = true;
        else if (data)
            incoming.data.insert(incoming.data.end(), data, data + bytes);
        incoming.format = format ? format : incoming.format;
        if (!incoming.incr || bytes == 0)
            incoming.done = true;
    }
    if (data)
        XFree(data);
    transferChanged.notify_all();
}

// Asks the owner of a selection for a target and waits for the answer, as long as it keeps
// coming within the time-out.
std::optional<std::vector<std::uint8_t>> X11Display::Impl::Transfer(std::unique_lock<std::mutex>& guard,
                                                                    Atom selection, Atom target, int* format,
                                                                    Time time)
{
    incoming = Incoming{};
    incoming.active = true;
    XDeleteProperty(x, clipWindow, atoms[kTvqSelection]);
    XConvertSelection(x, selection, target, atoms[kTvqSelection], clipWindow, time);
    XFlush(x);
    AfterCalls();
    unsigned seen = 0;
    while (!incoming.done && !lost.load())
    {
        seen = incoming.progress;
        if (!transferChanged.wait_for(guard, std::chrono::milliseconds(clipTimeout),
                                      [&] { return incoming.done || incoming.progress != seen || lost.load(); }))
            break;
    }
    const bool ok = incoming.done && !incoming.failed;
    if (!ok && !incoming.done)
        OutputDebugStringA("tvq display: the clipboard's owner did not answer in time\n");
    incoming.active = false;
    if (format)
        *format = incoming.format;
    if (!ok)
        return std::nullopt;
    return std::move(incoming.data);
}

void X11Display::SetClipboard(std::vector<ClipboardItem> items)
{
    Impl& d = *impl_;
    std::lock_guard guard(d.lock);
    d.clipItems = std::move(items);
    d.ownsClipboard = true;
    ++d.clipSerial;
    if (d.lost.load())
        return;
    XSetSelectionOwner(d.x, d.atoms[kClipboard], d.clipWindow, CurrentTime);
    // Asked back, as the conventions want: the server may have refused, and once this returns
    // a program taking the clipboard later is sure to come after us.
    d.ownsClipboard = XGetSelectionOwner(d.x, d.atoms[kClipboard]) == d.clipWindow;
    d.AfterCalls();
}

std::vector<std::string> X11Display::ClipboardFormats()
{
    Impl& d = *impl_;
    std::lock_guard transfer(d.transferLock);
    std::unique_lock guard(d.lock);
    std::vector<std::string> names;
    if (d.StillOwnsClipboard() || d.lost.load())
    {
        for (const ClipboardItem& item : d.clipItems)
            names.push_back(item.format);
        return names;
    }
    if (XGetSelectionOwner(d.x, d.atoms[kClipboard]) == None)
        return names;
    int format = 0;
    auto data = d.Transfer(guard, d.atoms[kClipboard], d.atoms[kTargets], &format);
    if (!data || format != 32)
        return names;
    std::vector<Atom> atoms(data->size() / sizeof(long));
    std::memcpy(atoms.data(), data->data(), atoms.size() * sizeof(long));
    for (Atom a : atoms)
    {
        if (a == d.atoms[kTargets] || a == d.atoms[kTimestamp] || a == d.atoms[kMultiple] ||
            a == d.atoms[kSaveTargets] || a == None)
            continue;
        if (char* name = XGetAtomName(d.x, a))
        {
            names.emplace_back(name);
            XFree(name);
        }
    }
    d.AfterCalls();
    return names;
}

std::optional<std::vector<std::uint8_t>> X11Display::ReadClipboard(const std::string& format)
{
    Impl& d = *impl_;
    std::lock_guard transfer(d.transferLock);
    std::unique_lock guard(d.lock);
    if (d.StillOwnsClipboard() || d.lost.load())
    {
        for (const ClipboardItem& item : d.clipItems)
            if (item.format == format)
                return item.data;
        return std::nullopt;
    }
    if (format.empty() || XGetSelectionOwner(d.x, d.atoms[kClipboard]) == None)
        return std::nullopt;
    return d.Transfer(guard, d.atoms[kClipboard], XInternAtom(d.x, format.c_str(), False), nullptr);
}

bool X11Display::KeepClipboard()
{
    Impl& d = *impl_;
    std::lock_guard transfer(d.transferLock);
    std::unique_lock guard(d.lock);
    if (d.lost.load() || !d.StillOwnsClipboard() || d.clipItems.empty() ||
        XGetSelectionOwner(d.x, d.atoms[kClipboardManager]) == None)
        return false;
    // The manager asks for our targets (the reader answers them) and then answers this request.
    d.saveDone = false;
    XConvertSelection(d.x, d.atoms[kClipboardManager], d.atoms[kSaveTargets], d.atoms[kTvqSelection], d.clipWindow,
                      CurrentTime);
    XFlush(d.x);
    d.AfterCalls();
    return d.transferChanged.wait_for(guard, std::chrono::milliseconds(d.clipTimeout),
                                      [&] { return d.saveDone || d.lost.load(); }) &&
           d.saveDone;
}

std::uint64_t X11Display::ClipboardSerial()
{
    std::lock_guard guard(impl_->lock);
    impl_->StillOwnsClipboard();
    impl_->AfterCalls();
    return impl_->clipSerial;
}

void X11Display::SetClipboardTimeout(unsigned milliseconds)
{
    std::lock_guard guard(impl_->lock);
    impl_->clipTimeout = milliseconds;
}

void X11Display::Impl::SendXdnd(Window to, Window from, Atom type, long l1, long l2, long l3, long l4)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = to;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(from);
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    XSendEvent(x, to, False, NoEventMask, &ev);
    XFlush(x);
}

DWORD X11Display::Impl::EffectOfAction(Atom action) const
{
    if (action == atoms[kXdndActionMove])
        return 2;
    if (action == atoms[kXdndActionLink])
        return 4;
    return 1; // copy, and what a source offers besides (ask, private)
}

Atom X11Display::Impl::ActionOfEffect(DWORD effect) const
{
    return effect & 1 ? atoms[kXdndActionCopy] : effect & 2 ? atoms[kXdndActionMove] : effect & 4 ? atoms[kXdndActionLink] : None;
}

// The buttons and keys held now, as MK_ bits (Alt as 0x20).
DWORD X11Display::Impl::KeysNow()
{
    Window rootReturn, child;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    if (!XQueryPointer(x, root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask))
        return 0;
    DWORD keys = 0;
    if (mask & Button1Mask)
        keys |= 0x01;
    if (mask & Button3Mask)
        keys |= 0x02;
    if (mask & ShiftMask)
        keys |= 0x04;
    if (mask & ControlMask)
        keys |= 0x08;
    if (mask & Button2Mask)
        keys |= 0x10;
    if (mask & Mod1Mask)
        keys |= 0x20;
    return keys;
}

// XDND as a target: enter, position, leave and drop from another program's drag over a window
// that accepts drops; the handler's answers go back as status and finished messages. A source
// whose window goes away counts as having left.
bool X11Display::Impl::HandleDrag(XEvent& ev)
{
    auto leave = [&]
    {
        const SurfaceId surface = drag.surface;
        const unsigned serial = drag.serial;
        auto handler = dropHandler;
        drag = Drag{};
        QueueDropCall(
            [this, surface, serial, handler]
            {
                if (handler)
                    handler->DragLeave(surface);
                std::lock_guard guard(lock);
                if (readable.serial == serial)
                    readable = Readable{};
            });
    };
    if (ev.type == DestroyNotify && drag.source && ev.xdestroywindow.window == drag.source)
    {
        leave();
        return false; // others may follow the same window
    }
    if (ev.type != ClientMessage)
        return false;
    const Atom type = ev.xclient.message_type;
    const long* l = ev.xclient.data.l;
    auto it = byWindow.find(ev.xclient.window);
    Surface* s = it != byWindow.end() ? Find(it->second) : nullptr;
    if (type == atoms[kXdndEnter])
    {
        if (!s || !s->acceptsDrops)
            return true;
        if (drag.source)
            leave(); // a new drag without the old one's leave
        drag = Drag{};
        drag.source = static_cast<Window>(l[0]);
        drag.target = ev.xclient.window;
        drag.surface = it->second;
        drag.serial = ++dragSerial;
        readable = Readable{drag.source, CurrentTime, drag.serial};
        if (drag.source != clipWindow && !byWindow.count(drag.source))
            XSelectInput(x, drag.source, StructureNotifyMask);
        std::vector<Atom> types;
        if (l[1] & 1)
        {
            Atom actual;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(x, drag.source, atoms[kXdndTypeList], 0, 1024, False, XA_ATOM, &actual, &format,
                                   &count, &after, &data) == Success &&
                data && format == 32)
                types.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
            if (data)
                XFree(data);
        }
        else
            for (int i = 2; i <= 4; ++i)
                if (l[i])
                    types.push_back(static_cast<Atom>(l[i]));
        for (Atom a : types)
            if (char* name = a != None ? XGetAtomName(x, a) : nullptr)
            {
                drag.formats.emplace_back(name);
                XFree(name);
            }
        return true;
    }
    if (type == atoms[kXdndPosition])
    {
        if (!drag.source || static_cast<Window>(l[0]) != drag.source)
            return true;
        drag.pt = POINT{static_cast<LONG>((l[2] >> 16) & 0xFFFF), static_cast<LONG>(l[2] & 0xFFFF)};
        // A target may always take a copy, whatever action the source proposes.
        drag.allowed = EffectOfAction(static_cast<Atom>(l[4])) | 1;
        drag.time = static_cast<Time>(l[3]);
        drag.keys = KeysNow();
        if (readable.serial == drag.serial)
            readable.time = drag.time;
        const Drag now = drag;
        auto handler = dropHandler;
        QueueDropCall(
            [this, now, handler]
            {
                const DWORD effect =
                    handler ? handler->DragOver(now.surface, now.pt, now.formats, now.allowed, now.keys) : 0;
                std::lock_guard guard(lock);
                if (lost.load() || drag.serial != now.serial)
                    return;
                drag.effect = effect & now.allowed;
                lastEffect = LastEffect{now.serial, drag.effect};
                // Accepted or not, with every move reported (an empty rectangle).
                SendXdnd(now.source, now.target, atoms[kXdndStatus], drag.effect ? 1 : 0, 0, 0,
                         static_cast<long>(ActionOfEffect(drag.effect)));
            });
        return true;
    }
    if (type == atoms[kXdndLeave])
    {
        if (drag.source && static_cast<Window>(l[0]) == drag.source)
            leave();
        return true;
    }
    if (type == atoms[kXdndDrop])
    {
        if (!drag.source || static_cast<Window>(l[0]) != drag.source)
            return true;
        Drag done = drag;
        drag = Drag{};
        done.time = static_cast<Time>(l[2]);
        if (readable.serial == done.serial)
            readable.time = done.time;
        auto handler = dropHandler;
        // The answer to the last position decides in the handler's order: it runs before this.
        QueueDropCall(
            [this, done, handler]
            {
                DWORD accepted;
                {
                    std::lock_guard guard(lock);
                    accepted = lastEffect.serial == done.serial ? lastEffect.effect : 0;
                }
                DWORD effect = 0;
                if (handler)
                {
                    if (accepted && !done.formats.empty())
                        effect = handler->Drop(done.surface, done.pt, done.allowed, done.keys) & done.allowed;
                    else
                        handler->DragLeave(done.surface);
                }
                std::lock_guard guard(lock);
                if (readable.serial == done.serial)
                    readable = Readable{};
                if (lost.load())
                    return;
                SendXdnd(done.source, done.target, atoms[kXdndFinished], effect ? 1 : 0,
                         static_cast<long>(effect ? ActionOfEffect(effect) : None), 0, 0);
            });
        return true;
    }
    return false;
}

void X11Display::Impl::SendFromSource(Window to, Atom type, long l1, long l2, long l3, long l4)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = to;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(clipWindow);
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    XSendEvent(x, to, False, NoEventMask, &ev);
    XFlush(x);
}

// The program's drag: the other program's window under a point of the screen that takes XDND
// drops, looked for from the top-level window down (a window manager's frame holds the window).
// Over a window of the program's own, the topmost there, there is none: DoDrag's caller follows
// the pointer over its own windows itself.
Window X11Display::Impl::PeerTargetAt(int rx, int ry, bool& overOwn)
{
    overOwn = false;
    Window from = root, child = 0;
    int wx, wy;
    for (int depth = 0; depth < 8; ++depth)
    {
        if (!XTranslateCoordinates(x, root, from, rx, ry, &wx, &wy, &child) || child == None)
            return 0;
        if (byWindow.count(child))
        {
            overOwn = true;
            return 0;
        }
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        const bool aware = XGetWindowProperty(x, child, atoms[kXdndAware], 0, 1, False, XA_ATOM, &type, &format,
                                              &count, &after, &data) == Success &&
                           data && count == 1;
        if (data)
            XFree(data);
        if (aware)
            return child;
        from = child;
    }
    return 0;
}

// Tells DoDrag's caller how its drag goes, after the reader let go of the lock.
void X11Display::Impl::TellProgress()
{
    if (!own.progress)
        return;
    DragProgress p;
    p.keyState = KeysNow();
    p.escape = own.escape;
    p.effect = own.accepted ? own.acceptedEffect : 0;
    p.overOwnSurface = own.overOwn;
    p.pt = own.at;
    afterUnlock.push_back([progress = own.progress, p] { progress(p); });
}

// Where the program's drag starts: the pointer now, and whether it is over the program's own window.
void X11Display::Impl::StartOwnDragAt()
{
    Window rootReturn, child;
    int rx, ry, wx, wy;
    unsigned mask;
    if (!XQueryPointer(x, root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask))
        return;
    own.at = POINT{rx, ry};
    PeerTargetAt(rx, ry, own.overOwn);
}

bool X11Display::Impl::HandleOwnDrag(XEvent& ev)
{
    auto finish = [&](DWORD result)
    {
        own.result = result;
        own.done = true;
        transferChanged.notify_all();
    };
    switch (ev.type)
    {
    case MotionNotify:
    {
        if (own.dropped)
            return true;
        own.at = POINT{ev.xmotion.x_root, ev.xmotion.y_root};
        const Window target = PeerTargetAt(ev.xmotion.x_root, ev.xmotion.y_root, own.overOwn);
        if (target != own.over)
        {
            if (own.over)
                SendFromSource(own.over, atoms[kXdndLeave], 0, 0, 0, 0);
            own.over = target;
            own.accepted = false;
            own.acceptedEffect = 0;
            if (target)
            {
                std::vector<Atom> types;
                for (const ClipboardItem& item : own.items)
                    types.push_back(XInternAtom(x, item.format.c_str(), False));
                XChangeProperty(x, clipWindow, atoms[kXdndTypeList], XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(types.data()), static_cast<int>(types.size()));
                types.resize(3, None);
                SendFromSource(target, atoms[kXdndEnter], (5L << 24) | (own.items.size() > 3 ? 1 : 0),
                               static_cast<long>(types[0]), static_cast<long>(types[1]), static_cast<long>(types[2]));
            }
        }
        if (target)
            SendFromSource(target, atoms[kXdndPosition], 0, (static_cast<long>(ev.xmotion.x_root) << 16) | ev.xmotion.y_root,
                           static_cast<long>(ev.xmotion.time), static_cast<long>(ActionOfEffect(own.allowed)));
        TellProgress();
        return true;
    }
    case ButtonRelease:
        if (own.dropped)
            return true;
        own.at = POINT{ev.xbutton.x_root, ev.xbutton.y_root};
        if (own.over && own.accepted)
        {
            SendFromSource(own.over, atoms[kXdndDrop], 0, static_cast<long>(ev.xbutton.time), 0, 0);
            own.dropped = true; // now the target reads the data and answers finished
            transferChanged.notify_all(); // DoDrag's wait for the answer starts its time-out now
        }
        else
        {
            if (own.over)
                SendFromSource(own.over, atoms[kXdndLeave], 0, 0, 0, 0);
            finish(0);
        }
        TellProgress();
        return true;
    case KeyPress:
    case KeyRelease:
        if (ev.type == KeyPress && XLookupKeysym(&ev.xkey, 0) == XK_Escape && !own.dropped)
        {
            own.escape = true;
            if (own.over)
                SendFromSource(own.over, atoms[kXdndLeave], 0, 0, 0, 0);
            finish(0);
        }
        TellProgress();
        return true;
    case ClientMessage:
        if (ev.xclient.window != clipWindow || static_cast<Window>(ev.xclient.data.l[0]) != own.over)
            return false;
        if (ev.xclient.message_type == atoms[kXdndStatus])
        {
            own.accepted = (ev.xclient.data.l[1] & 1) != 0;
            own.acceptedEffect = own.accepted ? EffectOfAction(static_cast<Atom>(ev.xclient.data.l[4])) & own.allowed : 0;
            if (own.accepted && !own.acceptedEffect)
                own.acceptedEffect = own.allowed & 1 ? 1 : own.allowed & 2 ? 2 : 4;
            TellProgress();
            return true;
        }
        if (ev.xclient.message_type == atoms[kXdndFinished] && own.dropped)
        {
            // A target of version 5 names the action it took; an older one says only that it did.
            DWORD effect = 0;
            if (ev.xclient.data.l[1] & 1)
            {
                effect = static_cast<Atom>(ev.xclient.data.l[2]) != None
                             ? EffectOfAction(static_cast<Atom>(ev.xclient.data.l[2])) & own.allowed
                             : own.acceptedEffect;
            }
            finish(effect);
            return true;
        }
        return false;
    default: return false;
    }
}

DWORD X11Display::DoDrag(std::vector<ClipboardItem> items, DWORD allowed,
                         std::function<void(const DragProgress&)> progress)
{
    Impl& d = *impl_;
    std::unique_lock guard(d.lock);
    if (d.lost.load() || d.own.active || items.empty() || !(allowed & 7))
        return 0;
    XSetSelectionOwner(d.x, d.atoms[kXdndSelection], d.clipWindow, CurrentTime);
    if (XGrabPointer(d.x, d.root, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None,
                     d.cursor, CurrentTime) != GrabSuccess)
        return 0;
    XGrabKeyboard(d.x, d.root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    d.own = Impl::OwnDrag{};
    d.own.active = true;
    d.own.allowed = allowed & 7;
    d.own.items = std::move(items);
    d.own.progress = std::move(progress);
    d.StartOwnDragAt();
    XFlush(d.x);
    d.AfterCalls();
    d.transferChanged.wait(guard, [&] { return d.own.done || d.own.dropped || d.lost.load(); });
    // A target that took the drop and never says it finished costs the time-out.
    if (!d.own.done && !d.lost.load())
        d.transferChanged.wait_for(guard, std::chrono::milliseconds(d.clipTimeout), [&] { return d.own.done || d.lost.load(); });
    const DWORD result = d.own.done ? d.own.result : 0;
    DragProgress last;
    last.escape = d.own.escape;
    last.effect = result;
    last.ended = true;
    last.overOwnSurface = d.own.overOwn;
    last.pt = d.own.at;
    auto tell = std::move(d.own.progress);
    d.own = Impl::OwnDrag{};
    if (!d.lost.load())
    {
        XUngrabPointer(d.x, CurrentTime);
        XUngrabKeyboard(d.x, CurrentTime);
        last.keyState = d.KeysNow();
        XFlush(d.x);
        d.AfterCalls();
    }
    // The end comes after every report before it: through the same queue, unless no reader
    // is left to run it.
    if (tell && !d.lost.load())
    {
        d.afterUnlock.push_back([tell, last] { tell(last); });
        d.Wake();
    }
    else if (tell)
    {
        guard.unlock();
        tell(last);
    }
    return result;
}

void X11Display::CancelDrag()
{
    Impl& d = *impl_;
    std::lock_guard guard(d.lock);
    if (!d.own.active || d.own.done || d.own.dropped)
        return;
    if (d.own.over && !d.lost.load())
    {
        d.SendFromSource(d.own.over, d.atoms[kXdndLeave], 0, 0, 0, 0);
        d.AfterCalls();
    }
    d.own.result = 0;
    d.own.done = true;
    d.transferChanged.notify_all();
}

std::optional<std::vector<std::uint8_t>> X11Display::ReadDropData(const std::string& format)
{
    Impl& d = *impl_;
    if (std::this_thread::get_id() == d.reader.get_id())
        return std::nullopt; // the reader would wait for itself
    std::lock_guard transfer(d.transferLock);
    std::unique_lock guard(d.lock);
    if (d.lost.load() || !d.readable.source || format.empty())
        return std::nullopt;
    return d.Transfer(guard, d.atoms[kXdndSelection], XInternAtom(d.x, format.c_str(), False), nullptr,
                      d.readable.time);
}

bool X11Display::Dragging()
{
    std::lock_guard guard(impl_->lock);
    return impl_->own.active;
}

void X11Display::SetDropHandler(std::shared_ptr<DropHandler> handler)
{
    std::lock_guard guard(impl_->lock);
    impl_->dropHandler = std::move(handler);
}

void X11Display::AcceptDrops(SurfaceId id, bool accept)
{
    Impl& d = *impl_;
    std::lock_guard guard(d.lock);
    Impl::Surface* s = d.Find(id);
    if (!s)
        return;
    s->acceptsDrops = accept;
    if (d.lost.load() || !s->window)
        return;
    const long version = 5;
    if (accept)
        XChangeProperty(d.x, s->window, d.atoms[kXdndAware], XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
    else
        XDeleteProperty(d.x, s->window, d.atoms[kXdndAware]);
    XFlush(d.x);
    d.AfterCalls();
}

bool X11Display::Impl::ReadExtents(Window w, RECT& out)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const bool ok = XGetWindowProperty(x, w, atoms[kNetFrameExtents], 0, 4, False, XA_CARDINAL, &type, &format,
                                       &count, &after, &data) == Success &&
                    data && format == 32 && count == 4;
    if (ok)
    {
        // left, right, top, bottom; a frame wider than any sane one is taken as none.
        const long* v = reinterpret_cast<const long*>(data);
        auto side = [](long n) { return n >= 0 && n <= 1024 ? static_cast<LONG>(n) : 0; };
        out = RECT{side(v[0]), side(v[2]), side(v[1]), side(v[3])};
    }
    if (data)
        XFree(data);
    return ok;
}

void X11Display::Impl::RequestExtents(Window w)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = atoms[kNetRequestFrameExtents];
    ev.xclient.format = 32;
    XSendEvent(x, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

RECT X11Display::FrameExtents(SurfaceId id)
{
    Impl& d = *impl_;
    std::unique_lock guard(d.lock);
    if (d.lost.load())
        return RECT{};
    if (id)
    {
        Impl::Surface* s = d.Find(id);
        return s && s->framed ? s->extents : RECT{};
    }
    if (!d.WindowManagerRunning())
        return RECT{};
    if (!d.probeKnown)
    {
        if (!d.probe)
        {
            XSetWindowAttributes a{};
            a.event_mask = PropertyChangeMask;
            d.probe = XCreateWindow(d.x, d.root, 0, 0, 100, 100, 0, CopyFromParent, InputOutput, CopyFromParent,
                                    CWEventMask, &a);
            const Atom type = d.atoms[kNetWmWindowTypeNormal];
            XChangeProperty(d.x, d.probe, d.atoms[kNetWmWindowType], XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&type), 1);
            d.RequestExtents(d.probe);
            XFlush(d.x);
            d.Wake();
        }
        // A manager that has only just started may drop the request: it is asked again now and
        // then within a bounded wait. One that never answers leaves the frame as the property
        // says, else the frame such managers usually draw; the window's own answer corrects it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExtentsWaitMilliseconds);
        while (!d.probeKnown && !d.lost.load() && std::chrono::steady_clock::now() < until)
        {
            if (d.probeChanged.wait_for(guard, std::chrono::milliseconds(kExtentsAskAgainMilliseconds),
                                        [&] { return d.probeKnown || d.lost.load(); }))
                break;
            d.RequestExtents(d.probe);
            XFlush(d.x);
            d.Wake();
        }
        if (!d.probeKnown && !d.lost.load())
        {
            // A manager that does not tell frames at all draws one the layer cannot know of.
            if (!d.ReadExtents(d.probe, d.probeExtents))
                d.probeExtents = d.ManagerSupports(d.atoms[kNetFrameExtents]) ? kUsualExtents : RECT{};
            d.probeKnown = true;
        }
    }
    return d.probeExtents;
}

void X11Display::SetSurfaceIcons(SurfaceId id, const std::vector<SurfaceIcon>& icons)
{
    Impl& d = *impl_;
    std::lock_guard guard(d.lock);
    Impl::Surface* s = d.Find(id);
    if (!s || !s->window || d.lost.load())
        return;
    // Width, height and ARGB pixels for each picture, as CARDINALs (longs to Xlib).
    std::vector<long> data;
    for (const SurfaceIcon& icon : icons)
    {
        if (icon.width <= 0 || icon.height <= 0 || icon.width > 1024 || icon.height > 1024 ||
            icon.pixels.size() != static_cast<size_t>(icon.width) * icon.height)
            continue;
        data.push_back(icon.width);
        data.push_back(icon.height);
        for (std::uint32_t p : icon.pixels)
            data.push_back(static_cast<long>(p));
    }
    if (data.empty())
        XDeleteProperty(d.x, s->window, d.atoms[kNetWmIcon]);
    else
        XChangeProperty(d.x, s->window, d.atoms[kNetWmIcon], XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    XFlush(d.x);
    d.AfterCalls();
}

void X11Display::StateReportTaken(SurfaceId id, unsigned report)
{
    std::lock_guard guard(impl_->lock);
    if (Impl::Surface* s = impl_->Find(id))
        s->stateReportTaken = std::max(s->stateReportTaken, report);
}

void X11Display::ActivateSurface(SurfaceId id)
{
    Impl& d = *impl_;
    std::lock_guard guard(d.lock);
    Impl::Surface* s = d.Find(id);
    if (!s || !s->window || d.lost.load() || s->desc.kind == SurfaceKind::Transient)
        return;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d.x, &focus, &revert);
    const bool ours = d.byWindow.count(focus) != 0;
    const bool managed = d.WindowManagerRunning();
    if (managed)
    {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = s->window;
        ev.xclient.message_type = d.atoms[kNetActiveWindow];
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 1; // a request of the application
        ev.xclient.data.l[1] = CurrentTime;
        ev.xclient.data.l[2] = ours ? static_cast<long>(focus) : 0;
        XSendEvent(d.x, d.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    }
    // The program moves the X focus itself where nobody else manages it, or among its own windows.
    if (s->viewable && focus != s->window && (!managed || ours))
        XSetInputFocus(d.x, s->window, RevertToParent, CurrentTime);
    XFlush(d.x);
    d.AfterCalls();
}

bool X11Display::SaveScreenshot(const std::u16string& path)
{
    return SaveScreenshotNative(tvq::file::NativePath(path.c_str()));
}

bool X11Display::SaveScreenshotNative(const std::string& nativePath)
{
    int width, height;
    {
        std::lock_guard guard(impl_->lock);
        if (impl_->lost.load())
            return false;
        width = DisplayWidth(impl_->x, impl_->screen);
        height = DisplayHeight(impl_->x, impl_->screen);
    }
    std::vector<std::uint32_t> screen(static_cast<size_t>(width) * height);
    if (!ReadScreen(RECT{0, 0, width, height}, screen.data(), width * 4))
        return false;
    return WriteScreenshotPng(nativePath, screen.data(), width, height, width * 4);
}

unsigned long X11Display::WindowOf(SurfaceId id)
{
    std::lock_guard guard(impl_->lock);
    Impl::Surface* s = impl_->Find(id);
    return s ? s->window : 0;
}

bool X11Display::UsesSharedMemory()
{
    std::lock_guard guard(impl_->lock);
    return impl_->shmAvailable;
}

bool X11Display::Composited()
{
    std::lock_guard guard(impl_->lock);
    return !impl_->lost.load() && impl_->haveArgbVisual && impl_->CompositorRunning();
}

void X11Display::ExpectFrame(const RECT& extents)
{
    std::lock_guard guard(impl_->lock);
    impl_->probeExtents = extents;
    impl_->probeKnown = true;
}

unsigned X11Display::ErrorCount() { return g_errors.load(); }

bool X11Display::Lost() { return impl_->lost.load(); }
} // namespace tvq::display
