// The slideshow video: each photo composed onto a black frame, entered by its transition, shown for
// its still frames and followed by the music's samples of every frame; the file takes its name only
// once it was closed whole.
#include "tools/creative/CreateSlideShow.h"

#include "base/DisplayHelpers.h"
#include "base/NLogMessage.h"
#include "fileinfo/MediaDates.h"
#include "image/NImage.h"
#include "image/NImageAlpha.h"
#include "image/NPainter.h"
#include "imagefile/ImageFileFactory.h"
#include "media/AudioExtraction.h"
#include "media/NVideoFileWMV.h"
#include "media/NWaveFile.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/SafeSave.h"
#include "tools/creative/CreativeSupport.h"
#include "tools/creative/MetadataCaption.h"
#include "tools/wizard/ToolWizard.h"
#include "ui/Overlays.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{
// Renders a list of photos and optional music into a video file and can pass the finished file on
// to disc burning. CreateSlideShowVideo opens the music, the save target and the writer in that
// order, then SlideShowBuild goes through the photos: ComposePhoto fills canvas, WriteTransition
// mixes last with canvas in work, and WriteStills leaves its final frame in last for the next
// photo. Frames go out through Write, which gives picture and sound the same time stamp and then
// advances it. The music must be open before Start, which tells the writer whether sound will
// follow.
constexpr int kLanczos3 = 9;
constexpr int kFitStyleBlurStrength = 50;
constexpr int kFitStyleDarken = -25;

// Copies the source with its top-left corner at (x, y) from the target's top, cut at the target's
// edges. Both pictures have 24 bits.
void CopyInto(const NImage& source, NImage& target, int x, int y)
{
    // The visible columns are worked out once for all rows. With x = -10, a source 100 wide and a
    // target 80 wide, columns 0 to 79 are filled from source column 10 onwards.
    const int x0 = std::max(0, x), x1 = std::min(target.width, x + source.width);
    if (x1 <= x0)
        return;
    for (int sy = 0; sy < source.height; ++sy)
    {
        const int ty = y + sy;
        if (ty < 0 || ty >= target.height)
            continue;
        // Row counts from the bottom of the picture, so positions measured from the top are turned
        // round for both pictures.
        const BYTE* from = source.Row(source.height - 1 - sy);
        BYTE* to = target.Row(target.height - 1 - ty);
        // memcpy does not allow overlapping memory, so source and target must be different
        // pictures.
        std::memcpy(to + static_cast<ptrdiff_t>(x0) * 3, from + static_cast<ptrdiff_t>(x0 - x) * 3,
                    static_cast<size_t>(x1 - x0) * 3);
    }
}

bool ScaledCopy(NImage& source, NImage& target, int width, int height)
{
    // The resized picture is brought to 24 bits because CopyInto moves three bytes per pixel.
    return source.ResizeInto(target, std::max(1, width), std::max(1, height), kLanczos3, false) && target.valid &&
           (target.bitCount == 24 || target.ConvertBitDepth(24, 0));
}

// The photo scaled by s and centred; what overhangs is cut.
void PlaceScaled(NImage& photo, double s, NImage& canvas)
{
    NImage scaled;
    if (!ScaledCopy(photo, scaled, AtLeastOne(photo.width * s), AtLeastOne(photo.height * s)))
        return;
    // The offsets turn negative when the scaled photo is larger than the canvas, and CopyInto then
    // cuts both sides evenly: a height of 1440 on a canvas of 1080 starts at -180.
    CopyInto(scaled, canvas, (canvas.width - scaled.width) / 2, (canvas.height - scaled.height) / 2);
}

// The frame-sized copy of source grown by the zoom factor around its centre.
void ZoomInto(NImage& source, double zoom, NImage& target)
{
    const int w = AtLeastOne(source.width * zoom), h = AtLeastOne(source.height * zoom);
    // A zoom too small to change the size by a whole pixel needs no resampling, which would only
    // soften the picture.
    if (w == source.width && h == source.height)
    {
        if (&target != &source)
            target.CopyFrom(source);
        return;
    }
    // The enlarged picture gets its own buffer, so source and target may be the same image, as
    // they are in WriteTransition. At zoom 1.1 a 1920 x 1080 frame becomes about 2112 x 1188 and
    // is placed at about (-96, -54).
    NImage zoomed;
    if (!ScaledCopy(source, zoomed, w, h))
        return;
    CopyInto(zoomed, target, (target.width - w) / 2, (target.height - h) / 2);
}

