// The video control bar: its geometry, drawing, position texts, seeking and preview frames.
#include "app/VideoControls.h"

#include "app/PlayerMenus.h"

#include "app/AppState.h"
#include "app/MainWindowMedia.h"
#include "base/AppSettings.h"
#include "image/NPainter.h"
#include "media/MediaWindows.h"
#include "platform/winapi.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"

#include <algorithm>
#include <cstdio>

namespace video_controls
{
// Draws the video control bar into a 32-bit buffer, pushes it to a layered window and turns mouse
// input into player calls. SetMedia arms the bar for a file and starts a timer; each tick asks the
// player for its position, refreshes the time text when it changed and renders again. Layout turns
// the width into the rectangles that both drawing and hit testing use, so it has to run before
// either. A press on the seek bar starts a drag that pauses the player and stops the timer until
// the drag ends. Hovering over the seek bar fills a separate preview window with a grabbed frame.
constexpr UINT_PTR kPositionTimer = 1;
// Milliseconds, so the position is polled about twenty times a second.
constexpr UINT kPositionPeriod = 50;
constexpr UINT kCommandFileInfo = 40120;
// The cells of the skin's player strip.
constexpr int kCellPlay = 0, kCellPause = 1, kCellStop = 2, kCellFrameStep = 4, kCellInfo = 5, kCellMuted = 6,
              kCellSound = 7, kCellMenu = 8, kCellRepeatOn = 9, kCellRepeatOff = 10;
// Button states of the strip's rows.
constexpr UINT kStateNormal = 0, kStatePressed = 1, kStateDisabled = 4, kStateHot = 64;

// A negative d selects the three-number form, so a real fourth number must not be negative;
// milliseconds from 0 to 999 meet that. Widening char by char is correct for ASCII text only,
// which is all these formats produce.
std::u16string Format(const char* format, int a, int b, int c, int d = -1)
{
    char text[64] = {};
    if (d < 0)
        std::snprintf(text, sizeof text, format, a, b, c);
    else
        std::snprintf(text, sizeof text, format, a, b, c, d);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// The right and bottom edges are excluded, so neighbouring buttons that share an edge never both
// match the same point.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

NSkin* Skin() { return NGetWinApp() ? NGetWinApp()->GetSkin() : nullptr; }

void LoadPicture(NImage& image, const WCHAR* name)
{
    // Emptied first, so that without a skin the picture is left invalid and the drawing code skips
    // it.
    image.Destroy();
    // AlphaBlend with AC_SRC_ALPHA expects colours already multiplied by alpha; a picture that is
    // not 32-bit is left as loaded.
    if (NSkin* skin = Skin(); skin && skin->LoadSkinImage(image, name, true) && image.bitCount == 32)
        image.PremultiplyAlpha();
}
} // namespace video_controls

// Here b and c are the button width and height. With ScaleByDpi leaving values unchanged, width
// 1000 and b 24 give S = 1000 - 140 - 120 - 4 = 736: the seek bar runs from 75 to 736, the time
// from 736 to 876 and the five buttons from 876 to 996.
VideoControlsGeometry ComputeVideoControlsGeometry(int width, int pictureHeight, int b, int c)
{
    VideoControlsGeometry g;
    // The picture holds two halves, one above the other, and the buttons are centred in the height
    // of one: height 80 and c 24 give (40 - 24) / 2 = 8.
    const int t = (pictureHeight / 2 - c) / 2;
    const int timeWidth = ScaleByDpi(140);
    const int S = width - timeWidth - 5 * b - ScaleByDpi(4);
    g.play = RECT{ScaleByDpi(7), t, ScaleByDpi(7) + b, t + c};
    g.stop = RECT{ScaleByDpi(34), t, ScaleByDpi(34) + b, t + c};
    g.seek = RECT{ScaleByDpi(75), ScaleByDpi(15), S, ScaleByDpi(25)};
    g.time = RECT{S, t - ScaleByDpi(2), S + timeWidth, t + c};
    // The array order is the order on screen from left to right; the rectangles touch, each
    // starting where the last ended.
    RECT* buttons[] = {&g.repeat, &g.frameStep, &g.mute, &g.info, &g.menu};
    int left = S + timeWidth;
    for (RECT* r : buttons)
    {
        *r = RECT{left, t, left + b, t + c};
        left += b;
    }
    // The seek bar's place within the skin picture. It does not depend on the window width,
    // because Render stretches this piece to fit g.seek.
    g.seekSource = RECT{ScaleByDpi(75), ScaleByDpi(15), ScaleByDpi(475), ScaleByDpi(25)};
    return g;
}

// Durations count 100-nanosecond units, so 10000 make a millisecond: 37250000000 is 3725 seconds
// and gives (1:02:05). Negative values count as zero and fractions of a second are dropped.
std::u16string FormatVideoDuration(int64_t duration)
{
    const int64_t ms = std::max<int64_t>(0, duration / 10000);
    const int64_t seconds = ms / 1000;
    return video_controls::Format("(%d:%.2d:%.2d)", static_cast<int>(seconds / 3600),
                                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
}

// The duration text is passed in ready made with its brackets, giving for example 0:01:05
// (1:02:05).
std::u16string FormatVideoPosition(int64_t position, const std::u16string& durationText)
{
    const int64_t seconds = std::max<int64_t>(0, position / 10000) / 1000;
    return video_controls::Format("%d:%.2d:%.2d", static_cast<int>(seconds / 3600),
                                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60)) +
           u" " + durationText;
}

// Keeps the milliseconds, unlike the other two texts: 652500000 units are 65250 ms and give
// 0:01:05:250.
std::u16string FormatPreviewTime(int64_t position)
{
    const int64_t ms = std::max<int64_t>(0, position / 10000);
    const int64_t seconds = ms / 1000;
    return video_controls::Format("%d:%.2d:%.2d:%.3d", static_cast<int>(seconds / 3600),
                                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                                  static_cast<int>(ms % 1000));
}

// The span is the number of pixels per percent, hence the factor 10. For a bar from 75 to 475, x =
// 175 gives 100 / 4 * 10 = 250. An empty bar answers 0 instead of dividing by zero.
float SeekPerMille(int x, const RECT& seek)
{
    const float span = static_cast<float>(seek.right - seek.left) / 100.0f;
    if (span <= 0)
        return 0;
    // A drag held past either end of the bar seeks to that end.
    return std::clamp(static_cast<float>(x - seek.left) / span * 10.0f, 0.0f, 1000.0f);
}

// The cast drops the fraction, so targets lie on whole thousandths: 250.9 of 600000000 gives 250 *
// 600000000 / 1000 = 150000000. Multiplying before dividing keeps precision for short videos.
int64_t SeekTarget(float perMille, int64_t duration) { return static_cast<int64_t>(perMille) * duration / 1000; }

VideoControls::VideoControls() = default;

VideoControls::~VideoControls()
{
    if (font)
        DeleteObject(font);
}

// A player set on the bar wins over the shared one; the result is never null, so callers use it
// unchecked.
VideoControlsPlayer* VideoControls::Driven() { return player ? player : &ShownVideoControlsPlayer(); }

bool VideoControls::Playing() { return hasMedium && Driven()->GetState() == VideoControlsPlayer::kPlaying; }

void VideoControls::PreCreate(CREATESTRUCTW& cs)
{
    // These fields are set before the base class sees the structure. As a popup the window is
    // placed in screen coordinates, which is what Layout hands to MoveWindow.
    cs.lpszClass = u"TVQVideoControls";
    cs.style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    NWindow::PreCreate(cs);
}

void VideoControls::OnCreate()
{
    using namespace video_controls;
    tracking = false;
    hasMedium = false;
    positionText = u"";
    durationText = u"";
    // The pictures come before Layout below, which derives the button rows from the bar picture's
    // height.
    LoadPicture(barPicture, u"VideoControls");
    LoadPicture(gripPicture, u"VideoGrip");
    if (NSkin* skin = Skin())
        positionColour = skin->GetSkinColor(u"PlayerCurPosColor");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    // Kept as a member because the time text and the preview's time are drawn from this
    // description.
    logFont = metrics.lfMenuFont;
    logFont.lfHeight = FontHeightFromPoints(12);
    logFont.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    if (font)
        DeleteObject(font);
    font = CreateFontIndirectW(&logFont);
    // With move false this merely fills the geometry for a provisional width of 1000; the window
    // is not moved or shown.
    Layout(0, 0, 1000, barPicture.height / 4, false);
    position = 0;
    // UpdateLayeredWindow fails on a window without this style, so it has to be set before the
    // first Render.
    ModifyExStyle(0, WS_EX_LAYERED);
    Render(255);
}

void VideoControls::OnDestroy(WPARAM wParam, LPARAM lParam)
{
    // Cleared first, so that the play, stop, seek and timer paths return early from here on.
    hasMedium = false;
    KillTimer(hwnd, video_controls::kPositionTimer);
    path = u"";
    Driven()->CloseGrabber();
    if (preview.GetHwnd())
        DestroyWindow(preview.GetHwnd());
    barPicture.Destroy();
    gripPicture.Destroy();
    timeImage.Destroy();
    buffer.Destroy();
    if (font)
        DeleteObject(font);
    // Nulled so that the destructor does not delete the same font a second time.
    font = nullptr;
    NWindow::OnDestroy(wParam, lParam);
}

void VideoControls::SetMedia(const WCHAR* file, int width, int height)
{
    VideoControlsPlayer* driven = Driven();
    if (!file || !*file)
    {
        // The medium closed: nothing plays from the bar until the next one.
        hasMedium = false;
        // Dropping the drag here means a later button release is no longer treated as the end of a
        // seek on a closed medium.
        seeking = false;
        if (hwnd)
        {
            KillTimer(hwnd, video_controls::kPositionTimer);
            ShowWindow(hwnd, SW_HIDE);
        }
        ShowPreview(false);
        driven->CloseGrabber();
        path = u"";
        mediaWidth = mediaHeight = 0;
        lastPreviewPosition = -1;
        return;
    }
    path = file;
    mediaWidth = width;
    mediaHeight = height;
    // Asked once per medium and cached, since Render needs both answers each time it draws.
    hasAudio = driven->HasAudio();
    canFrameStep = driven->CanFrameStep();
    driven->OpenGrabber(file);
    // Seek targets are not negative, so -1 matches none of them and the first hover always grabs a
    // frame.
    lastPreviewPosition = -1;
    if (hwnd && width > 0 && height > 0)
    {
        // The smaller ratio keeps the whole frame inside 160 x 90 scaled pixels. Unscaled, 640 x
        // 480 gives min(0.25, 0.1875) and so 120 x 90. Videos smaller than the box are enlarged.
        const float factor = std::min(static_cast<float>(ScaleByDpi(160)) / static_cast<float>(width),
                                      static_cast<float>(ScaleByDpi(90)) / static_cast<float>(height));
        const int w = std::max(1, static_cast<int>(static_cast<float>(width) * factor));
        const int h = std::max(1, static_cast<int>(static_cast<float>(height) * factor));
        // The window is made once and only resized for later videos. WS_EX_TRANSPARENT together
        // with layering lets the mouse through to what lies below.
        if (!preview.GetHwnd())
            preview.Create(hwnd, u"PreviewFrame", WS_POPUP, WS_EX_TOPMOST | WS_EX_TRANSPARENT);
        SetWindowPos(preview.GetHwnd(), nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        preview.picture.Create(w, h, 32, RGB(0, 0, 0));
        preview.picture.FillChannel(4, 255);
        preview.UpdateLayered(0);
    }
    if (hwnd)
        SetTimer(hwnd, video_controls::kPositionTimer, video_controls::kPositionPeriod, nullptr);
    // Set last, when the grabber, the sizes and the preview are in place, because this flag opens
    // the way to the other methods.
    hasMedium = true;
}

void VideoControls::Layout(int x, int y, int width, int height, bool move)
{
    NSkin* skin = video_controls::Skin();
    // Without a skin the buttons get zero size, and Inside then matches none of them.
    const int b = skin ? skin->playerImageWidth : 0;
    const int c = skin ? skin->playerImageHeight : 0;
    geometry = ComputeVideoControlsGeometry(width, barPicture.height, b, c);
    if (!move || !hwnd)
        return;
    // No repaint is asked for, because the content comes from UpdateLayeredWindow and not from
    // paint messages.
    MoveWindow(hwnd, x, y, width, height, FALSE);
    if (!IsWindowVisible(hwnd))
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    // Has to follow the move, since the text image takes its height from the window's client area.
    RenderTimeText();
}

// Builds text with a usable alpha channel from two drawings. One image is filled with the text
// colour throughout; the other holds white text on black, whose grey level is the coverage. That
// grey becomes the alpha, so a pixel half covered gets about 128.
void VideoControls::RenderTimeText()
{
    RECT client{};
    if (hwnd)
        GetClientRect(hwnd, &client);
    const int w = geometry.time.right - geometry.time.left;
    const int h = client.bottom;
    // Destroyed before the size check, so an empty area leaves no stale text for Render to draw.
    timeImage.Destroy();
    if (w <= 0 || h <= 0)
        return;
    NImage grey;
    if (!timeImage.Create(w, h, 32, positionColour) || !grey.Create(w, h, 24, RGB(0, 0, 0)))
        return;
    const float size = static_cast<float>(ScaleByDpi(12));
    auto draw = [&](NImage& target, COLORREF colour)
    {
        GpGraphics* graphics = nullptr;
        if (GdipCreateFromHDC(target.dc, &graphics) != Ok)
            return;
        NPainter painter(graphics);
        painter.DrawStyledText(0, 0, w, h, positionText, size, logFont, 1, 1, colour, 255, 0, 0, 0, 0, 0, 0, 0);
        GdipDeleteGraphics(graphics);
    };
    draw(timeImage, positionColour);
    draw(grey, RGB(255, 255, 255));
    grey.ConvertToGray8();
    timeImage.SetChannelFromGray8(4, grey);
    // Must come after the alpha is in place, because it scales the colours by it.
    timeImage.PremultiplyAlpha();
}

// The alpha argument is the opacity of the whole bar, applied on top of the alpha of each pixel.
// The answer is true even when there is nothing to draw.
bool VideoControls::Render(int alpha)
{
    using namespace video_controls;
    if (!hwnd)
        return true;
    alpha = std::clamp(alpha, 0, 255);
    RECT client{};
    GetClientRect(hwnd, &client);
    if (client.right <= 0 || client.bottom <= 0)
        return true;
    // The buffer is reused while the window keeps its size, and otherwise created again.
    if (!buffer.valid || buffer.width != client.right || buffer.height != client.bottom)
        buffer.Create(client.right, client.bottom, 32, RGB(0, 0, 0));
    else
        buffer.FillRect(0, 0, buffer.width, buffer.height, RGB(0, 0, 0));
    if (!buffer.valid)
        return true;
    // Zero alpha makes the parts that nothing is drawn on fully transparent; the blends below then
    // raise it where they paint.
    buffer.FillChannel(4, 0);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const RECT& seek = geometry.seek;
    const RECT& source = geometry.seekSource;
    const int H = barPicture.height;
    if (barPicture.valid && H > 1)
    {
        // The bar's three slices: up to the seek bar, the seek bar stretched, and its right end.
        const int tail = buffer.width - seek.right;
        AlphaBlend(buffer.dc, 0, 0, seek.left, H / 2, barPicture.dc, 0, 0, source.left, H / 2, blend);
        AlphaBlend(buffer.dc, seek.left, 0, seek.right - seek.left, H / 2, barPicture.dc, source.left, 0,
                   source.right - source.left, H / 2, blend);
        AlphaBlend(buffer.dc, seek.right, 0, tail, H / 2, barPicture.dc, source.right, 0,
                   barPicture.width - source.right, H / 2, blend);
    }
    NSkin* skin = Skin();
    // The hot button is found from the live cursor position and not from the last mouse message,
    // so a timer tick also corrects it.
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(hwnd, &cursor);
    const bool down = (GetKeyState(VK_LBUTTON) & 0x8000) != 0;
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    // Disabled takes precedence over pressed and hot. Drawing does not block clicks; WndProc makes
    // its own checks.
    auto button = [&](int cell, const RECT& r, bool usable)
    {
        if (!skin)
            return;
        UINT state = kStateNormal;
        if (!usable)
            state = kStateDisabled;
        else if (Inside(r, cursor))
            state = down ? kStatePressed : kStateHot;
        skin->DrawSkinPlayerImage(cell, buffer.dc, state, r.left, r.top, nullptr);
    };
    // Shows what a click will do, so a playing video has the pause picture.
    button(Playing() ? kCellPause : kCellPlay, geometry.play, enabled);
    button(kCellStop, geometry.stop, enabled);
    button(AppSettings.VideoActionWhenFinished == 1 ? kCellRepeatOn : kCellRepeatOff, geometry.repeat, enabled);
    button(kCellFrameStep, geometry.frameStep, canFrameStep);
    button(VideoMuted ? kCellMuted : kCellSound, geometry.mute, hasAudio);
    button(kCellInfo, geometry.info, enabled);
    button(kCellMenu, geometry.menu, enabled);

    // The filled part of the seek bar, from the picture's lower half.
    const int filled = static_cast<int>(static_cast<float>(seek.right - seek.left) * position / 1000.0f);
    // Source and target shrink by the same share, so the filled picture is cut off and not
    // squeezed: at position 250 a source of 400 pixels contributes 100. The source width is held
    // at 1 or more because filled can be positive while the source share rounds to 0.
    if (barPicture.valid && H > 1 && filled > 0)
        AlphaBlend(buffer.dc, seek.left - ScaleByDpi(2), seek.top, filled, seek.bottom - seek.top, barPicture.dc,
                   source.left, source.top + H / 2,
                   std::max(1, static_cast<int>(static_cast<float>(source.right - source.left) * position / 1000.0f)),
                   source.bottom - source.top, blend);
    // Centred on the end of the filled part; H / 4 is the middle of the picture's upper half.
    if (gripPicture.valid)
        AlphaBlend(buffer.dc, seek.left + filled - gripPicture.width / 2, H / 4 - gripPicture.height / 2,
                   gripPicture.width, gripPicture.height, gripPicture.dc, 0, 0, gripPicture.width, gripPicture.height,
                   blend);
    if (timeImage.valid)
        AlphaBlend(buffer.dc, geometry.time.left, 0, timeImage.width, timeImage.height, timeImage.dc, 0, 0,
                   timeImage.width, timeImage.height, blend);

    // The current window position is passed back unchanged, so the push replaces the content
    // without moving the bar.
    RECT r{};
    GetWindowRect(hwnd, &r);
    POINT at{r.left, r.top}, from{0, 0};
    SIZE size{client.right, client.bottom};
    BLENDFUNCTION push{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), AC_SRC_ALPHA};
    UpdateLayeredWindow(hwnd, nullptr, &at, &size, buffer.dc, &from, 0, &push, ULW_ALPHA);
    return true;
}

bool VideoControls::TogglePlay()
{
    if (!hasMedium)
        return false;
    VideoControlsPlayer* driven = Driven();
    if (driven->GetState() == VideoControlsPlayer::kPlaying)
        driven->Pause();
    else
        driven->Play();
    // Setting a timer with the same id replaces the old one, so repeated calls do not pile up
    // timers.
    if (hwnd)
        SetTimer(hwnd, video_controls::kPositionTimer, video_controls::kPositionPeriod, nullptr);
    return true;
}

bool VideoControls::Stop()
{
    if (!hasMedium)
        return false;
    Driven()->Stop();
    // The timer keeps running after a stop, so the next tick picks up the position the player then
    // reports.
    if (hwnd)
        SetTimer(hwnd, video_controls::kPositionTimer, video_controls::kPositionPeriod, nullptr);
    return true;
}

void VideoControls::UpdatePosition()
{
    if (!hasMedium)
        return;
    int64_t now = 0;
    // If the player cannot tell its position, the last one and its text stay on screen.
    if (Driven()->GetPosition(now))
    {
        // The division is done in integers, so the position moves in whole thousandths: 150000000
        // of 600000000 gives 250. An unknown duration of 0 leaves it as it was.
        if (MediaDuration != 0)
            position = std::clamp(static_cast<float>(now * 1000 / MediaDuration), 0.0f, 1000.0f);
        const std::u16string duration = FormatVideoDuration(MediaDuration);
        const std::u16string text = FormatVideoPosition(now, duration);
        // The texts change about once a second against some twenty ticks, so most ticks skip the
        // costly text drawing.
        if (durationText.Compare(duration.c_str()) != 0 || positionText.Compare(text.c_str()) != 0)
        {
            durationText = duration.c_str();
            positionText = text.c_str();
            RenderTimeText();
        }
    }
    Render(255);
    if (preview.GetHwnd() && IsWindowVisible(preview.GetHwnd()))
    {
        POINT cursor{};
        GetCursorPos(&cursor);
        RECT bar{}, own{};
        GetWindowRect(hwnd, &bar);
        GetWindowRect(preview.GetHwnd(), &own);
        const int w = own.right - own.left, h = own.bottom - own.top;
        // Centres the preview on the cursor and rests its lower edge on the bar's top; the zero
        // size is ignored because of SWP_NOSIZE.
        SetWindowPos(preview.GetHwnd(), nullptr, cursor.x - w / 2, bar.top - h, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Phase 1 starts a drag, 0 follows it and -1 ends it. All three move the player to x, so a plain
// click, which is phase 1 followed by -1, seeks as well.
void VideoControls::Seek(int phase, int x)
{
    if (!hasMedium)
        return;
    VideoControlsPlayer* driven = Driven();
    const float perMille = SeekPerMille(x, geometry.seek);
    if (phase == 1)
    {
        // Otherwise a tick could overwrite the dragged position with the one the player reports.
        if (hwnd)
            KillTimer(hwnd, video_controls::kPositionTimer);
        // Has to be read before Pause changes it; EndSeekDrag returns the player to this state.
        stateBeforeSeek = driven->GetState();
        driven->Pause();
        seeking = true;
        // The drag holds the mouse: wherever the button comes up, the seek ends there.
        if (hwnd)
            SetCapture(hwnd);
    }
    driven->SetPosition(SeekTarget(perMille, MediaDuration));
    position = perMille;
    if (phase == -1)
        EndSeekDrag();
}

void VideoControls::EndSeekDrag()
{
    VideoControlsPlayer* driven = Driven();
    // Must be cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once: with the flag
    // still set, that handler would call this method again.
    seeking = false;
    // A player that was paused before the drag needs no call, since the drag has left it paused.
    if (stateBeforeSeek == VideoControlsPlayer::kStopped)
        driven->Stop();
    else if (stateBeforeSeek == VideoControlsPlayer::kPlaying)
        driven->Play();
    if (hwnd)
    {
        if (GetCapture() == hwnd)
            ReleaseCapture();
        SetTimer(hwnd, video_controls::kPositionTimer, video_controls::kPositionPeriod, nullptr);
    }
}

void VideoControls::UpdatePreviewFrame(int x)
{
    if (!hasMedium || !preview.GetHwnd())
        return;
    const int64_t target = SeekTarget(SeekPerMille(x, geometry.seek), MediaDuration);
    // Several neighbouring pixels can fall in the same thousandth; they share one target, so the
    // frame is not grabbed again.
    if (target == lastPreviewPosition)
        return;
    NImage& picture = preview.picture;
    if (!picture.valid)
        return;
    // Black is what remains behind the time text when the grab fails.
    picture.FillRect(0, 0, picture.width, picture.height, RGB(0, 0, 0));
    NImage frame;
    ++previewGrabs;
    if (Driven()->GrabFrame(frame, target) && frame.valid)
        frame.BltImageFiltered(picture.dc, 0, 0, picture.width, picture.height, 0);
    GpGraphics* graphics = nullptr;
    if (GdipCreateFromHDC(picture.dc, &graphics) == Ok)
    {
        NPainter painter(graphics);
        const std::u16string text = FormatPreviewTime(target);
        painter.DrawStyledText(0, 0, picture.width, picture.height, text.c_str(), static_cast<float>(ScaleByDpi(10)),
                               logFont, 1, 2, RGB(255, 255, 255), 255, 0, 0, 1, RGB(0, 0, 0), 0, 2, 0);
        GdipDeleteGraphics(graphics);
    }
    // Drawing through GDI can leave the alpha channel disturbed, so the picture is made opaque
    // again before it is pushed.
    picture.FillChannel(4, 255);
    preview.UpdateLayered(255);
    // Remembered after a failed grab too, so the same spot is not tried again on each mouse move.
    lastPreviewPosition = target;
}

// Can be called on each mouse move: it acts only when the visibility really changes.
void VideoControls::ShowPreview(bool show)
{
    HWND window = preview.GetHwnd();
    if (!window)
        return;
    if (show)
    {
        if (!IsWindowVisible(window))
        {
            // The content is pushed before the window appears, so it does not show up with the
            // earlier zero opacity.
            preview.UpdateLayered(255);
            ShowWindow(window, SW_SHOWNOACTIVATE);
        }
        return;
    }
    if (IsWindowVisible(window))
    {
        preview.UpdateLayered(0);
        ShowWindow(window, SW_HIDE);
    }
}

// Decides on the hand cursor. The seek bar counts as a button here, while the time display does
// not.
bool VideoControls::OverButton(POINT p) const
{
    for (const RECT* r : {&geometry.play, &geometry.stop, &geometry.seek, &geometry.repeat, &geometry.frameStep,
                          &geometry.mute, &geometry.info, &geometry.menu})
        if (video_controls::Inside(*r, p))
            return true;
    return false;
}

LRESULT VideoControls::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    using namespace video_controls;
    // The casts to short keep the sign: during a captured drag the mouse can be left of or above
    // the bar, which gives negative coordinates.
    const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message)
    {
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_MOUSEWHEEL:
        // Keys and the wheel belong to the main window, as if the bar were not there.
        PostMessageW(GetWindow(window, GW_OWNER) ? GetWindow(window, GW_OWNER) : GetParent(window), message, wParam,
                     lParam);
        return 0;
    case WM_TIMER:
        if (wParam == kPositionTimer)
            UpdatePosition();
        return 0;
    case WM_MOUSEMOVE:
    {
        SetCursor(LoadCursorW(nullptr, OverButton(p) || seeking ? IDC_HAND : IDC_ARROW));
        if (!tracking)
        {
            // Tracking is used up once the mouse leaves, so WM_MOUSELEAVE clears the flag and the
            // next move asks for it again.
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE | TME_HOVER, window, 10};
            tracking = TrackMouseEvent(&track) != FALSE;
        }
        // A drag keeps the preview alive even when the cursor is off the seek bar.
        if (seeking || Inside(geometry.seek, p))
        {
            if (seeking && (wParam & MK_LBUTTON))
            {
                Seek(0, p.x);
                Render(255);
            }
            ShowPreview(true);
            UpdatePreviewFrame(p.x);
        }
        else
            ShowPreview(false);
        return 0;
    }
    case WM_LBUTTONDOWN:
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        // Just the seek bar reacts to the press; the buttons act on release and are merely drawn
        // pressed here.
        if (Inside(geometry.seek, p))
            Seek(1, p.x);
        Render(255);
        return 0;
    case WM_LBUTTONUP:
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        // Checked first, so letting go over a button after a drag ends the seek and does not
        // trigger that button.
        if (seeking)
            Seek(-1, p.x);
        else if (Inside(geometry.play, p))
            TogglePlay();
        else if (Inside(geometry.stop, p))
            Stop();
        else if (Inside(geometry.repeat, p))
            AppSettings.VideoActionWhenFinished = AppSettings.VideoActionWhenFinished == 0 ? 1 : 0;
        else if (Inside(geometry.frameStep, p) && hasMedium && canFrameStep)
            Driven()->StepFrame();
        else if (Inside(geometry.mute, p) && hasMedium && hasAudio)
        {
            VideoMuted = VideoMuted ? 0 : 1;
            Driven()->SetMute(VideoMuted != 0);
        }
        else if (Inside(geometry.info, p))
            PostMessageW(MainHwnd, WM_COMMAND, kCommandFileInfo, 0);
        else if (Inside(geometry.menu, p))
            ShowAnimationPopupMenu();
        // Shows the new state at once instead of waiting for the next tick, which may not come
        // when no timer runs.
        Render(255);
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse during a drag: the seek ends where it was.
        if (seeking && reinterpret_cast<HWND>(lParam) != window)
            EndSeekDrag();
        return 0;
    case WM_MOUSEHOVER:
        hover = true;
        Render(255);
        return 0;
    case WM_MOUSELEAVE:
        tracking = false;
        Render(255);
        ShowPreview(false);
        return 0;
    case WM_ERASEBKGND:
        return 0;
    default:
        break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}
