#pragma once
// Stereo JPEG fixtures made by the tests: solid-coloured JPEG views encoded with libjpeg, a
// side-by-side picture, multi-picture files joined from such views behind an "MPF" index in APP2,
// and the pixels of one frame of a stacked image.
#include "JpegTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace stereotest
{
struct Rgb
{
    int red;
    int green;
    int blue;
};

constexpr Rgb kRed = {220, 30, 40};
constexpr Rgb kBlue = {30, 40, 220};
constexpr Rgb kGreen = {40, 200, 50};
constexpr Rgb kYellow = {230, 220, 40};
constexpr Rgb kWhite = {255, 255, 255};

// The stereo files' tests: a fresh folder and the files written into it.
class StereoFolder : public jpegtest::TempFolder
{
protected:
    std::u16string Write(const std::string& name, const std::string& bytes)
    {
        jpegtest::WriteBytes(Path(name), bytes);
        return U16(name);
    }
};

// A thumbnail, a first frame and a thumbnail into a target of the caller's: each gives the file's
// first picture whole (width x height, then the caller's checks of its pixels and of the file)
// and leaves no pages, frames or animation behind.
template <class File>
void ExpectTheFirstPictureAsItIs(const std::u16string& path, int width, int height,
                                 const std::function<void(const NImage& picture, const File& file)>& check)
{
    const struct
    {
        bool thumbnail;
        bool firstFrame;
        bool intoTarget;
    } cases[] = {{true, false, false}, {false, true, false}, {true, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.thumbnail) + std::to_string(c.firstFrame) + std::to_string(c.intoTarget));
        File file;
        NImage target;
        ASSERT_EQ(file.Load(path.c_str(), c.thumbnail, c.firstFrame, c.intoTarget ? &target : nullptr), 0);
        const NImage& picture = c.intoTarget ? target : file.image;
        EXPECT_EQ(file.image.valid != 0, !c.intoTarget);
        EXPECT_EQ(picture.width, width);
        EXPECT_EQ(picture.height, height);
        EXPECT_EQ(file.GetPageCount(), 0u);
        EXPECT_FALSE(file.IsAnimation());
        EXPECT_TRUE(file.frameDelays.empty());
        EXPECT_EQ(file.originalWidth, width);
        EXPECT_EQ(file.originalHeight, height);
        check(picture, file);
    }
}

// A JPEG of one colour; grey pictures take the red value as their level.
inline std::string SolidJpeg(int width, int height, Rgb colour, bool grey = false)
{
    jpegtest::TestJpeg spec;
    spec.width = width;
    spec.height = height;
    spec.quality = 100;
    spec.fullChroma = true;
    spec.components = grey ? 1 : 3;
    spec.input = grey ? JCS_GRAYSCALE : JCS_RGB;
    spec.pixel = [=](int, int, unsigned char* c)
    {
        c[0] = static_cast<unsigned char>(colour.red);
        if (!grey)
        {
            c[1] = static_cast<unsigned char>(colour.green);
            c[2] = static_cast<unsigned char>(colour.blue);
        }
    };
    return jpegtest::EncodeTestJpeg(spec);
}

// A side-by-side picture: the columns before split in one colour, the others in the second, and
// (when given) the columns from tail on in a third.
inline std::string SideBySideJpeg(int width, int height, int split, Rgb left, Rgb right, bool grey = false,
                                  int tail = -1, Rgb tailColour = kGreen)
{
    jpegtest::TestJpeg spec;
    spec.width = width;
    spec.height = height;
    spec.quality = 100;
    spec.fullChroma = true;
    spec.components = grey ? 1 : 3;
    spec.input = grey ? JCS_GRAYSCALE : JCS_RGB;
    spec.pixel = [=](int x, int, unsigned char* c)
    {
        const Rgb& colour = tail >= 0 && x >= tail ? tailColour : x < split ? left : right;
        c[0] = static_cast<unsigned char>(colour.red);
        if (!grey)
        {
            c[1] = static_cast<unsigned char>(colour.green);
            c[2] = static_cast<unsigned char>(colour.blue);
        }
    };
    return jpegtest::EncodeTestJpeg(spec);
}

inline void PutBe16(std::string& s, size_t at, uint32_t v)
{
    s[at] = static_cast<char>(v >> 8);
    s[at + 1] = static_cast<char>(v);
}

inline void PutBe32(std::string& s, size_t at, uint32_t v)
{
    PutBe16(s, at, v >> 16);
    PutBe16(s, at + 2, v & 0xFFFF);
}

