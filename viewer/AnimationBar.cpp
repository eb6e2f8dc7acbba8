// The player bar of multi-frame pictures.
#include "viewer/AnimationBar.h"

#include "app/AppState.h"
#include "base/NString.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/CommCtrl.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"

#include <algorithm>

namespace
{
// The shortest period a window timer runs with, and the longest delay a GIF frame can state.
constexpr int kShortestDelay = 10;
constexpr int64_t kLongestDelay = 655350;
constexpr UINT_PTR kMouseTimer = 8;

enum ButtonIndex
{
    kPlay = 0,
    kStop = 1,
    kPrevious = 2,
    kNext = 3,
    kMenu = 4
};
// Columns of the skin strip "Player".
constexpr int kColumnPlay = 0, kColumnPause = 1, kColumnStop = 2, kColumnPrevious = 3, kColumnNext = 4, kColumnMenu = 8;

bool IsMultiPageFormat(int format)
{
    return format == kFileTypeANI || format == kFileTypeDCX || format == kFileTypeICO || format == kFileTypeTIF ||
           format == kFileTypePDF;
}

// The formats whose frames each have their own delay.
bool HasFrameDelays(int format)
{
    return format == kFileTypeGIF || format == kFileTypeMNG || format == kFileTypePNG || format == kFileTypeMPO ||
           format == kFileTypeJPS;
}

int PlayerButtonWidth()
{
    NSkin* skin = CurrentSkin();
    return std::max<int>(1, skin ? skin->playerButtonWidth : ScaleByDpi(24));
}
int PlayerButtonHeight()
{
    NSkin* skin = CurrentSkin();
    return std::max<int>(1, skin ? skin->playerButtonHeight : ScaleByDpi(24));
}
} // namespace

int AnimationFrameDelay(int format, uint32_t fileDelay, bool fixedDelay, int fixedMs)
{
    int64_t ms = fixedDelay ? fixedMs : static_cast<int64_t>(fileDelay) * (format == kFileTypeGIF ? 10 : 1);
    return static_cast<int>(std::clamp<int64_t>(ms, kShortestDelay, kLongestDelay));
}

int SeekFrameFromTrackbar(int x, int w, int count)
{
    if (count < 1 || w - 10 < 1)
        return 0;
    const int64_t frame = static_cast<int64_t>(x - 5) * count / (w - 10);
    return static_cast<int>(std::clamp<int64_t>(frame, 0, count - 1));
}

AnimationLayout ComputeAnimationLayout(const AnimationLayoutInputs& in)
{
    AnimationLayout out;
    const int bw = in.buttonWidth;
    const int R = in.reserved;
    const int bh = R == 0 ? 0 : in.buttonHeight;
    const int W = in.clientWidth;
    const int H = in.clientHeight;
    int y = H - R + (R - bh) / 2 - in.statusHeight - in.thumbnailHeight;
    if (in.fullScreen)
    {
        out.panel = RECT{0, H - R, W, H};
        y -= 1;
    }
    else if (in.audioFolder)
        out.panel = RECT{in.margins.left, H - in.statusHeight - R, in.margins.left + W, H - in.statusHeight};
    else
    {
        out.panel = RECT{in.margins.left, H - in.margins.bottom, in.margins.left + W - in.margins.right,
                         H - in.margins.bottom + R};
        y = H - in.margins.bottom + 3;
    }
    const int x0 = out.panel.left;
    const int right = in.margins.right;
    out.buttons[kPlay] = POINT{x0 + 4, y};
    out.buttons[kStop] = POINT{x0 + bw + 6, y};
    const int trackLeft = x0 + 2 * bw + 8;
    const int trackTop = R != 0 ? y - 2 : y;
    out.trackbar = RECT{trackLeft, trackTop, std::max(trackLeft, W - 3 * bw - right - 8), trackTop + in.buttonHeight + 4};
    out.buttons[kPrevious] = POINT{W - 3 * bw - 6 - right, y};
    out.buttons[kNext] = POINT{W - 2 * bw - 4 - right, y};
    out.buttons[kMenu] = POINT{W - bw - 2 - right, y};
    return out;
}

