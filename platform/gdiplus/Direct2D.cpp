// Direct2D's DC render target on pixman: a 32-bit top-down DIB of the bound rectangle in a
// memory DC of our own, filled from the bound DC at BeginDraw and copied back at EndDraw, so
// that the DC's clip, origin and depth are honoured by GDI itself.
#include "platform/gdiplus/Direct2D.h"
#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiObjects.h"

#include <pixman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr UINT kMaximumBitmapSize = 16384;

// Reference counting shared by the classes below. An object starts with one reference, which
// belongs to whoever created it, and the last Release deletes it; the virtual destructor of the
// interface makes that delete run the derived class's cleanup.
template <typename Interface>
class Counted : public Interface
{
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The decremented value is kept in a local because after the decrement another thread may
        // release the last reference, and refs_ must not be read again.
        ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }

private:
    std::atomic<ULONG> refs_{1};
};

// Pixels live in the vector and the pixman image only points into it, so the vector must not be
// resized while the image exists. The destructor body drops the image before the members, and with
// them the pixels, are destroyed.
class Bitmap final : public Counted<ID2D1Bitmap>
{
public:
    Bitmap(UINT w, UINT h) : width(w), height(h), pixels(size_t(w) * h, 0)
    {
        // The stride is in bytes, and the image stays null if pixman fails, which CreateBitmap
        // checks before it hands the bitmap out.
        image = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(w), int(h), pixels.data(), int(w * 4));
    }
    ~Bitmap() override
    {
        if (image)
            pixman_image_unref(image);
    }
    D2D1_SIZE_U GetPixelSize() const override { return D2D1_SIZE_U{width, height}; }
    HRESULT CopyFromMemory(const D2D1_RECT_U* rect, const void* data, UINT pitch) override
    {
        if (!data)
            return E_INVALIDARG;
        D2D1_RECT_U r = rect ? *rect : D2D1_RECT_U{0, 0, width, height};
        // The pitch test comes last, when the rectangle is known to lie inside the bitmap, so the
        // subtraction cannot wrap. A rectangle from 2 to 5 needs a pitch of at least 12 bytes.
        if (r.left >= r.right || r.top >= r.bottom || r.right > width || r.bottom > height ||
            pitch < (r.right - r.left) * 4)
            return E_INVALIDARG;
        // The data begins at the rectangle's first pixel, not the bitmap's, so source rows count
        // from r.top while destination rows count from 0.
        for (UINT y = r.top; y < r.bottom; ++y)
            std::memcpy(&pixels[size_t(y) * width + r.left], static_cast<const BYTE*>(data) + size_t(y - r.top) * pitch,
                        size_t(r.right - r.left) * 4);
        return S_OK;
    }

    UINT width, height;
    std::vector<uint32_t> pixels; // premultiplied 0xAARRGGBB, B G R A in memory
    pixman_image_t* image = nullptr;
};

// Draws in frames: BindDC sets the DC and buffer, BeginDraw opens a frame, Clear and DrawBitmap
// change the buffer, and EndDraw closes the frame. The drawing calls return nothing; their first
// failure waits in result_ until EndDraw. The bound DC is borrowed, while the memory DC, the DIB
// and the pixman image over its bits are owned.
class DcRenderTarget final : public Counted<ID2D1DCRenderTarget>
{
public:
    ~DcRenderTarget() override { Unbind(); }

