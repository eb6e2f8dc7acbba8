// The viewer's accelerated drawing and its transitions.
#include "viewer/TransitionRenderer.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/NLogMessage.h"
#include "image/NImage.h"
#include "image/NStopwatch.h"
#include "viewer/ViewerTransitionHost.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr D2D1_MATRIX_3X2_F kIdentity{1, 0, 0, 1, 0, 0};
constexpr D2D1_COLOR_F kAquamarine{0x7F / 255.0f, 1.0f, 0xD4 / 255.0f, 1.0f};
constexpr D2D1_COLOR_F kBlack{0, 0, 0, 1.0f};
// The target and the bitmaps share this format, so colours must already be multiplied by their
// alpha when MakeBitmap copies pixels in. Straight alpha would make half-transparent edges blend
// too bright.
constexpr D2D1_PIXEL_FORMAT kPremultipliedBgra{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};

template <typename T>
void ReleaseInterface(T*& object)
{
    // The pointer is cleared as well as released, so a second call does nothing and the null tests
    // elsewhere tell whether the object exists.
    if (object)
        object->Release();
    object = nullptr;
}

// Released at the end of the scope that made it.
struct OwnedBitmap
{
    ID2D1Bitmap* bitmap = nullptr;
    // Lets PlayTransition return early without leaking. If the second bitmap cannot be made, the
    // first is still released here.
    ~OwnedBitmap() { ReleaseInterface(bitmap); }
};

D2D1_RECT_F RectOf(float x, float y, float width, float height) { return D2D1_RECT_F{x, y, x + width, y + height}; }

// Scaled by scale and turned by degrees, both about the point.
D2D1_MATRIX_3X2_F ScaleRotateAbout(float scale, float degrees, float cx, float cy)
{
    // The point must stay where it is, so the translation is the point minus its image under the
    // turn and scale alone. For scale 1, 90 degrees and the point (10, 20), the image is (-20,
    // 10), so the translation is (30, 10) and brings it back to (10, 20).
    const double radians = degrees * 3.14159265358979323846 / 180.0;
    const float c = static_cast<float>(std::cos(radians)) * scale, s = static_cast<float>(std::sin(radians)) * scale;
    D2D1_MATRIX_3X2_F m{c, s, -s, c, 0, 0};
    m._31 = cx - (cx * m._11 + cy * m._21);
    m._32 = cy - (cx * m._12 + cy * m._22);
    return m;
}

// Black whose alpha runs across the width: up to opaque at the right edge (rising) or the left.
bool MakeShadowPicture(NImage& shadow, int width, int height, bool rising)
{
    if (!shadow.Create(width, height, 32, RGB(0, 0, 0)))
        return false;
    for (int r = 0; r < height; ++r)
    {
        BYTE* row = shadow.Row(r);
        for (int x = 0; x < width; ++x)
        {
            // A width of 1 would divide by zero, so that single column counts as the full end of
            // the ramp. With width 5, column 1 gets 1 * 255 / 4 = 63 when rising and 192 when
            // falling.
            const int a = width > 1 ? x * 255 / (width - 1) : 255;
            row[x * 4 + 3] = static_cast<BYTE>(rising ? a : 255 - a);
        }
    }
    return true;
}

// The frame rates of the zoom in the zoom-and-turn transition, by the picture's pixel count.
void ZoomRates(long long pixels, float& grow, float& shrink)
{
    // Larger pictures zoom in smaller steps per frame. The bounds belong to the lower class:
    // exactly 6,000,000 pixels gets 0.0007 and 0.0006, and exactly 1,000,000 still shrinks by
    // 0.0012.
    if (pixels > 6'000'000)
        grow = shrink = 0.0005f;
    else if (pixels > 3'000'000)
    {
        grow = 0.0007f;
        shrink = 0.0006f;
    }
    else
    {
        grow = 0.0008f;
        shrink = pixels <= 1'000'000 ? 0.0012f : 0.0009f;
    }
}
} // namespace

TransitionRenderer::TransitionRenderer() : host(&SystemViewerTransitionHost()) {}

TransitionRenderer::~TransitionRenderer() { Release(); }

// Null selects the system host again, so RunFrames can use host without a test. The renderer keeps
// only the pointer and does not own it.
void TransitionRenderer::SetHost(ViewerTransitionHost* h) { host = h ? h : &SystemViewerTransitionHost(); }

