#include "formats/MetafileFormats.h"

#include "formats/BuiltInFormats.h"
#include "formats/tests/FormatTestSupport.h"
#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/tests/EmfBuilder.h"

#include <cmath>

namespace
{
constexpr COLORREF kWhite = RGB(255, 255, 255);

COLORREF PixelAt(const NImage& image, int x, int y)
{
    return GetPixel(image.dc, x, y);
}

// A black rectangle over the left half of a 100 x 50 window.
std::vector<BYTE> HalfBlackWmf()
{
    WmfBuilder w(2);
    w.Rec(0x020B, {0, 0}).Rec(0x020C, {50, 100}).Rec(0x02FC, {BS_SOLID, 0, 0, 0}).Rec(0x012D, {0}).Rec(0x041B,
                                                                                                  {50, 50, 0, 0});
    return w.Finish();
}

EmfBuilder Emf(RECTL frame, SIZEL device, SIZEL mm)
{
    EmfBuilder b(frame, device, mm, 2);
    b.Rec(EMR_SELECTOBJECT, {static_cast<int32_t>(ENHMETA_STOCK_OBJECT | BLACK_BRUSH)})
        .Rec(EMR_RECTANGLE, {0, 0, 10, 10});
    return b;
}

void Put32(std::vector<BYTE>& v, size_t at, uint32_t value)
{
    if (v.size() < at + 4)
        v.resize(at + 4);
    std::memcpy(v.data() + at, &value, 4);
}

// A drawing file with its preview section at 32 and the blocks after the entries.
std::vector<BYTE> Dwg(const std::vector<std::pair<BYTE, std::vector<BYTE>>>& entries, bool sentinel = true)
{
    static const BYTE kSentinel[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                       0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
    std::vector<BYTE> v(32, 0);
    std::memcpy(v.data(), "AC1015", 6);
    Put32(v, 13, 32);
    v.insert(v.end(), kSentinel, kSentinel + 16);
    if (!sentinel)
        v[32] ^= 1;
    Put32(v, 48, 0);
    v.push_back(static_cast<BYTE>(entries.size()));
    const size_t table = v.size();
    v.resize(table + 9 * entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        v[table + 9 * i] = entries[i].first;
        Put32(v, table + 9 * i + 1, static_cast<uint32_t>(v.size()));
        Put32(v, table + 9 * i + 5, static_cast<uint32_t>(entries[i].second.size()));
        v.insert(v.end(), entries[i].second.begin(), entries[i].second.end());
    }
    return v;
}

// A 2 x 2 8-bit bitmap: entry 0 red (replaced by the background), entry 1 blue.
std::vector<BYTE> Dib8()
{
    std::vector<BYTE> v(40 + 256 * 4 + 8, 0);
    BITMAPINFOHEADER h = {};
    h.biSize = 40;
    h.biWidth = 2;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = 8;
    std::memcpy(v.data(), &h, 40);
    v[40 + 2] = 255;     // entry 0: red
    v[40 + 4 + 0] = 255; // entry 1: blue
    v[40 + 1024 + 1] = 1; // bottom row: 0, 1
    v[40 + 1024 + 4] = 1; // top row: 1, 0
    return v;
}

// A 2 x 1 uncompressed RGB TIFF: green then red.
std::vector<BYTE> Tiff2x1()
{
    std::vector<BYTE> v = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const uint16_t entries = 9;
    auto put16 = [&](uint16_t x) { v.push_back(BYTE(x)), v.push_back(BYTE(x >> 8)); };
    auto put32 = [&](uint32_t x) { put16(uint16_t(x)), put16(uint16_t(x >> 16)); };
    const uint32_t bitsAt = 8 + 2 + 12 * entries + 4, pixelsAt = bitsAt + 6;
    put16(entries);
    auto tag = [&](uint16_t id, uint16_t type, uint32_t count, uint32_t value) {
        put16(id), put16(type), put32(count), put32(value);
    };
    tag(256, 3, 1, 2);
    tag(257, 3, 1, 1);
    tag(258, 3, 3, bitsAt);
    tag(259, 3, 1, 1);
    tag(262, 3, 1, 2);
    tag(273, 4, 1, pixelsAt);
    tag(277, 3, 1, 3);
    tag(278, 3, 1, 1);
    tag(279, 4, 1, 6);
    put32(0);
    put16(8), put16(8), put16(8);
    for (BYTE b : {0, 255, 0, 255, 0, 0})
        v.push_back(b);
    return v;
}

std::vector<BYTE> Eps(const std::vector<BYTE>& wmf, const std::vector<BYTE>& tiff)
{
    std::vector<BYTE> v(32, 0);
    const uint32_t magic = 0xC6D3D0C5u;
    std::memcpy(v.data(), &magic, 4);
    const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n";
    Put32(v, 4, 32);
    Put32(v, 8, static_cast<uint32_t>(ps.size()));
    v.insert(v.end(), ps.begin(), ps.end());
    if (!wmf.empty())
    {
        Put32(v, 12, static_cast<uint32_t>(v.size()));
        Put32(v, 16, static_cast<uint32_t>(wmf.size()));
        v.insert(v.end(), wmf.begin(), wmf.end());
    }
    if (!tiff.empty())
    {
        Put32(v, 20, static_cast<uint32_t>(v.size()));
        Put32(v, 24, static_cast<uint32_t>(tiff.size()));
        v.insert(v.end(), tiff.begin(), tiff.end());
    }
    return v;
}

// The screen's pixels for a length in 0.01 mm, as the sizing rule computes them.
int ScreenPixels(int hundredthsMm, bool horizontal)
{
    HDC dc = CreateCompatibleDC(nullptr);
    const int dev = GetDeviceCaps(dc, horizontal ? HORZRES : VERTRES);
    DeleteDC(dc);
    const long mm = std::max(1L, std::lround(dev * 25.4 / 96));
    return static_cast<int>(float(dev) * float(hundredthsMm) / (float(mm) * 100.0f));
}
} // namespace

class MetafileFormats : public formattest::TempFolder
{
protected:
    void SetUp() override
    {
        formattest::TempFolder::SetUp();
        RegisterBuiltInFormats();
    }
};

TEST_F(MetafileFormats, EnhancedMetafileSizes)
{
    struct Case
    {
        const char* name;
        RECTL frame;
        SIZEL mm;
        NImageFileResult result;
        int width, height;
    };
    const Case cases[] = {
        {"frame of the device", {0, 0, 1600, 1200}, {16, 12}, 0, 64, 48},
        {"half the frame", {0, 0, 800, 600}, {16, 12}, 0, 32, 24},
        {"zero frame gives 1300", {0, 0, 0, 0}, {16, 12}, 0, 1300, 1300},
        {"zero millimetre size", {0, 0, 1600, 1200}, {0, 0}, kImageFileFormatInitialization, 0, 0},
        {"frame of 2^31 units", {0, 0, INT32_MAX, INT32_MAX}, {16, 12}, kImageFileFormatSubfeatureNotSupported, 0, 0},
        {"negative frame", {0, 0, -1600, -1200}, {16, 12}, 0, 64, 48},
    };
    for (const Case& c : cases)
    {
        const auto bytes = Emf(c.frame, {64, 48}, c.mm).Finish();
        NImageFileEMF file;
        ASSERT_EQ(file.LoadFromBytes(bytes.data(), bytes.size(), nullptr), c.result) << c.name;
        if (c.result != 0)
            continue;
        EXPECT_EQ(file.image.width, c.width) << c.name;
        EXPECT_EQ(file.image.height, c.height) << c.name;
        EXPECT_EQ(file.image.bitCount, 24) << c.name;
        EXPECT_EQ(file.image.hasTransparency, 1) << c.name;
        EXPECT_EQ(file.image.transparentColor, kWhite) << c.name;
        EXPECT_EQ(file.GetBytesRead(), bytes.size()) << c.name;
    }
    // At the frame's own size the drawing lands on its pixels, over the background.
    const auto bytes = Emf({0, 0, 1600, 1200}, {64, 48}, {16, 12}).Finish();
    NImageFileEMF file;
    file.loadOptions.backgroundColor = RGB(0, 128, 0);
    ASSERT_EQ(file.LoadFromBytes(bytes.data(), bytes.size(), nullptr), 0);
    EXPECT_EQ(PixelAt(file.image, 5, 5), RGB(0, 0, 0));
    EXPECT_EQ(PixelAt(file.image, 20, 20), RGB(0, 128, 0));
}

TEST_F(MetafileFormats, WindowsMetafilesPlaceableAndPlain)
{
    const auto wmf = HalfBlackWmf();
    {
        // Plain: the metafile's own window, one unit a pixel.
        NImageFileEMF file;
        ASSERT_EQ(file.LoadFromBytes(wmf.data(), wmf.size(), nullptr), 0);
        EXPECT_EQ(file.image.width, 100);
        EXPECT_EQ(file.image.height, 50);
        EXPECT_EQ(PixelAt(file.image, 10, 25), RGB(0, 0, 0));
        EXPECT_EQ(PixelAt(file.image, 80, 25), kWhite);
    }
    {
        // Placeable, 100 x 50 units at 1000 an inch: extents 2 x MulDiv(100, 2540, 1000) = 508 by 254.
        const auto placeable = WmfBuilder::Placeable(wmf, 100, 50, 1000);
        NImageFileEMF file;
        ASSERT_EQ(file.LoadFromBytes(placeable.data(), placeable.size(), nullptr), 0);
        EXPECT_EQ(file.image.width, ScreenPixels(508, true));
        EXPECT_EQ(file.image.height, ScreenPixels(254, false));
        EXPECT_EQ(PixelAt(file.image, 1, file.image.height / 2), RGB(0, 0, 0));
        EXPECT_EQ(PixelAt(file.image, file.image.width - 2, file.image.height / 2), kWhite);
    }
    {
        const auto bad = WmfBuilder::Placeable(wmf, 100, 50, 1000, false);
        NImageFileEMF file;
        EXPECT_EQ(file.LoadFromBytes(bad.data(), bad.size(), nullptr), kImageFileImageDecodeFailed);
    }
    {
        const std::vector<BYTE> junk(64, 0x5A);
        NImageFileEMF file;
        EXPECT_EQ(file.LoadFromBytes(junk.data(), junk.size(), nullptr), kImageFileImageDecodeFailed);
    }
}

TEST_F(MetafileFormats, LoadsFromFilesThroughTheCatalogue)
{
    const auto wmf = HalfBlackWmf();
    formattest::WriteBytes(Path("half.wmf"), std::string(wmf.begin(), wmf.end()));
    auto file = CreateBuiltInImageFile(kFileTypeEMF);
    ASSERT_NE(file, nullptr);
    const std::u16string wide = U16("half.wmf");
    EXPECT_EQ(file->Load(wide.c_str(), false, false, nullptr), 0);
    EXPECT_EQ(file->image.width, 100);
    EXPECT_EQ(file->Load(u"/nonexistent/x.emf", false, false, nullptr), kImageFileFailedOpenRead);
    EXPECT_NE(CreateBuiltInImageFile(kFileTypeDWG), nullptr);
    EXPECT_NE(CreateBuiltInImageFile(kFileTypeEPS), nullptr);
    EXPECT_EQ(file->Save(wide.c_str(), nullptr, nullptr), kImageFileFormatNotSupported);
}

TEST_F(MetafileFormats, DrawingFilePreviewEntries)
{
    const auto wmf = HalfBlackWmf();
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
        NImageFileResult result;
        int width, height;
    };
    auto pastEnd = Dwg({{2, Dib8()}});
    pastEnd.resize(pastEnd.size() - 4);
    auto shortRows = Dib8();
    shortRows.resize(40 + 1024 + 4);
    const std::vector<Case> cases = {
        {"header entry only", Dwg({{1, {1, 2, 3}}}), kImageFileFormatSubfeatureNotSupported, 0, 0},
        {"bitmap after header", Dwg({{1, {1, 2, 3}}, {2, Dib8()}}), 0, 2, 2},
        {"metafile", Dwg({{3, wmf}}), 0, 100, 50},
        {"no sentinel", Dwg({{2, Dib8()}}, false), kImageFileFormatSubfeatureNotSupported, 0, 0},
        {"not a drawing", std::vector<BYTE>(64, 'x'), kImageFileFormatWrongId, 0, 0},
        {"block past the end", pastEnd, kImageFileFormatSubfeatureNotSupported, 0, 0},
        {"rows past the block", Dwg({{2, shortRows}}), kImageFileImageCreationFailed, 0, 0},
        {"empty metafile", Dwg({{3, WmfBuilder(0).Finish()}}), 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        NImageFileDWG file;
        const NImageFileResult result = file.LoadFromBytes(c.bytes.data(), c.bytes.size(), nullptr);
        if (c.width == 0 && c.result == 0)
        {
            // Without a window the screen's size is the picture: loads, or exceeds nothing.
            EXPECT_TRUE(result == 0 || result == kImageFileFormatInitialization) << c.name;
            continue;
        }
        ASSERT_EQ(result, c.result) << c.name;
        if (result != 0)
            continue;
        EXPECT_EQ(file.image.width, c.width) << c.name;
        EXPECT_EQ(file.image.height, c.height) << c.name;
    }
    // Colour 0 of an 8-bit preview is the background.
    const auto bytes = Dwg({{2, Dib8()}});
    NImageFileDWG file;
    ASSERT_EQ(file.LoadFromBytes(bytes.data(), bytes.size(), nullptr), 0);
    EXPECT_EQ(PixelAt(file.image, 0, 1), kWhite);
    EXPECT_EQ(PixelAt(file.image, 1, 1), RGB(0, 0, 255));
    EXPECT_EQ(PixelAt(file.image, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(file.GetBytesRead(), bytes.size());
}

TEST_F(MetafileFormats, PostScriptPreviews)
{
    const auto wmf = HalfBlackWmf();
    {
        // Both: the TIFF wins.
        const auto bytes = Eps(wmf, Tiff2x1());
        NImageFileEPS file;
        ASSERT_EQ(file.LoadFromBytes(bytes.data(), bytes.size(), nullptr), 0);
        EXPECT_EQ(file.image.width, 2);
        EXPECT_EQ(file.image.height, 1);
        EXPECT_EQ(PixelAt(file.image, 0, 0), RGB(0, 255, 0));
        EXPECT_EQ(file.GetBytesRead(), bytes.size());
    }
    {
        const auto bytes = Eps(wmf, {});
        NImageFileEPS file;
        ASSERT_EQ(file.LoadFromBytes(bytes.data(), bytes.size(), nullptr), 0);
        EXPECT_EQ(file.image.width, 100);
        EXPECT_EQ(file.image.height, 50);
        EXPECT_EQ(file.image.hasTransparency, 1);
        EXPECT_EQ(PixelAt(file.image, 10, 10), RGB(0, 0, 0));
    }
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
        NImageFileResult result;
    };
    auto pastEnd = Eps(wmf, {});
    pastEnd.resize(pastEnd.size() - 2);
    const std::vector<Case> cases = {
        {"no preview", Eps({}, {}), kImageFileFormatSubfeatureNotSupported},
        {"no magic", std::vector<BYTE>(40, 0), kImageFileFormatWrongId},
        {"metafile past the end", pastEnd, kImageFileFormatSubfeatureNotSupported},
        {"unreadable TIFF", Eps({}, std::vector<BYTE>(16, 7)), kImageFileImageDecodeFailed},
        {"bad metafile", Eps(std::vector<BYTE>(30, 9), {}), kImageFileImageDecodeFailed},
    };
    for (const Case& c : cases)
    {
        NImageFileEPS file;
        EXPECT_EQ(file.LoadFromBytes(c.bytes.data(), c.bytes.size(), nullptr), c.result) << c.name;
    }
}

TEST(MetafileStreams, ReadFileValuesAreLittleEndianAndZeroAtTheEnd)
{
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    const BYTE bytes[] = {0x78, 0x56, 0x34, 0x12, 0xAB, 0x01};
    std::fwrite(bytes, 1, sizeof bytes, f);
    std::rewind(f);
    EXPECT_EQ(ReadFileUInt32(f), 0x12345678u);
    EXPECT_EQ(ReadFileByte(f), 0xABu);
    EXPECT_EQ(ReadFileUInt32(f), 0x01u);
    EXPECT_EQ(ReadFileByte(f), 0u);
    std::fclose(f);
}
