#pragma once
// The viewer's accelerated drawing: one bitmap of the shown picture on a DC render target that is
// bound, frame by frame, to the DC being painted, and the transitions from one picture to another
// played through the same target. UI thread only.
#include "platform/gdiplus/Direct2D.h"
#include "platform/winapi.h"

#include <functional>

class NImage;
class ViewerTransitionHost;

class TransitionRenderer
{
public:
    TransitionRenderer();
    ~TransitionRenderer();
    TransitionRenderer(const TransitionRenderer&) = delete;
    TransitionRenderer& operator=(const TransitionRenderer&) = delete;

    // Set by Init once the factory exists.
    bool IsReady() const { return ready; }
    // Makes the factory; true and ready on success.
    bool Init();
    // When ready: lets go of its bitmap, target and factory, in that order, and is no longer ready;
    // false when it was not ready.
    bool Release();
    // False when not ready; true when a render target exists or could be made.
    bool EnsureTarget();
    bool ReleaseTarget();
    bool HasTarget() const { return target != nullptr; }

    // Replaces the bitmap by a copy of the picture; a picture beyond the target's largest bitmap
    // leaves no bitmap and no target.
    bool LoadImage(const NImage& picture);
    // LoadImage when ready, else false.
    bool SetImage(const NImage& picture);
    // Whether it holds a bitmap of the shown picture.
    bool HasBitmap() const { return bitmap != nullptr; }

    // Draws its bitmap into the rectangle of the DC; true without a bitmap (nothing drawn) and when
    // the target was lost (it is made again at the next call).
    bool DrawImage(HWND window, HDC dc, int x, int y, int width, int height, float opacity);
    // A frame of several drawings on the DC: BeginFrame, DrawImageAt as often as needed, EndFrame.
    bool BeginFrame(HWND window, HDC dc);
    bool DrawImageAt(float x, float y, float width, float height, float opacity);
    bool EndFrame();

    // Plays transition kind 0-5 from the old picture to the new one on the DC over the main window's
    // client area; blocks until its last frame is shown. true when it was played.
    bool PlayTransition(HDC dc, int kind, const NImage& newPicture, const NImage& oldPicture, bool direction);
    // A bitmap of the picture, which is turned top-down, 32-bit and premultiplied on the way.
    bool MakeBitmap(NImage& picture, ID2D1Bitmap** made);

    // The clocks, pause and presentation the transitions use; the viewer's own unless a test gives
    // its own (which must outlive its use).
    void SetHost(ViewerTransitionHost* host);
    // Pictures wider or higher than this are refused even where the target would take them
    // (0: the target's own limit); lets a test try the limit on small pictures.
    void LimitBitmapSizeForTesting(UINT limit) { bitmapLimit = limit; }
    // The frames a transition showed, counted from 1 for each transition.
    int FramesShown() const { return framesShown; }

private:
    // Binds the target to the DC over the window's client area, begins drawing and resets the transform.
    HRESULT SetUpFrame(HWND window, HDC dc);
    HRESULT SetUpFrame(const RECT& area, HDC dc);
    UINT MaximumBitmapSize() const;
    D2D1_BITMAP_INTERPOLATION_MODE SettingInterpolation() const;
    // The frame loop shared by every kind: advance gives the next progress, draw draws one frame.
    void RunFrames(HDC dc, const std::function<float(float)>& advance, const std::function<void(float)>& draw);
    void CrossFade(HDC dc, int frames, ID2D1Bitmap* newBitmap, ID2D1Bitmap* oldBitmap);
    void SlideAway(HDC dc, ID2D1Bitmap* newBitmap, ID2D1Bitmap* oldBitmap, bool direction);
    void ScaleFade(HDC dc, ID2D1Bitmap* newBitmap, ID2D1Bitmap* oldBitmap);
    void ZoomRotateFade(HDC dc, ID2D1Bitmap* oldBitmap, bool direction);

    bool ready = false;
    ID2D1Factory* factory = nullptr;
    ID2D1DCRenderTarget* target = nullptr;
    ID2D1Bitmap* bitmap = nullptr;
    ViewerTransitionHost* host = nullptr;
    UINT bitmapLimit = 0;
    int framesShown = 0;
    RECT transitionArea{};
};
