/*
 * Tells image and document formats apart by the bytes found at a position in a memory buffer.
 * Nearly every test asks At for a pointer to as many bytes as it needs, gets null when the buffer
 * is too short, and then compares signatures through Equals or header fields through Le16 and
 * Le32. The tests share no state and may be called in any order, but their answers overlap: WebP
 * data also passes IsAniData, and a JFIF file passes the JPEG, MPO and JPS tests. A caller that
 * wants one format must therefore rank the answers.
 */
#include "imagefile/ContentTests.h"

#include <jxl/decode.h>

#include <cstring>
#include <string_view>

namespace
{
// The bytes from the position on when at least `needed` of them lie inside the buffer, else null.
const BYTE* At(const BYTE* bytes, uint64_t position, uint64_t size, uint64_t needed)
{
    // The size counts from the start of the buffer, not from the position. Testing position >=
    // size first keeps the unsigned subtraction from wrapping, and subtracting avoids the overflow
    // that position + needed could have. With size 100, position 96 and needed 8, only 4 bytes
    // remain and the result is null.
    if (!bytes || size == 0 || position >= size || size - position < needed)
        return nullptr;
    return bytes + position;
}

// There is no bounds check here: the caller must have obtained at least text.size() bytes from At.
// A plain literal becomes a view that ends at its first NUL, so signatures containing zero bytes
// have to pass their length explicitly.
bool Equals(const BYTE* p, std::string_view text)
{
    return std::memcmp(p, text.data(), text.size()) == 0;
}

uint16_t Le16(const BYTE* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(const BYTE* p)
{
    // Each byte is widened before the shift, because a byte of 0x80 or more shifted by 24 as a
    // signed int would not fit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The start of a JPEG stream with the application header that both stereo formats begin with.
bool IsJpegWithAppHeader(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 12);
    if (!p || p[0] != 0xFF || p[1] != 0xD8 || p[2] != 0xFF)
        return false;
    // Bytes 3 to 5, the rest of the marker and the segment length, are not compared, so any of the
    // three identifiers is accepted after any marker.
    return Equals(p + 6, "JFIF") || Equals(p + 6, "Exif") || Equals(p + 6, "Adob");
}

// A brand of an ISO base media file: "ftyp" at 4 and the brand at 8; more than 12 bytes needed.
bool HasFtypBrand(const BYTE* bytes, uint64_t position, uint64_t size,
                  std::initializer_list<std::string_view> brands)
{
    const BYTE* p = At(bytes, position, size, 13);
    if (!p || !Equals(p + 4, "ftyp"))
        return false;
    // Only the major brand at offset 8 is compared; the compatible brands later in the box have no
    // influence.
    for (std::string_view brand : brands)
    {
        if (Equals(p + 8, brand))
            return true;
    }
    return false;
}
} // namespace

bool IsPngData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 8);
    return p && Equals(p, "\x89PNG\r\n\x1A\n");
}

bool IsJpegData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 10);
    return p && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF;
}

bool IsTifData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    // The explicit length 4 keeps the zero byte in the comparison; without it "MM\0\x2A" would
    // shrink to "MM" and match far more data.
    const BYTE* p = At(bytes, position, size, 4);
    // 42 for classic TIFF, 43 for BigTIFF.
    return p && (Equals(p, std::string_view("MM\0\x2A", 4)) || Equals(p, std::string_view("II\x2A\0", 4)) ||
                 Equals(p, std::string_view("MM\0\x2B", 4)) || Equals(p, std::string_view("II\x2B\0", 4)));
}

bool IsWebpData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 16);
    // Bytes 4 to 7 hold the RIFF length and are skipped. "VP" is the common start of the chunk
    // names "VP8 ", "VP8L" and "VP8X".
    return p && Equals(p, "RIFF") && Equals(p + 8, "WEBP") && Equals(p + 12, "VP");
}

bool IsJxrData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    // One byte more than the searched window is required, so data of 1024 bytes or fewer fails
    // even when it holds the marker.
    const BYTE* p = At(bytes, position, size, 1025);
    if (!p || !Equals(p, "II\xBC\x01"))
        return false;
    const std::string_view window(reinterpret_cast<const char*>(p), 1024);
    return window.find("WMPHOTO") != std::string_view::npos;
}

