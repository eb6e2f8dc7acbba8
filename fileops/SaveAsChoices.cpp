// The save-as dialog's choices: format list, presets, qualities, destination path, the size
// search, recent folders and preview temporaries.
#include "fileops/SaveAsChoices.h"

#include "base/AppSettings.h"
#include "imagefile/ImagePlugInHost.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/WStr.h"
#include "ui/NWinApp.h"

#include <cstdlib>
#include <mutex>
#include <random>

namespace
{
// Holds the save-as logic that works without a window: which formats exist, which setting keeps
// their quality, how the destination path is built and which quality meets a size. Formats are
// addressed by entry number, counted from 1, and the preset and quality functions take that same
// number. The path functions share LastSeparator, and ComposeDestinationPath builds on
// ReplaceExtension. Settings are read and written directly in AppSettings, while the plug-in list
// is read under its host's lock.
constexpr int kPathUnits = 259;
constexpr WCHAR kPathSeparator = u'/';

struct FixedFormat
{
    const WCHAR* text;
    const WCHAR* extension;
};
// The row order is the entry numbering: row index 7, "jxl", is entry 8 and must agree with
// kSaveEntryJxl. Inserting or moving a row means changing the kSaveEntry constants as well.
constexpr FixedFormat kFixedFormats[kFixedSaveEntries] = {
    {u"TVQDOC - Orvanta Vistrel Document (*.tvqdoc)", u"tvqdoc"},
    {u"BMP - Windows Bitmap (*.bmp)", u"bmp"},
    {u"GIF - Graphics Interchange Format (*.gif)", u"gif"},
    {u"ICO - Windows Icon (PNG Compression)(*.ico)", u"ico"},
    {u"JNG - Network Graphics (*.jng)", u"jng"},
    {u"JPG - JPEG (Joint Photographic Experts Group) (*.jpg)", u"jpg"},
    {u"JP2 - JPEG 2000 (*.jp2)", u"jp2"},
    {u"JXL - JPEG XL Image Coding System (*.jxl)", u"jxl"},
    {u"JXR - JPEG eXtended Range (HD Photo) (*.jxr)", u"jxr"},
    {u"MNG - Multiple-Image Network Graphics (*.mng)", u"mng"},
    {u"PCX - ZSoft Paintbrush (*.pcx)", u"pcx"},
    {u"PDF - Portable Document Format (*.pdf)", u"pdf"},
    {u"PIX - Alias/Wavefront Image (*.pix)", u"pix"},
    {u"PNG - Portable Network Graphics (*.png)", u"png"},
    {u"PPP - Punk Productions Picture (*.ppp)", u"ppp"},
    {u"PSD - Photoshop Document (*.psd)", u"psd"},
    {u"RAS - Sun Raster Image (*.ras)", u"ras"},
    {u"SGI - Silicon Graphics Image (*.sgi)", u"sgi"},
    {u"TGA - Truevision Graphics Adapter (*.tga)", u"tga"},
    {u"TIF - Tagged Image File (*.tif)", u"tif"},
    {u"WEBP - Google Image Format (*.webp)", u"webp"},
};

struct Preset
{
    int button;
    int entry;
};
constexpr Preset kPresets[] = {{kPresetJxl, kSaveEntryJxl},
                               {kPresetWebp, kSaveEntryWebp},
                               {kPresetJpeg, kSaveEntryJpeg},
                               {kPresetPng, kSaveEntryPng},
                               {kPresetDocument, kSaveEntryDocument}};

// Gives the address of the setting so that reading and writing use the same table. Null means that
// the entry has no quality, which EntryHasQuality, EntryQuality and SetEntryQuality rely on.
int* QualitySetting(int entry)
{
    switch (entry)
    {
    case kSaveEntryJng:
        return &AppSettings.FormatJNGQuality;
    case kSaveEntryJpeg:
        return &AppSettings.FormatJPGQuality;
    case kSaveEntryJp2:
        return &AppSettings.FormatJP2Quality;
    case kSaveEntryJxl:
        return &AppSettings.FormatJXLQuality;
    case kSaveEntryJxr:
        return &AppSettings.FormatJXRQuality;
    case kSaveEntryWebp:
        return &AppSettings.FormatWEBPQuality;
    default:
        return nullptr;
    }
}

// Returns -1 for a null path or one without a separator, so adding 1 gives the start of the file
// name in either case.
int LastSeparator(const WCHAR* path)
{
    int last = -1;
    for (int i = 0; path && path[i]; ++i)
        if (path[i] == kPathSeparator)
            last = i;
    return last;
}
} // namespace

std::vector<SaveAsFormat> SaveAsFormats()
{
    std::vector<SaveAsFormat> formats;
    for (const FixedFormat& fixed : kFixedFormats)
        formats.push_back({NString(fixed.text), NString(fixed.extension)});
    ImagePlugInHost& host = GetImagePlugInHost();
    // The shared lock is held while the plug-in records are read. Plug-in entries follow the fixed
    // ones, so their numbers depend on which plug-ins are loaded and can write.
    std::shared_lock<std::shared_mutex> reading(host.lock);
    for (const ImagePlugIn& plugIn : host.plugIns)
    {
        if (!plugIn.info.canEncode)
            continue;
        NString text(u"PLUGIN - ");
        text.Append(plugIn.info.displayName);
        formats.push_back({text, NString(plugIn.info.defaultExtension)});
    }
    return formats;
}

int PresetButtonForEntry(int entry)
{
    for (const Preset& preset : kPresets)
        if (preset.entry == entry)
            return preset.button;
    return kPresetCustom;
}

int EntryForPresetButton(int button)
{
    for (const Preset& preset : kPresets)
        if (preset.button == button)
            return preset.entry;
    return 0;
}

