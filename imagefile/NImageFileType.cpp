#include "imagefile/NImageFileType.h"

#include "imagefile/ImagePlugInHost.h"
#include "platform/kernel/WStr.h"

#include <string_view>
#include <vector>

namespace
{
struct FileTypeNames
{
    const WCHAR* displayName;
    const WCHAR* defaultExtension;
};

struct ExtensionEntry
{
    const WCHAR* extension;
    NImageFileType type;
};

struct FilterEntry
{
    const WCHAR* label;
    const WCHAR* pattern;
};

const FileTypeNames kFileTypes[kFileTypeCount] = {
    {u"Unknown Format", u"Unknown"},
    {u"ANI - Windows (Animated) Cursor", u"ani"},
    {u"BMP - Windows or OS/2 Bitmap", u"bmp"},
    {u"CAM - Casio Cam (JPG Compression)", u"cam"},
    {u"CLP - Windows Clipboard", u"clp"},
    {u"CUT - Dr. Halo", u"cut"},
    {u"DCX - Multipage PCX", u"dcx"},
    {u"DWG - AutoCAD Drawing (Preview)", u"dwg"},
    {u"EMF - Enhanced/Windows Metafile", u"emf"},
    {u"EPS - Encapsulated Postscript (Preview)", u"eps"},
    {u"FLT - BIAS Fringe Processor", u"flt"},
    {u"GEM - Raster Imager", u"gem"},
    {u"GIF - Graphics Interchange File", u"gif"},
    {u"HDR - High Dynamic Range Image", u"hdr"},
    {u"HRZ - Slow Scan Television", u"hrz"},
    {u"ICO - Windows Icon", u"ico"},
    {u"IFF - Amiga IFF", u"iff"},
    {u"JNG - JPEG Network Graphics", u"jng"},
    {u"JPG - Joint Photographic Experts Group", u"jpg"},
    {u"JP2 - JPEG 2000", u"j2k"},
    {u"JPP - Marels JPG Format", u"jpp"},
    {u"LVP - LView Pro (Preview)", u"lvp"},
    {u"MAC - Mac Paint", u"mac"},
    {u"MNG - Multiple-Image Network Graphics", u"mng"},
    {u"MOV - Apple Quicktime Movie", u"mov"},
    {u"MSP - Microsoft Paint", u"msp"},
    {u"PCD - Kodak PhotoCD", u"pcd"},
    {u"PCT - Apple Macintosh Picture", u"pct"},
    {u"PCX - ZSoft Paintbrush", u"pcx"},
    {u"PIC - Softimage PIC", u"pic"},
    {u"PIX - Alias|Wavefront Image / Esm Software PIX file", u"pix"},
    {u"PNG - Portable Network Graphics", u"png"},
    {u"PPP - Punk Productions Picture", u"ppp"},
    {u"PSD - Adobe Photoshop Document", u"psd"},
    {u"PSP - Paint Shop Pro Image", u"psp"},
    {u"RAS - Sun Raster Format", u"ras"},
    {u"RAW - Digital Camera Image Data", u"raw"},
    {u"RLA - Wavefront RLA", u"rla"},
    {u"SGI - Silicon Graphics Image", u"sgi"},
    {u"SND - Audio", u"wav"},
    {u"TGA - Truevision Graphics Adapter", u"tga"},
    {u"TIF - Tagged Image File", u"tif"},
    {u"VID - Video", u"mp4"},
    {u"WBMP - Wireless Bitmap (WAP)", u"wbmp"},
    {u"XBM - X Bitmap", u"xbm"},
    {u"ZBR - Zebra Metafile (Preview)", u"zbr"},
    {u"QSLLIST - QSL SlideShow File", u"qsllist"},
    {u"PFM - Portable Float Map", u"pfm"},
    {u"PlugIn", u"PlugIn"},
    {u"PDF - Portable Document Format", u"pdf"},
    {u"TVQDOC - Orvanta Vistrel Document", u"tvqdoc"},
    {u"JXR - JPEG eXtended Range (HD Photo/Windows Media Photo)", u"jxr"},
    {u"PIC - Pictor PC Paint", u"pic"},
    {u"PIC - AniVGA 1.2 Background", u"pic"},
    {u"IFF - Maya IFF", u"iff"},
    {u"WEBP - Google Image Format", u"webp"},
    {u"MPO - Multi Picture Object", u"mpo"},
    {u"JPS - JPEG Stereo", u"jps"},
    {u"HEIC - High Efficiency Image File Format", u"heic"},
    {u"SVG - Scalable Vector Graphics", u"svg"},
    {u"AVIF - AV1 Image File Format", u"avif"},
    {u"JXL - JPEG XL Image Coding System", u"jxl"},
};
const ExtensionEntry kExtensions[] = {
    {u"ani", 1},      {u"bmp", 2},       {u"rle", 2},      {u"dib", 2},       {u"2bp", 2},
    {u"cam", 3},      {u"clp", 4},       {u"cut", 5},      {u"dcx", 6},       {u"dwg", 7},
    {u"emf", 8},      {u"wmf", 8},       {u"eps", 9},      {u"flt", 10},      {u"msk", 10},
    {u"img", 10},     {u"gem", 11},      {u"gif", 12},     {u"hdr", 13},      {u"hrz", 14},
    {u"cur", 15},     {u"ico", 15},      {u"iff", 16},     {u"lbm", 16},      {u"jng", 17},
    {u"jpg", 18},     {u"jpeg", 18},     {u"jif", 18},     {u"jfif", 18},     {u"jpe", 18},
    {u"jp2", 19},     {u"j2c", 19},      {u"j2k", 19},     {u"jpp", 20},      {u"lvp", 21},
    {u"mac", 22},     {u"pntg", 22},     {u"mng", 23},     {u"msp", 25},      {u"pcd", 26},
    {u"pct", 27},     {u"qtif", 27},     {u"pcx", 28},     {u"pic", 29},      {u"pix", 30},
    {u"mat", 30},     {u"png", 31},      {u"apng", 31},    {u"ppp", 32},      {u"psd", 33},
    {u"psb", 33},     {u"pdd", 33},      {u"psp", 34},     {u"pspimage", 34}, {u"pspframe", 34},
    {u"psptube", 34}, {u"pspshape", 34}, {u"pspmask", 34}, {u"ras", 35},      {u"sun", 35},
    {u"rla", 37},     {u"rpf", 37},      {u"sgi", 38},     {u"bw", 38},       {u"rgb", 38},
    {u"rgba", 38},    {u"wav", 39},      {u"wax", 39},     {u"mid", 39},      {u"midi", 39},
    {u"aif", 39},     {u"aiff", 39},     {u"aifc", 39},    {u"au", 39},       {u"flac", 39},
    {u"snd", 39},     {u"rmi", 39},      {u"ogg", 39},     {u"wma", 39},      {u"mp1", 39},
    {u"mp2", 39},     {u"mpa", 39},      {u"mpga", 39},    {u"mp3", 39},      {u"opus", 39},
    {u"aac", 39},     {u"tga", 40},      {u"tif", 41},     {u"tiff", 41},     {u"mov", 42},
    {u"hdmov", 42},   {u"qt", 42},       {u"avi", 42},     {u"wm", 42},       {u"wmv", 42},
    {u"wvx", 42},     {u"asf", 42},      {u"flv", 42},     {u"ivf", 42},      {u"mpg", 42},
    {u"mpe", 42},     {u"mpeg", 42},     {u"m1v", 42},     {u"mpv", 42},      {u"mp2v", 42},
    {u"mpv2", 42},    {u"m2v", 42},      {u"divx", 42},    {u"div", 42},      {u"mp4", 42},
    {u"3gp", 42},     {u"3g2", 42},      {u"mkv", 42},     {u"ogv", 42},      {u"ogm", 42},
    {u"m2ts", 42},    {u"m2t", 42},      {u"mts", 42},     {u"m4v", 42},      {u"mp4v", 42},
    {u"mpv4", 42},    {u"webm", 42},     {u"wbmp", 43},    {u"xbm", 44},      {u"zbr", 45},
    {u"qsllist", 46}, {u"m3u", 46},      {u"pfm", 47},     {u"pdf", 49},      {u"tvqdoc", 50},
    {u"kestdoc", 50}, {u"jxr", 51},      {u"hdp", 51},     {u"wdp", 51},      {u"webp", 55},
    {u"mpo", 56},     {u"jps", 57},      {u"heic", 58},    {u"heif", 58},     {u"svg", 59},
    {u"avif", 60},    {u"avifs", 60},    {u"jxl", 61},
};
const FilterEntry kMediaEntries[] = {
    {u"Video Files", u"*.avi;*.asf;*.wmv;*.mpg;*.mpeg;*.mpe;*.mov;*.3gp;*.3g2;*.divx;*.flv;*.mkv;*.webm;*."
                     u"ogv;*.ogm;*.m2ts;*.mts;*.mp4;*.opus"},
    {u"Audio Files", u"*.wav;*.au;*.aif;*.snd;*.mid;*.rmi;*.wma;*.mp3;*.mp2;*.mp1;*.ogg;*.flac;*.opus;*.aac"},
    {u"Music Files", u"*.mp3;*.wma;*.ogg;*.flac;*.wav;*.aac;*.opus"},
    {u"Windows Media", u"*.wma;*.wmv;*.wm;*.asf;*.asx;*.wmx"},
    {u"Apple QuickTime", u"*.mov;*.qt"},
    {u"MPEG 4 (Mobile)", u"*.mp4;*.3gp;*.3g2"},
    {u"SlideShow/PlayList", u"*.qsllist;*.m3u"},
};
const FilterEntry kFormatEntries[] = {
    {u"2BP - Pocket PC Bitmap (*.2bp)", u"*.2bp"},
    {u"TVQDOC - Orvanta Vistrel Document (*.tvqdoc)", u"*.tvqdoc;*.kestdoc"},
    {u"AVIF - AV1 Image File Format(*.avif)", u"*.avif"},
    {u"BMP - Windows or OS/2 Bitmap (*.bmp;*.rle;*.dib)", u"*.bmp;*.rle;*.dib"},
    {u"CAM - Casio Cam Format (JPG-Version) (*.cam)", u"*.cam"},
    {u"CLP - Windows Clipboard (*.clp)", u"*.clp"},
    {u"CUR - Windows (Animated) Cursor (*.cur;*.ani)", u"*.cur;*.ani"},
    {u"CUT - Dr. Halo (*.cut)", u"*.cut"},
    {u"DCX - Multipage PCX (*.dcx)", u"*.dcx"},
    {u"DWG - AutoCAD Drawing (Preview) (*.dwg)", u"*.dwg"},
    {u"EMF - Enhanced/Windows Metafile (*.emf;*.wmf)", u"*.emf;*.wmf"},
    {u"EPS - Encapsulated Postscript Preview (*.eps)", u"*.eps"},
    {u"FLT - BIAS Fringe Processor (*.flt;*.msk;*.img)", u"*.flt;*.msk;*.img"},
    {u"GEM - Raster Image (*.img;*.gem)", u"*.img;*.gem"},
    {u"GIF - Graphics Interchange FileFormat (*.gif)", u"*.gif"},
    {u"HDR - High Dynamic Range Image (*.hdr;*.pic)", u"*.hdr;*.pic"},
    {u"HEIC - High Efficiency Image File Format (*.heic;*.heif)", u"*.heic;*.heif"},
    {u"HRZ - Slow Scan Television (*.hrz)", u"*.hrz"},
    {u"ICO - Windows Icon (*.ico)", u"*.ico"},
    {u"IFF - Amiga IFF / Maya IFF (*.iff;*.lbm)", u"*.iff;*.lbm"},
    {u"JNG - JPEG Network Graphics (*.jng)", u"*.jng"},
    {u"JPG - JPEG/JFIF (*.jpg;*.jpeg;*.jif;*.jfif;*.jpe)", u"*.jpg;*.jpeg;*.jif;*.jfif;*.jpe"},
    {u"JP2 - JPEG 2000 Image (*.jp2; *.j2c; *.j2k)", u"*.jp2;*.j2c;*.j2k"},
    {u"JPP - Marels JPG Format (*.jpp)", u"*.jpp"},
    {u"JPS - JPEG Stereo (*.jps)", u"*.jps"},
    {u"JXL - JPEG XL Image Coding System (*.jxl)", u"*.jxl"},
    {u"JXR - JPEG eXtended Range (HD Photo) (*.jxr;*.hdp;*.wdp)", u"*.jxr;*.hdp;*.wdp"},
    {u"LVP - LView Pro Image (*.lvp)", u"*.lvp"},
    {u"MAC - Mac Paint (*.mac;*.pntg)", u"*.mac;*.pntg"},
    {u"MNG - Multiple-Image Network Graphics (*.mng)", u"*.mng"},
    {u"MPO - Multi Picture Object  (*.mpo)", u"*.mpo"},
    {u"MSP - Microsoft Paint (*.msp)", u"*.msp"},
    {u"PCD - Kodak PhotoCD (*.pcd)", u"*.pcd"},
    {u"PCT - Apple Macintosh Picture (*.pct;*.qtif)", u"*.pct;*.qtif"},
    {u"PCX - ZSoft Paintbrush (*.pcx)", u"*.pcx"},
    {u"PFM - Portable Float Map (*.pfm)", u"*.pfm"},
    {u"PIC - Softimage PIC/Pictor PC Paint/AniVGA (*.pic)", u"*.pic"},
    {u"PIX - Alias|Wavefront Image (*.pix)", u"*.pix"},
    {u"PNG - Portable Network Graphics (*.png)", u"*.png"},
    {u"PPP - Punk Productions Picture (*.ppp)", u"*.ppp"},
    {u"PSD - Photoshop Document (*.psd;*.pdd)", u"*.psd;*.pdd;*.psb"},
    {u"PSP - Paint Shop Pro Image (Preview) (*.psp)",
     u"*.psp;*.pspimage;*.pspframe;*.psptube;*.pspshape;*.pspmask"},
    {u"RAS - Sun Raster Image (*.ras;*.sun)", u"*.ras;*.sun"},
    {u"RLA - Wavefront RLA (*.rla;*.rpf)", u"*.rla;*.rpf"},
    {u"SGI - Silicon Graphics Image (*.sgi;*.rgb;*.bw)", u"*.bw;*.rgba;*.sgi;*.rgb"},
    {u"SVG - Scalable Vector Graphics (*.svg)", u"*.svg"},
    {u"TGA - Truevision Graphics Adapter (*.tga)", u"*.tga"},
    {u"TIF - Tagged Image File (*.tif;*.tiff)", u"*.tif;*.tiff"},
    {u"WBMP - Wireless Bitmap (WAP) (*.wbmp)", u"*.wbmp"},
    {u"WEBP - Google Image Format (*.webp)", u"*.webp"},
    {u"XBM - X Bitmap (*.xbm)", u"*.xbm"},
    {u"ZBR - Zebra Metafile Preview (*.zbr)", u"*.zbr"},
};

const FilterEntry kImagesCommon = {
    u"Common",
    u"*.ico;*.webp;*.avif;*.jxl;*.gif;*.jxr;*.jpg;*.jpeg;*.png;*.tga;*.tif;*.bmp;*.psd;*.tvqdoc;*.kestdoc"};
const FilterEntry kMediaCommon = {u"Common",
                                  u"*.ico;*.webp;*.avif;*.jxl;*.gif;*.jxr;*.jpg;*.jpeg;*.png;*.tga;*.tif;"
                                  u"*.bmp;*.psd;*.mp3;*.wma;*.avi;*.mpg;*.mov;*.wmv;*.tvqdoc;*.kestdoc"};
const FilterEntry kAllFiles = {u"All Files", u"*.*"};

constexpr NImageFileType kWritableTypes[] = {2,  12, 15, 17, 18, 19, 23, 28, 30, 31, 32,
                                             33, 35, 38, 40, 41, 49, 50, 51, 55, 61};

// Extensions longer than this are compared by their first characters only.
constexpr size_t kExtensionCompareLength = 15;

bool IsValidType(NImageFileType type)
{
    return type >= 0 && type < kFileTypeCount;
}

// The text after the last "." of the whole name, cut to its compared length; empty without a dot.
std::u16string_view ExtensionOf(const WCHAR* fileName)
{
    if (!fileName)
        return {};
    const WCHAR* dot = u16rchr(fileName, u'.');
    if (!dot)
        return {};
    std::u16string_view extension(dot + 1);
    return extension.substr(0, kExtensionCompareLength);
}

bool ExtensionEquals(std::u16string_view extension, const WCHAR* candidate)
{
    const size_t length = u16len(candidate);
    return length == extension.size() && u16nicmp(extension.data(), candidate, length) == 0;
}

// Whether a loaded plug-in with the capability lists the extension.
bool PlugInListsExtension(std::u16string_view extension, bool encode)
{
    // An empty extension ("name.") would match a plug-in whose extension field is empty.
    if (extension.empty())
        return false;
    std::vector<NString> extensions;
    std::shared_lock guard(GetImagePlugInHost().lock);
    for (const ImagePlugIn& plugIn : GetImagePlugInHost().plugIns)
    {
        if ((encode ? plugIn.info.canEncode : plugIn.info.canDecode) == 0)
            continue;
        plugIn.GetExtensions(extensions);
        for (const NString& candidate : extensions)
        {
            if (!candidate.IsEmpty() && ExtensionEquals(extension, candidate))
                return true;
        }
    }
    return false;
}

NImageFileType BuiltInTypeOfExtension(std::u16string_view extension)
{
    for (const ExtensionEntry& entry : kExtensions)
    {
        if (ExtensionEquals(extension, entry.extension))
            return entry.type;
    }
    return kFileTypeUnknown;
}

bool IsWritableType(NImageFileType type)
{
    for (NImageFileType writable : kWritableTypes)
    {
        if (writable == type)
            return true;
    }
    return false;
}

// "somefile." and the identifier's abbreviation, the display name up to its first blank.
NString NameOfTypeAbbreviation(NImageFileType type)
{
    std::u16string_view name(FileTypeToString(type));
    name = name.substr(0, name.find(u' '));
    NString fileName(u"somefile.");
    NString abbreviation;
    abbreviation.AssignCopy(static_cast<int>(name.size()), name.data());
    fileName += abbreviation;
    return fileName;
}

// Appends label and pattern, each with its NUL, when they fit with room for the final NUL.
bool AppendEntry(WCHAR* buffer, size_t capacity, size_t& used, std::u16string_view label,
                 std::u16string_view pattern)
{
    const size_t needed = label.size() + 1 + pattern.size() + 1;
    if (used + needed + 1 > capacity)
        return false;
    for (std::u16string_view text : {label, pattern})
    {
        text.copy(buffer + used, text.size());
        used += text.size();
        buffer[used++] = 0;
    }
    return true;
}
} // namespace

