// The thumbnail cache in a folder of the test's own: the bytes of its two files, the life of its
// records, the rewriting of its store, and files that were damaged or made by someone else.
#include "browser/CBrowserCache.h"

#include "base/AppSettings.h"
#include "base/NRegistry.h"
#include "image/NImage.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "platform/user/MessageBox.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <libdeflate.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using tvqtest::ReadBytes;
using tvqtest::ScopedEnv;
using tvqtest::TestFolder;
using tvqtest::WriteBytes;

// The permutation of the settings store's scrambled texts, which the cache's files share. It is
// stored data: this copy pins it.
constexpr BYTE kTable[256] = {
    0x00, 0x89, 0x31, 0x4E, 0x1D, 0xE4, 0xFD, 0x1C, 0x4D, 0x09, 0x0A, 0x8A, 0x18, 0x0D, 0x78, 0x6D,
    0x75, 0xBE, 0x4A, 0x3C, 0x21, 0xC3, 0xAF, 0xE7, 0x0C, 0xB6, 0xA5, 0xCD, 0x07, 0x04, 0x69, 0x41,
    0x20, 0x14, 0x22, 0xA7, 0x43, 0xF5, 0x5A, 0x27, 0x3F, 0x4F, 0xD2, 0xD5, 0x9A, 0x38, 0x58, 0x6E,
    0xBD, 0x02, 0xF3, 0xAE, 0x49, 0xB1, 0xEE, 0x7F, 0x2D, 0x94, 0xE3, 0x74, 0x13, 0x82, 0x8F, 0x28,
    0xC4, 0x1F, 0x70, 0x24, 0x9B, 0xCB, 0xBF, 0x51, 0xA8, 0x34, 0x12, 0xAA, 0x8D, 0x08, 0x03, 0x29,
    0x7A, 0x47, 0xF8, 0xCA, 0xCE, 0x8C, 0xFA, 0xD3, 0x2E, 0xA2, 0x26, 0xB8, 0x67, 0x60, 0xEC, 0xBB,
    0x5D, 0xC8, 0x96, 0x81, 0x83, 0x7D, 0xE0, 0x5C, 0xBA, 0x1E, 0x6B, 0x6A, 0x9E, 0x0F, 0x2F, 0xEA,
    0x42, 0xCF, 0xB5, 0xEF, 0x3B, 0x10, 0xB9, 0xD4, 0x0E, 0xB4, 0x50, 0xC6, 0xC9, 0x65, 0xF9, 0x37,
    0xE1, 0x63, 0x3D, 0x64, 0xAC, 0xE5, 0xB7, 0xF2, 0xEB, 0x01, 0x0B, 0xD6, 0x55, 0x4C, 0xAB, 0x3E,
    0xA3, 0xF6, 0xFE, 0x97, 0x39, 0xD7, 0x62, 0x93, 0xA1, 0xA9, 0x2C, 0x44, 0xED, 0xFC, 0x6C, 0xC5,
    0xBC, 0x98, 0x59, 0x90, 0xF0, 0x1A, 0xE8, 0x23, 0x48, 0x99, 0x4B, 0x8E, 0x84, 0xC1, 0x33, 0x16,
    0xD1, 0x35, 0xFB, 0xF4, 0x79, 0x72, 0x19, 0x86, 0x5B, 0x76, 0x68, 0x5F, 0xA0, 0x30, 0x11, 0x46,
    0xD0, 0xAD, 0xE9, 0x15, 0x40, 0x9F, 0x7B, 0xE6, 0x61, 0x7C, 0x53, 0x45, 0xF1, 0x1B, 0x54, 0x71,
    0xC0, 0xB0, 0x2A, 0x57, 0x77, 0x2B, 0x8B, 0x95, 0xDB, 0xDA, 0xD9, 0xD8, 0xDF, 0xDE, 0xDD, 0xDC,
    0x66, 0x80, 0xF7, 0x3A, 0x05, 0x85, 0xC7, 0x17, 0xA6, 0xC2, 0x6F, 0x88, 0x5E, 0x9C, 0x36, 0x73,
    0xA4, 0xCC, 0x87, 0x32, 0xB3, 0x25, 0x91, 0xE2, 0x52, 0x7E, 0x56, 0xB2, 0x9D, 0x06, 0x92, 0xFF,
};

