// XML profiles and the ASF writer over the FFmpeg module.
#include "platform/media/WindowsMedia.h"

#include "platform/kernel/Utf.h"
#include "platform/media/VideoFileWriter.h"
#include "platform/media/WaveFormat.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
using tvq::ole::ComObject;

struct ProfileStream
{
    bool audio = false;
    DWORD bitRate = 0;
    WORD channels = 0;
    DWORD sampleRate = 0;
    WORD bitsPerSample = 16;
    LONG width = 0;
    LONG height = 0;
    DWORD fourCC = 0;
    LONGLONG timePerFrame = 0;
    LONGLONG keyFrameSpacing = 0;
};

struct XmlElement
{
    std::string name;
    int depth = 0;
    std::map<std::string, std::string> attributes;
};

// The elements of a profile, in document order with their depth; false on a malformed text.
bool ParseElements(const std::string& text, std::vector<XmlElement>& elements)
{
    int depth = 0;
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos)
    {
        if (text.compare(at, 4, "<!--") == 0)
        {
            const size_t end = text.find("-->", at);
            if (end == std::string::npos)
                return false;
            at = end + 3;
            continue;
        }
        if (text.compare(at, 2, "<?") == 0)
        {
            const size_t end = text.find("?>", at);
            if (end == std::string::npos)
                return false;
            at = end + 2;
            continue;
        }
        const size_t end = text.find('>', at);
        if (end == std::string::npos)
            return false;
        std::string tag = text.substr(at + 1, end - at - 1);
        at = end + 1;
        if (!tag.empty() && tag[0] == '/')
        {
            if (--depth < 0)
                return false;
            continue;
        }
        const bool empty = !tag.empty() && tag.back() == '/';
        if (empty)
            tag.pop_back();
        XmlElement element;
        size_t i = 0;
        while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i])))
            ++i;
        element.name = tag.substr(0, i);
        if (element.name.empty())
            return false;
        for (;;)
        {
            while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])))
                ++i;
            if (i >= tag.size())
                break;
            const size_t equals = tag.find('=', i);
            if (equals == std::string::npos || equals + 1 >= tag.size() || tag[equals + 1] != '"')
                return false;
            const size_t close = tag.find('"', equals + 2);
            if (close == std::string::npos)
                return false;
            std::string key = tag.substr(i, equals - i);
            while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back())))
                key.pop_back();
            for (char& c : key)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            element.attributes[key] = tag.substr(equals + 2, close - equals - 2);
            i = close + 1;
        }
        element.depth = depth;
        elements.push_back(std::move(element));
        if (!empty)
            ++depth;
    }
    return depth == 0;
}

