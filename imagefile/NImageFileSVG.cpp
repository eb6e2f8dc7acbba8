/*
 * Renders an SVG document through librsvg and cairo into an uncompressed picture. Both load entry
 * points parse their input into a handle, which unreferences itself on every return, and pass it
 * to one shared render step that picks a pixel size, draws on a cairo surface and copies the
 * pixels out. The result goes to the caller's target or, without one, into the object's own image.
 * The recorded original size is taken from that picture, so it must be read after rendering has
 * succeeded.
 */
#include "imagefile/NImageFileSVG.h"

#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/Utf.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>
#include <sys/stat.h>

namespace
{
// Default render widths, not upper limits: a wider document is rendered at its own width.
constexpr int kFullWidth = 3840;
constexpr int kThumbnailWidth = 500;
// The largest side of a cairo image surface.
constexpr double kMaxSurfaceSide = 32767;

struct Unref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Handle = std::unique_ptr<RsvgHandle, Unref>;

// The document's own size in pixels: its width and height, else its viewBox; false when it has
// neither or they are empty.
bool IntrinsicSize(RsvgHandle* handle, double& width, double& height)
{
    // Fails for example when the size is given in percentages; the viewBox then supplies the
    // proportions.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height))
    {
        gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
        RsvgLength lengthWidth, lengthHeight;
        RsvgRectangle viewBox;
        rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &lengthWidth, &hasHeight, &lengthHeight,
                                             &hasViewBox, &viewBox);
        if (!hasViewBox)
            return false;
        width = viewBox.width;
        height = viewBox.height;
    }
    // Render divides by the width, so zero, negative, infinite and NaN sizes must all stop here.
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

// Cairo's premultiplied top-down rows as the picture's straight-alpha bottom-up ones; blue,
// green, red, alpha in memory on both sides.
void CopyUnpremultiplied(const BYTE* data, int stride, NImage& image)
{
    // 16.16 fixed-point values of 255 / alpha, which spare a division per channel. For alpha 128
    // the factor is 130560, so a stored 64 becomes (64 * 130560 + 32768) >> 16 = 128. The largest
    // product, 255 * factor[1] plus the rounding half, still fits in 32 bits; the clamp catches a
    // colour above its alpha.
    uint32_t factor[256];
    factor[0] = 0;
    for (uint32_t a = 1; a < 256; ++a)
        factor[a] = (255u * 65536u + a / 2) / a;
    for (int y = 0; y < image.height; ++y)
    {
        const BYTE* s = data + static_cast<ptrdiff_t>(y) * stride;
        BYTE* p = image.Row(image.height - 1 - y);
        for (int x = 0; x < image.width; ++x, p += 4, s += 4)
        {
            const uint32_t a = s[3];
            // Opaque pixels are the same in both forms, and fully transparent ones have no colour
            // to recover.
            if (a == 255 || a == 0)
            {
                std::memcpy(p, s, 4);
                continue;
            }
            const uint32_t f = factor[a];
            p[0] = static_cast<BYTE>(std::min<uint32_t>(255, (s[0] * f + 32768) >> 16));
            p[1] = static_cast<BYTE>(std::min<uint32_t>(255, (s[1] * f + 32768) >> 16));
            p[2] = static_cast<BYTE>(std::min<uint32_t>(255, (s[2] * f + 32768) >> 16));
            p[3] = static_cast<BYTE>(a);
        }
    }
}

NImageFileResult Render(RsvgHandle* handle, bool thumbnail, NImage& out)
{
    // Must come before the size query, because physical units are converted with it: 1in becomes
    // 96 pixels.
    rsvg_handle_set_dpi(handle, 96.0);
    double width = 0, height = 0;
    if (!IntrinsicSize(handle, width, height))
        return kImageFileImageDecodeFailed;
    const double aspect = height / width;
    double renderWidth = thumbnail ? kThumbnailWidth : kFullWidth;
    if (std::trunc(width) > renderWidth)
        renderWidth = std::trunc(width);
    // A 100 x 50 document gives 3840 x 1920, or 500 x 250 as a thumbnail. A very flat one can
    // truncate to height 0, which is refused below.
    const double renderHeight = std::trunc(renderWidth * aspect);
    if (renderHeight < 1)
        return kImageFileImageDecodeFailed;
    // A document may claim any size: the picture limits and cairo's decide what is rendered.
    if (renderWidth > kMaxSurfaceSide || renderHeight > kMaxSurfaceSide ||
        !FitsDecodeLimits(static_cast<int64_t>(renderWidth), static_cast<int64_t>(renderHeight), 32))
        return kImageFileFormatSubfeatureNotSupported;
    // The limits above keep both sides within 1 to 32767, so the casts cannot overflow.
    const int w = static_cast<int>(renderWidth), h = static_cast<int>(renderHeight);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        // Cairo returns an error surface rather than null, so it is destroyed like any other.
        cairo_surface_destroy(surface);
        return kImageFileImageDecodeFailed;
    }
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport = {0, 0, static_cast<double>(w), static_cast<double>(h)};
    GError* error = nullptr;
    const bool rendered = rsvg_handle_render_document(handle, cr, &viewport, &error) &&
                          cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    if (error)
        g_error_free(error);
    cairo_destroy(cr);
    // Cairo requires a flush before the pixel memory is read directly.
    cairo_surface_flush(surface);
    NImageFileResult result = kImageFileNoError;
    if (!rendered)
        result = kImageFileImageDecodeFailed;
    else if (!out.Create(w, h, 32, 0))
        result = kImageFileImageCreationFailed;
    else
        CopyUnpremultiplied(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface), out);
    // The surface owns the pixels, so it has to outlive the copy.
    cairo_surface_destroy(surface);
    if (result == kImageFileNoError && !out.HasAlpha())
        out.ConvertBitDepth(24, 0);
    return result;
}
} // namespace

