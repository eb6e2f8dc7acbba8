// Start-up, graphics objects on DCs and the one place that puts cairo onto a DC's pixels.
#include "platform/gdi/GdiInternal.h"
#include "platform/gdiplus/GdiPlusInternal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
// Counts GDI+ start-ups, ties graphics objects to DCs and runs drawing callbacks through cairo
// onto a DC's bitmap. A graphics object keeps a DC handle, two drawing modes and a world matrix;
// Render looks the DC up again on each call, so it works with the bitmap and clip the DC has at
// that moment. It measures the drawing with one callback, cuts the box to surface and clip, then
// draws with the other, either straight on the pixels or on a copy that is written back. Start-up
// must come before GdipCreateFromHDC, which refuses while the count is zero.
std::atomic<int> gStarted{0};

// Both sides list the elements in the same order, so x' = m11*x + m21*y + dx and y' = m12*x +
// m22*y + dy hold before and after.
cairo_matrix_t ToCairo(const GdiTransform& t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.m11, t.m12, t.m21, t.m22, t.dx, t.dy);
    return m;
}

// The device box clipped to the surface and the DC's clip; false when nothing remains.
bool ClipBox(const double box[4], const GdiSurface& surface, const std::optional<PixmanRegion>& clip, int out[4])
{
    // One spare pixel on each side leaves room for edge rounding and antialiasing: an x range of
    // 2.3 to 5.6 becomes 1 to 7.
    double x0 = std::floor(box[0]) - 1, y0 = std::floor(box[1]) - 1;
    double x1 = std::ceil(box[2]) + 1, y1 = std::ceil(box[3]) + 1;
    x0 = std::max(x0, 0.0);
    y0 = std::max(y0, 0.0);
    x1 = std::min(x1, double(surface.width));
    y1 = std::min(y1, double(surface.height));
    if (clip)
    {
        // Only the region's bounding box is used here; its exact shape is cut by ApplyClip.
        const pixman_box32_t* e = pixman_region32_extents(const_cast<pixman_region32_t*>(clip->get()));
        x0 = std::max(x0, double(e->x1));
        y0 = std::max(y0, double(e->y1));
        x1 = std::min(x1, double(e->x2));
        y1 = std::min(y1, double(e->y2));
    }
    // Limits are still doubles at this point, so a huge box is cut to the surface before the int
    // casts below could overflow.
    if (!(x1 > x0 && y1 > y0))
        return false;
    out[0] = int(x0);
    out[1] = int(y0);
    out[2] = int(x1);
    out[3] = int(y1);
    return true;
}

// Must run while the context still has its identity matrix, because the boxes are in device
// pixels. No clip leaves the context open, whereas a region without boxes would shut out all
// drawing.
void ApplyClip(cairo_t* cr, const std::optional<PixmanRegion>& clip)
{
    if (!clip)
        return;
    int count = 0;
    const pixman_box32_t* boxes = clip->Boxes(count);
    cairo_new_path(cr);
    for (int i = 0; i < count; ++i)
        cairo_rectangle(cr, boxes[i].x1, boxes[i].y1, boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1);
    cairo_clip(cr);
}
} // namespace

bool GdiplusIsStarted()
{
    return gStarted.load() > 0;
}

bool IsFiniteValue(double v)
{
    return std::isfinite(v);
}

// The token is the count after this start, so the first call gives 1 and a second gives 2, and it
// is never the zero that GdiplusShutdown ignores. Failed checks leave the count and both outputs
// untouched.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output)
{
    if (!token || !input)
        return InvalidParameter;
    if (input->GdiplusVersion < 1 || input->GdiplusVersion > 3)
        return UnsupportedGdiplusVersion;
    if (input->SuppressBackgroundThread && !output)
        return InvalidParameter;
    if (output)
        *output = GdiplusStartupOutput{};
    *token = static_cast<ULONG_PTR>(++gStarted);
    return Ok;
}

// The token's value is not matched to a particular start; a nonzero one takes one off the count,
// so GDI+ stays started until shutdowns balance the starts.
void GdiplusShutdown(ULONG_PTR token)
{
    if (token != 0 && gStarted.load() > 0)
        --gStarted;
}

