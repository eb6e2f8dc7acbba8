// The media information texts: sound and video facts as rows, short texts and summaries.
#include "media/MediaInformation.h"

#include "base/AppServices.h"
#include "base/NLanguage.h"
#include "base/FileNames.h"
#include "formats/MetafileFormats.h"
#include "media/AudioTagReaders.h"
#include "media/FileInfoRowSink.h"
#include "media/MediaInfoLibrary.h"
#include "platform/kernel/Stdio.h"
#include "platform/kernel/WFormat.h"
#include "platform/ole/Com.h"
#include "platform/shell/PropertyStore.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cctype>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Text = std::u16string;

std::atomic<FileInfoRowSink*> g_rows{nullptr};

// The row helpers of the information list: a value from the file as plain text, or formatted
// where the row is a number with its unit.
void AddFileInfoRowText(const WCHAR* label, const WCHAR* text)
{
    if (FileInfoRowSink* sink = g_rows.load())
        sink->AddRow(label ? label : u"", text ? text : u"");
}

void AddFileInfoRow(const WCHAR* label, const WCHAR* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const Text value = U16VFormat(format, arguments);
    va_end(arguments);
    AddFileInfoRowText(label, value.c_str());
}

// --- output --------------------------------------------------------------------------------------

void CopyOut(const Text& text, WCHAR* out, int capacity)
{
    if (!out || capacity == 0)
        return;
    if (capacity < 0)
    {
        out[0] = 0;
        return;
    }
    const size_t count = std::min(text.size(), size_t(capacity - 1));
    std::copy_n(text.data(), count, out);
    out[count] = 0;
}

void EmptyOut(WCHAR* out, int capacity)
{
    if (out && capacity != 0)
        out[0] = 0;
}

Text Cut(Text text, size_t characters)
{
    if (text.size() > characters)
        text.resize(characters);
    return text;
}

const WCHAR* Z(const Text& text) { return text.c_str(); }

// --- language ------------------------------------------------------------------------------------

// The English texts stand in where the language has no list of its own (asked quietly first: a
// missing list is no fault worth a message box).
std::vector<NString> Labels(const WCHAR* section, const WCHAR* key, std::initializer_list<const WCHAR*> english)
{
    std::vector<NString> list;
    if (NAppServices* app = NGetApp())
        if (!app->GetLanguage().GetText(section, key, true).IsEmpty())
            app->GetLanguage().GetTextList(section, key, list);
    size_t i = 0;
    for (const WCHAR* text : english)
    {
        if (i >= list.size())
            list.emplace_back(text);
        ++i;
    }
    return list;
}

std::vector<NString> AudioLabels()
{
    return Labels(u"Dlg_FileInfo", u"AudioLabels",
                  {u"Audio:", u"Codec:", u"Length:", u"Sample rate:", u"Bits per sample:", u"Channels:", u"Bit rate:"});
}
std::vector<NString> VideoLabels()
{
    return Labels(u"Dlg_FileInfo", u"VideoLabels",
                  {u"Video:", u"Codec:", u"Format:", u"Frames per second:", u"Length:", u"Bit rate:"});
}
std::vector<NString> TagCaptions()
{
    return Labels(u"SndTagInfo", u"TagCaptions", {u"Artist:", u"Album:", u"Title:", u"Comment:", u"Year:", u"Genre:"});
}

Text MenuText(const WCHAR* key, const WCHAR* english)
{
    if (NAppServices* app = NGetApp())
    {
        const NString text = app->GetLanguage().GetText(u"Menu", key, true);
        if (!text.IsEmpty())
            return Text(static_cast<const WCHAR*>(text));
    }
    return english;
}

void NoSoundTrackRow()
{
    const Text label = MenuText(u"Animation_AudioLanguages", u"Audio Language") + u":";
    AddFileInfoRowText(label.c_str(), MenuText(u"Animation_AudioLanguages_None", u"None").c_str());
}

// --- shared texts --------------------------------------------------------------------------------

Text ChannelText(int channels)
{
    switch (channels)
    {
    case 1:
        return u"Mono";
    case 2:
        return u"Stereo";
    case 5:
        return u"5.1 Surround";
    case 6:
        return u"6.1 Surround";
    case 7:
        return u"7.1 Surround";
    default:
        return U16Format(u"Value: %d", channels);
    }
}

struct BitRateRange
{
    int low, high, shown;
};
constexpr BitRateRange kBitRates[] = {{28, 36, 32},    {60, 68, 64},    {92, 100, 96},   {108, 116, 112},
                                      {124, 132, 128}, {156, 164, 160}, {187, 196, 192}, {216, 228, 224},
                                      {246, 260, 256}, {312, 324, 320}};