    HRESULT BindDC(HDC dc, const RECT* rect) override
    {
        if (!dc || !rect || rect->right <= rect->left || rect->bottom <= rect->top)
            return E_INVALIDARG;
        int w = rect->right - rect->left, h = rect->bottom - rect->top;
        if (UINT(w) > kMaximumBitmapSize || UINT(h) > kMaximumBitmapSize)
            return D2DERR_MAX_TEXTURE_SIZE_EXCEEDED;
        // The buffer is rebuilt only when the size changes, so binding again at the same size just
        // replaces the DC and the rectangle.
        if (w != width_ || h != height_ || !memory_)
        {
            Unbind();
            BITMAPINFO info = {};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = w;
            // A negative height makes the DIB top-down, so its first row in memory is the top row,
            // as pixman expects.
            info.bmiHeader.biHeight = -h;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            void* bits = nullptr;
            dib_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
            if (!dib_)
                return E_OUTOFMEMORY;
            memory_ = CreateCompatibleDC(nullptr);
            previous_ = SelectObject(memory_, dib_);
            // The x8 format makes pixman treat the target as opaque whatever the top byte of a
            // pixel holds. The image shares the DIB's bits, so GDI and pixman work on the same
            // pixels without a copy.
            target_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, static_cast<uint32_t*>(bits), w * 4);
            width_ = w;
            height_ = h;
        }
        dc_ = dc;
        rect_ = *rect;
        return S_OK;
    }

    void BeginDraw() override
    {
        // A second BeginDraw does not restart the frame: it records the error, and the open frame
        // goes on until EndDraw reports it.
        if (drawing_)
        {
            Fail(D2DERR_WRONG_STATE);
            return;
        }
        // The frame counts as open even if the checks below fail, so that the matching EndDraw
        // returns their error.
        drawing_ = true;
        result_ = S_OK;
        if (!dc_)
        {
            Fail(D2DERR_WRONG_STATE);
            return;
        }
        if (!BitBlt(memory_, 0, 0, width_, height_, dc_, rect_.left, rect_.top, SRCCOPY))
            Fail(D2DERR_RECREATE_TARGET);
    }

    HRESULT EndDraw(ULONG_PTR* tag1, ULONG_PTR* tag2) override
    {
        if (tag1)
            *tag1 = 0;
        if (tag2)
            *tag2 = 0;
        if (!drawing_)
            return D2DERR_WRONG_STATE;
        drawing_ = false;
        // After a failure nothing is copied back, so the DC keeps what it showed before the frame.
        if (result_ == S_OK && !BitBlt(dc_, rect_.left, rect_.top, width_, height_, memory_, 0, 0, SRCCOPY))
            result_ = D2DERR_RECREATE_TARGET;
        return result_;
    }

    // Replaces the whole buffer, ignoring the transform. Colour channels are multiplied by alpha
    // first, since pixman takes premultiplied colours: red 1 at alpha 0.5 becomes 0.5 * 65535,
    // rounded to 32768. A null colour means transparent black, which shows as black on the opaque
    // target.
    void Clear(const D2D1_COLOR_F* color) override
    {
        if (!Ready())
            return;
        D2D1_COLOR_F c = color ? *color : D2D1_COLOR_F{0, 0, 0, 0};
        auto channel = [](float v) { return uint16_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f)); };
        float a = std::clamp(c.a, 0.0f, 1.0f);
        pixman_color_t fill{channel(c.r * a), channel(c.g * a), channel(c.b * a), channel(a)};
        pixman_rectangle16_t all{0, 0, uint16_t(width_), uint16_t(height_)};
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, target_, &fill, 1, &all);
    }

    // A null matrix leaves the current one in place. BeginDraw does not reset the transform, so it
    // carries over from frame to frame.
    void SetTransform(const D2D1_MATRIX_3X2_F* m) override
    {
        if (m)
            transform_ = *m;
    }
    void GetTransform(D2D1_MATRIX_3X2_F* m) const override
    {
        if (m)
            *m = transform_;
    }

    // The caller's pointer stays null until all steps have succeeded, and the caller then owns the
    // single reference. Without data the pixels start as zero.
    HRESULT CreateBitmap(D2D1_SIZE_U size, const void* data, UINT pitch, const D2D1_BITMAP_PROPERTIES* properties,
                         ID2D1Bitmap** bitmap) override
    {
        if (!bitmap || !properties)
            return E_INVALIDARG;
        *bitmap = nullptr;
        if (properties->pixelFormat.format != DXGI_FORMAT_B8G8R8A8_UNORM ||
            (properties->pixelFormat.alphaMode != D2D1_ALPHA_MODE_PREMULTIPLIED &&
             properties->pixelFormat.alphaMode != D2D1_ALPHA_MODE_IGNORE))
            return D2DERR_UNSUPPORTED_PIXEL_FORMAT;
        if (size.width == 0 || size.height == 0)
            return E_INVALIDARG;
        if (size.width > kMaximumBitmapSize || size.height > kMaximumBitmapSize)
            return D2DERR_MAX_TEXTURE_SIZE_EXCEEDED;
        auto* b = new Bitmap(size.width, size.height);
        if (!b->image)
        {
            b->Release();
            return E_OUTOFMEMORY;
        }
        if (data)
        {
            HRESULT hr = b->CopyFromMemory(nullptr, data, pitch);
            if (FAILED(hr))
            {
                b->Release();
                return hr;
            }
        }
        // Alpha is forced to 255 because the blend in DrawBitmap reads it; otherwise pixels with a
        // zero there would not cover the target.
        if (properties->pixelFormat.alphaMode == D2D1_ALPHA_MODE_IGNORE)
            for (uint32_t& p : b->pixels)
                p |= 0xFF000000u;
        *bitmap = b;
        return S_OK;
    }

    // Builds the matrix from source to target pixels, inverts it because pixman asks which source
    // point each target pixel shows, and blends the bitmap over the buffer through a mask that
    // carries the opacity. Upright and turned pictures differ in how their edges are handled.
    void DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F* destination, FLOAT opacity,
                    D2D1_BITMAP_INTERPOLATION_MODE mode, const D2D1_RECT_F* source) override
    {
        if (!Ready())
            return;
        // The cast is valid only for bitmaps of the Bitmap class above, which is what CreateBitmap
        // returns.
        auto* b = static_cast<Bitmap*>(bitmap);
        if (!b)
        {
            Fail(E_INVALIDARG);
            return;
        }
        D2D1_RECT_F src = source ? *source : D2D1_RECT_F{0, 0, FLOAT(b->width), FLOAT(b->height)};
        D2D1_RECT_F dst = destination ? *destination : D2D1_RECT_F{0, 0, FLOAT(b->width), FLOAT(b->height)};
        double sw = src.right - src.left, sh = src.bottom - src.top;
        double dw = dst.right - dst.left, dh = dst.bottom - dst.top;
        // Values that are not finite and empty rectangles draw nothing and record no error. A
        // negative destination size passes, and its negative scale mirrors the picture.
        if (!(std::isfinite(sw) && std::isfinite(sh) && std::isfinite(dw) && std::isfinite(dh) &&
              std::isfinite(opacity)) ||
            sw <= 0 || sh <= 0 || dw == 0 || dh == 0)
            return;
        // Source pixel to target pixel: the source rectangle onto the destination, then the transform.
        const D2D1_MATRIX_3X2_F& t = transform_;
        // A source from 0 to 100 drawn onto 50 to 250 gives a scale of 2 and an offset of 50, so
        // source x 10 lands on 70.
        double ax = dw / sw, ay = dh / sh;
        double bx = dst.left - src.left * ax, by = dst.top - src.top * ay;
        double m11 = ax * t._11, m12 = ax * t._12, m21 = ay * t._21, m22 = ay * t._22;
        double m31 = bx * t._11 + by * t._21 + t._31, m32 = bx * t._12 + by * t._22 + t._32;
        // pixman wants target to source.
        double det = m11 * m22 - m12 * m21;
        // A matrix that flattens the picture to a line or a point has no inverse, and there is
        // nothing to draw.
        if (!std::isfinite(det) || std::abs(det) < 1e-12)
            return;
        double i11 = m22 / det, i12 = -m12 / det, i21 = -m21 / det, i22 = m11 / det;
        double i31 = -(m31 * i11 + m32 * i21), i32 = -(m31 * i12 + m32 * i22);
        pixman_transform_t inverse;
        pixman_transform_init_identity(&inverse);
        // A pixman fixed number has 16 integer bits including the sign, so values are held within
        // its range before conversion.
        auto fixed = [](double v) { return pixman_double_to_fixed(std::clamp(v, -32767.0, 32767.0)); };
        // pixman multiplies column vectors while the matrix here is for row vectors, so the
        // elements go in transposed: i21 sits in the first row.
        inverse.matrix[0][0] = fixed(i11);
        inverse.matrix[0][1] = fixed(i21);
        inverse.matrix[0][2] = fixed(i31);
        inverse.matrix[1][0] = fixed(i12);
        inverse.matrix[1][1] = fixed(i22);
        inverse.matrix[1][2] = fixed(i32);

        // The source rectangle alone is sampled: a view of its pixels.
        int sx = std::clamp(int(std::floor(src.left)), 0, int(b->width) - 1);
        int sy = std::clamp(int(std::floor(src.top)), 0, int(b->height) - 1);
        int sx1 = std::clamp(int(std::ceil(src.right)), sx + 1, int(b->width));
        int sy1 = std::clamp(int(std::ceil(src.bottom)), sy + 1, int(b->height));
        // No pixels are copied: the view starts inside the bitmap's own and keeps the full row
        // stride, so each step down skips the columns outside the view.
        pixman_image_t* view = pixman_image_create_bits(PIXMAN_a8r8g8b8, sx1 - sx, sy1 - sy,
                                                        &b->pixels[size_t(sy) * b->width + sx], int(b->width * 4));
        if (!view)
        {
            Fail(E_OUTOFMEMORY);
            return;
        }
        // The view starts at (sx, sy) of the bitmap: move the inverse by that much.
        inverse.matrix[0][2] -= pixman_int_to_fixed(sx);
        inverse.matrix[1][2] -= pixman_int_to_fixed(sy);
        pixman_image_set_transform(view, &inverse);
        pixman_image_set_filter(view,
                                mode == D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR ? PIXMAN_FILTER_NEAREST
                                                                                         : PIXMAN_FILTER_BILINEAR,
                                nullptr, 0);
        pixman_color_t alpha{0, 0, 0, uint16_t(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 65535.0f))};
        pixman_image_t* mask = pixman_image_create_solid_fill(&alpha);
        if (t._12 == 0 && t._21 == 0)
        {
            // Upright: the destination rectangle alone is drawn, its edge pixels taken from the
            // bitmap's edge rather than blended with the nothing beyond it.
            const double x0 = dst.left * t._11 + t._31, x1 = dst.right * t._11 + t._31;
            const double y0 = dst.top * t._22 + t._32, y1 = dst.bottom * t._22 + t._32;
            // Edges round to the nearest pixel and are held inside the buffer: 10.4 to 20.6
            // becomes 10 to 21, the right edge excluded.
            auto pixel = [](double v, int limit) { return int(std::clamp(std::lround(v), 0L, long(limit))); };
            // A mirrored picture has x0 greater than x1, so the edges are sorted first.
            const int left = pixel(std::min(x0, x1), width_), right = pixel(std::max(x0, x1), width_);
            const int top = pixel(std::min(y0, y1), height_), bottom = pixel(std::max(y0, y1), height_);
            pixman_image_set_repeat(view, PIXMAN_REPEAT_PAD);
            // The source position repeats the target position because the inverse expects target
            // coordinates; zeros there would shift the picture by left and top.
            if (right > left && bottom > top)
                pixman_image_composite32(PIXMAN_OP_OVER, view, mask, target_, left, top, 0, 0, left, top,
                                         right - left, bottom - top);
        }
        else
        {
            pixman_image_set_repeat(view, PIXMAN_REPEAT_NONE);
            // The turned outline is not computed. The whole buffer is composited, and pixels that
            // map outside the view get transparent source and stay as they were.
            pixman_image_composite32(PIXMAN_OP_OVER, view, mask, target_, 0, 0, 0, 0, 0, 0, width_, height_);
        }
        pixman_image_unref(mask);
        pixman_image_unref(view);
    }

    UINT GetMaximumBitmapSize() const override { return kMaximumBitmapSize; }