bool TransitionRenderer::Init()
{
    if (ready)
        return true;
    if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, &factory)) || !factory)
    {
        // Keeps the rule that ready and a non-null factory go together, which EnsureTarget relies
        // on when it uses factory unchecked.
        factory = nullptr;
        return false;
    }
    ready = true;
    return true;
}

bool TransitionRenderer::Release()
{
    if (!ready)
        return false;
    // Objects go before what made them: the bitmap came from the target, and the target from the
    // factory.
    ReleaseInterface(bitmap);
    ReleaseInterface(target);
    ReleaseInterface(factory);
    ready = false;
    return true;
}

bool TransitionRenderer::EnsureTarget()
{
    if (!ready)
        return false;
    // An existing target is kept, so calling this before each drawing is cheap. After
    // ReleaseTarget the same call builds a new one, which is how drawing resumes after a lost
    // device.
    if (target)
        return true;
    const D2D1_RENDER_TARGET_PROPERTIES properties{D2D1_RENDER_TARGET_TYPE_DEFAULT, kPremultipliedBgra, 0, 0, 0, 0};
    if (FAILED(factory->CreateDCRenderTarget(&properties, &target)))
        target = nullptr;
    return target != nullptr;
}

bool TransitionRenderer::ReleaseTarget()
{
    ReleaseInterface(target);
    return true;
}

UINT TransitionRenderer::MaximumBitmapSize() const
{
    // Without a target the limit is 0 and every picture that has a size is refused, so callers run
    // EnsureTarget first. With bitmapLimit 100 and a target limit of 16384 the result is 100; with
    // bitmapLimit 0 it is 16384.
    const UINT own = target ? target->GetMaximumBitmapSize() : 0;
    return bitmapLimit ? std::min(bitmapLimit, own) : own;
}

// Changes the picture in place, and may leave it flipped or converted even when it fails, so
// callers that need their picture pass a copy. The output pointer is overwritten without being
// released and must not hold a bitmap on entry.
bool TransitionRenderer::MakeBitmap(NImage& picture, ID2D1Bitmap** made)
{
    if (!made)
        return false;
    *made = nullptr;
    if (!ready || !picture.valid || !picture.pixels || !EnsureTarget())
        return false;
    const UINT limit = MaximumBitmapSize();
    // The casts also refuse a negative size, which turns into a very large unsigned number.
    if (UINT(picture.width) > limit || UINT(picture.height) > limit)
        return false;
    // The picture's rows run bottom-up; the bitmap's top-down.
    if (!picture.FlipVertical())
        return false;
    // Only a 32-bit picture brings its own alpha to multiply in. Other depths are widened and made
    // fully opaque, where premultiplying would change nothing.
    if (picture.bitCount == 32)
        picture.PremultiplyAlpha();
    else if (!picture.ConvertBitDepth(32, 0) || !picture.FillChannel(4, 255))
        return false;
    const D2D1_BITMAP_PROPERTIES properties{kPremultipliedBgra, 96, 96};
    const D2D1_SIZE_U size{UINT(picture.width), UINT(picture.height)};
    if (FAILED(target->CreateBitmap(size, nullptr, 0, &properties, made)) || !*made)
        return false;
    const D2D1_RECT_U all{0, 0, size.width, size.height};
    if (FAILED((*made)->CopyFromMemory(&all, picture.pixels, picture.stride)))
    {
        // The bitmap exists but has no picture in it, so it is dropped and the caller sees null
        // together with false.
        ReleaseInterface(*made);
        return false;
    }
    return true;
}

bool TransitionRenderer::LoadImage(const NImage& picture)
{
    if (!ready)
        return false;
    // Released before anything can fail, so a failed load leaves no bitmap instead of the previous
    // picture. MakeBitmap also needs the member empty, since it overwrites the pointer.
    ReleaseInterface(bitmap);
    if (!EnsureTarget())
        return false;
    const UINT limit = MaximumBitmapSize();
    // MakeBitmap tests the same limit, but testing here spares the copy of a very large picture
    // and lets the target go too.
    if (UINT(picture.width) > limit || UINT(picture.height) > limit)
    {
        ReleaseTarget();
        return false;
    }
    // MakeBitmap flips and converts what it is given, and the caller's picture is const.
    NImage copy;
    if (!copy.CopyFrom(picture))
        return false;
    return MakeBitmap(copy, &bitmap);
}

bool TransitionRenderer::SetImage(const NImage& picture) { return ready && LoadImage(picture); }

D2D1_BITMAP_INTERPOLATION_MODE TransitionRenderer::SettingInterpolation() const
{
    return AppSettings.Viewer3DHardwareAccelerationSmoothResample != 0 ? D2D1_BITMAP_INTERPOLATION_MODE_LINEAR
                                                                       : D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR;
}