const BitRateRange* BitRateOf(int kbits)
{
    for (const BitRateRange& range : kBitRates)
        if (kbits >= range.low && kbits <= range.high)
            return &range;
    return nullptr;
}

Text BitRateText(int kbits)
{
    if (const BitRateRange* range = BitRateOf(kbits))
        return U16Format(u"%0.3d Kbits/s (%0.2d KB/s)", range->shown, range->shown / 8);
    return U16Format(u"%0.3d Kbits/s (%0.2d KB/s)", kbits, kbits >> 3);
}

Text LengthText(DWORD milliseconds)
{
    return U16Format(u"%d:%.2d:%.2d", int(milliseconds / 3600000), int(milliseconds / 60000 % 60),
                     int(milliseconds / 1000 % 60));
}

bool EndsWithNoCase(const WCHAR* path, const char* end)
{
    const std::u16string_view text(path);
    const size_t n = std::char_traits<char>::length(end);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
    {
        WCHAR c = text[text.size() - n + i];
        if (c >= u'A' && c <= u'Z')
            c = WCHAR(c - u'A' + u'a');
        if (c != WCHAR(end[i]))
            return false;
    }
    return true;
}

// --- the shell's property store ------------------------------------------------------------------

struct StoreReleaser
{
    void operator()(IPropertyStore* store) const { store->Release(); }
};
using Store = std::unique_ptr<IPropertyStore, StoreReleaser>;

Store OpenStore(const WCHAR* path)
{
    IPropertyStore* store = nullptr;
    if (FAILED(SHGetPropertyStoreFromParsingName(path, nullptr, GPS_DEFAULT, IID_PPV_ARGS(&store))) || !store)
        return nullptr;
    return Store(store);
}

uint64_t StoreNumber(IPropertyStore& store, REFPROPERTYKEY key)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    uint64_t number = 0;
    if (SUCCEEDED(store.GetValue(key, &value)))
    {
        switch (value.vt)
        {
        case VT_UI4:
            number = value.ulVal;
            break;
        case VT_UI8:
            number = value.uhVal;
            break;
        case VT_I4:
            number = uint64_t(value.lVal);
            break;
        default:
            break;
        }
    }
    PropVariantClear(&value);
    return number;
}

Text StoreText(IPropertyStore& store, REFPROPERTYKEY key)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    Text text;
    if (SUCCEEDED(store.GetValue(key, &value)) && value.vt == VT_LPWSTR && value.pwszVal)
        text = value.pwszVal;
    PropVariantClear(&value);
    return text;
}

// The fields of a GUID text "{XXXXXXXX-XXXX-XXXX-...}"; false when it is no GUID.
bool ParseGuid(const Text& text, GUID& guid)
{
    const std::string narrow(text.begin(), text.end());
    unsigned d1, d2, d3, b[8];
    if (std::sscanf(narrow.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d1, &d2, &d3, &b[0], &b[1], &b[2],
                    &b[3], &b[4], &b[5], &b[6], &b[7]) != 11)
        return false;
    guid.Data1 = d1;
    guid.Data2 = WORD(d2);
    guid.Data3 = WORD(d3);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = BYTE(b[i]);
    return true;
}

struct AudioCodecName
{
    DWORD tag;
    const WCHAR* name;
};
constexpr AudioCodecName kAudioCodecs[] = {
    {1, u"PCM"},
    {2, u"ADPCM"},
    {3, u"IEEE FLOAT"},
    {9, u"DRM"},
    {10, u"WMA Voice"},
    {11, u"WMA Voice"},
    {16, u"OKI ADPCM"},
    {18, u"Mediaspace ADPCM"},
    {19, u"Sierra ADPCM"},
    {32, u"Yamaha ADPCM"},
    {34, u"DSPGroup TrueSpeech"},
    {48, u"Dolby AC2"},
    {50, u"MSNAudio"},
    {80, u"MPEG"},
    {85, u"MPEG Layer 3"},
    {97, u"Ess PCM"},
    {98, u"Voxware"},
    {146, u"Sonic Foundry Dolby AC3 SPDIF"},
    {152, u"Philips LPCBB"},
    {255, u"Advanced Audio Coding"},
    {5648, u"Advanced Audio Coding"},
    {17473, u"Advanced Audio Coding"},
    {304, u"Sipro Lab Telecom Inc."},
    {336, u"Qualcomm PureVoice"},
    {352, u"MS Audio1"},
    {353, u"WMA 7"},
    {354, u"WMA 9 Professional"},
    {355, u"WMA 9 Lossless"},
    {356, u"WMA 9 SPDIF"},
    {512, u"Creative ADPCM"},
    {514, u"Creative Fastspeech 8"},
    {528, u"Uher ADPCM"},
    {624, u"Sony SCX"},
    {4096, u"Ing C. Olivetti & C., S.p.A."},
    {8192, u"AC3-Digital"},
    {8193, u"Digital Theater Systems (DTS)"},
    {0xA2E58EB7, u"Digital Theater Systems (DTS)"},
    {31265, u"GSM-AMR (fixed)"},
    {31266, u"GSM-AMR (variable)"},
    {61868, u"Free Lossless Audio Codec"},
    {65534, u"Free Lossless Audio Codec"},
};

