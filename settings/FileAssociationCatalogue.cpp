// The association catalogue: one constant table per list, the plug-in rows from the host's list.
#include "settings/FileAssociationCatalogue.h"

#include "imagefile/ImagePlugInHost.h"

#include <mutex>
#include <sstream>

namespace
{
// clang-format off
constexpr FileAssociationRow kImageRows[] = {
    {u"TVQDOC", u"Orvanta Vistrel Document", u"tvqdoc", u".tvqdoc", u"tvqdoc.ico", true, u".tvqdoc", u"", "image/x-orvanta-vistrel-tvqdoc"},
    {u"AVIF", u"AV1 Image File Format", u"avif avifs", u".avif .avifs", u"avif.ico", true, u".avif", u"", "image/x-orvanta-vistrel-avif"},
    {u"BMP", u"Windows or OS/2 Bitmap", u"bmp rle dib 2bp", u".bmp .rle .dib .2bp", u"bmp.ico", true, u".bmp", u".bmp=Paint.Picture .rle=Paint.Picture .dib=Paint.Picture", "image/x-orvanta-vistrel-bmp"},
    {u"CAM", u"Casio Cam (JPG)", u"cam", u".cam", u"Image.ico", true, u".cam", u"", "image/x-orvanta-vistrel-cam"},
    {u"CLP", u"Windows Clipboard", u"clp", u".clp", u"Image.ico", true, u".clp", u"", "image/x-orvanta-vistrel-clp"},
    {u"CUR", u"Windows (Animated) Cursor", u"ani cur", u".cur .ani", u"cur.ico", true, u".cur", u".cur=curfile .ani=anifile", "image/x-orvanta-vistrel-cur"},
    {u"CUT", u"Dr. Halo", u"cut", u".cut", u"Image.ico", true, u".cut", u"", "image/x-orvanta-vistrel-cut"},
    {u"DCX", u"Multipage PCX", u"dcx", u".dcx", u"image.ico", true, u".dcx", u"", "image/x-orvanta-vistrel-dcx"},
    {u"DWG", u"AutoCAD Drawing (Preview)", u"dwg", u".dwg", u"image.ico", true, u".dwg", u"", "image/x-orvanta-vistrel-dwg"},
    {u"EMF", u"Enhanced & Windows Metafile", u"emf wmf", u".emf .wmf", u"image.ico", true, u".emf", u"", "image/x-orvanta-vistrel-emf"},
    {u"EPS", u"Encapsulated Postscript (Preview)", u"eps", u".eps", u"image.ico", true, u".eps", u"", "image/x-orvanta-vistrel-eps"},
    {u"FAX", u"Common FAX files", u"fax", u".fax", u"fax.ico", true, u".fax", u"", "image/x-orvanta-vistrel-fax"},
    {u"FLT", u"BIAS Fringe Processor", u"flt msk", u".flt .msk", u"Image.ico", true, u".flt", u"", "image/x-orvanta-vistrel-flt"},
    {u"GEM", u"GEM Raster", u"gem img", u".gem .img", u"Image.ico", true, u".gem", u"", "image/x-orvanta-vistrel-gem"},
    {u"GIF", u"Compuserve GIF", u"gif", u".gif", u"gif.ico", true, u".gif", u".gif=giffile", "image/x-orvanta-vistrel-gif"},
    {u"HDR", u"High Dynamic Range Image", u"hdr pic", u".hdr", u"Image.ico", true, u".hdr", u"", "image/x-orvanta-vistrel-hdr"},
    {u"HEIC", u"High Efficiency Image File Format", u"heic heif", u".heic", u"heic.ico", true, u".heic", u"", "image/x-orvanta-vistrel-heic"},
    {u"HRZ", u"SlowScan Television", u"hrz", u".hrz", u"Image.ico", true, u".hrz", u"", "image/x-orvanta-vistrel-hrz"},
    {u"ICO", u"Windows Icon", u"ico", u".ico", u"ico.ico", true, u".ico", u".ico=iconfile", "image/x-orvanta-vistrel-ico"},
    {u"IFF", u"Amiga IFF / Maya IFF", u"iff lbm", u".iff .lbm", u"image.ico", true, u".iff", u"", "image/x-orvanta-vistrel-iff"},
    {u"JPG", u"JPEG Image", u"jpg jpeg jpe jif jfif", u".jpg .jpe .jpeg .jif .jfif", u"jpg.ico", true, u".jpg", u".jpg=jpegfile .jpe=jpegfile .jpeg=jpegfile .jif=jpegfile .jfif=jpegfile", "image/x-orvanta-vistrel-jpg"},
    {u"JP2", u"JPEG 2000 Image", u"jp2 j2c j2k", u".jp2 .j2c .j2k", u"jp2.ico", true, u".jp2", u"", "image/x-orvanta-vistrel-jp2"},
    {u"JPP", u"Dorvy JPG Format", u"jpp", u".jpp", u"image.ico", true, u".jpp", u"", "image/x-orvanta-vistrel-jpp"},
    {u"JPS", u"JPEG Stereo", u"jps", u".jps", u"image.ico", true, u".jps", u"", "image/x-orvanta-vistrel-jps"},
    {u"JNG", u"JPEG Network Graphics", u"jng", u".jng", u"image.ico", true, u".jng", u"", "image/x-orvanta-vistrel-jng"},
    {u"JXL", u"JPEG XL", u"jxl", u".jxl", u"jxl.ico", true, u".jxl", u"", "image/x-orvanta-vistrel-jxl"},
    {u"JXR", u"JPEG eXtended Range (Windows Media Photo)", u"jxr hdp wdp", u".jxr .hdp .wdp", u"jxr.ico", true, u".jxr", u"", "image/x-orvanta-vistrel-jxr"},
    {u"LVP", u"LView Pro Image", u"lvp", u".lvp", u"Image.ico", true, u".lvp", u"", "image/x-orvanta-vistrel-lvp"},
    {u"MAC", u"MAC Paint", u"mac pntg", u".mac .pntg", u"Image.ico", true, u".mac", u"", "image/x-orvanta-vistrel-mac"},
    {u"MNG", u"Multiple-Image Network Graphics", u"mng", u".mng", u"image.ico", true, u".mng", u"", "image/x-orvanta-vistrel-mng"},
    {u"MPO", u"Multi Picture Object", u"mpo", u".mpo", u"image.ico", true, u".mpo", u"", "image/x-orvanta-vistrel-mpo"},
    {u"PCD", u"Kodak Photo CD", u"pcd", u".pcd", u"pcd.ico", true, u".pcd", u"", "image/x-orvanta-vistrel-pcd"},
    {u"PCT", u"Apple Macintosh Picture", u"pct qtif", u".pct .qtif", u"image.ico", true, u".pct", u"", "image/x-orvanta-vistrel-pct"},
    {u"PCX", u"ZSoft PC-Paintbrush", u"pcx", u".pcx", u"image.ico", true, u".pcx", u"", "image/x-orvanta-vistrel-pcx"},
    {u"PFM", u"Portable Float Map", u"pfm", u".pfm", u"image.ico", true, u".pfm", u"", "image/x-orvanta-vistrel-pfm"},
    {u"PIC", u"Softimage PIC/Pictor PC Paint/AniVGA Image", u"pic", u".pic", u"Image.ico", true, u".pic", u"", "image/x-orvanta-vistrel-pic"},
    {u"PIX", u"Alias|WaveFront Image", u"pix", u".pix", u"Image.ico", true, u".pix", u"", "image/x-orvanta-vistrel-pix"},
    {u"PNG", u"Portable Network Graphics", u"png apng", u".png .apng", u"png.ico", true, u".png", u".png=pngfile", "image/x-orvanta-vistrel-png"},
    {u"PPP", u"Punk Productions Picture", u"ppp", u".ppp", u"image.ico", true, u".ppp", u"", "image/x-orvanta-vistrel-ppp"},
    {u"PSD", u"Photoshop Document", u"psd pdd psb", u".psd .pdd .psb", u"psd.ico", true, u".psd", u"", "image/x-orvanta-vistrel-psd"},
    {u"PSP", u"Paint Shop Pro Image (Preview)", u"psp pspimage pspframe psptube pspshape pspmask", u".psp .pspimage .pspframe .psptube .pspshape .pspmask", u"image.ico", true, u".psp", u"", "image/x-orvanta-vistrel-psp"},
    {u"RAS", u"Sun Raster Image", u"sun ras", u".ras .sun", u"image.ico", true, u".ras", u"", "image/x-orvanta-vistrel-ras"},
    {u"RLA", u"Wavefront RLA", u"rla rpf", u".rla .rpf", u"image.ico", true, u".rla", u"", "image/x-orvanta-vistrel-rla"},
    {u"SGI", u"Silicon Graphics Image", u"sgi bw rgb rgba", u".sgi .rgb .rgba .bw", u"image.ico", true, u".sgi", u"", "image/x-orvanta-vistrel-sgi"},
    {u"SVG", u"Scalable Vector Graphics", u"svg", u".svg", u"svg.ico", true, u".svg", u"", "image/x-orvanta-vistrel-svg"},
    {u"TGA", u"Truevision Graphics Adapter", u"tga", u".tga", u"tga.ico", true, u".tga", u"", "image/x-orvanta-vistrel-tga"},
    {u"TIF", u"Tagged Image File Format", u"tif tiff", u".tif .tiff", u"tif.ico", true, u".tiff", u"", "image/x-orvanta-vistrel-tif"},
    {u"WBMP", u"Wireless Bitmap", u"wbmp", u".wbmp", u"Image.ico", true, u".wbmp", u"", "image/x-orvanta-vistrel-wbmp"},
    {u"WEBP", u"Google Image Format", u"webp", u".webp", u"webp.ico", true, u".webp", u"", "image/x-orvanta-vistrel-webp"},
    {u"XBM", u"X Bitmap", u"xbm", u".xbm", u"Image.ico", true, u".xbm", u"", "image/x-orvanta-vistrel-xbm"},
    {u"ZBR", u"Zoner Metafile (Preview)", u"zbr", u".zbr", u"Image.ico", true, u".zbr", u"", "image/x-orvanta-vistrel-zbr"},
};

// The columns are those AssociationKindOf reads: the name that follows "TVQ.", the description,
// the extensions without dots for the table shown by FillTable, the same kind of list with dots
// for the association, the icon, the print flag, the probe extension, the hand-back pairs and the
// MIME type. No video row hands an extension back to a platform kind. The probe need not be the
// first extension: MPG2 lists .mpv first but probes .m2v.
constexpr FileAssociationRow kVideoRows[] = {
    {u"3GP", u"Mobile MPEG-4", u"3gp 3gpp 3g2 3gp2", u".3gp .3gpp .3g2 .3gp2", u"Video.ico", false, u".3gp", u"", "video/x-orvanta-vistrel-3gp"},
    {u"AVI", u"Audio Video Interleaved", u"avi", u".avi", u"avi.ico", false, u".avi", u"", "video/x-orvanta-vistrel-avi"},
    {u"ASF", u"Advanced Streaming Format", u"asf", u".asf", u"video.ico", true, u".asf", u"", "video/x-orvanta-vistrel-asf"},
    {u"DIVX", u"DivX MPEG-4 Video", u"divx div", u".divx .div", u"Video.ico", true, u".divx", u"", "video/x-orvanta-vistrel-divx"},
    {u"FLV", u"Flash Video Format", u"flv", u".flv", u"Video.ico", false, u".flv", u"", "video/x-orvanta-vistrel-flv"},
    {u"IVF", u"Intel Video Format", u"ivf", u".ivf", u"Video.ico", true, u".ivf", u"", "video/x-orvanta-vistrel-ivf"},
    {u"MKV", u"Matroska Video Format", u"mkv", u".mkv", u"mkv.ico", true, u".mkv", u"", "video/x-orvanta-vistrel-mkv"},
    {u"MOV", u"Apple Quicktime Video", u"mov qt", u".mov .qt", u"mov.ico", false, u".mov", u"", "video/x-orvanta-vistrel-mov"},
    {u"MP4", u"MPEG-4 Video", u"mp4 m4v mp4v mpv4 hdmov", u".mp4 .m4v .mp4v .mpv4 .hdmov", u"mp4.ico", false, u".mp4", u"", "video/x-orvanta-vistrel-mp4"},
    {u"MPG1", u"MPEG-1 Video", u"mpg mpeg mpe m1v", u".mpg .mpeg .mpe .m1v", u"mpg.ico", false, u".mpg", u"", "video/x-orvanta-vistrel-mpg1"},
    {u"MPG2", u"MPEG-2 Video", u"mpv mp2v mpv2 m2v m2ts m2t mts", u".mpv .mp2v .mpv2 .m2v .m2ts .m2t .mts", u"mpg.ico", false, u".m2v", u"", "video/x-orvanta-vistrel-mpg2"},
    {u"OGM", u"Ogg Video Format", u"ogm ogv", u".ogm .ogv", u"video.ico", false, u".ogm", u"", "video/x-orvanta-vistrel-ogm"},
    {u"WEBM", u"WebMovie Video Format", u"webm", u".webm", u"video.ico", false, u".webm", u"", "video/x-orvanta-vistrel-webm"},
    {u"WMV", u"Windows Media Video", u"wmv wvx", u".wmv .wmx", u"wmv.ico", true, u".wmv", u"", "video/x-orvanta-vistrel-wmv"},
};

// As with the video rows, the hand-back column is empty throughout. A row's MIME type is shared by
// its extensions, so .aac falls under the MP3 row's type unless the system has a media type of its
// own for it. The row counts are asserted below, so adding or removing a row means changing the
// number there too.
constexpr FileAssociationRow kAudioRows[] = {
    {u"AIF", u"Audio Interchange File Format", u"aif aifc aiff", u".aif .aifc .aiff", u"Sound.ico", true, u".aif", u"", "audio/x-orvanta-vistrel-aif"},
    {u"AU", u"Sun Audio Format", u"au snd", u".au .snd", u"Sound.ico", true, u".au", u"", "audio/x-orvanta-vistrel-au"},
    {u"FLAC", u"Free Lossless Audio Codec", u"flac", u".flac", u"flac.ico", false, u".flac", u"", "audio/x-orvanta-vistrel-flac"},
    {u"MID", u"Standard MIDI File Format", u"mid rmi midi", u".mid .midi .rmi", u"Sound.ico", true, u".mid", u"", "audio/x-orvanta-vistrel-mid"},
    {u"MP3", u"MPEG Audio", u"mp1 mp2 mp3 mpa mpga aac", u".mp3 .mp2 .mp1 .mpa .mpga .aac", u"mp3.ico", false, u".mp3", u"", "audio/x-orvanta-vistrel-mp3"},
    {u"OGG", u"Ogg/Vorbis Audio", u"ogg opus", u".ogg .opus", u"Sound.ico", false, u".ogg", u"", "audio/x-orvanta-vistrel-ogg"},
    {u"WAV", u"Windows (Wave) Audio", u"wav", u".wav", u"wav.ico", false, u".wav", u"", "audio/x-orvanta-vistrel-wav"},
    {u"WMA", u"Windows Media Audio", u"wma wax", u".wma .wax", u"wma.ico", false, u".wma", u"", "audio/x-orvanta-vistrel-wma"},
};

// clang-format on
static_assert(std::size(kImageRows) == 51 && std::size(kVideoRows) == 14 && std::size(kAudioRows) == 8);

// A plug-in names its own extensions and short name; only plain ones become globs and type names.
bool IsPlainName(const std::u16string& text)
{
    // Sixteen characters pass and seventeen do not. The empty name is refused here because the
    // loop below would accept it.
    if (text.empty() || text.size() > 16)
        return false;
    // Only ASCII gets through, which is what lets CatalogueLower narrow a checked name to char
    // without losing anything. Dots and spaces are refused too, so a name cannot carry a second
    // extension.
    for (char16_t c : text)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
              c == u'-' || c == u'+'))
            return false;
    return true;
}

