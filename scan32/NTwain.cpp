// The scanner session over SANE, in the states and steps of a TWAIN application.
#include "scan32/NTwain.h"

#include "base/NLogMessage.h"
#include "platform/kernel/Utf.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace
{
// The header keeps the device as void* so that it needs no SANE include; the cast back to SANE's
// handle type is done here.
SANE_Handle Handle(void* device) { return static_cast<SANE_Handle>(device); }

// The index of the option with that name, or -1.
SANE_Int FindOption(SANE_Handle handle, const char* name)
{
    // Option 0 of a SANE device holds the number of options, so the search begins at 1. It ends at
    // the first index without a descriptor.
    for (SANE_Int i = 1;; ++i)
    {
        const SANE_Option_Descriptor* option = sane_get_option_descriptor(handle, i);
        if (!option)
            return -1;
        // Option names may be null. An inactive option is passed over because its value cannot be
        // read at present, so callers treat it like one that does not exist.
        if (option->name && std::strcmp(option->name, name) == 0 && SANE_OPTION_IS_ACTIVE(option->cap))
            return i;
    }
}

// The backends libsane loaded stay until the process ends. sane_exit unloads them, and a backend
// unloaded while a thread or a block of its own is still about (the test backend's reader leaves
// one now and then) takes its code away from under it.
void PinSaneBackends()
{
    // The walk sees what is loaded at this moment, so it has to be repeated after each SANE call
    // that may load a backend: GetSources and OpenSource both do so before they look at the
    // status.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) -> int
        {
            // RTLD_NOLOAD loads nothing new; it finds the library already in memory, and
            // RTLD_NODELETE then marks that one as not to be unloaded.
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/sane/libsane-"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // A value other than 0 would stop the walk at this library and leave the following
            // ones unmarked.
            return 0;
        },
        nullptr);
}

// Finds the word anywhere in the text, also inside a longer word. The text is a copy made lower
// case here, so the word itself must be passed in lower case.
bool ContainsWord(std::string text, const char* word)
{
    // The parameter is unsigned char because tolower is undefined for the negative values a plain
    // char may have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text.find(word) != std::string::npos;
}
} // namespace

NTwain::NTwain() = default;

// Does nothing after CloseForExit, which has cleared loaded; that is how sane_exit is kept out of
// a process about to end.
NTwain::~NTwain() { Close(); }

// Records a SANE status as the last failure and returns false, so that a caller can fail and
// report in one return statement.
bool NTwain::Fail(int status)
{
    lastReturnCode = TWRC_FAILURE;
    statusText = sane_strstatus(static_cast<SANE_Status>(status));
    return false;
}

// The identity of a session whose class gives none of its own. Open calls this virtually, so an
// override decides what ends up in applicationIdentity.
void NTwain::FillIdentity(TW_IDENTITY& identity)
{
    identity = TW_IDENTITY{};
    identity.Version.MajorNum = 1;
    identity.Version.Info = "1.0";
    identity.ProtocolMajor = 2;
    identity.ProtocolMinor = 1;
    identity.SupportedGroups = 3;
    identity.Manufacturer = "Test";
    identity.ProductFamily = "Test";
    identity.ProductName = "Test";
}

bool NTwain::Open(HWND window)
{
    // The window must exist already: the source's events are posted to it, and ProcessEvent
    // accepts them for this window alone.
    if (!IsWindow(window))
        return false;
    // A second Open keeps the session as it is, including the first parent window; the new one is
    // not taken over.
    if (loaded)
        return true;
    // The flags of an earlier session are cleared first, so a failing sane_init leaves no state
    // that looks open.
    dsmOpen = sourceChosen = sourceOpen = sourceEnabled = started = false;
    applicationIdentity = TW_IDENTITY{};
    parentWindow = window;
    SANE_Int version = 0;
    if (const SANE_Status status = sane_init(&version, nullptr); status != SANE_STATUS_GOOD)
        return Fail(status);
    // Set only after sane_init succeeded, since Close uses it to decide whether sane_exit is due.
    loaded = true;
    FillIdentity(applicationIdentity);
    // The library and its device list are one step on SANE.
    dsmOpen = true;
    lastReturnCode = TWRC_SUCCESS;
    statusText.clear();
    return true;
}