Text AudioCodecText(const Text& formatGuid)
{
    GUID guid{};
    if (!ParseGuid(formatGuid, guid))
        guid = GUID{};
    static constexpr GUID kDolbyAc3 = {0xE06D802C, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
    static constexpr GUID kDolbyDdPlus = {0xA7FB87AF, 0x2D02, 0x42FB, {0xA4, 0xD4, 0x05, 0xCD, 0x93, 0x84, 0x3B, 0xDD}};
    if (guid == kDolbyAc3)
        return u"Dolby AC3";
    if (guid == kDolbyDdPlus)
        return u"Dolby DDPlus";
    for (const AudioCodecName& codec : kAudioCodecs)
        if (codec.tag == guid.Data1)
            return codec.name;
    return U16Format(u"Unknown Codec: %u %d %d", unsigned(guid.Data1), int(guid.Data2), int(guid.Data3));
}

// --- sound ---------------------------------------------------------------------------------------

struct SoundFacts
{
    Text codec;
    Text length = u"0:00:00";
    Text bitRate = u"Unknown";
    Text channels;
    int rate = 0;
    int bits = 0;
};

// Without a store there are no facts to show: no sentinel numbers are shown as facts.
bool SoundFromStore(const WCHAR* path, SoundFacts& facts)
{
    Store store = OpenStore(path);
    if (!store)
        return false;
    facts.length = LengthText(DWORD(StoreNumber(*store, PKEY_Media_Duration) / 10000));
    facts.codec = AudioCodecText(StoreText(*store, PKEY_Audio_Format));
    facts.channels = ChannelText(int(StoreNumber(*store, PKEY_Audio_ChannelCount)));
    facts.rate = int(StoreNumber(*store, PKEY_Audio_SampleRate));
    facts.bits = int(StoreNumber(*store, PKEY_Audio_SampleSize));
    const int kbits = int(LONG(StoreNumber(*store, PKEY_Audio_EncodingBitrate))) / 1024;
    facts.bitRate = BitRateText(kbits);
    return !(facts.rate == 0 && facts.bits == 0 && kbits == 0 && facts.codec.find(u"Unknown") != Text::npos);
}

struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

BYTE ReadByte(FILE* file)
{
    const int c = std::fgetc(file);
    return c == EOF ? 0 : BYTE(c);
}

bool SoundFromOgg(const WCHAR* path, SoundFacts& facts)
{
    File file(_wfopen(path, u"rb"));
    if (!file)
        return false;
    char signature[4] = {};
    if (std::fread(signature, 1, 4, file.get()) != 4 || std::memcmp(signature, "OggS", 4) != 0)
        return false;
    // The identification header: "vorbis" (with the zero version after it) or "OpusHead".
    char window[1032] = {};
    const size_t got = std::fread(window + 4, 1, sizeof window - 4, file.get());
    auto windowText = [&](size_t at) {
        std::string text(window + at, std::min<size_t>(8, got + 4 > at ? got + 4 - at : 0));
        return text.substr(0, text.find('\0'));
    };
    auto same = [](std::string a, const char* b) {
        std::transform(a.begin(), a.end(), a.begin(), [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); });
        return a == b;
    };
    size_t header = 0;
    bool opus = false;
    for (size_t at = 4; at <= 1017 && !header; ++at)
    {
        if (same(windowText(at), "vorbis"))
            header = at + 6;
        else if (same(windowText(at), "opushead"))
        {
            header = at + 8;
            opus = true;
        }
    }
    if (!header || std::fseek(file.get(), long(header), SEEK_SET) != 0)
        return false;
    facts.codec = u"Unknown";
    int channels = 0;
    if (opus)
    {
        ReadByte(file.get()); // version
        channels = ReadByte(file.get());
        ReadFileUInt16(file.get()); // pre-skip
        facts.rate = int(ReadFileUInt32(file.get()));
        ReadFileUInt16(file.get()); // output gain
        facts.bitRate = U16Format(u"%0.3d Kbits/s (%0.2d KB/s)", 0, 0);
        facts.codec = u"Ogg Opus";
    }
    else
    {
        ReadFileUInt32(file.get()); // version
        channels = ReadByte(file.get());
        facts.rate = int(ReadFileUInt32(file.get()));
        ReadFileUInt32(file.get()); // maximum bit rate
        const DWORD nominal = ReadFileUInt32(file.get());
        ReadFileUInt32(file.get()); // minimum bit rate
        facts.bitRate = U16Format(u"%0.3d Kbits/s (%0.2d KB/s)", int(nominal / 1000), int(nominal / 1000 / 8));
        facts.codec = u"Ogg Vorbis";
    }
    file.reset();
    facts.channels = ChannelText(channels);
    if (Store store = OpenStore(path))
        facts.length = LengthText(DWORD(StoreNumber(*store, PKEY_Media_Duration) / 10000));
    facts.bits = 16;
    return true;
}

