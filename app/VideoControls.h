#pragma once
// The control bar that floats over a playing video: play/pause, stop, a seek bar with its grip, the
// position and duration, and the buttons repeat, frame step, mute, file information and menu. A
// layered pop-up drawn from the skin's pictures; over the seek bar a small preview frame of the
// video at that position floats above it.
#include "base/NString.h"
#include "image/NImage.h"
#include "ui/NWindow.h"
#include "ui/NWindowLayered.h"

#include <cstdint>
#include <string>

// The player the bar drives: the shown video's, whichever engine plays it.
class VideoControlsPlayer
{
public:
    enum State : int
    {
        kEmpty = 0,
        kStopped = 1,
        kPlaying = 2,
        kPaused = 3
    };
    virtual State GetState() = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Stops and goes back to the start.
    virtual void Stop() = 0;
    // 100-ns units; false when the player cannot tell.
    virtual bool GetPosition(int64_t& position) = 0;
    virtual void SetPosition(int64_t position) = 0;
    virtual bool HasAudio() = 0;
    virtual bool CanFrameStep() = 0;
    virtual void StepFrame() = 0;
    virtual void SetMute(bool mute) = 0;
    // The preview frame grabber on the medium's file.
    virtual void OpenGrabber(const WCHAR* path) = 0;
    virtual void CloseGrabber() = 0;
    virtual bool GrabFrame(NImage& frame, int64_t position) = 0;

protected:
    ~VideoControlsPlayer() = default;
};

// The bar's rectangles for a width W, the bar picture's height H (the bar is H / 2 high) and one
// cell b x c of the skin's player strip; lengths are the 96-DPI ones scaled.
struct VideoControlsGeometry
{
    RECT play{}, stop{}, seek{}, time{}, repeat{}, frameStep{}, mute{}, info{}, menu{};
    // The seek bar's place inside the bar picture.
    RECT seekSource{};
};
VideoControlsGeometry ComputeVideoControlsGeometry(int width, int pictureHeight, int cellWidth, int cellHeight);

// "(h:mm:ss)" of a duration and "h:mm:ss (h:mm:ss)" of a position, both in 100-ns units; the
// preview's "h:mm:ss:mmm".
std::u16string FormatVideoDuration(int64_t duration);
std::u16string FormatVideoPosition(int64_t position, const std::u16string& durationText);
std::u16string FormatPreviewTime(int64_t position);
// The per mille of the seek bar under x (0 to 1000), and the time it stands for.
float SeekPerMille(int x, const RECT& seek);
int64_t SeekTarget(float perMille, int64_t duration);

class VideoControls : public NWindow
{
public:
    VideoControls();
    ~VideoControls() override;

    void PreCreate(CREATESTRUCTW& cs) override;
    void OnCreate() override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The player driven; the shown video's unless a test gives its own.
    void SetPlayer(VideoControlsPlayer* driven) { player = driven; }
    // The shown video's path and its own size, given when the video window opens it; a null path
    // forgets the medium.
    void SetMedia(const WCHAR* path, int width, int height);
    // Computes the rectangles; with move, places the window and renders the time text.
    void Layout(int x, int y, int width, int height, bool move);
    // Draws and shows the bar at the alpha (clamped to 0-255).
    bool Render(int alpha);
    bool TogglePlay();
    bool Stop();
    // One step of a seek at client x: 1 the button went down, 0 a drag, -1 the button came up.
    void Seek(int phase, int x);
    // The preview frame for the time under client x.
    void UpdatePreviewFrame(int x);
    // Timer 1's work: the position and the texts from the player.
    void UpdatePosition();
    void RenderTimeText();

    // The bar picture's half height, the band the video window leaves for the bar.
    int BandHeight() const { return barPicture.height / 2; }
    int MediaWidth() const { return mediaWidth; }
    int MediaHeight() const { return mediaHeight; }
    bool HasMedium() const { return hasMedium; }
    bool Playing();

    const VideoControlsGeometry& Geometry() const { return geometry; }
    float PositionPerMille() const { return position; }
    const NString& PositionText() const { return positionText; }
    const NString& DurationText() const { return durationText; }
    int64_t LastPreviewPosition() const { return lastPreviewPosition; }
    HWND PreviewWindow() { return preview.GetHwnd(); }
    // The preview frames grabbed so far.
    int PreviewGrabs() const { return previewGrabs; }

    NImage barPicture;
    NImage gripPicture;
    NImage timeImage;
    NImage buffer;

private:
    VideoControlsPlayer* Driven();
    bool OverButton(POINT p) const;
    void ShowPreview(bool show);
    void EndSeekDrag();

    bool tracking = false;
    bool hover = false;
    VideoControlsGeometry geometry;
    float position = 0;
    bool hasAudio = false;
    bool canFrameStep = false;
    NString positionText;
    NString durationText;
    HFONT font = nullptr;
    LOGFONTW logFont{};
    COLORREF positionColour = RGB(255, 255, 255);
    NWindowLayered preview;
    bool hasMedium = false;
    NString path;
    int mediaWidth = 0;
    int mediaHeight = 0;
    int64_t lastPreviewPosition = -1;
    int previewGrabs = 0;
    // The player's state when a seek drag began; the drag holds the mouse until the button comes up.
    VideoControlsPlayer::State stateBeforeSeek = VideoControlsPlayer::kEmpty;
    bool seeking = false;
    VideoControlsPlayer* player = nullptr;
};
