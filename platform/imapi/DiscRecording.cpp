// The recorders and the data-disc writer on libburn: the master lists the drive addresses, a
// recorder is one address (held while it has exclusive access), the writer burns one stream as a
// single data track and, when asked, reads it back and compares it.
#include "platform/imapi/BurnDrives.h"
#include "platform/imapi/Imapi2.h"
#include "platform/kernel/Utf.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tvq::imapi
{
namespace
{
// Lists drives, holds them and burns a stream to a blank medium through three COM classes that
// share libburn's process-wide lock. An address from the master initializes a recorder, and the
// writer reaches that recorder's drive through IBurnRecorder, borrowing the one it holds or
// grabbing it for a single step. A write needs a recorder and a client name first; then it checks
// the medium, burns from libburn's thread while the caller waits, and optionally reads the track
// back to compare checksums. The lock is held for the whole burn, so cancelling goes through an
// atomic drive pointer instead. The classes register themselves during static initialization.
std::atomic<ReadBackHook> readBackHook{nullptr};

// The caller owns the returned string. Allocation failure comes back as null, which the property
// getters turn into E_OUTOFMEMORY.
BSTR NewBstr(const std::string& text)
{
    return SysAllocString(Utf8ToUtf16(text).c_str());
}

// Takes the length stored with the BSTR, not the first terminator, and reads a null BSTR as empty.
std::string Narrow(BSTR text)
{
    return text ? Utf16ToUtf8(std::u16string_view(text, SysStringLen(text))) : std::string();
}

class DiscMaster final : public ole::ComObject<IDiscMaster2>
{
public:
    HRESULT STDMETHODCALLTYPE get_Item(LONG index, BSTR* value) override
    {
        if (!value)
            return E_POINTER;
        *value = nullptr;
        Load();
        if (index < 0 || index >= static_cast<LONG>(addresses.size()))
            return E_INVALIDARG;
        *value = NewBstr(addresses[index]);
        return *value ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_Count(LONG* value) override
    {
        if (!value)
            return E_POINTER;
        Load();
        *value = static_cast<LONG>(addresses.size());
        return S_OK;
    }
    // Supported while the system has at least one drive to write with.
    HRESULT STDMETHODCALLTYPE get_IsSupportedEnvironment(VARIANT_BOOL* value) override
    {
        if (!value)
            return E_POINTER;
        Load();
        *value = addresses.empty() ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }

private:
    // The first property call fills the list and later ones reuse it, so an index stays valid
    // between get_Count and get_Item. A drive that appears afterwards is seen only by a new
    // master.
    void Load()
    {
        if (loaded)
            return;
        auto lock = LockBurn();
        addresses = ListDriveAddresses();
        loaded = true;
    }
    std::vector<std::string> addresses;
    bool loaded = false;
};

// Compares the first field of each mount line with the device as plain text and collects the
// second. A device mounted in two places gives two entries; one that is not mounted, or an
// unreadable table, gives none.
std::vector<std::string> MountPointsOf(const std::string& device)
{
    std::vector<std::string> points;
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line))
    {
        std::istringstream fields(line);
        std::string source, target;
        fields >> source >> target;
        if (source == device)
            points.push_back(target);
    }
    return points;
}

// One drive address and, between acquire and release, the drive itself. An empty address is the
// mark of a recorder not yet initialized, and the other calls of its public interface test it
// through Initialized or Text. Holding is optional: the writer grabs the address for itself when
// HeldDrive is null.
class DiscRecorder final : public ole::ComObject<IDiscRecorder2, IBurnRecorder>
{
public:
    HRESULT STDMETHODCALLTYPE EjectMedia() override { return Initialized(); }
    HRESULT STDMETHODCALLTYPE CloseTray() override { return Initialized(); }
    HRESULT STDMETHODCALLTYPE AcquireExclusiveAccess(VARIANT_BOOL, BSTR clientName) override
    {
        if (HRESULT hr = Initialized(); FAILED(hr))
            return hr;
        if (!clientName || !SysStringLen(clientName))
            return E_INVALIDARG;
        auto lock = LockBurn();
        // A recorder that already holds its drive keeps it, and the call only replaces the owner's
        // name. If the grab fails, the previous owner text is left as it was.
        if (!held.Drive() && !held.Grab(address))
            return E_IMAPI_RECORDER_LOCKED;
        owner = Narrow(clientName);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseExclusiveAccess() override
    {
        if (HRESULT hr = Initialized(); FAILED(hr))
            return hr;
        auto lock = LockBurn();
        held.Release();
        owner.clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DisableMcn() override { return Initialized(); }
    HRESULT STDMETHODCALLTYPE EnableMcn() override { return Initialized(); }
    HRESULT STDMETHODCALLTYPE InitializeDiscRecorder(BSTR recorderUniqueId) override
    {
        // A recorder is tied to one address for life; a second initialization is refused even with
        // the same address.
        if (!address.empty())
            return E_UNEXPECTED;
        const std::string wanted = Narrow(recorderUniqueId);
        if (wanted.empty())
            return E_INVALIDARG;
        auto lock = LockBurn();
        // Grabbing proves that the address names a usable drive and gives access to its identity.
        // The probe is declared after the lock, so it is destroyed first and lets the drive go
        // while the lock is still held.
        GrabbedDrive probe;
        if (!probe.Grab(wanted))
            return E_INVALIDARG;
        facts = probe.Facts();
        // Set only after the probe succeeded, so a failed attempt leaves the recorder
        // uninitialized and another address can be tried.
        address = wanted;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ActiveDiscRecorder(BSTR* value) override { return Text(address, value); }
    HRESULT STDMETHODCALLTYPE get_VendorId(BSTR* value) override { return Text(facts.vendor, value); }
    HRESULT STDMETHODCALLTYPE get_ProductId(BSTR* value) override { return Text(facts.product, value); }
    HRESULT STDMETHODCALLTYPE get_ProductRevision(BSTR* value) override { return Text(facts.revision, value); }
    HRESULT STDMETHODCALLTYPE get_VolumeName(BSTR* value) override { return Text(address, value); }
    HRESULT STDMETHODCALLTYPE get_VolumePathNames(SAFEARRAY** value) override
    {
        if (!value)
            return E_POINTER;
        *value = nullptr;
        if (HRESULT hr = Initialized(); FAILED(hr))
            return hr;
        // A pseudo drive's path is its address without the six-character prefix:
        // "stdio:/tmp/a.img" gives the single entry "/tmp/a.img". A real drive gives its current
        // mount points, possibly none, and then the array is empty rather than an error.
        const std::vector<std::string> paths =
            address.starts_with("stdio:") ? std::vector<std::string>{address.substr(6)} : MountPointsOf(address);
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT_ELEMENT, 0, static_cast<ULONG>(paths.size()));
        if (!array)
            return E_OUTOFMEMORY;
        auto* items = static_cast<VARIANT*>(array->pvData);
        for (size_t i = 0; i < paths.size(); ++i)
        {
            items[i].vt = VT_BSTR;
            items[i].bstrVal = NewBstr(paths[i]);
        }
        *value = array;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_LegacyDeviceNumber(LONG* value) override
    {
        if (!value)
            return E_POINTER;
        *value = 0;
        return Initialized();
    }
    HRESULT STDMETHODCALLTYPE get_ExclusiveAccessOwner(BSTR* value) override { return Text(owner, value); }

    const std::string& Address() const override { return address; }
    burn_drive* HeldDrive() const override { return held.Drive(); }

private:
    ~DiscRecorder() override
    {
        // The drive must be released here, under the lock: the member's own destructor runs after
        // this body, when the lock is gone, and then finds nothing to release. For the same reason
        // the last reference to a recorder must not be dropped by a thread that holds LockBurn.
        auto lock = LockBurn();
        held.Release();
    }
    HRESULT Initialized() const { return address.empty() ? E_IMAPI_RECORDER_NOT_INITIALIZED : S_OK; }
    // Shared by the string properties. The result is nulled before the state check, so a caller
    // never sees a stale pointer on failure; an initialized recorder with no owner answers an
    // empty string, not an error.
    HRESULT Text(const std::string& text, BSTR* value) const
    {
        if (!value)
            return E_POINTER;
        *value = nullptr;
        if (HRESULT hr = Initialized(); FAILED(hr))
            return hr;
        *value = NewBstr(text);
        return *value ? S_OK : E_OUTOFMEMORY;
    }

    std::string address;
    DriveFacts facts;
    std::string owner;
    GrabbedDrive held;
};

// The stream as libburn's source of one track, the bytes it hands out counted and summed so that
// the read-back can be compared with them.
struct StreamSource
{
    // Borrowed without a reference: the caller of Write has to keep the stream alive until that
    // call returns.
    IStream* stream = nullptr;
    // The length announced to libburn as the track size; the burn counts as good only if handed
    // ends up equal to it.
    off_t size = 0;
    off_t handed = 0;
    uint64_t sum = 0;
    // Stays set after the first read error, so later reads fail at once without touching the
    // stream.
    bool failed = false;
};

// FNV-1a over 64 bits: a corrupted read-back changes it.
uint64_t AddToSum(uint64_t sum, const unsigned char* bytes, size_t count)
{
    // The sum carries over from call to call, so only the order of the bytes matters and not how
    // they were split. That lets the burn and the read-back use different chunk sizes. Unsigned
    // arithmetic makes the multiplication wrap modulo 2^64.
    for (size_t i = 0; i < count; ++i)
        sum = (sum ^ bytes[i]) * 0x100000001b3ull;
    return sum;
}
// Both sums must start from this value; for an empty stream they simply stay equal to it.
constexpr uint64_t kSumStart = 0xcbf29ce484222325ull;

int SourceRead(burn_source* source, unsigned char* buffer, int size)
{
    auto* data = static_cast<StreamSource*>(source->data);
    int got = 0;
    // A stream may return less than asked before its end, so reading goes on until the buffer is
    // full. For 2048 bytes, reads of 1500 and 548 make one full block. If the stream ends after
    // 300 bytes, 300 is returned and the next call returns 0, which libburn takes as the end.
    while (got < size && !data->failed)
    {
        ULONG read = 0;
        const HRESULT hr = data->stream->Read(buffer + got, static_cast<ULONG>(size - got), &read);
        if (FAILED(hr))
            data->failed = true;
        got += static_cast<int>(read);
        if (read == 0 || hr == S_FALSE)
            break;
    }
    if (data->failed)
        return -1;
    // Only bytes actually passed on are summed and counted; a failed call has already left with
    // -1. This runs on libburn's thread, while the thread in WriteTrack waits for the drive to
    // become idle before it looks at these fields.
    data->sum = AddToSum(data->sum, buffer, static_cast<size_t>(got));
    data->handed += got;
    return got;
}
off_t SourceSize(burn_source* source) { return static_cast<StreamSource*>(source->data)->size; }
// Accepts a new size without storing it, so the track keeps the length the stream reported.
int SourceSetSize(burn_source*, off_t) { return 1; }
// Nothing to free: the StreamSource is a local variable of Burn and outlives the track.
void SourceFree(burn_source*) {}
int SourceCancel(burn_source*) { return 1; }

// A drive on a file or a block device (libburn's random-access pseudo drive) is overwritable and
// libburn calls it blank whatever it holds: it holds something once its file has bytes, or its
// device an ISO 9660 volume.
bool PseudoDriveHoldsData(burn_drive* drive)
{
    char address[BURN_DRIVE_ADR_LEN] = {};
    if (burn_drive_d_get_adr(drive, address) <= 0)
        return false;
    // libburn answers a pseudo drive's address as its path alone.
    const char* path = std::string_view(address).starts_with("stdio:") ? address + 6 : address;
    struct stat info{};
    // A path that cannot be examined, such as an image file not yet created, counts as holding
    // nothing.
    if (::stat(path, &info) != 0)
        return false;
    if (S_ISREG(info.st_mode))
        return info.st_size > 0;
    // On a device, block 16 (byte 32768) is where ISO 9660 volume descriptors begin, each with a
    // type byte followed by "CD001"; hence the comparison from offset 1. An unreadable or short
    // block counts as no data.
    char block[2048] = {};
    off_t got = 0;
    return burn_read_data(drive, 16 * 2048, block, sizeof block, &got, 2 | 4) > 0 && got == sizeof block &&
           std::memcmp(block + 1, "CD001", 5) == 0;
}

// Answers a combination of state bits, or -1 for an empty drive; callers must test for a negative
// value before testing bits. Burn relies on the BLANK bit being absent whenever the medium already
// holds something.
long MediaStatusOf(burn_drive* drive)
{
    const bool randomAccess = burn_drive_get_drive_role(drive) == 2;
    switch (burn_disc_get_status(drive))
    {
    case BURN_DISC_BLANK:
        // A pseudo drive that holds data is reported as appendable instead of blank, which is what
        // keeps Burn from overwriting an existing image file.
        if (randomAccess && PseudoDriveHoldsData(drive))
            return IMAPI_FORMAT2_DATA_MEDIA_STATE_RANDOMLY_WRITABLE | IMAPI_FORMAT2_DATA_MEDIA_STATE_APPENDABLE |
                   IMAPI_FORMAT2_DATA_MEDIA_STATE_NON_EMPTY_SESSION;
        return IMAPI_FORMAT2_DATA_MEDIA_STATE_BLANK | (randomAccess ? IMAPI_FORMAT2_DATA_MEDIA_STATE_RANDOMLY_WRITABLE : 0);
    case BURN_DISC_APPENDABLE:
        return IMAPI_FORMAT2_DATA_MEDIA_STATE_APPENDABLE | IMAPI_FORMAT2_DATA_MEDIA_STATE_NON_EMPTY_SESSION;
    case BURN_DISC_FULL:
        return IMAPI_FORMAT2_DATA_MEDIA_STATE_FINALIZED | IMAPI_FORMAT2_DATA_MEDIA_STATE_NON_EMPTY_SESSION;
    case BURN_DISC_EMPTY: return -1;
    default: return IMAPI_FORMAT2_DATA_MEDIA_STATE_UNSUPPORTED_MEDIA;
    }
}

// Settings are collected by the put methods and take effect at the next Write. Media questions and
// writing alike go through WithDrive, which supplies the lock and the drive, so they need a
// recorder to be set first.
class DiscFormatData final : public ole::ComObject<IDiscFormat2Data, IBurnVerification>
{
public:
    HRESULT STDMETHODCALLTYPE IsRecorderSupported(IDiscRecorder2* candidate, VARIANT_BOOL* value) override
    {
        if (!value)
            return E_POINTER;
        *value = VARIANT_FALSE;
        IBurnRecorder* inner = nullptr;
        // A null recorder, or one without IBurnRecorder, is a valid question with the answer no,
        // so the call still succeeds.
        if (!candidate || FAILED(candidate->QueryInterface(IID_PPV_ARGS(&inner))))
            return S_OK;
        *value = inner->Address().empty() ? VARIANT_FALSE : VARIANT_TRUE;
        inner->Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsCurrentMediaSupported(IDiscRecorder2* candidate, VARIANT_BOOL* value) override
    {
        return IsRecorderSupported(candidate, value);
    }
    HRESULT STDMETHODCALLTYPE get_MediaPhysicallyBlank(VARIANT_BOOL* value) override
    {
        if (!value)
            return E_POINTER;
        LONG state = 0;
        const HRESULT hr = get_CurrentMediaStatus(&state);
        *value = (SUCCEEDED(hr) && (state & IMAPI_FORMAT2_DATA_MEDIA_STATE_BLANK)) ? VARIANT_TRUE : VARIANT_FALSE;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_MediaHeuristicallyBlank(VARIANT_BOOL* value) override
    {
        return get_MediaPhysicallyBlank(value);
    }
    HRESULT STDMETHODCALLTYPE get_SupportedMediaTypes(SAFEARRAY** value) override
    {
        if (!value)
            return E_POINTER;
        *value = nullptr;
        std::vector<LONG> types;
        const HRESULT hr = WithDrive([&](burn_drive* drive) {
            int count = 0;
            int profiles[64] = {};
            char current[64] = {};
            // If the drive lists no profiles, the current medium's profile stands in as a list of
            // one.
            if (burn_drive_get_all_profiles(drive, &count, profiles, current) <= 0 || count == 0)
            {
                count = 1;
                char name[80] = {};
                burn_disc_get_profile(drive, &profiles[0], name);
            }
            for (int i = 0; i < count && i < 64; ++i)
            {
                const LONG type = MediaTypeOfProfile(profiles[i]);
                const bool readOnly = type == IMAPI_MEDIA_TYPE_CDROM || type == IMAPI_MEDIA_TYPE_DVDROM ||
                                      type == IMAPI_MEDIA_TYPE_BDROM || type == IMAPI_MEDIA_TYPE_HDDVDROM;
                // Read-only and unknown types are left out and repeats collapse: profiles 0x08,
                // 0x09, 0x13 and 0x14 yield just CDR and DVDDASHRW.
                if (type != IMAPI_MEDIA_TYPE_UNKNOWN && !readOnly &&
                    std::find(types.begin(), types.end(), type) == types.end())
                    types.push_back(type);
            }
            return S_OK;
        });
        if (FAILED(hr))
            return hr;
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT_ELEMENT, 0, static_cast<ULONG>(types.size()));
        if (!array)
            return E_OUTOFMEMORY;
        auto* items = static_cast<VARIANT*>(array->pvData);
        for (size_t i = 0; i < types.size(); ++i)
        {
            items[i].vt = VT_I4;
            items[i].lVal = types[i];
        }
        *value = array;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Recorder(IDiscRecorder2* value) override
    {
        // The query brings a reference that this object keeps until it is replaced or destroyed.
        // It is taken before the old one is released, so setting the same recorder twice works. An
        // uninitialized recorder is accepted here and fails later, when its empty address cannot
        // be grabbed.
        IBurnRecorder* inner = nullptr;
        if (!value || FAILED(value->QueryInterface(IID_PPV_ARGS(&inner))))
            return E_IMAPI_RECORDER_REQUIRED;
        if (recorder)
            recorder->Release();
        recorder = inner;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Recorder(IDiscRecorder2** value) override
    {
        if (!value)
            return E_POINTER;
        *value = nullptr;
        return recorder ? recorder->QueryInterface(IID_PPV_ARGS(value)) : E_IMAPI_RECORDER_REQUIRED;
    }
    HRESULT STDMETHODCALLTYPE get_CurrentMediaStatus(IMAPI_FORMAT2_DATA_MEDIA_STATE* value) override
    {
        if (!value)
            return E_POINTER;
        *value = IMAPI_FORMAT2_DATA_MEDIA_STATE_UNKNOWN;
        long state = 0;
        // The state is carried out through the captured variable because the step can only return
        // an HRESULT. On failure the caller keeps the UNKNOWN value set above.
        const HRESULT hr = WithDrive([&](burn_drive* drive) {
            state = MediaStatusOf(drive);
            return state < 0 ? E_IMAPI_RECORDER_MEDIA_NO_MEDIA : S_OK;
        });
        if (SUCCEEDED(hr))
            *value = state;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE put_ForceMediaToBeClosed(VARIANT_BOOL value) override
    {
        closeMedia = value != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ForceMediaToBeClosed(VARIANT_BOOL* value) override
    {
        if (!value)
            return E_POINTER;
        *value = closeMedia ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CurrentPhysicalMediaType(IMAPI_MEDIA_PHYSICAL_TYPE* value) override
    {
        if (!value)
            return E_POINTER;
        *value = IMAPI_MEDIA_TYPE_UNKNOWN;
        LONG type = IMAPI_MEDIA_TYPE_UNKNOWN;
        const HRESULT hr = WithDrive([&](burn_drive* drive) {
            if (burn_disc_get_status(drive) == BURN_DISC_EMPTY)
                return E_IMAPI_RECORDER_MEDIA_NO_MEDIA;
            int profile = 0;
            char name[80] = {};
            burn_disc_get_profile(drive, &profile, name);
            type = MediaTypeOfProfile(profile);
            return S_OK;
        });
        if (SUCCEEDED(hr))
            *value = type;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE put_ClientName(BSTR value) override
    {
        if (!value || !SysStringLen(value))
            return E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID;
        clientName = Narrow(value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ClientName(BSTR* value) override
    {
        if (!value)
            return E_POINTER;
        *value = NewBstr(clientName);
        return *value ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE Write(IStream* data) override
    {
        if (!data)
            return E_POINTER;
        if (clientName.empty())
            return E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID;
        // The lock stays taken until the burn and its verification end, so other threads that need
        // libburn wait that long. The stream's Read must not take the lock either: the burn would
        // wait for the stream and the stream for the burn.
        return WithDrive([&](burn_drive* drive) { return Burn(drive, data); });
    }
    HRESULT STDMETHODCALLTYPE CancelWrite() override
    {
        // Read without the lock, which Write holds throughout: waiting for it would delay the
        // cancel until the burn was over. Success means the request was passed on; Write itself
        // reports how the burn ended.
        burn_drive* drive = writing.load();
        if (!drive)
            return E_IMAPI_DF2DATA_WRITE_NOT_IN_PROGRESS;
        burn_drive_cancel(drive);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetWriteSpeed(LONG requestedSectorsPerSecond, VARIANT_BOOL) override
    {
        if (requestedSectorsPerSecond < 0)
            return E_INVALIDARG;
        // Zero, the initial value, means that WriteTrack sets no speed at all.
        sectorsPerSecond = requestedSectorsPerSecond;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE put_BurnVerificationLevel(IMAPI_BURN_VERIFICATION_LEVEL value) override
    {
        // Every accepted level except NONE leads to the same comparison of the whole track.
        if (value < IMAPI_BURN_VERIFICATION_NONE || value > IMAPI_BURN_VERIFICATION_FULL)
            return E_INVALIDARG;
        verification = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BurnVerificationLevel(IMAPI_BURN_VERIFICATION_LEVEL* value) override
    {
        if (!value)
            return E_POINTER;
        *value = verification;
        return S_OK;
    }

private:
    ~DiscFormatData() override
    {
        if (recorder)
            recorder->Release();
    }

    // Runs the step on the recorder's drive: the one its exclusive access holds, or one grabbed
    // for the step alone.
    template <class Step> HRESULT WithDrive(Step step)
    {
        if (!recorder)
            return E_IMAPI_RECORDER_REQUIRED;
        // The step runs with the lock held, so it must not call LockBurn or another method that
        // uses WithDrive. A drive already held by the recorder is used directly, since it is not
        // free to be grabbed again.
        auto lock = LockBurn();
        if (burn_drive* drive = recorder->HeldDrive())
            return step(drive);
        // Declared after the lock, so the drive is released before the lock on return.
        GrabbedDrive own;
        if (!own.Grab(recorder->Address()))
            return E_IMAPI_RECORDER_LOCKED;
        return step(own.Drive());
    }

    HRESULT Burn(burn_drive* drive, IStream* data)
    {
        const long status = MediaStatusOf(drive);
        if (status < 0)
            return E_IMAPI_RECORDER_MEDIA_NO_MEDIA;
        // An image of its own starts at the first block: a further session would need one made
        // for its place on the disc.
        if (!(status & IMAPI_FORMAT2_DATA_MEDIA_STATE_BLANK))
            return E_IMAPI_DF2DATA_MEDIA_NOT_BLANK;
        STATSTG stat{};
        // The length must be known beforehand, because libburn is told the track size before any
        // byte is read. The stream is not rewound: one of 4096 bytes standing at 2048 hands out
        // only 2048, and the burn is reported as failed.
        if (FAILED(data->Stat(&stat, STATFLAG_NONAME)))
            return E_IMAPI_DF2DATA_STREAM_NOT_SUPPORTED;
        StreamSource source;
        source.stream = data;
        source.size = static_cast<off_t>(stat.cbSize.QuadPart);
        source.sum = kSumStart;
        const HRESULT written = WriteTrack(drive, source);
        if (FAILED(written))
            return written;
        if (verification == IMAPI_BURN_VERIFICATION_NONE)
            return S_OK;
        // Called between the burn and the comparison, with the image's plain path and with the
        // lock still held, so a hook must not take it.
        if (ReadBackHook hook = readBackHook.load())
        {
            char address[BURN_DRIVE_ADR_LEN] = {};
            burn_drive_d_get_adr(drive, address);
            hook(std::string_view(address).starts_with("stdio:") ? address + 6 : address);
        }
        return ReadBack(drive, source) ? S_OK : E_IMAPI_DF2DATA_VERIFICATION_FAILED;
    }

    HRESULT WriteTrack(burn_drive* drive, StreamSource& data)
    {
        // Allocated with calloc because libburn releases the source with free. The old read member
        // stays null; reading goes through read_xt.
        burn_source* source = static_cast<burn_source*>(std::calloc(1, sizeof(burn_source)));
        if (!source)
            return E_OUTOFMEMORY;
        source->refcount = 1;
        source->get_size = SourceSize;
        source->set_size = SourceSetSize;
        source->free_data = SourceFree;
        source->data = &data;
        source->version = 1;
        source->read_xt = SourceRead;
        source->cancel = SourceCancel;

        burn_disc* disc = burn_disc_create();
        burn_session* session = burn_session_create();
        burn_track* track = burn_track_create();
        burn_disc_add_session(disc, session, BURN_POS_END);
        burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
        // The track takes its own reference to the source, so ours can be dropped right after,
        // whether or not this succeeded.
        const bool sourced = burn_track_set_source(track, source) == BURN_SOURCE_OK;
        burn_source_free(source);
        burn_session_add_track(session, track, BURN_POS_END);

        burn_write_opts* options = burn_write_opts_new(drive);
        burn_write_opts_set_perform_opc(options, 0);
        // Lets the drive pause when the stream delivers more slowly than the medium is written,
        // instead of spoiling the disc.
        burn_write_opts_set_underrun_proof(options, 1);
        // Not closed, a write-once medium takes another session later; overwritable media (the
        // pseudo drives among them) stay writable whatever the flag says.
        burn_write_opts_set_multi(options, !closeMedia && burn_drive_get_drive_role(drive) == 1 ? 1 : 0);
        char reasons[BURN_REASONS_LEN] = {};
        // Chooses a write type from the finished disc layout, so session and track must already be
        // in place. If none suits the medium, the burn is skipped and reported as failed.
        const bool typed = burn_write_opts_auto_write_type(options, disc, reasons, 0) != BURN_WRITE_NONE;
        if (sectorsPerSecond > 0)
            burn_drive_set_speed(drive, 0, static_cast<int>(sectorsPerSecond * 2048LL / 1000));

        bool ok = false;
        if (sourced && typed)
        {
            // Published before the burn starts and cleared once the drive is idle, so CancelWrite
            // finds a drive only in between.
            writing = drive;
            burn_disc_write(options, disc);
            // libburn writes on a thread of its own; the call returns at once.
            while (burn_drive_get_status(drive, nullptr) != BURN_DRIVE_IDLE)
                usleep(20000);
            writing = nullptr;
            // The drive's own verdict is not enough: a stream that failed or ended early must fail
            // the write too.
            ok = burn_drive_wrote_well(drive) && !data.failed && data.handed == data.size;
        }
        // Reached on success and failure alike, so nothing built above leaks.
        burn_write_opts_free(options);
        burn_track_free(track);
        burn_session_free(session);
        burn_disc_free(disc);
        return ok ? S_OK : E_IMAPI_DF2DATA_WRITE_FAILED;
    }

    static bool ReadBack(burn_drive* drive, const StreamSource& written)
    {
        constexpr off_t kChunk = 32 * 2048;
        std::vector<char> buffer(kChunk);
        uint64_t sum = kSumStart;
        off_t at = 0;
        // Reads from the first block in pieces of 65536 bytes: 150000 bytes take two full pieces
        // and one of 18928. Only the stream's length is read, so padding in the last sector is not
        // compared. A short piece fails the check at once.
        while (at < written.size)
        {
            const off_t want = std::min(kChunk, written.size - at);
            off_t got = 0;
            if (burn_read_data(drive, at, buffer.data(), want, &got, 2 | 4) <= 0 || got != want)
                return false;
            sum = AddToSum(sum, reinterpret_cast<unsigned char*>(buffer.data()), static_cast<size_t>(got));
            at += got;
        }
        return sum == written.sum;
    }

    IBurnRecorder* recorder = nullptr;
    bool closeMedia = false;
    std::string clientName;
    IMAPI_BURN_VERIFICATION_LEVEL verification = IMAPI_BURN_VERIFICATION_NONE;
    LONG sectorsPerSecond = 0;
    std::atomic<burn_drive*> writing{nullptr};
};

template <class T> HRESULT Create(REFIID riid, void** object)
{
    return (new T)->Hand(riid, object);
}

// Returns a value so that it can initialize the exported constant at the end, which makes
// registration run when the program or library is loaded.
bool RegisterClasses()
{
    RegisterDiscClasses();
    return true;
}
} // namespace

void RegisterDiscClasses()
{
    ole::RegisterLayerClass(CLSID_MsftDiscMaster2, Create<DiscMaster>);
    ole::RegisterLayerClass(CLSID_MsftDiscRecorder2, Create<DiscRecorder>);
    ole::RegisterLayerClass(CLSID_MsftDiscFormat2Data, Create<DiscFormatData>);
    ole::RegisterLayerClass(CLSID_MsftFileSystemImage, CreateFileSystemImage);
}

void SetReadBackHook(ReadBackHook hook)
{
    // Null switches the hook off. The pointer is atomic, so it may be changed while another thread
    // burns; a burn uses the value it finds when its verification begins.
    readBackHook = hook;
}
} // namespace tvq::imapi

// The linker keeps this object (and so the classes) for every program of the layer.
extern "C" const bool tvq_imapi_classes_registered = tvq::imapi::RegisterClasses();
