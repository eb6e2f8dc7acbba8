#include "formats/NImageFileGIF.h"

#include "base/NFile.h"
#include "formats/ByteReader.h"
#include "formats/ByteWriter.h"
#include "formats/Palette.h"
#include "formats/RowWriters.h"
#include "imagefile/ContentTests.h"
#include "platform/gdi/PictureLimits.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
constexpr int kExtensionIntroducer = 0x21;
constexpr int kImageSeparator = 0x2C;
constexpr int kTrailer = 0x3B;
constexpr int kGraphicControlLabel = 0xF9;

constexpr int kMaxFirstFrameSide = 32000;
constexpr int kMaxLaterFrameSide = 4000;
constexpr uint16_t kNoTransparency = 0xFFFF;
constexpr uint16_t kDefaultDelay = 5; // hundredths; shorter delays read as this
constexpr COLORREF kMagenta = 0xFF00FF;
constexpr uint16_t kSaveDelayMs = 100;
constexpr int kMaxSide = 0xFFFF;

struct ScreenDescriptor
{
    int width = 0;
    int height = 0;
    BYTE packed = 0;
    BYTE background = 0;
    bool HasGlobalTable() const { return (packed & 0x80) != 0; }
    int TableEntries() const { return 2 << (packed & 7); }
};

struct ImageDescriptor
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    BYTE packed = 0;
    bool HasLocalTable() const { return (packed & 0x80) != 0; }
    bool Interlaced() const { return (packed & 0x40) != 0; }
    int TableEntries() const { return 2 << (packed & 7); }
};

ScreenDescriptor ReadScreen(ByteReader& in)
{
    ScreenDescriptor s;
    s.width = in.LE16();
    s.height = in.LE16();
    s.packed = in.U8();
    s.background = in.U8();
    in.U8(); // pixel aspect ratio: not used
    return s;
}

ImageDescriptor ReadDescriptor(ByteReader& in)
{
    ImageDescriptor d;
    d.left = in.LE16();
    d.top = in.LE16();
    d.width = in.LE16();
    d.height = in.LE16();
    d.packed = in.U8();
    return d;
}

void SkipSubBlocks(ByteReader& in)
{
    for (;;)
    {
        const int length = in.NextByte();
        if (length <= 0 || !in.Skip(uint64_t(length)))
            return;
    }
}

// The minimum code size byte and the data sub-blocks of a frame that is not decoded.
void SkipImageData(ByteReader& in)
{
    if (in.NextByte() >= 0)
        SkipSubBlocks(in);
}

bool HasSignature(ByteReader& in)
{
    BYTE signature[6];
    return in.ReadExact(signature, sizeof signature) && IsGifData(signature, 0, sizeof signature);
}

struct FrameControl
{
    bool present = false;
    BYTE packed = 0;
    uint16_t delay = 0;
    BYTE transparentIndex = 0;
};

// The graphic control extension after its label: one sub-block of packed byte, delay and
// transparent index (usually 4 bytes; missing fields read as 0), then any further sub-blocks.
FrameControl ReadControl(ByteReader& in)
{
    FrameControl control;
    control.present = true;
    const int size = in.NextByte();
    if (size > 0)
    {
        BYTE fields[255] = {};
        in.Read(fields, size_t(size));
        control.packed = fields[0];
        control.delay = uint16_t(fields[1] | fields[2] << 8);
        control.transparentIndex = fields[3];
    }
    if (size != 0)
        SkipSubBlocks(in);
    return control;
}

struct FrameValues
{
    uint16_t delay = kDefaultDelay;
    uint16_t transparent = kNoTransparency;
    uint8_t disposal = 1;
};

FrameValues ValuesOf(const FrameControl& control)
{
    FrameValues v;
    if (!control.present)
        return v;
    v.delay = control.delay <= kDefaultDelay ? kDefaultDelay : control.delay;
    v.transparent = (control.packed & 1) ? control.transparentIndex : kNoTransparency;
    const int method = (control.packed >> 2) & 7;
    // Only "leave", "restore to background" and method 4 keep their value; the rest read as "leave".
    v.disposal = uint8_t(method == 0 || method == 2 || method == 4 ? method : 1);
    return v;
}