AnimationBar::AnimationBar() = default;

AnimationBar::~AnimationBar() { Close(); }

void AnimationBar::Init(int formatId, int frames, HWND ownerWindow, UINT_PTR timerId, bool loops, bool fixed)
{
    Close();
    format = formatId;
    frameCount = std::max(0, frames);
    owner = ownerWindow;
    timer = timerId;
    loop = loops;
    fixedDelayFlag = fixed;
    currentFrame = 0;
    active = true;
    playing = false;
    fixedDelay = 1000;
}

int AnimationBar::FrameDelay() const
{
    const uint32_t fileDelay =
        !fixedDelayFlag && CurrentImage ? CurrentImage->GetFrameDelay(static_cast<uint32_t>(currentFrame)) : 0;
    return AnimationFrameDelay(format, fileDelay, fixedDelayFlag, fixedDelay);
}

void AnimationBar::StartFrameTimer(int period)
{
    timerPeriod = period;
    if (owner && timer)
        SetTimer(owner, timer, static_cast<UINT>(period), nullptr);
}

void AnimationBar::StopFrameTimer()
{
    if (owner && timer && timerPeriod)
        KillTimer(owner, timer);
    timerPeriod = 0;
}

void AnimationBar::SetTrackbarPosition()
{
    if (trackbar)
        SendMessageW(trackbar, TBM_SETPOS, TRUE, currentFrame);
}

void AnimationBar::CreateControls()
{
    if (!active || controlsCreated)
        return;
    controlsCreated = true;
    const int bh = PlayerButtonHeight();
    marginAdded = bh + 6;
    ImageAreaMargins.bottom += marginAdded;
    reserved = CursorShown ? bh + 6 : 0;
    if (!owner)
        return;
    HINSTANCE instance = InstanceHandle;
    trackbar = CreateWindowExW(0, u"msctls_trackbar32", u"", WS_CHILD | WS_VISIBLE | TBS_FIXEDLENGTH | TBS_AUTOTICKS, 0,
                               0, 10, 10, owner, nullptr, instance, nullptr);
    if (trackbar)
    {
        SendMessageW(trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(0, std::max(0, frameCount - 1)));
        SendMessageW(trackbar, TBM_SETPOS, TRUE, 0);
        SendMessageW(trackbar, TBM_SETTICFREQ, 1, 0);
        SendMessageW(trackbar, TBM_SETTHUMBLENGTH, static_cast<WPARAM>(ScaleByDpi(16)), 0);
        SetWindowLongPtrW(trackbar, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        previousTrackbarProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(trackbar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AnimationBar::TrackbarProc)));
    }
    for (HWND& button : buttons)
        button = CreateWindowExW(0, u"BUTTON", u"-", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 0, 1, 1, owner, nullptr,
                                 instance, nullptr);
    panel = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 0, 1, 1, owner, nullptr,
                            instance, nullptr);
    SetTimer(owner, kMouseTimer, 100, nullptr);
    Layout();
}

void AnimationBar::Play()
{
    if (!active || !CurrentImage || frameCount < 1)
        return;
    StopFrameTimer();
    playing = true;
    if (currentFrame > frameCount - 1)
        currentFrame = frameCount - 1;
    StartFrameTimer(FrameDelay());
}

void AnimationBar::Pause()
{
    if (!playing)
        return;
    playing = false;
    StopFrameTimer();
}

void AnimationBar::Stop()
{
    playing = false;
    currentFrame = 0;
    SetTrackbarPosition();
    StopFrameTimer();
}

bool AnimationBar::NextFrame()
{
    if (!active)
        return false;
    if (currentFrame + 1 >= frameCount)
    {
        if (loop)
            currentFrame = 0;
        else
        {
            currentFrame = std::max(0, frameCount - 1);
            playing = false;
            StopFrameTimer();
            SetTrackbarPosition();
            return false;
        }
    }
    else
        ++currentFrame;
    SetTrackbarPosition();
    return true;
}

