/*
 * Writes and reads a layered picture document: a signature, metadata, an optional preview, the
 * main picture and then one record per drawing object. Writing builds the whole document in memory
 * through Out and saves it at the end; reading loads the whole file and walks it with In. Field
 * lists shared by Out and In fix the byte order of the records, while sizes, pictures and older
 * record types are handled separately. Objects pass through WriteObject and ReadObject, which also
 * serve the two functions for a single record. Record sizes are part of the format, so a changed
 * field list needs its size constant and its reader changed together.
 */
#include "editor/TvqDocument.h"

#include "base/NFile.h"
#include "base/NLogMessage.h"
#include "platform/gdi/PictureLimits.h"

#include <libdeflate.h>
#include <zopfli/zopfli.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace
{

// The box fields take 24 bytes, the style fields 18 and the closing gap 8, which makes 50. The
// size field in front is not counted.
constexpr uint32_t kHeaderSize = 50;
// The two older headers are much longer, but FillHeader takes just the box, shadow and shadow
// colour from them, 32 bytes, and ReadObject seeks past the rest.
constexpr uint32_t kOldHeaderSizeA = 3936;
constexpr uint32_t kOldHeaderSizeB = 7836;
constexpr size_t kLogFontBytes = 92;
static_assert(sizeof(LOGFONTW) == kLogFontBytes, "a stored font block is a 92-byte LOGFONTW");
constexpr size_t kFixedTextBytes = kFixedTextUnits * 2;
// The text head is 16488 bytes: 16384 of text, 4 of colour, 4 of size, 92 of font and 4 of
// alignment. The direction (4) and the gap (868) bring it to 17360. The picture behind the block
// is not counted.
constexpr uint32_t kCalloutFixedSize = 17360;
// The same 16488-byte text head plus 40 bytes of colours, fill, corner, line and pointer fields.
constexpr uint32_t kHintSize = 16528;
// Text 16384, colour 4, size 4, font 92, alignment 4 and a last unused 4 bytes.
constexpr uint32_t kOldTextSize = 16492;

// ---- the fields that writing and reading share ----
// Each list runs over Out to write a record's fields and over In to read them back into the record,
// so that the two directions cannot drift apart. Gap is padding: zeros written, bytes passed over.

template <class Stream, class Font>
void FontFields(Stream& s, Font& font)
{
    // Five 4-byte numbers, eight single bytes and 32 two-byte units of face name give the 92 bytes
    // that the record sizes count on.
    s.I32(font.lfHeight);
    s.I32(font.lfWidth);
    s.I32(font.lfEscapement);
    s.I32(font.lfOrientation);
    s.I32(font.lfWeight);
    s.U8(font.lfItalic);
    s.U8(font.lfUnderline);
    s.U8(font.lfStrikeOut);
    s.U8(font.lfCharSet);
    s.U8(font.lfOutPrecision);
    s.U8(font.lfClipPrecision);
    s.U8(font.lfQuality);
    s.U8(font.lfPitchAndFamily);
    s.Units(font.lfFaceName, LF_FACESIZE);
}

// The object header after its size: type, identifier and box, then, in the current 50-byte header,
// the shadow, opacity, turn, lock, visibility and tag.
template <class Stream, class Object>
void HeaderBoxFields(Stream& s, Object& o)
{
    s.U32(o.Type);
    s.U32(o.Id);
    s.I32(o.Rect.left);
    s.I32(o.Rect.top);
    s.I32(o.Rect.right);
    s.I32(o.Rect.bottom);
}

template <class Stream, class Object>
void HeaderStyleFields(Stream& s, Object& o)
{
    // These 18 bytes exist just in the 50-byte header. The 8 bytes that follow are written by
    // WriteHeader and passed over by ReadObject's seek.
    s.U8(o.Shadow);
    s.U32(o.ShadowColor);
    s.U8(o.Alpha);
    s.F32(o.Rotation);
    s.U8(o.Locked);
    s.U8(o.Hidden);
    s.Bytes(o.Tag, 6);
}

// Rectangles and ellipses: a rectangle adds its corner after these.
template <class Stream, class Data>
void ShapeFields(Stream& s, Data& d)
{
    // The block is 20 bytes with its gap, which is an ellipse's whole payload; a rectangle's
    // corner makes it 24.
    s.U32(d.clrBorder);
    s.U32(d.clrFill);
    s.U8(d.bFill);
    s.Gap(3);
    s.I32(d.nBorderWeight);
    s.I32(d.nBorderStyle);
}

// Pencil strokes before their points.
template <class Stream, class Data>
void PencilFields(Stream& s, Data& d)
{
    // These 12 bytes and the 4-byte point count give the 16 that WriteObject and
    // ReadTvqObjectRecord use as the fixed part of a stroke.
    s.U32(d.clrBorder);
    s.I32(d.LineStyle);
    s.I32(d.LineWeight);
}

// The head of hints and callouts: the fixed text, its colour, size, font and alignment.
template <class Stream, class Data>
void TextHeadFields(Stream& s, Data& d)
{
    s.Units(d.Text, kFixedTextUnits);
    s.U32(d.clrText);
    s.I32(d.nSize);
    FontFields(s, d.hLogFont);
    s.I32(d.nAlignment);
}

template <class Stream, class Data>
void HintFields(Stream& s, Data& d)
{
    TextHeadFields(s, d);
    s.U32(d.clrBorder);
    s.U32(d.clrFill);
    s.U8(d.bFill);
    s.Gap(3);
    s.I32(d.nCorner);
    s.I32(d.nLineStyle);
    s.I32(d.nLineWeight);
    s.Point(d.PointerTip);
    s.Point(d.PointerBase);
}

// A callout's fixed block; its picture follows.
template <class Stream, class Data>
void CalloutFields(Stream& s, Data& d)
{
    TextHeadFields(s, d);
    s.I32(d.nDirection);
    s.Gap(4 + 864);
}

// A text object after its text.
template <class Stream, class Data>
void TextStyleFields(Stream& s, Data& d)
{
    // This block is 127 bytes long. With the 4-byte text length in front it forms the 131 fixed
    // bytes of a text payload.
    FontFields(s, d.hLogFont);
    s.I32(d.nFontSize);
    s.U8(d.nAlignment);
    s.U8(d.nAlignmentV);
    s.U32(d.clrText);
    s.U32(d.clrTextGradient);
    s.U8(d.bGradientFill);
    s.U8(d.nTextEffect);
    s.U32(d.clrOutline1);
    s.U32(d.clrOutline2);
    s.U8(d.nSizeOutline1);
    s.U8(d.nSizeOutline2);
    s.U8(d.bReflectionEffect);
    s.Gap(8);
}

// The head of Bézier curves and poly-lines: the line, the fourth field (arrows, or none) and the colours.
template <class Stream, class Data, class Fourth>
void LineHeadFields(Stream& s, Data& d, Fourth& fourth)
{
    // The head is 20 bytes. The fourth field is a parameter because a poly-line has no member for
    // it, yet its place in the layout must be kept.
    s.I16(d.LineWeight);
    s.I16(d.LineStyle);
    s.I16(d.ColorStyle);
    s.I16(fourth);
    s.U32(d.clrFill);
    s.U32(d.clrFillGradient);
    s.U32(d.clrOutline);
}

template <class Stream, class Data>
void BezierFields(Stream& s, Data& d)
{
    LineHeadFields(s, d, d.ArrowStyle);
    s.Point(d.Start);
    s.Point(d.Control1);
    s.Point(d.Control2);
    s.Point(d.End);
    // Head 20, four points 32 and gap 8 make the 60 bytes that the reader demands.
    s.Gap(8);
}

// A poly-line before its points; it has no arrows.
template <class Stream, class Data>
void PolyLineHeadFields(Stream& s, Data& d)
{
    int16_t noArrow = 0;
    LineHeadFields(s, d, noArrow);
    s.U8(d.bHideNodes);
    s.Gap(3 + 4);
}

// A bitmap object before its picture.
template <class Stream, class Data>
void BitmapFields(Stream& s, Data& d)
{
    s.U8(d.nSaturation);
    s.U8(d.nContrast);
    s.I16(d.nBrightness);
    s.U8(d.nWarpMode);
    // The loop binds by reference so that In can fill the corners; Out runs the same loop over
    // const data.
    for (auto& c : d.Corners)
        s.I16(c);
    s.Gap(16);
}

// ---- writing ----

class Out
{
public:
    // Appends to the caller's vector and owns nothing, so the vector must outlive the writer.
    // Multi-byte numbers go out lowest byte first, whatever the machine's own order.
    explicit Out(std::vector<BYTE>& bytes) : m_bytes(bytes) {}
    void U8(BYTE v) { m_bytes.push_back(v); }
    void U16(uint16_t v)
    {
        U8(static_cast<BYTE>(v));
        U8(static_cast<BYTE>(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void F32(float v)
    {
        uint32_t bits;
        // Copies the bit pattern, so that a float comes back exactly as it was; a cast would
        // convert the value instead.
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Bytes(const void* data, size_t n)
    {
        const BYTE* p = static_cast<const BYTE*>(data);
        m_bytes.insert(m_bytes.end(), p, p + n);
    }
    void Zeros(size_t n) { m_bytes.insert(m_bytes.end(), n, BYTE(0)); }
    void Gap(size_t n) { Zeros(n); }
    void Point(const ObjectPoint& p)
    {
        I32(p.x);
        I32(p.y);
    }
    void Units(const WCHAR* text, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            U16(static_cast<uint16_t>(text[i]));
    }
    size_t Size() const { return m_bytes.size(); }
    // Overwrites four bytes that were written earlier, for a size known only once the data behind
    // it is in place. The position must lie at least 4 bytes before the end.
    void PatchU32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + i] = static_cast<BYTE>(v >> (8 * i));
    }
    // Lets WriteCompressedPixels append to the same vector, so that its block lands directly
    // behind the fields already written.
    std::vector<BYTE>& Vector() { return m_bytes; }

private:
    std::vector<BYTE>& m_bytes;
};

size_t PixelBytes(const NImage& picture)
{
    // Both factors are widened before multiplying, so that the product is not formed in int. The
    // stride includes row padding, and so do the stored pixels.
    return static_cast<size_t>(picture.stride) * static_cast<size_t>(picture.height);
}

void WritePalette(Out& out, const NImage& picture)
{
    // Writes 2^bitCount entries of 3 bytes, so 16 colours take 48 bytes. The reader takes 3 <<
    // bits bytes, and the two must agree or everything behind the palette shifts.
    const size_t entries = size_t(1) << picture.bitCount;
    for (size_t i = 0; i < entries; ++i)
    {
        out.U8(picture.palette[i].rgbtRed);
        out.U8(picture.palette[i].rgbtGreen);
        out.U8(picture.palette[i].rgbtBlue);
    }
}

// The compressed flag and the pixels, as the document's compress choice says.
NImageFileResult WritePixels(Out& out, const NImage& picture, bool compress)
{
    // The flag decides the layout that follows: after 1 come a 4-byte block size and a zlib
    // stream, after 0 the bare rows, whose length the reader works out from the picture's size.
    out.U32(compress ? 1 : 0);
    if (compress)
    {
        uint32_t size = 0;
        return WriteCompressedPixels(out.Vector(), picture, false, &size);
    }
    if (picture.pixels)
        out.Bytes(picture.pixels, PixelBytes(picture));
    return kImageFileNoError;
}

// Callout and PolyLine pictures are stored without a palette: indexed ones go as 24 bits.
const NImage& WithoutPalette(const NImage& picture, NImage& converted)
{
    if (!picture.valid || picture.bitCount > 8)
        return picture;
    // The result refers either to the argument or to converted, so the caller must keep converted
    // alive for as long as it uses the reference.
    if (converted.CopyFrom(picture) && converted.ConvertBitDepth(24, 0))
        return converted;
    return picture;
}

// An object picture's size fields (none when it is not valid), and its resolution when asked.
void WritePictureHead(Out& out, const NImage& picture, bool withDpi)
{
    // Zero bits are no valid depth, so on reading no picture is made, the pixel part is passed
    // over and the object itself is still kept.
    out.U32(picture.valid ? picture.width : 0);
    out.U32(picture.valid ? picture.height : 0);
    out.U32(picture.valid ? picture.bitCount : 0);
    if (withDpi)
    {
        out.U32(picture.dpiX);
        out.U32(picture.dpiY);
    }
}

void WriteHeader(Out& out, const EditObject& object)
{
    out.U32(kHeaderSize);
    HeaderBoxFields(out, object);
    HeaderStyleFields(out, object);
    out.Gap(8);
}

// Appends one record: header, payload size, payload and, for some types, a picture. An object
// without payload data adds no bytes and still counts as success. The casts rely on Type matching
// the class of the payload, since nothing here checks it.
NImageFileResult WriteObject(Out& out, const EditObject& object, bool compress)
{
    const ObjectPayload* payload = object.Payload.get();
    // Old types exist only in files and have no payload record of their own.
    if (!payload || object.Type == kObjectOldText || object.Type == kObjectOldBitmap ||
        object.Type == kObjectOldStyledBitmap)
        return kImageFileNoError;
    WriteHeader(out, object);
    switch (object.Type)
    {
    case kObjectRectangle:
    {
        auto& d = *static_cast<const RectangleObjectData*>(payload);
        // The number in front of each payload is what ReadObject compares or skips by, and it
        // leaves out its own 4 bytes.
        out.U32(24);
        ShapeFields(out, d);
        out.I32(d.nCorner);
        break;
    }
    case kObjectEllipse:
    {
        auto& d = *static_cast<const EllipseObjectData*>(payload);
        out.U32(20);
        ShapeFields(out, d);
        break;
    }
    case kObjectLine:
    case kObjectArrow:
    {
        auto& d = *static_cast<const LineObjectData*>(payload);
        // A line is colour, weight and style (12 bytes) plus two points (16), together 28; an
        // arrow adds its 4-byte style.
        out.U32(object.Type == kObjectArrow ? 32 : 28);
        out.U32(d.clrLine);
        out.I32(d.nWeight);
        out.I32(d.nStyle);
        out.Point(d.Start);
        out.Point(d.End);
        if (object.Type == kObjectArrow)
            out.I32(static_cast<const ArrowObjectData*>(payload)->nArrowStyle);
        break;
    }
    case kObjectPencil:
    {
        auto& d = *static_cast<const PencilObjectData*>(payload);
        const uint32_t count = static_cast<uint32_t>(d.Points.size());
        // Three points, for example, give 16 + 24 = 40 bytes.
        out.U32(16 + 8 * count);
        PencilFields(out, d);
        out.U32(count);
        for (const auto& p : d.Points)
            out.Point(p);
        break;
    }
    case kObjectHint:
    {
        auto& d = *static_cast<const HintObjectData*>(payload);
        out.U32(kHintSize);
        HintFields(out, d);
        break;
    }
    case kObjectCallout:
    {
        auto& d = *static_cast<const CalloutObjectData*>(payload);
        // The size covers the fixed block alone. The picture behind it is measured by its own
        // fields, which is why ReadTvqObjectRecord does not compare this size with the record's
        // length.
        out.U32(kCalloutFixedSize);
        CalloutFields(out, d);
        NImage converted;
        const NImage& picture = WithoutPalette(d.Picture, converted);
        WritePictureHead(out, picture, true);
        return WritePixels(out, picture, compress);
    }
    case kObjectText:
    {
        auto& d = *static_cast<const TextObjectData*>(payload);
        const uint32_t n = static_cast<uint32_t>(d.Text.size());
        // The length is counted in UTF-16 units without a terminator: five units give 131 + 10 =
        // 141 bytes.
        out.U32(131 + 2 * n);
        out.U32(n);
        out.Units(d.Text.data(), n);
        TextStyleFields(out, d);
        break;
    }
    case kObjectArrowBezier:
    case kObjectLineBezier:
    {
        auto& d = *static_cast<const BezierObjectData*>(payload);
        out.U32(60);
        BezierFields(out, d);
        break;
    }
    case kObjectPolyLine:
    {
        auto& d = *static_cast<const PolyLineObjectData*>(payload);
        const uint32_t count = static_cast<uint32_t>(d.Points.size());
        // The picture's stored length is unknown until it has been compressed, so the place of the
        // size field is remembered and the number written now is provisional.
        const size_t sizeAt = out.Size();
        out.U32(32 + 8 * count);
        PolyLineHeadFields(out, d);
        out.U32(count);
        for (const auto& p : d.Points)
            out.Point(p);
        NImage converted;
        const NImage& picture = WithoutPalette(d.NodePicture, converted);
        WritePictureHead(out, picture, false);
        NImageFileResult result = WritePixels(out, picture, compress);
        // Replaces the provisional size with the number of bytes that really follow the field,
        // picture included. The 4 taken off are the size field itself.
        out.PatchU32(sizeAt, static_cast<uint32_t>(out.Size() - sizeAt - 4));
        return result;
    }
    case kObjectBitmap:
    {
        auto& d = *static_cast<const BitmapObjectData*>(payload);
        out.U32(41);
        BitmapFields(out, d);
        // A warped picture is stored unwarped; the renderer warps it again after reading.
        const NImage& picture = object.OriginalPicture.valid ? object.OriginalPicture : d.Picture;
        WritePictureHead(out, picture, true);
        // The palette sits between the resolution and the compressed flag, where ReadObjectPicture
        // expects it when called with withPalette.
        if (picture.valid && picture.bitCount <= 8)
            WritePalette(out, picture);
        return WritePixels(out, picture, compress);
    }
    default:
        break;
    }
    return kImageFileNoError;
}

} // namespace

// Appends a 4-byte length and a zlib stream of the picture's rows to out. With maximal compression
// Zopfli is tried first and libdeflate steps in when that gives nothing usable; both produce the
// same format, so the reader need not know which one ran. The size handed back leaves out the
// length field.
NImageFileResult WriteCompressedPixels(std::vector<BYTE>& out, const NImage& picture, bool maximalCompression,
                                       uint32_t* size)
{
    const size_t n = PixelBytes(picture);
    const size_t bound = n + n / 1000 + 12;
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    if (!compressor)
        return kImageFileMemoryAllocationFailed;
    // Small incompressible pictures need more than the zlib-style bound in libdeflate's stored
    // blocks; its own bound keeps them from failing to save.
    const size_t capacity = std::max(bound, libdeflate_zlib_compress_bound(compressor, n));
    std::vector<BYTE> buffer;
    try
    {
        // Caught here rather than by the caller, because the compressor is a plain C handle that
        // has to be freed on this way out.
        buffer.resize(capacity);
    }
    catch (const std::bad_alloc&)
    {
        libdeflate_free_compressor(compressor);
        return kImageFileMemoryAllocationFailed;
    }
    size_t written = 0;
    if (maximalCompression)
    {
        ZopfliOptions options;
        ZopfliInitOptions(&options);
        options.numiterations = 15;
        unsigned char* result = nullptr;
        size_t resultSize = 0;
        ZopfliCompress(&options, ZOPFLI_FORMAT_ZLIB, picture.pixels, n, &result, &resultSize);
        // The buffer holds at least bound bytes, so this test also keeps the copy inside it. A
        // larger result is dropped and written stays 0, which sends the picture to libdeflate.
        if (result && resultSize <= bound)
        {
            std::memcpy(buffer.data(), result, resultSize);
            written = resultSize;
        }
        // Zopfli allocates its output with the C allocator, so it goes back through free, whether
        // it was used or not.
        free(result);
    }
    if (written == 0)
    {
        // libdeflate returns 0 when the stream does not fit the buffer, and the check below turns
        // that into an error.
        written = libdeflate_zlib_compress(compressor, picture.pixels, n, buffer.data(), capacity);
    }
    // Released before the writer appends to out, since that may throw and would skip any later
    // cleanup.
    libdeflate_free_compressor(compressor);
    if (written == 0)
        return kImageFileMemoryCompressionFailed;
    Out writer(out);
    writer.U32(static_cast<uint32_t>(written));
    writer.Bytes(buffer.data(), written);
    if (size)
        *size = static_cast<uint32_t>(written);
    return kImageFileNoError;
}

// Encodes the document into memory and touches path only at the very end, so an encoding or memory
// error leaves an existing file alone. The maximal compression choice reaches the preview and the
// main picture; pictures inside objects go through WritePixels, which does not ask for it.
NImageFileResult WriteTvqDocument(const EditObjectList& objects, const NImage& picture, const WCHAR* path,
                                  bool compress, const NImage* preview, bool maximalCompression,
                                  const std::string& xmp, const std::string& exif)
{
    std::vector<BYTE> bytes;
    NImageFileResult result = kImageFileNoError;
    try
    {
        Out out(bytes);
        // Nine UTF-16 units: seven characters and two zeros, 18 bytes. The reader takes nine units
        // before it looks at the version.
        out.Units(u"TVQDOC3\0\0", 9);
        out.U32(static_cast<uint32_t>(xmp.size()));
        out.Bytes(xmp.data(), xmp.size());
        out.U32(static_cast<uint32_t>(exif.size()));
        out.Bytes(exif.data(), exif.size());

        if (preview && preview->valid)
        {
            NImage converted;
            const NImage* stored = preview;
            // The preview record has no depth field and the reader assumes 24 bits, so other
            // depths are converted in a copy.
            if (preview->bitCount != 24 && converted.CopyFrom(*preview) && converted.ConvertBitDepth(24, 0))
                stored = &converted;
            if (stored->bitCount != 24)
                return kImageFileMemoryAllocationFailed;
            out.U8(1);
            out.U32(stored->width);
            out.U32(stored->height);
            uint32_t size = 0;
            // The preview is compressed even when compress is false, because its record has no
            // flag to say otherwise.
            result = WriteCompressedPixels(bytes, *stored, maximalCompression, &size);
            if (result != kImageFileNoError)
                return result;
        }
        else
            out.U8(0);

        // From here to the palette the layout is the one ReadTvqDocumentBytes expects behind the
        // preview; mode 1 there reads just the first two numbers.
        out.U32(picture.valid ? picture.width : 0);
        out.U32(picture.valid ? picture.height : 0);
        out.U32(picture.valid ? picture.bitCount : 0);
        out.U32(picture.dpiX);
        out.U32(picture.dpiY);
        if (picture.valid && picture.bitCount <= 8)
            WritePalette(out, picture);
        out.U32(compress ? 1 : 0);
        if (compress)
        {
            uint32_t size = 0;
            result = WriteCompressedPixels(bytes, picture, maximalCompression, &size);
            if (result != kImageFileNoError)
                return result;
        }
        else if (picture.pixels)
            out.Bytes(picture.pixels, PixelBytes(picture));

        // Records follow one another in list order with no count in front and no end mark; the
        // reader goes on until the bytes run out.
        for (size_t i = 0; i < objects.Count(); ++i)
        {
            const EditObject& object = *objects.At(i);
            // Sides are compared for equality only, so an empty box is left out while a box with
            // right smaller than left is still written.
            if (object.Type < 1 || object.Type > 15 || object.Rect.right == object.Rect.left ||
                object.Rect.bottom == object.Rect.top)
                continue;
            result = WriteObject(out, object, compress);
            if (result != kImageFileNoError)
                return result;
        }
    }
    catch (const std::bad_alloc&)
    {
        return kImageFileMemoryAllocationFailed;
    }
    if (!NFile::SaveFileSafely(path, bytes.data(), bytes.size()))
        return kImageFileFailedOpenWrite;
    return kImageFileNoError;
}

// ---- reading ----

namespace
{

// A bounds-checked cursor: every read past the end fails and leaves the cursor at the end.
class In
{
public:
    // Keeps a pointer to the caller's bytes, and Take hands out pointers into them, so the buffer
    // must outlive the cursor and whatever was taken.
    In(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
    size_t Position() const { return m_pos; }
    size_t Left() const { return m_size - m_pos; }
    // Whether the pixel data that follows (compressed flag, then a block or raw bytes) can fill
    // pixelBytes: checked before the picture is made, so that a short hostile file cannot claim a
    // large one. Deflate expands at most about 1032 to 1.
    bool CanFill(uint64_t pixelBytes) const
    {
        if (Left() < 4)
            return false;
        // Looks ahead without moving the cursor, so that ReadPixels or the document reader can
        // still read the flag and the size.
        const BYTE* p = m_data + m_pos;
        auto le = [p](size_t at)
        {
            return static_cast<uint32_t>(p[at]) | (static_cast<uint32_t>(p[at + 1]) << 8) |
                   (static_cast<uint32_t>(p[at + 2]) << 16) | (static_cast<uint32_t>(p[at + 3]) << 24);
        };
        if (le(0) != 1)
            return pixelBytes <= Left() - 4;
        if (Left() < 8)
            return false;
        const uint64_t n = le(4);
        // With a block of 100 bytes, for example, up to 103264 bytes of pixels are believed: 100 *
        // 1032 + 64.
        return n <= Left() - 8 && pixelBytes <= n * 1032 + 64;
    }
    bool AtEnd() const { return m_pos >= m_size; }
    bool Failed() const { return m_failed; }
    bool Seek(uint64_t position)
    {
        // The exact end is a valid position; only going past it counts as a failure.
        if (position > m_size)
        {
            m_pos = m_size;
            m_failed = true;
            return false;
        }
        m_pos = static_cast<size_t>(position);
        return true;
    }
    // The distance is cut to one byte more than is left, so the sum cannot overflow and an
    // overlong skip still fails. With 10 bytes left, a skip of 10 reaches the end normally, and a
    // skip of 4000000000 becomes 11 and fails.
    bool Skip(uint64_t n) { return Seek(m_pos + std::min<uint64_t>(n, m_size - m_pos + 1)); }
    // Hands out a pointer instead of a copy, so a block can be measured before anything is
    // allocated for it. Taking 0 bytes succeeds even at the end.
    const BYTE* Take(size_t n)
    {
        if (n > Left())
        {
            m_pos = m_size;
            m_failed = true;
            return nullptr;
        }
        const BYTE* p = m_data + m_pos;
        m_pos += n;
        return p;
    }
    bool Read(void* target, size_t n)
    {
        const BYTE* p = Take(n);
        if (!p)
            return false;
        std::memcpy(target, p, n);
        return true;
    }
    BYTE U8()
    {
        // A failed read gives 0 here and in the wider reads, so callers can read a group of fields
        // and ask Failed once afterwards.
        const BYTE* p = Take(1);
        return p ? p[0] : 0;
    }
    uint16_t U16()
    {
        const BYTE* p = Take(2);
        return p ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
    }
    uint32_t U32()
    {
        const BYTE* p = Take(4);
        return p ? static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24)
                 : 0;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    float F32()
    {
        uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    ObjectPoint Point()
    {
        ObjectPoint p;
        // Two separate statements fix the order, x before y, which the order of function arguments
        // would not guarantee.
        p.x = I32();
        p.y = I32();
        return p;
    }
    void Units(WCHAR* target, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            target[i] = static_cast<WCHAR>(U16());
    }
    // The same reads into a field, for the lists that Out also runs.
    template <class T> void U8(T& field) { field = static_cast<T>(U8()); }
    // The cast lets one list serve fields of different types, such as colours, enumerations and
    // plain numbers.
    template <class T> void U32(T& field) { field = static_cast<T>(U32()); }
    template <class T> void I32(T& field) { field = static_cast<T>(I32()); }
    template <class T> void I16(T& field) { field = static_cast<T>(I16()); }
    void F32(float& field) { field = F32(); }
    void Point(ObjectPoint& field) { field = Point(); }
    // On failure the target keeps its old content, unlike the number reads, which store 0.
    void Bytes(void* target, size_t n) { Read(target, n); }
    void Gap(size_t n) { Skip(n); }

private:
    const BYTE* m_data;
    size_t m_size;
    size_t m_pos = 0;
    // Once set, it stays set: no later read or seek clears it.
    bool m_failed = false;
};

bool ValidDepth(uint32_t bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Creates width x height at bits per pixel, filled with 0; false for sizes past the picture limit.
bool CreatePicture(NImage& picture, uint32_t width, uint32_t height, uint32_t bits, const BYTE* palette)
{
    // Destroyed first, so that a refused size does not leave the previous picture standing as if
    // it had just been read.
    picture.Destroy();
    if (!ValidDepth(bits) || !FitsPixelLimit(width, height) ||
        !FitsDibBytes(width, height, static_cast<int>(bits)))
        return false;
    BYTE zeros[768] = {};
    BYTE full[768] = {};
    if (bits <= 8)
    {
        if (palette)
            std::memcpy(full, palette, 3u << bits);
        // An indexed picture gets a full 768-byte table: stored colours first, black for the rest,
        // or black throughout when the file has no palette for it.
        palette = full;
    }
    (void)zeros;
    return picture.Create(static_cast<int>(width), static_cast<int>(height), static_cast<int>(bits), 0,
                          palette) &&
           picture.bitCount == bits;
}

// Inflates a zlib stream into exactly the picture's pixel data.
bool Inflate(const BYTE* source, size_t size, NImage& picture)
{
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    if (!decompressor)
        return false;
    size_t actual = 0;
    const libdeflate_result r =
        libdeflate_zlib_decompress(decompressor, source, size, picture.pixels, PixelBytes(picture), &actual);
    libdeflate_free_decompressor(decompressor);
    // Because actual is passed, libdeflate also reports success for a stream shorter than the
    // buffer. The length test turns such a stream down, as it would leave the lower part of the
    // pixel data unfilled.
    return r == LIBDEFLATE_SUCCESS && actual == PixelBytes(picture);
}

// The difference that matters to the caller is the cursor. After DecodeError it stands behind the
// block and the next record can still be read; after Truncated it is at the end with the failure
// set, which ends the object list.
enum class PixelRead
{
    Done,
    NoMemory,
    DecodeError,
    Truncated,
};

// Reads the compressed flag and the pixels into picture (which may be empty: the data is then
// only passed over).
PixelRead ReadPixels(In& in, NImage& picture, size_t rawSize)
{
    // Only the exact value 1 means compressed, here and in CanFill; the two tests must stay alike,
    // or the wrong layout would be measured.
    const uint32_t compressed = in.U32();
    if (compressed == 1)
    {
        const uint32_t n = in.U32();
        const BYTE* block = in.Take(n);
        if (!block)
            return PixelRead::Truncated;
        if (!picture.valid)
            return PixelRead::Done;
        return Inflate(block, n, picture) ? PixelRead::Done : PixelRead::DecodeError;
    }
    const BYTE* raw = in.Take(rawSize);
    if (!raw)
        return PixelRead::Truncated;
    // The copy relies on the caller passing the picture's own byte count as rawSize whenever the
    // picture is valid.
    if (picture.valid)
        std::memcpy(picture.pixels, raw, rawSize);
    return PixelRead::Done;
}

// An object picture: width, height, bits, optionally dpi and palette, then the pixels. False when
// the object is to be dropped.
bool ReadObjectPicture(In& in, NImage& picture, bool withDpi, bool withPalette)
{
    const uint32_t width = in.U32();
    const uint32_t height = in.U32();
    const uint32_t bits = in.U32();
    // Node pictures of poly-lines carry no resolution, so they get 96.
    uint32_t dpiX = 96, dpiY = 96;
    if (withDpi)
    {
        dpiX = in.U32();
        dpiY = in.U32();
    }
    const BYTE* palette = nullptr;
    // The depth is tested as well, since a value such as 3 would take a palette length that no
    // writer produces.
    if (withPalette && bits <= 8 && ValidDepth(bits))
        palette = in.Take(3u << bits);
    if (in.Failed())
        return false;
    // The byte count is tested before stride and height are multiplied, so the product below stays
    // within range.
    const bool fits = ValidDepth(bits) && FitsDibBytes(width, height, static_cast<int>(bits));
    if (fits && !in.CanFill(DibStride(width, static_cast<int>(bits)) * height))
    {
        WriteNLogMessage(u"%s", u"Image Decode Error!");
        return false;
    }
    const bool created = CreatePicture(picture, width, height, bits, withPalette ? palette : nullptr);
    // Raw data of a picture that cannot exist cannot be passed over either: the record ends here.
    size_t rawSize = created ? PixelBytes(picture) : 0;
    // The picture may be refused for its pixel count, or fail to be allocated, while its byte
    // count is still known. Its raw rows can then be passed over, and the object is kept with an
    // empty picture.
    if (!created && ValidDepth(bits) && FitsDibBytes(width, height, static_cast<int>(bits)))
        rawSize = static_cast<size_t>(DibStride(width, static_cast<int>(bits)) * height);
    if (created)
    {
        picture.dpiX = dpiX;
        picture.dpiY = dpiY;
    }
    // Logged, not shown: a box for every broken object of a hostile file would stop the reader,
    // and the thumbnail thread has no one to answer it.
    switch (ReadPixels(in, picture, rawSize))
    {
    case PixelRead::Done:
        return true;
    case PixelRead::NoMemory:
        WriteNLogMessage(u"%s", u"No SrcBuffer!");
        return false;
    case PixelRead::DecodeError:
        WriteNLogMessage(u"%s", u"Image Decode Error!");
        return false;
    case PixelRead::Truncated:
        break;
    }
    return false;
}

// Reads the part of the header that the given size is known to contain and brings the flags to 0
// or 1. With an older header, the style fields it lacks keep the values of a new EditObject.
void FillHeader(EditObject& header, In& in, uint32_t headerSize)
{
    HeaderBoxFields(in, header);
    if (headerSize == kHeaderSize)
    {
        HeaderStyleFields(in, header);
        // Any other value than 0 turns the shadow on, whereas the lock and hidden flags below
        // treat unknown values as off: a stored 7 becomes Shadow 1 but Locked 0.
        header.Shadow = header.Shadow != 0 ? 1 : 0;
        if (header.Locked > 1)
            header.Locked = 0;
        if (header.Hidden > 1)
            header.Hidden = 0;
    }
    else
    {
        // In older headers the shadow flag takes four bytes, not one.
        header.Shadow = in.U32() != 0 ? 1 : 0;
        header.ShadowColor = in.U32();
    }
}

// Reads one object record after its header size field; false when the list must end.
void ReadObject(In& in, EditObjectList& objects, uint32_t headerSize)
{
    const size_t start = in.Position();
    EditObject header;
    if (headerSize == kHeaderSize || headerSize == kOldHeaderSizeA || headerSize == kOldHeaderSizeB)
    {
        FillHeader(header, in, headerSize);
        // Goes to the payload by the stated header size and not by what was read, since FillHeader
        // stops after 42 of 50 bytes, or after 32 of 3936 or 7836.
        if (!in.Seek(uint64_t(start) + headerSize))
            return;
    }
    else
    {
        // An unfamiliar header size means its fields cannot be placed. The header is skipped and
        // the type set to none, so the default case below passes over the payload by its size.
        in.Skip(headerSize);
        header.Type = kObjectNone;
    }

    switch (header.Type)
    {
    case kObjectRectangle:
    case kObjectEllipse:
    case kObjectHint:
    case kObjectArrowBezier:
    case kObjectLineBezier:
    {
        // These are the sizes WriteObject puts out for the same types. A record with another size
        // is skipped whole, so that the next one is still found.
        const uint32_t expected = header.Type == kObjectRectangle ? 24
                                  : header.Type == kObjectEllipse ? 20
                                  : header.Type == kObjectHint    ? kHintSize
                                                                  : 60;
        const uint32_t size = in.U32();
        if (size != expected)
        {
            in.Skip(size);
            return;
        }
        if (in.Left() < size)
        {
            // More is skipped than is left, which marks the cursor as failed and ends the list.
            in.Skip(size);
            return;
        }
        if (header.Type == kObjectRectangle)
        {
            RectangleObjectData d;
            ShapeFields(in, d);
            d.nCorner = in.I32();
            objects.AddRectangle(header, &d);
        }
        else if (header.Type == kObjectEllipse)
        {
            EllipseObjectData d;
            ShapeFields(in, d);
            objects.AddEllipse(header, &d);
        }
        else if (header.Type == kObjectHint)
        {
            // Held on the heap because the fixed text alone makes the record over 16 KB, a lot for
            // a stack frame.
            auto d = std::make_unique<HintObjectData>();
            HintFields(in, *d);
            // The stored text may fill the whole array, so the last unit is forced to 0 to end the
            // string.
            d->Text[kFixedTextUnits - 1] = 0;
            objects.AddHint(header, d.get());
        }
        else
        {
            BezierObjectData d;
            BezierFields(in, d);
            if (header.Type == kObjectArrowBezier)
                objects.AddArrowBezier(header, &d);
            else
                objects.AddLineBezier(header, &d);
        }
        return;
    }
    // Straight lines and arrows are turned into Bézier objects on reading. The three curve colours
    // take the single line colour, and the 32-bit weight and style are narrowed to the 16 bits of
    // the curve's fields.
    case kObjectLine:
    case kObjectArrow:
    {
        const uint32_t expected = header.Type == kObjectLine ? 28 : 32;
        const uint32_t size = in.U32();
        if (size != expected || in.Left() < size)
        {
            in.Skip(size);
            return;
        }
        BezierObjectData d;
        const uint32_t colour = in.U32();
        d.LineWeight = static_cast<int16_t>(in.I32());
        d.LineStyle = static_cast<int16_t>(in.I32());
        d.clrFill = d.clrFillGradient = d.clrOutline = colour;
        d.Start = in.Point();
        d.End = in.Point();
        // With both control points on the end point, the curve stays on the straight segment from
        // Start to End.
        d.Control1 = d.Control2 = d.End;
        if (header.Type == kObjectArrow)
        {
            d.ArrowStyle = static_cast<int16_t>(in.I32());
            objects.AddArrowBezier(header, &d);
        }
        else
            objects.AddLineBezier(header, &d);
        return;
    }
    case kObjectOldText:
    {
        const uint32_t size = in.U32();
        if (size != kOldTextSize || in.Left() < size)
        {
            in.Skip(size);
            return;
        }
        TextObjectData d;
        std::vector<WCHAR> text(kFixedTextUnits);
        in.Units(text.data(), kFixedTextUnits);
        // Keeps the units before the first 0. If there is none, find returns the end and the full
        // array is taken, so no terminator is needed.
        d.Text.assign(text.data(), std::find(text.begin(), text.end(), WCHAR(0)) - text.begin());
        d.clrText = in.U32();
        d.nFontSize = in.I32();
        FontFields(in, d.hLogFont);
        d.nAlignment = static_cast<BYTE>(in.U32());
        // Four bytes that have no field in the text object; reading them brings the cursor to the
        // end of the 16492-byte payload.
        in.U32();
        // The old record knows nothing of the fields from here down, so they get fixed values: no
        // gradient, no effect and no reflection.
        d.nAlignmentV = 0;
        d.clrTextGradient = 0xFFFFFF;
        d.bGradientFill = 0;
        d.nTextEffect = 0;
        d.clrOutline1 = 0xFFFFFF;
        d.clrOutline2 = 0;
        d.nSizeOutline1 = d.nSizeOutline2 = 2;
        d.bReflectionEffect = 0;
        objects.AddText(header, &d);
        return;
    }
    case kObjectPencil:
    {
        const uint32_t size = in.U32();
        const size_t payloadStart = in.Position();
        PencilObjectData d;
        PencilFields(in, d);
        const uint32_t count = in.U32();
        // Only as many points as the file holds.
        const uint64_t available = in.Left() / 8;
        // The reservation is bounded by the bytes left, so a count of 4000000000 with 80 bytes
        // left reserves 10 points.
        d.Points.reserve(static_cast<size_t>(std::min<uint64_t>(count, available)));
        for (uint32_t i = 0; i < count && in.Left() >= 8; ++i)
            d.Points.push_back(in.Point());
        // Taken from the points really read, so it matches the vector even when the stated count
        // was larger.
        d.nCount = static_cast<int32_t>(d.Points.size());
        (void)size;
        (void)payloadStart;
        objects.AddPencil(header, &d);
        return;
    }
    case kObjectText:
    {
        const uint32_t size = in.U32();
        (void)size;
        TextObjectData d;
        const uint32_t n = in.U32();
        // Widened before doubling: 0x80000000 units would come to 0 bytes in 32 bits and pass the
        // test. It also bounds the string allocated below.
        if (uint64_t(n) * 2 > in.Left())
        {
            // Moves exactly to the end without marking a failure; the document's loop then stops
            // because nothing is left.
            in.Seek(in.Position() + in.Left());
            return;
        }
        std::u16string text(n, u'\0');
        in.Units(text.data(), n);
        // Text behind an embedded 0 is dropped, though the cursor has already passed all n units.
        text.resize(std::find(text.begin(), text.end(), u'\0') - text.begin());
        d.Text = std::move(text);
        TextStyleFields(in, d);
        d.bGradientFill = d.bGradientFill == 1 ? 1 : 0;
        d.bReflectionEffect = d.bReflectionEffect == 1 ? 1 : 0;
        // The style block may be cut off even when the text was complete; its fields would then be
        // zeros, so the object is dropped.
        if (in.Failed())
            return;
        objects.AddText(header, &d);
        return;
    }
    case kObjectCallout:
    {
        in.U32(); // the size field; the fixed block is read as laid out
        auto d = std::make_unique<CalloutObjectData>();
        if (in.Left() < kCalloutFixedSize)
        {
            in.Skip(kCalloutFixedSize);
            return;
        }
        CalloutFields(in, *d);
        d->Text[kFixedTextUnits - 1] = 0;
        // The callout needs its picture record to be readable; if the pixels fail to decode, the
        // text is dropped with it.
        if (!ReadObjectPicture(in, d->Picture, true, false))
            return;
        objects.AddCallout(header, d.get());
        return;
    }
    case kObjectPolyLine:
    {
        in.U32(); // the payload size
        PolyLineObjectData d;
        PolyLineHeadFields(in, d);
        const uint32_t count = in.U32();
        // Also widened, since 0x20000000 points of 8 bytes would wrap to 0. The vector is resized
        // only after this test.
        if (uint64_t(count) * 8 > in.Left())
        {
            in.Seek(in.Position() + in.Left());
            return;
        }
        d.Points.resize(count);
        for (auto& p : d.Points)
            p = in.Point();
        if (!ReadObjectPicture(in, d.NodePicture, false, false))
            return;
        objects.AddPolyLine(header, &d);
        return;
    }
    case kObjectBitmap:
    {
        in.U32(); // a fixed 41 that readers ignore
        BitmapObjectData d;
        BitmapFields(in, d);
        // Bitmap pictures are the ones stored with a palette, so both options are on, unlike for
        // callouts and poly-lines.
        if (!ReadObjectPicture(in, d.Picture, true, true))
            return;
        objects.AddBitmap(header, &d);
        return;
    }
    case kObjectOldBitmap:
    case kObjectOldStyledBitmap:
    {
        BitmapObjectData d;
        // The styled form has 24 bytes in front of the picture: an unused number, the turn,
        // saturation, contrast, brightness and a 12-byte gap. The plain form goes straight from
        // header to picture head.
        if (header.Type == kObjectOldStyledBitmap)
        {
            in.U32();
            header.Rotation = in.F32();
            // Read as signed bytes, so a stored 0xFF means -1 and not 255.
            d.nSaturation = static_cast<int8_t>(in.U8());
            d.nContrast = static_cast<int8_t>(in.U8());
            d.nBrightness = in.I16();
            in.Skip(12);
        }
        if (in.Failed() || !ReadObjectPicture(in, d.Picture, true, true))
            return;
        objects.AddBitmap(header, &d);
        return;
    }
    default:
    {
        const uint32_t size = in.U32();
        WriteNLogMessage(u"Unknown Object. ID = %d. Skipping %d bytes", static_cast<int>(header.Type),
                         static_cast<int>(size));
        // The size field lets a document with unfamiliar object types still be read: only those
        // objects are lost.
        in.Skip(size);
        return;
    }
    }
}

bool SameTextIgnoringCase(const WCHAR* a, const char* b)
{
    // Runs while either text has characters, so a shorter text meets the other's character with
    // its 0 and fails. Only a is raised to upper case, so b must be given in capitals.
    for (; *a || *b; ++a, ++b)
    {
        WCHAR ca = *a;
        if (ca >= u'a' && ca <= u'z')
            ca = static_cast<WCHAR>(ca - u'a' + u'A');
        if (ca != static_cast<WCHAR>(*b))
            return false;
    }
    return true;
}

} // namespace

// Parses a document held in memory. Version 1 goes from the signature straight to the main
// picture, version 2 puts a preview flag before it, and version 3 adds the two metadata blocks
// before that. The xmp and exif strings are set for version 3 and left as they were for the
// others. With mode 1 and a stored preview, the preview becomes the picture and no objects are
// read; without one, mode 1 reads the full document.
NImageFileResult ReadTvqDocumentBytes(EditObjectList& objects, NImage& picture, const BYTE* data, size_t size,
                                      uint64_t* readPosition, uint32_t* width, uint32_t* height, int mode,
                                      std::string* xmp, std::string* exif)
{
    objects.Clear();
    In in(data, size);
    // One unit longer than what is read, so the text ends in a 0 whatever the file holds.
    WCHAR magic[10] = {};
    in.Units(magic, 9);
    int version = 0;
    if (!in.Failed())
    {
        if (SameTextIgnoringCase(magic, "TVQDOC1"))
            version = 1;
        else if (SameTextIgnoringCase(magic, "TVQDOC2"))
            version = 2;
        else if (SameTextIgnoringCase(magic, "TVQDOC3"))
            version = 3;
    }
    if (version == 0)
        return kImageFileFormatWrongId;
    // Every exit below goes through here, so the caller also learns on an error how far reading
    // got. A wrong signature returns earlier and leaves readPosition alone.
    auto finish = [&](NImageFileResult result)
    {
        if (readPosition)
            *readPosition = in.Position();
        return result;
    };

    if (version == 3)
    {
        const uint32_t xmpSize = in.U32();
        const BYTE* xmpBytes = in.Take(xmpSize);
        if (xmp)
        {
            xmp->clear();
            // XMP is text and is cut at its first 0; EXIF below is binary data in which zeros are
            // normal, so it keeps its full length.
            if (xmpBytes)
                xmp->assign(reinterpret_cast<const char*>(xmpBytes),
                            std::find(xmpBytes, xmpBytes + xmpSize, BYTE(0)) - xmpBytes);
        }
        const uint32_t exifSize = in.U32();
        const BYTE* exifBytes = in.Take(exifSize);
        if (exif)
        {
            exif->clear();
            if (exifBytes)
                exif->assign(reinterpret_cast<const char*>(exifBytes), exifSize);
        }
        // One test covers both blocks: if the first does not fit, the cursor is at the end and
        // failed, the second size reads as 0, and the failure is still set here.
        if (in.Failed())
            return finish(kImageFileFormatInvalid);
    }

    if (version >= 2 && in.U8() != 0)
    {
        const uint32_t previewWidth = in.U32();
        const uint32_t previewHeight = in.U32();
        const uint32_t blockSize = in.U32();
        // Taken in every mode, because passing over the block is what leads to the main picture's
        // head.
        const BYTE* block = in.Take(blockSize);
        if (!block)
            return finish(kImageFileFormatInvalid);
        if (mode == 1)
        {
            if (!CreatePicture(picture, previewWidth, previewHeight, 24, nullptr))
                return finish(kImageFileFormatInvalid);
            if (!Inflate(block, blockSize, picture))
                return finish(kImageFileMemoryDecompressionFailed);
            // Width and height then describe the full picture, while the picture itself has the
            // preview's size.
            const uint32_t mainWidth = in.U32();
            const uint32_t mainHeight = in.U32();
            if (width)
                *width = mainWidth;
            if (height)
                *height = mainHeight;
            return finish(kImageFileNoError);
        }
    }

    const uint32_t mainWidth = in.U32();
    const uint32_t mainHeight = in.U32();
    const uint32_t bits = in.U32();
    const uint32_t dpiX = in.U32();
    const uint32_t dpiY = in.U32();
    const BYTE* palette = nullptr;
    if (ValidDepth(bits) && bits <= 8)
        palette = in.Take(3u << bits);
    if (in.Failed())
        return finish(kImageFileFormatInvalid);
    // Reported before the size is judged, so the caller gets the dimensions even of a picture that
    // is then refused.
    if (width)
        *width = mainWidth;
    if (height)
        *height = mainHeight;
    // A picture of 1000 x 1000 at 24 bits takes 3000000 bytes, so a compressed block must have at
    // least 2907 bytes to get past this test.
    if (ValidDepth(bits) && FitsDibBytes(mainWidth, mainHeight, static_cast<int>(bits)) &&
        !in.CanFill(DibStride(mainWidth, static_cast<int>(bits)) * mainHeight))
        return finish(kImageFileFormatInvalid);
    // Unlike an object's picture, the main picture must come into being, or the whole document is
    // refused.
    if (!CreatePicture(picture, mainWidth, mainHeight, bits, palette))
        return finish(kImageFileFormatInvalid);
    const uint32_t compressed = in.U32();
    if (compressed == 1)
    {
        const uint32_t n = in.U32();
        const BYTE* block = in.Take(n);
        if (!block)
            return finish(kImageFileFormatInvalid);
        if (!Inflate(block, n, picture))
            return finish(kImageFileMemoryDecompressionFailed);
    }
    else
    {
        const BYTE* raw = in.Take(PixelBytes(picture));
        if (!raw)
            return finish(kImageFileFormatInvalid);
        std::memcpy(picture.pixels, raw, PixelBytes(picture));
    }
    picture.dpiX = dpiX;
    picture.dpiY = dpiY;

    // Each round takes at least the 4 bytes of the header size, so the loop comes to an end. A
    // damaged record list is no error: the objects read so far are kept and the result is still
    // success.
    while (!in.Failed() && !in.AtEnd())
    {
        const uint32_t headerSize = in.U32();
        if (in.Failed() || headerSize == 0)
            break;
        ReadObject(in, objects, headerSize);
    }
    return finish(kImageFileNoError);
}

// Loads the whole file and leaves the parsing to ReadTvqDocumentBytes. The list is emptied before
// the file is opened, so the old objects are gone even when opening fails.
NImageFileResult ReadTvqDocument(EditObjectList& objects, NImage& picture, const WCHAR* path,
                                 uint64_t* readPosition, uint32_t* width, uint32_t* height, int mode,
                                 std::string* xmp, std::string* exif)
{
    objects.Clear();
    NFile file;
    if (!path || !file.Open(path, NFile::kRead | NFile::kShareRead))
        return kImageFileFailedOpenRead;
    const ULONGLONG length = file.GetLength();
    std::vector<BYTE> bytes;
    try
    {
        bytes.resize(static_cast<size_t>(length));
    }
    catch (const std::bad_alloc&)
    {
        return kImageFileMemoryAllocationFailed;
    }
    size_t got = 0;
    while (got < bytes.size())
    {
        // Read takes its count as a DWORD, so larger files are read in pieces of at most 1 GB.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - got, 1u << 30));
        const DWORD n = file.Read(bytes.data() + got, chunk);
        if (n == 0)
            break;
        got += n;
    }
    // If reading stopped early, the tail that was not filled is cut off, and the parser's bounds
    // checks judge what is there.
    bytes.resize(got);
    return ReadTvqDocumentBytes(objects, picture, bytes.data(), bytes.size(), readPosition, width, height,
                                mode, xmp, exif);
}

// Appends one object in the document's record format, its pictures compressed. Success with
// nothing appended is possible for an object without payload data, and after a failure out may end
// in a partial record.
NImageFileResult WriteTvqObjectRecord(std::vector<BYTE>& out, const EditObject& object)
{
    try
    {
        Out writer(out);
        return WriteObject(writer, object, true);
    }
    catch (const std::bad_alloc&)
    {
        return kImageFileMemoryAllocationFailed;
    }
}

// Adds the object of one record to the list. The sizes are checked on the raw bytes first, then
// ReadObject does the work, and the end position and the object count confirm the result. When it
// returns false for bytes left over, the list may already have grown.
bool ReadTvqObjectRecord(const BYTE* data, size_t size, EditObjectList& objects)
{
    if (!data || size < 4)
        return false;
    // Unlike a document, a record alone is taken only when every size in it matches its bytes.
    constexpr size_t kPayloadAt = 4 + kHeaderSize + 4;
    auto le = [data](size_t at)
    {
        return static_cast<uint32_t>(data[at]) | (static_cast<uint32_t>(data[at + 1]) << 8) |
               (static_cast<uint32_t>(data[at + 2]) << 16) | (static_cast<uint32_t>(data[at + 3]) << 24);
    };
    // The length is tested first because le reads without bounds checks; 58 bytes cover the three
    // numbers taken from the head.
    if (size < kPayloadAt || le(0) != kHeaderSize)
        return false;
    const uint32_t type = le(4);
    const uint64_t payloadSize = le(4 + kHeaderSize);
    // Pictures carry sizes of their own, which their reader checks against the bytes.
    if (type != kObjectCallout && type != kObjectBitmap && payloadSize != size - kPayloadAt)
        return false;
    // The count sits behind the 12 bytes of pencil fields. A payload of 40 bytes must state (40 -
    // 16) / 8 = 3 points.
    if (type == kObjectPencil && (payloadSize < 16 || size < kPayloadAt + 16 || le(kPayloadAt + 12) != (payloadSize - 16) / 8))
        return false;
    // A payload of 141 bytes must state (141 - 131) / 2 = 5 units. An odd byte lost in the
    // division is caught by the AtEnd test below.
    if (type == kObjectText && (payloadSize < 131 || le(kPayloadAt) != (payloadSize - 131) / 2))
        return false;
    In in(data, size);
    const uint32_t headerSize = in.U32();
    const size_t before = objects.Count();
    ReadObject(in, objects, headerSize);
    // The count shows whether ReadObject accepted the record, since it drops unknown or broken
    // objects without a word. AtEnd refuses bytes behind the record.
    return !in.Failed() && in.AtEnd() && objects.Count() == before + 1;
}