private:
    // Guards the drawing calls: they need an open frame and a buffer, which is absent if BeginDraw
    // ran without a successful BindDC.
    bool Ready()
    {
        if (!drawing_ || !target_)
        {
            Fail(D2DERR_WRONG_STATE);
            return false;
        }
        return true;
    }
    // Only the first error is kept, so EndDraw reports the cause rather than a failure that
    // followed from it.
    void Fail(HRESULT hr)
    {
        if (result_ == S_OK)
            result_ = hr;
    }
    // The order matters: the pixman image goes first because it points into the DIB's bits, and
    // the DIB is deselected before it is deleted, since GDI does not delete a bitmap still
    // selected into a DC. Cleared fields make a second call harmless.
    void Unbind()
    {
        if (target_)
            pixman_image_unref(target_);
        target_ = nullptr;
        if (memory_)
        {
            SelectObject(memory_, previous_);
            DeleteDC(memory_);
        }
        if (dib_)
            DeleteObject(dib_);
        memory_ = nullptr;
        dib_ = nullptr;
        width_ = height_ = 0;
    }

    HDC dc_ = nullptr;
    RECT rect_ = {};
    HDC memory_ = nullptr;
    HBITMAP dib_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    pixman_image_t* target_ = nullptr;
    int width_ = 0, height_ = 0;
    bool drawing_ = false;
    HRESULT result_ = S_OK;
    D2D1_MATRIX_3X2_F transform_ = {1, 0, 0, 1, 0, 0};
};