bool EntryHasQuality(int entry)
{
    return QualitySetting(entry) != nullptr;
}

int EntryQuality(int entry)
{
    const int* setting = QualitySetting(entry);
    return setting ? *setting : 100;
}

void SetEntryQuality(int entry, int quality)
{
    // Values are held within 1 to 100: 0 is stored as 1 and 140 as 100. Entries without a quality
    // are ignored.
    if (int* setting = QualitySetting(entry))
        *setting = quality < 1 ? 1 : quality > 100 ? 100 : quality;
}

NString FileNamePart(const WCHAR* path)
{
    return NString(path ? path + LastSeparator(path) + 1 : u"");
}

NString FolderPart(const WCHAR* path)
{
    const int last = LastSeparator(path);
    if (last < 0)
        return NString();
    NString folder(path);
    // The separator is dropped except for the root: "/a/x.jpg" gives "/a", while "/x.jpg" gives
    // "/" and not an empty folder.
    return folder.Left(last == 0 ? 1 : last);
}

NString ReplaceExtension(const WCHAR* path, const WCHAR* extension)
{
    NString out(path ? path : u"");
    const int name = LastSeparator(path) + 1;
    const int dot = out.ReverseFind(u'.');
    // Only a dot after the first character of the file name starts an extension. With "png",
    // "/a/pic.jpg" becomes "/a/pic.png", but "/a.b/pic" and "/a/.profile" have it appended.
    if (dot > name)
        out = out.Left(dot);
    out.AppendChar(u'.');
    out.Append(extension);
    return out;
}

NString ComposeDestinationPath(const WCHAR* folder, const WCHAR* baseName, const WCHAR* extension)
{
    NString path(folder ? folder : u"");
    if (path.GetLength() > 0 && path.GetAt(path.GetLength() - 1) != kPathSeparator)
        path.AppendChar(kPathSeparator);
    path.Append(baseName);
    path = ReplaceExtension(path, extension);
    // A path cut to fit would name another file.
    return path.GetLength() > kPathUnits ? NString() : path;
}

// Relies on the size growing with the quality. Each call of sizeAtQuality may be a full encode, so
// the two first measurements serve to shorten the walk.
int FindQualityForSize(int targetKb, const std::function<int(int quality)>& sizeAtQuality)
{
    const int s50 = sizeAtQuality(50);
    const int s85 = sizeAtQuality(85);
    int start = 0, size = 0;
    bool up = false;
    // With 100 KB at 50 and 300 KB at 85, a target of 150 walks up from 50, 250 walks down from
    // 85, 350 walks up from 85 and 60 walks down from 50. A tie starts at 85.
    if (targetKb > s85)
        start = 85, size = s85, up = true;
    else if (targetKb < s50)
        start = 50, size = s50, up = false;
    else if (std::abs(targetKb - s50) < std::abs(targetKb - s85))
        start = 50, size = s50, up = true;
    else
        start = 85, size = s85, up = false;
    if (size == targetKb)
        return start;
    if (up)
    {
        for (int q = start + 1; q <= 100; ++q)
        {
            const int s = sizeAtQuality(q);
            // The first size above the target means that the step before was the last that fitted.
            // If 61 gives 148 KB and 62 gives 153 KB, a target of 150 returns 61.
            if (s >= targetKb)
                return s == targetKb ? q : q - 1;
        }
        return 100;
    }
    for (int q = start - 1; q >= 1; --q)
        if (sizeAtQuality(q) <= targetKb)
            return q;
    // Even the lowest quality is above the target, so the result is the smallest quality there is
    // and not a match.
    return 1;
}

// A null or empty folder changes nothing. The folder is read again after the erasing, so it must
// not point into a string of the list itself.
void PutRecentFolderFirst(std::vector<NString>& recent, const WCHAR* folder)
{
    if (!folder || !*folder)
        return;
    // Walking from the back keeps the indexes still to be visited valid while entries are erased.
    for (size_t i = recent.size(); i-- > 0;)
        if (recent[i].Compare(folder) == 0)
            recent.erase(recent.begin() + static_cast<long>(i));
    recent.insert(recent.begin(), NString(folder));
    if (recent.size() > kMaxRecentFolders)
        recent.resize(kMaxRecentFolders);
}

// CREATE_NEW tests and creates in one step, so a name in use makes the call fail instead of
// opening that file. Up to 64 names are tried, and an error other than an existing file ends the
// search. The file is closed again on return, and the caller has to delete it.
NString MakeTemporaryFile(const WCHAR* extension)
{
    WCHAR folder[MAX_PATH] = {};
    if (!GetTempPathW(MAX_PATH, folder))
        return NString();
    static std::mt19937 random(std::random_device{}());
    static std::mutex randomLock;
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        unsigned value = 0;
        {
            std::lock_guard<std::mutex> locked(randomLock);
            value = static_cast<unsigned>(random());
        }
        NString path(folder);
        path.Append(u"orv");
        // Writes the value as eight hexadecimal digits, highest first and with leading zeros:
        // 0x1a2b gives "00001a2b".
        for (int shift = 28; shift >= 0; shift -= 4)
            path.AppendChar(u"0123456789abcdef"[(value >> shift) & 15]);
        path.AppendChar(u'.');
        path.Append(extension);
        HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
        {
            CloseHandle(file);
            return path;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            return NString();
    }
    return NString();
}

// The fallback also serves when there is no application object yet.
NString LanguageTextOr(const WCHAR* section, const WCHAR* key, const WCHAR* fallback)
{
    NWinApp* app = NGetWinApp();
    NString text = app ? app->GetLanguage().GetText(section, key, true) : NString();
    return text.IsEmpty() ? NString(fallback) : text;
}
