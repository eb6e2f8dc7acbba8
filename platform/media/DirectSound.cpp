// DirectSound's capture and output objects over PulseAudio: device lists from the server's
// sources and sinks, capture rings filled by a thread that reads the simple API.
#include "platform/media/DirectSound.h"

#include "platform/kernel/SystemLibraries.h"
#include "platform/kernel/Utf.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{
using tvq::ole::ComObject;

// One source or sink. The strings are copies, because the server's info structures last only as
// long as the callback that receives them.
struct PulseDevice
{
    // The name opens the device and is what DeviceGuid hashes; the description is only shown to
    // the user.
    std::string name;
    std::string description;
    pa_sample_spec spec{};
};

// Both the result of ListDevices and the state its callbacks work on: they are plain C callbacks
// and reach it through their data pointer.
struct DeviceList
{
    // Tells the server-info callback which of the two default names to keep.
    bool sources = true;
    std::vector<PulseDevice> devices;
    std::string defaultName;
};

// Runs the main loop until the operation is done; false when the connection fails meanwhile.
bool Await(pa_mainloop* loop, pa_context* context, pa_operation* operation)
{
    // The library returns a null operation when a request could not be issued, so callers can pass
    // the result of a request straight in.
    if (!operation)
        return false;
    // Each turn blocks until something happens. The context is checked as well, because a lost
    // connection may leave the operation without an answer.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        if (pa_mainloop_iterate(loop, 1, nullptr) < 0 || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        {
            // The operation's reference is given up here on failure and below on success, so the
            // caller never releases it.
            pa_operation_unref(operation);
            return false;
        }
    pa_operation_unref(operation);
    return true;
}