std::string Permuted(const std::string& bytes)
{
    std::string out = bytes;
    for (char& c : out)
        c = static_cast<char>(kTable[static_cast<BYTE>(c)]);
    return out;
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes)
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string FromHex(std::string_view hex)
{
    std::string out;
    int high = -1;
    for (char c : hex)
    {
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0)
            continue;
        if (high < 0)
            high = v;
        else
        {
            out += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    return out;
}

std::u16string Text(const NString& text)
{
    return static_cast<const WCHAR*>(text) ? static_cast<const WCHAR*>(text) : u"";
}

DWORD Le32(const std::string& bytes, size_t at)
{
    DWORD v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<BYTE>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

void PutLe32(std::string& bytes, size_t at, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

size_t RowSize(int width)
{
    return ((static_cast<size_t>(width) * 24 + 31) / 32) * 4;
}

// A 24-bit picture whose every byte, padding included, follows from its position.
void MakePicture(NImage& image, int width, int height, unsigned seed = 1)
{
    std::vector<BYTE> rows(RowSize(width) * static_cast<size_t>(height));
    unsigned v = seed;
    for (BYTE& b : rows)
    {
        v = v * 1103515245u + 12345u;
        b = static_cast<BYTE>(v >> 16);
    }
    ASSERT_TRUE(image.CreateFromBits(width, height, 24, rows.data(), nullptr));
}

std::string Rows(const NImage& image)
{
    return std::string(reinterpret_cast<const char*>(image.pixels),
                       image.stride * static_cast<size_t>(image.height));
}

// The cache with the file system and the codecs replaceable.
class TestCache : public CBrowserCache
{
public:
    std::function<bool(const BYTE*, int, int, std::vector<BYTE>&)> jpeg;
    std::function<bool(NFile&, const CacheRecord&)> writeRecord;
    std::function<bool(const WCHAR*, const WCHAR*)> replace;

protected:
    bool CompressJpegPayload(const BYTE* rows, int width, int height, std::vector<BYTE>& out) override
    {
        return jpeg ? jpeg(rows, width, height, out)
                    : CBrowserCache::CompressJpegPayload(rows, width, height, out);
    }
    bool WriteCatalogRecord(NFile& file, const CacheRecord& record) override
    {
        return writeRecord ? writeRecord(file, record) : CBrowserCache::WriteCatalogRecord(file, record);
    }
    bool ReplaceStore(const WCHAR* rewritten, const WCHAR* store) override
    {
        return replace ? replace(rewritten, store) : CBrowserCache::ReplaceStore(rewritten, store);
    }

public:
    bool Base(const WCHAR* rewritten, const WCHAR* store)
    {
        return CBrowserCache::ReplaceStore(rewritten, store);
    }
};

constexpr FILETIME kTime{0x11223344u, 0x01D00000u};

class CacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousBox = SetMessageBoxHandler(
            [this](HWND, std::u16string_view text, std::u16string_view, UINT)
            {
                boxes.emplace_back(text);
                return IDOK;
            });
        cache.SetBaseFolder(folder.Wide("base").c_str());
    }
    void TearDown() override
    {
        cache.Close();
        SetMessageBoxHandler(previousBox);
    }

    std::string Dir() const { return folder.Native("base") + "/Orvanta/Orvanta Vistrel Quelt 27/Cache"; }
    std::string Store() const { return Dir() + "/TVQ.DBT"; }
    std::string Catalog() const { return Dir() + "/TVQ.DBC"; }

    // A record of the path with a picture of that size, kind and the given values.
    bool Add(const std::u16string& path, int width, int height, int kind, ULONGLONG size = 100, int old = -1,
             int rating = 0)
    {
        NImage picture;
        MakePicture(picture, width, height, static_cast<unsigned>(path.size() + width));
        return cache.AddRecord(path.c_str(), kTime, size, picture, 640, 480, 24, kind, u"JPEG", 1, u"info",
                               u"", FILETIME{5, 6}, rating, 1, 2, 3, 4, 5, 6, old);
    }
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Dir()))
            if (entry.path().filename() != "TVQ.DBT" && entry.path().filename() != "TVQ.DBC")
                names.push_back(entry.path().filename().string());
        return names;
    }

    TestFolder folder;
    ScopedEnv home{"HOME", folder.Native("home")};
    ScopedEnv config{"XDG_CONFIG_HOME", folder.Native("config")};
    std::vector<std::u16string> boxes;
    MessageBoxHandler previousBox;
    TestCache cache;
};

TEST(CachePermutation, IsTheSettingsStoresOwn)
{
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(NRegistry::ScrambleByte(static_cast<BYTE>(i)), kTable[i]) << i;
}

TEST_F(CacheTest, OpenMakesTheFoldersAndAnEmptyPairOfFiles)
{
    ASSERT_TRUE(cache.Open());
    EXPECT_TRUE(cache.IsOpen());
    EXPECT_EQ(ReadBytes(Store()), "");
    EXPECT_EQ(Hex(ReadBytes(Catalog())), "540056005100440042003700"
                                         "00000000");
    EXPECT_TRUE(cache.Close());
    EXPECT_FALSE(cache.Close());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CacheTest, TwoRecordCatalogueHasItsGoldenBytes)
{
    ASSERT_TRUE(cache.Open());
    CacheRecord first;
    first.Path = u"/a";
    first.LastWriteTime = FILETIME{1, 2};
    first.FileSize = 3;
    first.EntryOffset = 4;
    first.EntryLength = 5;
    first.Width = 6;
    first.Height = 7;
    first.BitsPerPixel = 24;
    first.FormatName = u"J";
    first.InfoKind = 1;
    first.InfoText = u"i";
    first.PlayCount = 8;
    first.Date = FILETIME{9, 10};
    first.Rating = 3;
    first.LocationText = u"L";
    first.AverageHash = 11;
    first.DifferenceHash = 12;
    first.HistogramImageHash = 13;
    first.LumaHistogramHash = 14;
    first.FileCrc32 = 15;
    first.PhotoContentClass = 2;
    CacheRecord free;
    free.Path = CBrowserCache::kFreeRecordPath;
    cache.Records = {first, free};
    ASSERT_TRUE(cache.SaveCatalog());
    // clang-format off
    const std::string expected = FromHex("540056005100440042003700" "02000000"
                                         // the path "/a", its bytes permuted
                                         "0200" "6E00C800"
                                         "01000000" "02000000"  // last-write time, low then high
                                         "0300000000000000"     // size
                                         "0400000000000000"     // entry offset
                                         "05000000" "06000000" "07000000" "18"
                                         "0100" "4A00"          // format name "J"
                                         "01" "0100" "6900"     // info kind, info text "i"
                                         "0800"                 // play count
                                         "09000000" "0A000000"  // date
                                         "03"                   // rating
                                         "0100" "4C00"          // location "L"
                                         "0B00000000000000" "0C00000000000000"
                                         "0D00000000000000" "0E00000000000000"
                                         "0F000000" "02"
                                         // the free record "?!*", everything else zero
                                         "0300" "28001400D200") +
                                 std::string(92, '\0');
    // clang-format on
    EXPECT_EQ(Hex(ReadBytes(Catalog())), Hex(expected));
}

TEST_F(CacheTest, RawEntryHasItsGoldenBytes)
{
    ASSERT_TRUE(cache.Open());
    BYTE rows[16];
    for (int i = 0; i < 16; ++i)
        rows[i] = static_cast<BYTE>(0x10 + i);
    NImage picture;
    ASSERT_TRUE(picture.CreateFromBits(2, 2, 24, rows, nullptr));
    ASSERT_TRUE(cache.AddRecord(u"/p.jpg", kTime, 1, picture, 2, 2, 24, kCachePayloadRaw, u"", 0, u"", u"",
                                FILETIME{}, 0, 0, 0, 0, 0, 0, 0, -1));
    EXPECT_EQ(Hex(ReadBytes(Store())), "5400560051004400420049004D004700"
                                       "02000000"
                                       "02000000"
                                       "00000000"
                                       "75BE4A3C21C3AFE70CB6A5CD07046941");
    EXPECT_EQ(cache.Records[0].EntryOffset, 0u);
    EXPECT_EQ(cache.Records[0].EntryLength, 44u);
}