bool NTwain::GetSources(std::vector<TW_IDENTITY>& list)
{
    list.clear();
    if (!IsDsmOpen())
        return Fail(SANE_STATUS_INVAL);
    const SANE_Device** devices = nullptr;
    // SANE_FALSE asks for network scanners as well as local ones. The returned array belongs to
    // SANE and holds until the next listing or sane_exit, so the loop below copies its texts into
    // strings.
    const SANE_Status listed = sane_get_devices(&devices, SANE_FALSE);
    PinSaneBackends();
    if (listed != SANE_STATUS_GOOD)
        return Fail(listed);
    // The array ends with a null pointer and carries no count.
    for (size_t i = 0; devices && devices[i]; ++i)
    {
        const SANE_Device& device = *devices[i];
        TW_IDENTITY source;
        // Ids count from 1 while the list counts from 0: the first scanner has Id 1 at index 0.
        source.Id = static_cast<uint32_t>(i + 1);
        source.Manufacturer = device.vendor ? device.vendor : "";
        source.ProductFamily = device.model ? device.model : "";
        source.DeviceName = device.name ? device.name : "";
        // Two scanners of one model differ only by their device name: it belongs to the product's
        // name, which the main program shows and remembers.
        source.ProductName = source.Manufacturer + " " + source.ProductFamily + " (" + source.DeviceName + ")";
        list.push_back(std::move(source));
    }
    // A complete listing ends with this code, as walking through TWAIN's sources does; it is a
    // success here, also for an empty list.
    lastReturnCode = TWRC_ENDOFLIST;
    statusText.clear();
    return true;
}

bool NTwain::SetSource(const TW_IDENTITY* source)
{
    // Null withdraws the choice. The old identity stays in sourceIdentity, so IsSourceChosen has
    // to be asked before it is used.
    if (!source)
    {
        sourceChosen = false;
        return false;
    }
    sourceIdentity = *source;
    sourceChosen = true;
    return true;
}

bool NTwain::GetDefaultSource()
{
    // Takes the first scanner SANE lists. When the listing fails or is empty the choice is
    // withdrawn, so that OpenSource does not try a scanner from an earlier listing.
    std::vector<TW_IDENTITY> sources;
    if (!GetSources(sources) || sources.empty())
        return sourceChosen = false;
    return SetSource(&sources.front());
}

bool NTwain::SelectSource()
{
    // Both the identity and the flag are cleared first; if no scanner is found, nothing of the
    // former choice remains.
    sourceIdentity = TW_IDENTITY{};
    sourceChosen = false;
    return GetDefaultSource();
}

// Opens the chosen scanner, or the first one when none was chosen. Calling it again with a source
// open succeeds and keeps the same handle.
bool NTwain::OpenSource()
{
    if (!IsDsmOpen())
        return false;
    if (sourceOpen)
        return true;
    if (!sourceChosen && !GetDefaultSource())
        return false;
    SANE_Handle handle = nullptr;
    // The device name is what identifies the scanner to SANE; the product name is for display.
    const SANE_Status opened = sane_open(sourceIdentity.DeviceName.c_str(), &handle);
    PinSaneBackends();
    if (opened != SANE_STATUS_GOOD)
        return Fail(opened);
    // The handle is stored only after a successful open, so device stays null as long as there is
    // nothing to close.
    device = handle;
    sourceOpen = true;
    lastReturnCode = TWRC_SUCCESS;
    return IsSourceOpen();
}

// Every image the source has: a document feeder is read until it is empty, a flatbed gives one.
bool NTwain::SetTransferCount() { return IsSourceOpen(); }

bool NTwain::EnableSource(bool)
{
    if (!IsSourceOpen() || sourceEnabled)
        return false;
    // No user interface to show: the source's own settings stand, and its images are ready now.
    if (!PostMessageW(parentWindow, kSourceEventMessage, MSG_XFERREADY, 0))
        return false;
    sourceEnabled = true;
    return true;
}

// Opens the source if needed and enables it. On a source already enabled, EnableSource refuses and
// posts no second event, yet the result is true because the source is enabled.
bool NTwain::Acquire()
{
    if (!IsSourceOpen() && !OpenSource())
        return false;
    if (SetTransferCount())
        EnableSource(true);
    return IsSourceEnabled();
}

