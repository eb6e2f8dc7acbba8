// The description and tags of a picture, read from its metadata and written into the file in place.
#include "fileinfo/DescriptionMetadata.h"

#include "base/NFile.h"
#include "base/TextConversions.h"
#include "imagefile/ExifIfds.h"
#include "imagefile/JpegSections.h"
#include "imagefile/KeepFileTimes.h"
#include "imagefile/NImageFileType.h"
#include "imagefile/PngExifChunk.h"
#include "platform/kernel/Utf.h"

#include <libexif/exif-data.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace
{
// IPTC numbers: the application record 2 and its datasets. They are passed as record and dataset,
// so the Headline is 2:105.
constexpr int kIptcApplication = 2, kIptcHeadline = 105, kIptcCaption = 120, kIptcKeywords = 25;
// EXIF tag numbers in decimal; 270 is 0x010E and 40094 is 0x9C9E.
constexpr int kTagImageDescription = 270, kTagMake = 271, kTagModel = 272, kTagSoftware = 305,
              kTagUserComment = 37510, kTagXpTitle = 40091, kTagXpKeywords = 40094;
constexpr int kIfd1 = EXIF_IFD_1;
// Size of the text buffer in UTF-16 units with its terminator, so a description has at most 2047.
constexpr int kDescriptionUnits = 2048;
// Even, so the cap does not cut a UTF-16 unit in half: 2046 bytes are 1023 units.
constexpr size_t kMaxXpBytes = 2046;

// Must be written in lower case, because IsCameraText lowers only the text it looks in. Entries
// match anywhere in a text, so a short entry such as "digital camera" also covers longer ones and
// hides whatever a user wrote around it.
constexpr std::array<const char16_t*, 18> kCameraTexts = {
    u"olympus digital camera", u"lead technologies", u"jenoptik digital camera", u"3megacam",
    u"minolta digital camera", u"jpeg library",     u"digital stillcamera",     u"creator: gd-jpeg",
    u"acd systems",            u"u-lead systems",   u"digital camera",          u"file written by adobe",
    u"compupic",               u"applemark",        u"                               ",
    u"minolta dsc",            u"nimagefile",       u"gimp"};

// Changes only A to Z, whatever the locale; other letters keep their case.
std::u16string Lowered(std::u16string text)
{
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

// " a b " gives "a b": first is 1, the last kept character is at 3, the length 3. A text of blanks
// alone returns early, since there is no first character to count from.
std::u16string Trimmed(const std::u16string& text)
{
    const size_t first = text.find_first_not_of(u" \t\r\n");
    if (first == std::u16string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(u" \t\r\n") - first + 1);
}

std::u16string TextUnits(const NString& text)
{
    const WCHAR* units = text;
    return units ? units : u"";
}

bool IsJpegOrPng(NImageFileType type)
{
    return type == kFileTypeJPG || type == kFileTypePNG;
}

// XPKeywords as stored: UTF-16LE by the tag's definition, UTF-8 from writers that ignore it.
std::u16string XpText(const ExifEntry& entry)
{
    const size_t count = std::min<size_t>(entry.size, kMaxXpBytes);
    if (!entry.data || count == 0)
        return {};
    const char* narrow = reinterpret_cast<const char*>(entry.data);
    // "cat" with a terminator as UTF-8 is 4 bytes with the first zero at 3, and 3 + 2 reaches 4,
    // so it is read as UTF-8. As UTF-16LE it is 8 bytes with the first zero at 1, and 1 + 2 does
    // not reach 8, so the loop below reads it in units. The 2 allows for up to two closing zero
    // bytes.
    const size_t narrowLength = strnlen(narrow, count);
    // A UTF-16 text holds a zero byte in its first unit's high half; a narrow one runs to its end.
    if (narrowLength + 2 >= count && IsValidUtf8(narrow, narrowLength))
        return Utf8ToUtf16(std::string_view(narrow, narrowLength));
    std::u16string text;
    // An odd last byte is left out, as it is only half a unit.
    for (size_t i = 0; i + 1 < count; i += 2)
    {
        const char16_t unit = static_cast<char16_t>(entry.data[i] | (entry.data[i + 1] << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

// Low byte first, whatever the machine's own order, then a zero unit as terminator: "a" gives 61
// 00 00 00. The terminator counts in the size that WriteTags stores.
std::vector<BYTE> Utf16LeBytes(const std::u16string& text)
{
    std::vector<BYTE> bytes;
    for (char16_t unit : text)
    {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// Fails when the file cannot be opened, is longer than 0x7FFFFFFF bytes or gives fewer bytes than
// its length. An empty file succeeds with no bytes and skips the read.
bool ReadWholeFile(const WCHAR* path, std::vector<BYTE>& bytes)
{
    bytes.clear();
    NFile file;
    if (!file.Open(path, NFile::kRead | NFile::kShareRead))
        return false;
    const ULONGLONG length = file.GetLength();
    if (length > 0x7FFFFFFF)
        return false;
    bytes.resize(static_cast<size_t>(length));
    return length == 0 || file.Read(bytes.data(), static_cast<DWORD>(length)) == length;
}

// The PNG's comment chunk replaced by the text (removed for null); nothing else of the file changes.
bool WritePngComment(const WCHAR* path, const WCHAR* text)
{
    // Null and an empty text are kept apart: null reaches ReplacePngCommentChunk as null and
    // removes the chunk, an empty text is passed on as a text. The file is written only after the
    // new content has been built in memory.
    std::vector<BYTE> bytes, out;
    const std::string utf8 = text ? Utf16ToUtf8(std::u16string_view(text)) : std::string();
    return ReadWholeFile(path, bytes) &&
           ReplacePngCommentChunk(bytes.data(), bytes.size(), text ? utf8.c_str() : nullptr, out) &&
           NFile::SaveFileSafely(path, out.data(), out.size());
}

// Keeps a block that is already there with its other tags; a new one is made only when the picture
// has none.
bool EnsureExif(NExifBlock& exif)
{
    return (exif.present && exif.data) || CreateIdentifiedExif(exif);
}

// Clears the old datasets of this tag, so that the AddText calls that follow replace them and do
// not add to them. Call it once before adding: a second call would drop what was just added.
bool EnsureIptc(NIptcBlock& iptc, int tag)
{
    if (iptc.present && iptc.data)
    {
        iptc.RemoveDatasets(kIptcApplication, tag);
        return true;
    }
    return iptc.CreateEmpty();
}

// The comma-separated tags, each trimmed; empty parts are no tags.
std::vector<std::u16string> SplitTags(const std::u16string& text)
{
    std::vector<std::u16string> tags;
    size_t start = 0;
    // The end itself is a valid start, so a text ending in a comma has an empty last part, which
    // is skipped. "a, b,," gives "a" and "b"; start then runs over 5 and 6 and stops at 7.
    while (start <= text.size())
    {
        const size_t comma = std::min(text.find(u',', start), text.size());
        const std::u16string tag = Trimmed(text.substr(start, comma - start));
        if (!tag.empty())
            tags.push_back(tag);
        start = comma + 1;
    }
    return tags;
}

} // namespace

NString FindDescription(const NImageMetadata& metadata)
{
    // Zero-filled and checked by its first character, so an empty IPTC text does not end the
    // search.
    WCHAR text[kDescriptionUnits] = {};
    if (metadata.iptc.present && (metadata.iptc.GetText(text, kDescriptionUnits, kIptcApplication, kIptcHeadline) ||
                                  metadata.iptc.GetText(text, kDescriptionUnits, kIptcApplication, kIptcCaption)) &&
        text[0])
        return NString(text);
    // The tag is the outer loop, so an ImageDescription in IFD 1 wins over an XPTitle in IFD 0. A
    // value of blanks alone is passed over; one that is taken is returned untrimmed.
    if (metadata.exif.present && metadata.exif.data)
        for (int tag : {kTagImageDescription, kTagXpTitle, kTagUserComment})
            for (int ifd : {kIfd0, kIfd1, kIfdExif})
            {
                NString value;
                if (metadata.exif.GetTagText(ifd, tag, value) && !Trimmed(TextUnits(value)).empty())
                    return value;
            }
    // A comment of one character counts as none; RemoveDescription relies on this when it sets the
    // comment to ".".
    if (metadata.comment.GetLength() > 1)
        return NString(TextUnits(metadata.comment).substr(0, kDescriptionUnits - 1).c_str());
    return NString();
}

// A text containing "GIMP" matches for every format, "OLYMPUS DIGITAL CAMERA" only when jpegOrPng
// is set. A null text is treated as empty and matches nothing.
bool IsCameraText(const WCHAR* text, bool jpegOrPng)
{
    const std::u16string lowered = Lowered(text ? text : u"");
    for (const char16_t* camera : kCameraTexts)
    {
        const std::u16string_view name(camera);
        if ((jpegOrPng || name == u"nimagefile" || name == u"gimp") && lowered.find(name) != std::u16string::npos)
            return true;
    }
    return false;
}

NString FindTags(const NImageMetadata& metadata)
{
    if (metadata.exif.present && metadata.exif.data && metadata.exif.data->ifd[kIfd0])
        if (const ExifEntry* entry =
                exif_content_get_entry(metadata.exif.data->ifd[kIfd0], static_cast<ExifTag>(kTagXpKeywords)))
        {
            std::u16string tags = XpText(*entry);
            // Only the separator changes: "a;b" becomes "a,b" with no blank added. If nothing is
            // left, the IPTC keywords are tried.
            std::replace(tags.begin(), tags.end(), u';', u',');
            if (!tags.empty())
                return NString(tags.c_str());
        }
    std::vector<std::u16string> keywords;
    if (metadata.iptc.present && metadata.iptc.GetAllTexts(keywords, kIptcApplication, kIptcKeywords))
    {
        std::u16string joined;
        for (const std::u16string& keyword : keywords)
            joined += (joined.empty() ? u"" : u", ") + keyword;
        return NString(joined.c_str());
    }
    return NString();
}

// The steps stop at the first that fails, so true means that the block and its three tags were
// set. EnsureExif calls this for pictures without EXIF data.
bool CreateIdentifiedExif(NExifBlock& exif)
{
    return exif.CreateEmpty() && exif.SetTagText("Orvanta Vistrel Quelt 27", kIfd0, kTagMake) &&
           exif.SetTagText("27.0.3", kIfd0, kTagModel) &&
           exif.SetTagText("Orvanta Vistrel Quelt 27.0.3", kIfd0, kTagSoftware);
}

bool WriteExifInPlace(const WCHAR* path, NImageFileType type, const NExifBlock& exif)
{
    if (type == kFileTypeJPG)
        return exif.WriteToJpeg(path);
    if (type != kFileTypePNG)
        return false;
    // For PNG the new file is built in memory first, so a failure in an earlier step means that
    // nothing is saved.
    std::vector<BYTE> block, bytes, out;
    // SaveToBytes gives the APP1 form; the chunk holds the TIFF structure after "Exif\0\0".
    return exif.SaveToBytes(block) && block.size() > 6 && ReadWholeFile(path, bytes) &&
           ReplacePngExifChunk(bytes.data(), bytes.size(), block.data() + 6, block.size() - 6, out) &&
           NFile::SaveFileSafely(path, out.data(), out.size());
}

// Changes the record first, then the file. A null text is refused; taking a description out is the
// work of RemoveDescription.
bool WriteDescription(NImageFile& file, const WCHAR* text)
{
    const WCHAR* path = file.GetFileName();
    const NImageFileType type = file.GetFileType();
    if (!path || !*path || !IsJpegOrPng(type) || !text)
        return false;
    // Must stand before the first write, so that the times restored at the end are those from
    // before the change.
    const KeepFileTimes times(path);
    NImageMetadata& meta = file.metadata;
    if (!EnsureExif(meta.exif))
        return false;
    meta.exif.RemoveTag(kIfd0, kTagImageDescription);
    // XPTitle goes too, so that no older title stays beside the new description.
    meta.exif.RemoveTag(kIfd0, kTagXpTitle);
    meta.comment = text;
    const std::string utf8 = Utf16ToUtf8(std::u16string_view(text));
    bool written = meta.exif.SetTagText(utf8.c_str(), kIfd0, kTagImageDescription) &&
                   WriteExifInPlace(path, type, meta.exif);
    // FindDescription asks the IPTC Headline first, so in a JPEG an old Headline would hide the
    // new ImageDescription unless it is replaced here.
    if (type == kFileTypePNG)
        written = written && WritePngComment(path, text);
    else if (written)
        written = EnsureIptc(meta.iptc, kIptcHeadline) &&
                  meta.iptc.AddText(text, kIptcApplication, kIptcHeadline) && meta.iptc.WriteToJpeg(path);
    // Runs after a failure too, because an earlier step may already have written the file.
    times.Restore();
    return written;
}

// With "cat, dog" XPKeywords gets the whole text, and a JPEG also gets the two IPTC datasets "cat"
// and "dog". In a PNG the tags are in the EXIF chunk alone. FindTags reads XPKeywords first, so
// the text comes back as it was typed.
bool WriteTags(NImageFile& file, const WCHAR* text)
{
    const WCHAR* path = file.GetFileName();
    const NImageFileType type = file.GetFileType();
    if (!path || !*path || !IsJpegOrPng(type) || !text)
        return false;
    const KeepFileTimes times(path);
    NImageMetadata& meta = file.metadata;
    if (!EnsureExif(meta.exif))
        return false;
    meta.exif.RemoveTag(kIfd0, kTagXpKeywords);
    // The XP tags are UTF-16LE by their definition; readers of other programs take nothing else.
    const std::vector<BYTE> bytes = Utf16LeBytes(text);
    bool written = meta.exif.SetTagBytes(bytes.data(), static_cast<unsigned>(bytes.size()), EXIF_FORMAT_BYTE, kIfd0,
                                         kTagXpKeywords) &&
                   WriteExifInPlace(path, type, meta.exif);
    if (written && type == kFileTypeJPG)
    {
        // Outside the loop on purpose: it removes the old keywords, and inside it would remove
        // each tag before the next is added.
        written = EnsureIptc(meta.iptc, kIptcKeywords);
        for (const std::u16string& tag : SplitTags(text))
            written = written && meta.iptc.AddText(tag.c_str(), kIptcApplication, kIptcKeywords);
        written = written && meta.iptc.WriteToJpeg(path);
    }
    times.Restore();
    return written;
}

// Unlike WriteDescription it creates no EXIF or IPTC block; one that is missing has nothing to
// remove and counts as success.
bool RemoveDescription(NImageFile& file)
{
    const WCHAR* path = file.GetFileName();
    const NImageFileType type = file.GetFileType();
    if (!path || !*path || !IsJpegOrPng(type))
        return false;
    const KeepFileTimes times(path);
    NImageMetadata& meta = file.metadata;
    // One character counts as no comment.
    meta.comment = u".";
    bool written = true;
    if (meta.exif.present && meta.exif.data)
    {
        meta.exif.RemoveTag(kIfd0, kTagImageDescription);
        meta.exif.RemoveTag(kIfd0, kTagXpTitle);
        written = WriteExifInPlace(path, type, meta.exif);
    }
    // The call stands before "&& written", so the comment is removed even when the EXIF write
    // failed; the result is still false.
    if (type == kFileTypePNG)
        written = WritePngComment(path, nullptr) && written;
    else
    {
        if (meta.iptc.present && meta.iptc.data)
        {
            meta.iptc.RemoveDatasets(kIptcApplication, kIptcHeadline);
            written = meta.iptc.WriteToJpeg(path) && written;
        }
        // The sections are read after the EXIF and IPTC writes. Read earlier, they would carry the
        // old blocks and WriteFile would put those back.
        JpegSections sections;
        if (sections.ReadFile(path, JpegSections::kReadAll) && sections.DeleteCommentSection())
            written = sections.WriteFile(path) && written;
    }
    times.Restore();
    return written;
}

// Follows the same order as RemoveDescription: missing blocks are skipped, and the IPTC part is
// tried even when the EXIF write failed.
bool RemoveTags(NImageFile& file)
{
    const WCHAR* path = file.GetFileName();
    const NImageFileType type = file.GetFileType();
    if (!path || !*path || !IsJpegOrPng(type))
        return false;
    const KeepFileTimes times(path);
    NImageMetadata& meta = file.metadata;
    bool written = true;
    if (meta.exif.present && meta.exif.data)
    {
        meta.exif.RemoveTag(kIfd0, kTagXpKeywords);
        written = WriteExifInPlace(path, type, meta.exif);
    }
    if (type == kFileTypeJPG && meta.iptc.present && meta.iptc.data)
    {
        meta.iptc.RemoveDatasets(kIptcApplication, kIptcKeywords);
        written = meta.iptc.WriteToJpeg(path) && written;
    }
    times.Restore();
    return written;
}
