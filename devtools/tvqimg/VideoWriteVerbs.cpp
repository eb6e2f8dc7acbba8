// The verbs of video writing and sound files: video-write, extract-audio and capture.
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "base/NLogMessage.h"
#include "media/AudioExtraction.h"
#include "media/NDirectSoundCapture.h"
#include "media/NVideoFileAVI.h"
#include "media/NVideoFileWMV.h"
#include "media/NWaveFile.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/Utf.h"
#include "platform/ole/Com.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kFramesPerSecond = 25;

std::string Narrow(const NString& text) { return text.IsEmpty() ? std::string() : Utf16ToUtf8(U16View(text)); }

bool EndsWith(const char* text, const char* ending)
{
    const size_t a = std::strlen(text), b = std::strlen(ending);
    if (a < b)
        return false;
    for (size_t i = 0; i < b; ++i)
        if (std::tolower(static_cast<unsigned char>(text[a - b + i])) != ending[i])
            return false;
    return true;
}

// The picture as packed 24-bit rows from the bottom, of the video's size.
bool PictureRows(const char* path, int& width, int& height, std::vector<BYTE>& rows)
{
    NImage image;
    const NImageFileResult result = LoadImageFile(&image, Wide(path).c_str(), false, true, nullptr, kFileTypeUnknown);
    if (result != kImageFileNoError)
    {
        Fail(result, path);
        return false;
    }
    if (width == 0)
    {
        // Even sizes: the encoders' chroma planes are half the size.
        width = std::max(2, image.width & ~1);
        height = std::max(2, image.height & ~1);
    }
    if ((image.width != width || image.height != height) && !image.ResizeImage(width, height))
        return false;
    rows.assign(size_t(width) * height * 3, 0);
    for (int r = 0; r < height; ++r)
    {
        std::unique_ptr<BYTE[]> row(image.CopyRowAs(24, r));
        if (!row)
            return false;
        std::memcpy(&rows[size_t(r) * width * 3], row.get(), size_t(width) * 3);
    }
    return true;
}

// The Windows Media sound row for a WAV file's format: 16-bit PCM at a rate and channel count
// of the profiles; -1 for any other.
int AudioFormatFor(const WAVEFORMATEX& format, int& rateChoice)
{
    rateChoice = 2;
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.wBitsPerSample != 16)
        return -1;
    const DWORD rate = format.nSamplesPerSec;
    const WORD channels = format.nChannels;
    if (rate == 11025 && channels == 1)
        return 0;
    if (rate == 22050)
        return channels == 1 ? 1 : channels == 2 ? 3 : -1;
    if (rate == 44100 && channels == 2)
        return 4;
    if (rate == 48000 && channels == 2)
        return 6;
    return -1;
}

struct VideoWriteArguments
{
    const char* out = nullptr;
    long preset = 0;
    long codec = 0;
    long bitRateIndex = 8;
    const char* fourCC = "MJPG";
    const char* sound = nullptr;
    std::vector<const char*> pictures;
};

bool ParseVideoWrite(VerbArguments arguments, VideoWriteArguments& parsed)
{
    if (arguments.empty())
        return false;
    parsed.out = arguments[0];
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        const char* a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (std::strcmp(a, "--preset") == 0 && hasValue)
        {
            if (!ParseNumber(arguments[++i], 0, 4, parsed.preset))
                return false;
        }
        else if (std::strcmp(a, "--codec") == 0 && hasValue)
        {
            if (!ParseNumber(arguments[++i], 0, 4, parsed.codec))
                return false;
        }
        else if (std::strcmp(a, "--fourcc") == 0 && hasValue)
        {
            parsed.fourCC = arguments[++i];
            if (std::strlen(parsed.fourCC) != 4)
                return false;
        }
        else if (std::strcmp(a, "--sound") == 0 && hasValue)
            parsed.sound = arguments[++i];
        else if (a[0] == '-' && a[1] == '-')
            return false;
        else
            parsed.pictures.push_back(a);
    }
    return !parsed.pictures.empty();
}

