#pragma once
// The slideshow: the photos chosen in the wizard rendered into a Windows Media video of 25 frames
// a second (fit style, tint, caption, slow zoom, transitions, background music), kept in the output
// folder or burned onto a disc beside a playlist and an autorun file. Runs on the UI thread (or on
// the command line's one thread).
#include "base/NString.h"
#include "base/ToolContext.h"
#include "platform/winapi.h"

#include <span>
#include <string>
#include <vector>

class NImage;
class NImageFile;
class NVideoFile;
class NWaveFile;
struct BurnThreadState;
struct FileEntry;

inline constexpr int kSlideShowFramesPerSecond = 25;
inline constexpr DWORD kSlideShowFrameMs = 40;
inline constexpr int kSlideShowMinDisplayMs = 1000;
inline constexpr int kSlideShowMaxDisplayMs = 120000;
inline constexpr int kSlideShowMinTransitionMs = 1000;
inline constexpr int kSlideShowMaxTransitionMs = 10000;

enum SlideShowOutput
{
    kSlideShowOutputBurn = 0,
    kSlideShowOutputFolder = 1,
};

enum SlideShowFitStyle
{
    kSlideShowFit = 0,
    kSlideShowFill = 1,
    kSlideShowFitOnBlur = 2,
};

enum SlideShowTextType
{
    kSlideShowNoText = 0,
    kSlideShowDateText = 1,
    kSlideShowCaptionText = 2,
    kSlideShowUserText = 3,
};

// The fourteen values of the options page, one record for the process.
struct SlideShowSettings
{
    int outputType = kSlideShowOutputFolder;
    int resolution = 2;
    int cdDrive = 0;
    int displayMs = 5000;
    int fitStyle = kSlideShowFitOnBlur;
    int photoEffect = 0; // 0 none, 1 grey, 2 old sepia, 3 new sepia
    int textType = kSlideShowNoText;
    NString userText; // "Photos <year>" when none is stored
    bool useTransitions = true;
    int transitionType = 0; // 0 cross-fade, 1 zoom-in, 2 push left, 3 push up
    int transitionMs = 3000;
    bool movingPictures = true;
    bool useMusic = false;
    NString musicPath;
};

SlideShowSettings& CreateSlideShowSettings();
// Reads or writes every value under the program's key of the current user.
void LoadCreateSlideShowSettings();
void SaveCreateSlideShowSettings();
// "Photos %d" with the current year.
NString DefaultSlideShowUserText();

// One row of the resolution table.
struct SlideShowFrameSize
{
    int width;
    int height;
    int bitRateIndex; // the Windows Media writer's bit-rate index
    int captionSize;
    double zoomStep; // growth of the zoom factor per frame
};
SlideShowFrameSize SlideShowFrameSizeOf(int resolution);

// Frames of one photo's slot, from whole seconds of the two durations.
struct SlideShowTimeline
{
    int stillFrames;
    int transitionFrames; // 0 without transitions
    int slotSeconds;
};
SlideShowTimeline SlideShowTimelineOf(const SlideShowSettings& settings);

// The tool's context: the flags its run page and the job share, and the last video made.
class CCreateSlideShow : public ToolContext
{
public:
    NString lastOutput;
};

// What one build is given besides its photos. The frame size is the settings' row unless a caller
// sets its own; the writer is the Windows Media writer unless a caller hands its own.
struct SlideShowJob
{
    SlideShowSettings settings;
    SlideShowFrameSize frame{0, 0, 0, 0, 0.0};
    ToolContext* flags = nullptr;    // null: no run page, the build refuses
    BurnThreadState* burn = nullptr; // the run page's, for the disc
    HWND pageWindow = nullptr;
    NVideoFile* writer = nullptr;
    bool showSetupErrors = true; // a writer that cannot start is shown in the library's box
};

// Renders the photos into the video at the output path and, for the disc output, burns it. The
// video is written beside its name and takes it only once closed whole: a failed build leaves no
// file. A cancel ends after the current photo with the video of the photos so far. False with the
// reason (the writer's text for a refused frame or sound).
bool CreateSlideShowVideo(SlideShowJob& job, const WCHAR* outputPath, std::span<const NString> files,
                          NString& error);

// Draws the caption centred on the bottom line of the image: white, outlined 4 pixels in black.
void DrawSlideCaption(NImage& image, const WCHAR* text, int size, const LOGFONTW& font);

// The music of a build: its PCM file, its format and the position (in samples) of the next chunk.
struct SlideShowMusic
{
    NWaveFile* file = nullptr;
    WORD blockAlign = 0;
    DWORD samplesPerSecond = 0;
    DWORD position = 0;
    WORD channels = 2;
    WORD bitsPerSample = 16;
};
// The video's sound: the Windows Media profile's 44.1 kHz stereo 16 bits.
inline constexpr DWORD kSlideShowSoundRate = 44100;
// Hands the samples of one frame to the writer at the time, starting the music again from its
// beginning when it ends; music of another rate, channel count or depth is brought to the video's
// sound format first. False when the buffer cannot be had or the writer refuses the sound.
bool WriteMusicChunk(SlideShowMusic& music, DWORD timeMs, NVideoFile& writer, int framesPerSecond);

// The photo's recording date, else its last-write time in local time, as "<long date>, <time>";
// always true.
bool GetPhotoDateText(const WCHAR* path, NString& text);

// The recorders that can be initialised, as the drive lists show them: "%d) %s %s [%s]" with the
// recorder's index as its number.
struct SlideShowRecorder
{
    int index;
    NString label;
};
std::vector<SlideShowRecorder> ListSlideShowRecorders();

// The disc: the video, "StartSlideshow.asx" naming it and "Autorun.inf" naming the playlist.
inline constexpr char kSlideShowPlaylistFormat[] =
    "<ASX Version = \"3.0\"><Title>Name</Title><Entry><Title>File</Title><Ref href = \"%s\"/></Entry></ASX>";
// The playlist's bytes for the video: its bare file name, no line end.
std::string SlideShowPlaylistText(const WCHAR* videoPath);
// The burn's preparation step: the video's entry, then the playlist and the autorun file written
// into a new private folder (its path, with a separator at the end, into folder) and their entries.
void PrepareSlideShowDisc(const WCHAR* videoPath, NString& folder, std::vector<FileEntry>& entries);
// Burns the video with its playlist onto the recorder's blank disc, always closed and verified;
// the private folder goes to the trash afterwards. False at once without a burn state.
bool BurnSlideShowDisc(BurnThreadState* state, const WCHAR* videoPath, NString& error, HWND pageWindow,
                       int recorder, std::span<const NString> photos);