GpStatus GdipCreateFromHDC(HDC hdc, GpGraphics** graphics)
{
    // The start-up check comes before the argument checks, so a null output pointer is also
    // answered with GdiplusNotInitialized while nothing is started.
    if (!GdiplusIsStarted())
        return GdiplusNotInitialized;
    if (!graphics)
        return InvalidParameter;
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return OutOfMemory; // what GDI+ answers for a handle that is no DC
    *graphics = new GpGraphics;
    (*graphics)->hdc = hdc;
    return Ok;
}

GpStatus GdipDeleteGraphics(GpGraphics* graphics)
{
    if (!graphics)
        return InvalidParameter;
    delete graphics;
    return Ok;
}

GpStatus GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode)
{
    if (!graphics || mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias)
        return InvalidParameter;
    // Stored as given; Render turns only AntiAlias and HighQuality into grey antialiasing and
    // draws hard edges for the other modes.
    graphics->smoothing = mode;
    return Ok;
}

GpStatus GdipGetSmoothingMode(GpGraphics* graphics, SmoothingMode* mode)
{
    if (!graphics || !mode)
        return InvalidParameter;
    *mode = graphics->smoothing;
    return Ok;
}

GpStatus GdipSetTextRenderingHint(GpGraphics* graphics, TextRenderingHint hint)
{
    if (!graphics || hint < TextRenderingHintSystemDefault || hint > TextRenderingHintClearTypeGridFit)
        return InvalidParameter;
    graphics->textHint = hint;
    return Ok;
}

GpStatus GdipGetTextRenderingHint(GpGraphics* graphics, TextRenderingHint* hint)
{
    if (!graphics || !hint)
        return InvalidParameter;
    *hint = graphics->textHint;
    return Ok;
}

GpStatus GdipSetWorldTransform(GpGraphics* graphics, GpMatrix* matrix)
{
    if (!graphics || !matrix)
        return InvalidParameter;
    const cairo_matrix_t& m = matrix->m;
    // Only non-finite elements are refused here. A singular matrix, such as a scale by 0, is
    // accepted and makes Render answer InvalidParameter later.
    for (double v : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0})
        if (!std::isfinite(v))
            return InvalidParameter;
    // The elements are copied, so the caller may change or delete the matrix afterwards without
    // affecting this graphics object.
    graphics->world = m;
    return Ok;
}

GpStatus GdipGetWorldTransform(GpGraphics* graphics, GpMatrix* matrix)
{
    if (!graphics || !matrix)
        return InvalidParameter;
    matrix->m = graphics->world;
    return Ok;
}

GpStatus GdipResetWorldTransform(GpGraphics* graphics)
{
    if (!graphics)
        return InvalidParameter;
    cairo_matrix_init_identity(&graphics->world);
    return Ok;
}

