// Windows Media video: the profile templates and their placeholders, and the writer's steps.
#include "media/NVideoFileWMV.h"

#include "platform/media/WindowsMedia.h"

#include <cstring>
#include <string>

namespace
{
const char16_t kAudioStream[] =
    u"<streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\" "
    u"streamname=\"Audio Stream\" inputname=\"Audio409\" bitrate=\"$AUDIOBITRATE\" bufferwindow=\"5000\" "
    u"reliabletransport=\"0\" decodercomplexity=\"\" rfc1766langid=\"en-us\">\n"
    u" <wmmediatype subtype=\"{00000161-0000-0010-8000-00AA00389B71}\" bfixedsizesamples=\"1\" "
    u"btemporalcompression=\"0\" lsamplesize=\"$SAMPLESIZE\">\n"
    u"  <waveformatex wFormatTag=\"353\" nChannels=\"$CHANNELS\" nSamplesPerSec=\"$SAMPLESPERSEC\" "
    u"nAvgBytesPerSec=\"$AVGBYTESPERSEC\" nBlockAlign=\"$BLOCKALIGN\" wBitsPerSample=\"$BITSPERSAMPLE\" "
    u"codecdata=\"$AUDIOCODECDATA\"/>\n"
    u" </wmmediatype>\n"
    u"</streamconfig>\n";

std::u16string VideoStream(const char16_t* streamNumber)
{
    return std::u16string(u"<streamconfig majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" streamnumber=\"") +
           streamNumber +
           u"\" streamname=\"Video Stream\" inputname=\"Video409\" bitrate=\"$BITRATE\" bufferwindow=\"5000\" "
           u"reliabletransport=\"0\" decodercomplexity=\"AU\" rfc1766langid=\"en-us\">\n"
           u" <videomediaprops maxkeyframespacing=\"30000000\" quality=\"$QUALITY\"/>\n"
           u" <wmmediatype subtype=\"$SUBTYPE\" bfixedsizesamples=\"0\" btemporalcompression=\"1\" "
           u"lsamplesize=\"0\">\n"
           u"  <videoinfoheader dwbitrate=\"$BITRATE\" dwbiterrorrate=\"0\" avgtimeperframe=\"$FPS\">\n"
           u"   <rcsource left=\"0\" top=\"0\" right=\"$WIDTH\" bottom=\"$HEIGHT\"/>\n"
           u"   <rctarget left=\"0\" top=\"0\" right=\"$WIDTH\" bottom=\"$HEIGHT\"/>\n"
           u"   <bitmapinfoheader biwidth=\"$WIDTH\" biheight=\"$HEIGHT\" biplanes=\"1\" bibitcount=\"24\" "
           u"bicompression=\"$CODEC\" bisizeimage=\"0\" bixpelspermeter=\"0\" biypelspermeter=\"0\" "
           u"biclrused=\"0\" biclrimportant=\"0\"/>\n"
           u"  </videoinfoheader>\n"
           u" </wmmediatype>\n"
           u"</streamconfig>\n";
}

std::u16string Template(bool withSound)
{
    std::u16string text = u"<profile version=\"589824\" storageformat=\"1\" name=\"";
    text += withSound ? u"Kest Video Audio" : u"Kest Video (CBR)";
    text += u"\" description=\"\">\n";
    if (withSound)
        text += kAudioStream;
    text += VideoStream(withSound ? u"2" : u"1");
    text += u"</profile>\n";
    return text;
}

void ReplaceAll(std::u16string& text, const char16_t* placeholder, const std::u16string& value)
{
    const std::u16string key = placeholder;
    for (size_t at = text.find(key); at != std::u16string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
}

std::u16string Decimal(long long value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

struct AudioRow
{
    int bitRate;
    int sampleSize; // also the block alignment
    int bytesPerSecond;
    int channels;
    int samplesPerSecond;
    const char16_t* codecData;
};

struct RateChoice
{
    int bitRate;
    int sampleSize;
    int bytesPerSecond;
};

RateChoice RateChoiceOf(int audioFormat, int choice)
{
    static const RateChoice k44[] = {{64024, 2973, 8003}, {96024, 4459, 12003}, {128040, 2973, 16005},
                                     {192016, 8917, 24002}, {256032, 5945, 32004}, {320032, 7431, 40004}};
    static const RateChoice k48[] = {{64008, 2731, 8001}, {96000, 4096, 12000}, {128016, 5462, 16002},
                                     {192000, 8192, 24000}, {256032, 8192, 32004}, {320032, 8192, 40004}};
    const RateChoice* table = audioFormat == 5 ? k44 : k48;
    // Choice 2 and any choice outside the table are the 128 kbit/s row.
    return choice >= 0 && choice <= 5 ? table[choice] : table[2];
}

bool AudioRowOf(int audioFormat, int rateChoice, AudioRow& row)
{
    switch (audioFormat)
    {
    case 0:
        row = {10024, 407, 1253, 1, 11025, u"00220000260000000000"};
        return true;
    case 1:
    case 2:
        row = {16024, 651, 2003, 1, 22050, u"004400000F0000000000"};
        return true;
    case 3:
        row = {32048, 744, 4006, 2, 22050, u"00440000170000000000"};
        return true;
    case 4:
        row = {64040, 1487, 8005, 2, 44100, u"008800000F0000000000"};
        return true;
    case 5:
    case 6:
    {
        const RateChoice choice = RateChoiceOf(audioFormat, rateChoice);
        row = {choice.bitRate, choice.sampleSize, choice.bytesPerSecond, 2, audioFormat == 5 ? 44100 : 48000,
               u"008800000F0000000000"};
        return true;
    }
    default:
        return false;
    }
}

void ReplaceSound(std::u16string& text, const VideoFileOptions& options)
{
    AudioRow row{};
    if (!AudioRowOf(options.audioFormat, options.audioRateChoice, row))
        return;
    ReplaceAll(text, u"$AUDIOBITRATE", Decimal(row.bitRate));
    ReplaceAll(text, u"$SAMPLESIZE", Decimal(row.sampleSize));
    ReplaceAll(text, u"$BLOCKALIGN", Decimal(row.sampleSize));
    ReplaceAll(text, u"$AVGBYTESPERSEC", Decimal(row.bytesPerSecond));
    ReplaceAll(text, u"$CHANNELS", Decimal(row.channels));
    ReplaceAll(text, u"$SAMPLESPERSEC", Decimal(row.samplesPerSecond));
    ReplaceAll(text, u"$BITSPERSAMPLE", u"16");
    ReplaceAll(text, u"$AUDIOCODECDATA", row.codecData);
}

int PixelClass(long long pixels)
{
    if (pixels <= 500'000)
        return 0;
    if (pixels <= 900'000)
        return 1;
    if (pixels <= 2'000'000)
        return 2;
    if (pixels <= 5'000'000)
        return 3;
    return 4;
}

const char16_t* FrameTimeOf(int framesPerSecond)
{
    switch (framesPerSecond)
    {
    case 1:
        return u"10000000";
    case 5:
        return u"2000000";
    case 10:
        return u"1000000";
    case 15:
        return u"666666";
    case 20:
        return u"500000";
    case 24:
        return u"416700";
    case 30:
        return u"333333";
    case 60:
        return u"166666";
    default:
        return u"400000";
    }
}

void ReplaceCodec(std::u16string& text, int codecIndex)
{
    static const struct
    {
        const char16_t* subtype;
        const char16_t* codec;
    } kCodecs[] = {
        {u"{31564D57-0000-0010-8000-00AA00389B71}", u"WMV1"}, {u"{32564D57-0000-0010-8000-00AA00389B71}", u"WMV2"},
        {u"{33564D57-0000-0010-8000-00AA00389B71}", u"WMV3"}, {u"{3253534D-0000-0010-8000-00AA00389B71}", u"MSS2"},
        {u"{31435657-0000-0010-8000-00AA00389B71}", u"WVC1"},
    };
    if (codecIndex < 0 || codecIndex > 4)
        return;
    ReplaceAll(text, u"$SUBTYPE", kCodecs[codecIndex].subtype);
    ReplaceAll(text, u"$CODEC", kCodecs[codecIndex].codec);
}

void ReplaceVideo(std::u16string& text, int width, int height, int framesPerSecond, const VideoFileOptions& options)
{
    static const int kPresetRates[5][5] = {
        {500000, 800000, 1000000, 1500000, 2000000},  {800000, 1000000, 1500000, 2000000, 4000000},
        {0, 0, 0, 0, 0},                              {1500000, 2000000, 2500000, 3500000, 8000000},
        {2500000, 3000000, 4000000, 6000000, 12000000},
    };
    static const int kBitRates[19] = {100000,   200000,   400000,   500000,   600000,   800000,  1000000,
                                      1500000,  2000000,  3000000,  4000000,  6000000,  8000000, 10000000,
                                      12000000, 16000000, 20000000, 25000000, 30000000};
    const int preset = options.videoPreset;
    const int pixelClass = PixelClass((long long)width * height);
    switch (preset)
    {
    case 0:
    case 1:
    case 3:
    case 4:
        ReplaceAll(text, u"$BITRATE", Decimal(kPresetRates[preset][pixelClass]));
        ReplaceAll(text, u"$QUALITY", preset == 0 ? u"80" : u"77");
        ReplaceAll(text, u"$FPS", preset == 0 ? u"1000000" : preset == 1 ? u"500000" : u"416700");
        ReplaceCodec(text, 0);
        break;
    case 2:
        ReplaceAll(text, u"$QUALITY", u"80");
        ReplaceAll(text, u"$FPS", FrameTimeOf(framesPerSecond));
        if (options.videoBitRateIndex >= 0 && options.videoBitRateIndex < 19)
            ReplaceAll(text, u"$BITRATE", Decimal(kBitRates[options.videoBitRateIndex]));
        ReplaceCodec(text, options.videoCodecIndex);
        break;
    default:
        break;
    }
}
} // namespace

NString MakeWmvProfileText(int width, int height, int framesPerSecond, const VideoFileOptions& options)
{
    const bool withSound = options.withSound == 1;
    std::u16string text = Template(withSound);
    if (withSound)
        ReplaceSound(text, options);
    ReplaceAll(text, u"$WIDTH", Decimal(width));
    ReplaceAll(text, u"$HEIGHT", Decimal(height));
    ReplaceVideo(text, width, height, framesPerSecond, options);
    return NString(text.c_str());
}

NVideoFileWMV::~NVideoFileWMV()
{
    if (m_writing && m_pWriter)
        m_pWriter->EndWriting();
    m_writing = false;
    Release();
    if (m_comStarted)
        CoUninitialize();
}

bool NVideoFileWMV::Fail(const WCHAR* text)
{
    m_status = text;
    Close();
    return false;
}

namespace
{
template <class T> void SafeRelease(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}
} // namespace

void NVideoFileWMV::Release()
{
    SafeRelease(m_pVideoProps);
    SafeRelease(m_pAudioProps);
    SafeRelease(m_pWriter);
    SafeRelease(m_pProfile);
    SafeRelease(m_pProfileManager);
}

bool NVideoFileWMV::Initialize(const WCHAR* path, int width, int height, int framesPerSecond,
                               const VideoFileOptions& options)
{
    if (!m_comStarted)
        m_comStarted = SUCCEEDED(CoInitialize(nullptr));
    Release();
    m_fps = framesPerSecond;
    m_status = u"Initialize started";
    m_writing = false;

    if (FAILED(WMCreateProfileManager(&m_pProfileManager)))
        return Fail(u"Unable to Create WindowsMedia Profile Manager");
    IWMProfileManager2* manager2 = nullptr;
    if (FAILED(m_pProfileManager->QueryInterface(IID_PPV_ARGS(&manager2))))
        return Fail(u"Unable to Query Interface for ProfileManager2");
    const HRESULT version = manager2->SetSystemProfileVersion(WMT_VER_9_0);
    manager2->Release();
    if (FAILED(version))
        return Fail(u"Unable to Set System Profile Version");

    const NString profile = MakeWmvProfileText(width, height, framesPerSecond, options);
    if (FAILED(m_pProfileManager->LoadProfileByData(profile, &m_pProfile)))
        return Fail(u"Unable to Load System Profile");
    if (FAILED(WMCreateWriter(nullptr, &m_pWriter)))
        return Fail(u"Unable to Create Media Writer Object");
    if (FAILED(m_pWriter->SetProfile(m_pProfile)))
        return Fail(u"Unable to Set System Profile");
    DWORD inputs = 0;
    if (FAILED(m_pWriter->GetInputCount(&inputs)))
        return Fail(u"Unable to Get input count For Profile");
    for (DWORD i = 0; i < inputs; ++i)
    {
        IWMInputMediaProps* props = nullptr;
        if (FAILED(m_pWriter->GetInputProps(i, &props)))
            return Fail(u"Unable to GetInput Properties");
        GUID type{};
        if (FAILED(props->GetType(&type)))
        {
            props->Release();
            return Fail(u"Unable to Get Input Property Type");
        }
        IWMInputMediaProps** slot = type == WMMEDIATYPE_Video ? &m_pVideoProps
                                    : type == WMMEDIATYPE_Audio ? &m_pAudioProps
                                                                : nullptr;
        if (!slot)
        {
            props->Release();
            continue;
        }
        if (*slot)
            (*slot)->Release();
        *slot = props;
        (type == WMMEDIATYPE_Video ? m_videoInput : m_audioInput) = i;
    }
    if (!m_pVideoProps)
        return Fail(u"Profile Does not Accept Video input");
    if (!path || FAILED(m_pWriter->SetOutputFilename(path)))
        return Fail(u"Unable to Set Output Filename");
    return true;
}

bool NVideoFileWMV::SetVideoFormat(int width, int height, int bitsPerPixel)
{
    if (!m_pVideoProps)
    {
        m_status = u"m_pVideoProps Null";
        return false;
    }
    GUID subtype = GUID_NULL;
    switch (bitsPerPixel)
    {
    case 8:
        subtype = WMMEDIASUBTYPE_RGB8;
        break;
    case 16:
        subtype = WMMEDIASUBTYPE_RGB555;
        break;
    case 24:
        subtype = WMMEDIASUBTYPE_RGB24;
        break;
    case 32:
        subtype = WMMEDIASUBTYPE_RGB32;
        break;
    default:
        break;
    }
    VIDEOINFOHEADER video{};
    video.rcSource = video.rcTarget = {0, 0, width, height};
    video.dwBitRate = DWORD(int64_t(m_fps) * width * height * bitsPerPixel);
    video.dwBitErrorRate = 0;
    video.AvgTimePerFrame = m_fps > 0 ? 10'000'000 / m_fps : 0;
    video.bmiHeader = {40, width, height, 1, WORD(bitsPerPixel), 0, DWORD(int64_t(width) * height * bitsPerPixel / 8),
                       0, 0, 0, 0};
    WM_MEDIA_TYPE type{WMMEDIATYPE_Video, subtype, FALSE, FALSE, 0, WMFORMAT_VideoInfo, nullptr, sizeof video,
                       reinterpret_cast<BYTE*>(&video)};
    if (FAILED(m_pVideoProps->SetMediaType(&type)))
    {
        m_status = u"Unable to Set Media Type";
        return false;
    }
    if (FAILED(m_pWriter->SetInputProps(m_videoInput, m_pVideoProps)))
    {
        m_status = u"Unable to Set Input Properties for Media Writer";
        return false;
    }
    if (FAILED(m_pWriter->BeginWriting()))
    {
        m_status = u"Unable to Initialize Writing";
        return false;
    }
    m_writing = true;
    return true;
}

bool NVideoFileWMV::WriteSample(DWORD input, const BYTE* bytes, DWORD size, DWORD timeMs, const WCHAR* failure)
{
    if (!m_writing)
        return false;
    INSSBuffer* sample = nullptr;
    // Without a sample nothing was written: the caller learns it.
    if (FAILED(m_pWriter->AllocateSample(size, &sample)))
    {
        m_status = u"Unable to Allocate Sample";
        return false;
    }
    BYTE* buffer = nullptr;
    if (SUCCEEDED(sample->GetBuffer(&buffer)) && SUCCEEDED(sample->SetLength(size)) && bytes)
        std::memcpy(buffer, bytes, size);
    if (FAILED(m_pWriter->WriteSample(input, QWORD(timeMs) * 10'000, 0, sample)))
        m_status = failure;
    sample->Release();
    return true;
}

bool NVideoFileWMV::WriteFrame(int width, int height, const BYTE* pixels, int bitsPerPixel, DWORD timeMs)
{
    const int64_t size = int64_t(width) * height * bitsPerPixel / 8;
    if (size < 0 || size > int64_t(UINT32_MAX))
        return m_writing ? (m_status = u"Unable to Allocate Sample", false) : false;
    return WriteSample(m_videoInput, pixels, DWORD(size), timeMs, u"Unable to Write Frame");
}

bool NVideoFileWMV::WriteAudioSample(const BYTE* bytes, DWORD count, DWORD timeMs)
{
    return WriteSample(m_audioInput, bytes, count, timeMs, u"Unable to Write Audio Sample");
}

bool NVideoFileWMV::End()
{
    // A file the writer could not complete is gone: that is no success.
    bool complete = true;
    if (m_writing && m_pWriter && FAILED(m_pWriter->EndWriting()))
    {
        m_status = u"Unable to End Writing";
        complete = false;
    }
    m_writing = false;
    return complete;
}

void NVideoFileWMV::Close()
{
    End();
    Release();
}
