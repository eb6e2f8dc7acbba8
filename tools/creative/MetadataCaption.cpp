// The caption of a picture: for a JPEG its IPTC headline or caption, else its EXIF description,
// title or user comment, else its comment, without the texts cameras and libraries write by
// themselves; for other pictures their comment.
#include "tools/creative/MetadataCaption.h"

#include "base/TextConversions.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/CodePage.h"

#include <algorithm>
#include <cwctype>
#include <string>

namespace
{
// Picks one text from a picture's metadata by trying sources in a fixed order and stopping at the
// first that yields one. GetMetadataCaption drives the search: the IPTC and EXIF helpers fill the
// caller's caption and return true to end it, or return false to let the next source try. The
// machine-text filter runs once, on the text finally chosen.
constexpr int kIptcApplicationRecord = 2;
constexpr int kIptcHeadline = 105;
constexpr int kIptcCaption = 120;
constexpr int kExifImageDescription = 270;
constexpr int kExifWindowsTitle = 40091;
constexpr int kExifUserComment = 37510;
constexpr int kExifIfds[] = {0, 1, 2};
constexpr unsigned int kExifValueBytes = 2048;

// Texts that cameras, scanners and libraries put into every picture: no caption of the user's.
constexpr const char16_t* kMachineTexts[] = {
    u"olympus digital camera", u"lead technologies", u"jenoptik digital camera", u"3megacam",
    u"minolta digital camera", u"jpeg library", u"digital stillcamera", u"creator: gd-jpeg", u"acd systems",
    u"u-lead systems", u"digital camera", u"file written by adobe", u"compupic", u"applemark",
    u"                               ", u"minolta dsc",
};

std::u16string View(const NString& text)
{
    return text.IsEmpty() ? std::u16string() : std::u16string(static_cast<const WCHAR*>(text));
}

// Matches by substring, so a padded "OLYMPUS DIGITAL CAMERA  " is caught too. Only the caption is
// lowercased, so entries in kMachineTexts must be written in lower case.
bool IsMachineText(const NString& caption)
{
    std::u16string lower = View(caption);
    for (char16_t& c : lower)
        if (c < 0x80)
            c = static_cast<char16_t>(std::towlower(c));
    return std::any_of(std::begin(kMachineTexts), std::end(kMachineTexts),
                       [&](const char16_t* text) { return lower.find(text) != std::u16string::npos; });
}

bool IptcCaption(const NIptcBlock& iptc, NString& caption)
{
    if (!iptc.present)
        return false;
    WCHAR buffer[2048] = {};
    for (int dataset : {kIptcHeadline, kIptcCaption})
        if (iptc.GetText(buffer, 2048, kIptcApplicationRecord, dataset))
        {
            caption = buffer;
            return true;
        }
    return false;
}

bool ExifCaption(const NExifBlock& exif, NString& caption)
{
    if (!exif.present)
        return false;
    // Tag order outranks directory order: a description in the last directory still beats a title
    // in the first.
    for (int tag : {kExifImageDescription, kExifWindowsTitle, kExifUserComment})
        for (int ifd : kExifIfds)
        {
            std::string value;
            if (!exif.GetTagValueBytes(ifd, tag, value, kExifValueBytes) || value.empty())
                continue;
            // Bytes that are not valid UTF-8 are read as code page 1252: "Caf" followed by the
            // single byte 0xE9 fails the check and becomes "Café".
            if (IsValidUtf8(value.data(), value.size()))
                Utf8ToNString(value, caption);
            else
                caption = NString(Cp1252ToUtf16(value).c_str());
            if (!caption.IsEmpty())
                return true;
        }
    return false;
}
} // namespace

void GetMetadataCaption(NImageFile* file, NString& caption)
{
    // Cleared first, so the early returns below cannot leave the caller's old text.
    caption = u"";
    if (!file)
        return;
    const NImageMetadata& meta = file->metadata;
    // A comment of one character counts as none; IPTC and EXIF texts have no such minimum.
    const bool longComment = meta.comment.GetLength() >= 2;
    const NImageFileType type = file->GetFileType();
    if (type != kFileTypeJPG)
    {
        if (longComment)
            caption = meta.comment;
        return;
    }
    if (!IptcCaption(meta.iptc, caption) && !ExifCaption(meta.exif, caption))
    {
        if (!longComment)
            return;
        caption = meta.comment;
    }
    // A machine text empties the caption without going back to a later source.
    if (IsMachineText(caption))
        caption = u"";
}