// The stored stream with its head permuted back is the codec's own stream of the rows.
TEST_F(CacheTest, CompressedEntriesPermuteOnlyTheHeadOfTheirStream)
{
    ASSERT_TRUE(cache.Open());
    NImage picture;
    MakePicture(picture, 48, 40);
    const std::string rows = Rows(picture);
    std::vector<BYTE> jpeg = CompressThumbnailJpeg(picture.pixels, 48, 40);
    libdeflate_compressor* level6 = libdeflate_alloc_compressor(6);
    std::string zlib(libdeflate_zlib_compress_bound(level6, rows.size()), '\0');
    zlib.resize(libdeflate_zlib_compress(level6, rows.data(), rows.size(), zlib.data(), zlib.size()));
    libdeflate_free_compressor(level6);
    const std::string streams[] = {std::string(jpeg.begin(), jpeg.end()), zlib};
    ASSERT_GT(streams[0].size(), 512u);
    ASSERT_GT(streams[1].size(), 512u);
    for (int kind : {kCachePayloadJpeg, kCachePayloadZlib})
    {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(cache.AddRecord(kind == 1 ? u"/j" : u"/z", kTime, 1, picture, 48, 40, 24, kind, u"", 0,
                                    u"", u"", FILETIME{}, 0, 0, 0, 0, 0, 0, 0, -1));
        const CacheRecord& record = cache.Records.back();
        const std::string store = ReadBytes(Store());
        const std::string entry = store.substr(record.EntryOffset, record.EntryLength);
        const std::string& stream = streams[kind - 1];
        ASSERT_EQ(entry.size(), 32 + stream.size());
        EXPECT_EQ(Hex(entry.substr(0, 32)),
                  "5400560051004400420049004D004700"
                  "30000000"
                  "28000000"
                  "0" +
                      std::to_string(kind) + "000000" +
                      Hex(std::string{static_cast<char>(stream.size()), static_cast<char>(stream.size() >> 8),
                                      0, 0}));
        EXPECT_EQ(entry.substr(32, 512), Permuted(stream.substr(0, 512)));
        EXPECT_EQ(entry.substr(32 + 512), stream.substr(512));
    }
}

TEST_F(CacheTest, RawEntriesKeepTheirLast512BytesPlain)
{
    ASSERT_TRUE(cache.Open());
    struct Case
    {
        int height;
        size_t permuted;
    };
    // Rows of 20 bytes: 400 bytes are permuted whole, of 600 all but the last 512.
    for (const Case& c : {Case{20, 400}, Case{30, 88}})
    {
        NImage picture;
        MakePicture(picture, 6, c.height);
        const std::string rows = Rows(picture);
        ASSERT_TRUE(cache.AddRecord(u"/r", kTime, 1, picture, 6, c.height, 24, kCachePayloadRaw, u"", 0, u"",
                                    u"", FILETIME{}, 0, 0, 0, 0, 0, 0, 0, -1));
        const CacheRecord& record = cache.Records.back();
        const std::string payload = ReadBytes(Store()).substr(record.EntryOffset + 28);
        ASSERT_EQ(payload.size(), rows.size());
        EXPECT_EQ(payload, Permuted(rows.substr(0, c.permuted)) + rows.substr(c.permuted)) << c.height;
        NImage back;
        ASSERT_TRUE(cache.ReadThumbnail(back, cache.RecordCount() - 1));
        EXPECT_EQ(Rows(back), rows);
    }
}

TEST_F(CacheTest, EveryFieldAndEveryKindReadsBackAfterReopening)
{
    ASSERT_TRUE(cache.Open());
    NImage pictures[3];
    for (int kind = 0; kind < 3; ++kind)
    {
        MakePicture(pictures[kind], 20 + kind, 15, static_cast<unsigned>(kind));
        const std::u16string path =
            u"/photos/\u00E9t\u00E9 " + std::u16string(1, static_cast<char16_t>(u'0' + kind));
        ASSERT_TRUE(cache.AddRecord(
            path.c_str(), FILETIME{0xAABBCCDDu, 0x01020304u}, 0x123456789ull + kind, pictures[kind],
            4000 + kind, 3000, 32, kind, u"JPEG image", 3, u"f/2.8\r\n1/100", u"48.1|11.5|Munich",
            FILETIME{0x55667788u, 0x01D9AAAAu}, 4, 0x1111222233334444ull, 0x5555666677778888ull,
            0x9999AAAABBBBCCCCull, 0xDDDDEEEEFFFF0000ull, 0xCAFEBABEu, 7, -1));
        cache.Records.back().PlayCount = static_cast<WORD>(300 + kind);
    }
    ASSERT_TRUE(cache.Close());
    ASSERT_TRUE(cache.Open());
    ASSERT_EQ(cache.RecordCount(), 3);
    for (int kind = 0; kind < 3; ++kind)
    {
        SCOPED_TRACE(kind);
        const std::u16string path =
            u"/photos/\u00E9t\u00E9 " + std::u16string(1, static_cast<char16_t>(u'0' + kind));
        int number = -1;
        ASSERT_TRUE(cache.FindRecord(path.c_str(), FILETIME{0xAABBCCDDu, 0x01020304u}, 0x123456789ull + kind,
                                     number));
        EXPECT_EQ(number, kind);
        const CacheRecord& r = cache.Records[static_cast<size_t>(number)];
        EXPECT_EQ(Text(r.Path), path);
        EXPECT_EQ(r.FileSize, 0x123456789ull + kind);
        EXPECT_GT(r.EntryLength, 28u);
        EXPECT_EQ(r.Width, 4000u + kind);
        EXPECT_EQ(r.Height, 3000u);
        EXPECT_EQ(r.BitsPerPixel, 32);
        EXPECT_EQ(Text(r.FormatName), u"JPEG image");
        EXPECT_EQ(r.InfoKind, 3);
        EXPECT_EQ(Text(r.InfoText), u"f/2.8\r\n1/100");
        EXPECT_EQ(r.PlayCount, 300 + kind);
        EXPECT_EQ(r.Date.dwLowDateTime, 0x55667788u);
        EXPECT_EQ(r.Date.dwHighDateTime, 0x01D9AAAAu);
        EXPECT_EQ(r.Rating, 4);
        EXPECT_EQ(Text(r.LocationText), u"48.1|11.5|Munich");
        EXPECT_EQ(r.AverageHash, 0x1111222233334444ull);
        EXPECT_EQ(r.DifferenceHash, 0x5555666677778888ull);
        EXPECT_EQ(r.HistogramImageHash, 0x9999AAAABBBBCCCCull);
        EXPECT_EQ(r.LumaHistogramHash, 0xDDDDEEEEFFFF0000ull);
        EXPECT_EQ(r.FileCrc32, 0xCAFEBABEu);
        EXPECT_EQ(r.PhotoContentClass, 7);
        NImage back;
        ASSERT_TRUE(cache.ReadThumbnail(back, number));
        EXPECT_EQ(back.width, 20 + kind);
        EXPECT_EQ(back.height, 15);
        EXPECT_EQ(back.bitCount, 24);
        if (kind != kCachePayloadJpeg)
        {
            EXPECT_EQ(Rows(back), Rows(pictures[kind]));
        }
    }
}