// Copies up to the null or the limit, whichever comes first, so a fixed array filled to its last
// element without a null is not read past its end. The limit is tested before the character for
// the same reason.
std::u16string Bounded(const char16_t* text, size_t limit)
{
    std::u16string out;
    for (size_t i = 0; i < limit && text[i]; ++i)
        out += text[i];
    return out;
}

// Takes its argument by value and changes that copy. Only a to z move, by 32 (97 becomes 65);
// everything else stays, whatever the locale.
std::u16string Upper(std::u16string text)
{
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 32);
    return text;
}

// Units outside A to Z are cut to one byte as they are, with no replacement for non-ASCII. Its one
// caller therefore asks IsPlainName first.
std::string CatalogueLower(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c);
    return out;
}

// Splits at spaces only, and the text must be non-null and end in a null. Runs of spaces give no
// empty words: ".jpg  .jpe" yields ".jpg" and ".jpe".
std::vector<std::u16string> Words(const char16_t* text)
{
    std::vector<std::u16string> words;
    std::u16string word;
    for (const char16_t* p = text;; ++p)
    {
        // The closing null takes the same branch as a space, so the last word is stored before the
        // loop ends.
        if (*p == u' ' || *p == 0)
        {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (*p == 0)
                break;
        }
        else
            word += *p;
    }
    return words;
}