bool NTwain::ProcessEvent(const MSG* message)
{
    // An event still in the queue after the source was disabled or closed is not consumed here and
    // starts nothing.
    if (!IsSourceEnabled() || !message)
        return false;
    if (message->message != kSourceEventMessage || message->hwnd != parentWindow)
        return false;
    HandleSourceMessage(static_cast<uint16_t>(message->wParam));
    return true;
}

void NTwain::HandleSourceMessage(uint16_t message)
{
    // Runs the whole transfer of all pages before it returns, so the message loop stands still
    // meanwhile. The request to close is posted at the end of that transfer and arrives here as a
    // later message.
    if (message == MSG_XFERREADY)
        TransferImages();
    else if (message == MSG_CLOSEDSREQ && CanCloseOnRequest())
        CloseSource();
}

int NTwain::DecideTransfer(const TW_IMAGEINFO&) { return 0; }

bool NTwain::CanCloseOnRequest() { return true; }

void NTwain::OnImageReceived(const ScanPage*, const TW_IMAGEINFO&) {}

void NTwain::OnTransfersDone() {}

void NTwain::OnTransferFailed(const std::string& reason)
{
    // The reason goes in as an argument and not as the format, so a percent sign in it does no
    // harm.
    WriteNLogMessage(u"%s", Utf8ToUtf16(reason).c_str());
}

// Each round starts one page with GetImageInfo and then transfers, skips or ends as DecideTransfer
// says. With a feeder pending stays true after a page, and the loop ends when the next
// GetImageInfo fails, normally because no sheet is left.
void NTwain::TransferImages()
{
    bool pending = true;
    // The source is checked again for each page because the code that received the last one may
    // have disabled or closed it.
    while (pending && IsSourceEnabled())
    {
        TW_IMAGEINFO info;
        if (!GetImageInfo(info))
            break;
        switch (DecideTransfer(info))
        {
        case 0:
            pending = TransferNativeImage(info);
            break;
        case 1:
        {
            // A page is skipped on SANE by reading it to its end.
            std::vector<BYTE> skipped;
            std::string reason;
            if (ReadFrame(skipped, reason) == TWRC_XFERDONE)
                pending = EndTransfer();
            else
                pending = false;
            break;
        }
        // The value 2 ends the transfers, and so does any value not known here. The page already
        // started is cancelled by ResetTransfers below.
        default:
            pending = false;
            break;
        }
    }
    // Covers every way out of the loop, including a page started and not read. OnTransfersDone
    // follows, so the scanner is at rest when the derived class finishes its work.
    ResetTransfers();
    OnTransfersDone();
    // Nothing is left to scan, and no dialog keeps the source open: it asks to be closed.
    if (IsSourceEnabled())
        PostMessageW(parentWindow, kSourceEventMessage, MSG_CLOSEDSREQ, 0);
}

bool NTwain::GetImageInfo(TW_IMAGEINFO& info)
{
    if (!IsSourceEnabled())
        return false;
    SANE_Handle handle = Handle(device);
    // A device may refuse its options while it scans: they are read before.
    const int resolution = SourceResolution();
    // Read again for each page, before the start; EndTransfer uses it to decide whether another
    // sheet may follow.
    feeder = IsFeederSource();
    if (const SANE_Status status = sane_start(handle); status != SANE_STATUS_GOOD)
    {
        // An empty feeder ends the transfers as a TWAIN source's count of 0 does.
        if (status != SANE_STATUS_NO_DOCS)
            OnTransferFailed(std::string("Scan failed: ") + sane_strstatus(status));
        // Set although the start failed, so that ResetTransfers still calls sane_cancel; SANE
        // expects that to end a feeder's batch after its last sheet too.
        started = true;
        return Fail(status);
    }
    started = true;
    SANE_Parameters parameters{};
    if (const SANE_Status status = sane_get_parameters(handle, &parameters); status != SANE_STATUS_GOOD)
    {
        OnTransferFailed(std::string("Scan failed: ") + sane_strstatus(status));
        return Fail(status);
    }
    // ReadFrame and ScanFrameToPage work from this copy of the scanner's own description, while
    // info describes the page that is handed on.
    frame.format = parameters.format;
    frame.bytesPerLine = parameters.bytes_per_line;
    frame.pixelsPerLine = parameters.pixels_per_line;
    frame.lines = parameters.lines;
    frame.depth = parameters.depth;
    info = TW_IMAGEINFO{};
    info.XResolution = info.YResolution = resolution;
    info.ImageWidth = frame.pixelsPerLine;
    info.ImageLength = frame.lines;
    info.SamplesPerPixel = static_cast<int16_t>(ScanFrameChannels(frame));
    // Describes the converted page, not the scanner's samples: 16-bit grey becomes 8 and 16-bit
    // colour 24, since the conversion keeps the high byte of each sample.
    info.BitsPerPixel = static_cast<int16_t>(frame.format == kScanFrameRgb ? 24 : frame.depth == 1 ? 1 : 8);
    lastReturnCode = TWRC_SUCCESS;
    return true;
}