bool Number(const XmlElement& element, const char* key, LONGLONG& value)
{
    const auto found = element.attributes.find(key);
    if (found == element.attributes.end() || found->second.empty() || found->second.size() > 18)
        return false;
    value = 0;
    for (char c : found->second)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

template <class T> bool NumberInto(const XmlElement& element, const char* key, T& out, LONGLONG most)
{
    LONGLONG value = 0;
    if (!Number(element, key, value) || value > most)
        return false;
    out = T(value);
    return true;
}

bool ParseProfile(const std::string& text, std::vector<ProfileStream>& streams)
{
    // A placeholder the caller left unreplaced makes the profile unusable, not silently default.
    if (text.find('$') != std::string::npos)
        return false;
    std::vector<XmlElement> elements;
    if (!ParseElements(text, elements) || elements.empty() || elements[0].name != "profile")
        return false;
    ProfileStream* current = nullptr;
    for (const XmlElement& element : elements)
    {
        if (element.name == "streamconfig")
        {
            const auto type = element.attributes.find("majortype");
            if (type == element.attributes.end())
                return false;
            ProfileStream stream;
            if (type->second == "{73647561-0000-0010-8000-00AA00389B71}")
                stream.audio = true;
            else if (type->second != "{73646976-0000-0010-8000-00AA00389B71}")
                return false;
            if (!NumberInto(element, "bitrate", stream.bitRate, UINT32_MAX))
                return false;
            streams.push_back(stream);
            current = &streams.back();
            continue;
        }
        if (!current)
            continue;
        if (element.name == "waveformatex" && current->audio)
        {
            if (!NumberInto(element, "nchannels", current->channels, 8) ||
                !NumberInto(element, "nsamplespersec", current->sampleRate, 192000) ||
                !NumberInto(element, "wbitspersample", current->bitsPerSample, 32) || current->channels == 0 ||
                current->sampleRate == 0)
                return false;
        }
        else if (element.name == "videomediaprops" && !current->audio)
        {
            if (!Number(element, "maxkeyframespacing", current->keyFrameSpacing))
                return false;
        }
        else if (element.name == "videoinfoheader" && !current->audio)
        {
            if (!Number(element, "avgtimeperframe", current->timePerFrame) || current->timePerFrame == 0)
                return false;
        }
        else if (element.name == "bitmapinfoheader" && !current->audio)
        {
            const auto codec = element.attributes.find("bicompression");
            if (!NumberInto(element, "biwidth", current->width, 16384) ||
                !NumberInto(element, "biheight", current->height, 16384) || codec == element.attributes.end() ||
                codec->second.size() != 4 || current->width == 0 || current->height == 0)
                return false;
            const std::string& c = codec->second;
            current->fourCC = DWORD(BYTE(c[0])) | (DWORD(BYTE(c[1])) << 8) | (DWORD(BYTE(c[2])) << 16) |
                              (DWORD(BYTE(c[3])) << 24);
        }
    }
    for (const ProfileStream& stream : streams)
        if ((stream.audio && stream.sampleRate == 0) || (!stream.audio && (stream.width == 0 || stream.timePerFrame == 0)))
            return false;
    return !streams.empty();
}

class Profile final : public ComObject<IWMProfile>
{
public:
    explicit Profile(std::vector<ProfileStream> streams) : streams(std::move(streams)) {}
    HRESULT STDMETHODCALLTYPE GetVersion(WMT_VERSION* version) override
    {
        if (!version)
            return E_POINTER;
        *version = WMT_VER_9_0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetName(WCHAR*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetName(const WCHAR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(WCHAR*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDescription(const WCHAR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* count) override
    {
        if (!count)
            return E_POINTER;
        *count = DWORD(streams.size());
        return S_OK;
    }

    const std::vector<ProfileStream> streams;
};

class ProfileManager final : public ComObject<IWMProfileManager2>
{
public:
    HRESULT STDMETHODCALLTYPE CreateEmptyProfile(WMT_VERSION, IWMProfile**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LoadProfileByID(REFGUID, IWMProfile**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LoadProfileByData(const WCHAR* text, IWMProfile** profile) override
    {
        if (!text || !profile)
            return E_POINTER;
        *profile = nullptr;
        std::vector<ProfileStream> streams;
        if (!ParseProfile(Utf16ToUtf8(U16View(text)), streams))
            return NS_E_INVALID_INPUT_FORMAT;
        *profile = new Profile(std::move(streams));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SaveProfile(IWMProfile*, WCHAR*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSystemProfileCount(DWORD* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE LoadSystemProfile(DWORD, IWMProfile**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSystemProfileVersion(WMT_VERSION* version) override
    {
        if (!version)
            return E_POINTER;
        *version = systemVersion;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSystemProfileVersion(WMT_VERSION version) override
    {
        systemVersion = version;
        return S_OK;
    }

protected:
    void* Inherited(REFIID riid) override
    {
        return riid == IID_IWMProfileManager ? static_cast<IWMProfileManager*>(this) : nullptr;
    }

private:
    WMT_VERSION systemVersion = WMT_VER_8_0;
};

// A media type with its format block, owned.
struct OwnedMediaType
{
    WM_MEDIA_TYPE type{};
    std::vector<BYTE> format;

    void Set(const WM_MEDIA_TYPE& from)
    {
        type = from;
        format.assign(from.pbFormat, from.pbFormat + (from.pbFormat ? from.cbFormat : 0));
        type.pUnk = nullptr;
        type.pbFormat = format.empty() ? nullptr : format.data();
        type.cbFormat = ULONG(format.size());
    }
};

OwnedMediaType InputTypeOf(const ProfileStream& stream)
{
    OwnedMediaType owned;
    WM_MEDIA_TYPE type{};
    if (stream.audio)
    {
        WAVEFORMATEX wave{};
        wave.wFormatTag = WAVE_FORMAT_PCM;
        wave.nChannels = stream.channels;
        wave.nSamplesPerSec = stream.sampleRate;
        wave.wBitsPerSample = 16;
        wave.nBlockAlign = WORD(stream.channels * 2);
        wave.nAvgBytesPerSec = stream.sampleRate * wave.nBlockAlign;
        type = {WMMEDIATYPE_Audio, WMMEDIASUBTYPE_PCM, TRUE, FALSE, wave.nBlockAlign, WMFORMAT_WaveFormatEx, nullptr,
                sizeof wave, reinterpret_cast<BYTE*>(&wave)};
        owned.Set(type);
        return owned;
    }
    VIDEOINFOHEADER video{};
    video.rcSource = video.rcTarget = {0, 0, stream.width, stream.height};
    video.AvgTimePerFrame = stream.timePerFrame;
    video.bmiHeader = {40, stream.width, stream.height, 1, 24, 0, DWORD(stream.width * stream.height * 3), 0, 0, 0, 0};
    type = {WMMEDIATYPE_Video, WMMEDIASUBTYPE_RGB24, FALSE, FALSE, 0, WMFORMAT_VideoInfo, nullptr, sizeof video,
            reinterpret_cast<BYTE*>(&video)};
    owned.Set(type);
    return owned;
}

class InputProps final : public ComObject<IWMInputMediaProps>
{
public:
    explicit InputProps(const OwnedMediaType& type) { media.Set(type.type); }
    HRESULT STDMETHODCALLTYPE GetType(GUID* type) override
    {
        if (!type)
            return E_POINTER;
        *type = media.type.majortype;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override
    {
        if (!size)
            return E_POINTER;
        const DWORD needed = DWORD(sizeof(WM_MEDIA_TYPE) + media.format.size());
        if (!type)
        {
            *size = needed;
            return S_OK;
        }
        if (*size < needed)
            return E_INVALIDARG;
        *type = media.type;
        BYTE* block = reinterpret_cast<BYTE*>(type + 1);
        std::memcpy(block, media.format.data(), media.format.size());
        type->pbFormat = media.format.empty() ? nullptr : block;
        *size = needed;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMediaType(WM_MEDIA_TYPE* type) override
    {
        if (!type)
            return E_POINTER;
        media.Set(*type);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionName(WCHAR*, WORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGroupName(WCHAR*, WORD*) override { return E_NOTIMPL; }

    OwnedMediaType media;

protected:
    void* Inherited(REFIID riid) override
    {
        return riid == IID_IWMMediaProps ? static_cast<IWMMediaProps*>(this) : nullptr;
    }
};

class Sample final : public ComObject<INSSBuffer>
{
public:
    explicit Sample(DWORD size) : bytes(size), length(size) {}
    HRESULT STDMETHODCALLTYPE GetLength(DWORD* out) override { return out ? (*out = length, S_OK) : E_POINTER; }
    HRESULT STDMETHODCALLTYPE SetLength(DWORD value) override
    {
        if (value > bytes.size())
            return E_INVALIDARG;
        length = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* out) override
    {
        return out ? (*out = DWORD(bytes.size()), S_OK) : E_POINTER;
    }
    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** out) override { return out ? (*out = bytes.data(), S_OK) : E_POINTER; }
    HRESULT STDMETHODCALLTYPE GetBufferAndLength(BYTE** out, DWORD* outLength) override
    {
        if (!out || !outLength)
            return E_POINTER;
        *out = bytes.data();
        *outLength = length;
        return S_OK;
    }

    std::vector<BYTE> bytes;
    DWORD length;
};

int BitsOfSubtype(const GUID& subtype)
{
    if (subtype == WMMEDIASUBTYPE_RGB24)
        return 24;
    if (subtype == WMMEDIASUBTYPE_RGB32)
        return 32;
    return 0;
}

// FFmpeg's encoders for the profile's codec. WMV3 (Windows Media Video 9), MSS2 and WVC1 have no
// encoder here: their profiles are written as wmv2, which every player of the others reads.
const char* EncoderOf(DWORD fourCC)
{
    constexpr DWORD kWmv1 = DWORD('W') | (DWORD('M') << 8) | (DWORD('V') << 16) | (DWORD('1') << 24);
    return fourCC == kWmv1 ? "wmv1" : "wmv2";
}

class Writer final : public ComObject<IWMWriter>
{
public:
    HRESULT STDMETHODCALLTYPE SetProfileByID(REFGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProfile(IWMProfile* profile) override
    {
        const Profile* ours = dynamic_cast<const Profile*>(profile);
        if (!ours || writing)
            return E_INVALIDARG;
        streams = ours->streams;
        inputs.clear();
        for (const ProfileStream& stream : streams)
            inputs.push_back(InputTypeOf(stream));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOutputFilename(const WCHAR* path) override
    {
        if (!path || !*path || writing)
            return E_INVALIDARG;
        output = Utf16ToPathBytes(U16View(path));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInputCount(DWORD* count) override
    {
        if (!count)
            return E_POINTER;
        if (streams.empty())
            return NS_E_INVALID_REQUEST;
        *count = DWORD(inputs.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInputProps(DWORD input, IWMInputMediaProps** props) override
    {
        if (!props)
            return E_POINTER;
        *props = nullptr;
        if (input >= inputs.size())
            return E_INVALIDARG;
        *props = new InputProps(inputs[input]);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetInputProps(DWORD input, IWMInputMediaProps* props) override
    {
        InputProps* ours = dynamic_cast<InputProps*>(props);
        if (!ours || input >= inputs.size() || writing)
            return E_INVALIDARG;
        const WM_MEDIA_TYPE& type = ours->media.type;
        if (streams[input].audio)
        {
            const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(ours->media.format.data());
            if (type.majortype != WMMEDIATYPE_Audio || ours->media.format.size() < 16 ||
                wave->wFormatTag != WAVE_FORMAT_PCM || wave->wBitsPerSample != 16 || wave->nChannels == 0)
                return NS_E_INVALID_INPUT_FORMAT;
        }
        else if (type.majortype != WMMEDIATYPE_Video || type.formattype != WMFORMAT_VideoInfo ||
                 ours->media.format.size() < sizeof(VIDEOINFOHEADER) || BitsOfSubtype(type.subtype) == 0)
            return NS_E_INVALID_INPUT_FORMAT;
        inputs[input].Set(type);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInputFormatCount(DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInputFormat(DWORD, DWORD, IWMInputMediaProps**) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE BeginWriting() override
    {
        if (writing || streams.empty() || output.empty())
            return NS_E_INVALID_REQUEST;
        tvq::media::VideoWriterSettings settings;
        settings.container = "asf";
        for (size_t i = 0; i < streams.size(); ++i)
        {
            const ProfileStream& stream = streams[i];
            const OwnedMediaType& input = inputs[i];
            if (stream.audio)
            {
                const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(input.format.data());
                settings.sampleRate = int(wave->nSamplesPerSec);
                settings.channels = wave->nChannels;
                settings.audioBitRate = stream.bitRate;
                audioInput = int(i);
                continue;
            }
            const auto* video = reinterpret_cast<const VIDEOINFOHEADER*>(input.format.data());
            settings.videoCodec = EncoderOf(stream.fourCC);
            settings.width = video->bmiHeader.biWidth;
            settings.height = std::abs(video->bmiHeader.biHeight);
            const LONGLONG perFrame = video->AvgTimePerFrame > 0 ? video->AvgTimePerFrame : stream.timePerFrame;
            settings.framesPerSecond = int(std::lround(10'000'000.0 / double(perFrame)));
            settings.videoBitRate = stream.bitRate;
            settings.keyFrameSeconds = int(std::max<LONGLONG>(1, stream.keyFrameSpacing / 10'000'000));
            videoInput = int(i);
            videoBits = BitsOfSubtype(input.type.subtype);
            frameBytes = size_t(settings.width) * size_t(settings.height) * size_t(videoBits / 8);
            framesPerSecond = settings.framesPerSecond;
        }
        if (videoInput < 0 || framesPerSecond <= 0 || !file.Open(output, settings))
            return NS_E_INVALID_OUTPUT_FORMAT;
        writing = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EndWriting() override
    {
        if (!writing)
            return NS_E_INVALID_REQUEST;
        writing = false;
        return file.Finish() ? S_OK : NS_E_FILE_WRITE;
    }
    HRESULT STDMETHODCALLTYPE AllocateSample(DWORD size, INSSBuffer** sample) override
    {
        if (!sample)
            return E_POINTER;
        *sample = nullptr;
        if (size == 0 || size > (1u << 30))
            return E_OUTOFMEMORY;
        *sample = new Sample(size);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE WriteSample(DWORD input, QWORD time100ns, DWORD, INSSBuffer* sample) override
    {
        Sample* ours = dynamic_cast<Sample*>(sample);
        if (!writing)
            return NS_E_INVALID_REQUEST;
        if (!ours)
            return E_INVALIDARG;
        if (int(input) == videoInput)
        {
            if (ours->length != frameBytes)
                return E_INVALIDARG;
            const int64_t frame = std::llround(double(time100ns) * framesPerSecond / 10'000'000.0);
            return file.WriteFrame(ours->bytes.data(), videoBits, frame) ? S_OK : NS_E_FILE_WRITE;
        }
        if (int(input) == audioInput)
            return file.WriteAudio(ours->bytes.data(), ours->length) ? S_OK : NS_E_FILE_WRITE;
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE Flush() override { return S_OK; }

private:
    std::vector<ProfileStream> streams;
    std::vector<OwnedMediaType> inputs;
    std::string output;
    // Released while writing, it removes its file: no half-written video looks complete.
    tvq::media::VideoFileWriter file;
    bool writing = false;
    int videoInput = -1;
    int audioInput = -1;
    int videoBits = 24;
    size_t frameBytes = 0;
    int framesPerSecond = 0;
};
} // namespace

HRESULT WMCreateProfileManager(IWMProfileManager** manager)
{
    if (!manager)
        return E_POINTER;
    *manager = new ProfileManager();
    return S_OK;
}

HRESULT WMCreateWriter(IUnknown*, IWMWriter** writer)
{
    if (!writer)
        return E_POINTER;
    *writer = new Writer();
    return S_OK;
}