const WCHAR* FileTypeToString(NImageFileType type)
{
    if (!IsValidType(type))
        return u"FileTypeToString: Unknown FileType";
    return kFileTypes[type].displayName;
}

const WCHAR* FileTypeToExtension(NImageFileType type)
{
    if (!IsValidType(type))
        return u"Unknown";
    return kFileTypes[type].defaultExtension;
}

NImageFileType FileNameToFileType(const WCHAR* fileName)
{
    if (!fileName || !u16chr(fileName, u'.'))
        return kFileTypeUnknown;
    const std::u16string_view extension = ExtensionOf(fileName);
    const NImageFileType type = BuiltInTypeOfExtension(extension);
    if (type != kFileTypeUnknown)
        return type;
    if (PlugInListsExtension(extension, false))
        return kFileTypePlugIn;
    return kFileTypeUnknown;
}

bool CanReadImageFile(const WCHAR* fileName)
{
    // A name only maps to the plug-in identifier when a decoding plug-in lists its extension.
    return FileNameToFileType(fileName) != kFileTypeUnknown;
}

bool CanWriteImageFile(const WCHAR* fileName)
{
    const NImageFileType type = FileNameToFileType(fileName);
    if (type == kFileTypePlugIn)
        return PlugInListsExtension(ExtensionOf(fileName), true);
    return IsWritableType(type);
}