void AddTagRows(const WCHAR* path)
{
    std::unique_ptr<NAudioTagReader> reader = CreateAudioTagReader(path);
    reader->Read(path);
    const std::vector<NString> captions = TagCaptions();
    // Each row under its own caption: 0 names the artist and 1 the album, as in the player.
    AddFileInfoRowText(captions[2], reader->m_title);
    AddFileInfoRowText(captions[1], reader->m_album);
    AddFileInfoRowText(captions[0], reader->m_artist);
    AddFileInfoRowText(captions[3], reader->m_comment);
    AddFileInfoRowText(captions[4], reader->m_year);
    AddFileInfoRowText(captions[5], reader->m_genre);
    AddFileInfoRowText(u"", u"");
}

// --- video ---------------------------------------------------------------------------------------

Text MediaInfoValue(const MediaInfoLibrary& library, void* handle, int kind, const WCHAR* parameter)
{
    const WCHAR* value = library.Get(handle, kind, 0, parameter, MediaInfo_Info_Text, MediaInfo_Info_Name);
    return value ? Text(value) : Text();
}

long long WholeNumber(const Text& text)
{
    const std::string narrow(text.begin(), text.end());
    return std::strtoll(narrow.c_str(), nullptr, 10);
}

Text MediaInfoBitRate(long long bits)
{
    const unsigned long long b = static_cast<unsigned long long>(bits);
    return U16Format(u"%0.3d Kbits/s (%0.2d KB/s)", int(b >> 10), int(b >> 13));
}

Text ShownVideoFormat(const Text& format)
{
    if (format == u"VP6")
        return u"On2 TrueMotion VP6";
    if (format == u"VP8")
        return u"WebMovie (VP8)";
    if (format == u"VP9")
        return u"WebMovie (VP9)";
    if (format == u"AVC")
        return u"Advanced Video Coding";
    if (format == u"AV1")
        return u"AOMedia Video 1";
    return format;
}

bool VideoFromMediaInfo(const WCHAR* path, bool labelled, Text& out)
{
    const MediaInfoLibrary* library = BindMediaInfo();
    if (!library)
        return false;
    void* handle = library->New();
    if (!handle)
        return false;
    if (library->Open(handle, path) == 0)
    {
        library->Delete(handle);
        return false;
    }
    auto get = [&](int kind, const WCHAR* parameter) { return MediaInfoValue(*library, handle, kind, parameter); };
    Text format = get(MediaInfo_Stream_Video, u"Format");
    if (format.size() <= 1)
        format = u"Unknown";
    Text codec = get(MediaInfo_Stream_Video, u"Format/Info");
    if (codec.size() <= 1)
        codec = ShownVideoFormat(format);
    const Text length = LengthText(DWORD(WholeNumber(get(MediaInfo_Stream_Video, u"Duration"))));
    Text bits = get(MediaInfo_Stream_Video, u"BitRate");
    if (bits.size() <= 1)
        bits = get(MediaInfo_Stream_General, u"OverallBitRate");
    const Text bitRate = MediaInfoBitRate(WholeNumber(bits));
    const Text frameRate = get(MediaInfo_Stream_Video, u"FrameRate");
    const std::string fpsText(frameRate.begin(), frameRate.end());
    const double fps = std::strtod(fpsText.c_str(), nullptr);
    const long long tracks = WholeNumber(get(MediaInfo_Stream_General, u"AudioCount"));
    Text soundCodec = get(MediaInfo_Stream_Audio, u"Format/Info");
    if (soundCodec.size() <= 1)
        soundCodec = get(MediaInfo_Stream_Audio, u"Format");
    const Text soundBitRate = MediaInfoBitRate(WholeNumber(get(MediaInfo_Stream_Audio, u"BitRate")));
    const Text channels = ChannelText(int(WholeNumber(get(MediaInfo_Stream_Audio, u"Channel(s)"))));
    const int rate = int(WholeNumber(get(MediaInfo_Stream_Audio, u"SamplingRate")));
    int depth = int(WholeNumber(get(MediaInfo_Stream_Audio, u"BitDepth")));
    if (depth == 0)
        depth = 16;
    library->Close(handle);
    if (labelled)
    {
        const std::vector<NString> video = VideoLabels();
        AddFileInfoRowText(video[0], u"");
        AddFileInfoRowText(video[1], Z(codec));
        AddFileInfoRowText(video[2], Z(format));
        AddFileInfoRow(video[3], u"%.2f", fps);
        AddFileInfoRowText(video[4], Z(length));
        AddFileInfoRowText(video[5], Z(bitRate));
        AddFileInfoRowText(u"", u"");
        if (tracks >= 1)
        {
            const std::vector<NString> audio = AudioLabels();
            AddFileInfoRowText(audio[0], u"");
            AddFileInfoRowText(audio[1], Z(soundCodec));
            AddFileInfoRow(audio[3], u"%d Hz", rate);
            AddFileInfoRow(audio[4], u"%d Bit", depth);
            AddFileInfoRowText(audio[5], Z(channels));
            AddFileInfoRowText(audio[6], Z(soundBitRate));
        }
        else
            NoSoundTrackRow();
    }
    else
    {
        out += Cut(U16Format(u"FPS:\t%.2f\t\tVideo:\t%s (%s)\n", fps, Z(codec), Z(format)), 127);
        out += Cut(U16Format(u"Length:\t%s\t", Z(length)), 127);
        WCHAR sound[128];
        if (GetAudioInfoText(path, kAudioInfoShort, sound, 128))
            out += sound;
    }
    library->Delete(handle);
    return true;
}

