/*
 * Checks the content tests from both sides: which bytes they accept and which near misses they
 * refuse. Function pointers of one shared signature let a single loop drive a whole table. The
 * smallest accepted samples are tried whole, one byte short, behind filler bytes and with null or
 * empty input, and a second table holds bytes to refuse. Exact puts a sample into an allocation of
 * just its own size, so a memory checker can report a read beyond it.
 */
#include "imagefile/ContentTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The arguments are the buffer, the position to look from and the size of the whole buffer, not
// the number of bytes left after the position.
typedef bool (*ContentTest)(const BYTE*, uint64_t, uint64_t);

// A plain literal ends at its first NUL when it becomes a string_view, so bytes holding NULs need
// an explicit length: "MM\0\x2A" alone would give two bytes, with length 4 it gives four.
std::vector<BYTE> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

// The bytes placed at an offset inside zeros, total length as given.
std::vector<BYTE> At(size_t offset, std::string_view text, size_t total)
{
    // The offset plus the text length must stay within total, since the copy below is unchecked;
    // At(88, "PICT", 92) just fits.
    std::vector<BYTE> bytes(total, 0);
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
}

// The seven marker bytes must fit into the 1025, so 1018 is the largest usable offset: the marker
// then fills bytes 1018 to 1024.
std::vector<BYTE> JxrSample(size_t markerOffset)
{
    std::vector<BYTE> bytes = At(0, "II\xBC\x01", 1025);
    std::copy_n("WMPHOTO", 7, bytes.begin() + static_cast<std::ptrdiff_t>(markerOffset));
    return bytes;
}

std::vector<BYTE> Softimage()
{
    std::vector<BYTE> bytes = At(88, "PICT", 92);
    std::copy_n("\x53\x80\xF6\x34", 4, bytes.begin());
    return bytes;
}

// A test's smallest accepted sample: every byte of it is needed.
struct Minimal
{
    const char* name;
    ContentTest test;
    std::vector<BYTE> sample;
};