int FrameBits(int entries)
{
    return entries <= 2 ? 1 : entries <= 16 ? 4 : 8;
}

// The strip band of frame k starts at bitmap row k * bandHeight (bottom-up), its top row being the
// band's last.
struct Composer
{
    NImage& strip;
    int screenWidth;
    int bandHeight;
    bool paletteMode;
    BYTE background;

    void Compose(int band, const BYTE* frame, uint32_t frameStride, const ImageDescriptor& d,
                 const RgbPalette& colors, int frameBits, const FrameValues& values) const
    {
        const size_t bandBytes = size_t(strip.stride) * size_t(bandHeight);
        BYTE* bandStart = strip.pixels + bandBytes * size_t(band);
        if (band > 0)
        {
            if (values.disposal == 2)
            {
                if (paletteMode && values.transparent == kNoTransparency)
                    for (int r = 0; r < bandHeight; ++r)
                        FillIndexRow(bandStart + size_t(r) * strip.stride, size_t(screenWidth),
                                     strip.bitCount, background);
            }
            else
                std::memcpy(bandStart, bandStart - bandBytes, bandBytes);
        }
        const unsigned mask = (1u << frameBits) - 1;
        const int rows = std::min(d.height, bandHeight - d.top);
        const int columns = std::min(d.width, screenWidth - d.left);
        for (int y = 0; y < rows; ++y)
        {
            BYTE* to = bandStart + size_t(bandHeight - 1 - (d.top + y)) * strip.stride;
            const BYTE* from = frame + size_t(d.height - 1 - y) * frameStride;
            for (int x = 0; x < columns; ++x)
            {
                const unsigned index = from[x] & mask;
                if (index == values.transparent)
                    continue;
                const size_t sx = size_t(d.left + x);
                if (paletteMode)
                    SetPackedIndex(to, sx, strip.bitCount, index);
                else
                {
                    BYTE* p = to + 3 * sx;
                    p[0] = colors[3 * index + 2];
                    p[1] = colors[3 * index + 1];
                    p[2] = colors[3 * index];
                }
            }
        }
    }
};

// The sides of a frame the counting pass takes at all.
bool HasCountedSides(const ImageDescriptor& d)
{
    return d.width >= 1 && d.width <= kMaxFirstFrameSide && d.height >= 1 && d.height <= kMaxFirstFrameSide;
}

// A frame the load decodes: inside the logical screen, and after the first one at most 4,000
// pixels a side.
bool IsDecodable(const ImageDescriptor& d, const ScreenDescriptor& screen, bool first)
{
    const int maxSide = first ? kMaxFirstFrameSide : kMaxLaterFrameSide;
    return d.width >= 1 && d.height >= 1 && d.left < screen.width && d.top < screen.height &&
           d.width <= screen.width && d.height <= screen.height && d.width <= maxSide && d.height <= maxSide;
}

struct LoadMode
{
    int count = 0;            // frames of the counting pass
    bool paletteMode = false; // the strip keeps the indexes of one global table
    bool single = false;      // the first frame alone, at its own size
};

// One frame as read before its image data: its place, its working palette and control values.
struct FrameHeader
{
    ImageDescriptor descriptor;
    RgbPalette colors;
    int bits = 8;
    FrameValues values;
};

// The reading of one load after the signature: the screen, then every block up to the trailer,
// each frame decoded alone (single mode) or composed into its band of the strip.
class GifFrameLoader
{
public:
    GifFrameLoader(ByteReader& in, NImageFile& file, NImage& picture, const LoadMode& mode)
        : m_in(in), m_file(file), m_picture(picture), m_mode(mode)
    {
    }

