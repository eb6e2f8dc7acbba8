#pragma once
// The EXIF block of a picture's metadata: one libexif data object with the few operations the
// format classes and the tools need. Directories are numbered as libexif numbers them: 0 the main
// image, 1 the thumbnail, 2 EXIF, 3 GPS, 4 interoperability.
#include "base/NString.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// The "Exif\0\0" that opens an EXIF block inside a JPEG APP1 segment and the containers that copy it.
inline constexpr BYTE kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};

typedef struct _ExifData ExifData;
class NImage;

// The fraction nearest to the value with a denominator of at most 1000000 and a numerator within
// the rational kind (0 to 2^32 - 1 unsigned, -(2^31 - 1) to 2^31 - 1 signed): a value beyond it,
// infinity too, is held at its limit over 1, a negative one is 0 for the unsigned kind; NaN gives
// 0/1 and false.
bool NearestExifFraction(double value, bool isSigned, int64_t& numerator, int64_t& denominator);

class NExifBlock
{
public:
    NExifBlock() = default;
    NExifBlock(const NExifBlock&) = delete;
    NExifBlock& operator=(const NExifBlock&) = delete;
    NExifBlock(NExifBlock&& other) noexcept;
    NExifBlock& operator=(NExifBlock&& other) noexcept;
    ~NExifBlock();

    // Replaces the data by new, empty data; true when it could be made.
    bool CreateEmpty();
    // Releases the data and clears the present flag.
    void Clear();

    // Made ready to be saved with a picture: a present block loses its resolution, unit and
    // orientation tags and its thumbnail, an absent one is made anew with the writer's Make and
    // Software texts and the local time as DateTime; then either takes the picture's resolution
    // (in inches), size and orientation 1. False when no new block can be made.
    bool PrepareForSave(const NImage& image, const char* make, const char* software);

    // Bytes of an EXIF block as an APP1 section stores them after its length ("Exif", two zero
    // bytes, the TIFF structure). The block is replaced by what libexif reads; the result (and the
    // present flag) says whether that holds an entry in any directory or a thumbnail.
    bool LoadFromBytes(const BYTE* bytes, unsigned int count);
    // The block serialised by libexif in the same form; false without data or when it holds nothing.
    bool SaveToBytes(std::vector<BYTE>& bytes) const;
    // Replaces the EXIF section of the JPEG file with this block (or adds one); every other byte of
    // the file stays, the XMP packet too. False without data, when the block does not fit one
    // section, when the file is missing, no JPEG or cut before its scan, or cannot be replaced
    // (read-only, its folder unwritable): the file is then unchanged.
    bool WriteToJpeg(const WCHAR* path) const;

    // Creates or updates the entry. Text and undefined entries take the text with its NUL; numeric
    // entries take one blank-separated number per component, the last component the rest of the
    // text, rationals as their nearest fraction. False without data, for an unknown directory, or
    // when the text ends before the last component (the components set so far keep their new
    // values).
    bool SetTagText(const char* text, int ifd, int tag);
    bool SetTagInt(int value, int ifd, int tag);
    // The value as text with ten significant digits; rationals take the nearest fraction of that.
    // NaN is refused (false, nothing changed).
    bool SetTagDouble(double value, int ifd, int tag);
    // The entry becomes one rational (signed or not) holding the value's nearest fraction (0/1 for
    // NaN); false without data.
    bool SetTagFraction(double value, bool isSigned, int ifd, int tag);
    // The entry's value becomes a copy of the bytes, in the given libexif format, with count / format
    // size components; false without data or for an unknown format.
    bool SetTagBytes(const BYTE* bytes, unsigned int count, int format, int ifd, int tag);
    // True when the entry existed and was removed.
    bool RemoveTag(int ifd, int tag);

    // The first component of a rational or signed rational as a double (0 for a zero
    // denominator); other formats leave the value unchanged. False when the entry is missing.
    bool GetTagRational(double& value, int ifd, int tag) const;
    // The first component of a byte, short or long entry (shorts and bytes unsigned, signed longs
    // signed); other formats leave the value unchanged. False when the entry is missing.
    bool GetTagInt(int ifd, int tag, int& value) const;
    // The entry as libexif shows it (at most 1023 bytes of the ANSI code page); false when missing.
    bool GetTagText(int ifd, int tag, NString& text) const;
    // The same text as libexif's bytes, undecoded, at most maxBytes - 1 of them; false when missing.
    bool GetTagValueBytes(int ifd, int tag, std::string& value, unsigned int maxBytes) const;

    BYTE present = 0;
    ExifData* data = nullptr;
};