uint16_t NTwain::ReadFrame(std::vector<BYTE>& data, std::string& reason)
{
    data.clear();
    // Checked before anything is read, because the limit and the reserved memory below are
    // computed from these values.
    if (std::string refused = CheckScanFrame(frame); !refused.empty())
    {
        reason = "Scan refused: " + refused;
        return TWRC_FAILURE;
    }
    // Is 0 when the number of lines is unknown; the limit is then the most lines a picture may
    // have. A colour page of 2550 x 3300 pixels with 7650 bytes a line gives exactly 25245000.
    const uint64_t expected = ScanFrameBytes(frame);
    const uint64_t limit =
        expected ? expected : static_cast<uint64_t>(ScanFrameMaxLines(frame)) * static_cast<uint64_t>(frame.bytesPerLine);
    // What a scanner claims is not taken in advance beyond a page of common size.
    data.reserve(static_cast<size_t>(std::min<uint64_t>(expected, 64u << 20)));
    std::vector<SANE_Byte> chunk(64 * 1024);
    for (;;)
    {
        // One call may deliver any part of the frame, in no relation to line ends, so the pieces
        // are joined until SANE reports the end.
        SANE_Int length = 0;
        const SANE_Status status = sane_read(Handle(device), chunk.data(), static_cast<SANE_Int>(chunk.size()), &length);
        if (status == SANE_STATUS_EOF)
            return TWRC_XFERDONE;
        if (status == SANE_STATUS_CANCELLED)
            return TWRC_CANCEL;
        if (status != SANE_STATUS_GOOD)
        {
            reason = std::string("Scan failed: ") + sane_strstatus(status);
            return TWRC_FAILURE;
        }
        // Checked before the piece is appended, so the data does not grow past the limit. A frame
        // that ends too early passes here and is refused by ScanFrameToPage, which compares the
        // sizes.
        if (length < 0 || length > static_cast<SANE_Int>(chunk.size()) ||
            data.size() + static_cast<size_t>(length) > limit)
        {
            reason = "Scan refused: the frame is longer than its parameters";
            return TWRC_FAILURE;
        }
        data.insert(data.end(), chunk.begin(), chunk.begin() + length);
    }
}

bool NTwain::TransferNativeImage(const TW_IMAGEINFO& info)
{
    std::vector<BYTE> data;
    std::string reason;
    lastReturnCode = ReadFrame(data, reason);
    if (lastReturnCode == TWRC_XFERDONE)
    {
        ScanPage page;
        reason = ScanFrameToPage(frame, data.data(), data.size(), page);
        if (reason.empty())
        {
            // The conversion leaves the resolution unset, so it is filled in before the page is
            // handed on. An unknown resolution of 0 stays 0.
            page.xPelsPerMeter = ScanPelsPerMeter(info.XResolution);
            page.yPelsPerMeter = ScanPelsPerMeter(info.YResolution);
            OnImageReceived(&page, info);
        }
        else
        {
            reason = "Scan refused: " + reason;
            lastReturnCode = TWRC_FAILURE;
        }
    }
    if (lastReturnCode == TWRC_FAILURE)
    {
        // What follows a broken frame cannot be trusted either.
        OnTransferFailed(reason);
        // Clears started, which makes the later reset in TransferImages do nothing; returning
        // false ends the loop even if the feeder holds more sheets.
        ResetTransfers();
        return false;
    }
    return EndTransfer();
}

