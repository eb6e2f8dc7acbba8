/*
 * Decodes an animated PNG into frames of the whole canvas. ReadApngFrames opens and measures the
 * file, then an ApngWalk reads chunk after chunk and feeds a libpng push decoder whose row
 * callback fills one shared raw frame. A frame is known to be complete only when the next fcTL or
 * the IEND arrives, so composing lags a step behind: the walk holds the control values and the
 * canvas of the frame still being decoded. Later frames each get a new decoder, which is first fed
 * the header with the frame's size and the chunks stored from before the image data.
 */
#include "imagefile/ApngReader.h"

#include "imagefile/NImageFilePNG.h"
#include "imagefile/PngReadHandles.h"
#include "imagefile/StdioFile.h"
#include "platform/kernel/Utf.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace
{
constexpr uint32_t kChunkIHDR = PngChunkType("IHDR");
constexpr uint32_t kChunkIDAT = PngChunkType("IDAT");
constexpr uint32_t kChunkIEND = PngChunkType("IEND");
constexpr uint32_t kChunkacTL = PngChunkType("acTL");
constexpr uint32_t kChunkfcTL = PngChunkType("fcTL");
constexpr uint32_t kChunkfdAT = PngChunkType("fdAT");

// A whole IEND chunk of length zero with its CRC, fed to the decoder to close a frame.
constexpr png_byte kEndChunk[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
// Sequence number 4, width, height, x and y 16, the two delay values 4, disposal and blending 2:
// 26 bytes.
constexpr uint32_t kFrameControlLength = 26;

uint32_t BigEndian32(const BYTE* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t BigEndian16(const BYTE* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

bool IsAsciiLetter(BYTE c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The decoder of one frame: a push reader whose rows land in the raw frame.
using FrameDecoder = PngReadHandles;

// The raw frame: canvas-wide rows, of which a frame of the region's size uses the first ones.
struct RawFrame
{
    std::vector<BYTE> pixels;
    // Pointers into pixels at a stride of canvasWidth * 4 bytes, also for narrower frames; they
    // hold as long as pixels is not reallocated.
    std::vector<BYTE*> rows;
    uint32_t canvasWidth = 0;
    uint32_t canvasHeight = 0;
    uint32_t frameWidth = 0; // the size the running decoder was told
    uint32_t frameHeight = 0;
};

// libpng calls this when it has read everything ahead of the image data. The transforms requested
// here turn each PNG colour type into 8-bit blue, green, red and alpha. png_error does not return:
// it ends the running FeedDecoder call with a failure.
void FrameInfo(png_structp png, png_infop info)
{
    auto* raw = static_cast<RawFrame*>(png_get_progressive_ptr(png));
    if (png_get_image_width(png, info) != raw->frameWidth ||
        png_get_image_height(png, info) != raw->frameHeight)
        png_error(png, "Frame size differs from its control chunk");
    png_set_bgr(png);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Takes effect only for images without alpha; a tRNS has already become an alpha channel
    // through png_set_expand.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The rows of the raw frame are laid out for 4 bytes a pixel, so any other row length is
    // refused before the first row is written.
    if (png_get_rowbytes(png, info) != size_t(raw->frameWidth) * 4)
        png_error(png, "Frame rows are not 4 bytes a pixel");
}

void FrameRow(png_structp png, png_bytep row, png_uint_32 rowNumber, int)
{
    auto* raw = static_cast<RawFrame*>(png_get_progressive_ptr(png));
    if (rowNumber >= raw->frameHeight)
        png_error(png, "Frame row outside the frame");
    // An interlaced image delivers its rows once per pass; combining keeps the pixels that earlier
    // passes have set.
    png_progressive_combine_row(png, raw->rows[rowNumber], row);
}

// Each decoder step answers 0 on success and 1 on failure; a failure leaves no decoder.
int FeedDecoder(FrameDecoder& decoder, const BYTE* bytes, size_t count)
{
    // After an earlier failure there are no handles left, so further feeding fails as well instead
    // of using a null pointer.
    if (!decoder.png)
        return 1;
    // Armed anew on each call, because libpng jumps to the latest setjmp and that must lie in a
    // function still running.
    if (setjmp(png_jmpbuf(decoder.png)))
    {
        decoder.Destroy();
        return 1;
    }
    png_process_data(decoder.png, decoder.info, const_cast<png_bytep>(bytes), count);
    return 0;
}

// Makes a decoder that sees a small still PNG: the signature, the IHDR and, with replay, the
// stored chunks. The caller must have put the frame's size into the IHDR bytes before. The first
// decoder needs no replay, as it receives those chunks while the walk reads them.
int StartDecoder(FrameDecoder& decoder, RawFrame& raw, bool replay, const PngChunk& ihdr,
                 const std::vector<PngChunk>& stored)
{
    decoder.Destroy();
    // Quiet handlers without an owner: a frame's errors end the frame, nothing is recorded.
    decoder.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorHandler, PngWarningHandler);
    if (!decoder.png)
        return 1;
    decoder.info = png_create_info_struct(decoder.png);
    if (!decoder.info)
    {
        decoder.Destroy();
        return 1;
    }
    if (setjmp(png_jmpbuf(decoder.png)))
    {
        decoder.Destroy();
        return 1;
    }
    // fdAT chunks arrive as IDAT chunks with their old CRC.
    png_set_crc_action(decoder.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_progressive_read_fn(decoder.png, &raw, FrameInfo, FrameRow, nullptr);
    // The width follows the 4 length bytes and the 4 type bytes, hence offset 8. FrameInfo holds
    // the decoder to these two values, and FrameRow bounds the row number by the height.
    raw.frameWidth = BigEndian32(ihdr.data.data() + 8);
    raw.frameHeight = BigEndian32(ihdr.data.data() + 12);
    if (FeedDecoder(decoder, kPngSignature, sizeof kPngSignature) ||
        FeedDecoder(decoder, ihdr.data.data(), ihdr.size))
        return 1;
    if (replay)
    {
        for (const PngChunk& chunk : stored)
        {
            if (FeedDecoder(decoder, chunk.data.data(), chunk.size))
                return 1;
        }
    }
    return 0;
}

// Feeding IEND lets libpng notice image data that stopped too early. The decoder is gone
// afterwards, whatever the outcome.
int FinishDecoder(FrameDecoder& decoder)
{
    const int failed = FeedDecoder(decoder, kEndChunk, sizeof kEndChunk);
    decoder.Destroy();
    return failed;
}

// The values of one fcTL.
struct FrameControl
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // One tenth of a second stands until an fcTL sets another delay, so a default image without an
    // fcTL gets it.
    uint32_t delayNumerator = 1;
    uint32_t delayDenominator = 10;
    // 0 leaves the frame on the canvas, 1 clears its rectangle, 2 brings back the canvas from
    // before the frame.
    int disposal = 0;
    int blending = 0;
};

// One pass over one file; the members are not reset, so an object serves for a single Run.
// control_ and canvas_ belong to the frame being decoded. The chunk methods answer false to stop
// the walk, which keeps the frames composed so far.
class ApngWalk
{
public:
    ApngWalk(FILE* file, uint64_t fileSize, std::vector<ApngFrame>& frames)
        : file_(file), fileSize_(fileSize), frames_(frames)
    {
    }

    int Run();

private:
    bool AllocateCanvas(ApngFrame& canvas) const { return canvas.Allocate(width_, height_); }
    bool AppendCanvas(const FrameControl& control);
    bool FrameControlChunk(PngChunk& chunk);
    bool ImageData(PngChunk& chunk);
    bool FrameData(PngChunk& chunk);
    bool Unrecognised(PngChunk& chunk);
    // fcTL and fdAT chunks share one count that starts at 0. After 0 and 1 only 2 is accepted; a
    // repeated or skipped number stops the walk.
    bool SequenceFollows(uint32_t sequence)
    {
        if (sequence != nextSequence_)
            return false;
        ++nextSequence_;
        return true;
    }

    FILE* file_;
    uint64_t fileSize_;
    std::vector<ApngFrame>& frames_;
    size_t maxFrames_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    // The IHDR chunk as read; its width and height are overwritten for later frames, while width_
    // and height_ keep the canvas size.
    PngChunk ihdr_;
    // Chunks from before the image data, such as PLTE and tRNS, which the decoder of each later
    // frame needs again.
    std::vector<PngChunk> stored_;
    bool animated_ = false;
    // Set by acTL and taken back by an fcTL ahead of the image data; while it is true, the default
    // image is no part of the animation.
    bool defaultHidden_ = false;
    bool hasImageData_ = false;
    uint32_t nextSequence_ = 0;
    FrameControl control_;
    RawFrame raw_;
    ApngFrame canvas_;
    bool hasCanvas_ = false;
    FrameDecoder decoder_;
};

// The composed canvas with the frame's delay joins the list; false when the list is full.
bool ApngWalk::AppendCanvas(const FrameControl& control)
{
    if (frames_.size() >= maxFrames_)
        return false;
    ComposeApngFrame(canvas_.rows.data(), raw_.rows.data(), control.blending, control.x, control.y,
                     control.width, control.height);
    canvas_.delayNumerator = control.delayNumerator;
    canvas_.delayDenominator = control.delayDenominator;
    // Moving a vector hands over its buffer, so the row pointers inside the frame stay valid.
    frames_.push_back(std::move(canvas_));
    canvas_ = ApngFrame();
    hasCanvas_ = false;
    return true;
}

// Closes the frame before, if there was image data, and opens the one this chunk describes. The
// closing part still works with the old control_, so the new values are stored last.
bool ApngWalk::FrameControlChunk(PngChunk& chunk)
{
    if (hasImageData_)
    {
        // The frame before is complete: compose it, then prepare the canvas the next one starts on.
        if (FinishDecoder(decoder_))
            return false;
        ApngFrame next;
        if (!AllocateCanvas(next))
            return false;
        // A copy, as the disposal may be overridden for this one step.
        FrameControl previous = control_;
        // The default image outside the animation leaves a clear canvas for the first frame.
        if (defaultHidden_ && frames_.empty())
            previous.disposal = 1;
        // The canvas must be saved before AppendCanvas draws on it and moves it into the list. The
        // other disposals start from the composed result and are handled after that call.
        if (previous.disposal == 2)
            std::copy(canvas_.pixels.begin(), canvas_.pixels.end(), next.pixels.begin());
        if (!AppendCanvas(previous))
            return false;
        const ApngFrame& composed = frames_.back();
        if (previous.disposal != 2)
        {
            std::copy(composed.pixels.begin(), composed.pixels.end(), next.pixels.begin());
            if (previous.disposal == 1)
            {
                // With x = 2 and width = 3, bytes 8 to 19 of each row of the rectangle become
                // transparent black.
                for (uint32_t j = 0; j < previous.height; ++j)
                    std::memset(next.rows[previous.y + j] + size_t(previous.x) * 4, 0,
                                size_t(previous.width) * 4);
            }
        }
        canvas_ = std::move(next);
        hasCanvas_ = true;
    }

    // The size also counts length, type and CRC, so a complete fcTL has at least 38 bytes.
    if (chunk.size < kFrameControlLength + 12)
        return false;
    const BYTE* data = chunk.data.data() + 8;
    if (!SequenceFollows(BigEndian32(data)))
        return false;
    FrameControl control;
    control.width = BigEndian32(data + 4);
    control.height = BigEndian32(data + 8);
    control.x = BigEndian32(data + 12);
    control.y = BigEndian32(data + 16);
    control.delayNumerator = BigEndian16(data + 20);
    control.delayDenominator = BigEndian16(data + 22);
    control.disposal = data[24];
    control.blending = data[25];
    // On a canvas 100 pixels wide, x = 60 with width 40 passes and with width 41 stops the walk.
    // ComposeApngFrame and the clearing loop above index the rows without checks of their own and
    // depend on this one.
    if (control.width == 0 || control.height == 0 || control.width > kApngMaxCanvasSide ||
        control.height > kApngMaxCanvasSide || control.x > kApngMaxCanvasSide ||
        control.y > kApngMaxCanvasSide || uint64_t(control.x) + control.width > width_ ||
        uint64_t(control.y) + control.height > height_ || control.disposal > 2 || control.blending > 1)
        return false;

    if (hasImageData_)
    {
        PutBigEndian32(ihdr_.data.data() + 8, control.width);
        PutBigEndian32(ihdr_.data.data() + 12, control.height);
        if (StartDecoder(decoder_, raw_, true, ihdr_, stored_))
            return false;
    }
    else
    {
        // The default image is the first frame: the decoder already knows the canvas size.
        defaultHidden_ = false;
    }
    // True for the animation's first frame: one composed frame is in the list when a hidden
    // default image came before, none otherwise. With nothing behind it the frame is copied, and
    // going back to the canvas before it means clearing.
    if (frames_.size() == (defaultHidden_ ? 1u : 0u))
    {
        control.blending = 0;
        if (control.disposal == 2)
            control.disposal = 1;
    }
    control_ = control;
    return true;
}

bool ApngWalk::ImageData(PngChunk& chunk)
{
    // From here on chunks are no longer stored, and a later fcTL starts a new frame instead of
    // describing the default image.
    hasImageData_ = true;
    return FeedDecoder(decoder_, chunk.data.data(), chunk.size) == 0;
}

bool ApngWalk::FrameData(PngChunk& chunk)
{
    // 12 bytes of chunk framing and 4 of sequence number. The number must be read now, as the
    // rewriting below overwrites it.
    if (chunk.size < 16 || !SequenceFollows(BigEndian32(chunk.data.data() + 8)))
        return false;
    // The same data as an IDAT chunk, starting four bytes in.
    BYTE* rewritten = chunk.data.data() + 4;
    // An fdAT of size 116 carries 100 data bytes. The new length 100 replaces the old type, "IDAT"
    // replaces the sequence number, and the 112 bytes fed end with the old CRC.
    PutBigEndian32(rewritten, chunk.size - 16);
    std::memcpy(rewritten + 4, "IDAT", 4);
    return FeedDecoder(decoder_, rewritten, chunk.size - 4) == 0;
}

// Takes what Run has no branch for. Ahead of the image data such chunks go to the running decoder
// and into the store; after it they are skipped.
bool ApngWalk::Unrecognised(PngChunk& chunk)
{
    const BYTE* type = chunk.data.data() + 4;
    // Other bytes cannot be a chunk type, so the walk has lost its place in the file.
    if (!IsAsciiLetter(type[0]) || !IsAsciiLetter(type[1]) || !IsAsciiLetter(type[2]) ||
        !IsAsciiLetter(type[3]))
        return false;
    if (hasImageData_)
        return true;
    if (FeedDecoder(decoder_, chunk.data.data(), chunk.size))
        return false;
    stored_.push_back(std::move(chunk));
    chunk = PngChunk();
    return true;
}

// Checks the signature and the header, sizes the shared buffers and hands out chunks until IEND, a
// failed step or the end of the data. A failure after the first composed frame still gives 0 or 1,
// with the frames up to there.
int ApngWalk::Run()
{
    BYTE signature[8];
    if (std::fread(signature, 1, sizeof signature, file_) != sizeof signature ||
        std::memcmp(signature, kPngSignature, sizeof signature) != 0)
        return -1;
    // 13 bytes of header data and 12 of framing.
    if (ReadPngChunk(file_, ihdr_, fileSize_) != kChunkIHDR || ihdr_.size != 25)
        return -1;
    width_ = BigEndian32(ihdr_.data.data() + 8);
    height_ = BigEndian32(ihdr_.data.data() + 12);
    if (width_ == 0 || height_ == 0 || width_ > kApngMaxCanvasSide || height_ > kApngMaxCanvasSide ||
        uint64_t(width_) * height_ > kMaxDecodedPixels)
        return -1;
    // Each composed frame holds the whole canvas, so the pixel limit is shared out: if it were
    // 1000, a canvas of 10 x 10 would allow 10 frames. The check above makes the quotient at least
    // 1.
    maxFrames_ = std::min<uint64_t>(kApngMaxFrames, kMaxDecodedPixels / (uint64_t(width_) * height_));
    // Without an fcTL the default image covers the whole canvas.
    control_.width = width_;
    control_.height = height_;

    raw_.canvasWidth = width_;
    raw_.canvasHeight = height_;
    try
    {
        raw_.pixels.assign(size_t(width_) * height_ * 4, 0);
        raw_.rows.resize(height_);
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }
    for (uint32_t j = 0; j < height_; ++j)
        raw_.rows[j] = raw_.pixels.data() + size_t(j) * width_ * 4;

    if (StartDecoder(decoder_, raw_, false, ihdr_, stored_) == 0 && AllocateCanvas(canvas_))
    {
        hasCanvas_ = true;
        PngChunk chunk;
        bool reading = true;
        while (reading && !std::feof(file_))
        {
            const uint32_t type = ReadPngChunk(file_, chunk, fileSize_);
            // The frame in progress is not composed here; only an fcTL or IEND completes one.
            if (type == 0)
                break;
            if (type == kChunkacTL && !hasImageData_ && !animated_)
            {
                animated_ = true;
                defaultHidden_ = true;
            }
            else if (type == kChunkfcTL && (!hasImageData_ || animated_))
                reading = FrameControlChunk(chunk);
            else if (type == kChunkIDAT)
                reading = ImageData(chunk);
            else if (type == kChunkfdAT && animated_)
                reading = FrameData(chunk);
            else if (type == kChunkIEND)
            {
                if (hasImageData_ && hasCanvas_ && FinishDecoder(decoder_) == 0)
                    AppendCanvas(control_);
                reading = false;
            }
            else
                reading = Unrecognised(chunk);
        }
    }
    decoder_.Destroy();
    if (frames_.empty())
        return -1;
    return defaultHidden_ ? 0 : 1;
}
} // namespace

bool ApngFrame::Allocate(uint32_t canvasWidth, uint32_t canvasHeight)
{
    try
    {
        pixels.assign(size_t(canvasWidth) * canvasHeight * 4, 0);
        rows.resize(canvasHeight);
    }
    catch (const std::bad_alloc&)
    {
        // The pixels may have been allocated before the row list failed, so both are dropped.
        Release();
        return false;
    }
    for (uint32_t j = 0; j < canvasHeight; ++j)
        rows[j] = pixels.data() + size_t(j) * canvasWidth * 4;
    width = canvasWidth;
    height = canvasHeight;
    return true;
}

void ApngFrame::Release()
{
    // Swapping with an empty vector gives the memory back, which clear() does not promise.
    std::vector<BYTE>().swap(pixels);
    std::vector<BYTE*>().swap(rows);
}

// Keeps the chunk exactly as stored, framing included, so that it can be fed to a decoder in one
// piece.
uint32_t ReadPngChunk(FILE* stream, PngChunk& chunk, uint64_t streamSize)
{
    BYTE lengthBytes[4];
    if (std::fread(lengthBytes, 1, 4, stream) != 4)
        return 0;
    const uint32_t length = BigEndian32(lengthBytes);
    // The bound also keeps length + 12 within 32 bits.
    if (length > 0x7FFFFFFFu)
        return 0;
    const off_t position = ftello(stream);
    // The type, the data and the CRC must still be in the file: no length is allocated on trust.
    if (position < 0 || uint64_t(position) + length + 8 > streamSize)
        return 0;
    chunk.size = length + 12;
    try
    {
        chunk.data.resize(chunk.size);
    }
    catch (const std::bad_alloc&)
    {
        return 0;
    }
    std::memcpy(chunk.data.data(), lengthBytes, 4);
    if (std::fread(chunk.data.data() + 4, 1, chunk.size - 4, stream) != chunk.size - 4)
        return 0;
    const BYTE* type = chunk.data.data() + 4;
    return uint32_t(type[0]) | uint32_t(type[1]) << 8 | uint32_t(type[2]) << 16 | uint32_t(type[3]) << 24;
}

void ComposeApngFrame(BYTE* const* destination, const BYTE* const* source, int blending, uint32_t x,
                      uint32_t y, uint32_t width, uint32_t height)
{
    for (uint32_t j = 0; j < height; ++j)
    {
        const BYTE* from = source[j];
        BYTE* to = destination[y + j] + size_t(x) * 4;
        if (blending == 0)
        {
            std::memcpy(to, from, size_t(width) * 4);
            continue;
        }
        for (uint32_t i = 0; i < width; ++i, from += 4, to += 4)
        {
            const uint32_t a = from[3];
            if (a == 0)
                continue;
            // In both cases v below would be 0 and the formula would return the source pixel, so
            // copying is the short way.
            if (a == 255 || to[3] == 0)
            {
                std::memcpy(to, from, 4);
                continue;
            }
            // Source alpha 128 over an opaque pixel: u = 32640, v = 32385, s = 65025. A channel of
            // 200 over 100 becomes 150, and the alpha s / 255 = 255. s cannot be 0, because a is
            // at least 1 here.
            const uint32_t u = a * 255;
            const uint32_t v = (255 - a) * to[3];
            const uint32_t s = u + v;
            for (int k = 0; k < 3; ++k)
                to[k] = static_cast<BYTE>((from[k] * u + to[k] * v) / s);
            to[3] = static_cast<BYTE>(s / 255);
        }
    }
}

int ReadApngFrames(const WCHAR* path, std::vector<ApngFrame>& frames, uint64_t& bytesRead)
{
    bytesRead = 0;
    if (!path || !*path)
        return -1;
    StdioFile file = OpenStdioFile(path);
    if (!file)
        return -1;
    // Stays 0 when the size cannot be found; ReadPngChunk then refuses the first chunk and the
    // result is -1.
    uint64_t fileSize = 0;
    if (fseeko(file.get(), 0, SEEK_END) == 0)
    {
        const off_t end = ftello(file.get());
        fileSize = end > 0 ? uint64_t(end) : 0;
    }
    std::rewind(file.get());
    const int result = ApngWalk(file.get(), fileSize, frames).Run();
    const off_t reached = ftello(file.get());
    bytesRead = reached > 0 ? uint64_t(reached) : 0;
    return result;
}