struct FourCCName
{
    const char* fourCC;
    const WCHAR* name;
};
// AVI handlers, compared without regard to case.
constexpr FourCCName kAviCodecs[] = {
    {"div3", u"DivX;-) MPEG-4 Slow Motion"},
    {"div4", u"DivX;-) MPEG-4 Fast Motion"},
    {"divf", u"DivX;-) MPEG-4 Fast Motion"},
    {"divx", u"DivX MPEG-4 Codec"},
    {"dx50", u"DivX MPEG-4 Codec v5"},
    {"dx60", u"DivX MPEG-4 Codec v6"},
    {"xvid", u"Xvid MPEG-4 Codec"},
    {"div2", u"MS MPEG4 v2"},
    {"mpg4", u"Microsoft MPEG-4 v1"},
    {"mp42", u"Microsoft MPEG-4 v2"},
    {"mp43", u"Microsoft MPEG-4 v3"},
    {"mjpg", u"Motion JPEG"},
    {"i263", u"PictureWorks NetCard Player - H.263 Intel Impl."},
    {"ffds", u"FFDShow MPEG-4"},
    {"h260", u"ITU H.26n (Intel videoconferencing)"},
    {"h263", u"ITU H.26n (Intel videoconferencing)"},
    {"h266", u"ITU H.26n (Intel videoconferencing)"},
    {"h269", u"ITU H.26n (Intel videoconferencing)"},
    {"fmp4", u"libavcodec"},
    {"h264", u"H.264/MPEG-4 Advanced Video Coding"},
    {"wmv3", u"Windows Media Video 9"},
};

// Shell FourCCs, compared exactly.
constexpr FourCCName kShellCodecs[] = {
    {"WMV1", u"Windows Media Video 7"},
    {"WMV2", u"Windows Media Video 8"},
    {"WMV3", u"Windows Media Video 9"},
    {"wmv3", u"Windows Media Video 9"},
    {"WMVP", u"Windows Media Video 9 Professional"},
    {"MSS1", u"Windows Media Video 9 Screen codec"},
    {"MSS2", u"Windows Media Video 9 Screen codec"},
    {"WVC1", u"Windows Media Video 9 Advanced Codec"},
    {"WMVA", u"Windows Media Video 9 Advanced Codec"},
    {"WVP2", u"Windows Media Video 9 Image Codec"},
    {"h260", u"ITU H.26n (Intel videoconferencing)"},
    {"h263", u"ITU H.26n (Intel videoconferencing)"},
    {"h266", u"ITU H.26n (Intel videoconferencing)"},
    {"h269", u"ITU H.26n (Intel videoconferencing)"},
    {"FLV1", u"Flash Video (H.263)"},
    {"FLV4", u"Flash Video (VP6)"},
    {"VP6F", u"Flash Video (VP6)"},
    {"VP80", u"WebMovie (VP8)"},
    {"VP90", u"WebMovie (VP9)"},
    {"avc1", u"H.264 MPEG-4 Advanced Video Coding"},
    {"M4S2", u"H.264 MPEG-4 Advanced Video Coding"},
    {"H264", u"H.264 MPEG-4 Advanced Video Coding"},
    {"h264", u"H.264 MPEG-4 Advanced Video Coding"},
    {"MP4V", u"H.264 MPEG-4 Advanced Video Coding"},
    {"hevc", u"H.265 High Efficiency Video Coding"},
    {"HEVC", u"H.265 High Efficiency Video Coding"},
    {"MPG1", u"ISO MPEG-1 Video"},
    {"MPG2", u"ISO MPEG-2 Video"},
    {"AV01", u"AOMedia Video 1"},
    {"NV12", u"YUV 4:2:0"},
    {"THEO", u"Ogg Theora"},
    {"fmp4", u"ffmpeg MPEG-4"},
    {"ffds", u"FFDShow Codec"},
    {"SVQ1", u"Sorenson Video 1"},
    {"SVQ2", u"Sorenson Video 2"},
    {"SVQ3", u"Sorenson Video 3"},
    {"MJPG", u"Motion JPEG"},
    {"Y41P", u"YUV 4:1:1 (MPEG1)"},
};