int WriteWmv(const VideoWriteArguments& a)
{
    VideoFileOptions options{};
    options.videoPreset = int(a.preset);
    options.videoCodecIndex = int(a.codec);
    options.videoBitRateIndex = int(a.bitRateIndex);
    NWaveFile sound;
    DWORD bytesPerSecond = 0;
    if (a.sound)
    {
        if (sound.OpenForReading(Wide(a.sound).c_str()) != S_OK)
        {
            std::fprintf(stderr, "tvqimg: %s is no WAV file\n", a.sound);
            return 1;
        }
        options.audioFormat = AudioFormatFor(*sound.GetFormat(), options.audioRateChoice);
        if (options.audioFormat < 0)
        {
            std::fprintf(stderr, "tvqimg: %s: the sound must be 16-bit PCM of 11025 Hz mono, 22050 Hz, 44100 or "
                                 "48000 Hz stereo\n",
                         a.sound);
            return 1;
        }
        options.withSound = 1;
        bytesPerSecond = sound.GetFormat()->nAvgBytesPerSec;
    }
    int width = 0, height = 0;
    std::vector<BYTE> rows;
    if (!PictureRows(a.pictures[0], width, height, rows))
        return 1;
    NVideoFileWMV writer;
    const std::u16string out = Wide(a.out);
    if (!writer.Initialize(out.c_str(), width, height, kFramesPerSecond, options) ||
        !writer.SetVideoFormat(width, height, 24))
    {
        std::fprintf(stderr, "tvqimg: %s: %s\n", a.out, Narrow(writer.Status()).c_str());
        return 1;
    }
    std::vector<BYTE> second(bytesPerSecond);
    for (size_t p = 0; p < a.pictures.size(); ++p)
    {
        if (p > 0 && !PictureRows(a.pictures[p], width, height, rows))
            return 1;
        for (int f = 0; f < kFramesPerSecond; ++f)
        {
            const DWORD time = DWORD(p * 1000 + f * 1000 / kFramesPerSecond);
            if (!writer.WriteFrame(width, height, rows.data(), 24, time))
            {
                std::fprintf(stderr, "tvqimg: %s: %s\n", a.out, Narrow(writer.Status()).c_str());
                return 1;
            }
        }
        DWORD count = 0;
        if (a.sound && sound.Read(second.data(), DWORD(second.size()), &count) == S_OK && count > 0)
            writer.WriteAudioSample(second.data(), count, DWORD(p * 1000));
    }
    if (!writer.End())
    {
        std::fprintf(stderr, "tvqimg: %s: %s\n", a.out, Narrow(writer.Status()).c_str());
        return 1;
    }
    writer.Close();
    return 0;
}

int WriteAvi(const VideoWriteArguments& a)
{
    VideoFileOptions options{};
    std::memcpy(&options.aviFourCC, a.fourCC, 4);
    int width = 0, height = 0;
    std::vector<BYTE> rows;
    if (!PictureRows(a.pictures[0], width, height, rows))
        return 1;
    NVideoFileAVI writer;
    const std::u16string out = Wide(a.out);
    if (!writer.Initialize(out.c_str(), width, height, kFramesPerSecond, options) ||
        !writer.SetVideoFormat(width, height, 24))
    {
        std::fprintf(stderr, "tvqimg: %s: %s\n", a.out, Narrow(writer.Status()).c_str());
        return 1;
    }
    for (size_t p = 0; p < a.pictures.size(); ++p)
    {
        if (p > 0 && !PictureRows(a.pictures[p], width, height, rows))
            return 1;
        // Each picture fills the slots up to its own time; the last one the second after it.
        if (!writer.WriteFrame(width, height, rows.data(), 24, DWORD(p * 1000)))
            return 1;
    }
    writer.WriteFrame(width, height, rows.data(), 24, DWORD(a.pictures.size() * 1000));
    if (!writer.End())
    {
        std::fprintf(stderr, "tvqimg: %s: %s\n", a.out, Narrow(writer.Status()).c_str());
        return 1;
    }
    writer.Close();
    NString status;
    if (a.sound && !AddAudioStreamToAvi(out.c_str(), Wide(a.sound).c_str(), &status))
    {
        std::fprintf(stderr, "tvqimg: %s: no sound added: %s\n", a.out, Narrow(status).c_str());
        return 1;
    }
    return 0;
}
} // namespace

int VideoWriteVerb(VerbArguments arguments)
{
    VideoWriteArguments parsed;
    if (!ParseVideoWrite(arguments, parsed))
        return Usage();
    if (EndsWith(parsed.out, ".wmv"))
        return WriteWmv(parsed);
    if (EndsWith(parsed.out, ".avi"))
        return WriteAvi(parsed);
    return Usage();
}

int ExtractAudioVerb(VerbArguments arguments)
{
    if (arguments.size() != 2)
        return Usage();
    if (!ExtractAudioToWav(Wide(arguments[0]).c_str(), Wide(arguments[1]).c_str()))
    {
        std::fprintf(stderr, "tvqimg: no sound of %s written to %s\n", arguments[0], arguments[1]);
        return 1;
    }
    return 0;
}

namespace
{
// The capture's messages go to standard error: the tool shows no boxes.
int PrintBox(const WCHAR*, const WCHAR* text)
{
    std::fprintf(stderr, "tvqimg: %s\n", Utf16ToUtf8(U16View(text)).c_str());
    return 1;
}
} // namespace

int CaptureVerb(VerbArguments arguments)
{
    long seconds = 0;
    if (arguments.size() != 2 || !ParseNumber(arguments[1], 1, 3600, seconds))
        return Usage();
    const NMessageBoxPresenter previous = SetNMessageBoxPresenter(PrintBox);
    CoInitialize(nullptr);
    int status = 1;
    {
        NDirectSoundCapture capture(nullptr);
        if (capture.StartCapture(Wide(arguments[0]).c_str(), WAVE_FORMAT_4S16))
        {
            // Half of the four seconds' buffer is taken as soon as it is full.
            for (long tick = 0; tick < seconds * 4; ++tick)
            {
                Sleep(250);
                capture.WriteBuffer(false);
            }
            capture.StopCapture();
            status = 0;
        }
    }
    CoUninitialize();
    SetNMessageBoxPresenter(previous);
    return status;
}