// The server's sources (capture) or sinks (output) in the order it reports them; false when no
// server answers. The server is never started for this.
bool ListDevices(bool sources, DeviceList& list)
{
    // A private loop and connection for each listing: all callbacks run on this thread inside
    // pa_mainloop_iterate, so the list needs no lock.
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return false;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "TVQ sound devices");
    bool listed = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0)
    {
        pa_context_state_t state;
        // Two ways out besides a loop error: the context is ready, or it has failed or ended. The
        // state is therefore asked again below before anything is requested.
        while ((state = pa_context_get_state(context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
            if (pa_mainloop_iterate(loop, 1, nullptr) < 0)
                break;
        if (pa_context_get_state(context) == PA_CONTEXT_READY)
        {
            // The lambdas capture nothing, which is what lets them convert to the library's
            // function pointers. Without server info or a default device the name becomes empty,
            // and FindDevice then falls back to the first device.
            const auto server = [](pa_context*, const pa_server_info* info, void* data) {
                auto* l = static_cast<DeviceList*>(data);
                const char* name = info ? (l->sources ? info->default_source_name : info->default_sink_name) : nullptr;
                l->defaultName = name ? name : "";
            };
            // Set before the request, since the callback reads it to choose between source and
            // sink.
            list.sources = sources;
            listed = Await(loop, context, pa_context_get_server_info(context, server, &list));
            if (listed && sources)
            {
                const auto source = [](pa_context*, const pa_source_info* info, int end, void* data) {
                    // Called once for each source and a last time with end set and no info; that
                    // last call adds nothing. A missing description is replaced by the name.
                    if (!end && info)
                        static_cast<DeviceList*>(data)->devices.push_back(
                            {info->name, info->description ? info->description : info->name, info->sample_spec});
                };
                listed = Await(loop, context, pa_context_get_source_info_list(context, source, &list));
            }
            else if (listed)
            {
                const auto sink = [](pa_context*, const pa_sink_info* info, int end, void* data) {
                    if (!end && info)
                        static_cast<DeviceList*>(data)->devices.push_back(
                            {info->name, info->description ? info->description : info->name, info->sample_spec});
                };
                listed = Await(loop, context, pa_context_get_sink_info_list(context, sink, &list));
            }
        }
        pa_context_disconnect(context);
    }
    // The context goes before the loop whose API it uses. It is released even when connecting
    // failed.
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    return listed;
}

// A device's GUID: made from its name, so that it stays the same while the device exists.
GUID DeviceGuid(const std::string& name)
{
    // Two 64-bit hashes run over the same bytes from different starts and with different steps,
    // giving enough bits for a whole GUID. Changing a constant changes each device's GUID, and one
    // that a program has stored would no longer be found.
    uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
    for (unsigned char c : name)
    {
        a = (a ^ c) * 0x100000001b3ull;
        b = (b ^ c) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
    }
    GUID guid{};
    guid.Data1 = DWORD(a >> 32);
    guid.Data2 = WORD(a >> 16);
    // The low 12 bits of the hash stay and the top digit becomes 4: a low word of 0xABCD gives
    // 0x4BCD.
    guid.Data3 = WORD((a & 0x0FFF) | 0x4000); // a version-4 shape
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = BYTE(b >> (8 * i));
    // The top two bits become binary 10, the variant mark that goes with the version digit: 0xFF
    // turns into 0xBF.
    guid.Data4[0] = BYTE((guid.Data4[0] & 0x3F) | 0x80);
    return guid;
}

// The device of the GUID, or the default one for null; false when there is none.
bool FindDevice(bool sources, const GUID* guid, PulseDevice& found)
{
    // The server is asked afresh each time, so a device that has gone since the enumeration is not
    // found.
    DeviceList list;
    if (!ListDevices(sources, list))
        return false;
    // No table of GUIDs is kept: each name is hashed again and compared, which works because
    // DeviceGuid depends on the name alone.
    for (const PulseDevice& device : list.devices)
        if (guid ? DeviceGuid(device.name) == *guid : device.name == list.defaultName)
        {
            found = device;
            return true;
        }
    // Only a request for the default falls back to the first device; a GUID that matches nothing
    // fails, so the program does not get another device than it chose.
    if (!guid && !list.devices.empty())
    {
        found = list.devices.front();
        return true;
    }
    return false;
}

// Reports the default device first, with a null GUID, then each listed one. A callback that
// returns FALSE ends the listing, and that still counts as success. The strings passed live only
// for the duration of the call.
HRESULT Enumerate(bool sources, LPDSENUMCALLBACKW callback, LPVOID context)
{
    if (!callback)
        return DSERR_INVALIDPARAM;
    DeviceList list;
    if (!ListDevices(sources, list))
        return DS_OK; // no server: no devices
    if (!callback(nullptr, sources ? u"Primary Sound Capture Driver" : u"Primary Sound Driver", u"", context))
        return DS_OK;
    for (const PulseDevice& device : list.devices)
    {
        GUID guid = DeviceGuid(device.name);
        const std::u16string description = Utf8ToUtf16(device.description);
        const std::u16string module = Utf8ToUtf16(device.name);
        if (!callback(&guid, description.c_str(), module.c_str(), context))
            break;
    }
    return DS_OK;
}

// Any format but unsigned 8-bit counts as 16, so a device with 24-bit or float samples is
// described as a 16-bit one.
int BitsOf(pa_sample_format_t format)
{
    return format == PA_SAMPLE_U8 ? 8 : 16;
}

// The capability bit of a device's own format; 0 for a format outside the sixteen.
DWORD FormatBitOf(const pa_sample_spec& spec)
{
    // Each rate owns four bits, in the order mono 8, stereo 8, mono 16, stereo 16. For 44100 Hz
    // stereo 16-bit the shift is 8 and the index 1 + 2 = 3, so the result is 1 << 11 = 0x800.
    int rateShift = -1;
    switch (spec.rate)
    {
    case 11025:
        rateShift = 0;
        break;
    case 22050:
        rateShift = 4;
        break;
    case 44100:
        rateShift = 8;
        break;
    case 48000:
        rateShift = 12;
        break;
    default:
        return 0;
    }
    if ((spec.channels != 1 && spec.channels != 2) || (spec.format != PA_SAMPLE_U8 && spec.format != PA_SAMPLE_S16LE))
        return 0;
    const int index = (spec.channels == 2 ? 1 : 0) + (spec.format == PA_SAMPLE_S16LE ? 2 : 0);
    return DWORD(1u << (rateShift + index));
}

// The gate for formats from the program; null is refused too. After it nBlockAlign is 1, 2 or 4
// (stereo 16-bit: 2 * 16 / 8 = 4), so later code can divide by it.
bool IsPcmOfDevices(const WAVEFORMATEX* format)
{
    return format && format->wFormatTag == WAVE_FORMAT_PCM && (format->wBitsPerSample == 8 || format->wBitsPerSample == 16) &&
           (format->nChannels == 1 || format->nChannels == 2) && format->nSamplesPerSec >= 1000 &&
           format->nSamplesPerSec <= 192000 && format->nBlockAlign == format->nChannels * format->wBitsPerSample / 8;
}

// Serves the GetFormat of both buffer classes. A null format asks only for the size needed and
// then requires written; otherwise a smaller size gives a truncated copy, and written says how
// many bytes were copied.
HRESULT CopyFormat(const WAVEFORMATEX& from, WAVEFORMATEX* format, DWORD size, DWORD* written)
{
    if (!format)
    {
        if (!written)
            return DSERR_INVALIDPARAM;
        *written = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    const DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
    std::memcpy(format, &from, n);
    if (written)
        *written = n;
    return DS_OK;
}

// A ring of sound filled by its own thread between Start and Stop. The program polls the position
// and reads the ring through Lock; the thread and the program's calls share only the ring, the
// position and the running flag while recording.
class CaptureBuffer final : public ComObject<IDirectSoundCaptureBuffer8>
{
public:
    CaptureBuffer(std::string device, const WAVEFORMATEX& format, DWORD bytes)
        : device(std::move(device)), format(format), ring(bytes, format.wBitsPerSample == 8 ? 0x80 : 0)
    {
    }

    HRESULT STDMETHODCALLTYPE GetCaps(DSCBCAPS* caps) override
    {
        if (!caps)
            return DSERR_INVALIDPARAM;
        *caps = {sizeof(DSCBCAPS), 0, DWORD(ring.size()), 0};
        return DS_OK;
    }
    // Both positions are one value, since Fill moves it only after its copy: the bytes just behind
    // it are ready to read. The acquire here pairs with the release there, so whoever sees the new
    // position also sees the bytes.
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(DWORD* capture, DWORD* read) override
    {
        const DWORD at = position.load(std::memory_order_acquire);
        if (capture)
            *capture = at;
        if (read)
            *read = at;
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* out, DWORD size, DWORD* written) override
    {
        return CopyFormat(format, out, size, written);
    }
    // The flag can fall without a call to Stop: the reading thread clears it when a capture that
    // does not loop reaches the end of the ring, or when a read fails.
    HRESULT STDMETHODCALLTYPE GetStatus(DWORD* status) override
    {
        if (!status)
            return DSERR_INVALIDPARAM;
        *status = running.load() ? (DSCBSTATUS_CAPTURING | (looping ? DSCBSTATUS_LOOPING : 0)) : 0;
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE Initialize(void*, const DSCBUFFERDESC*) override { return DSERR_ALREADYINITIALIZED; }
    // Gives pointers straight into the ring, in two parts when the range passes its end: with a
    // ring of 1000 bytes, offset 900 and 300 bytes, part1 is 100 bytes at 900 and part2 is 200
    // bytes at 0. The reading thread is not held back meanwhile, so the program should stay behind
    // the capture position.
    HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
                                   DWORD* bytes2, DWORD flags) override
    {
        const DWORD size = DWORD(ring.size());
        if (flags & DSCBLOCK_ENTIREBUFFER)
            bytes = size;
        if (!part1 || !bytes1 || offset >= size || bytes > size || bytes == 0)
            return DSERR_INVALIDPARAM;
        *part1 = ring.data() + offset;
        *bytes1 = std::min(bytes, size - offset);
        const DWORD rest = bytes - *bytes1;
        if (part2)
            *part2 = rest ? ring.data() : nullptr;
        if (bytes2)
            *bytes2 = rest;
        // A range that wraps needs both second-part pointers, or the caller would not learn where
        // the rest lies.
        if (rest && (!part2 || !bytes2))
            return DSERR_INVALIDPARAM;
        return DS_OK;
    }
    // While a capture runs, another Start succeeds and changes nothing, its flags included. The
    // position is not reset, so recording goes on from where the last one left it.
    HRESULT STDMETHODCALLTYPE Start(DWORD flags) override
    {
        if (running.load())
            return DS_OK;
        pa_sample_spec spec{format.wBitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE, format.nSamplesPerSec,
                            uint8_t(format.nChannels)};
        // Reads of 20 ms: the ring's positions move in small steps, as a device's do.
        chunk = std::max<DWORD>(format.nBlockAlign, format.nAvgBytesPerSec / 50 / format.nBlockAlign * format.nBlockAlign);
        pa_buffer_attr attributes{};
        // The largest value leaves the buffer's limit to the server, while fragsize asks for
        // delivery in pieces of one read. Without it the server may send larger pieces, and the
        // position would move in jumps.
        attributes.maxlength = UINT32_MAX;
        attributes.fragsize = chunk;
        int error = 0;
        stream = pa_simple_new(nullptr, "TVQ", PA_STREAM_RECORD, device.empty() ? nullptr : device.c_str(),
                                   "capture", &spec, nullptr, &attributes, &error);
        if (!stream)
            return DSERR_NODRIVER;
        // Set before the thread exists, because Fill reads it without a lock.
        looping = (flags & DSCBSTART_LOOPING) != 0;
        // Must come before the thread starts: Fill loops only while this is true and would
        // otherwise end at once.
        running.store(true);
        reader = std::thread([this] { Fill(); });
        return DS_OK;
    }
    // The stream goes with the stop: sound between a stop and the next start is not recorded.
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        // The order matters: clear the flag, wait for the thread, then free the stream, which the
        // thread may still be reading. The wait can last until the read in progress returns, about
        // 20 ms of sound.
        running.store(false);
        if (reader.joinable())
            reader.join();
        if (stream)
            pa_simple_free(stream);
        // Makes a second Stop harmless, such as the one from the destructor after the program's
        // own.
        stream = nullptr;
        return DS_OK;
    }
    // Nothing to do, as Lock gave out the ring itself and not a copy.
    HRESULT STDMETHODCALLTYPE Unlock(void*, DWORD, void*, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE GetObjectInPath(REFGUID, DWORD, REFGUID, void**) override { return DSERR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE GetFXStatus(DWORD, DWORD*) override { return DSERR_UNSUPPORTED; }

protected:
    // Ends the thread before the ring and the other members it uses are destroyed.
    ~CaptureBuffer() override { Stop(); }
    // Adds the older base interface to what the object answers to; for other ids it gives null.
    void* Inherited(REFIID riid) override
    {
        return riid == IID_IDirectSoundCaptureBuffer ? static_cast<IDirectSoundCaptureBuffer*>(this) : nullptr;
    }

private:
    // The reading thread: each read goes into the ring at the capture position, which moves on
    // only after the bytes are there.
    void Fill()
    {
        // Reads go here first, since one read may have to be split at the end of the ring.
        std::vector<uint8_t> bytes(chunk);
        const DWORD size = DWORD(ring.size());
        while (running.load())
        {
            int error = 0;
            // Blocks until the whole chunk has arrived. On failure the position stays at the end
            // of the last complete read.
            if (pa_simple_read(stream, bytes.data(), bytes.size(), &error) < 0)
                break;
            DWORD at = position.load(std::memory_order_relaxed);
            DWORD done = 0;
            while (done < chunk)
            {
                // Copies up to the end of the ring at most, then goes on from 0. With a ring of
                // 1000, position 900 and a chunk of 440, the first turn copies 100 bytes and the
                // second 340, leaving the position at 340. A ring shorter than a chunk just takes
                // more turns.
                const DWORD n = std::min(chunk - done, size - at);
                std::memcpy(ring.data() + at, bytes.data() + done, n);
                done += n;
                at = (at + n) % size;
                // Position 0 after a copy means that the ring has just been filled to its end.
                // Without looping the capture is over, and what is left of the chunk is dropped so
                // as not to overwrite the start.
                if (at == 0 && !looping)
                {
                    position.store(0, std::memory_order_release);
                    running.store(false);
                    return;
                }
            }
            position.store(at, std::memory_order_release);
        }
        running.store(false);
    }

    // An empty name makes Start open the server's default source.
    const std::string device;
    const WAVEFORMATEX format;
    // Never resized after construction, so pointers from Lock hold as long as the buffer lives. It
    // starts as silence, which is 0x80 for unsigned 8-bit samples and 0 for 16-bit ones.
    std::vector<uint8_t> ring;
    pa_simple* stream = nullptr;
    // Bytes in one read, always whole frames: 11025 Hz mono 16-bit is 22050 bytes a second, 22050
    // / 50 = 441, rounded down to 440.
    DWORD chunk = 0;
    bool looping = false;
    std::atomic<bool> running{false};
    std::atomic<DWORD> position{0};
    std::thread reader;
};

// Stands for one source, chosen by Initialize, which has to succeed before GetCaps or
// CreateCaptureBuffer does anything. Buffers get a copy of the device's name and do not refer back
// to this object.
class Capture final : public ComObject<IDirectSoundCapture>
{
public:
    HRESULT STDMETHODCALLTYPE CreateCaptureBuffer(const DSCBUFFERDESC* description, IDirectSoundCaptureBuffer** buffer,
                                                  IUnknown* outer) override
    {
        if (!buffer || !description || outer)
            return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (!initialized)
            return DSERR_UNINITIALIZED;
        const WAVEFORMATEX* format = description->lpwfxFormat;
        if (!IsPcmOfDevices(format))
            return DSERR_BADFORMAT;
        // At most 64 MB, and whole frames only: as chunks are whole frames too, the capture
        // position always falls on a frame boundary, also after the wrap.
        if (description->dwBufferBytes == 0 || description->dwBufferBytes > (64u << 20) ||
            description->dwBufferBytes % format->nBlockAlign != 0)
            return DSERR_INVALIDPARAM;
        *buffer = new CaptureBuffer(device.name, *format, description->dwBufferBytes);
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCaps(DSCCAPS* caps) override
    {
        if (!caps)
            return DSERR_INVALIDPARAM;
        if (!initialized)
            return DSERR_UNINITIALIZED;
        *caps = {sizeof(DSCCAPS), 0, FormatBitOf(device.spec), device.spec.channels};
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE Initialize(const GUID* guid) override
    {
        if (initialized)
            return DSERR_ALREADYINITIALIZED;
        // An all-zero GUID counts as null and means the default source. After a failure the object
        // stays uninitialized, so Initialize can be tried again.
        if (!FindDevice(true, guid && *guid != GUID_NULL ? guid : nullptr, device))
            return DSERR_NODRIVER;
        initialized = true;
        return DS_OK;
    }

private:
    PulseDevice device;
    bool initialized = false;
};

// Holds a format and plays nothing: programs set and read the output format through it, while
// calls that would need sample memory or a play position report that they are unsupported.
class PrimaryBuffer final : public ComObject<IDirectSoundBuffer>
{
public:
    explicit PrimaryBuffer(const WAVEFORMATEX& format) : format(format) {}
    HRESULT STDMETHODCALLTYPE GetCaps(void*) override { return DSERR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(DWORD*, DWORD*) override { return DSERR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* out, DWORD size, DWORD* written) override
    {
        return CopyFormat(format, out, size, written);
    }
    HRESULT STDMETHODCALLTYPE GetVolume(LONG* volume) override { return volume ? (*volume = 0, DS_OK) : DSERR_INVALIDPARAM; }
    HRESULT STDMETHODCALLTYPE GetPan(LONG* pan) override { return pan ? (*pan = 0, DS_OK) : DSERR_INVALIDPARAM; }
    HRESULT STDMETHODCALLTYPE GetFrequency(DWORD*) override { return DSERR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE GetStatus(DWORD* status) override { return status ? (*status = 0, DS_OK) : DSERR_INVALIDPARAM; }
    HRESULT STDMETHODCALLTYPE Initialize(void*, const DSBUFFERDESC*) override { return DSERR_ALREADYINITIALIZED; }
    HRESULT STDMETHODCALLTYPE Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override
    {
        return DSERR_UNSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE Play(DWORD, DWORD, DWORD) override { return DSERR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD) override { return DSERR_UNSUPPORTED; }
    // The format the program mixes in; the server converts it to the device's own.
    HRESULT STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* wanted) override
    {
        // Null is refused here as well, with the same error as a format that does not fit.
        if (!IsPcmOfDevices(wanted))
            return DSERR_BADFORMAT;
        format = *wanted;
        // The copy has no extra bytes behind it, so it must not announce any.
        format.cbSize = 0;
        return DS_OK;
    }
    // Accepted without effect, so that a program setting its volume does not fail; GetVolume goes
    // on reporting 0, full volume.
    HRESULT STDMETHODCALLTYPE SetVolume(LONG) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetPan(LONG) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetFrequency(DWORD) override { return DSERR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE Stop() override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE Unlock(void*, DWORD, void*, DWORD) override { return DSERR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE Restore() override { return DS_OK; }

private:
    WAVEFORMATEX format;
};

// The output side, bound to one sink by Initialize. It takes the place of DirectSound for device
// choice and format questions; its only buffer is a PrimaryBuffer that starts with a format
// derived from the sink's.
class Output final : public ComObject<IDirectSound8>
{
public:
    HRESULT STDMETHODCALLTYPE CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer,
                                                IUnknown* outer) override
    {
        // The size must match exactly, because it tells which layout of the description the caller
        // was built with.
        if (!buffer || !description || outer || description->dwSize != sizeof(DSBUFFERDESC))
            return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (!initialized)
            return DSERR_UNINITIALIZED;
        // Sound is played by the players, not mixed here: only the primary buffer exists.
        if (!(description->dwFlags & DSBCAPS_PRIMARYBUFFER))
            return DSERR_UNSUPPORTED;
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        // Brings the sink's format within mono or stereo, 8 or 16 bits. A sink with 6 channels of
        // float at 48000 Hz becomes stereo 16-bit: 4 bytes a frame, 192000 bytes a second.
        format.nChannels = WORD(std::clamp<int>(device.spec.channels, 1, 2));
        format.nSamplesPerSec = device.spec.rate;
        format.wBitsPerSample = WORD(BitsOf(device.spec.format));
        format.nBlockAlign = WORD(format.nChannels * format.wBitsPerSample / 8);
        format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
        *buffer = new PrimaryBuffer(format);
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCaps(DSCAPS* caps) override
    {
        if (!caps)
            return DSERR_INVALIDPARAM;
        // Apart from the size and the single primary buffer the caps stay zero, so a program sees
        // no hardware buffers or mixing to count on.
        std::memset(caps, 0, sizeof *caps);
        caps->dwSize = sizeof *caps;
        caps->dwPrimaryBuffers = 1;
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE DuplicateSoundBuffer(IDirectSoundBuffer*, IDirectSoundBuffer**) override
    {
        return DSERR_UNSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND, DWORD level) override
    {
        // The levels are consecutive numbers, so a range check covers them. The level itself is
        // not kept.
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
            return DSERR_INVALIDPARAM;
        return initialized ? DS_OK : DSERR_UNINITIALIZED;
    }
    HRESULT STDMETHODCALLTYPE Compact() override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE GetSpeakerConfig(DWORD* config) override
    {
        return config ? (*config = 0, DS_OK) : DSERR_INVALIDPARAM;
    }
    HRESULT STDMETHODCALLTYPE SetSpeakerConfig(DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE Initialize(const GUID* guid) override
    {
        if (initialized)
            return DSERR_ALREADYINITIALIZED;
        // The same search as in Capture::Initialize, but among the sinks.
        if (!FindDevice(false, guid && *guid != GUID_NULL ? guid : nullptr, device))
            return DSERR_NODRIVER;
        initialized = true;
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE VerifyCertification(DWORD* certified) override
    {
        return certified ? (*certified = 0, DS_OK) : DSERR_INVALIDPARAM;
    }

private:
    PulseDevice device;
    bool initialized = false;
};

// Makes a new object that is not yet bound to a device and asks it for the interface; the program
// must still call Initialize on it.
template <class T> HRESULT Create(REFIID riid, void** object)
{
    return (new T)->Hand(riid, object);
}

// The parameter's type admits only functions with the enumeration signature, so the cast cannot
// take in another function by mistake.
FARPROC ExportOf(HRESULT (*function)(LPDSENUMCALLBACKW, LPVOID))
{
    return reinterpret_cast<FARPROC>(function);
}

bool RegisterSound()
{
    tvq::ole::RegisterLayerClass(CLSID_DirectSound8, Create<Output>);
    tvq::ole::RegisterLayerClass(CLSID_DirectSoundCapture8, Create<Capture>);
    // Static, so the table outlives this call. The entries with a number sign let the same two
    // functions be found by ordinal as well as by name.
    static const SystemExport exports[] = {
        {"DirectSoundEnumerateW", ExportOf(DirectSoundEnumerateW)},
        {"DirectSoundCaptureEnumerateW", ExportOf(DirectSoundCaptureEnumerateW)},
        {"#3", ExportOf(DirectSoundEnumerateW)},
        {"#8", ExportOf(DirectSoundCaptureEnumerateW)},
    };
    RegisterSystemExports(u"dsound.dll", exports, std::size(exports));
    // The value only gives the constant below something to be initialized with, which is what runs
    // the registration before main.
    return true;
}
} // namespace

// False selects the sinks, true in the function below the sources; both otherwise share Enumerate
// and its rules.
HRESULT DirectSoundEnumerateW(LPDSENUMCALLBACKW callback, LPVOID context)
{
    return Enumerate(false, callback, context);
}

HRESULT DirectSoundCaptureEnumerateW(LPDSENUMCALLBACKW callback, LPVOID context)
{
    return Enumerate(true, callback, context);
}

// The linker keeps this object (and so the classes and exports) for every program of the layer.
extern "C" const bool tvq_sound_classes_registered = RegisterSound();