std::string FourCCBytes(DWORD value)
{
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += char((value >> (8 * i)) & 0xFF);
    return text;
}

Text WideOfBytes(const std::string& bytes) { return Text(bytes.begin(), bytes.end()); }

Text AviCodecText(const std::string& fourCC)
{
    std::string lower = fourCC;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); });
    for (const FourCCName& codec : kAviCodecs)
        if (lower == codec.fourCC)
            return codec.name;
    return u"Unknown";
}

Text AviSoundFormat(int tag)
{
    switch (tag)
    {
    case 0:
    case 1:
        return u"PCM";
    case 2:
        return u"MS ADPCM";
    case 34:
        return u"DSP Groups's True Speech";
    case 85:
        return u"MPEG Layer 3";
    case 352:
    case 353:
        return u"MS Audio1 (WMA)";
    case 8192:
        return u"AC3-Digital";
    default:
        return U16Format(u"Unknown (id:%d)", tag);
    }
}

Text AviChannels(int channels)
{
    switch (channels)
    {
    case 1:
        return u"1 (mono)";
    case 2:
        return u"2 (stereo)";
    case 5:
        return u"5.1 (surround)";
    case 6:
        return u"6.1 (surround)";
    default:
        return U16Format(u"%d (unknown)", channels);
    }
}

Text AviSoundBitRate(DWORD bytesPerSecond)
{
    const int kbits = int(bytesPerSecond / 128);
    if (const BitRateRange* range = BitRateOf(kbits))
        return U16Format(u"%d Kbits/s (%d KB/s)", range->shown, range->shown / 8);
    return U16Format(u"%d Kbits/s (%d KB/s)", kbits, int(bytesPerSecond / 1024));
}

DWORD DwordAt(FILE* file, uint64_t offset)
{
    if (offset > 0x7FFFFFFF || std::fseek(file, long(offset), SEEK_SET) != 0)
        return 0;
    return ReadFileUInt32(file);
}

WORD WordAt(FILE* file, uint64_t offset)
{
    if (offset > 0x7FFFFFFF || std::fseek(file, long(offset), SEEK_SET) != 0)
        return 0;
    return ReadFileUInt16(file);
}

Text AviLengthText(int seconds)
{
    if (seconds < 60)
        return U16Format(u"%.2d Seconds", seconds);
    if (seconds / 60 < 60)
        return U16Format(u"%d:%.2d Minutes", seconds / 60, seconds % 60);
    return U16Format(u"%d:%.2d Hours", seconds / 3600, seconds / 60 % 60);
}