HRESULT TransitionRenderer::SetUpFrame(HWND window, HDC dc)
{
    RECT client{};
    if (!window || !GetClientRect(window, &client))
        return E_INVALIDARG;
    return SetUpFrame(client, dc);
}

// Needs an existing target, so every caller runs EnsureTarget first. On success a BeginDraw is
// open and must be closed with EndDraw; on failure none was begun.
HRESULT TransitionRenderer::SetUpFrame(const RECT& area, HDC dc)
{
    const HRESULT bound = target->BindDC(dc, &area);
    if (FAILED(bound))
        return bound;
    target->BeginDraw();
    // The target keeps its transform from one frame to the next, so each frame starts by clearing
    // it.
    target->SetTransform(&kIdentity);
    return S_OK;
}

bool TransitionRenderer::DrawImage(HWND window, HDC dc, int x, int y, int width, int height, float opacity)
{
    if (!ready || !EnsureTarget())
        return false;
    if (!bitmap)
        return true;
    const HRESULT set = SetUpFrame(window, dc);
    // Binding failed before BeginDraw, so the target can be dropped without an EndDraw.
    if (set == D2DERR_RECREATE_TARGET)
    {
        ReleaseTarget();
        return true;
    }
    if (FAILED(set))
        return false;
    const D2D1_RECT_F destination = RectOf(float(x), float(y), float(width), float(height));
    target->DrawBitmap(bitmap, &destination, opacity, SettingInterpolation(), nullptr);
    // DrawBitmap returns no result; an error in drawing shows up only here.
    const HRESULT ended = target->EndDraw();
    if (ended == D2DERR_RECREATE_TARGET)
    {
        // The next drawing makes a new target.
        ReleaseTarget();
        return true;
    }
    return SUCCEEDED(ended);
}

bool TransitionRenderer::BeginFrame(HWND window, HDC dc)
{
    if (!ready || !EnsureTarget())
        return false;
    const HRESULT set = SetUpFrame(window, dc);
    if (set == D2DERR_RECREATE_TARGET)
    {
        ReleaseTarget();
        // True here comes with no target, so the DrawImageAt and EndFrame calls that follow return
        // false until another BeginFrame makes one.
        return true;
    }
    return SUCCEEDED(set);
}

bool TransitionRenderer::DrawImageAt(float x, float y, float width, float height, float opacity)
{
    // Does not make a target, because a new one would have no open frame to draw into.
    if (!ready || !bitmap || !target)
        return false;
    const D2D1_RECT_F destination = RectOf(x, y, width, height);
    target->DrawBitmap(bitmap, &destination, opacity, SettingInterpolation(), nullptr);
    return true;
}

bool TransitionRenderer::EndFrame()
{
    if (!ready || !target)
        return false;
    const HRESULT ended = target->EndDraw();
    if (ended == D2DERR_RECREATE_TARGET)
        ReleaseTarget();
    return SUCCEEDED(ended);
}

bool TransitionRenderer::PlayTransition(HDC dc, int kind, const NImage& newPicture, const NImage& oldPicture,
                                        bool direction)
{
    if (!ready || !newPicture.valid || !oldPicture.valid || kind < 0 || kind > 5)
        return false;
    NImage newCopy, oldCopy;
    OwnedBitmap newBitmap, oldBitmap;
    // Both pictures must convert before the first frame, for every kind. The bitmaps are separate
    // from the member bitmap, which stays as it was.
    if (!newCopy.CopyFrom(newPicture) || !oldCopy.CopyFrom(oldPicture) || !MakeBitmap(newCopy, &newBitmap.bitmap) ||
        !MakeBitmap(oldCopy, &oldBitmap.bitmap))
    {
        WriteNLogMessage(u"pD2DBitmapDst == null??");
        return false;
    }
    // Reset only once the transition is sure to play, so a refused call leaves the previous count.
    framesShown = 0;
    // The main window's client area; without a main window (a tool drawing frames into a picture)
    // the new picture's.
    transitionArea = RECT{0, 0, newPicture.width, newPicture.height};
    RECT client{};
    // A minimised window has an empty client area, and then the new picture's rectangle is kept.
    if (MainHwnd && GetClientRect(MainHwnd, &client) && !IsRectEmpty(&client))
        transitionArea = client;
    switch (kind)
    {
    case 0:
    case 1:
    case 2:
        CrossFade(dc, kind == 0 ? 7 : kind == 1 ? 30 : 80, newBitmap.bitmap, oldBitmap.bitmap);
        break;
    case 3:
        SlideAway(dc, newBitmap.bitmap, oldBitmap.bitmap, direction);
        break;
    case 4:
        ScaleFade(dc, newBitmap.bitmap, oldBitmap.bitmap);
        break;
    default:
        ZoomRotateFade(dc, oldBitmap.bitmap, direction);
        break;
    }
    return true;
}