NImageFileType NImageFileSVG::GetFileType() const
{
    return kFileTypeSVG;
}

NImageFileResult NImageFileSVG::Load(const WCHAR* path, bool thumbnail, bool, NImage* target)
{
    fileName = path ? path : u"";
    if (!path || !*path)
        return kImageFileFormatInitialization;
    const std::string name = Utf16ToUtf8(U16View(path));
    // A path, never a URI: the file is the base against which references are resolved.
    GFile* file = g_file_new_for_path(name.c_str());
    GError* error = nullptr;
    Handle handle(rsvg_handle_new_from_gfile_sync(file, RSVG_HANDLE_FLAGS_NONE, nullptr, &error));
    g_object_unref(file);
    if (error)
        g_error_free(error);
    if (!handle)
        return kImageFileFormatInitialization;
    NImage& out = target ? *target : image;
    const NImageFileResult result = Render(handle.get(), thumbnail, out);
    struct stat info;
    // Set even when rendering failed; 0 if the file cannot be queried.
    bytesRead = ::stat(name.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    if (result == kImageFileNoError)
    {
        // The rendered size, not the document's: 3840 x 1920 for a 100 x 50 drawing.
        originalWidth = out.width;
        originalHeight = out.height;
    }
    return result;
}

NImageFileResult NImageFileSVG::LoadFromMemory(const BYTE* data, size_t size, bool thumbnail, NImage* target)
{
    if (!data || size == 0)
        return kImageFileFormatInitialization;
    GError* error = nullptr;
    // No base file is set here, so relative references have nothing to resolve against, unlike in
    // Load.
    Handle handle(rsvg_handle_new_from_data(data, size, &error));
    if (error)
        g_error_free(error);
    if (!handle)
        return kImageFileFormatInitialization;
    NImage& out = target ? *target : image;
    bytesRead = size;
    const NImageFileResult result = Render(handle.get(), thumbnail, out);
    if (result == kImageFileNoError)
    {
        originalWidth = out.width;
        originalHeight = out.height;
    }
    return result;
}