    NImageFileResult ReadFrames()
    {
        ReadScreenAndTable();
        FrameControl pending;
        for (;;)
        {
            const int introducer = m_in.NextByte();
            if (introducer < 0 || introducer == kTrailer)
                return kImageFileNoError;
            if (introducer == kExtensionIntroducer)
            {
                if (m_in.NextByte() == kGraphicControlLabel)
                    pending = ReadControl(m_in);
                else
                    SkipSubBlocks(m_in);
                continue;
            }
            if (introducer != kImageSeparator)
                continue;
            const FrameHeader header = ReadFrameHeader(ValuesOf(pending));
            pending = FrameControl();
            bool done = false;
            if (NImageFileResult result = ReadFrame(header, done))
                return result;
            if (done)
                return kImageFileNoError;
        }
    }

    int Decoded() const { return m_decoded; }
    int BandHeight() const { return m_screen.height; }

private:
    void ReadScreenAndTable()
    {
        m_screen = ReadScreen(m_in);
        m_global.fill(0xFF);
        m_globalEntries = m_screen.TableEntries();
        if (m_screen.HasGlobalTable())
            ReadPaletteEntries(m_in, m_globalEntries, PaletteLayout::Rgb, m_global);
        else
            FillGreyRamp(m_global, m_globalEntries);
        m_file.colorTableSize = m_screen.HasGlobalTable() ? uint32_t(m_globalEntries) : 256;
    }

    // The descriptor and the frame's own table, the transparent entry made magenta.
    FrameHeader ReadFrameHeader(const FrameValues& values)
    {
        FrameHeader h;
        h.descriptor = ReadDescriptor(m_in);
        h.values = values;
        h.colors = m_global;
        int entries = m_globalEntries;
        if (h.descriptor.HasLocalTable())
        {
            entries = h.descriptor.TableEntries();
            h.colors.fill(0xFF);
            ReadPaletteEntries(m_in, entries, PaletteLayout::Rgb, h.colors);
            if (!m_screen.HasGlobalTable())
                m_file.colorTableSize = uint32_t(entries);
        }
        h.bits = FrameBits(entries);
        if (values.transparent != kNoTransparency)
        {
            BYTE* entry = &h.colors[3 * size_t(values.transparent)];
            entry[0] = 255;
            entry[1] = 0;
            entry[2] = 255;
        }
        return h;
    }

    // The image data of one frame; done once the frames wanted are all read.
    NImageFileResult ReadFrame(const FrameHeader& h, bool& done)
    {
        if (!IsDecodable(h.descriptor, m_screen, m_decoded == 0))
        {
            if (m_decoded == 0)
                return kImageFileFormatInitialization;
            SkipImageData(m_in);
            return kImageFileNoError;
        }
        if (m_mode.single)
        {
            done = true;
            return DecodeAlone(h);
        }
        if (NImageFileResult result = DecodeIntoBand(h))
            return result;
        done = m_decoded == m_mode.count;
        return kImageFileNoError;
    }

    NImageFileResult DecodeAlone(const FrameHeader& h)
    {
        const ImageDescriptor& d = h.descriptor;
        if (!FitsDecodeLimits(d.width, d.height, h.bits) ||
            !m_picture.Create(d.width, d.height, h.bits, kMagenta, h.colors.data()))
            return kImageFileMemoryAllocationFailed;
        GifLzwDecoder decoder;
        decoder.DecodeFrame(m_in, {m_picture.pixels, m_picture.stride, m_picture.bitCount, uint16_t(d.width), d.height,
                                   d.Interlaced()},
                            false);
        Record(h.values);
        return kImageFileNoError;
    }