// A row has to end at the last byte its test needs, because the loops also expect a refusal once
// that byte is gone; a spare trailing byte would break this.
std::vector<Minimal> MinimalSamples()
{
    using std::string_view;
    // Some literals are split because an escape swallows digits after it: \x18 before ftyp would
    // take the f as a hex digit, and \0 before 3 would become the octal \03. Limits stand here
    // with their refused neighbours in RefuseNearMisses, such as the cur count 31 (0x1F) against
    // 32 there.
    return {
        {"png", IsPngData, Bytes("\x89PNG\r\n\x1A\n")},
        {"jpeg", IsJpegData, Bytes(string_view("\xFF\xD8\xFF\xE0\0\x10JFIF", 10))},
        {"tif-ii", IsTifData, Bytes(string_view("II\x2A\0", 4))},
        {"tif-mm", IsTifData, Bytes(string_view("MM\0\x2A", 4))},
        {"bigtiff-ii", IsTifData, Bytes(string_view("II\x2B\0", 4))},
        {"bigtiff-mm", IsTifData, Bytes(string_view("MM\0\x2B", 4))},
        {"webp", IsWebpData, Bytes(string_view("RIFF\x24\0\0\0WEBPVP8L", 16))},
        {"jxr", IsJxrData, JxrSample(100)},
        {"jng", IsJngData, Bytes("\x8BJNG\r")},
        {"mng", IsMngData, Bytes("\x8AMNG\r")},
        {"jp2-box", IsJp2Data, Bytes(string_view("\0\0\0\x0CjP  ", 8))},
        {"jp2-codestream", IsJp2Data, Bytes(string_view("\xFF\x4F\xFF\x51\0\x2F\0\0", 8))},
        {"heic", IsHeicData,
         Bytes(string_view("\0\0\0\x18"
                           "ftypheic\0",
                           13))},
        {"heic-mif1", IsHeicData,
         Bytes(string_view("\0\0\0\x18"
                           "ftypmif1\0",
                           13))},
        {"avif", IsAvifData,
         Bytes(string_view("\0\0\0\x1C"
                           "ftypavif\0",
                           13))},
        {"avis", IsAvifData,
         Bytes(string_view("\0\0\0\x1C"
                           "ftypavis\0",
                           13))},
        {"jxl-codestream", IsJxlData, Bytes("\xFF\x0A")},
        {"jxl-container", IsJxlData, Bytes(string_view("\0\0\0\x0CJXL \r\n\x87\n", 12))},
        {"mpo", IsMpoData, Bytes(string_view("\xFF\xD8\xFF\xE1\x10\0Exif\0\0", 12))},
        {"jps", IsJpsData,
         Bytes(string_view("\xFF\xD8\xFF\xEE\0\x0E"
                           "Adobe\0",
                           12))},
        {"bmp", IsBmpData, At(0, string_view("BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18), 18)},
        {"bmp-core", IsBmpData, At(0, string_view("BM\0\0\0\0\0\0\0\0\0\0\0\0\x0C\0\0\0", 18), 18)},
        {"tga", IsTgaData, At(0, string_view("\0\0\x02\0\0\0\0\0\0\0\0\0\x10\0\x10\0\x18\0", 18), 18)},
        {"pdf", IsPdfData, Bytes("%PDF")},
        {"tvqdoc", IsTvqDocData,
         Bytes(string_view("T\0v\0q\0D\0o\0C\0"
                           "3\0",
                           14))},
        {"gif87", IsGifData, Bytes("GIF87a")},
        {"gif89", IsGifData, Bytes("GIF89a")},
        {"pcx", IsPcxData, Bytes(string_view("\x0A\x05\x01\x08", 4))},
        {"ico", IsIcoData, Bytes(string_view("\0\0\x01\0\x01\0", 6))},
        {"cur", IsIcoData, Bytes(string_view("\0\0\x02\0\x1F\0", 6))},
        {"ras", IsRasData, Bytes("\x59\xA6\x6A\x95")},
        {"sgi", IsSgiData, Bytes(string_view("\x01\xDA\x01\x01", 4))},
        {"softimage", IsSoftimagePicData, Softimage()},
        {"pcd", IsPcdData, At(2048, "PCD_IPI", 2055)},
        {"iff-form", IsIffData, Bytes("FORM")},
        {"iff-list", IsIffData, Bytes("LIST")},
        {"iff-cat", IsIffData, Bytes("CAT ")},
        {"maya", IsMayaIffData, Bytes("FOR4")},
        {"hdr", IsHdrData, At(0, "#?RADIANCE\n", 32)},
        {"hdr-oconv", IsHdrData, Bytes(std::string(27, ' ') + "oconv")},
        {"eps", IsEpsData, Bytes("\xC5\xD0\xD3\xC6")},
        {"ani", IsAniData, Bytes("RIFF")},
        {"psd", IsPsdData, Bytes("8BPS")},
        {"pfm", IsPfmData, Bytes("PF")},
        {"pfm-grey", IsPfmData, Bytes("Pf")},
        {"clp", IsClpData, Bytes(string_view("\x50\xC3\xC7\0", 4))},
        {"flt", IsFltData, Bytes(string_view("IMAGE11\0", 8))},
        {"pictor", IsPictorPicData, Bytes("\x34\x12")},
        {"anivga", IsAniVgaPicData, Bytes("PIC")},
        {"dcx", IsDcxData, Bytes("\xB1\x68\xDE\x3A")},
        {"zbr", IsZbrData, Bytes(string_view("\x9A\x02\x04\0", 4))},
        {"msp-v1", IsMspData, Bytes("DanM")},
        {"msp-v2", IsMspData, Bytes("LinS")},
        {"gem", IsGemData, At(8, string_view("\0\x55\0\x55", 4), 12)},
        {"ppp", IsPppData, Bytes("PP\x02")},
    };
}

// A heap copy of exactly the given bytes, so that any read past them is caught.
std::unique_ptr<BYTE[]> Exact(const std::vector<BYTE>& bytes, size_t count)
{
    // A count of 0 would still allocate one byte, left unset. The count must not exceed
    // bytes.size(), as the copy below does not check it.
    std::unique_ptr<BYTE[]> copy(new BYTE[count ? count : 1]);
    std::copy_n(bytes.begin(), count, copy.get());
    return copy;
}

TEST(ContentTests, AcceptTheirSmallestSampleAndRefuseItOneByteShort)
{
    for (const Minimal& m : MinimalSamples())
    {
        const size_t n = m.sample.size();
        EXPECT_TRUE(m.test(Exact(m.sample, n).get(), 0, n)) << m.name;
        // Allocation and size shrink together, so reading the missing byte would leave the
        // allocation. The shortest samples have two bytes, which keeps n - 1 at 1 or more.
        EXPECT_FALSE(m.test(Exact(m.sample, n - 1).get(), 0, n - 1)) << m.name;
        EXPECT_FALSE(m.test(nullptr, 0, n)) << m.name;
        // The bytes are all valid here, so only the size of 0 can cause the refusal.
        EXPECT_FALSE(m.test(Exact(m.sample, n).get(), 0, 0)) << m.name;
    }
}

TEST(ContentTests, LookFromThePositionOnWithinTheWholeBuffer)
{
    const size_t offset = 7;
    for (const Minimal& m : MinimalSamples())
    {
        // The function is compared, not the name, so both JXL rows are skipped.
        if (m.test == IsJxlData)
            continue; // looks at the buffer from its start
        const size_t n = m.sample.size();
        // With this filler in front, a test that ignores the position finds 0x5A bytes instead of
        // the signature.
        std::vector<BYTE> shifted(offset + n, 0x5A);
        std::copy(m.sample.begin(), m.sample.end(), shifted.begin() + offset);
        EXPECT_TRUE(m.test(Exact(shifted, offset + n).get(), offset, offset + n)) << m.name;
        // For the PNG sample the size is 14 and the position 7: 14 would cover the 8 signature
        // bytes, but only 7 are left, so the position has to be taken off the size.
        EXPECT_FALSE(m.test(Exact(shifted, offset + n - 1).get(), offset, offset + n - 1)) << m.name;
        // A position at or past the end.
        EXPECT_FALSE(m.test(Exact(shifted, offset + n).get(), offset + n, offset + n)) << m.name;
        // Adding a length to this position wraps round: UINT64_MAX + 8 is 7, which would seem to
        // fit into the 15 bytes of the shifted PNG sample.
        EXPECT_FALSE(m.test(Exact(shifted, offset + n).get(), UINT64_MAX, offset + n)) << m.name;
    }
}

TEST(ContentTests, JxlIgnoresThePosition)
{
    const std::vector<BYTE> jxl = Bytes("\xFF\x0A\0\0\0\0");
    EXPECT_TRUE(IsJxlData(jxl.data(), 4, jxl.size()));
    const std::vector<BYTE> shifted = Bytes(std::string_view("\0\0\xFF\x0A", 4));
    // The signature stands exactly at position 2, yet it must be refused because the buffer itself
    // begins with zeros.
    EXPECT_FALSE(IsJxlData(shifted.data(), 2, shifted.size()));
}

struct Refusal
{
    const char* name;
    ContentTest test;
    std::vector<BYTE> bytes;
};

TEST(ContentTests, RefuseNearMisses)
{
    using std::string_view;
    // Several names carry the value of the tested field: tga-height-20000 holds 20 4E, low byte
    // first, so 0x4E20. The size in bmp-info-huge is 0x01000028, which a check of the low byte
    // alone would take for 40. The marker of jxr-marker-cut is complete but runs to the last of
    // the 1025 bytes, and must still be refused.
    const Refusal cases[] = {
        {"png-bad-last", IsPngData, Bytes("\x89PNG\r\n\x1A\r")},
        {"jpeg-ff-d8-00", IsJpegData, Bytes(string_view("\xFF\xD8\0\xE0\0\x10JFIF", 10))},
        {"tif-44", IsTifData, Bytes(string_view("II\x2C\0", 4))},
        {"tif-mixed", IsTifData, Bytes(string_view("II\0\x2A", 4))},
        {"webp-no-vp", IsWebpData, Bytes(string_view("RIFF\x24\0\0\0WEBPALPH", 16))},
        {"jxr-marker-cut", IsJxrData, JxrSample(1018)},
        {"jxr-no-marker", IsJxrData, At(0, "II\xBC\x01", 1025)},
        {"mng-as-png", IsMngData, Bytes("\x89PNG\r")},
        {"jp2-wrong-length", IsJp2Data, Bytes(string_view("\0\0\0\x0DjP  ", 8))},
        {"heic-brand-avif", IsHeicData,
         Bytes(string_view("\0\0\0\x18"
                           "ftypavif\0",
                           13))},
        {"avif-brand-heic", IsAvifData,
         Bytes(string_view("\0\0\0\x18"
                           "ftypheic\0",
                           13))},
        {"heic-only-12", IsHeicData,
         Bytes(string_view("\0\0\0\x18"
                           "ftypheic",
                           12))},
        {"jxl-png", IsJxlData, Bytes("\x89PNG\r\n\x1A\n")},
        {"mpo-jfxx", IsMpoData, Bytes(string_view("\xFF\xD8\xFF\xE0\0\x10JFXX\0\0", 12))},
        {"bmp-info-11", IsBmpData, At(0, string_view("BM\0\0\0\0\0\0\0\0\0\0\0\0\x0B\0\0\0", 18), 18)},
        {"bmp-info-109", IsBmpData, At(0, string_view("BM\0\0\0\0\0\0\0\0\0\0\0\0\x6D\0\0\0", 18), 18)},
        {"bmp-info-huge", IsBmpData, At(0, string_view("BM\0\0\0\0\0\0\0\0\0\0\0\0\x28\0\0\x01", 18), 18)},
        {"tga-type-4", IsTgaData, At(0, string_view("\0\0\x04\0\0\0\0\0\0\0\0\0\x10\0\x10\0\x18\0", 18), 18)},
        {"tga-width-0", IsTgaData, At(0, string_view("\0\0\x02\0\0\0\0\0\0\0\0\0\0\0\x10\0\x18\0", 18), 18)},
        {"tga-height-20000", IsTgaData,
         At(0, string_view("\0\0\x0A\0\0\0\0\0\0\0\0\0\x10\0\x20\x4E\x18\0", 18), 18)},
        {"tga-bits-15", IsTgaData,
         At(0, string_view("\0\0\x0B\0\0\0\0\0\0\0\0\0\x10\0\x10\0\x0F\0", 18), 18)},
        {"tvqdoc-4", IsTvqDocData,
         Bytes(string_view("T\0V\0Q\0D\0O\0C\0"
                           "4\0",
                           14))},
        {"tvqdoc-high-byte", IsTvqDocData,
         Bytes(string_view("T\x01V\0Q\0D\0O\0C\0"
                           "1\0",
                           14))},
        {"tvqdoc-narrow", IsTvqDocData, Bytes("TVQDOC1TVQDOC1")},
        {"gif88", IsGifData, Bytes("GIF88a")},
        {"pcx-version-6", IsPcxData, Bytes(string_view("\x0A\x06\x01\x08", 4))},
        {"pcx-encoding-2", IsPcxData, Bytes(string_view("\x0A\x05\x02\x08", 4))},
        {"pcx-bits-25", IsPcxData, Bytes(string_view("\x0A\x05\x01\x19", 4))},
        {"ico-count-0", IsIcoData, Bytes(string_view("\0\0\x01\0\0\0", 6))},
        {"ico-count-32", IsIcoData, Bytes(string_view("\0\0\x01\0\x20\0", 6))},
        {"ico-type-3", IsIcoData, Bytes(string_view("\0\0\x03\0\x01\0", 6))},
        {"ico-reserved", IsIcoData, Bytes(string_view("\x01\0\x01\0\x01\0", 6))},
        {"sgi-two-bytes-per-channel", IsSgiData, Bytes(string_view("\x01\xDA\x01\x02", 4))},
        {"softimage-no-pict", IsSoftimagePicData, At(0, "\x53\x80\xF6\x34", 92)},
        {"hdr-after-nul", IsHdrData, At(12, "#?RADIANCE", 32)},
        {"hdr-beyond-32", IsHdrData, At(28, "oconv", 40)},
        {"clp-count-0", IsClpData, Bytes(string_view("\x50\xC3\0\0", 4))},
        {"clp-count-200", IsClpData, Bytes(string_view("\x50\xC3\xC8\0", 4))},
        {"flt-no-nul", IsFltData, Bytes("IMAGE11X")},
        {"zbr-version-5", IsZbrData, Bytes(string_view("\x9A\x02\x05\0", 4))},
        {"gem-84", IsGemData, At(8, string_view("\0\x54\0\x55", 4), 12)},
        {"ppp-version-1", IsPppData, Bytes("PP\x01")},
        {"rla", IsRlaData, At(0, string_view("\0\0\x01\xFF\0\0\x01\xFF", 8), 740)},
        {"svg", IsSvgData, Bytes("<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>")},
    };
    for (const Refusal& r : cases)
        EXPECT_FALSE(r.test(r.bytes.data(), 0, r.bytes.size())) << r.name;
}

TEST(ContentTests, HdrFindsEitherMarkerAnywhereInTheFirst32Bytes)
{
    // Here oconv stands at bytes 19 to 23, in the second text line.
    EXPECT_TRUE(IsHdrData(At(0, "#?RGBE\n# made with oconv\n", 32).data(), 0, 32));
    // 22 newlines and 10 marker characters make 32, so the marker ends on the last byte searched.
    // NULs in front would not do: RefuseNearMisses has this marker refused behind 12 of them.
    EXPECT_TRUE(IsHdrData(Bytes(std::string(22, '\n') + "#?RADIANCE").data(), 0, 32));
}

// Together with the mixed-case minimal sample, these cover the digits 1, 2 and 3; RefuseNearMisses
// has the digit 4 refused.
TEST(ContentTests, TvqDocMagicComparesWithoutRegardToCase)
{
    // Each character takes two bytes, the low one first and the high one zero, so six letters and
    // a digit give 14.
    EXPECT_TRUE(IsTvqDocData(Bytes(std::string_view("t\0v\0q\0d\0o\0c\0"
                                                    "1\0",
                                                    14))
                                 .data(),
                             0, 14));
    EXPECT_TRUE(IsTvqDocData(Bytes(std::string_view("T\0V\0Q\0D\0O\0C\0"
                                                    "2\0",
                                                    14))
                                 .data(),
                             0, 14));
}
} // namespace