// Holds no state beyond its count, and the targets it makes keep no pointer to it, so they may
// outlive it.
class Factory final : public Counted<ID2D1Factory>
{
public:
    HRESULT CreateDCRenderTarget(const D2D1_RENDER_TARGET_PROPERTIES* properties,
                                 ID2D1DCRenderTarget** target) override
    {
        if (!target || !properties)
            return E_INVALIDARG;
        *target = nullptr;
        // Only the pixel format is examined; the target type, resolution, usage and level have no
        // effect, and both accepted alpha modes give the same target.
        if (properties->pixelFormat.format != DXGI_FORMAT_B8G8R8A8_UNORM ||
            (properties->pixelFormat.alphaMode != D2D1_ALPHA_MODE_PREMULTIPLIED &&
             properties->pixelFormat.alphaMode != D2D1_ALPHA_MODE_IGNORE))
            return D2DERR_UNSUPPORTED_PIXEL_FORMAT;
        *target = new DcRenderTarget;
        return S_OK;
    }
};
} // namespace

// Both factory types give the same object. The reference counts are atomic, but a render target
// takes no lock, so its calls must not overlap between threads.
HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE type, ID2D1Factory** factory)
{
    if (!factory)
        return E_POINTER;
    *factory = nullptr;
    if (type != D2D1_FACTORY_TYPE_SINGLE_THREADED && type != D2D1_FACTORY_TYPE_MULTI_THREADED)
        return E_INVALIDARG;
    *factory = new Factory;
    return S_OK;
}
