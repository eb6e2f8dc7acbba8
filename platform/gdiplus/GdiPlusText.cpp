// Font families, fonts, string formats, and text laid out by pango: drawn, measured and added to paths.
#include "platform/gdi/GdiFontCatalog.h"
#include "platform/gdiplus/GdiPlusInternal.h"
#include "platform/kernel/Utf.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

namespace
{
// A negative length means the text ends at its zero terminator; any other length is taken as
// given, zeros inside included. The view owns nothing, so the caller's buffer must outlive every
// use of it.
std::u16string_view TextOf(const WCHAR* text, INT length)
{
    if (length < 0)
        return std::u16string_view(text);
    return std::u16string_view(text, size_t(length));
}

// Layout converts the width and height to int, and NaN or infinity has no int value, so the
// callers reject such rectangles first.
bool FiniteRect(const GpRectF& r)
{
    return std::isfinite(r.X) && std::isfinite(r.Y) && std::isfinite(r.Width) && std::isfinite(r.Height);
}

// Holds one reference to each object and drops it on destruction. The null defaults let it be
// destroyed at any stage of Layout. A copy would release the same references twice, which is why
// Laid is filled through a reference.
struct PangoObjects
{
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;
    ~PangoObjects()
    {
        if (layout)
            g_object_unref(layout);
        if (context)
            g_object_unref(context);
    }
};

// A laid-out text and where it lies relative to the layout rectangle.
struct Laid
{
    PangoObjects objects;
    double x = 0, y = 0;          // of the layout's top-left corner
    double width = 0, height = 0; // of its logical box
    double left = 0;              // the logical box's left within the layout
    // Set when both sides of the rectangle are positive and no-clip is not asked. Drawing then
    // clips to the rectangle and measuring cuts its result to it.
    bool clip = false;
    // With a positive rectangle height, limited to the lines that fit.
    int lines = 0;
    int fitted = 0; // UTF-16 units of the lines that fit
};

// Lays the text out as GDI+ does for a layout rectangle: wrapped at words within its width
// unless no-wrap is asked, aligned and line-aligned within it, trimmed with an ellipsis when the
// format says so. A rectangle of width or height 0 leaves that direction unbounded, and the
// alignment is then about its corner.
void Layout(Laid& out, std::u16string_view text, const std::string& family, double pixels, INT style,
            const GpRectF& rect, const GpStringFormat* format, bool antialias)
{
    // The default font map belongs to pango and is not released here, unlike the context created
    // from it, which out now owns.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    out.objects.context = pango_font_map_create_context(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    // Unhinted metrics keep the layout the same at every transform, so measuring agrees with drawing.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(out.objects.context, options);
    cairo_font_options_destroy(options);

    PangoLayout* layout = pango_layout_new(out.objects.context);
    out.objects.layout = layout;
    // Kept until the end of the function, because pango reports line positions as byte offsets
    // into this UTF-8 text.
    std::string utf8 = Utf16ToUtf8(text);
    pango_layout_set_text(layout, utf8.data(), int(utf8.size()));

    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, family.c_str());
    // An absolute size is in pango units per pixel and is not scaled by a resolution as a point
    // size would be: 16 pixels become 16 * 1024 = 16384.
    pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
    pango_font_description_set_weight(font, (style & FontStyleBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(font, (style & FontStyleItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    // Underline and strikeout are not part of a pango font description, so they go in as
    // attributes. A new attribute covers the whole text by default, and the list takes ownership
    // of it.
    if (style & (FontStyleUnderline | FontStyleStrikeout))
    {
        PangoAttrList* attrs = pango_attr_list_new();
        if (style & FontStyleUnderline)
            pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (style & FontStyleStrikeout)
            pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout, attrs);
        // The layout holds its own reference to the list.
        pango_attr_list_unref(attrs);
    }

    // A null format behaves as near alignment both ways, no flags and no trimming.
    StringAlignment align = format ? format->align : StringAlignmentNear;
    StringAlignment lineAlign = format ? format->lineAlign : StringAlignmentNear;
    INT flags = format ? format->flags : 0;
    StringTrimming trimming = format ? format->trimming : StringTrimmingNone;
    bool noWrap = (flags & StringFormatFlagsNoWrap) != 0;
    bool ellipsis = trimming == StringTrimmingEllipsisCharacter || trimming == StringTrimmingEllipsisWord ||
                    trimming == StringTrimmingEllipsisPath;
    bool bounded = rect.Width > 0;
    if (bounded)
    {
        pango_layout_set_width(layout, int(rect.Width * PANGO_SCALE));
        // Breaks between words, and inside a word when that word alone is wider than the
        // rectangle.
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        // Pango heeds this height when it ellipsizes. Without an ellipsis the lines beyond the
        // rectangle are still laid out, and the loop at the end finds which of them fit.
        if (noWrap)
            pango_layout_set_height(layout, 0); // one line
        else if (rect.Height > 0)
            pango_layout_set_height(layout, int(rect.Height * PANGO_SCALE));
        // Path trimming drops the middle of the text; character and word trimming both drop its
        // end.
        if (ellipsis || noWrap)
            pango_layout_set_ellipsize(layout, ellipsis ? (trimming == StringTrimmingEllipsisPath
                                                                ? PANGO_ELLIPSIZE_MIDDLE
                                                                : PANGO_ELLIPSIZE_END)
                                                        : PANGO_ELLIPSIZE_NONE);
        // Takes back the width set above, since pango would otherwise wrap at it. The text may now
        // run past the rectangle, and its alignment is worked out by hand further down.
        if (noWrap && !ellipsis)
            pango_layout_set_width(layout, -1);
        pango_layout_set_alignment(layout, align == StringAlignmentCenter ? PANGO_ALIGN_CENTER
                                           : align == StringAlignmentFar  ? PANGO_ALIGN_RIGHT
                                                                          : PANGO_ALIGN_LEFT);
    }
    PangoRectangle logical;
    // The logical box, not the ink box, so height and position follow the font's line metrics
    // rather than the shapes of the particular letters. Its x can be nonzero: text 40 wide centred
    // by pango in a width of 100 gives 30.
    pango_layout_get_extents(layout, nullptr, &logical);
    out.width = logical.width / double(PANGO_SCALE);
    out.height = logical.height / double(PANGO_SCALE);
    out.left = logical.x / double(PANGO_SCALE);
    out.lines = pango_layout_get_line_count(layout);

    // When pango aligns within the width, the layout starts at the rectangle's left edge and the
    // alignment offset is already in out.left.
    out.x = rect.X;
    if (!bounded || (noWrap && !ellipsis))
    {
        // Unbounded: the text's own box is aligned to the rectangle's corner or within its width.
        double span = bounded ? rect.Width : 0;
        // For text 40 wide in a no-wrap rectangle 100 wide, centre gives 30 and far gives 60. With
        // no width the span is 0, so centre gives -20 and far -40, placing the text around or left
        // of the corner.
        double at = align == StringAlignmentCenter ? (span - out.width) / 2
                    : align == StringAlignmentFar  ? span - out.width
                                                   : 0;
        // Subtracting out.left puts the logical box, rather than the layout's origin, at the
        // aligned position.
        out.x = rect.X + at - out.left;
    }
    // Text 20 high in a height of 50 moves down 15 for centre and 30 for far. Text taller than the
    // rectangle gets a negative offset and starts above it.
    double spanY = rect.Height > 0 ? rect.Height : 0;
    out.y = rect.Y + (lineAlign == StringAlignmentCenter ? (spanY - out.height) / 2
                      : lineAlign == StringAlignmentFar  ? spanY - out.height
                                                         : 0);
    out.clip = bounded && rect.Height > 0 && !(flags & StringFormatFlagsNoClip);

    // The lines that fit within the height, and the text they hold.
    out.fitted = 0;
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    int lines = 0;
    int bytes = 0;
    do
    {
        PangoRectangle lineBox;
        pango_layout_iter_get_line_extents(it, nullptr, &lineBox);
        if (rect.Height > 0 && (lineBox.y + lineBox.height) / double(PANGO_SCALE) > rect.Height + 0.5 && lines > 0)
            break;
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
        // The end of this line as a byte offset from the start of the text, so it also covers the
        // paragraph separators between earlier lines.
        bytes = line->start_index + line->length;
        ++lines;
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    if (rect.Height > 0)
        out.lines = std::min(out.lines, lines);
    // Converts the fitting bytes back to count UTF-16 units, because the two differ: an accented e
    // is 2 bytes but 1 unit. The minimum keeps the count within the caller's text.
    out.fitted = int(std::min<size_t>(text.size(), Utf8ToUtf16(std::string_view(utf8).substr(0, size_t(bytes))).size()));
}

} // namespace

// Converts the size at a fixed 96 pixels per inch: 12 points give 12 * 96 / 72 = 16. Pixel, world
// and any other unit pass through unchanged.
double GpFont::Pixels() const
{
    switch (unit)
    {
    case UnitPoint:
        return size * 96.0 / 72.0;
    case UnitInch:
        return size * 96.0;
    case UnitDocument:
        return size * 96.0 / 300.0;
    case UnitMillimeter:
        return size * 96.0 / 25.4;
    default:
        return size;
    }
}

// The collection is ignored. The name as asked for is kept for GdipGetFamilyName, while the
// catalog's family, in UTF-8, is what Layout hands to pango. On failure the output is left
// untouched; on success the caller owns the object and releases it with GdipDeleteFontFamily.
GpStatus GdipCreateFontFamilyFromName(const WCHAR* name, GpFontCollection*, GpFontFamily** family)
{
    if (!name || !family)
        return InvalidParameter;
    std::u16string found;
    if (!FindFontFamily(name, found))
        return FontFamilyNotFound;
    auto* f = new GpFontFamily;
    f->name = name;
    f->family = Utf16ToUtf8(found);
    *family = f;
    return Ok;
}

// Goes through the ordinary lookup, so it too can return FontFamilyNotFound, and a null output is
// rejected there.
GpStatus GdipGetGenericFontFamilySansSerif(GpFontFamily** family)
{
    return GdipCreateFontFamilyFromName(u"Microsoft Sans Serif", nullptr, family);
}

GpStatus GdipDeleteFontFamily(GpFontFamily* family)
{
    if (!family)
        return InvalidParameter;
    delete family;
    return Ok;
}

// The buffer holds 32 units, so a longer name is cut to 31 to leave room for the terminator. The
// language is ignored.
GpStatus GdipGetFamilyName(const GpFontFamily* family, WCHAR name[32], LANGID)
{
    if (!family || !name)
        return InvalidParameter;
    size_t n = std::min<size_t>(family->name.size(), 31);
    std::memcpy(name, family->name.data(), n * sizeof(WCHAR));
    name[n] = 0;
    return Ok;
}

// The font takes its own copy of the family, so the caller may delete the family while the font is
// in use. A failed check leaves the output untouched.
GpStatus GdipCreateFont(const GpFontFamily* family, REAL emSize, INT style, GpUnit unit, GpFont** font)
{
    if (!family || !font || !std::isfinite(emSize) || emSize <= 0 || unit == UnitDisplay || unit < UnitWorld ||
        unit > UnitMillimeter)
        return InvalidParameter;
    auto* f = new GpFont;
    f->family = *family;
    f->size = emSize;
    f->unit = unit;
    // Keeps the four bits for bold, italic, underline and strikeout, and drops any others.
    f->style = style & 0xF;
    *font = f;
    return Ok;
}

// Builds a font whose size is in pixels. The device context must be non-null but is otherwise
// unused.
GpStatus GdipCreateFontFromLogfontW(HDC hdc, const LOGFONTW* logfont, GpFont** font)
{
    if (!hdc || !logfont || !font)
        return InvalidParameter;
    size_t n = 0;
    // A face name may fill all 32 units with no terminator, so the scan is bounded.
    while (n < 32 && logfont->lfFaceName[n])
        ++n;
    std::u16string face(logfont->lfFaceName, n);
    GdiFontMatch match;
    std::u16string family;
    // The face name is tried first; the match on the whole LOGFONTW is the fallback when the
    // catalog does not know that name.
    if (!FindFontFamily(face, family))
    {
        if (!MatchFontFace(*logfont, match))
            return NotTrueTypeFont;
        family = match.family;
    }
    auto* f = new GpFont;
    // Stays the name asked for, even when the family below came from the fallback match.
    f->family.name = face;
    f->family.family = Utf16ToUtf8(family);
    // A negative height is the em height, a positive one the cell height; 0 asks for the default.
    LONG h = logfont->lfHeight;
    // A height of -16 gives 16, 20 gives 17.4 and 0 gives 12.
    f->size = REAL(h < 0 ? -h : h > 0 ? h * 0.87 : 12);
    f->unit = UnitPixel;
    // Weights from 700 up count as bold, so 600 does not. The other three fields count when they
    // are exactly 1.
    f->style = (logfont->lfWeight >= 700 ? FontStyleBold : 0) | (logfont->lfItalic == 1 ? FontStyleItalic : 0) |
               (logfont->lfUnderline == 1 ? FontStyleUnderline : 0) |
               (logfont->lfStrikeOut == 1 ? FontStyleStrikeout : 0);
    *font = f;
    return Ok;
}

GpStatus GdipDeleteFont(GpFont* font)
{
    if (!font)
        return InvalidParameter;
    delete font;
    return Ok;
}

// The size is in the font's own unit, not in pixels: a 12 point font gives 12.
GpStatus GdipGetFontSize(GpFont* font, REAL* size)
{
    if (!font || !size)
        return InvalidParameter;
    *size = font->size;
    return Ok;
}

GpStatus GdipGetFontStyle(GpFont* font, INT* style)
{
    if (!font || !style)
        return InvalidParameter;
    *style = font->style;
    return Ok;
}

// The language is ignored and the flags are stored unchecked. Alignment and trimming keep the
// defaults of GpStringFormat until their setters are called.
GpStatus GdipCreateStringFormat(INT flags, LANGID, GpStringFormat** format)
{
    if (!format)
        return InvalidParameter;
    *format = new GpStringFormat;
    (*format)->flags = flags;
    return Ok;
}

GpStatus GdipDeleteStringFormat(GpStringFormat* format)
{
    if (!format)
        return InvalidParameter;
    delete format;
    return Ok;
}

// Replaces the whole set of flags rather than adding to it.
GpStatus GdipSetStringFormatFlags(GpStringFormat* format, INT flags)
{
    if (!format)
        return InvalidParameter;
    format->flags = flags;
    return Ok;
}

// A value outside the enumeration is refused and the earlier alignment stays.
GpStatus GdipSetStringFormatAlign(GpStringFormat* format, StringAlignment align)
{
    if (!format || align < StringAlignmentNear || align > StringAlignmentFar)
        return InvalidParameter;
    format->align = align;
    return Ok;
}

GpStatus GdipSetStringFormatLineAlign(GpStringFormat* format, StringAlignment align)
{
    if (!format || align < StringAlignmentNear || align > StringAlignmentFar)
        return InvalidParameter;
    format->lineAlign = align;
    return Ok;
}

GpStatus GdipSetStringFormatTrimming(GpStringFormat* format, StringTrimming trimming)
{
    if (!format || trimming < StringTrimmingNone || trimming > StringTrimmingEllipsisPath)
        return InvalidParameter;
    format->trimming = trimming;
    return Ok;
}

// Lays the text out once and hands Render two callbacks that share the result: one gives the box
// the text covers, the other paints it. Empty text succeeds without drawing.
GpStatus GdipDrawString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                        const GpRectF* layout, const GpStringFormat* format, const GpBrush* brush)
{
    if (!graphics || !text || !font || !layout || !brush || !FiniteRect(*layout))
        return InvalidParameter;
    std::u16string_view s = TextOf(text, length);
    if (s.empty())
        return Ok;
    // The two single-bit hints turn antialiasing off; every other hint gives gray antialiasing.
    bool antialias = graphics->textHint != TextRenderingHintSingleBitPerPixel &&
                     graphics->textHint != TextRenderingHintSingleBitPerPixelGridFit;
    Laid laid;
    Layout(laid, s, font->family.family, font->Pixels(), font->style, *layout, format, antialias);
    // The layout rectangle's edges are pixel edges: the text is placed in cairo's own terms.
    auto bounds = [&](cairo_t* cr, double box[4]) {
        // The margin of 2 leaves room for ink that reaches past the logical box, such as the
        // overhang of slanted letters.
        double x0 = laid.x + laid.left - 2, y0 = laid.y - 2;
        double x1 = laid.x + laid.left + laid.width + 2, y1 = laid.y + laid.height + 2;
        if (laid.clip)
        {
            // With clipping on, the box and its margin are cut back to the layout rectangle, as
            // nothing is painted outside it.
            x0 = std::max(x0, double(layout->X));
            y0 = std::max(y0, double(layout->Y));
            x1 = std::min(x1, double(layout->X + layout->Width));
            y1 = std::min(y1, double(layout->Y + layout->Height));
        }
        // Written as a negation so that a NaN edge also counts as an empty box.
        if (!(x1 > x0 && y1 > y0))
            return false;
        // The order matters: the rectangle is added under the current transform, and switching to
        // the identity before reading the extents gives them in device units. Under a scale of 2,
        // a box from 0 to 10 reads as 0 to 20.
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        cairo_identity_matrix(cr);
        cairo_path_extents(cr, &box[0], &box[1], &box[2], &box[3]);
        return true;
    };
    return graphics->Render(bounds, [&](cairo_t* cr) {
        // Must come first, since the clip, the brush pattern and the text position each take the
        // matrix in force when they are set.
        cairo_translate(cr, -0.5, -0.5);
        if (laid.clip)
        {
            cairo_rectangle(cr, layout->X, layout->Y, layout->Width, layout->Height);
            cairo_clip(cr);
        }
        cairo_pattern_t* source = brush->MakePattern();
        cairo_set_source(cr, source);
        // The context holds its own reference to the pattern, so the one from MakePattern is
        // released here.
        cairo_pattern_destroy(source);
        // Pango draws the layout with its top-left corner at the current point.
        cairo_move_to(cr, laid.x, laid.y);
        pango_cairo_show_layout(cr, laid.objects.layout);
    });
}

// Reports the logical box from the same Layout call that drawing uses, so both wrap and align
// alike. The graphics object is checked for null but its transform and text hint play no part. The
// two counts are optional outputs.
GpStatus GdipMeasureString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                           const GpRectF* layout, const GpStringFormat* format, GpRectF* bounds,
                           INT* codepointsFitted, INT* linesFilled)
{
    if (!graphics || !text || !font || !layout || !bounds || !FiniteRect(*layout))
        return InvalidParameter;
    std::u16string_view s = TextOf(text, length);
    // Empty text measures as a box of no size at the rectangle's corner, whatever the alignment.
    if (s.empty())
    {
        *bounds = GpRectF{layout->X, layout->Y, 0, 0};
        if (codepointsFitted)
            *codepointsFitted = 0;
        if (linesFilled)
            *linesFilled = 0;
        return Ok;
    }
    Laid laid;
    Layout(laid, s, font->family.family, font->Pixels(), font->style, *layout, format, true);
    double x = laid.x + laid.left, y = laid.y, w = laid.width, h = laid.height;
    if (laid.clip)
    {
        // Intersects the text's box with the rectangle: text 40 high at the top of a rectangle 30
        // high reports 30. The far edges are computed first because x and y change next.
        double x1 = std::min(x + w, double(layout->X + layout->Width));
        double y1 = std::min(y + h, double(layout->Y + layout->Height));
        x = std::max(x, double(layout->X));
        y = std::max(y, double(layout->Y));
        // A box wholly outside the rectangle would give a negative size, so it is held at 0.
        w = std::max(0.0, x1 - x);
        h = std::max(0.0, y1 - y);
    }
    *bounds = GpRectF{REAL(x), REAL(y), REAL(w), REAL(h)};
    if (codepointsFitted)
        *codepointsFitted = laid.fitted;
    if (linesFilled)
        *linesFilled = laid.lines;
    return Ok;
}

// Appends the outlines of the laid-out text to the path. The size is used as it stands, in the
// path's own units, with no font unit to convert. The rectangle steers wrapping, alignment and
// trimming, but the outlines are not clipped to it.
GpStatus GdipAddPathString(GpPath* path, const WCHAR* text, INT length, const GpFontFamily* family, INT style,
                           REAL emSize, const GpRectF* layout, const GpStringFormat* format)
{
    if (!path || !text || !family || !layout || !std::isfinite(emSize) || emSize <= 0 || !FiniteRect(*layout))
        return InvalidParameter;
    std::u16string_view s = TextOf(text, length);
    if (s.empty())
        return Ok;
    Laid laid;
    Layout(laid, s, family->family, emSize, style, *layout, format, true);
    // An unbounded surface: pango leaves out glyphs that lie outside the target's clip, so a
    // small surface would lose the outline of text away from its corner.
    cairo_surface_t* none = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
    cairo_t* cr = cairo_create(none);
    cairo_move_to(cr, laid.x, laid.y);
    pango_cairo_layout_path(cr, laid.objects.layout);
    cairo_path_t* outline = cairo_copy_path(cr);
    // A failed copy still returns a path object carrying the error status, so it can be examined
    // here and is destroyed below like a good one.
    GpStatus status = outline->status == CAIRO_STATUS_SUCCESS ? Ok : OutOfMemory;
    if (status == Ok)
    {
        path->startNew = true;
        GpPath::Figure* f = nullptr;
        // Each element is a header followed by its points, and header.length counts both: 2 for a
        // move or line, 4 for a curve, 1 for a close. The points therefore start at d[1].
        for (int i = 0; i < outline->num_data; i += outline->data[i].header.length)
        {
            const cairo_path_data_t* d = &outline->data[i];
            switch (d->header.type)
            {
            case CAIRO_PATH_MOVE_TO:
                // Later segments go to the figure begun by the latest move. Until a first move is
                // seen f is null, and segments are skipped.
                f = &path->NewFigure(d[1].point.x, d[1].point.y);
                break;
            case CAIRO_PATH_LINE_TO:
                if (f)
                    path->LineTo(*f, d[1].point.x, d[1].point.y);
                break;
            case CAIRO_PATH_CURVE_TO:
                if (f)
                    path->CurveTo(*f, d[1].point.x, d[1].point.y, d[2].point.x, d[2].point.y, d[3].point.x,
                                  d[3].point.y);
                break;
            case CAIRO_PATH_CLOSE_PATH:
                if (f)
                    f->closed = true;
                break;
            }
        }
        path->startNew = true;
    }
    // Reached on success and failure alike, so all three cairo objects are released either way.
    cairo_path_destroy(outline);
    cairo_destroy(cr);
    cairo_surface_destroy(none);
    return status;
}