TEST_F(CacheTest, HeaderIsComparedWithoutCaseAndAnyOtherRecreatesBothFiles)
{
    ASSERT_TRUE(cache.Open());
    ASSERT_TRUE(Add(u"/a", 4, 4, kCachePayloadZlib));
    ASSERT_TRUE(cache.Close());
    std::string catalog = ReadBytes(Catalog());
    for (size_t i = 0; i < 12; i += 2)
        catalog[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(catalog[i])));
    WriteBytes(Catalog(), catalog);
    ASSERT_TRUE(cache.Open());
    EXPECT_EQ(cache.RecordCount(), 1);
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(cache.Close());

    catalog[10] = '6';
    WriteBytes(Catalog(), catalog);
    ASSERT_TRUE(cache.Open());
    EXPECT_EQ(cache.RecordCount(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              u"Invalid cache file found! Recreation follows. ID: Found: tvqdb6 / Required: TVQDB7");
    EXPECT_EQ(ReadBytes(Store()), "");
    EXPECT_EQ(ReadBytes(Catalog()).size(), 16u);
    // The new files serve as any others.
    ASSERT_TRUE(Add(u"/b", 4, 4, kCachePayloadRaw));
    NImage back;
    EXPECT_TRUE(cache.ReadThumbnail(back, 0));
}

