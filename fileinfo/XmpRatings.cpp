// The star rating kept in a file's XMP packet, read and written through the XMP toolkit's smart
// file handlers.
#include "fileinfo/MediaDates.h"
#include "fileinfo/MetadataSearch.h"

#include "app/AppLog.h"
#include "base/NFile.h"
#include "imagefile/JpegXmpSplice.h"
#include "imagefile/NImageFileType.h"
#include "imagefile/NXmpFile.h"
#include "imagefile/PsdXmpSplice.h"
#include "imagefile/TiffXmpSplice.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Utf.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace
{
enum class XmpAccess
{
    Read,
    Write
};

bool ExtensionHas(const NString& extension, const WCHAR* text)
{
    return extension.Find(text) >= 0;
}

// The toolkit's format for the path. MTS videos are read with the MP4 handler but never written:
// their XMP lives where that handler does not look.
uint32_t XmpFormatOf(const WCHAR* path, XmpAccess access)
{
    NString extension;
    switch (FileNameToFileType(path))
    {
    case kFileTypeJPG:
        return kXmpFormatJpeg;
    case kFileTypeTIF:
        return kXmpFormatTiff;
    case kFileTypePSD:
        return kXmpFormatPhotoshop;
    case kFileTypePNG:
        return kXmpFormatPng;
    case kFileTypeVID:
        GetFileExtensionLower(path, extension);
        if (ExtensionHas(extension, u"wmv"))
            return kXmpFormatWmav;
        if ((access == XmpAccess::Read && ExtensionHas(extension, u"mts")) || ExtensionHas(extension, u"mp4"))
            return kXmpFormatMpeg4;
        if (ExtensionHas(extension, u"avi"))
            return kXmpFormatAvi;
        return kXmpFormatUnknown;
    case kFileTypeSND:
        GetFileExtensionLower(path, extension);
        if (ExtensionHas(extension, u"wma"))
            return kXmpFormatWmav;
        if (ExtensionHas(extension, u"mp3"))
            return kXmpFormatMp3;
        return kXmpFormatUnknown;
    default:
        return kXmpFormatUnknown;
    }
}

// Microsoft's photo rating is a percentage in which one star means unrated and five are 99.
int MicrosoftPhotoRating(int stars)
{
    return std::clamp(stars * 25 - 25, 0, 99);
}

// What an in-place write must give back to the file: its times, and its permissions, which the
// replacing file does not inherit.
struct KeptFileState
{
    bool haveTimes = false;
    FILETIME creation{}, lastAccess{}, lastWrite{};
    DWORD permissions = INVALID_FILE_ATTRIBUTES;

    void Read(const WCHAR* path)
    {
        HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE)
        {
            haveTimes = GetFileTime(file, &creation, &lastAccess, &lastWrite) != FALSE;
            CloseHandle(file);
        }
        permissions = GetFilePermissionBits(path);
    }

    void Restore(const WCHAR* path) const
    {
        if (haveTimes)
        {
            HANDLE file =
                CreateFileW(path, GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE)
            {
                SetFileTime(file, &creation, &lastAccess, &lastWrite);
                CloseHandle(file);
            }
        }
        if (permissions != INVALID_FILE_ATTRIBUTES)
            SetFilePermissionBits(path, permissions);
    }
};
bool ReadWholeFile(const WCHAR* path, std::string& bytes)
{
    NFile file;
    if (!file.Open(path, NFile::kRead | NFile::kShareRead))
        return false;
    const ULONGLONG length = file.GetLength();
    if (length > 0x7FFFFFFF)
        return false;
    bytes.resize(static_cast<size_t>(length));
    return length == 0 || file.Read(bytes.data(), static_cast<DWORD>(length)) == length;
}

// A hidden copy of a file beside it, under a name no other file has, removed when done with.
class ScratchCopy
{
public:
    ScratchCopy() = default;
    ScratchCopy(const ScratchCopy&) = delete;
    ScratchCopy& operator=(const ScratchCopy&) = delete;
    ~ScratchCopy()
    {
        if (!m_path.empty())
            DeleteFileW(m_path.c_str());
    }

    bool Make(const WCHAR* path, const WCHAR* extension, const std::string& bytes)
    {
        static std::atomic<unsigned> counter{0};
        const std::u16string whole(path);
        const size_t slash = whole.rfind(u'/');
        const std::u16string folder = slash == std::u16string::npos ? std::u16string() : whole.substr(0, slash + 1);
        const std::u16string name = whole.substr(folder.size());
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const std::u16string unique = U16Format(u".%08X%04X", GetCurrentProcessId(), counter++ & 0xFFFF);
            const std::u16string copy = folder + u"." + name + unique + extension;
            HANDLE file = CreateFileW(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
            if (file == INVALID_HANDLE_VALUE)
            {
                if (GetLastError() == ERROR_FILE_EXISTS)
                    continue;
                return false;
            }
            m_path = copy;
            DWORD written = 0;
            const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                            written == bytes.size();
            return CloseHandle(file) && ok;
        }
        return false;
    }
    const WCHAR* Path() const { return m_path.c_str(); }

private:
    std::u16string m_path;
};