bool IsJngData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 5);
    return p && Equals(p, "\x8BJNG");
}

bool IsMngData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 5);
    return p && Equals(p, "\x8AMNG");
}

bool IsJp2Data(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 8);
    // Either a bare codestream, which starts with its SOC and SIZ markers, or the 12-byte
    // signature box of the JP2 container.
    return p && (Equals(p, "\xFF\x4F\xFF\x51") || Equals(p, std::string_view("\0\0\0\x0CjP  ", 8)));
}

bool IsHeicData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    // "mif1" and "msf1" are general HEIF brands, so an AVIF file that has one of them as its major
    // brand passes here and not in IsAvifData.
    return HasFtypBrand(bytes, position, size, {"mif1", "msf1", "heic", "heis"});
}

bool IsAvifData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    return HasFtypBrand(bytes, position, size, {"avis", "avif"});
}

bool IsSvgData(const BYTE*, uint64_t, uint64_t)
{
    return false;
}

bool IsJxlData(const BYTE* bytes, uint64_t, uint64_t size)
{
    if (!bytes || size == 0)
        return false;
    const JxlSignature signature = JxlSignatureCheck(bytes, static_cast<size_t>(size));
    // The library can also answer that the bytes are invalid or too few to decide; both count as
    // no match.
    return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER;
}

bool IsMpoData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    return IsJpegWithAppHeader(bytes, position, size);
}

bool IsJpsData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    // The same check as IsMpoData, so the two cannot tell these formats apart, nor from an
    // ordinary JPEG with such a header.
    return IsJpegWithAppHeader(bytes, position, size);
}

bool IsBmpData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 18);
    if (!p || !Equals(p, "BM"))
        return false;
    // The info header follows the 14-byte file header and begins with its own size. The accepted
    // range runs from the 12-byte core header through the common 40-byte one to 108.
    const uint32_t infoSize = Le32(p + 14);
    return infoSize >= 12 && infoSize <= 108;
}

bool IsTgaData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 18);
    if (!p)
        return false;
    // TGA has no signature at its start, so the fields of the 18-byte header are tested for
    // plausible values instead. Types 1 to 3 are uncompressed and 9 to 11 run-length encoded.
    // Unrelated data can pass by chance, which makes this weaker evidence than a signature match.
    const BYTE imageType = p[2];
    if (!((imageType >= 1 && imageType <= 3) || (imageType >= 9 && imageType <= 11)))
        return false;
    const uint16_t width = Le16(p + 12);
    const uint16_t height = Le16(p + 14);
    if (width < 1 || width > 19999 || height < 1 || height > 19999)
        return false;
    const BYTE bits = p[16];
    return bits == 1 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

bool IsPdfData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 4);
    return p && Equals(p, "%PDF");
}

bool IsTvqDocData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 14);
    if (!p)
        return false;
    // Seven UTF-16 little-endian characters; the letters compare without regard to case.
    static const char kMagic[] = "tvqdoc";
    // Character i occupies bytes 2i and 2i + 1, and the high byte must be 0. The bytes 54 00 give
    // 'T', lowered to 't', which matches kMagic[0]. The seventh character, at byte 12, must be a
    // digit from 1 to 3.
    for (int i = 0; i < 7; ++i)
    {
        if (p[2 * i + 1] != 0)
            return false;
        const BYTE c = p[2 * i];
        if (i < 6)
        {
            const BYTE lower = (c >= 'A' && c <= 'Z') ? static_cast<BYTE>(c + ('a' - 'A')) : c;
            if (lower != kMagic[i])
                return false;
        }
        else if (c < '1' || c > '3')
            return false;
    }
    return true;
}

bool IsGifData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 6);
    return p && (Equals(p, "GIF87a") || Equals(p, "GIF89a"));
}