// Replaces what the table held, so building it again does not double the rows. Anything to be
// appended, such as the plug-in rows, must come after this call.
void FillTable(std::vector<FileAssociationEntry>& table, std::span<const FileAssociationRow> rows)
{
    table.clear();
    for (const FileAssociationRow& row : rows)
        table.push_back({NString(row.name), NString(row.description), NString(row.extensionText)});
}

// A library that holds an icon is its own icon file. Otherwise the icon follows from the library's
// name: a path containing "TVQ_DDS." gets dds.ico, and one that matches none of the three names
// gets the general picture icon. The search is case-sensitive.
std::u16string PlugInIcon(const ImagePlugInInfo& info)
{
    const std::u16string library = Bounded(info.libraryPath, std::size(info.libraryPath));
    if (info.libraryIcon)
        return library;
    if (library.find(u"TVQ_CRW.") != std::u16string::npos)
        return u"raw.ico";
    if (library.find(u"TVQ_DDS.") != std::u16string::npos)
        return u"dds.ico";
    if (library.find(u"TVQ_PNM.") != std::u16string::npos)
        return u"pnm.ico";
    return u"image.ico";
}
} // namespace

// Plug-ins that can decode follow the constant rows, all under the name PLUGIN. Their extension
// text is shown as the plug-in gives it, without the IsPlainName check that PlugInAssociationKinds
// makes.
void BuildImageAssociationTable(FileAssociationTables& tables)
{
    FillTable(tables.images, kImageRows);
    ImagePlugInHost& host = GetImagePlugInHost();
    // Held shared until the function returns, since the loop reads the host's own plug-in records.
    // Their texts are copied into the table, so the table does not need the lock afterwards.
    std::shared_lock<std::shared_mutex> guard(host.lock);
    for (const ImagePlugIn& plugIn : host.plugIns)
        if (plugIn.info.canDecode)
            tables.images.push_back({NString(u"PLUGIN"),
                                     NString(Bounded(plugIn.info.displayName, 128).c_str()),
                                     NString(Bounded(plugIn.info.extensions, 200).c_str())});
}

