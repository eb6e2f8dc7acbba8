// Drops from another program through XDND: a small drag source of the test's own offers a file
// list to a surface that accepts drops and follows the protocol to its finish.
#include "platform/display/X11Display.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
// X headers last: they define None, Bool and Status as macros.
#include "platform/display/tests/x11/X11TestPeer.h"

#include <X11/extensions/XTest.h>
#include <thread>

using namespace tvq::display;

namespace
{
// What the drop handler was told, kept for the test to compare. The test blocks on its own X
// connection while the handler is called, so the two run on different threads and share these
// fields under the mutex.
struct RecordingTarget final : DropHandler
{
    explicit RecordingTarget(tvq::display::Display& display) : display(display) {}
    DWORD DragOver(SurfaceId surface, POINT pt, const std::vector<std::string>& offered, DWORD allowed, DWORD) override
    {
        std::lock_guard guard(lock);
        overSurface = surface;
        overPt = pt;
        formats = offered;
        // The result is the effect accepted: 1 if the source allows copying, 0 if it does not,
        // whatever else it offers.
        return allowed & 1; // copies
    }
    void DragLeave(SurfaceId) override {}
    // The data is read while the drop is handled, as the target asks for it.
    DWORD Drop(SurfaceId surface, POINT, DWORD, DWORD) override
    {
        // Read before the mutex is taken, so it is not held while the source is asked for the data
        // and answers.
        auto data = display.ReadDropData("text/uri-list");
        std::lock_guard guard(lock);
        dropSurface = surface;
        if (data)
            dropped = ClipboardItem{"text/uri-list", *data};
        return data ? 1 : 0;
    }
    // Qualified because Xlib has a global Display too, and the using directive would make the bare
    // name ambiguous.
    tvq::display::Display& display;
    std::mutex lock;
    SurfaceId overSurface = 0, dropSurface = 0;
    POINT overPt{};
    std::vector<std::string> formats;
    ClipboardItem dropped;
};

// The source's side: one message to the target, then the events until one of the type wanted.
class Source : public x11test::DragSource
{
public:
    explicit Source(const std::string& name) : DragSource(name) {}
    // Waits for a client message of the type, answering requests for the data meanwhile.
    XClientMessageEvent WaitFor(const char* type, const std::string& uriList)
    {
        const ::Atom wanted = Intern(type);
        // Events that are neither the wanted message nor a data request are thrown away, so the
        // waits must come in the protocol's order.
        for (;;)
        {
            XEvent ev;
            XNextEvent(x, &ev);
            if (ev.type == ClientMessage && ev.xclient.message_type == wanted)
                return ev.xclient;
            // The target asks for the data while it handles the drop, before it reports the
            // finish. A wait for XdndFinished that did not serve this request would leave both
            // sides waiting.
            if (ev.type == SelectionRequest)
            {
                const XSelectionRequestEvent& r = ev.xselectionrequest;
                // The property is written before the notification goes out, because the requestor
                // reads it as soon as it hears. The bytes carry whichever type was asked for.
                XChangeProperty(x, r.requestor, r.property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uriList.data()), static_cast<int>(uriList.size()));
                XSelectionEvent answer{};
                answer.type = SelectionNotify;
                answer.requestor = r.requestor;
                answer.selection = r.selection;
                answer.target = r.target;
                // Naming the property says the conversion succeeded; None here would mean a
                // refusal.
                answer.property = r.property;
                answer.time = r.time;
                XSendEvent(x, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
                XFlush(x);
            }
        }
    }
};

TEST(X11DragDrop, AFileListDroppedFromAnotherProgramReachesTheTarget)
{
    x11test::TestServer* server = x11test::ServerOrSkip(1024, 768);
    if (!server)
        return;
    auto display = X11Display::Open(server->Name().c_str());
    ASSERT_TRUE(display);
    auto target = std::make_shared<RecordingTarget>(*display);
    display->SetDropHandler(target);
    SurfaceDesc desc;
    desc.rect = {100, 100, 300, 250};
    desc.kind = SurfaceKind::Popup;
    desc.visible = true;
    const SurfaceId id = display->CreateSurface(desc);
    display->AcceptDrops(id, true);
    const Window xw = display->WindowOf(id);
    Source source(server->Name());
    // The window announces XDND version 5 in a single value, which a source looks for before it
    // sends anything.
    EXPECT_EQ(source.peer.Cardinals(xw, "XdndAware", XA_ATOM), (std::vector<long>{5}));

    const std::string files = "file:///tmp/Bild%20eins.jpg\r\nfile:///tmp/zwei.png\r\n";
    // The version sits in the top byte. Its low bit is clear, which says that the types are all in
    // the message itself, at most three; the last place is 0 for unused.
    source.Send(xw, "XdndEnter", 5L << 24, static_cast<long>(source.Intern("text/uri-list")),
                static_cast<long>(source.Intern("UTF8_STRING")), 0);
    // Root coordinates packed as x in the high 16 bits and y in the low: (150, 120), inside the
    // surface's 100..300 by 100..250.
    source.Send(xw, "XdndPosition", 0, (150L << 16) | 120, CurrentTime, static_cast<long>(source.Intern("XdndActionCopy")));
    const XClientMessageEvent status = source.WaitFor("XdndStatus", files);
    EXPECT_EQ(static_cast<Window>(status.data.l[0]), xw);
    EXPECT_EQ(status.data.l[1] & 1, 1);
    EXPECT_EQ(static_cast<Atom>(status.data.l[4]), source.Intern("XdndActionCopy"));
    {
        // Held for this block only: Drop takes the same mutex, and the wait for XdndFinished below
        // would never end if the test still had it.
        std::lock_guard guard(target->lock);
        EXPECT_EQ(target->overSurface, id);
        EXPECT_EQ(target->overPt.x, 150);
        EXPECT_EQ(target->overPt.y, 120);
        EXPECT_EQ(target->formats, (std::vector<std::string>{"text/uri-list", "UTF8_STRING"}));
    }
    source.Send(xw, "XdndDrop", 0, CurrentTime, 0, 0);
    const XClientMessageEvent finished = source.WaitFor("XdndFinished", files);
    // Bit 0 reports success, which comes from Drop returning 1 once it had the data.
    EXPECT_EQ(finished.data.l[1] & 1, 1);
    EXPECT_EQ(static_cast<Atom>(finished.data.l[2]), source.Intern("XdndActionCopy"));
    std::lock_guard guard(target->lock);
    EXPECT_EQ(target->dropSurface, id);
    EXPECT_EQ(target->dropped.format, "text/uri-list");
    EXPECT_EQ(std::string(target->dropped.data.begin(), target->dropped.data.end()), files);
}
} // namespace

