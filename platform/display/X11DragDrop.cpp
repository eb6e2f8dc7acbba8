// The x11 display's drag and drop (XDND): other programs' drags over its windows, its own to theirs.
#include "platform/display/X11DisplayImpl.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <chrono>

namespace tvq::display
{
using namespace x11;

// Handler calls are queued here so that they run one after another on a single worker thread, in
// the order HandleDrag saw the events. The worker starts with the first call. It has to be a
// thread other than the reader, because a handler may call ReadDropData, which refuses the
// reader's thread.
void X11Display::Impl::QueueDropCall(std::function<void()> call)
{
    std::lock_guard guard(dropCallLock);
    if (!dropWorker.joinable())
        dropWorker = std::thread([this] { RunDropCalls(); });
    dropCalls.push_back(std::move(call));
    dropCallChanged.notify_all();
}

// The worker's loop. The stop flag is tested before the queue, so calls still waiting when it is
// set are not run.
void X11Display::Impl::RunDropCalls()
{
    std::unique_lock guard(dropCallLock);
    for (;;)
    {
        dropCallChanged.wait(guard, [&] { return dropWorkerStop || !dropCalls.empty(); });
        if (dropWorkerStop)
            return;
        auto call = std::move(dropCalls.front());
        dropCalls.pop_front();
        // The queue's lock is let go while the call runs, so a slow handler doesn't hold up
        // QueueDropCall on the thread that reads the events.
        guard.unlock();
        call();
        guard.lock();
    }
}

// Answers a source in the name of one of the program's windows: data.l[0] carries the sender, the
// other four depend on the message. With an empty event mask the server hands the event to the
// client that created the window. The flush is needed because the worker calls this too, and
// nothing after it there would push the request out.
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

// Effects are bits: 1 copy, 2 move, 4 link. An action that is neither move nor link counts as
// copy, and so does None, so callers that must tell None apart test for it first.
DWORD X11Display::Impl::EffectOfAction(Atom action) const
{
    if (action == atoms[kXdndActionMove])
        return 2;
    if (action == atoms[kXdndActionLink])
        return 4;
    return 1; // copy, and what a source offers besides (ask, private)
}

// Names one action for a set of effect bits, copy before move before link: 3 gives copy, 6 gives
// move, and 0 gives None.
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
    // XQueryPointer returns False when the pointer is on another screen; then no key counts as
    // held.
    if (!XQueryPointer(x, root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask))
        return 0;
    DWORD keys = 0;
    if (mask & Button1Mask)
        keys |= 0x01;
    // X numbers the right button 3 and the middle one 2, so Button3Mask gives 0x02 and Button2Mask
    // gives 0x10.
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
    // Ends the current drag. Surface, serial and handler are copied before the drag is reset,
    // since the queued call runs later, when a new drag may already be in place.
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
                // The data stays readable until the handler has heard of the leave. The serial
                // check keeps this late call from clearing what a newer enter has set.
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
        // A window that takes no drops consumes the enter without recording a source.
        if (!s || !s->acceptsDrops)
            return true;
        if (drag.source)
            leave(); // a new drag without the old one's leave
        drag = Drag{};
        drag.source = static_cast<Window>(l[0]);
        drag.target = ev.xclient.window;
        drag.surface = it->second;
        // Every accepted enter gets a new serial. The queued calls compare it to see whether the
        // drag they were made for is still the current one.
        drag.serial = ++dragSerial;
        // Until the first position brings a server time, reads of the data use CurrentTime.
        readable = Readable{drag.source, CurrentTime, drag.serial};
        // The source's window is watched so that its DestroyNotify arrives if the program dies in
        // mid-drag. The program's own windows are left out, as XSelectInput replaces the mask this
        // client had set on a window and would cut off their other events.
        if (drag.source != clipWindow && !byWindow.count(drag.source))
            XSelectInput(x, drag.source, StructureNotifyMask);
        std::vector<Atom> types;
        // Bit 0 of l[1] says that the source has more than three types, which then stand in a
        // property on its window; otherwise they are in l[2] to l[4], with zero for an empty
        // place. The read takes up to 1024 atoms, which Xlib returns as longs for format 32, so
        // they can be copied as Atom.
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
        // The handler knows formats by name, so atoms are turned into strings here; None and atoms
        // without a name are skipped.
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
        // A position counts only from the source that entered; a stray one gets no status.
        if (!drag.source || static_cast<Window>(l[0]) != drag.source)
            return true;
        // The root coordinates are packed into one long, x in the upper 16 bits: 0x01F40258 is x
        // 500, y 600.
        drag.pt = POINT{static_cast<LONG>((l[2] >> 16) & 0xFFFF), static_cast<LONG>(l[2] & 0xFFFF)};
        // A target may always take a copy, whatever action the source proposes.
        drag.allowed = EffectOfAction(static_cast<Atom>(l[4])) | 1;
        drag.time = static_cast<Time>(l[3]);
        drag.keys = KeysNow();
        // ReadDropData asks for the selection with this time, so it moves on with each position.
        if (readable.serial == drag.serial)
            readable.time = drag.time;
        // The call works on a copy, because it runs on the worker without the display's lock while
        // the reader may change drag.
        const Drag now = drag;
        auto handler = dropHandler;
        QueueDropCall(
            [this, now, handler]
            {
                // The handler is asked before the lock is taken, so it can call back into the
                // display, for instance ReadDropData.
                const DWORD effect =
                    handler ? handler->DragOver(now.surface, now.pt, now.formats, now.allowed, now.keys) : 0;
                std::lock_guard guard(lock);
                // If the drag has ended or another has begun meanwhile, the source gets no status
                // for this old position.
                if (lost.load() || drag.serial != now.serial)
                    return;
                drag.effect = effect & now.allowed;
                // The answer is also kept outside drag, which the drop resets; the serial ties it
                // to its drag.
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
        // The drag is taken out at once, so a new enter can start while the handler still works on
        // this drop.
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
                    // No answer on record for this drag counts as a refusal.
                    accepted = lastEffect.serial == done.serial ? lastEffect.effect : 0;
                }
                DWORD effect = 0;
                if (handler)
                {
                    // A drop that was refused, or that offers no format, reaches the handler as a
                    // leave, so it can still clear what it showed for the drag. The source gets
                    // its finished message in that case too, with zero and None.
                    if (accepted && !done.formats.empty())
                        effect = handler->Drop(done.surface, done.pt, done.allowed, done.keys) & done.allowed;
                    else
                        handler->DragLeave(done.surface);
                }
                std::lock_guard guard(lock);
                // Readability ends after Drop returns, as the handler reads the data from within
                // it.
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

// The source's side of the messages. The sender is clipWindow, which DoDrag makes the owner of the
// XDND selection, so targets fetch the data from it and address their status and finished messages
// to it.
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
        // Each step asks which child of the current window lies under the point. None means the
        // search has reached the innermost window without finding a target.
        if (!XTranslateCoordinates(x, root, from, rx, ry, &wx, &wy, &child) || child == None)
            return 0;
        // This test comes before the XdndAware one, since AcceptDrops puts that property on the
        // program's own windows as well.
        if (byWindow.count(child))
        {
            overOwn = true;
            return 0;
        }
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        // One item is enough to see that the property exists; the version in it isn't looked at.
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
    // Callback and report are copied into the closure, as own may be reset before it runs.
    afterUnlock.push_back([progress = own.progress, p] { progress(p); });
}

// Where the program's drag starts: the pointer now, and whether it is over the program's own window.
void X11Display::Impl::StartOwnDragAt()
{
    // Gives the first report a place before the pointer has moved. If the pointer can't be
    // queried, own keeps its defaults.
    Window rootReturn, child;
    int rx, ry, wx, wy;
    unsigned mask;
    if (!XQueryPointer(x, root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask))
        return;
    own.at = POINT{rx, ry};
    PeerTargetAt(rx, ry, own.overOwn);
}

// Follows the grabbed pointer and keyboard and the target's answers, and returns true for events
// it has used up. The drag goes from hovering (over, accepted) to dropped and then done, or
// straight to done when it is refused or cancelled. DoDrag sleeps on transferChanged meanwhile and
// does the cleaning up.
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
        // After the drop the target stays fixed, because its finished message is matched against
        // own.over.
        if (own.dropped)
            return true;
        own.at = POINT{ev.xmotion.x_root, ev.xmotion.y_root};
        const Window target = PeerTargetAt(ev.xmotion.x_root, ev.xmotion.y_root, own.overOwn);
        // On a change of target the old one is told first, and its answer is forgotten, so that a
        // release before the new target's status isn't taken as accepted.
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
                // The full list goes into the property before types is cut to three below; the
                // target reads it when the enter message says there are more.
                XChangeProperty(x, clipWindow, atoms[kXdndTypeList], XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(types.data()), static_cast<int>(types.size()));
                // The message has room for three: one type is padded to itself, None, None; of
                // five the first three stay.
                types.resize(3, None);
                // The top byte carries protocol version 5, bit 0 the sign that the type list must
                // be read.
                SendFromSource(target, atoms[kXdndEnter], (5L << 24) | (own.items.size() > 3 ? 1 : 0),
                               static_cast<long>(types[0]), static_cast<long>(types[1]), static_cast<long>(types[2]));
            }
        }
        // The point is packed as HandleDrag unpacks it. One action is proposed for all the allowed
        // effects, so copy and move together (3) propose copy.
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
        // Without an accepting target the release ends the drag with effect 0, and a target that
        // refused gets a leave in place of a drop.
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
        // Index 0 looks up the key without modifiers, so Shift+Escape cancels too. Once dropped,
        // Escape has no effect, as the target is already at work.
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
        // Answers from a window the pointer has since left don't match own.over and are passed on
        // unused.
        if (ev.xclient.window != clipWindow || static_cast<Window>(ev.xclient.data.l[0]) != own.over)
            return false;
        if (ev.xclient.message_type == atoms[kXdndStatus])
        {
            own.accepted = (ev.xclient.data.l[1] & 1) != 0;
            own.acceptedEffect = own.accepted ? EffectOfAction(static_cast<Atom>(ev.xclient.data.l[4])) & own.allowed : 0;
            // A target may accept with an action that isn't allowed. With allowed 2 and a copy
            // answered, 1 & 2 is 0, so the effect becomes 2, the first allowed of copy, move and
            // link.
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

// Blocks the caller until the drag ends and returns the effect taken, or 0 if it was refused,
// cancelled, timed out or couldn't start. The work between happens in HandleOwnDrag on the thread
// that reads the events, so this must not be called from there.
DWORD X11Display::DoDrag(std::vector<ClipboardItem> items, DWORD allowed,
                         std::function<void(const DragProgress&)> progress)
{
    Impl& d = *impl_;
    std::unique_lock guard(d.lock);
    // One drag at a time, with at least one item and one of the effects copy, move or link.
    if (d.lost.load() || d.own.active || items.empty() || !(allowed & 7))
        return 0;
    XSetSelectionOwner(d.x, d.atoms[kXdndSelection], d.clipWindow, CurrentTime);
    // Grabbed on the root window with owner events off, the pointer reports here wherever it goes,
    // also over other programs' windows.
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
    // This wait has no limit, since the user may hold the button as long as they like. It also
    // ends at the drop, where the limited wait takes over.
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
    // The callback is moved out before own is reset; the reset frees the items and lets another
    // DoDrag start.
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
        // The callback runs without the lock, so it can call into the display.
        guard.unlock();
        tell(last);
    }
    return result;
}

// Ends the drag as if it were refused: the target gets a leave and DoDrag wakes to return 0 and
// release the grabs. After the drop it does nothing, because the target may already be reading the
// data.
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
    // Held for the whole transfer, so reads go one at a time, and taken before the display's lock;
    // code that needs both must keep this order.
    std::lock_guard transfer(d.transferLock);
    std::unique_lock guard(d.lock);
    // There is something to read from the enter until the handler's leave or drop call has
    // returned.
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

// Calls already queued hold their own reference to the handler, so the old one can still be
// called, and stays alive, for a while after this.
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
    // The flag is kept even when there is no window or connection to put the property on.
    s->acceptsDrops = accept;
    if (d.lost.load() || !s->window)
        return;
    // Xlib takes format 32 data as an array of long, whatever the size of long, so the version
    // must not be a 32-bit type.
    const long version = 5;
    if (accept)
        XChangeProperty(d.x, s->window, d.atoms[kXdndAware], XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
    else
        XDeleteProperty(d.x, s->window, d.atoms[kXdndAware]);
    XFlush(d.x);
    d.AfterCalls();
}
} // namespace tvq::display
