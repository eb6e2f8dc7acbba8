#pragma once
// The main window's video window and sound panel. Both drive the application's players on the UI
// thread and react to their posted events; the main window routes its commands, timers and
// owner-draw requests to them while the shown file is a video or a sound.
#include "base/NString.h"
#include "media/MediaWindowHost.h"
#include "media/MediaWindowRules.h"
#include "platform/winapi.h"
#include "ui/NotifyPopups.h"

#include <array>
#include <cstdint>

class NImage;

// The shown medium's length in 100-ns units.
extern int64_t MediaDuration;

class VideoWindow
{
public:
    // Opens the video into the picture (its placeholder) and starts it; with preview or quiet only
    // the picture is made (the video's poster). False with the error text when it cannot.
    bool Open(NImage& picture, const WCHAR* path, WCHAR* error, int capacity, bool preview, bool quiet);
    // Ends the video, closes its window and deletes the shown file object.
    void Close();
    // Keeps the video under the main window's bars and the browser's panes.
    bool RestackControls();
    // Places the video and its control bar by zoom, pan, display mode and bars.
    void UpdateLayout();
    // Puts the video window on the target (screen coordinates, over the presentation window) and
    // shows it, the player's frame stretched to it; nothing when it is there already. False without
    // a window.
    bool PlaceOn(const RECT& target);
    // The players' events, from the window's messages.
    bool OnPlayerEvent(WPARAM code);
    bool SetMute(bool on);
    bool StepFrame();
    bool ChangeRate(double delta);
    bool SetRate(double rate);
    // For 40451 to 40459 while the second player plays a file with several audio tracks: selects
    // that track. False for every other command.
    bool SelectAudioTrack(UINT command);
    // The display mode changed under the video renderer.
    void DisplayModeChanged();

    HWND Window() const { return m_hwnd; }
    VideoPlayerKind PlayerKind() const { return m_playerKind; }
    // The fading pause symbol of a click on the video.
    NFadingNotify& PauseNotice() { return m_pauseNotice; }

    int m_barRoom = 0;
    int m_nativeWidth = 0;
    int m_nativeHeight = 0;
    VideoPlayerKind m_playerKind = VideoPlayerKind::kNone;
    bool m_forceDirectShow = false;
    HWND m_hwnd = nullptr;

private:
    NFadingNotify m_pauseNotice;

    bool OpenWithDirectShow(NImage& picture, const WCHAR* path, NString& error);
    bool OnMediaFoundationEvent(WPARAM code);
    bool OnDirectShowEvents();
    void Release();
};

class AudioPlayerWindow
{
public:
    // Opens the sound and its panel, and plays it when automatic playback is set; with preview or
    // quiet nothing opens. False with the error text when it cannot.
    bool Open(NImage& picture, const WCHAR* path, WCHAR* error, int capacity, bool preview, bool quiet);
    // Ends the sound, destroys the panel and deletes the shown file object.
    void Close();
    // Reads the player's events (the end of the sound).
    bool OnGraphEvent();
    void UpdateLayout();
    // Moves the trackbar and the animation bar to the play position.
    void UpdatePosition();
    // Redraws the buttons when the pointer moved.
    bool OnMouseMove();
    // The owner-drawn buttons; true when the item was one of them.
    bool DrawButton(DRAWITEMSTRUCT* item);
    bool RedrawButtons();
    // Each acts only for its own button.
    void TogglePlayPause(HWND sender);
    void Stop(HWND sender);
    void ToggleMute(HWND sender);
    void ShowFileInfo(HWND sender);
    void ToggleRepeat(HWND sender);
    // phase 1 press, 0 drag, -1 release.
    bool SeekToClick(HWND trackbar, int phase);

    HWND Trackbar() const { return m_trackbar; }
    HWND Button(AudioButton which) const { return m_buttons[which]; }
    HWND TagField(AudioTag tag) const { return m_tagWindows[tag * 2 + 1]; }
    HWND TagLabel(AudioTag tag) const { return m_tagWindows[tag * 2]; }
    HWND Frame() const { return m_frame; }
    WNDPROC PreviousTrackbarProc() const { return m_previousProc; }

private:
    bool Guard() const;
    void CreateTagPanel(const WCHAR* path);
    void DestroyPanel();
    int ButtonCell(AudioButton which) const;
    UINT ButtonState(HWND button) const;
    void FollowPosition();

    HWND m_trackbar = nullptr;
    std::array<HWND, kButtonCount> m_buttons{};
    HWND m_frame = nullptr;
    std::array<HWND, kTagCount * 2> m_tagWindows{};
    HFONT m_font = nullptr;
    WNDPROC m_previousProc = nullptr;
    int m_lineHeight = 0;
    long m_stateAtPress = 0;
    POINT m_lastCursor{-1, -1};
};