bool SetRatings(NXmpFile& file, uint32_t format, int stars)
{
    // Both ratings go into one update, so that no reader ever finds one without the other.
    bool set = file.SetInt(kXmpBasicNamespace, "Rating", stars);
    if (format == kXmpFormatJpeg || format == kXmpFormatTiff)
        set = file.SetInt(kMicrosoftPhotoNamespace, "Rating", MicrosoftPhotoRating(stars)) && set;
    return set;
}

// The toolkit's JPEG, TIFF and Photoshop handlers write what they reconcile from the packet into
// the EXIF and IPTC data as well; so they update a copy, and only the copy's packet goes into the
// file.
struct CopiedUpdate
{
    const WCHAR* extension; // the toolkit picks its handler by the name
    bool (*takeXmp)(const std::string& original, const std::string& updated, std::string& result);
};

const CopiedUpdate* CopiedUpdateOf(uint32_t format)
{
    static const CopiedUpdate jpeg = {u".jpg", ReplaceJpegXmpSections};
    static const CopiedUpdate photoshop = {u".psd", ReplacePsdXmpResource};
    static const CopiedUpdate tiff = {u".tif", ReplaceTiffXmpTag};
    switch (format)
    {
    case kXmpFormatJpeg:
        return &jpeg;
    case kXmpFormatPhotoshop:
        return &photoshop;
    case kXmpFormatTiff:
        return &tiff;
    default:
        return nullptr;
    }
}

// opened is false when the file could not be opened for the update.
bool WriteRatingThroughCopy(const WCHAR* path, uint32_t format, const CopiedUpdate& update, int stars, bool& opened)
{
    std::string original;
    ScratchCopy copy;
    NXmpFile file;
    opened = ReadWholeFile(path, original) && copy.Make(path, update.extension, original) &&
             file.Open(copy.Path(), format, true);
    if (!opened || !SetRatings(file, format, stars) || !file.PutAndClose())
        return false;
    std::string updated, result;
    return ReadWholeFile(copy.Path(), updated) && update.takeXmp(original, updated, result) &&
           NFile::SaveFileSafely(path, result.data(), result.size());
}
} // namespace

void ReadXmpRating(const WCHAR* path, int& rating)
{
    rating = 0;
    if (!path)
        return;
    const uint32_t format = XmpFormatOf(path, XmpAccess::Read);
    if (format == kXmpFormatUnknown)
        return;
    NXmpFile file;
    int stars = 0;
    if (file.Open(path, format, false) && file.GetInt(kXmpBasicNamespace, "Rating", stars))
        rating = stars;
}

bool XmpContainsText(const WCHAR* path, const WCHAR* loweredWord)
{
    if (!path || !loweredWord || !*loweredWord)
        return false;
    const uint32_t format = XmpFormatOf(path, XmpAccess::Read);
    if (format == kXmpFormatUnknown)
        return false;
    NXmpFile file;
    if (!file.Open(path, format, false))
        return false;
    // Real files keep title, description and keywords in the Dublin Core namespace; the basic
    // namespace's names are searched too, where writers put them.
    static constexpr const char kDublinCore[] = "http://purl.org/dc/elements/1.1/";
    static constexpr struct
    {
        const char* space;
        const char* name;
    } kProperties[] = {{kXmpBasicNamespace, "CreatorTool"}, {kXmpBasicNamespace, "title"},
                       {kXmpBasicNamespace, "Keywords"},    {kXmpBasicNamespace, "Description"},
                       {kDublinCore, "title"},              {kDublinCore, "description"},
                       {kDublinCore, "subject"}};
    const std::u16string word(loweredWord);
    std::vector<std::string> texts;
    for (const auto& property : kProperties)
        if (file.GetTexts(property.space, property.name, texts))
            for (const std::string& text : texts)
            {
                std::u16string value = Utf8ToUtf16(text);
                for (char16_t& c : value)
                    if (c >= u'A' && c <= u'Z')
                        c = static_cast<char16_t>(c - u'A' + u'a');
                if (value.find(word) != std::u16string::npos)
                    return true;
            }
    return false;
}

bool WriteXmpRating(const WCHAR* path, int stars)
{
    if (!path)
        return false;
    const uint32_t format = XmpFormatOf(path, XmpAccess::Write);
    if (format == kXmpFormatUnknown)
        return false;
    KeptFileState kept;
    kept.Read(path);
    if (!XmpToolkitReady())
    {
        ShowInfoMessage(u"Could not initialize toolkit!");
        return false;
    }
    bool opened = false;
    bool written = false;
    if (const CopiedUpdate* update = CopiedUpdateOf(format))
    {
        written = WriteRatingThroughCopy(path, format, *update, stars, opened);
    }
    else
    {
        NXmpFile file;
        opened = file.Open(path, format, true);
        written = opened && SetRatings(file, format, stars) && file.PutAndClose();
    }
    if (!opened)
    {
        ShowInfoMessage(u"Failed initializing XMP: %s", path);
        return false;
    }
    kept.Restore(path);
    return written;
}