    // Frames are decoded one index a byte and composed from there.
    NImageFileResult DecodeIntoBand(const FrameHeader& h)
    {
        const ImageDescriptor& d = h.descriptor;
        const uint32_t frameStride = uint32_t(DibStride(uint64_t(d.width), 8));
        const size_t frameBytes = size_t(frameStride) * size_t(d.height);
        std::unique_ptr<BYTE[]> frame(new (std::nothrow) BYTE[frameBytes]);
        if (!frame)
        {
            if (m_decoded == 0)
                return kImageFileMemoryAllocationFailed;
            SkipImageData(m_in);
            return kImageFileNoError;
        }
        // Rows the data never reaches leave the band as it was.
        const FrameValues& values = h.values;
        std::memset(frame.get(), values.transparent != kNoTransparency ? values.transparent : 0, frameBytes);
        GifLzwDecoder decoder;
        decoder.DecodeFrame(m_in, {frame.get(), frameStride, 8, uint16_t(d.width), d.height, d.Interlaced()}, false);
        if (m_decoded == 0 && !CreateStrip(h))
            return kImageFileMemoryAllocationFailed;
        const Composer composer = {m_picture, m_screen.width, m_screen.height, m_mode.paletteMode,
                                   m_screen.background};
        composer.Compose(m_decoded, frame.get(), frameStride, d, h.colors, h.bits, values);
        Record(values);
        return kImageFileNoError;
    }

    bool CreateStrip(const FrameHeader& h)
    {
        const int stripBits = m_mode.paletteMode ? h.bits : 24;
        const int64_t stripHeight = int64_t(m_screen.height) * m_mode.count;
        return FitsDecodeLimits(m_screen.width, stripHeight, stripBits) &&
               m_picture.Create(m_screen.width, int(stripHeight), stripBits, kMagenta,
                                m_mode.paletteMode ? h.colors.data() : nullptr);
    }

    // The frame's list entries, and the transparency mark of the last frame that had one (creating
    // the strip clears it, so it is set again after every frame).
    void Record(const FrameValues& values)
    {
        const size_t k = size_t(m_decoded++);
        m_file.frameDelays[k] = values.delay;
        m_file.frameDisposals[k] = values.disposal;
        m_file.frameTransparentIndexes[k] = values.transparent;
        if (values.transparent != kNoTransparency)
        {
            m_marked = true;
            m_markIndex = values.transparent;
        }
        if (!m_marked)
            return;
        m_picture.hasTransparency = 1;
        if (m_mode.paletteMode)
            m_picture.transparentIndex = BYTE(m_markIndex);
        else
            m_picture.transparentColor = kMagenta;
    }

    ByteReader& m_in;
    NImageFile& m_file;
    NImage& m_picture;
    const LoadMode m_mode;
    ScreenDescriptor m_screen;
    RgbPalette m_global{};
    int m_globalEntries = 0;
    int m_decoded = 0;
    bool m_marked = false;
    uint16_t m_markIndex = 0;
};

void WriteScreen(ByteWriter& out, const NImage& reference)
{
    const int bits = reference.bitCount;
    out.PutBytes("GIF89a", 6);
    WriteUInt16LE(WORD(reference.width), out);
    WriteUInt16LE(WORD(reference.height), out);
    out.Put8(bits == 1 ? 0x80 : bits == 4 ? 0xE3 : 0xE7);
    out.Put8(0); // background colour index
    out.Put8(0); // pixel aspect ratio
    WriteGifColorTable(reference, out, bits);
}

bool FitsGifSides(const NImage& image)
{
    return image.width <= kMaxSide && image.height <= kMaxSide;
}
} // namespace

int CountGifFrames(ByteReader& in, bool* localTable)
{
    if (localTable)
        *localTable = false;
    if (!HasSignature(in))
        return -2;
    const ScreenDescriptor screen = ReadScreen(in);
    if (screen.HasGlobalTable())
        in.Skip(uint64_t(3) * uint64_t(screen.TableEntries()));
    const uint64_t bandPixels = uint64_t(screen.width) * uint64_t(screen.height);
    int count = 0;
    for (;;)
    {
        const int introducer = in.NextByte();
        if (introducer < 0 || introducer == kTrailer)
            break;
        if (introducer == kExtensionIntroducer)
        {
            in.NextByte();
            SkipSubBlocks(in);
            continue;
        }
        if (introducer != kImageSeparator)
            continue;
        const ImageDescriptor d = ReadDescriptor(in);
        // Later frames count only when the load decodes them into a band, so that every counted
        // frame has one; a first frame the load refuses still counts, to give its own result.
        const bool counted = HasCountedSides(d) && (count == 0 || IsDecodable(d, screen, false));
        // The strip holds a whole logical screen per frame, whatever the frames' own sizes.
        if (counted && count > 0 && uint64_t(count + 1) * bandPixels > kMaxDecodedPixels)
            break;
        if (d.HasLocalTable())
        {
            if (localTable && counted)
                *localTable = true;
            in.Skip(uint64_t(3) * uint64_t(d.TableEntries()));
        }
        SkipImageData(in);
        if (counted)
            ++count;
    }
    return count;
}