GpStatus GpGraphics::Render(const std::function<bool(cairo_t*, double box[4])>& bounds,
                            const std::function<void(cairo_t*)>& draw)
{
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return Win32Error;
    // The shared pointer keeps the bitmap and its pixels alive until drawing ends.
    std::shared_ptr<GdiBitmap> bitmap = DcSurfaceBitmap(*dc);
    if (!bitmap || !bitmap->drawable || !bitmap->surface.bits)
        return Ok; // nothing to draw on, as on a DC that selects no bitmap
    const GdiSurface& surface = bitmap->surface;
    if (surface.bitCount != 24 && surface.bitCount != 32)
        return NotImplemented;

    // GDI+ puts pixel centres at integer coordinates, cairo at half-integers.
    cairo_matrix_t device = ToCairo(SurfaceTransform(*dc));
    cairo_matrix_t half;
    cairo_matrix_init_translate(&half, 0.5, 0.5);
    // Multiplied last, so the half-pixel shift is in device pixels whatever the scale: a point
    // that maps to (3, 2) lands on (3.5, 2.5), the centre of that cairo pixel.
    cairo_matrix_multiply(&device, &device, &half);
    cairo_matrix_t full;
    cairo_matrix_multiply(&full, &world, &device);
    // Inverting overwrites its argument, hence the copy. A matrix without an inverse would put the
    // cairo context into an error state when set.
    cairo_matrix_t probe = full;
    if (cairo_matrix_invert(&probe) != CAIRO_STATUS_SUCCESS)
        return InvalidParameter;

    std::optional<PixmanRegion> clip = DcDeviceClip(*dc, surface);
    if (clip && clip->IsEmpty())
        return Ok;

    cairo_antialias_t antialias = smoothing == SmoothingModeAntiAlias || smoothing == SmoothingModeHighQuality
                                      ? CAIRO_ANTIALIAS_GRAY
                                      : CAIRO_ANTIALIAS_NONE;

    // The device box of the drawing, from a context with the same transform on no pixels.
    double box[4] = {0, 0, 0, 0};
    {
        // One pixel-less surface per thread serves every measurement.
        struct Measuring
        {
            // The 1x1 size does not cut the measurement, because cairo's path extents ignore
            // surface size and clip. The surface is freed when its thread ends.
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
            ~Measuring() { cairo_surface_destroy(surface); }
        };
        thread_local Measuring measuring;
        cairo_t* cr = cairo_create(measuring.surface);
        cairo_set_matrix(cr, &full);
        bool any = bounds(cr, box);
        // Read before the context is destroyed, and judged before the callback's result, so a
        // cairo failure is not mistaken for an empty drawing.
        cairo_status_t status = cairo_status(cr);
        cairo_destroy(cr);
        if (status == CAIRO_STATUS_NO_MEMORY)
            return OutOfMemory;
        if (status != CAIRO_STATUS_SUCCESS)
            return GenericError;
        if (!any)
            return Ok;
    }
    for (double v : box)
        if (!std::isfinite(v))
            return ValueOverflow;
    int area[4];
    if (!ClipBox(box, surface, clip, area))
        return Ok;

    // Shared by both drawing routes. The clips are set in device pixels under the identity matrix,
    // and only then does the full transform go on for the callback. cairo keeps the first error in
    // the context, so one status check after drawing covers all the steps.
    auto run = [&](cairo_surface_t* target) -> GpStatus {
        cairo_t* cr = cairo_create(target);
        ApplyClip(cr, clip);
        cairo_rectangle(cr, area[0], area[1], area[2] - area[0], area[3] - area[1]);
        cairo_clip(cr);
        cairo_set_antialias(cr, antialias);
        cairo_set_matrix(cr, &full);
        draw(cr);
        cairo_status_t status = cairo_status(cr);
        cairo_destroy(cr);
        if (status == CAIRO_STATUS_NO_MEMORY)
            return OutOfMemory;
        return status == CAIRO_STATUS_SUCCESS ? Ok : GenericError;
    };

    // A 32-bit top-down DIB is cairo's own RGB24 layout: draw on it in place.
    if (surface.bitCount == 32 && surface.topDown && surface.firstRow == 0 &&
        surface.stride == cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, surface.width))
    {
        cairo_surface_t* target = cairo_image_surface_create_for_data(surface.bits, CAIRO_FORMAT_RGB24, surface.width,
                                                                      surface.height, int(surface.stride));
        // Drawing goes straight to the bitmap here, so pixels painted before a failure remain,
        // unlike on the scratch route.
        GpStatus status = run(target);
        cairo_surface_flush(target);
        cairo_surface_destroy(target);
        return status;
    }

    // Bottom-up and 24-bit pixels go through a scratch surface over the touched box.
    int w = area[2] - area[0], h = area[3] - area[1];
    // The scratch starts as a copy of the present pixels, so that translucent colours and
    // antialiased edges blend with what is already there.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(scratch) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(scratch);
        return OutOfMemory;
    }
    BYTE* data = cairo_image_surface_get_data(scratch);
    int stride = cairo_image_surface_get_stride(scratch);
    for (int y = 0; y < h; ++y)
    {
        const BYTE* src = surface.Row(area[1] + y);
        auto* dst = reinterpret_cast<uint32_t*>(data + ptrdiff_t(y) * stride);
        if (surface.bitCount == 32)
            std::memcpy(dst, src + ptrdiff_t(area[0]) * 4, size_t(w) * 4);
        else
            for (int x = 0; x < w; ++x)
            {
                const BYTE* p = src + ptrdiff_t(area[0] + x) * 3;
                // Bytes are stored blue, green, red: 0x10, 0x20, 0x30 become 0xFF302010.
                dst[x] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | 0xFF000000u;
            }
    }
    // The pixels were written behind cairo's back, so it has to be told before it draws on them.
    cairo_surface_mark_dirty(scratch);
    // Lets run use the same device coordinates as the direct route: with a box starting at (40,
    // 25), device pixel (42, 25) falls on scratch pixel (2, 0).
    cairo_surface_set_device_offset(scratch, -area[0], -area[1]);
    GpStatus status = run(scratch);
    // Finishes pending cairo drawing before the memory is read directly.
    cairo_surface_flush(scratch);
    // A failed drawing is dropped whole and leaves the bitmap as it was. On success the full box
    // is written back; pixels in it that lie outside the clip return with the values they were
    // loaded with.
    if (status == Ok)
        for (int y = 0; y < h; ++y)
        {
            BYTE* dst = surface.Row(area[1] + y);
            const auto* src = reinterpret_cast<const uint32_t*>(data + ptrdiff_t(y) * stride);
            if (surface.bitCount == 32)
                std::memcpy(dst + ptrdiff_t(area[0]) * 4, src, size_t(w) * 4);
            else
                for (int x = 0; x < w; ++x)
                {
                    BYTE* p = dst + ptrdiff_t(area[0] + x) * 3;
                    p[0] = BYTE(src[x]);
                    p[1] = BYTE(src[x] >> 8);
                    p[2] = BYTE(src[x] >> 16);
                }
        }
    cairo_surface_destroy(scratch);
    return status;
}