bool NTwain::EndTransfer()
{
    // A feeder may hold another sheet: the next sane_start tells. A flatbed's page was the one.
    if (started && feeder)
        return true;
    ResetTransfers();
    return false;
}

void NTwain::ResetTransfers()
{
    // sane_cancel is called once for a started scan; repeated calls find started cleared and do
    // nothing.
    if (started && device)
        sane_cancel(Handle(device));
    started = false;
}

bool NTwain::IsFeederSource() const
{
    if (!device)
        return false;
    const SANE_Int index = FindOption(Handle(device), SANE_NAME_SCAN_SOURCE);
    if (index < 0)
        return false;
    // The value is read as text only if the option is a string, and the size the backend states is
    // bounded before memory is taken for it.
    const SANE_Option_Descriptor* option = sane_get_option_descriptor(Handle(device), index);
    if (!option || option->type != SANE_TYPE_STRING || option->size <= 0 || option->size > 4096)
        return false;
    std::vector<char> value(static_cast<size_t>(option->size) + 1, 0);
    if (sane_control_option(Handle(device), index, SANE_ACTION_GET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD)
        return false;
    // The buffer is one byte longer than the option, so this ends the text even when the backend
    // filled its whole size.
    value.back() = 0;
    const std::string source(value.data());
    // Source names differ between backends, so parts of them are looked for: "ADF Duplex" and
    // "Document Feeder" count as feeders, "Flatbed" does not.
    return ContainsWord(source, "adf") || ContainsWord(source, "feeder");
}

int NTwain::SourceResolution() const
{
    const SANE_Int index = FindOption(Handle(device), SANE_NAME_SCAN_RESOLUTION);
    if (index < 0)
        return 0;
    // The option must be a number and hold at least one whole word, otherwise the resolution
    // counts as unknown.
    const SANE_Option_Descriptor* option = sane_get_option_descriptor(Handle(device), index);
    if (!option || option->size < static_cast<SANE_Int>(sizeof(SANE_Word)) ||
        (option->type != SANE_TYPE_INT && option->type != SANE_TYPE_FIXED))
        return 0;
    // A list option holds several words; the first is the resolution of both directions.
    std::vector<SANE_Word> value(static_cast<size_t>(option->size) / sizeof(SANE_Word) + 1, 0);
    if (sane_control_option(Handle(device), index, SANE_ACTION_GET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD)
        return 0;
    // A fixed-point value has 16 bits after the point: 19660800 / 65536 is 300 dpi.
    const double dpi = option->type == SANE_TYPE_FIXED ? SANE_UNFIX(value[0]) : static_cast<double>(value[0]);
    // Rounded to the nearest whole number, 299.7 to 300. Values outside the range become 0 for
    // unknown, which also keeps the conversion to int within its limits.
    return dpi > 0 && dpi < 100000 ? static_cast<int>(dpi + 0.5) : 0;
}

bool NTwain::DisableSource()
{
    if (!sourceEnabled)
        return false;
    // A running scan is cancelled before the source counts as disabled. The result is false when
    // it was not enabled, which CloseSource may ignore.
    ResetTransfers();
    sourceEnabled = false;
    return true;
}

// The order matters: the scan is cancelled first, then the handle is closed, and after that it is
// forgotten so that no later call can use it.
bool NTwain::CloseSource()
{
    if (!IsSourceOpen())
        return false;
    DisableSource();
    sane_close(Handle(device));
    device = nullptr;
    sourceOpen = false;
    return true;
}

bool NTwain::CloseDsm()
{
    if (!IsDsmOpen())
        return false;
    CloseSource();
    dsmOpen = false;
    return true;
}

void NTwain::CloseForExit()
{
    if (!loaded)
        return;
    // With loaded cleared after this, a later Close returns at once and sane_exit is not called.
    CloseDsm();
    loaded = false;
}

void NTwain::Close()
{
    if (!loaded)
        return;
    // The device must be closed before sane_exit, which makes every SANE handle invalid.
    CloseDsm();
    sane_exit();
    loaded = false;
}
