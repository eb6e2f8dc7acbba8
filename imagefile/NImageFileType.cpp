/*
 * Maps file names to format identifiers, answers what can be done with a format, and builds the
 * filter list of file dialogs. Facts about an identifier come from kFileTypes by index, while
 * names go through kExtensions first and then through the extensions of the loaded plug-ins. The
 * read and write questions are built on that mapping, also when they are asked for an identifier.
 * The filter list has tables of its own, so a new format needs entries there as well as in the
 * other two. The plug-in list is shared with the host and is read under its lock.
 */
#include "imagefile/NImageFileType.h"

#include "imagefile/ImagePlugInHost.h"
#include "platform/kernel/WStr.h"

#include <string_view>
#include <vector>

namespace
{
// What the program knows of each format, in identifier order: everything else that lists formats
// (the factories, the shell metadata reader, the catalogue of built-in classes) asks this table.
enum FileTypeFlag : unsigned
{
    kHasClass = 1,   // the factories make a class for it
    kWritable = 2,   // its class writes files
    kJpegStream = 4, // a JPEG stream with its metadata in JPEG sections
};

// One row per identifier. The display name is more than a label: its text before the first blank
// is used as an extension by NameOfTypeAbbreviation, so rewording it can change what
// CanReadImageFileType and CanWriteImageFileType answer.
struct FileTypeFacts
{
    NImageFileType type;
    const WCHAR* displayName;
    const WCHAR* defaultExtension;
    unsigned flags;
};

// Extensions are written without the dot. Several may lead to one identifier, as "tif" and "tiff"
// do.
struct ExtensionEntry
{
    const WCHAR* extension;
    NImageFileType type;
};

// The pattern decides which files a dialog shows, with its parts separated by semicolons; the
// extensions repeated in a label are just text for the user.
struct FilterEntry
{
    const WCHAR* label;
    const WCHAR* pattern;
};

// Indexed directly by identifier, so a new identifier needs its row at exactly its own position.
// If the last row were forgotten, it would be filled with zeros, and its type 0 would fail the
// check below.
constexpr FileTypeFacts kFileTypes[kFileTypeCount] = {
    {kFileTypeUnknown, u"Unknown Format", u"Unknown", 0},
    {kFileTypeANI, u"ANI - Windows (Animated) Cursor", u"ani", kHasClass},
    {kFileTypeBMP, u"BMP - Windows or OS/2 Bitmap", u"bmp", kHasClass | kWritable},
    {kFileTypeCAM, u"CAM - Casio Cam (JPG Compression)", u"cam", 0},
    {kFileTypeCLP, u"CLP - Windows Clipboard", u"clp", kHasClass},
    {kFileTypeCUT, u"CUT - Dr. Halo", u"cut", kHasClass},
    {kFileTypeDCX, u"DCX - Multipage PCX", u"dcx", kHasClass},
    {kFileTypeDWG, u"DWG - AutoCAD Drawing (Preview)", u"dwg", kHasClass},
    {kFileTypeEMF, u"EMF - Enhanced/Windows Metafile", u"emf", kHasClass},
    {kFileTypeEPS, u"EPS - Encapsulated Postscript (Preview)", u"eps", kHasClass},
    {kFileTypeFLT, u"FLT - BIAS Fringe Processor", u"flt", kHasClass},
    {kFileTypeGEM, u"GEM - Raster Imager", u"gem", kHasClass},
    {kFileTypeGIF, u"GIF - Graphics Interchange File", u"gif", kHasClass | kWritable},
    {kFileTypeHDR, u"HDR - High Dynamic Range Image", u"hdr", kHasClass},
    {kFileTypeHRZ, u"HRZ - Slow Scan Television", u"hrz", kHasClass},
    {kFileTypeICO, u"ICO - Windows Icon", u"ico", kHasClass | kWritable},
    {kFileTypeIFF, u"IFF - Amiga IFF", u"iff", kHasClass},
    {kFileTypeJNG, u"JNG - JPEG Network Graphics", u"jng", kHasClass | kWritable},
    {kFileTypeJPG, u"JPG - Joint Photographic Experts Group", u"jpg", kHasClass | kWritable | kJpegStream},
    {kFileTypeJP2, u"JP2 - JPEG 2000", u"j2k", kHasClass | kWritable},
    {kFileTypeJPP, u"JPP - Marels JPG Format", u"jpp", kHasClass},
    {kFileTypeLVP, u"LVP - LView Pro (Preview)", u"lvp", 0},
    {kFileTypeMAC, u"MAC - Mac Paint", u"mac", kHasClass},
    {kFileTypeMNG, u"MNG - Multiple-Image Network Graphics", u"mng", kHasClass | kWritable},
    {kFileTypeMOV, u"MOV - Apple Quicktime Movie", u"mov", 0},
    {kFileTypeMSP, u"MSP - Microsoft Paint", u"msp", kHasClass},
    {kFileTypePCD, u"PCD - Kodak PhotoCD", u"pcd", kHasClass},
    {kFileTypePCT, u"PCT - Apple Macintosh Picture", u"pct", kHasClass},
    {kFileTypePCX, u"PCX - ZSoft Paintbrush", u"pcx", kHasClass | kWritable},
    {kFileTypePIC, u"PIC - Softimage PIC", u"pic", kHasClass},
    {kFileTypePIX, u"PIX - Alias|Wavefront Image / Esm Software PIX file", u"pix", kHasClass | kWritable},
    {kFileTypePNG, u"PNG - Portable Network Graphics", u"png", kHasClass | kWritable},
    {kFileTypePPP, u"PPP - Punk Productions Picture", u"ppp", kHasClass | kWritable},
    {kFileTypePSD, u"PSD - Adobe Photoshop Document", u"psd", kHasClass | kWritable},
    {kFileTypePSP, u"PSP - Paint Shop Pro Image", u"psp", 0},
    {kFileTypeRAS, u"RAS - Sun Raster Format", u"ras", kHasClass | kWritable},
    {kFileTypeRAW, u"RAW - Digital Camera Image Data", u"raw", 0},
    {kFileTypeRLA, u"RLA - Wavefront RLA", u"rla", kHasClass},
    {kFileTypeSGI, u"SGI - Silicon Graphics Image", u"sgi", kHasClass | kWritable},
    {kFileTypeSND, u"SND - Audio", u"wav", 0},
    {kFileTypeTGA, u"TGA - Truevision Graphics Adapter", u"tga", kHasClass | kWritable},
    {kFileTypeTIF, u"TIF - Tagged Image File", u"tif", kHasClass | kWritable},
    {kFileTypeVID, u"VID - Video", u"mp4", 0},
    {kFileTypeWBMP, u"WBMP - Wireless Bitmap (WAP)", u"wbmp", kHasClass},
    {kFileTypeXBM, u"XBM - X Bitmap", u"xbm", kHasClass},
    {kFileTypeZBR, u"ZBR - Zebra Metafile (Preview)", u"zbr", kHasClass},
    {kFileTypeQSLLIST, u"QSLLIST - QSL SlideShow File", u"qsllist", 0},
    {kFileTypePFM, u"PFM - Portable Float Map", u"pfm", kHasClass},
    {kFileTypePlugIn, u"PlugIn", u"PlugIn", kHasClass},
    {kFileTypePDF, u"PDF - Portable Document Format", u"pdf", kHasClass | kWritable},
    {kFileTypeTVQ, u"TVQDOC - Orvanta Vistrel Document", u"tvqdoc", kHasClass | kWritable},
    {kFileTypeJXR, u"JXR - JPEG eXtended Range (HD Photo/Windows Media Photo)", u"jxr",
     kHasClass | kWritable},
    {kFileTypePIC2, u"PIC - Pictor PC Paint", u"pic", kHasClass},
    {kFileTypePIC3, u"PIC - AniVGA 1.2 Background", u"pic", kHasClass},
    {kFileTypeIFF2, u"IFF - Maya IFF", u"iff", kHasClass},
    {kFileTypeWEBP, u"WEBP - Google Image Format", u"webp", kHasClass | kWritable},
    {kFileTypeMPO, u"MPO - Multi Picture Object", u"mpo", kHasClass | kJpegStream},
    {kFileTypeJPS, u"JPS - JPEG Stereo", u"jps", kHasClass | kJpegStream},
    {kFileTypeHEIC, u"HEIC - High Efficiency Image File Format", u"heic", kHasClass},
    {kFileTypeSVG, u"SVG - Scalable Vector Graphics", u"svg", kHasClass},
    {kFileTypeAVIF, u"AVIF - AV1 Image File Format", u"avif", kHasClass},
    {kFileTypeJXL, u"JXL - JPEG XL Image Coding System", u"jxl", kHasClass | kWritable},
};
// Evaluated by the compiler in the assertion below, so a misplaced row stops the build instead of
// giving a format the name and flags of its neighbour.
constexpr bool RowsInIdentifierOrder()
{
    for (NImageFileType type = 0; type < kFileTypeCount; ++type)
    {
        if (kFileTypes[type].type != type)
            return false;
    }
    return true;
}
static_assert(RowsInIdentifierOrder(), "the row of an identifier is its index");

// Searched from the top, and the first match wins, so a second entry for an extension would have
// no effect. An extension leads to one identifier even where formats share it: "pic" gives
// kFileTypePIC, not kFileTypePIC2 or kFileTypePIC3, "iff" gives kFileTypeIFF, and "mov" gives
// kFileTypeVID. Extensions listed here are not offered to plug-ins.
const ExtensionEntry kExtensions[] = {
    {u"ani", kFileTypeANI},      {u"bmp", kFileTypeBMP},     {u"rle", kFileTypeBMP},
    {u"dib", kFileTypeBMP},      {u"2bp", kFileTypeBMP},     {u"cam", kFileTypeCAM},
    {u"clp", kFileTypeCLP},      {u"cut", kFileTypeCUT},     {u"dcx", kFileTypeDCX},
    {u"dwg", kFileTypeDWG},      {u"emf", kFileTypeEMF},     {u"wmf", kFileTypeEMF},
    {u"eps", kFileTypeEPS},      {u"flt", kFileTypeFLT},     {u"msk", kFileTypeFLT},
    {u"img", kFileTypeFLT},      {u"gem", kFileTypeGEM},     {u"gif", kFileTypeGIF},
    {u"hdr", kFileTypeHDR},      {u"hrz", kFileTypeHRZ},     {u"cur", kFileTypeICO},
    {u"ico", kFileTypeICO},      {u"iff", kFileTypeIFF},     {u"lbm", kFileTypeIFF},
    {u"jng", kFileTypeJNG},      {u"jpg", kFileTypeJPG},     {u"jpeg", kFileTypeJPG},
    {u"jif", kFileTypeJPG},      {u"jfif", kFileTypeJPG},    {u"jpe", kFileTypeJPG},
    {u"jp2", kFileTypeJP2},      {u"j2c", kFileTypeJP2},     {u"j2k", kFileTypeJP2},
    {u"jpp", kFileTypeJPP},      {u"lvp", kFileTypeLVP},     {u"mac", kFileTypeMAC},
    {u"pntg", kFileTypeMAC},     {u"mng", kFileTypeMNG},     {u"msp", kFileTypeMSP},
    {u"pcd", kFileTypePCD},      {u"pct", kFileTypePCT},     {u"qtif", kFileTypePCT},
    {u"pcx", kFileTypePCX},      {u"pic", kFileTypePIC},     {u"pix", kFileTypePIX},
    {u"mat", kFileTypePIX},      {u"png", kFileTypePNG},     {u"apng", kFileTypePNG},
    {u"ppp", kFileTypePPP},      {u"psd", kFileTypePSD},     {u"psb", kFileTypePSD},
    {u"pdd", kFileTypePSD},      {u"psp", kFileTypePSP},     {u"pspimage", kFileTypePSP},
    {u"pspframe", kFileTypePSP}, {u"psptube", kFileTypePSP}, {u"pspshape", kFileTypePSP},
    {u"pspmask", kFileTypePSP},  {u"ras", kFileTypeRAS},     {u"sun", kFileTypeRAS},
    {u"rla", kFileTypeRLA},      {u"rpf", kFileTypeRLA},     {u"sgi", kFileTypeSGI},
    {u"bw", kFileTypeSGI},       {u"rgb", kFileTypeSGI},     {u"rgba", kFileTypeSGI},
    {u"wav", kFileTypeSND},      {u"wax", kFileTypeSND},     {u"mid", kFileTypeSND},
    {u"midi", kFileTypeSND},     {u"aif", kFileTypeSND},     {u"aiff", kFileTypeSND},
    {u"aifc", kFileTypeSND},     {u"au", kFileTypeSND},      {u"flac", kFileTypeSND},
    {u"snd", kFileTypeSND},      {u"rmi", kFileTypeSND},     {u"ogg", kFileTypeSND},
    {u"wma", kFileTypeSND},      {u"mp1", kFileTypeSND},     {u"mp2", kFileTypeSND},
    {u"mpa", kFileTypeSND},      {u"mpga", kFileTypeSND},    {u"mp3", kFileTypeSND},
    {u"opus", kFileTypeSND},     {u"aac", kFileTypeSND},     {u"tga", kFileTypeTGA},
    {u"tif", kFileTypeTIF},      {u"tiff", kFileTypeTIF},    {u"mov", kFileTypeVID},
    {u"hdmov", kFileTypeVID},    {u"qt", kFileTypeVID},      {u"avi", kFileTypeVID},
    {u"wm", kFileTypeVID},       {u"wmv", kFileTypeVID},     {u"wvx", kFileTypeVID},
    {u"asf", kFileTypeVID},      {u"flv", kFileTypeVID},     {u"ivf", kFileTypeVID},
    {u"mpg", kFileTypeVID},      {u"mpe", kFileTypeVID},     {u"mpeg", kFileTypeVID},
    {u"m1v", kFileTypeVID},      {u"mpv", kFileTypeVID},     {u"mp2v", kFileTypeVID},
    {u"mpv2", kFileTypeVID},     {u"m2v", kFileTypeVID},     {u"divx", kFileTypeVID},
    {u"div", kFileTypeVID},      {u"mp4", kFileTypeVID},     {u"3gp", kFileTypeVID},
    {u"3g2", kFileTypeVID},      {u"mkv", kFileTypeVID},     {u"ogv", kFileTypeVID},
    {u"ogm", kFileTypeVID},      {u"m2ts", kFileTypeVID},    {u"m2t", kFileTypeVID},
    {u"mts", kFileTypeVID},      {u"m4v", kFileTypeVID},     {u"mp4v", kFileTypeVID},
    {u"mpv4", kFileTypeVID},     {u"webm", kFileTypeVID},    {u"wbmp", kFileTypeWBMP},
    {u"xbm", kFileTypeXBM},      {u"zbr", kFileTypeZBR},     {u"qsllist", kFileTypeQSLLIST},
    {u"m3u", kFileTypeQSLLIST},  {u"pfm", kFileTypePFM},     {u"pdf", kFileTypePDF},
    {u"tvqdoc", kFileTypeTVQ},   {u"kestdoc", kFileTypeTVQ}, {u"jxr", kFileTypeJXR},
    {u"hdp", kFileTypeJXR},      {u"wdp", kFileTypeJXR},     {u"webp", kFileTypeWEBP},
    {u"mpo", kFileTypeMPO},      {u"jps", kFileTypeJPS},     {u"heic", kFileTypeHEIC},
    {u"heif", kFileTypeHEIC},    {u"svg", kFileTypeSVG},     {u"avif", kFileTypeAVIF},
    {u"avifs", kFileTypeAVIF},   {u"jxl", kFileTypeJXL},
};
// Groups of sound, video and playlist files, which BuildImageFileFilter leaves out when only
// images are wanted.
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
// Shown in this order, one line per entry, in both kinds of filter. Nothing ties these patterns to
// kExtensions: an extension added to one table has to be added to the other by hand.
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

// The first entry of the list, in one version for images and one that adds common sound and video
// files.
const FilterEntry kImagesCommon = {
    u"Common",
    u"*.ico;*.webp;*.avif;*.jxl;*.gif;*.jxr;*.jpg;*.jpeg;*.png;*.tga;*.tif;*.bmp;*.psd;*.tvqdoc;*.kestdoc"};
const FilterEntry kMediaCommon = {u"Common",
                                  u"*.ico;*.webp;*.avif;*.jxl;*.gif;*.jxr;*.jpg;*.jpeg;*.png;*.tga;*.tif;"
                                  u"*.bmp;*.psd;*.mp3;*.wma;*.avi;*.mpg;*.mov;*.wmv;*.tvqdoc;*.kestdoc"};
const FilterEntry kAllFiles = {u"All Files", u"*.*"};

// Extensions longer than this are compared by their first characters only.
constexpr size_t kExtensionCompareLength = 15;

// Guards the index into kFileTypes; negative values and kFileTypeCount itself are refused.
bool IsValidType(NImageFileType type)
{
    return type >= 0 && type < kFileTypeCount;
}

// The text after the last "." of the whole name, cut to its compared length; empty without a dot.
std::u16string_view ExtensionOf(const WCHAR* fileName)
{
    if (!fileName)
        return {};
    // The last dot counts: "photo.old.JPG" gives "JPG" and "name." gives an empty text. The search
    // does not stop at folder separators, so a dot in a folder name is found when the file itself
    // has none; "a.b/file" gives "b/file".
    const WCHAR* dot = u16rchr(fileName, u'.');
    if (!dot)
        return {};
    std::u16string_view extension(dot + 1);
    // The view points into the caller's name and lasts no longer than it. Once cut it is not
    // followed by a NUL, so its size has to be used for comparing.
    return extension.substr(0, kExtensionCompareLength);
}

// Lengths are compared first, so "jp" does not match "jpg" and the view is not read past its end.
// Case is ignored, which the lower-case table relies on for names such as "A.BMP".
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
    // Held for the whole walk, because the loop refers to the plug-ins in the host's list and a
    // change to that list would invalidate them. It is a shared lock, so several readers can
    // search at once.
    std::shared_lock guard(GetImagePlugInHost().lock);
    for (const ImagePlugIn& plugIn : GetImagePlugInHost().plugIns)
    {
        // Plug-ins without the wanted capability are passed over before their extensions are
        // fetched.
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

// Gives kFileTypeUnknown for an extension that is not in the table, an empty one included; the
// caller then turns to the plug-ins.
NImageFileType BuiltInTypeOfExtension(std::u16string_view extension)
{
    for (const ExtensionEntry& entry : kExtensions)
    {
        if (ExtensionEquals(extension, entry.extension))
            return entry.type;
    }
    return kFileTypeUnknown;
}

// An identifier out of range has no flags, so the public questions below answer false for it
// instead of reading outside the table.
bool HasFlag(NImageFileType type, unsigned flag)
{
    return IsValidType(type) && (kFileTypes[type].flags & flag) != 0;
}

// "somefile." and the identifier's abbreviation, the display name up to its first blank.
NString NameOfTypeAbbreviation(NImageFileType type)
{
    std::u16string_view name(FileTypeToString(type));
    // "TIF - Tagged Image File" gives "TIF" and thus "somefile.TIF". Without a blank, as in
    // "PlugIn", find returns npos and the whole name is kept.
    name = name.substr(0, name.find(u' '));
    NString fileName(u"somefile.");
    NString abbreviation;
    // The abbreviation is a piece of a longer text with no NUL after it, so it is copied with its
    // length.
    abbreviation.AssignCopy(static_cast<int>(name.size()), name.data());
    fileName += abbreviation;
    return fileName;
}

// Appends label and pattern, each with its NUL, when they fit with room for the final NUL.
bool AppendEntry(WCHAR* buffer, size_t capacity, size_t& used, std::u16string_view label,
                 std::u16string_view pattern)
{
    // "All Files" with "*.*" needs 9 + 1 + 3 + 1 = 14 units. One more is kept for the NUL that
    // ends the list, so an empty buffer must hold at least 15.
    const size_t needed = label.size() + 1 + pattern.size() + 1;
    // Tested before anything is written: an entry goes in whole or not at all, and used stays
    // unchanged when it does not fit.
    if (used + needed + 1 > capacity)
        return false;
    for (std::u16string_view text : {label, pattern})
    {
        // Copying a view adds no NUL, so it is written separately below.
        text.copy(buffer + used, text.size());
        used += text.size();
        buffer[used++] = 0;
    }
    return true;
}
} // namespace

bool FileTypeHasClass(NImageFileType type)
{
    return HasFlag(type, kHasClass);
}

bool FileTypeIsWritable(NImageFileType type)
{
    return HasFlag(type, kWritable);
}

bool FileTypeIsJpegStream(NImageFileType type)
{
    return HasFlag(type, kJpegStream);
}

// The text is a constant of the program, so it need not be freed and stays valid. An identifier
// out of range gives a fixed text, not null.
const WCHAR* FileTypeToString(NImageFileType type)
{
    if (!IsValidType(type))
        return u"FileTypeToString: Unknown FileType";
    return kFileTypes[type].displayName;
}

// The extension comes without a dot and need not lead back to the same identifier: kFileTypePIC2
// gives "pic", which FileNameToFileType maps to kFileTypePIC.
const WCHAR* FileTypeToExtension(NImageFileType type)
{
    if (!IsValidType(type))
        return u"Unknown";
    return kFileTypes[type].defaultExtension;
}

// Looks at the name alone; the file is not opened and need not exist. Built-in extensions come
// first, so a plug-in cannot take over one that the table already lists.
NImageFileType FileNameToFileType(const WCHAR* fileName)
{
    if (!fileName || !u16chr(fileName, u'.'))
        return kFileTypeUnknown;
    const std::u16string_view extension = ExtensionOf(fileName);
    const NImageFileType type = BuiltInTypeOfExtension(extension);
    if (type != kFileTypeUnknown)
        return type;
    // Asks for decoding plug-ins, so an extension that plug-ins can merely write stays unknown
    // here, and CanWriteImageFile then refuses it as well.
    if (PlugInListsExtension(extension, false))
        return kFileTypePlugIn;
    return kFileTypeUnknown;
}

// A listed extension is enough, whether or not its type has the class flag: "song.mp3" gives true
// through kFileTypeSND. FileTypeHasClass tells whether the factories make a class for a type.
bool CanReadImageFile(const WCHAR* fileName)
{
    // A name only maps to the plug-in identifier when a decoding plug-in lists its extension.
    return FileNameToFileType(fileName) != kFileTypeUnknown;
}

bool CanWriteImageFile(const WCHAR* fileName)
{
    const NImageFileType type = FileNameToFileType(fileName);
    // The plug-in identifier says no more than that some plug-in decodes the extension. Writing
    // needs a second search, which may find a different plug-in.
    if (type == kFileTypePlugIn)
        return PlugInListsExtension(ExtensionOf(fileName), true);
    return FileTypeIsWritable(type);
}

// Asks through a made-up file name instead of the flags, so plug-ins can answer too: kFileTypeRAW
// becomes "somefile.RAW", which the table does not list, and is readable when a decoding plug-in
// lists "raw".
bool CanReadImageFileType(NImageFileType type)
{
    return CanReadImageFile(NameOfTypeAbbreviation(type));
}

// Takes the same way through the abbreviation, so the answer is that of the type which the
// abbreviation maps to as an extension.
bool CanWriteImageFileType(NImageFileType type)
{
    return CanWriteImageFile(NameOfTypeAbbreviation(type));
}

// Negative identifiers give false and leave the buffer alone, while those beyond the table give
// true with the fixed text of FileTypeToString. For kFileTypePlugIn the name of the current
// plug-in is used, or the table's "PlugIn" when there is none.
bool GetFileTypeDisplayName(WCHAR* buffer, int capacity, NImageFileType type)
{
    if (!buffer || capacity < 1 || type < 0)
        return false;
    const WCHAR* name = FileTypeToString(type);
    NString plugInName;
    if (type == kFileTypePlugIn)
    {
        // Covers fetching the current plug-in and copying its name. The copy in plugInName
        // outlives this block, so name can still be used after the lock is released.
        std::shared_lock guard(GetImagePlugInHost().lock);
        if (const ImagePlugIn* plugIn = GetCurrentImagePlugIn())
        {
            const WCHAR* field = plugIn->info.displayName;
            // The length is bounded by the size of the field, which may be filled to its end
            // without a NUL.
            plugInName.AssignCopy(
                static_cast<int>(u16nlen(field, sizeof(plugIn->info.displayName) / sizeof(WCHAR))), field);
            name = plugInName.IsEmpty() ? u"" : static_cast<const WCHAR*>(plugInName);
        }
    }
    u16ncpy(buffer, static_cast<size_t>(capacity), name);
    return true;
}

// Fills the buffer with pairs of label and pattern, each ended by a NUL, and one more NUL after
// the last pair, the form Windows file dialogs take. The order is common files, all files, media
// groups unless only images are wanted, formats, plug-ins. False means a bad buffer or that
// entries were left out; in the second case the buffer still holds a properly ended, shorter list.
bool BuildImageFileFilter(WCHAR* buffer, int capacity, bool imagesOnly)
{
    if (!buffer || capacity < 1)
        return false;
    const size_t room = static_cast<size_t>(capacity);
    size_t used = 0;
    bool complete = true;
    // Once an entry has failed, smaller ones are refused too: in a buffer of 20 units the common
    // entry does not fit, and "All Files" is then left out although its 14 units would.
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

    // Kept until the function returns, since the views below point straight into the fields of the
    // plug-ins.
    std::shared_lock guard(GetImagePlugInHost().lock);
    for (const ImagePlugIn& plugIn : GetImagePlugInHost().plugIns)
    {
        // The list is for opening files, so a plug-in that cannot decode gets no entry.
        if (plugIn.info.canDecode == 0)
            continue;
        // Both fields are read up to their first NUL or their full size, whichever comes first.
        const std::u16string_view filterLabel(
            plugIn.info.filterLabel,
            u16nlen(plugIn.info.filterLabel, sizeof(plugIn.info.filterLabel) / sizeof(WCHAR)));
        const std::u16string_view filterPattern(
            plugIn.info.filterPattern,
            u16nlen(plugIn.info.filterPattern, sizeof(plugIn.info.filterPattern) / sizeof(WCHAR)));
        std::u16string label = u"PLUGIN - ";
        label.append(filterLabel);
        // The prefix takes 9 of the 259 units, which leaves 250 for the plug-in's own label.
        if (label.size() > 259)
            label.resize(259);
        add(label, filterPattern);
    }

    // The place is there in every case: capacity is at least 1 and AppendEntry keeps one unit free
    // after each entry. When no entry fitted, this makes the buffer an empty list.
    buffer[used] = 0;
    return complete;
}