// Blocks until progress reaches 1, so advance must get there in the end or the loop never returns.
// Because it blocks, the callers' lambdas can safely capture their locals by reference.
void TransitionRenderer::RunFrames(HDC dc, const std::function<float(float)>& advance,
                                   const std::function<void(float)>& draw)
{
    // Frames are bound over the main window's client area as every other drawing of the viewer.
    NStopwatch watch(*host);
    watch.Start();
    float p = 0;
    for (;;)
    {
        if (watch.frameReady)
        {
            watch.frameReady = 0;
            // Capped at 1, which draw receives as the end state and the loop tests for its exit.
            p = std::min(1.0f, advance(p));
        }
        watch.Update();
        // Waits for the frame's time, except at progress 1, where the last frame is drawn at once.
        if (!watch.IsFrameDue() && p < 1)
            continue;
        if (EnsureTarget())
        {
            const HRESULT set = SetUpFrame(transitionArea, dc);
            if (SUCCEEDED(set))
            {
                draw(p);
                if (target->EndDraw() == D2DERR_RECREATE_TARGET)
                    ReleaseTarget();
            }
            else if (set == D2DERR_RECREATE_TARGET)
                ReleaseTarget();
        }
        // Counted and presented even when nothing could be drawn, so a lost target does not stop
        // the transition from ending.
        ++framesShown;
        host->Present();
        watch.NextFrame();
        // Tested after drawing, so the frame at progress 1 is shown. It also keeps advance from
        // being called with 1, where the logarithms of ScaleFade and ZoomRotateFade have no finite
        // value.
        if (p >= 1)
            break;
    }
}