namespace
{
// The program as the source: a target window of the test's own takes a file list dragged onto
// it by the pointer that XTest moves.
TEST(X11DragDrop, TheProgramsDragIsDroppedOnAnotherProgramsWindow)
{
    x11test::TestServer* server = x11test::ServerOrSkip(1024, 768);
    if (!server)
        return;
    auto display = X11Display::Open(server->Name().c_str());
    ASSERT_TRUE(display);
    x11test::Peer peer(server->Name());
    ::Display* x = peer.x;
    // Covers 600..800 by 400..600, so the pointer starts outside at (100, 100) and is inside at
    // (650, 450).
    const Window target = XCreateSimpleWindow(x, peer.Root(), 600, 400, 200, 200, 0, 0, 0);
    // A long, because Xlib takes the elements of a format 32 property as longs even where these
    // have 64 bits.
    const long version = 5;
    XChangeProperty(x, target, XInternAtom(x, "XdndAware", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XMapWindow(x, target);
    XTestFakeMotionEvent(x, -1, 100, 100, CurrentTime);
    XTestFakeButtonEvent(x, 1, True, CurrentTime); // the press that starts a drag
    // The press has to be in effect at the server before the drag starts over the display's other
    // connection.
    XSync(x, False);

    const std::string files = "file:///tmp/eins.jpg\r\n";
    // A value no drag reports, so the check at the end shows that DoDrag's result was stored.
    DWORD effect = ~0u;
    // DoDrag returns only when the drag is over, so it gets a thread of its own while this one
    // plays the target.
    std::thread dragging([&] { effect = display->DoDrag({{"text/uri-list", {files.begin(), files.end()}}}, 1 | 2, {}); });
    // The pointer moves only after the drag has begun, so that the motion belongs to it.
    while (!display->Dragging())
    {
    }
    XTestFakeMotionEvent(x, -1, 650, 450, CurrentTime);
    XFlush(x);
    auto next = [&](const char* type)
    {
        const Atom wanted = XInternAtom(x, type, False);
        for (;;)
        {
            XEvent ev;
            XNextEvent(x, &ev);
            if (ev.type == ClientMessage && ev.xclient.message_type == wanted)
                return ev.xclient;
        }
    };
    const XClientMessageEvent enter = next("XdndEnter");
    const Window source = static_cast<Window>(enter.data.l[0]);
    EXPECT_EQ(enter.data.l[1] >> 24, 5);
    EXPECT_EQ(static_cast<Atom>(enter.data.l[2]), XInternAtom(x, "text/uri-list", False));
    const XClientMessageEvent position = next("XdndPosition");
    EXPECT_EQ(position.data.l[2], (650L << 16) | 450);
    EXPECT_EQ(static_cast<Atom>(position.data.l[4]), XInternAtom(x, "XdndActionCopy", False));
    XEvent status{};
    status.xclient.type = ClientMessage;
    status.xclient.window = source;
    status.xclient.message_type = XInternAtom(x, "XdndStatus", False);
    status.xclient.format = 32;
    status.xclient.data.l[0] = static_cast<long>(target);
    // Accepts the drop. The rectangle in l[2] and l[3] stays empty, which asks for no silence
    // while the pointer moves.
    status.xclient.data.l[1] = 1;
    status.xclient.data.l[4] = static_cast<long>(XInternAtom(x, "XdndActionCopy", False));
    XSendEvent(x, source, False, NoEventMask, &status);
    XSync(x, False);
    // Released only after the acceptance was sent, as XDND drops only on a target that has
    // accepted.
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XFlush(x);
    const XClientMessageEvent drop = next("XdndDrop");
    // Converted with the drop's own timestamp, into a property on the target window.
    XConvertSelection(x, XInternAtom(x, "XdndSelection", False), XInternAtom(x, "text/uri-list", False),
                      XInternAtom(x, "DROPPED", False), target, static_cast<Time>(drop.data.l[2]));
    XEvent ev;
    // A refused conversion ends this loop as well; the comparison of the property tells the two
    // apart.
    do
        XNextEvent(x, &ev);
    while (ev.type != SelectionNotify);
    EXPECT_EQ(peer.Property(target, "DROPPED", "text/uri-list"), files);
    // The copy keeps the source window, the format and the target in l[0]. XdndFinished has the
    // action in l[2], so the one XdndStatus had in l[4] is cleared.
    XEvent finished = status;
    finished.xclient.message_type = XInternAtom(x, "XdndFinished", False);
    finished.xclient.data.l[1] = 1;
    finished.xclient.data.l[2] = static_cast<long>(XInternAtom(x, "XdndActionCopy", False));
    finished.xclient.data.l[4] = 0;
    XSendEvent(x, source, False, NoEventMask, &finished);
    XFlush(x);
    // The join also makes the thread's write to effect visible here; reading it earlier would be a
    // race.
    dragging.join();
    // Copy, chosen from the allowed 1 | 2 by the action the target named.
    EXPECT_EQ(effect, 1u);
}
} // namespace
