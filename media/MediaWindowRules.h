#pragma once
// The rules of the viewer's media windows that need no window: which player opens a video, the
// display height of video sizes with non-square pixels, the trackbar's seek value of a click and
// where the sound panel and the video go in the main window.
#include "base/NString.h"
#include "platform/winapi.h"

#include <array>

enum class VideoPlayerKind
{
    kNone = 0,
    kMediaFoundation = 1,
    kDirectShow = 2,
};

// RenderFile's results that open the file: S_OK and the partial successes (a stream without its
// renderer, a duplicate filter name, an ignored media type).
bool AcceptedRenderResult(HRESULT result);
// "<the load failure's text> (0x<result>)".
NString RenderFailureText(HRESULT result);
// The error text into the caller's buffer, cut to its capacity.
void CopyErrorText(WCHAR* out, int capacity, const WCHAR* text);
// An AVI whose first stream handler is one of the MPEG-4, DivX, Motion JPEG or H.264 codes
// (any case); false for any other file and for one that cannot be read.
bool IsAviWithKnownCodec(const WCHAR* path);
// The player of a video: DirectShow when forced or preferred (decoder setting 1), else the
// second player for the containers it reads by their extension, and for AVIs of known codecs.
VideoPlayerKind ChooseVideoPlayer(const WCHAR* path, int preferedDecoder, bool forceDirectShow);
// The height at which a frame of width x height is shown: 352 x 288 as 352 x 264 and the like.
int DisplayHeightOf(int width, int height);
// The trackbar position 0 to 1000 of a click at x on a trackbar of the client width: 0 at 5 pixels
// from the left, 1000 at 5 pixels from the right; a trackbar of 10 pixels or less gives 0.
int TrackbarSeekValue(int x, int clientWidth);

// The sound panel's place in the main window's client area.
struct AudioPanelInput
{
    int displayMode = 0; // 0 viewer, 1 browser, 2 full screen
    RECT client{};
    RECT margins{};
    int width = 0, height = 0; // the placeholder picture
    float zoom = 1.0f;
    int monitorWidth = 0, monitorHeight = 0;
    int buttonWidth = 0, buttonHeight = 0;
    int lineHeight = 0;
};
// The tags in the order of the panel's windows.
enum AudioTag
{
    kTagTitle,
    kTagAlbum,
    kTagArtist,
    kTagYear,
    kTagComment,
    kTagGenre,
    kTagCount
};
// The buttons in the order of the panel's windows.
enum AudioButton
{
    kButtonPlayPause,
    kButtonStop,
    kButtonRepeat,
    kButtonInformation,
    kButtonMute,
    kButtonCount
};
struct AudioPanelLayout
{
    RECT frame{};
    RECT trackbar{};
    std::array<RECT, kButtonCount> buttons{};
    std::array<RECT, kTagCount> labels{};
    std::array<RECT, kTagCount> fields{};
};
// The panel's size for the display mode: one column of six tag rows in the browser, two of three
// elsewhere.
SIZE AudioPanelSize(int displayMode, int buttonHeight, int lineHeight);
AudioPanelLayout ComputeAudioPanelLayout(const AudioPanelInput& in);

// The video's place and its control bar's.
struct VideoPlacementInput
{
    int displayMode = 0;
    RECT client{};
    RECT margins{};
    int barRoom = 0;         // kept free under the video for the control bar
    int barHeight = 0;       // B, the control bar's band
    int statusBarHeight = 0; // 0 when hidden
    bool thumbnailBarShown = false;
    int width = 0, height = 0; // the placeholder picture
    float zoom = 1.0f;
    POINT pan{};
    int monitorWidth = 0, monitorHeight = 0; // the main window's monitor
    RECT cursorMonitor{};                    // the monitor under the cursor, screen coordinates
    int browserViewStyle = 0;
    int browserPreviewOrientation = 0;
};
struct VideoPlacement
{
    POINT origin{}; // the video's top-left corner in client coordinates
    int width = 0, height = 0;
    POINT bar{};              // the control bar's corner
    bool barOnScreen = false; // bar in screen coordinates (full screen), else client coordinates
    int barWidth = 0;
};
VideoPlacement ComputeVideoPlacement(const VideoPlacementInput& in);