bool IsPcxData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 4);
    // After the first byte come version, encoding and bits per pixel, each held only to an upper
    // limit, so zeros pass.
    return p && p[0] == 0x0A && p[1] <= 5 && p[2] < 2 && p[3] < 25;
}

bool IsIcoData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 6);
    if (!p)
        return false;
    const uint16_t type = Le16(p + 2);
    const uint16_t count = Le16(p + 4);
    // Type 1 is an icon and 2 a cursor; both pass. A directory of 32 or more images does not.
    return Le16(p) == 0 && (type == 1 || type == 2) && count >= 1 && count <= 31;
}

bool IsRasData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 4);
    return p && Equals(p, "\x59\xA6\x6A\x95");
}

bool IsRlaData(const BYTE*, uint64_t, uint64_t)
{
    return false;
}

bool IsSgiData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 4);
    // Byte 2, the storage format, is left open, while byte 3 demands one byte per channel, so
    // images with 16-bit channels fail.
    return p && p[0] == 0x01 && p[1] == 0xDA && p[3] == 1;
}

bool IsSoftimagePicData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 92);
    return p && Equals(p, "\x53\x80\xF6\x34") && Equals(p + 88, "PICT");
}

bool IsPcdData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 2055);
    // The 2055 bytes requested are the offset 2048 plus the seven letters compared.
    return p && Equals(p + 2048, "PCD_IPI");
}

bool IsIffData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 4);
    // These are the group chunks of IFF in general, so files that hold sound instead of pictures
    // pass too.
    return p && (Equals(p, "FORM") || Equals(p, "LIST") || Equals(p, "CAT "));
}

bool IsMayaIffData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 4);
    return p && Equals(p, "FOR4");
}

bool IsHdrData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 32);
    if (!p)
        return false;
    // The 32 bytes as a text: it ends at the first NUL.
    std::string_view text(reinterpret_cast<const char*>(p), 32);
    // Without a NUL, find returns npos and substr keeps all 32 bytes. Cutting at the NUL stops a
    // marker behind it from counting; one before it may start anywhere, not just at byte 0.
    text = text.substr(0, text.find('\0'));
    return text.find("#?RADIANCE") != std::string_view::npos || text.find("oconv") != std::string_view::npos;
}

bool IsEpsData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 4);
    return p && Equals(p, "\xC5\xD0\xD3\xC6");
}

bool IsAniData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 4);
    return p && Equals(p, "RIFF");
}

bool IsPsdData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 4);
    return p && Equals(p, "8BPS");
}

bool IsPfmData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 2);
    return p && (Equals(p, "PF") || Equals(p, "Pf"));
}

bool IsClpData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 4);
    if (!p)
        return false;
    const uint16_t formats = Le16(p + 2);
    // The first word, 50000, is 0xC350 and so is stored as the bytes 50 C3.
    return Le16(p) == 50000 && formats >= 1 && formats <= 199;
}

bool IsFltData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 8);
    // The closing zero is part of the signature, hence the explicit length 8: "IMAGE11" followed
    // by another character fails.
    return p && Equals(p, std::string_view("IMAGE11\0", 8));
}

bool IsPictorPicData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 2);
    return p && Le16(p) == 0x1234;
}

bool IsAniVgaPicData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 3);
    return p && Equals(p, "PIC");
}

bool IsDcxData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 4);
    // In the file the bytes run B1 68 DE 3A, low byte first.
    return p && Le32(p) == 0x3ADE68B1u;
}

bool IsZbrData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 4);
    return p && Le16(p) == 666 && Le16(p + 2) < 5;
}

bool IsMspData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 4);
    return p && (Equals(p, "DanM") || Equals(p, "LinS"));
}

bool IsGemData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    // The pixel size, 85 x 85 micrometres, big-endian.
    const BYTE* p = At(bytes, position, size, 12);
    return p && Equals(p + 8, std::string_view("\0\x55\0\x55", 4));
}

bool IsPppData(const BYTE* bytes, uint64_t position, uint64_t size)
{
    const BYTE* p = At(bytes, position, size, 3);
    // The third byte is the binary value 2, not the digit '2'.
    return p && Equals(p, "PP") && p[2] == 2;
}