bool AnimationBar::PreviousFrame()
{
    if (!active)
        return false;
    if (currentFrame <= 0)
    {
        if (loop)
            currentFrame = std::max(0, frameCount - 1);
        else
        {
            currentFrame = 0;
            playing = false;
            StopFrameTimer();
            SetTrackbarPosition();
            return false;
        }
    }
    else
        --currentFrame;
    SetTrackbarPosition();
    return true;
}

void AnimationBar::LoadCurrentFrame()
{
    CurrentImage->SetPage(static_cast<uint32_t>(currentFrame));
    if (IsMultiPageFormat(format) && CurrentImage->GetFileName())
    {
        // The object decodes the chosen page when it reads its own file again.
        const NString path(CurrentImage->GetFileName());
        CurrentImage->Load(path, false, false, nullptr);
    }
}

void AnimationBar::ShowFrame()
{
    if (!active || !CurrentImage)
        return;
    LoadCurrentFrame();
    if (host)
        host->AfterFrame();
}

void AnimationBar::OnFrameTimer()
{
    if (!playing || !CurrentImage)
        return;
    if (!NextFrame())
        return;
    LoadCurrentFrame();
    if (HasFrameDelays(format))
        StartFrameTimer(FrameDelay());
    if (host)
        host->AfterFrame();
}

void AnimationBar::DrawPlayButton()
{
    if (buttons[0])
        InvalidateRect(buttons[0], nullptr, FALSE);
}

void AnimationBar::Close()
{
    if (!active)
        return;
    playing = false;
    currentFrame = 0;
    SetTrackbarPosition();
    StopFrameTimer();
    if (controlsCreated)
    {
        if (owner)
            KillTimer(owner, kMouseTimer);
        if (trackbar)
        {
            if (previousTrackbarProc)
                SetWindowLongPtrW(trackbar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousTrackbarProc));
            DestroyWindow(trackbar);
        }
        for (HWND button : buttons)
            if (button)
                DestroyWindow(button);
        if (panel)
            DestroyWindow(panel);
        ImageAreaMargins.bottom -= marginAdded;
    }
    format = 5;
    frameCount = 0;
    total = 0;
    fixedDelay = 1000;
    active = false;
    loop = false;
    fixedDelayFlag = true;
    controlsCreated = false;
    owner = nullptr;
    timer = 0;
    timerPeriod = 0;
    reserved = 0;
    marginAdded = 0;
    panel = nullptr;
    std::fill(std::begin(buttons), std::end(buttons), nullptr);
    trackbar = nullptr;
    previousTrackbarProc = nullptr;
}

void AnimationBar::ReserveSpace(bool controlBarsShown)
{
    if (!controlsCreated)
        return;
    reserved = controlBarsShown ? PlayerButtonHeight() + 6 : 0;
    Layout();
}

