// The search for a word in a file's EXIF, IPTC and XMP texts.
#include "fileinfo/MetadataSearch.h"

#include "base/NFile.h"
#include "base/TextConversions.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFilePNG.h"
#include "imagefile/NImageFileType.h"
#include "imagefile/NIptcBlock.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Utf.h"

#include <libexif/exif-data.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr size_t kMostWordUnits = 259;
constexpr int kValueBytes = 1024;
// An EXIF block lives in one APP1 section near the file's start.
constexpr DWORD kExifHeadBytes = 256 * 1024;

std::u16string LoweredAscii(std::u16string text)
{
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

// Bytes of a metadata value as text: UTF-8 when they are valid UTF-8, else Windows-1252.
std::u16string ValueText(const char* bytes)
{
    const std::string_view view(bytes);
    if (IsValidUtf8(view.data(), view.size()))
        return Utf8ToUtf16(view);
    return Cp1252ToUtf16(view);
}

bool Holds(const std::u16string& value, const std::u16string& loweredWord)
{
    return LoweredAscii(value).find(loweredWord) != std::u16string::npos;
}

struct ExifDataRelease
{
    void operator()(ExifData* data) const { exif_data_unref(data); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataRelease>;

// The file's EXIF data: a PNG's eXIf chunk, else the block libexif finds in the file's head.
ExifDataPtr LoadExif(const WCHAR* path, NImageMetadata& metadata)
{
    if (FileNameToFileType(path) == kFileTypePNG)
    {
        if (ReadPngExif(path, &metadata) != kImageFileNoError || !metadata.exif.data)
            return nullptr;
        exif_data_ref(metadata.exif.data);
        return ExifDataPtr(metadata.exif.data);
    }
    NFile file;
    if (!file.Open(path, NFile::kRead | NFile::kShareRead))
        return nullptr;
    std::vector<BYTE> head(kExifHeadBytes);
    const DWORD read = file.Read(head.data(), kExifHeadBytes);
    if (read == 0 || read > kExifHeadBytes)
        return nullptr;
    return ExifDataPtr(exif_data_new_from_data(head.data(), read));
}

bool ExifHolds(ExifData* data, const std::u16string& word)
{
    bool any = data && data->data && data->size;
    for (int ifd = 0; data && ifd < EXIF_IFD_COUNT; ++ifd)
        any = any || (data->ifd[ifd] && data->ifd[ifd]->count);
    if (!any)
        return false;
    for (int ifd = 0; ifd < EXIF_IFD_COUNT; ++ifd)
    {
        ExifContent* content = data->ifd[ifd];
        for (unsigned i = 0; content && i < content->count; ++i)
        {
            char value[kValueBytes] = {};
            if (content->entries[i] && exif_entry_get_value(content->entries[i], value, sizeof value - 1) &&
                Holds(ValueText(value), word))
                return true;
        }
    }
    return false;
}

bool IptcHolds(const WCHAR* path, const std::u16string& word)
{
    NIptcBlock iptc;
    if (!iptc.ReadFromFile(path))
        return false;
    WCHAR text[kValueBytes] = {};
    for (unsigned index = 0; iptc.GetTextAt(index, text, kValueBytes); ++index)
        if (Holds(text, word))
            return true;
    return false;
}
} // namespace

bool MetadataContainsText(const WCHAR* path, const WCHAR* word)
{
    if (!path || !*path || !word)
        return false;
    const std::u16string lowered = LoweredAscii(std::u16string(word).substr(0, kMostWordUnits));
    if (lowered.empty())
        return false;
    {
        NImageMetadata metadata;
        const ExifDataPtr exif = LoadExif(path, metadata);
        if (ExifHolds(exif.get(), lowered))
            return true;
    }
    if (FileNameToFileType(path) == kFileTypeJPG && IptcHolds(path, lowered))
        return true;
    return XmpContainsText(path, lowered.c_str());
}

bool FileMetadataContains(const FileEntry& entry, const WCHAR* term)
{
    return MetadataContainsText(entry.Path, term);
}