void BuildVideoAssociationTable(FileAssociationTables& tables) { FillTable(tables.videos, kVideoRows); }

void BuildAudioAssociationTable(FileAssociationTables& tables) { FillTable(tables.audio, kAudioRows); }

// These spans view constant arrays with static storage, so callers may keep them for the whole
// run. They hold the built-in rows only; plug-in kinds come from PlugInAssociationKinds.
std::span<const FileAssociationRow> ImageAssociationRows() { return kImageRows; }
std::span<const FileAssociationRow> VideoAssociationRows() { return kVideoRows; }
std::span<const FileAssociationRow> AudioAssociationRows() { return kAudioRows; }

// Turns a constant row into the owning form that the registration code uses, so a kind can be
// moved or outlive its source in the same way whether it came from a table or a plug-in.
FileAssociationKind AssociationKindOf(const FileAssociationRow& row)
{
    FileAssociationKind kind;
    // The "TVQ." head is what DesktopIntegration recognises as the program's own progId; a kind
    // without it would be released instead of registered.
    kind.progId = std::u16string(u"TVQ.") + row.name;
    kind.description = row.description;
    kind.extensions = Words(row.extensions);
    kind.icon = row.icon;
    kind.print = row.print;
    kind.probe = row.probe;
    for (const std::u16string& pair : Words(row.handBack))
    {
        // Each pair is an extension and the platform kind it goes back to: ".jpg=jpegfile" has its
        // sign at 4 and gives ".jpg" and "jpegfile". The sign is required, because with npos both
        // halves would be the whole text.
        const size_t equals = pair.find(u'=');
        kind.handBack.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
    }
    kind.mimeType = row.mimeType;
    return kind;
}