// A marker segment put right after the JFIF header of a JPEG.
inline std::string InsertSegment(const std::string& jpeg, int marker, const std::string& payload)
{
    const size_t jfifLength =
        (static_cast<unsigned char>(jpeg[4]) << 8) | static_cast<unsigned char>(jpeg[5]);
    const size_t at = 4 + jfifLength;
    std::string segment = "\xFF";
    segment += static_cast<char>(marker);
    segment += "  ";
    PutBe16(segment, 2, static_cast<uint32_t>(payload.size() + 2));
    return jpeg.substr(0, at) + segment + payload + jpeg.substr(at);
}

// Where the MP index of a multi-picture file lies: its offsets count from the TIFF header.
struct MpoLayout
{
    std::string bytes;
    size_t tiffHeader = 0;            // file position of the index's "MM"
    size_t entries = 0;               // file position of the first 16-byte MP entry
    std::vector<size_t> imageOffsets; // file positions of the images
};

// The views one after the other, the first with an APP2 "MPF" index (big-endian) that lists them
// all as a stereo set, as cameras write it.
inline MpoLayout BuildMpo(const std::vector<std::string>& views)
{
    const auto count = static_cast<uint32_t>(views.size());
    std::string index("MPF\0MM\0\x2A\0\0\0\x08", 12);
    std::string ifd(2 + 3 * 12 + 4, '\0');
    PutBe16(ifd, 0, 3);
    const size_t entriesAt = 8 + ifd.size(); // from the TIFF header
    // MPFVersion "0100", NumberOfImages, MPEntry: tag, type, count, value or offset.
    PutBe16(ifd, 2, 0xB000);
    PutBe16(ifd, 4, 7);
    PutBe32(ifd, 6, 4);
    ifd.replace(10, 4, "0100");
    PutBe16(ifd, 14, 0xB001);
    PutBe16(ifd, 16, 4);
    PutBe32(ifd, 18, 1);
    PutBe32(ifd, 22, count);
    PutBe16(ifd, 26, 0xB002);
    PutBe16(ifd, 28, 7);
    PutBe32(ifd, 30, 16 * count);
    PutBe32(ifd, 34, static_cast<uint32_t>(entriesAt));
    index += ifd + std::string(16 * size_t(count), '\0');

    MpoLayout layout;
    const std::string first = InsertSegment(views.at(0), 0xE2, index);
    const size_t jfifLength =
        (static_cast<unsigned char>(first[4]) << 8) | static_cast<unsigned char>(first[5]);
    layout.tiffHeader = 4 + jfifLength + 4 + 4;
    layout.entries = layout.tiffHeader + entriesAt;
    layout.bytes = first;
    for (uint32_t i = 1; i < count; ++i)
        layout.bytes += views[i];
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const size_t size = i == 0 ? first.size() : views[i].size();
        const size_t entry = layout.entries + 16 * size_t(i);
        // Disparity images of a stereo set; the first is the representative one.
        PutBe32(layout.bytes, entry, i == 0 ? 0x20020002u : 0x00020002u);
        PutBe32(layout.bytes, entry + 4, static_cast<uint32_t>(size));
        PutBe32(layout.bytes, entry + 8, i == 0 ? 0 : static_cast<uint32_t>(at - layout.tiffHeader));
        layout.imageOffsets.push_back(at);
        at += size;
    }
    return layout;
}

// Pixel (x, y) from the top of frame f of an image whose frames are stacked in the pixel buffer
// (frame f in the rows from f x height on); height is one frame's.
inline Rgb FramePixel(const NImage& image, int frame, int x, int y)
{
    const size_t row = static_cast<size_t>(frame) * image.height + static_cast<size_t>(image.height - 1 - y);
    const BYTE* p = image.pixels + row * image.stride + static_cast<size_t>(x) * (image.bitCount / 8);
    return {p[2], p[1], p[0]};
}

inline bool Near(Rgb a, Rgb b, int tolerance = 10)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

inline std::string Describe(Rgb c)
{
    return "(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + ")";
}

// The first pixel of the rectangle that is not near the colour, described; empty when all are.
inline std::string RegionDiffers(const NImage& image, int frame, int x0, int y0, int x1, int y1, Rgb colour)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const Rgb got = FramePixel(image, frame, x, y);
            if (!Near(got, colour))
                return "frame " + std::to_string(frame) + " pixel " + std::to_string(x) + "," +
                       std::to_string(y) + " is " + Describe(got) + ", not " + Describe(colour);
        }
    return {};
}
} // namespace stereotest