void ApplyPhotoEffect(NImage& canvas, int effect)
{
    switch (effect)
    {
    case 1:
        // Taking away all saturation leaves a greyscale picture.
        canvas.AdjustSaturation(-100);
        break;
    case 2:
        canvas.Sepia(true);
        break;
    case 3:
        canvas.Sepia(false);
        break;
    default:
        break;
    }
}

// The system's caption font, bold and antialiased.
LOGFONTW CaptionFont()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW font{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    {
        // Only the face name and the character set come from the system font; its height is left
        // out because DrawSlideCaption passes a size of its own. If the query fails, the face
        // stays unset and bold and antialiasing still apply.
        std::copy(std::begin(metrics.lfCaptionFont.lfFaceName), std::end(metrics.lfCaptionFont.lfFaceName),
                  font.lfFaceName);
        font.lfCharSet = metrics.lfCaptionFont.lfCharSet;
    }
    font.lfWeight = FW_BOLD;
    font.lfQuality = ANTIALIASED_QUALITY;
    return font;
}

NString SlideShowText(const WCHAR* key, const WCHAR* fallback)
{
    NString text = CreativeText(u"Dlg_CreateSlideShow", key);
    // A missing translation gives an empty text, and the built-in English wording takes its place.
    return text.IsEmpty() ? NString(fallback) : text;
}

bool ContainsText(const NString& text, const WCHAR* part)
{
    return !text.IsEmpty() && text.Find(part) >= 0;
}

bool IsReadablePcm(WORD bits)
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// One sample of a channel as 16 bits: 8-bit PCM is unsigned, wider PCM signed little-endian.
int SampleAt(const BYTE* frame, int channel, WORD bits)
{
    // The offset assumes tightly packed channels, which MusicSource::Open ensures by checking the
    // block size.
    const BYTE* p = frame + channel * (bits / 8);
    switch (bits)
    {
    case 8:
        // Moves the unsigned middle 128 to zero and widens to 16 bits: 0 becomes -32768 and 255
        // becomes 32512.
        return (p[0] - 128) * 256;
    case 16:
        return static_cast<int16_t>(p[0] | p[1] << 8);
    default:
        // The two most significant bytes of 24 and 32 bits.
        return static_cast<int16_t>(p[bits / 8 - 2] | p[bits / 8 - 1] << 8);
    }
}

