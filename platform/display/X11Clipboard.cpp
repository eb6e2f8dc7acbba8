// The x11 display's selections: the CLIPBOARD owned and read (INCR, the manager), drag data served.
#include "platform/display/X11DisplayImpl.h"

#include "platform/kernel/Debug.h"

#include <X11/Xatom.h>

#include <chrono>
#include <cstring>

namespace tvq::display
{
using namespace x11;

// Whether the program still owns the clipboard, asked of the server: its SelectionClear
// may still wait in the queue when another program has just taken it.
bool X11Display::Impl::StillOwnsClipboard()
{
    if (ownsClipboard && !lost.load() && XGetSelectionOwner(x, atoms[kClipboard]) != clipWindow)
    {
        ownsClipboard = false;
        clipItems.clear();
        ++clipSerial;
    }
    return ownsClipboard;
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
} // namespace tvq::display