bool VideoFromAvi(const WCHAR* path, bool labelled, Text& out)
{
    File file(_wfopen(path, u"rb"));
    if (!file)
        return false;
    char form[4] = {};
    if (std::fseek(file.get(), 8, SEEK_SET) != 0 || std::fread(form, 1, 4, file.get()) != 4 ||
        std::memcmp(form, "AVI ", 4) != 0)
        return false;
    const uint64_t l = DwordAt(file.get(), 28);
    const DWORD microsecondsPerFrame = DwordAt(file.get(), 32);
    const DWORD totalFrames = DwordAt(file.get(), 48);
    const std::string fourCC = FourCCBytes(DwordAt(file.get(), l + 56));
    const std::vector<NString> video = VideoLabels();
    if (labelled)
        AddFileInfoRowText(video[0], u"");
    const Text codec = AviCodecText(fourCC);
    // A header without a frame time describes no frames: there is nothing to divide by.
    const double fps = microsecondsPerFrame ? 1000000.0 / microsecondsPerFrame : 0.0;
    const Text fpsText = U16Format(u"%.2f", fps);
    if (labelled)
    {
        AddFileInfoRowText(video[1], Z(codec));
        AddFileInfoRowText(video[2], Z(WideOfBytes(fourCC)));
        AddFileInfoRowText(video[3], Z(fpsText));
    }
    const double wholeSeconds = fps > 0 ? totalFrames / fps : 0.0;
    const int seconds = wholeSeconds < 2147483647.0 ? int(wholeSeconds) : 2147483647;
    if (seconds == 0)
    {
        if (labelled)
            AddFileInfoRowText(u"Duration:", u"Failed to retrieve Duration!");
        return true;
    }
    const Text length = AviLengthText(seconds);
    if (labelled)
        AddFileInfoRowText(video[4], Z(length));
    // The second stream is taken as the sound stream.
    const uint64_t v = DwordAt(file.get(), l + 36);
    const uint64_t w = DwordAt(file.get(), l + v + 56);
    const uint64_t wave = l + v + w + 68;
    const Text soundFormat = AviSoundFormat(WordAt(file.get(), wave));
    const Text channels = AviChannels(WordAt(file.get(), wave + 2));
    const Text rate = U16Format(u"%d Hz", int(DwordAt(file.get(), wave + 4)));
    const DWORD bytesPerSecond = DwordAt(file.get(), wave + 8);
    const Text soundBitRate = AviSoundBitRate(bytesPerSecond);
    const long long riffSize = DwordAt(file.get(), 4);
    file.reset();
    const long long videoBytes = riffSize / seconds - (long long)bytesPerSecond;
    const Text videoBitRate = U16Format(u"%d Kbit/s (%d KB/s)", int(videoBytes / 128), int(videoBytes / 1024));
    if (labelled)
    {
        AddFileInfoRowText(video[5], Z(videoBitRate));
        AddFileInfoRowText(u"", u"");
        const std::vector<NString> audio = AudioLabels();
        AddFileInfoRowText(audio[0], u"");
        AddFileInfoRowText(audio[1], Z(soundFormat));
        AddFileInfoRowText(audio[5], Z(channels));
        AddFileInfoRowText(audio[3], Z(rate));
        AddFileInfoRowText(audio[6], Z(soundBitRate));
    }
    else
    {
        out += Cut(U16Format(u"FPS:\t%s\t\tVideo:\t%s (%s)\n", Z(fpsText), Z(codec), Z(videoBitRate)), 127);
        out += Cut(U16Format(u"Length:\t%s\t", Z(length)), 127);
        out += Cut(U16Format(u"Audio:\t%s (%s)\n", Z(soundFormat), Z(soundBitRate)), 127);
    }
    return true;
}

Text ShellVideoCodec(DWORD fourCC)
{
    if (fourCC == 3)
        return u"Bitmap NT";
    const std::string text = FourCCBytes(fourCC);
    for (const FourCCName& codec : kShellCodecs)
        if (text == codec.fourCC)
            return codec.name;
    return u"Unknown";
}

bool VideoFromStore(const WCHAR* path, bool labelled, Text& out)
{
    Text fourCCText = u"Unknown";
    Text length = u"0:00:00";
    Text bitRate = u"Unknown";
    double fps = 0;
    DWORD fourCC = 0;
    if (Store store = OpenStore(path))
    {
        length = LengthText(DWORD(StoreNumber(*store, PKEY_Media_Duration) / 10000));
        fps = double(StoreNumber(*store, PKEY_Video_FrameRate)) / 1000.0;
        const int kbits = int(StoreNumber(*store, PKEY_Video_TotalBitrate) / 1024);
        bitRate = U16Format(u"%0.3d Kbits/s (%0.2d KB/s)", kbits, kbits / 8);
        fourCC = DWORD(StoreNumber(*store, PKEY_Video_FourCC));
        if (fourCC != 0)
            fourCCText = WideOfBytes(FourCCBytes(fourCC));
    }
    const Text codec = ShellVideoCodec(fourCC);
    if (labelled)
    {
        const std::vector<NString> video = VideoLabels();
        AddFileInfoRowText(video[0], u"");
        AddFileInfoRowText(video[1], Z(codec));
        AddFileInfoRowText(video[2], Z(fourCCText));
        AddFileInfoRow(video[3], u"%.2f", fps);
        AddFileInfoRowText(video[4], Z(length));
        AddFileInfoRowText(video[5], Z(bitRate));
        AddFileInfoRowText(u"", u"");
        if (!GetAudioInfoText(path, kAudioInfoRows, nullptr, 0))
            NoSoundTrackRow();
    }
    else
    {
        out += Cut(U16Format(u"FPS:\t%.2f\t\tVideo:\t%s (%s)\n", fps, Z(codec), Z(fourCCText)), 127);
        out += Cut(U16Format(u"Length:\t%s\t", Z(length)), 127);
        WCHAR sound[128];
        if (GetAudioInfoText(path, kAudioInfoShort, sound, 128))
            out += sound;
    }
    return true;
}
} // namespace

FileInfoRowSink* SetFileInfoRowSink(FileInfoRowSink* sink) { return g_rows.exchange(sink); }
FileInfoRowSink* GetFileInfoRowSink() { return g_rows.load(); }