// The chunk as 44.1 kHz stereo 16 bits, interpolated between the source's samples; mono goes to
// both channels, further channels are left out.
std::vector<BYTE> ToVideoSound(const BYTE* bytes, DWORD frames, const SlideShowMusic& music)
{
    // The product is formed in 64 bits because it can exceed a DWORD. 4800 frames at 48000 Hz give
    // 4410 frames at 44100 Hz. The caller must pass at least one frame, as frames - 1 below would
    // wrap round at zero.
    const DWORD out = static_cast<DWORD>(static_cast<uint64_t>(frames) * kSlideShowSoundRate / music.samplesPerSecond);
    std::vector<BYTE> pcm(static_cast<size_t>(out) * 4);
    const double step = static_cast<double>(music.samplesPerSecond) / kSlideShowSoundRate;
    for (DWORD j = 0; j < out; ++j)
    {
        const double at = j * step;
        // Both neighbours are held inside the chunk. When 2205 frames at 22050 Hz become 4410, the
        // last output lies at 2204.5, and frame 2204 serves as both neighbours.
        const DWORD i0 = std::min(static_cast<DWORD>(at), frames - 1), i1 = std::min(i0 + 1, frames - 1);
        const double f = at - i0;
        for (int c = 0; c < 2; ++c)
        {
            const int channel = music.channels == 1 ? 0 : c;
            const int a = SampleAt(bytes + static_cast<size_t>(i0) * music.blockAlign, channel, music.bitsPerSample);
            const int b = SampleAt(bytes + static_cast<size_t>(i1) * music.blockAlign, channel, music.bitsPerSample);
            const int v = std::clamp(static_cast<int>(a + (b - a) * f), -32768, 32767);
            pcm[static_cast<size_t>(j) * 4 + c * 2] = static_cast<BYTE>(v & 0xFF);
            pcm[static_cast<size_t>(j) * 4 + c * 2 + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
        }
    }
    return pcm;
}

// A compressed music file is decoded into a private folder first; a WAV file is read as it is.
class MusicSource
{
public:
    MusicSource() = default;
    // Copying is ruled out because music.file points at this object's own wave member, and two
    // owners would both delete the temporary files.
    MusicSource(const MusicSource&) = delete;
    MusicSource& operator=(const MusicSource&) = delete;
    ~MusicSource()
    {
        // The order matters: the wave file is closed before its file is deleted, and the folder
        // goes last because RemoveDirectoryW only removes an empty one.
        music.file = nullptr;
        wave.Close();
        if (!temporaryWav.IsEmpty())
            DeleteFileW(temporaryWav);
        if (!folder.IsEmpty())
            RemoveDirectoryW(folder);
    }

    // True when the music is in use: a PCM file with samples opened.
    bool Open(const NString& chosen)
    {
        if (chosen.IsEmpty() || GetFileAttributesW(chosen) == INVALID_FILE_ATTRIBUTES)
            return false;
        NString path = chosen;
        // Exact, case-sensitive: the names the open dialog's filter lists.
        if (ContainsText(chosen, u".mp3") || ContainsText(chosen, u".wma") || ContainsText(chosen, u".aac") ||
            ContainsText(chosen, u".flac"))
        {
            SetProgressOverlayText(WizardProgressOverlay(), SlideShowText(u"ConvertAudioStream", u"Converting the music..."));
            PumpMessages();
            WCHAR made[MAX_PATH] = {};
            if (!CreatePrivateTempFolderW(u"tvq-slideshow-", MAX_PATH, made))
                return false;
            // Folder and file name are stored before the conversion starts, so the destructor also
            // clears up after a conversion that failed halfway.
            folder = made;
            temporaryWav = folder + u"music.wav";
            if (!ExtractAudioToWav(chosen, temporaryWav))
                return false;
            path = temporaryWav;
        }
        if (FAILED(wave.OpenForReading(path)))
            return false;
        // Only the plain PCM tag passes; WAVE_FORMAT_EXTENSIBLE is refused. The rate must reach
        // the frame rate so that each video frame gets at least one sample, and the block size
        // must match the offsets SampleAt computes.
        const WAVEFORMATEX* format = wave.GetFormat();
        if (!format || format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels == 0 ||
            format->nSamplesPerSec < kSlideShowFramesPerSecond || wave.GetSize() == 0 ||
            !IsReadablePcm(format->wBitsPerSample) ||
            format->nBlockAlign != format->nChannels * (format->wBitsPerSample / 8))
            return false;
        // Set only after all checks have passed: a non-null file is what the build takes as the
        // sign that there is sound.
        music.file = &wave;
        music.blockAlign = format->nBlockAlign;
        music.samplesPerSecond = format->nSamplesPerSec;
        music.position = 0;
        music.channels = format->nChannels;
        music.bitsPerSample = format->wBitsPerSample;
        return true;
    }

    SlideShowMusic music;

private:
    NWaveFile wave;
    NString folder;
    NString temporaryWav;
};

// One build: the pictures it draws in, the running time stamp and the writer's steady status, which
// a refused sample replaces with its reason.
class SlideShowBuild
{
public:
    // The build keeps references to the job, the writer and the music, so these must outlive it.
    // The frame size is copied here, so job.frame has to be filled in beforehand.
    SlideShowBuild(SlideShowJob& job, NVideoFile& writer, MusicSource& music)
        : job(job), s(job.settings), writer(writer), music(music), size(job.frame),
          timeline(SlideShowTimelineOf(job.settings))
    {
    }

    bool Start(const WCHAR* path, NString& error);
    bool Run(std::span<const NString> files, NString& error);

private:
    bool ComposePhoto(const NString& path, NString& caption);
    bool WriteTransition(const NString& path, const NString& caption, double& zoom, NString& error);
    bool WriteStills(const NString& path, const NString& caption, double& zoom, NString& error);
    bool WriteFadeOut(NString& error);
    bool Write(NImage& picture, NString& error);
    void ShowTime(const NString& path, const NString& step);

    SlideShowJob& job;
    const SlideShowSettings& s;
    NVideoFile& writer;
    MusicSource& music;
    const SlideShowFrameSize size;
    const SlideShowTimeline timeline;
    LOGFONTW font = CaptionFont();
    NString steadyStatus;
    NString renderEffect = SlideShowText(u"RenderEffect", u"Rendering the transition");
    NString renderPhoto = SlideShowText(u"RenderPhoto", u"Rendering the photo");
    // last is the previous photo's final frame without caption, canvas the current photo as
    // composed, and work the scratch frame that may be zoomed and captioned.
    NImage last, canvas, work;
    // Time stamp of the next frame in milliseconds; Run sets it anew for each photo.
    DWORD time = 0;
};

bool SlideShowBuild::Start(const WCHAR* path, NString& error)
{
    VideoFileOptions options{};
    options.withSound = music.music.file ? 1 : 0;
    options.audioRateChoice = 5;
    options.audioFormat = 5;
    options.videoPreset = 2;
    options.videoBitRateIndex = size.bitRateIndex;
    options.videoCodecIndex = 2;
    const bool started = writer.Initialize(path, size.width, size.height, kSlideShowFramesPerSecond, options) &&
                         writer.SetVideoFormat(size.width, size.height, 24);
    if (!started)
    {
        // The reason is read before Close, while the writer still holds the status of the failed
        // call.
        error = writer.Status();
        if (job.showSetupErrors)
            ShowNLogMessage(u"Error: %s", static_cast<const WCHAR*>(error ? error : u""));
        writer.Close();
        return false;
    }
    // Taken once the writer is ready, as the text against which Write compares later statuses.
    steadyStatus = writer.Status();
    // The first photo has no predecessor, so its transition starts from black.
    return last.Create(size.width, size.height, 24, RGB(0, 0, 0));
}

bool SlideShowBuild::Write(NImage& picture, NString& error)
{
    PumpMessages();
    // The sound chunk follows its picture with the same stamp, and the stamp moves on only when
    // both were accepted.
    bool ok = writer.WriteFrame(picture.width, picture.height, picture.pixels, 24, time);
    if (ok && music.music.file)
        ok = WriteMusicChunk(music.music, time, writer, kSlideShowFramesPerSecond);
    // The writers answer true for a sample the file refused; its reason replaces the status.
    if (!ok || writer.Status().Compare(steadyStatus) != 0)
    {
        error = writer.Status();
        if (error.IsEmpty() || error.Compare(steadyStatus) == 0)
            error = u"Unable to Write Frame";
        return false;
    }
    time += kSlideShowFrameMs;
    return true;
}

void SlideShowBuild::ShowTime(const NString& path, const NString& step)
{
    NString text;
    text.Format(u"%s:\r\n%s (%0.2f s)", static_cast<const WCHAR*>(path), static_cast<const WCHAR*>(step),
                time / 1000.0);
    SetProgressOverlayText(WizardProgressOverlay(), text);
}

// The photo on its black canvas by the fit style, tinted, and its caption; false when it cannot be
// opened.
bool SlideShowBuild::ComposePhoto(const NString& path, NString& caption)
{
    std::unique_ptr<NImageFile> file;
    NImageFileLoadOptions options;
    options.backgroundColor = RGB(0, 0, 0);
    options.autoRotate = 1;
    // A photo that fails here is passed over by Run and does not end the video.
    if (OpenImageFile(file, path, false, true, &options, 0) != 0 || !file || !file->image.valid)
        return false;
    NImage& photo = file->image;
    if (photo.bitCount != 24 && !photo.ConvertBitDepth(24, 0))
        return false;
    const int W = size.width, H = size.height;
    if (!canvas.Create(W, H, 24, RGB(0, 0, 0)))
        return false;
    // For a 4000 x 3000 photo on 1920 x 1080 the ratios are 0.48 and 0.36. The smaller shows the
    // whole photo at about 1440 x 1080, the larger covers the frame at about 1920 x 1440.
    const double fit = std::min(static_cast<double>(W) / photo.width, static_cast<double>(H) / photo.height);
    const double fill = std::max(static_cast<double>(W) / photo.width, static_cast<double>(H) / photo.height);
    if (s.fitStyle == kSlideShowFill)
        PlaceScaled(photo, fill, canvas);
    else
    {
        if (s.fitStyle == kSlideShowFitOnBlur)
        {
            // The backdrop is the same photo at covering size, blurred and darkened so that the
            // sharp copy stands out. If it cannot be made, the canvas simply stays black behind
            // the photo.
            NImage back;
            if (ScaledCopy(photo, back, AtLeastOne(photo.width * fill), AtLeastOne(photo.height * fill)))
            {
                back.Blur(kFitStyleBlurStrength);
                back.AdjustBrightness(kFitStyleDarken);
                CopyInto(back, canvas, -std::abs((W - back.width) / 2), -std::abs((H - back.height) / 2));
            }
        }
        PlaceScaled(photo, fit, canvas);
    }
    // The tint is applied to the finished canvas, so the blurred backdrop gets it too, while the
    // caption, drawn later on each frame, keeps its own colours.
    ApplyPhotoEffect(canvas, s.photoEffect);
    caption.Empty();
    switch (s.textType)
    {
    case kSlideShowDateText:
        GetPhotoDateText(path, caption);
        break;
    case kSlideShowCaptionText:
        GetMetadataCaption(file.get(), caption);
        break;
    case kSlideShowUserText:
        caption = s.userText;
        break;
    default:
        break;
    }
    return true;
}

bool SlideShowBuild::WriteTransition(const NString& path, const NString& caption, double& zoom, NString& error)
{
    const int T = timeline.transitionFrames, W = size.width, H = size.height;
    for (int k = 0; k < T; ++k)
    {
        // Progress runs from 0 to just below 1, and the first still completes the change. With
        // four frames the alpha values are 0, 63, 127 and 191. Without transitions T is zero and
        // the loop is skipped.
        const double p = static_cast<double>(k) / T;
        if (!work.CopyFrom(last))
            return false;
        const BYTE alpha = static_cast<BYTE>(p * 255);
        switch (s.transitionType)
        {
        case 0:
            AlphaBlendImage(work.dc, 0, 0, canvas, alpha, 0);
            break;
        case 1:
        {
            // The photo grows from the centre while it fades in. On the first frame its size is
            // still zero, so nothing is drawn.
            const int w = static_cast<int>(W * p), h = static_cast<int>(H * p);
            if (w > 0 && h > 0)
                AlphaBlendImageStretched(work.dc, (W - w) / 2, (H - h) / 2, w, h, canvas, alpha, 0);
            break;
        }
        case 2:
        {
            // The old picture leaves to the left and the new one follows directly at its edge:
            // halfway through a width of 1920 they start at -960 and 960, leaving no gap.
            const int dx = static_cast<int>(W * p);
            CopyInto(last, work, -dx, 0);
            CopyInto(canvas, work, W - dx, 0);
            break;
        }
        case 3:
        {
            // The same movement as above, but upwards.
            const int dy = static_cast<int>(H * p);
            CopyInto(last, work, 0, -dy);
            CopyInto(canvas, work, 0, H - dy);
            break;
        }
        default:
            // An unknown type holds the previous picture until the first still replaces it.
            break;
        }
        if (s.movingPictures)
        {
            // The whole mixture is zoomed. As last already contains the zoom it was shown with,
            // starting again at 1.0 causes no jump, and the factor carries on into the stills
            // through the reference.
            ZoomInto(work, zoom, work);
            zoom += size.zoomStep;
        }
        // The caption is drawn after the zoom, so its size and place stay fixed while the picture
        // grows.
        if (s.textType != kSlideShowNoText)
            DrawSlideCaption(work, caption, size.captionSize, font);
        if (!Write(work, error))
            return false;
        ShowTime(path, renderEffect);
    }
    return true;
}

bool SlideShowBuild::WriteStills(const NString& path, const NString& caption, double& zoom, NString& error)
{
    NString text;
    text.Format(u"%s:\r\n%s", static_cast<const WCHAR*>(path), static_cast<const WCHAR*>(renderPhoto));
    SetProgressOverlayText(WizardProgressOverlay(), text);
    const int F = timeline.stillFrames;
    const bool captioned = s.textType != kSlideShowNoText && !caption.IsEmpty();
    for (int k = 0; k < F; ++k)
    {
        NImage* shown = &canvas;
        if (s.movingPictures)
        {
            // A fresh black frame is made each time, because work still holds the caption of the
            // frame before.
            work.Create(size.width, size.height, 24, RGB(0, 0, 0));
            ZoomInto(canvas, zoom, work);
            zoom += size.zoomStep;
            shown = &work;
        }
        // The next transition starts from this frame as it showed, without its caption.
        if (k == F - 1)
            last.CopyFrom(*shown);
        if (captioned)
        {
            if (shown == &canvas)
            {
                // The caption goes onto a copy, since canvas is shown again for the following
                // stills and must stay without text.
                work.CopyFrom(canvas);
                shown = &work;
            }
            DrawSlideCaption(*shown, caption, size.captionSize, font);
        }
        if (!Write(*shown, error))
            return false;
        ShowTime(path, renderPhoto);
    }
    return true;
}

bool SlideShowBuild::WriteFadeOut(NString& error)
{
    const int T = timeline.transitionFrames;
    NImage black(size.width, size.height, 24, RGB(0, 0, 0));
    for (int k = 0; k < T; ++k)
    {
        if (!work.CopyFrom(last))
            return false;
        // Black is laid over the last still with rising strength, using the same steps as the
        // transitions. Neither zoom nor caption is applied here.
        AlphaBlendImage(work.dc, 0, 0, black, static_cast<BYTE>(static_cast<double>(k) / T * 255), 0);
        if (!Write(work, error))
            return false;
    }
    return true;
}

bool SlideShowBuild::Run(std::span<const NString> files, NString& error)
{
    NProgressOverlay* overlay = WizardProgressOverlay();
    const int n = static_cast<int>(files.size());
    bool lastOpened = false;
    for (int i = 0; i < n; ++i)
    {
        const NString& path = files[static_cast<size_t>(i)];
        // Each photo starts at a fixed multiple of the slot length, so rounding in the frame
        // duration cannot add up from photo to photo. With slots of 8 s the third photo starts at
        // 16000 ms, even if an earlier one could not be opened.
        time = static_cast<DWORD>(i) * static_cast<DWORD>(timeline.slotSeconds) * 1000;
        SetProgressOverlayText(overlay, path);
        SetProgressOverlayValue(overlay, 0, n, i);
        PumpMessages();
        NString caption;
        lastOpened = ComposePhoto(path, caption);
        if (lastOpened)
        {
            double zoom = 1.0;
            if (!WriteTransition(path, caption, zoom, error) || !WriteStills(path, caption, zoom, error))
                return false;
        }
        SetProgressOverlayValue(overlay, 0, n, i + 1);
        PumpMessages();
        // A cancel request takes effect only after the current photo is complete. The result is
        // still true, so the caller closes and keeps the shortened video, which then has no
        // fade-out.
        if (job.flags->CancelRequested)
            return true;
    }
    // The fade-out needs the last photo's final still, so it is left out when that photo did not
    // open or the list is empty.
    return !lastOpened || WriteFadeOut(error);
}

// The output's folder cannot take the video.
NString SaveFailureText(DWORD code)
{
    NString text;
    text.Format(u"Unable to write the video (error %u)", static_cast<unsigned>(code));
    return text;
}
} // namespace

