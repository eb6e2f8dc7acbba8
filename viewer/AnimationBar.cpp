// The animation bar's least form.
#include "viewer/AnimationBar.h"

AnimationBar::AnimationBar() = default;

AnimationBar::~AnimationBar() { Close(); }

void AnimationBar::Init(int formatId, int frames, HWND ownerWindow, UINT_PTR timerId, bool loops, bool fixed)
{
    Close();
    format = formatId;
    frameCount = frames;
    owner = ownerWindow;
    timer = timerId;
    loop = loops;
    fixedDelayFlag = fixed;
    currentFrame = 0;
    active = true;
    playing = false;
    fixedDelay = 1000;
}

void AnimationBar::CreateControls()
{
    if (active)
        controlsCreated = true;
}

void AnimationBar::Play()
{
    if (active)
        playing = true;
}

void AnimationBar::Pause() { playing = false; }

void AnimationBar::Stop()
{
    playing = false;
    currentFrame = 0;
}

void AnimationBar::NextFrame()
{
    if (!active || frameCount <= 0)
        return;
    if (currentFrame + 1 < frameCount)
        ++currentFrame;
    else if (loop)
        currentFrame = 0;
}

void AnimationBar::PreviousFrame()
{
    if (!active || frameCount <= 0)
        return;
    if (currentFrame > 0)
        --currentFrame;
    else if (loop)
        currentFrame = frameCount - 1;
}

void AnimationBar::ShowFrame() {}
void AnimationBar::DrawPlayButton() {}

void AnimationBar::Close()
{
    if (!active)
        return;
    if (owner && timer)
        KillTimer(owner, timer);
    format = 5;
    frameCount = 0;
    currentFrame = 0;
    total = 0;
    fixedDelay = 1000;
    active = false;
    playing = false;
    loop = false;
    fixedDelayFlag = true;
    controlsCreated = false;
    owner = nullptr;
    timer = 0;
}

void AnimationBar::ReserveSpace(bool) {}
void AnimationBar::Layout() {}
void AnimationBar::DrawItem(DRAWITEMSTRUCT*) {}
void AnimationBar::OnFrameTimer() {}
void AnimationBar::TrackMouse() {}
bool AnimationBar::OnButton(HWND) { return false; }