// Matrices.

GpStatus GdipCreateMatrix(GpMatrix** matrix)
{
    if (!matrix)
        return InvalidParameter;
    *matrix = new GpMatrix;
    return Ok;
}

// Elements are taken without a finiteness check; GdipSetWorldTransform makes that check when the
// matrix is put to use.
GpStatus GdipCreateMatrix2(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy, GpMatrix** matrix)
{
    if (!matrix)
        return InvalidParameter;
    *matrix = new GpMatrix;
    cairo_matrix_init(&(*matrix)->m, m11, m12, m21, m22, dx, dy);
    return Ok;
}

GpStatus GdipDeleteMatrix(GpMatrix* matrix)
{
    if (!matrix)
        return InvalidParameter;
    delete matrix;
    return Ok;
}

namespace
{
// cairo_matrix_multiply(r, a, b) applies a first, then b; prepending a step applies it first.
GpStatus Combine(GpMatrix* matrix, const cairo_matrix_t& step, GpMatrixOrder order)
{
    // Example with a matrix that moves x by 10 and a step that scales by 2: prepending takes x = 5
    // to 10 and then 20, appending takes it to 15 and then 30. cairo allows the result to be one
    // of the operands.
    if (order == MatrixOrderPrepend)
        cairo_matrix_multiply(&matrix->m, &step, &matrix->m);
    else if (order == MatrixOrderAppend)
        cairo_matrix_multiply(&matrix->m, &matrix->m, &step);
    else
        return InvalidParameter;
    return Ok;
}
} // namespace

GpStatus GdipTranslateMatrix(GpMatrix* matrix, REAL dx, REAL dy, GpMatrixOrder order)
{
    if (!matrix || !std::isfinite(dx) || !std::isfinite(dy))
        return InvalidParameter;
    cairo_matrix_t step;
    cairo_matrix_init_translate(&step, dx, dy);
    return Combine(matrix, step, order);
}

GpStatus GdipRotateMatrix(GpMatrix* matrix, REAL angle, GpMatrixOrder order)
{
    if (!matrix || !std::isfinite(angle))
        return InvalidParameter;
    cairo_matrix_t step;
    // Degrees become radians. A positive angle turns the x axis towards the y axis, which is
    // clockwise where y points down: 90 takes (1, 0) to (0, 1).
    cairo_matrix_init_rotate(&step, double(angle) * M_PI / 180.0);
    return Combine(matrix, step, order);
}

GpStatus GdipScaleMatrix(GpMatrix* matrix, REAL sx, REAL sy, GpMatrixOrder order)
{
    if (!matrix || !std::isfinite(sx) || !std::isfinite(sy))
        return InvalidParameter;
    cairo_matrix_t step;
    cairo_matrix_init_scale(&step, sx, sy);
    return Combine(matrix, step, order);
}

// The array must have room for six values, written in the order GdipCreateMatrix2 takes them and
// narrowed from double to REAL.
GpStatus GdipGetMatrixElements(const GpMatrix* matrix, REAL* e)
{
    if (!matrix || !e)
        return InvalidParameter;
    const cairo_matrix_t& m = matrix->m;
    e[0] = REAL(m.xx);
    e[1] = REAL(m.yx);
    e[2] = REAL(m.xy);
    e[3] = REAL(m.yy);
    e[4] = REAL(m.x0);
    e[5] = REAL(m.y0);
    return Ok;
}