WORD ReadFileUInt16(FILE* stream)
{
    BYTE bytes[2];
    if (!stream || std::fread(bytes, 1, 2, stream) != 2)
        return 0;
    return WORD(bytes[0] | (bytes[1] << 8));
}

void FormatChannelText(int channels, WCHAR* out, int capacity) { CopyOut(ChannelText(channels), out, capacity); }
void FormatBitRateText(int kbits, WCHAR* out, int capacity) { CopyOut(BitRateText(kbits), out, capacity); }
void FormatLengthText(DWORD milliseconds, WCHAR* out, int capacity)
{
    CopyOut(LengthText(milliseconds), out, capacity);
}

std::vector<NString> SoundTagCaptions() { return TagCaptions(); }

bool GetAudioInfoText(const WCHAR* path, int form, WCHAR* out, int capacity)
{
    if (!path || (form != kAudioInfoRows && !out))
        return false;
    EmptyOut(out, capacity);
    static constexpr const char* kTagged[] = {"mp3", "wma", "ogg", "opus", "flac"};
    if (form == kAudioInfoRows &&
        std::any_of(std::begin(kTagged), std::end(kTagged), [&](const char* end) { return EndsWithNoCase(path, end); }))
        AddTagRows(path);
    const bool ogg = EndsWithNoCase(path, "ogg") || EndsWithNoCase(path, "opus");
    SoundFacts facts;
    if (!(ogg ? SoundFromOgg(path, facts) : SoundFromStore(path, facts)))
        return false;
    switch (form)
    {
    case kAudioInfoShort:
        CopyOut(Cut(U16Format(u"Audio:\t%s (%s)\n", Z(facts.codec), Z(facts.bitRate)), 127), out, capacity);
        break;
    case kAudioInfoRows:
    {
        const std::vector<NString> labels = AudioLabels();
        AddFileInfoRowText(labels[0], u"");
        AddFileInfoRowText(labels[1], Z(facts.codec));
        AddFileInfoRowText(labels[2], Z(facts.length));
        AddFileInfoRow(labels[3], u"%d Hz", facts.rate);
        AddFileInfoRow(labels[4], u"%d Bit", facts.bits);
        AddFileInfoRowText(labels[5], Z(facts.channels));
        AddFileInfoRowText(labels[6], Z(facts.bitRate));
        break;
    }
    default:
        CopyOut(Cut(U16Format(u"%s|%s|%d Hz|%d Bit|%s|%s", Z(facts.codec), Z(facts.length), facts.rate, facts.bits,
                              Z(facts.channels), Z(facts.bitRate)),
                    ogg ? 511 : 255),
                out, capacity);
        break;
    }
    return true;
}

bool GetAudioTagSummary(const WCHAR* path, WCHAR* out, int capacity)
{
    if (!path || !out)
        return false;
    std::unique_ptr<NAudioTagReader> reader = CreateAudioTagReader(path);
    reader->Read(path);
    auto field = [](const NString& text) { return text.IsEmpty() ? Text(u"-") : Text(static_cast<const WCHAR*>(text)); };
    Text summary = Cut(U16Format(u"%s|%s|%s|%s|%s|%s", Z(field(reader->m_title)), Z(field(reader->m_album)),
                                 Z(field(reader->m_artist)), Z(field(reader->m_comment)), Z(field(reader->m_year)),
                                 Z(field(reader->m_genre))),
                       511);
    WCHAR sound[256];
    if (GetAudioInfoText(path, kAudioInfoSummary, sound, 256))
        summary += Text(u"|") + sound;
    else
        summary += u"|-|-|-|-|-|-";
    CopyOut(summary, out, capacity);
    return true;
}

bool GetVideoInfoText(const WCHAR* path, bool labelled, WCHAR* out, int capacity)
{
    if (!path || (!labelled && !out))
        return false;
    EmptyOut(out, capacity);
    NString base;
    NString extension;
    SplitFileExtension(path, base, extension);
    const std::u16string_view ext = extension.IsEmpty() ? u"" : static_cast<const WCHAR*>(extension);
    auto contains = [&](const WCHAR* part) { return ext.find(part) != std::u16string_view::npos; };
    Text text;
    bool result = false;
    if (contains(u"mkv") || contains(u"webm") || contains(u"flv") || contains(u"mov") || contains(u"ogv") ||
        contains(u"m2ts") || contains(u"mts") || contains(u"mpeg"))
        result = VideoFromMediaInfo(path, labelled, text);
    else if (contains(u"avi") || contains(u"div"))
        result = VideoFromAvi(path, labelled, text);
    else
        result = VideoFromStore(path, labelled, text);
    if (result && !labelled)
        CopyOut(text, out, capacity);
    return result;
}