int CountGifFrames(const WCHAR* path, bool* localTable)
{
    NFile file;
    if (!path || !file.Open(path, NFile::kRead | NFile::kShareReadWrite))
    {
        if (localTable)
            *localTable = false;
        return -1;
    }
    ByteReader in(file);
    return CountGifFrames(in, localTable);
}

void WriteGifColorTable(const NImage& image, ByteWriter& stream, int bits)
{
    WritePaletteEntries(stream, image, 1 << std::clamp(bits, 0, 8), PaletteLayout::Rgb);
}

NImageFileResult WriteGifFrame(NImageFileGIF* object, ByteWriter& stream, const NImage& image,
                               uint16_t delayMs, bool localTable)
{
    const int bits = image.bitCount;
    if (bits > 8)
        return kImageFileImageWrongBpp;
    if (!image.pixels || !object)
        return kImageFileMemoryAllocationFailed;

    stream.Put8(kExtensionIntroducer);
    stream.Put8(kGraphicControlLabel);
    stream.Put8(4);
    // Disposal 2 ("restore to background") with the transparency flag.
    stream.Put8(image.hasTransparency ? 9 : 0);
    WriteUInt16LE(uint16_t(delayMs / 10), stream);
    stream.Put8(image.transparentIndex);
    stream.Put8(0);

    stream.Put8(kImageSeparator);
    WriteUInt16LE(0, stream);
    WriteUInt16LE(0, stream);
    WriteUInt16LE(WORD(image.width), stream);
    WriteUInt16LE(WORD(image.height), stream);
    if (localTable)
    {
        stream.Put8(BYTE(0x80 | (bits - 1)));
        WriteGifColorTable(image, stream, bits);
    }
    else
        stream.Put8(0);

    const int minimum = std::max(bits, 2);
    stream.Put8(BYTE(minimum));
    object->encoder.Compress({image.pixels, image.width, image.height, bits}, minimum + 1, stream);
    stream.Put8(0);
    return kImageFileNoError;
}

NImageFileGIF::NImageFileGIF() = default;

NImageFileGIF::~NImageFileGIF()
{
    // An animation never ended leaves the target as it was.
    m_writer.reset();
    m_output.reset();
}

NImageFileResult NImageFileGIF::Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target)
{
    SetFileName(path);
    NFile file;
    if (!path || !file.Open(path, NFile::kRead | NFile::kShareReadWrite))
        return kImageFileFailedOpenRead;
    ByteReader in(file);
    return LoadFrom(in, thumbnail, firstFrameOnly, target);
}

NImageFileResult NImageFileGIF::LoadFrom(ByteReader& in, bool thumbnail, bool firstFrameOnly, NImage* target)
{
    bool localSeen = false;
    const int count = CountGifFrames(in, &localSeen);
    if (count == -2)
        return kImageFileFormatWrongId;
    if (count <= 0)
        return kImageFileFormatInvalid;
    const bool firstLoad = pageCount == 0;
    if (firstLoad)
    {
        page = 0;
        SetFrameCount(uint32_t(count));
    }
    frameDelays.assign(size_t(count), 0);
    frameDisposals.assign(size_t(count), 0);
    frameTransparentIndexes.assign(size_t(count), 0);

    const LoadMode mode = {count, count == 1 || !localSeen, count == 1 || thumbnail || firstFrameOnly};
    in.Seek(6);
    GifFrameLoader loader(in, *this, target ? *target : image, mode);
    if (NImageFileResult result = loader.ReadFrames())
        return result;

    bytesRead = in.Position();
    NImage& picture = target ? *target : image;
    originalWidth = picture.width;
    originalHeight = picture.height;
    if (!mode.single)
    {
        // Only frames that took a band are pages: the strip may hold bands that no frame reached.
        const int decoded = loader.Decoded();
        picture.height = loader.BandHeight();
        originalHeight = picture.height * decoded;
        frameDelays.resize(size_t(decoded));
        frameDisposals.resize(size_t(decoded));
        frameTransparentIndexes.resize(size_t(decoded));
        if (firstLoad)
            SetFrameCount(uint32_t(decoded));
    }
    return kImageFileNoError;
}