bool CanReadImageFileType(NImageFileType type)
{
    return CanReadImageFile(NameOfTypeAbbreviation(type));
}

bool CanWriteImageFileType(NImageFileType type)
{
    return CanWriteImageFile(NameOfTypeAbbreviation(type));
}

bool GetFileTypeDisplayName(WCHAR* buffer, int capacity, NImageFileType type)
{
    if (!buffer || capacity < 1 || type < 0)
        return false;
    const WCHAR* name = FileTypeToString(type);
    NString plugInName;
    if (type == kFileTypePlugIn)
    {
        std::shared_lock guard(GetImagePlugInHost().lock);
        if (const ImagePlugIn* plugIn = GetCurrentImagePlugIn())
        {
            const WCHAR* field = plugIn->info.displayName;
            plugInName.AssignCopy(
                static_cast<int>(u16nlen(field, sizeof(plugIn->info.displayName) / sizeof(WCHAR))), field);
            name = plugInName.IsEmpty() ? u"" : static_cast<const WCHAR*>(plugInName);
        }
    }
    u16ncpy(buffer, static_cast<size_t>(capacity), name);
    return true;
}

bool BuildImageFileFilter(WCHAR* buffer, int capacity, bool imagesOnly)
{
    if (!buffer || capacity < 1)
        return false;
    const size_t room = static_cast<size_t>(capacity);
    size_t used = 0;
    bool complete = true;
    auto add = [&](std::u16string_view label, std::u16string_view pattern)
    {
        // Entries after one that did not fit are left out too, so the list never has gaps.
        if (complete)
            complete = AppendEntry(buffer, room, used, label, pattern);
    };

    const FilterEntry& common = imagesOnly ? kImagesCommon : kMediaCommon;
    add(common.label, common.pattern);
    add(kAllFiles.label, kAllFiles.pattern);
    if (!imagesOnly)
    {
        for (const FilterEntry& entry : kMediaEntries)
            add(entry.label, entry.pattern);
    }
    for (const FilterEntry& entry : kFormatEntries)
        add(entry.label, entry.pattern);

    std::shared_lock guard(GetImagePlugInHost().lock);
    for (const ImagePlugIn& plugIn : GetImagePlugInHost().plugIns)
    {
        if (plugIn.info.canDecode == 0)
            continue;
        const std::u16string_view filterLabel(
            plugIn.info.filterLabel,
            u16nlen(plugIn.info.filterLabel, sizeof(plugIn.info.filterLabel) / sizeof(WCHAR)));
        const std::u16string_view filterPattern(
            plugIn.info.filterPattern,
            u16nlen(plugIn.info.filterPattern, sizeof(plugIn.info.filterPattern) / sizeof(WCHAR)));
        std::u16string label = u"PLUGIN - ";
        label.append(filterLabel);
        if (label.size() > 259)
            label.resize(259);
        add(label, filterPattern);
    }

    buffer[used] = 0;
    return complete;
}