void DrawSlideCaption(NImage& image, const WCHAR* text, int size, const LOGFONTW& font)
{
    if (!image.valid || !text || !*text)
        return;
    GpGraphics* graphics = nullptr;
    // GDI+ must already be started by the process; otherwise this call fails and the frame stays
    // without a caption.
    if (GdipCreateFromHDC(image.dc, &graphics) != Ok)
        return;
    GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
    NPainter painter(graphics);
    painter.DrawStyledText(0, 0, image.width, image.height, text, static_cast<float>(size), font, 1, 2,
                           RGB(255, 255, 255), 255, 0, 0, 1, RGB(0, 0, 0), 0, 4, 0);
    GdipDeleteGraphics(graphics);
}

bool WriteMusicChunk(SlideShowMusic& music, DWORD timeMs, NVideoFile& writer, int framesPerSecond)
{
    if (!music.file || music.blockAlign == 0 || framesPerSecond <= 0)
        return true;
    // One chunk covers one video frame: at 30 frames per second, 44100 Hz gives 1470 samples, or
    // 5880 bytes in 16-bit stereo.
    const DWORD samples = music.samplesPerSecond / static_cast<DWORD>(framesPerSecond);
    const DWORD bytes = samples * music.blockAlign;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[bytes ? bytes : 1]);
    if (!buffer)
        return false;
    DWORD count = 0;
    if (FAILED(music.file->Read(buffer.get(), bytes, &count)))
        count = 0;
    // A short read is dropped and a whole chunk is read from the start instead. Music shorter than
    // one chunk comes back short again, and what there is gets used.
    if (count < bytes)
    {
        // The music ended: it starts again from its beginning.
        count = 0;
        if (SUCCEEDED(music.file->Rewind()) && FAILED(music.file->Read(buffer.get(), bytes, &count)))
            count = 0;
        music.position = 0;
    }
    const DWORD read = count / music.blockAlign;
    // Without a single whole sample this frame stays silent, which does not count as an error. The
    // check also keeps a count of zero away from ToVideoSound.
    if (count == 0 || read == 0)
        return true;
    const bool videoFormat =
        music.samplesPerSecond == kSlideShowSoundRate && music.channels == 2 && music.bitsPerSample == 16;
    if (videoFormat)
    {
        if (!writer.WriteAudioSample(buffer.get(), count, timeMs))
            return false;
    }
    else
    {
        // The writer takes its profile's format only: other music would play at the wrong speed.
        const std::vector<BYTE> pcm = ToVideoSound(buffer.get(), read, music);
        if (!pcm.empty() && !writer.WriteAudioSample(pcm.data(), static_cast<DWORD>(pcm.size()), timeMs))
            return false;
    }
    // The position counts samples per channel in the music's own rate, not bytes and not converted
    // output.
    music.position += read;
    return true;
}