// Takes the host's lock itself, and so does whatever calls it, such as AllAssociationKinds and
// AssociationMimeType. A thread that already holds that lock, even shared, must not call them,
// since std::shared_mutex may not be locked again by its owner. The kinds own their strings and
// stay valid once the lock is released.
std::vector<FileAssociationKind> PlugInAssociationKinds()
{
    std::vector<FileAssociationKind> kinds;
    ImagePlugInHost& host = GetImagePlugInHost();
    std::shared_lock<std::shared_mutex> guard(host.lock);
    for (const ImagePlugIn& plugIn : host.plugIns)
    {
        if (!plugIn.info.canDecode)
            continue;
        const std::u16string shortName = Bounded(plugIn.info.defaultExtension, std::size(plugIn.info.defaultExtension));
        FileAssociationKind kind;
        // A short name "dds" becomes "TVQ.DDS", in the same upper-case form as the names in the
        // constant tables.
        kind.progId = u"TVQ." + Upper(shortName);
        kind.description = Bounded(plugIn.info.displayName, 128);
        std::vector<NString> extensions;
        plugIn.GetExtensions(extensions);
        for (const NString& extension : extensions)
        {
            // The string converts to a pointer that is tested before use; a null becomes the empty
            // text, which IsPlainName then refuses.
            const WCHAR* raw = extension;
            const std::u16string text = raw ? raw : u"";
            // An unfit extension is dropped by itself and the others stay, so a kind may end up
            // with no extensions and still be returned.
            if (IsPlainName(text))
                kind.extensions.push_back(u"." + text);
        }
        kind.icon = PlugInIcon(plugIn.info);
        kind.print = true;
        kind.probe = u"." + shortName;
        // A short name unfit for a type name keeps the row, with a type of no extension.
        kind.mimeType = "image/x-orvanta-vistrel-plugin-" + (IsPlainName(shortName) ? CatalogueLower(shortName) : "unnamed");
        kinds.push_back(std::move(kind));
    }
    return kinds;
}