void TransitionRenderer::CrossFade(HDC dc, int frames, ID2D1Bitmap* newBitmap, ID2D1Bitmap* oldBitmap)
{
    const D2D1_SIZE_U o = oldBitmap->GetPixelSize(), n = newBitmap->GetPixelSize();
    const D2D1_RECT_F oldRect = RectOf(0, 0, float(o.width), float(o.height));
    const D2D1_RECT_F newRect = RectOf(0, 0, float(n.width), float(n.height));
    int shown = 0;
    // Counted in whole frames so that the last is exactly 1, not one step short of it.
    RunFrames(
        dc, [&](float) { return float(++shown) / float(frames); },
        [&](float p)
        {
            target->Clear(&kAquamarine);
            target->DrawBitmap(oldBitmap, &oldRect, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
            target->DrawBitmap(newBitmap, &newRect, p, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
        });
}

void TransitionRenderer::SlideAway(HDC dc, ID2D1Bitmap* newBitmap, ID2D1Bitmap* oldBitmap, bool direction)
{
    const D2D1_SIZE_U o = oldBitmap->GetPixelSize(), n = newBitmap->GetPixelSize();
    NImage shadowPicture;
    OwnedBitmap shadow;
    // The shadow is optional: if it cannot be made, its bitmap stays null and the slide plays
    // without it. Its opaque edge is the one that touches the old picture.
    if (MakeShadowPicture(shadowPicture, int(o.width), int(o.height), direction))
        MakeBitmap(shadowPicture, &shadow.bitmap);
    const float width = float(o.width), height = float(o.height);
    const D2D1_RECT_F newRect = RectOf(0, 0, float(n.width), float(n.height));
    int shown = 0;
    RunFrames(
        dc, [&](float) { return float(++shown) / 30.0f; },
        [&](float p)
        {
            target->Clear(&kAquamarine);
            target->DrawBitmap(newBitmap, &newRect, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
            // Travels twice the width so that the shadow leaves as well. With width 800 moving
            // right, at progress 0.5 the old picture starts at 800 and the shadow covers 0 to 800;
            // at 1 the shadow starts at 800 too.
            const float moved = 2.0f * width * p;
            const D2D1_RECT_F oldRect = RectOf(direction ? moved : -moved, 0, width, height);
            target->DrawBitmap(oldBitmap, &oldRect, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
            if (shadow.bitmap)
            {
                const D2D1_RECT_F shadowRect = RectOf(direction ? moved - width : width - moved, 0, width, height);
                target->DrawBitmap(shadow.bitmap, &shadowRect, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
            }
        });
}

void TransitionRenderer::ScaleFade(HDC dc, ID2D1Bitmap* newBitmap, ID2D1Bitmap* oldBitmap)
{
    auto scaled = [](ID2D1Bitmap* b, float scale)
    {
        const D2D1_SIZE_U s = b->GetPixelSize();
        const float w = float(s.width) * scale, h = float(s.height) * scale;
        // Keeps the bitmap's centre in place: a width of 800 at scale 1.5 becomes 1200 and starts
        // at -200.
        return RectOf((float(s.width) - w) / 2, (float(s.height) - h) / 2, w, h);
    };
    RunFrames(
        dc,
        [](float p)
        {
            // Steps shrink as progress grows: the first is ln(50) / 45, about 0.087, and at 0.98
            // the logarithm is 0. Progress would settle there, so anything above 0.98 jumps to 1.
            const float next = p + float(std::log((1.0 - p) * 50.0) / 45.0);
            return next > 0.98f ? 1.0f : next;
        },
        [&](float p)
        {
            target->Clear(&kBlack);
            // The old picture grows from 1 to 2 times its size while it fades, and the new one
            // shrinks from 2 to 1, ending opaque at its own size.
            const D2D1_RECT_F oldRect = scaled(oldBitmap, 1 + p), newRect = scaled(newBitmap, 2 - p);
            target->DrawBitmap(oldBitmap, &oldRect, 1 - p, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
            target->DrawBitmap(newBitmap, &newRect, p, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
        });
}

// Fades to the member bitmap, not to a bitmap of PlayTransition's new picture; without one the old
// picture fades to black. ZoomLevel and PanOffset are moved frame by frame and keep their last
// values afterwards.
void TransitionRenderer::ZoomRotateFade(HDC dc, ID2D1Bitmap* oldBitmap, bool direction)
{
    const D2D1_SIZE_U o = oldBitmap->GetPixelSize();
    const D2D1_SIZE_U own = bitmap ? bitmap->GetPixelSize() : D2D1_SIZE_U{0, 0};
    float grow = 0, shrink = 0;
    ZoomRates(static_cast<long long>(own.width) * own.height, grow, shrink);
    // The size at the start is kept so the growing or shrinking picture stays centred on it. If w0
    // is 400 and w has become 420, the left edge moves by 200 - 210 = -10.
    const float w0 = float(own.width) * ZoomLevel, h0 = float(own.height) * ZoomLevel;
    const D2D1_RECT_F oldRect = RectOf(0, 0, float(o.width), float(o.height));
    float scale = 1, angle = 0;
    int frame = 0;
    RunFrames(
        dc,
        [](float p)
        {
            // The first step is ln(790) / 790, about 0.008, so this runs far longer than
            // ScaleFade.
            const float next = p + float(std::log((1.0 - p) * 790.0) / 790.0);
            return next > 0.98f ? 1.0f : next;
        },
        [&](float p)
        {
            target->Clear(&kBlack);
            const D2D1_MATRIX_3X2_F turned = ScaleRotateAbout(scale, angle, float(o.width) / 2, float(o.height) / 2);
            target->SetTransform(&turned);
            target->DrawBitmap(oldBitmap, &oldRect, 1 - p, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
            // The turn is for the old picture only; the member bitmap below is placed in plain
            // client coordinates.
            target->SetTransform(&kIdentity);
            // Changed after the old picture is drawn, so its first frame is unscaled and unturned.
            // It grows in both directions; only the turn, the zoom and the pan depend on
            // direction.
            scale += 2 * grow;
            angle += direction ? -0.05f : 0.05f;
            ZoomLevel += direction ? -shrink : grow;
            // Whole pixels on every third frame give a slow drift: 30 drawn frames move the pan by
            // 10.
            if (++frame % 3 == 0)
            {
                const LONG step = direction ? 1 : -1;
                PanOffset.x += step;
                PanOffset.y += step;
            }
            if (bitmap)
            {
                const float w = ZoomLevel * float(own.width), h = ZoomLevel * float(own.height);
                const D2D1_RECT_F ownRect = RectOf(w0 / 2 - w / 2 + float(PanOffset.x) + float(ImagePosition.x),
                                                   h0 / 2 - h / 2 + float(PanOffset.y) + float(ImagePosition.y), w, h);
                target->DrawBitmap(bitmap, &ownRect, p, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
            }
        });
}