bool GetPhotoDateText(const WCHAR* path, NString& text)
{
    FILETIME date{};
    bool toLocal = false;
    // The date found in the media data comes first; the file's last write time is only the
    // fallback.
    if (!path || !ReadMediaDate(path, date, nullptr))
    {
        HANDLE file = path ? CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                           : INVALID_HANDLE_VALUE;
        if (file != INVALID_HANDLE_VALUE)
        {
            GetFileTime(file, nullptr, nullptr, &date);
            CloseHandle(file);
        }
        // File times are in UTC and need converting to local time, whereas the media date is
        // formatted as it was read.
        toLocal = true;
    }
    WCHAR buffer[128] = {};
    FormatFileTimeLong(&date, buffer, 128, false, toLocal);
    text = buffer;
    return true;
}

bool CreateSlideShowVideo(SlideShowJob& job, const WCHAR* outputPath, std::span<const NString> files,
                          NString& error)
{
    error.Empty();
    if (!job.flags || !outputPath || !*outputPath)
        return false;
    job.flags->CancelRequested = false;
    job.flags->Idle = false;
    // A frame size set by the caller wins; otherwise the table's row is written back into the job,
    // where the build picks it up.
    if (job.frame.width <= 0 || job.frame.height <= 0)
        job.frame = SlideShowFrameSizeOf(job.settings.resolution);

    bool ok = false;
    {
        MusicSource music;
        if (job.settings.useMusic)
            music.Open(job.settings.musicPath);

        // The video is written beside its name and takes it only when it was closed whole.
        SafeSaveFile target;
        if (!target.Begin(outputPath))
        {
            error = SaveFailureText(GetLastError());
            job.flags->Idle = true;
            return false;
        }
        NVideoFileWMV wmv;
        // The caller may supply its own writer; otherwise the local WMV writer is used. It is
        // declared after the target and the music, so it is destroyed before them.
        NVideoFile& writer = job.writer ? *job.writer : wmv;
        SlideShowBuild build(job, writer, music);
        if (!build.Start(target.TemporaryPath(), error))
        {
            job.flags->Idle = true;
            return false;
        }
        ok = build.Run(files, error);
        // The writer is ended even after a failed run, but its status becomes the error only if
        // the run itself succeeded, so the first reason is kept.
        const bool closed = writer.End();
        if (ok && !closed)
            error = writer.Status();
        // The writer lets go of the temporary file before Commit gives that file its final name.
        writer.Close();
        ok = ok && closed;
        if (ok && !target.Commit(true))
        {
            error = SaveFailureText(GetLastError());
            ok = false;
        }
    }
    // Burning starts after the inner scope has ended, when the video has its final name and the
    // temporary music is gone.
    if (ok && job.settings.outputType == kSlideShowOutputBurn)
        ok = BurnSlideShowDisc(job.burn, outputPath, error, job.pageWindow, job.settings.cdDrive, files);
    else if (ok)
        ok = GetFileAttributesW(outputPath) != INVALID_FILE_ATTRIBUTES;
    // Idle returns to true only here or on the early exits above, so it stays false during burning
    // as well.
    job.flags->Idle = true;
    return ok;
}