// The slideshow list is the program's own format and not a picture, video or sound, so its type is
// under application/. The .m3u extension is listed too, but if the system has an audio type for
// it, AssociationMimeType returns that one and this type is not used for it.
FileAssociationKind ListAssociationKind()
{
    FileAssociationKind kind;
    kind.progId = u"TVQ.LIST";
    kind.description = u"Slideshow list";
    kind.extensions = {u".qsllist", u".m3u"};
    kind.icon = u"QslList.ico";
    kind.probe = u".qsllist";
    kind.mimeType = "application/x-orvanta-vistrel-qsllist";
    return kind;
}

// The order is a rule, not a matter of taste: FindKind and FindKindOfExtension stop at the first
// match. A built-in image row thus wins over a plug-in that claims the same extension or progId,
// and a plug-in wins over the video, audio and list kinds. Each call builds the vector anew, so it
// reflects the plug-ins loaded at that moment.
std::vector<FileAssociationKind> AllAssociationKinds()
{
    std::vector<FileAssociationKind> kinds;
    for (const FileAssociationRow& row : kImageRows)
        kinds.push_back(AssociationKindOf(row));
    // The returned vector is a temporary that the loop keeps alive until it ends, so its elements
    // can be moved out instead of copied.
    for (FileAssociationKind& kind : PlugInAssociationKinds())
        kinds.push_back(std::move(kind));
    for (const FileAssociationRow& row : kVideoRows)
        kinds.push_back(AssociationKindOf(row));
    for (const FileAssociationRow& row : kAudioRows)
        kinds.push_back(AssociationKindOf(row));
    kinds.push_back(ListAssociationKind());
    return kinds;
}