TEST_F(CacheTest, MissingStoreEmptiesTheCatalogue)
{
    ASSERT_TRUE(cache.Open());
    ASSERT_TRUE(Add(u"/a", 4, 4, kCachePayloadRaw));
    ASSERT_TRUE(cache.Close());
    ASSERT_GT(ReadBytes(Catalog()).size(), 16u);
    fs::remove(Store());
    ASSERT_TRUE(cache.Open());
    EXPECT_EQ(cache.RecordCount(), 0);
    EXPECT_TRUE(cache.PathIndex.empty());
    EXPECT_EQ(ReadBytes(Catalog()).size(), 16u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CacheTest, StaleLookupFreesTheRecordOnceAndThenChangesNothing)
{
    ASSERT_TRUE(cache.Open());
    ASSERT_TRUE(Add(u"/a", 4, 4, kCachePayloadRaw, 100));
    int number = -1;
    ASSERT_TRUE(cache.FindRecord(u"/a", kTime, 100, number));
    EXPECT_FALSE(cache.FindRecord(u"/A", kTime, 100, number)) << "the index compares exactly";
    EXPECT_FALSE(cache.FindRecord(u"/a", kTime, 101, number));
    const CacheRecord& r = cache.Records[0];
    EXPECT_EQ(Text(r.Path), u"?!*");
    EXPECT_EQ(r.FileSize, 0u);
    EXPECT_EQ(r.LastWriteTime.dwLowDateTime | r.LastWriteTime.dwHighDateTime, 0u);
    EXPECT_EQ(r.Date.dwLowDateTime | r.Date.dwHighDateTime, 0u);
    std::vector<BYTE> before;
    ASSERT_TRUE(SerializeCacheRecord(r, before));
    const size_t indexed = cache.PathIndex.size();
    EXPECT_FALSE(cache.FindRecord(u"/a", kTime, 100, number));
    std::vector<BYTE> after;
    ASSERT_TRUE(SerializeCacheRecord(cache.Records[0], after));
    EXPECT_EQ(before, after);
    EXPECT_EQ(cache.PathIndex.size(), indexed);
    EXPECT_EQ(cache.RecordCount(), 1);
    // A time that differs in either half is stale too.
    ASSERT_TRUE(Add(u"/b", 4, 4, kCachePayloadRaw, 100));
    EXPECT_FALSE(
        cache.FindRecord(u"/b", FILETIME{kTime.dwLowDateTime, kTime.dwHighDateTime + 1}, 100, number));
}

TEST_F(CacheTest, ARenamedRecordIsFoundByItsNewPathOnly)
{
    ASSERT_TRUE(cache.Open());
    ASSERT_TRUE(Add(u"/old/a.jpg", 4, 4, kCachePayloadRaw, 100));
    ASSERT_TRUE(Add(u"/other.jpg", 4, 4, kCachePayloadRaw, 100));
    int number = -1;
    ASSERT_TRUE(cache.FindRecord(u"/old/a.jpg", kTime, 100, number));
    ASSERT_TRUE(cache.RenameRecord(number, u"/new/deep/a.jpg"));
    int found = -1;
    EXPECT_TRUE(cache.FindRecord(u"/new/deep/a.jpg", kTime, 100, found));
    EXPECT_EQ(found, number);
    EXPECT_EQ(cache.PathIndex.count(u"/old/a.jpg"), 0u);
    EXPECT_EQ(Text(cache.Records[static_cast<size_t>(number)].Path), u"/new/deep/a.jpg");
    EXPECT_TRUE(cache.FindRecord(u"/other.jpg", kTime, 100, found)) << "other records stay";
    EXPECT_FALSE(cache.RenameRecord(99, u"/x.jpg"));
    EXPECT_FALSE(cache.RenameRecord(number, u""));
}

TEST_F(CacheTest, SuccessorTakesTheOldRecordsPlayCountAndRating)
{
    ASSERT_TRUE(cache.Open());
    ASSERT_TRUE(Add(u"/a", 4, 4, kCachePayloadRaw, 100, -1, 2));
    EXPECT_EQ(cache.Records[0].Rating, 2);
    EXPECT_EQ(cache.Records[0].PlayCount, 0);
    cache.SetRecordPlayCount(0, 7);
    cache.SetRecordRating(0, 4);
    int number = -1;
    ASSERT_FALSE(cache.FindRecord(u"/a", kTime, 200, number));
    ASSERT_TRUE(Add(u"/a", 4, 4, kCachePayloadRaw, 200, 0, 1));
    ASSERT_TRUE(cache.FindRecord(u"/a", kTime, 200, number));
    EXPECT_EQ(number, 1);
    EXPECT_EQ(cache.GetRecordPlayCount(number), 7);
    EXPECT_EQ(cache.GetRecordRating(number), 4);
    // An old number outside the catalogue gives nothing.
    ASSERT_TRUE(Add(u"/c", 4, 4, kCachePayloadRaw, 200, 99, 5));
    EXPECT_EQ(cache.Records.back().PlayCount, 0);
    EXPECT_EQ(cache.Records.back().Rating, 5);
}

TEST_F(CacheTest, NeedsOptimizeWithMoreThan4999RecordsOfWhichMoreThan1000AreFree)
{
    ASSERT_TRUE(cache.Open());
    struct Case
    {
        int records;
        int free;
        bool needs;
    };
    for (const Case& c :
         {Case{5000, 1000, false}, Case{4999, 4999, false}, Case{5000, 1001, true}, Case{0, 0, false}})
    {
        cache.Records.assign(static_cast<size_t>(c.records), CacheRecord{});
        for (int i = 0; i < c.records; ++i)
            cache.Records[static_cast<size_t>(i)].Path = i < c.free ? u"?!*" : u"/x";
        EXPECT_EQ(cache.NeedsOptimize(), c.needs) << c.records << "/" << c.free;
    }
    cache.Records.clear();
}

TEST_F(CacheTest, OptimizeWithoutFreeRecordsDoesNothing)
{
    ASSERT_TRUE(cache.Open());
    int removed = -1;
    EXPECT_FALSE(cache.Optimize(removed, nullptr));
    EXPECT_EQ(removed, 0);
    ASSERT_TRUE(Add(u"/a", 4, 4, kCachePayloadRaw));
    const std::string store = ReadBytes(Store());
    EXPECT_FALSE(cache.Optimize(removed, nullptr));
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(ReadBytes(Store()), store);
    EXPECT_EQ(cache.RecordCount(), 1);
}

TEST_F(CacheTest, OptimizeDropsFreeEmptyAndOversizedEntriesAndRenumbers)
{
    ASSERT_TRUE(cache.Open());
    for (const char16_t* path : {u"/free", u"/empty", u"/kept", u"/huge", u"/last"})
        ASSERT_TRUE(Add(path, 5, 5, kCachePayloadZlib));
    const CacheRecord kept = cache.Records[2];
    const CacheRecord last = cache.Records[4];
    ASSERT_TRUE(cache.InvalidatePath(u"/free", kTime, 100));
    cache.Records[1].EntryLength = 0;
    cache.Records[3].EntryLength = CBrowserCache::kLargestEntry + 1;
    const std::string store = ReadBytes(Store());
    int removed = -1;
    ASSERT_TRUE(cache.Optimize(removed, nullptr));
    EXPECT_EQ(removed, 3);
    ASSERT_EQ(cache.RecordCount(), 2);
    int number = -1;
    ASSERT_TRUE(cache.FindRecord(u"/kept", kTime, 100, number));
    EXPECT_EQ(number, 0);
    ASSERT_TRUE(cache.FindRecord(u"/last", kTime, 100, number));
    EXPECT_EQ(number, 1);
    EXPECT_FALSE(cache.FindRecord(u"/empty", kTime, 100, number));
    EXPECT_EQ(ReadBytes(Store()), store.substr(kept.EntryOffset, kept.EntryLength) +
                                      store.substr(last.EntryOffset, last.EntryLength));
    EXPECT_EQ(cache.Records[0].EntryOffset, 0u);
    EXPECT_EQ(cache.Records[1].EntryOffset, kept.EntryLength);
    NImage back;
    EXPECT_TRUE(cache.ReadThumbnail(back, 1));
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_TRUE(boxes.empty());
    // The catalogue on disk is the new one.
    ASSERT_TRUE(cache.Close());
    ASSERT_TRUE(cache.Open());
    EXPECT_EQ(cache.RecordCount(), 2);
}

// ---- files damaged or made by someone else ----

// Each case changes the store's bytes of the one entry; the read fails, and reads nothing beyond.
TEST_F(CacheTest, DamagedEntriesAreFailedReads)
{
    struct Case
    {
        const char* name;
        int kind;
        std::function<void(std::string& entry)> damage;
    };
    const Case cases[] = {
        {"65536 x 65536", kCachePayloadRaw,
         [](std::string& e)
         {
             PutLe32(e, 16, 65536);
             PutLe32(e, 20, 65536);
         }},
        {"width 0", kCachePayloadRaw, [](std::string& e) { PutLe32(e, 16, 0); }},
        {"rows past the entry", kCachePayloadRaw, [](std::string& e) { PutLe32(e, 20, 9); }},
        {"length past the file", kCachePayloadZlib, [](std::string& e) { PutLe32(e, 28, 0x7FFFFFFF); }},
        {"length past the file (JPEG)", kCachePayloadJpeg,
         [](std::string& e) { PutLe32(e, 28, 0xFFFFFFF0u); }},
        {"length 0", kCachePayloadZlib, [](std::string& e) { PutLe32(e, 28, 0); }},
        {"JPEG of another width", kCachePayloadJpeg, [](std::string& e) { PutLe32(e, 16, 9); }},
        {"JPEG of another height", kCachePayloadJpeg, [](std::string& e) { PutLe32(e, 20, 7); }},
        {"JPEG cut short", kCachePayloadJpeg, [](std::string& e) { PutLe32(e, 28, Le32(e, 28) / 2); }},
        {"stream that inflates short", kCachePayloadZlib, [](std::string& e) { PutLe32(e, 20, 9); }},
        {"unknown kind", kCachePayloadRaw, [](std::string& e) { PutLe32(e, 24, 3); }},
        {"wrong tag", kCachePayloadRaw, [](std::string& e) { e[0] = 'X'; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.Native("base"));
        ASSERT_TRUE(cache.Open());
        ASSERT_TRUE(Add(u"/a", 8, 8, c.kind));
        ASSERT_TRUE(cache.Close());
        std::string store = ReadBytes(Store());
        c.damage(store);
        WriteBytes(Store(), store);
        ASSERT_TRUE(cache.Open());
        ASSERT_EQ(cache.RecordCount(), 1);
        NImage back;
        EXPECT_FALSE(cache.ReadThumbnail(back, 0));
        EXPECT_FALSE(back.valid);
        // The record stays as it was: the caller decides.
        int number = -1;
        EXPECT_TRUE(cache.FindRecord(u"/a", kTime, 100, number));
        ASSERT_TRUE(cache.Close());
    }
}

TEST_F(CacheTest, CatalogueClaimingABillionRecordsKeepsTheThreeItHolds)
{
    ASSERT_TRUE(cache.Open());
    for (const char16_t* path : {u"/a", u"/b", u"/c"})
        ASSERT_TRUE(Add(path, 4, 4, kCachePayloadRaw));
    ASSERT_TRUE(cache.Close());
    std::string catalog = ReadBytes(Catalog());
    PutLe32(catalog, 12, 1000000000u);
    WriteBytes(Catalog(), catalog);
    ASSERT_TRUE(cache.Open());
    EXPECT_EQ(cache.RecordCount(), 3);
    EXPECT_LT(cache.Records.capacity(), 1000u);
    int number = -1;
    EXPECT_TRUE(cache.FindRecord(u"/c", kTime, 100, number));
}

TEST_F(CacheTest, CatalogueThatEndsEarlyKeepsTheRecordsReadWhole)
{
    ASSERT_TRUE(cache.Open());
    for (const char16_t* path : {u"/a", u"/b", u"/c"})
        ASSERT_TRUE(Add(path, 4, 4, kCachePayloadRaw));
    ASSERT_TRUE(cache.Close());
    const std::string catalog = ReadBytes(Catalog());
    std::vector<CacheRecord> whole;
    ASSERT_TRUE(
        ParseCacheCatalog(reinterpret_cast<const BYTE*>(catalog.data()), catalog.size(), whole, nullptr));
    ASSERT_EQ(whole.size(), 3u);
    const size_t recordSize = (catalog.size() - 16) / 3;

    // A text whose length runs past the end, and a file cut inside the third record.
    std::string longText = catalog;
    longText[16 + 2 * recordSize] = '\xFF';
    longText[16 + 2 * recordSize + 1] = '\xFF';
    const std::string cut = catalog.substr(0, catalog.size() - 5);
    for (const std::string& damaged : {longText, cut})
    {
        WriteBytes(Catalog(), damaged);
        ASSERT_TRUE(cache.Open());
        EXPECT_EQ(cache.RecordCount(), 2);
        int number = -1;
        EXPECT_TRUE(cache.FindRecord(u"/b", kTime, 100, number));
        EXPECT_FALSE(cache.FindRecord(u"/c", kTime, 100, number));
        // Closing writes the two back as a sound catalogue.
        ASSERT_TRUE(cache.Close());
        EXPECT_EQ(ReadBytes(Catalog()).size(), 16 + 2 * recordSize);
    }
}

TEST_F(CacheTest, RecordWhoseEntryLiesOutsideTheStoreIsReadAsFree)
{
    ASSERT_TRUE(cache.Open());
    for (const char16_t* path : {u"/a", u"/b", u"/c"})
        ASSERT_TRUE(Add(path, 4, 4, kCachePayloadRaw));
    cache.Records[0].EntryOffset = 1ull << 40;
    cache.Records[1].EntryLength = 1u << 31;
    cache.Records[2].Width = 1u << 20;
    cache.Records[2].Height = 1u << 20;
    ASSERT_TRUE(cache.Close());
    ASSERT_TRUE(cache.Open());
    ASSERT_EQ(cache.RecordCount(), 3);
    for (const CacheRecord& r : cache.Records)
        EXPECT_EQ(Text(r.Path), u"?!*");
    NImage back;
    EXPECT_FALSE(cache.ReadThumbnail(back, 0));
}

// Rows that do not compress come out of deflate longer than they went in: the stream's buffer is
// the compressor's own bound, so small and noisy thumbnails are stored too.
TEST_F(CacheTest, ZlibEntriesOfRowsThatDoNotCompressFitTheirBuffer)
{
    ASSERT_TRUE(cache.Open());
    BYTE pixel[4] = {1, 2, 3, 0};
    NImage one;
    ASSERT_TRUE(one.CreateFromBits(1, 1, 24, pixel, nullptr));
    ASSERT_TRUE(cache.AddRecord(u"/one", kTime, 1, one, 1, 1, 24, kCachePayloadZlib, u"", 0, u"", u"",
                                FILETIME{}, 0, 0, 0, 0, 0, 0, 0, -1));
    NImage back;
    ASSERT_TRUE(cache.ReadThumbnail(back, 0));
    EXPECT_EQ(Hex(Rows(back).substr(0, 3)), "010203");
    for (int side : {5, 20, 64})
    {
        NImage noise;
        MakePicture(noise, side, side, static_cast<unsigned>(side));
        ASSERT_TRUE(cache.AddRecord(u"/noise", kTime, 1, noise, side, side, 24, kCachePayloadZlib, u"", 0,
                                    u"", u"", FILETIME{}, 0, 0, 0, 0, 0, 0, 0, -1))
            << side;
        const CacheRecord& record = cache.Records.back();
        EXPECT_GT(record.EntryLength, 32 + Rows(noise).size()) << "the rows did not compress";
        ASSERT_TRUE(cache.ReadThumbnail(back, cache.RecordCount() - 1));
        EXPECT_EQ(Rows(back), Rows(noise));
    }
}

// ---- failures and races, with stand-ins that fail or race ----

TEST_F(CacheTest, PayloadThatDoesNotCompressAppendsNothing)
{
    ASSERT_TRUE(cache.Open());
    ASSERT_TRUE(Add(u"/a", 4, 4, kCachePayloadRaw));
    const std::string store = ReadBytes(Store());
    cache.jpeg = [](const BYTE*, int, int, std::vector<BYTE>& out)
    {
        out.clear();
        return false;
    };
    EXPECT_FALSE(Add(u"/b", 4, 4, kCachePayloadJpeg));
    EXPECT_FALSE(Add(u"/c", 4, 4, 7)) << "an unknown kind";
    EXPECT_EQ(ReadBytes(Store()), store);
    EXPECT_EQ(cache.RecordCount(), 1);
    int number = -1;
    EXPECT_FALSE(cache.FindRecord(u"/b", kTime, 100, number));
    // The next entry starts where the failed one would have.
    cache.jpeg = nullptr;
    ASSERT_TRUE(Add(u"/b", 4, 4, kCachePayloadJpeg));
    EXPECT_EQ(cache.Records[1].EntryOffset, store.size());
    NImage back;
    EXPECT_TRUE(cache.ReadThumbnail(back, 1));
}

TEST_F(CacheTest, AddingAPathWithACurrentRecordReplacesIt)
{
    ASSERT_TRUE(cache.Open());
    // As two producers that both missed the file do.
    ASSERT_TRUE(Add(u"/a.jpg", 4, 4, kCachePayloadRaw));
    ASSERT_TRUE(Add(u"/a.jpg", 4, 4, kCachePayloadRaw));
    ASSERT_EQ(cache.RecordCount(), 2);
    EXPECT_EQ(Text(cache.Records[0].Path), u"?!*");
    int number = -1;
    ASSERT_TRUE(cache.FindRecord(u"/a.jpg", kTime, 100, number));
    EXPECT_EQ(number, 1);
    ASSERT_TRUE(cache.Close());
    ASSERT_TRUE(cache.Open());
    int named = 0;
    for (const CacheRecord& r : cache.Records)
        named += Text(r.Path) == u"/a.jpg";
    EXPECT_EQ(named, 1);
    // And the twin's entry is reclaimed.
    int removed = 0;
    ASSERT_TRUE(cache.Optimize(removed, nullptr));
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(cache.RecordCount(), 1);
}

// A worker that reads the cache under its lock until it is stopped, as the browser's do.
class RacingWorkers : public CacheWorkerControl
{
public:
    explicit RacingWorkers(CBrowserCache& cache) : cache(cache) {}
    ~RacingWorkers() override { StopWorkers(); }
    void Start()
    {
        worker = std::jthread(
            [this](std::stop_token stop)
            {
                running = true;
                while (!stop.stop_requested())
                {
                    std::lock_guard hold(cache.Lock());
                    int number = -1;
                    if (cache.FindRecord(u"/kept", kTime, 100, number))
                    {
                        NImage back;
                        reads += cache.ReadThumbnail(back, number);
                    }
                }
                running = false;
            });
        while (!running)
            std::this_thread::yield();
    }
    void StopWorkers() override
    {
        events.push_back("stop");
        if (worker.joinable())
        {
            worker.request_stop();
            worker.join();
        }
    }
    void RestartWorkers() override
    {
        events.push_back("restart");
        Start();
    }

    CBrowserCache& cache;
    std::jthread worker;
    std::atomic<bool> running{false};
    std::atomic<int> reads{0};
    std::vector<std::string> events;
};

TEST_F(CacheTest, OptimizeRunsWithTheWorkersStoppedAndStartsThemAgain)
{
    ASSERT_TRUE(cache.Open());
    ASSERT_TRUE(Add(u"/free", 4, 4, kCachePayloadRaw));
    ASSERT_TRUE(Add(u"/kept", 4, 4, kCachePayloadRaw));
    ASSERT_TRUE(cache.InvalidatePath(u"/free", kTime, 100));
    RacingWorkers workers(cache);
    cache.SetWorkerControl(&workers);
    workers.Start();
    cache.replace = [&](const WCHAR* rewritten, const WCHAR* store)
    {
        workers.events.push_back(workers.running ? "replace while running" : "replace");
        return cache.Base(rewritten, store);
    };
    int removed = 0;
    ASSERT_TRUE(cache.Optimize(removed, nullptr));
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(workers.events, (std::vector<std::string>{"stop", "replace", "restart"}));
    EXPECT_TRUE(workers.running);
    // The restarted worker reads the rewritten store.
    const int before = workers.reads;
    while (workers.reads == before)
        std::this_thread::yield();
    workers.StopWorkers();
    cache.SetWorkerControl(nullptr);
}

TEST_F(CacheTest, RewrittenStoreIsMadeInTheCacheFolderAndAFailedReplaceKeepsTheOldFiles)
{
    ASSERT_TRUE(cache.Open());
    ASSERT_TRUE(Add(u"/free", 4, 4, kCachePayloadRaw));
    ASSERT_TRUE(Add(u"/kept", 4, 4, kCachePayloadJpeg));
    ASSERT_TRUE(cache.InvalidatePath(u"/free", kTime, 100));
    ASSERT_TRUE(cache.SaveCatalog());
    const std::string store = ReadBytes(Store());
    const std::string catalog = ReadBytes(Catalog());
    std::string seen;
    size_t seenSize = 0;
    cache.replace = [&](const WCHAR* rewritten, const WCHAR*)
    {
        seen = Utf16ToUtf8(rewritten);
        seenSize = ReadBytes(seen).size();
        return false;
    };
    int removed = -1;
    EXPECT_FALSE(cache.Optimize(removed, nullptr));
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(fs::path(seen).parent_path(), fs::path(Dir()));
    EXPECT_EQ(fs::path(seen).filename().string().substr(0, 3), "gor");
    EXPECT_EQ(seenSize, cache.Records[1].EntryLength);
    EXPECT_EQ(ReadBytes(Store()), store);
    EXPECT_EQ(ReadBytes(Catalog()), catalog);
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_EQ(cache.RecordCount(), 2);
    int number = -1;
    ASSERT_TRUE(cache.FindRecord(u"/kept", kTime, 100, number));
    NImage back;
    EXPECT_TRUE(cache.ReadThumbnail(back, number));
}

TEST_F(CacheTest, CatalogueWriteThatFailsLeavesTheOldCatalogueWhole)
{
    ASSERT_TRUE(cache.Open());
    ASSERT_TRUE(Add(u"/a", 4, 4, kCachePayloadRaw));
    ASSERT_TRUE(cache.SaveCatalog());
    const std::string catalog = ReadBytes(Catalog());
    ASSERT_TRUE(Add(u"/b", 4, 4, kCachePayloadRaw));
    ASSERT_TRUE(Add(u"/c", 4, 4, kCachePayloadRaw));
    int written = 0;
    cache.writeRecord = [&](NFile& file, const CacheRecord& record)
    {
        std::vector<BYTE> bytes;
        SerializeCacheRecord(record, bytes);
        // Half of the second record, then the disk is full.
        if (++written == 2)
        {
            file.Write(bytes.data(), static_cast<DWORD>(bytes.size() / 2));
            return false;
        }
        return file.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
    };
    EXPECT_FALSE(cache.SaveCatalog());
    EXPECT_EQ(ReadBytes(Catalog()), catalog);
    EXPECT_TRUE(Leftovers().empty());
    cache.writeRecord = nullptr;
    EXPECT_TRUE(cache.SaveCatalog());
    EXPECT_GT(ReadBytes(Catalog()).size(), catalog.size());
}

// What a window of the test saw of the rewrite while it ran: the rewrite takes the waiting
// messages one at a time, so a message posted before it is handled inside it.
struct SeenDuringRewrite
{
    bool handled = false;
    bool ownerEnabled = true;
    std::u16string text;
    int rangeHigh = -1;
};
SeenDuringRewrite g_seen;
HWND g_owner = nullptr;
CBrowserCache* g_closing = nullptr;
constexpr UINT kLook = WM_USER + 11;
constexpr UINT kCloseCache = WM_USER + 12;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kLook)
    {
        g_seen.handled = true;
        g_seen.ownerEnabled = IsWindowEnabled(g_owner) != FALSE;
        if (HWND dialog = FindWindowW(nullptr, u"Thumbnail Database"))
        {
            WCHAR text[256] = {};
            GetDlgItemTextW(dialog, 1362, text, 256);
            g_seen.text = text;
            PBRANGE range{};
            SendMessageW(GetDlgItem(dialog, 1185), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
            g_seen.rangeHigh = range.iHigh;
        }
        return 0;
    }
    if (message == kCloseCache && g_closing)
    {
        g_closing->Close();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeOwner()
{
    InitCommonControls();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"CacheTestOwner";
    RegisterClassExW(&wc);
    g_seen = SeenDuringRewrite{};
    return CreateWindowExW(0, u"CacheTestOwner", u"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                           wc.hInstance, nullptr);
}

TEST_F(CacheTest, RewriteShowsItsDialogWithTheOwnerDisabled)
{
    NWinApp app(nullptr, 0, NString(u"Software\\Orvanta\\CacheTest"));
    const std::u16string texts =
        u"\xFEFF[Dlg_DBMaintenance]\r\nOptimizeDBMessage=Optimizing the database\r\n";
    app.GetLanguage().LoadFromUnits(texts.data(), texts.size());
    g_owner = MakeOwner();
    ASSERT_NE(g_owner, nullptr);

    ASSERT_TRUE(cache.Open());
    for (const char16_t* path : {u"/free", u"/one", u"/two", u"/three"})
        ASSERT_TRUE(Add(path, 4, 4, kCachePayloadRaw));
    ASSERT_TRUE(cache.InvalidatePath(u"/free", kTime, 100));
    PostMessageW(g_owner, kLook, 0, 0);
    int removed = 0;
    ASSERT_TRUE(cache.Optimize(removed, g_owner));
    EXPECT_TRUE(g_seen.handled);
    EXPECT_FALSE(g_seen.ownerEnabled);
    EXPECT_EQ(g_seen.text, u"Optimizing the database");
    EXPECT_EQ(g_seen.rangeHigh, 2) << "half the record count";
    EXPECT_TRUE(IsWindowEnabled(g_owner));
    EXPECT_EQ(FindWindowW(nullptr, u"Thumbnail Database"), nullptr);
    DestroyWindow(g_owner);
    g_owner = nullptr;
}

// The rewrite takes waiting messages; one of them may close the cache under it (the program asked
// to end). The rewrite then gives way and the closed cache's files stay whole.
TEST_F(CacheTest, CacheClosedDuringTheRewriteEndsItWithTheOldFilesWhole)
{
    g_owner = MakeOwner();
    ASSERT_NE(g_owner, nullptr);
    ASSERT_TRUE(cache.Open());
    for (const char16_t* path : {u"/free", u"/one", u"/two", u"/three"})
        ASSERT_TRUE(Add(path, 4, 4, kCachePayloadRaw));
    ASSERT_TRUE(cache.InvalidatePath(u"/free", kTime, 100));
    const std::string store = ReadBytes(Store());
    g_closing = &cache;
    PostMessageW(g_owner, kCloseCache, 0, 0);
    int removed = -1;
    EXPECT_FALSE(cache.Optimize(removed, g_owner));
    g_closing = nullptr;
    EXPECT_EQ(removed, 0);
    EXPECT_FALSE(cache.IsOpen());
    EXPECT_TRUE(IsWindowEnabled(g_owner));
    EXPECT_EQ(ReadBytes(Store()), store);
    EXPECT_TRUE(Leftovers().empty());
    ASSERT_TRUE(cache.Open());
    EXPECT_EQ(cache.RecordCount(), 4);
    int number = -1;
    ASSERT_TRUE(cache.FindRecord(u"/three", kTime, 100, number));
    NImage back;
    EXPECT_TRUE(cache.ReadThumbnail(back, number));
    DestroyWindow(g_owner);
    g_owner = nullptr;
}

TEST_F(CacheTest, DeleteCacheFilesRemovesBothFromTheSettingsFolder)
{
    TestFolder other;
    const std::u16string base = other.Wide();
    WCHAR saved[kSettingsPathUnits];
    std::copy(std::begin(AppSettings.BrowserCacheBaseFolder), std::end(AppSettings.BrowserCacheBaseFolder),
              saved);
    std::copy(base.begin(), base.end(), AppSettings.BrowserCacheBaseFolder);
    AppSettings.BrowserCacheBaseFolder[base.size()] = 0;
    CBrowserCache settings;
    ASSERT_TRUE(settings.Open());
    ASSERT_TRUE(settings.Close());
    const std::string dir = other.Native() + "/Orvanta/Orvanta Vistrel Quelt 27/Cache";
    EXPECT_TRUE(fs::exists(dir + "/TVQ.DBT"));
    EXPECT_TRUE(DeleteCacheFiles());
    EXPECT_FALSE(fs::exists(dir + "/TVQ.DBT"));
    EXPECT_FALSE(fs::exists(dir + "/TVQ.DBC"));
    std::copy(std::begin(saved), std::end(saved), AppSettings.BrowserCacheBaseFolder);
}

TEST_F(CacheTest, AnEmptyBaseFolderIsTheRoamingApplicationData)
{
    WCHAR saved[kSettingsPathUnits];
    std::copy(std::begin(AppSettings.BrowserCacheBaseFolder), std::end(AppSettings.BrowserCacheBaseFolder),
              saved);
    AppSettings.BrowserCacheBaseFolder[0] = 0;
    const std::u16string expected = folder.Wide("config") + u"/Orvanta/Orvanta Vistrel Quelt 27/Cache";
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(CBrowserCache::CacheFolder())), expected);
    CBrowserCache settings;
    ASSERT_TRUE(settings.Open());
    ASSERT_TRUE(settings.Close());
    EXPECT_TRUE(fs::exists(folder.Native("config") + "/Orvanta/Orvanta Vistrel Quelt 27/Cache/TVQ.DBC"));
    std::copy(std::begin(saved), std::end(saved), AppSettings.BrowserCacheBaseFolder);
}
} // namespace