void AnimationBar::Layout()
{
    if (!controlsCreated || !owner)
        return;
    AnimationLayoutInputs in;
    in.buttonWidth = PlayerButtonWidth();
    in.buttonHeight = PlayerButtonHeight();
    in.reserved = reserved;
    RECT client{};
    GetClientRect(owner, &client);
    in.clientWidth = client.right;
    in.clientHeight = client.bottom;
    in.margins = ImageAreaMargins;
    in.fullScreen = DisplayMode == kDisplayFullScreen;
    if (host)
        host->FillLayoutInputs(in);
    const AnimationLayout layout = ComputeAnimationLayout(in);
    const bool shown = reserved != 0;
    auto place = [&](HWND window, int x, int y, int w, int h)
    {
        if (!window)
            return;
        SetWindowPos(window, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(window, shown ? SW_SHOWNA : SW_HIDE);
    };
    place(panel, layout.panel.left, layout.panel.top, layout.panel.right - layout.panel.left,
          layout.panel.bottom - layout.panel.top);
    for (int i = 0; i < 5; ++i)
        place(buttons[i], layout.buttons[i].x, layout.buttons[i].y, in.buttonWidth, in.buttonHeight);
    place(trackbar, layout.trackbar.left, layout.trackbar.top, layout.trackbar.right - layout.trackbar.left,
          layout.trackbar.bottom - layout.trackbar.top);
    // The controls lie over the panel.
    if (panel)
        SetWindowPos(panel, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void AnimationBar::DrawPlayButton(DRAWITEMSTRUCT* item, int column)
{
    UINT state = item->itemState;
    if (!IsWindowEnabled(item->hwndItem))
        state |= ODS_DISABLED;
    else
    {
        POINT cursor{};
        GetCursorPos(&cursor);
        RECT r{};
        GetWindowRect(item->hwndItem, &r);
        if (PtInRect(&r, cursor))
            state |= ODS_HOTLIGHT;
    }
    if (NSkin* skin = CurrentSkin())
        skin->DrawSkinPlayerButton(column, item->hDC, state);
}

void AnimationBar::DrawItem(DRAWITEMSTRUCT* item)
{
    if (!item)
        return;
    const int columns[5] = {playing ? kColumnPause : kColumnPlay, kColumnStop, kColumnPrevious, kColumnNext,
                            kColumnMenu};
    for (int i = 0; i < 5; ++i)
        if (buttons[i] && item->hwndItem == buttons[i])
            DrawPlayButton(item, columns[i]);
}

void AnimationBar::TrackMouse()
{
    POINT cursor{};
    GetCursorPos(&cursor);
    if (cursor.x == lastCursor.x && cursor.y == lastCursor.y)
        return;
    lastCursor = cursor;
    for (HWND button : buttons)
        if (button)
            InvalidateRect(button, nullptr, FALSE);
}

bool AnimationBar::OnButton(HWND control)
{
    if (!control)
        return false;
    int index = -1;
    for (int i = 0; i < 5; ++i)
        if (buttons[i] == control)
            index = i;
    switch (index)
    {
    case kPlay:
        if (playing)
            Pause();
        else if (active && CurrentImage)
            Play();
        break;
    case kStop:
        Stop();
        ShowFrame();
        break;
    case kPrevious:
        Pause();
        PreviousFrame();
        ShowFrame();
        break;
    case kNext:
        Pause();
        NextFrame();
        ShowFrame();
        break;
    case kMenu:
        if (host)
        {
            RECT r{};
            GetWindowRect(control, &r);
            host->ShowMenu(POINT{r.left, r.top});
        }
        break;
    default: return false;
    }
    for (HWND button : buttons)
        if (button)
            InvalidateRect(button, nullptr, FALSE);
    return true;
}

void AnimationBar::SeekFromTrackbar(int x)
{
    if (!active)
        return;
    RECT client{};
    if (trackbar)
        GetClientRect(trackbar, &client);
    currentFrame = SeekFrameFromTrackbar(x, client.right, frameCount);
    SetTrackbarPosition();
    ShowFrame();
    if (host)
        host->Repaint();
}

LRESULT CALLBACK AnimationBar::TrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* bar = reinterpret_cast<AnimationBar*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    WNDPROC previous = bar ? bar->previousTrackbarProc : nullptr;
    HWND main = bar && bar->owner ? bar->owner : GetParent(window);
    auto passOn = [&]() -> LRESULT
    { return previous ? CallWindowProcW(previous, window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam); };
    const int x = static_cast<short>(LOWORD(lParam));
    switch (message)
    {
    case WM_SETFOCUS:
        SetFocus(main);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        PostMessageW(main, message, wParam, lParam);
        return 0;
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MOUSEWHEEL:
        PostMessageW(main, message, wParam, lParam);
        break;
    case WM_MOUSEMOVE:
        if (wParam & MK_LBUTTON)
        {
            if (bar)
                bar->SeekFromTrackbar(x);
        }
        else
        {
            POINT p{x, static_cast<short>(HIWORD(lParam))};
            MapWindowPoints(window, main, &p, 1);
            PostMessageW(main, message, wParam, MAKELPARAM(p.x, p.y));
        }
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        break;
    case WM_LBUTTONDOWN:
        if (bar)
        {
            bar->Pause();
            bar->SeekFromTrackbar(x);
        }
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        break;
    case WM_LBUTTONUP:
        if (bar)
            bar->SeekFromTrackbar(x);
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        break;
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    default:
        break;
    }
    return passOn();
}