void NImageFileGIF::SetFrameCount(uint32_t frames)
{
    multiPage = frames > 1;
    animated = multiPage;
    pageCount = frames;
}

NImageFileResult NImageFileGIF::Save(const WCHAR* path, NImage* picture, NImageMetadata*)
{
    const NImage* source = picture ? picture : &image;
    if (!source->valid || !source->pixels)
        return kImageFileImageNotValid;
    NImage reduced;
    if (source->bitCount > 8)
    {
        // The reduction drops a colour key: the quantiser may merge that colour with others.
        if (!reduced.CopyFrom(*source) || !reduced.ConvertBitDepth(8, 0))
            return kImageFileImageCreationFailed;
        source = &reduced;
    }
    if (!FitsGifSides(*source))
        return kImageFileFormatSubfeatureNotSupported;
    NFile file;
    if (!path || !file.OpenForSafeSave(path))
        return kImageFileFailedOpenWrite;
    {
        ByteWriter out(file);
        WriteScreen(out, *source);
        if (NImageFileResult result = WriteGifFrame(this, out, *source, kSaveDelayMs, false))
            return result;
        out.Put8(kTrailer);
        out.Flush();
    }
    return file.Commit() ? kImageFileNoError : kImageFileFailedOpenWrite;
}

NImageFileResult NImageFileGIF::SaveFrom(const WCHAR* path, NImageFile* source)
{
    return SaveFromSource(path, source);
}

NImageFileType NImageFileGIF::GetFileType() const
{
    return kFileTypeGIF;
}

bool NImageFileGIF::IsAnimation() const
{
    return multiPage != 0;
}

NImageFileResult NImageFileGIF::BeginMultiPage(const WCHAR* path, NImage* reference)
{
    m_writer.reset();
    m_output.reset();
    if (!reference || !reference->valid || !reference->pixels)
        return kImageFileImageNotValid;
    if (reference->bitCount > 8)
        return kImageFileImageWrongBpp;
    if (!FitsGifSides(*reference))
        return kImageFileFormatSubfeatureNotSupported;
    auto file = std::make_unique<NFile>();
    if (!path || !file->OpenForSafeSave(path))
        return kImageFileFailedOpenWrite;
    m_output = std::move(file);
    m_writer = std::make_unique<ByteWriter>(*m_output);
    WriteScreen(*m_writer, *reference);
    return kImageFileNoError;
}

NImageFileResult NImageFileGIF::AddPage(NImage* pageImage)
{
    if (!m_writer)
        return kImageFileFailedOpenWrite;
    if (!pageImage)
        return kImageFileMemoryAllocationFailed;
    if (pageImage->bitCount <= 8 && !FitsGifSides(*pageImage))
        return kImageFileFormatSubfeatureNotSupported;
    return WriteGifFrame(this, *m_writer, *pageImage, writeFrameDelay, true);
}

NImageFileResult NImageFileGIF::EndMultiPage()
{
    if (!m_writer)
        return kImageFileNoError;
    m_writer->Put8(kTrailer);
    m_writer->Flush();
    m_writer.reset();
    const bool committed = m_output->Commit();
    m_output.reset();
    return committed ? kImageFileNoError : kImageFileFailedOpenWrite;
}
