// The HTML album's stored settings and its writer: index pages, photo or pop-up pages, album
// pictures and thumbnails. Texts of the user and of the pictures are escaped where they land: HTML
// text and attribute values, URLs percent-encoded, the pop-up's script string escaped for
// JavaScript as well.
#include "tools/creative/CreateHTMLAlbum.h"

#include "base/AppSettingsStore.h"
#include "base/DisplayHelpers.h"
#include "base/NRegistry.h"
#include "base/ProgramFolder.h"
#include "base/ProgressOverlay.h"
#include "fileops/MediaOpening.h"
#include "fileops/SaveMedia.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Utf.h"
#include "tools/creative/CreativeSupport.h"
#include "tools/creative/MetadataCaption.h"
#include "tools/wizard/ToolWizard.h"
#include "ui/Overlays.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace
{
// Shared by the whole process and replaced through SetHTMLAlbumCaptionReader; ProcessPicture calls
// it only when captions are switched on.
HTMLAlbumCaptionReader CaptionReader = &GetMetadataCaption;

constexpr const char* kGenerator = "Orvanta Vistrel Quelt 27.0.3";
constexpr const char* kKeywords = "Orvanta Vistrel Quelt 27";
constexpr const char* kProductAddress = "https://www.orvanta.com/";

std::u16string View(const WCHAR* text)
{
    return text ? std::u16string(text) : std::u16string();
}

std::string Utf8(const WCHAR* text)
{
    return Utf16ToUtf8(View(text));
}

// Adds the slash only when the folder lacks one. An empty folder gives the bare name, which is a
// path relative to the current directory.
NString Join(const NString& folder, const WCHAR* name)
{
    NString path = folder;
    if (!path.IsEmpty() && path[path.GetLength() - 1] != u'/')
        path += u"/";
    path += name;
    return path;
}

bool Exists(const WCHAR* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// Our own markup: every line end goes out as CR LF.
void Markup(FILE* stream, std::string_view text)
{
    // Text that already holds CR LF would leave as CR CR LF, which is why HTMLDesignStyleOf
    // removes the CRs first. The pages are opened in binary mode, so the C library adds none of
    // its own.
    for (char c : text)
    {
        if (c == '\n')
            std::fputc('\r', stream);
        std::fputc(c, stream);
    }
}

// Works in one pass over the bytes, so an ampersand it writes is not escaped again: "a<b & c"
// becomes "a&lt;b &amp; c". UTF-8 sequences pass through whole, since none of their bytes equals
// an ASCII character.
std::string EscapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
            break;
        }
    return out;
}

// A relative path as a URL: its UTF-8 bytes percent-encoded except the unreserved characters and
// the "/" between folders, so that "#", "?", "%", quotes and blanks in a name still name the file.
std::string UrlPath(std::string_view path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned because c >> 4 indexes the hex table; a signed byte above
    // 127 would give a negative index. "my pic#1.jpg" becomes "my%20pic%231.jpg", and an e with
    // acute accent, the bytes C3 A9, becomes "%C3%A9".
    for (unsigned char c : path)
    {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (alnum || c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
            out += static_cast<char>(c);
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The text inside a single-quoted JavaScript string that also sits inside an HTML attribute.
std::string EscapeScriptString(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        if (c == '\\' || c == '\'' || c == '"' || c == '<' || c == '>' || c == '&' || c < 0x20)
        {
            // The \x form always takes exactly two digits, so a digit that follows in the text is
            // not drawn into the escape: a single quote gives \x27. The result holds none of the
            // characters EscapeHtml changes.
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        else
            out += static_cast<char>(c);
    }
    return out;
}

void Text(FILE* stream, std::string_view utf8)
{
    Markup(stream, EscapeHtml(utf8));
}

// An attribute value holding a URL of a relative path.
void UrlAttribute(FILE* stream, const std::string& path)
{
    // Two layers in this order: percent-encoding for the URL, then HTML escaping for the attribute
    // around it. The path must not be encoded yet, or its "%" would be encoded a second time.
    Markup(stream, EscapeHtml(UrlPath(path)));
}

// Numbers start at 1 and are padded to two digits without being cut: "MyPhotos" gives
// "MyPhotos01.html" for 1 and "MyPhotos100.html" for 100. The index page, its links and the check
// for existing files all take the name from here.
std::string PageName(const WCHAR* base, int number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", number);
    return Utf8(base) + digits + ".html";
}

// The file name of a path and its stem and extension (from the last ".").
std::u16string FileNameOf(const WCHAR* path)
{
    const std::u16string p = View(path);
    const size_t slash = p.find_last_of(u'/');
    return slash == std::u16string::npos ? p : p.substr(slash + 1);
}

// The extension keeps its dot: "a.b.jpg" splits into "a.b" and ".jpg". A name such as ".jpg"
// leaves an empty stem, for which PlanHTMLAlbumNames puts in a name of its own.
void SplitName(const std::u16string& name, std::u16string& stem, std::u16string& extension)
{
    const size_t dot = name.find_last_of(u'.');
    stem = dot == std::u16string::npos ? name : name.substr(0, dot);
    extension = dot == std::u16string::npos ? std::u16string() : name.substr(dot);
}

// Folds the ASCII letters only; other letters keep their case when names are compared.
std::u16string Lower(std::u16string text)
{
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

// Kinds the album takes as they are: unknown files, GIF (animations stay), sound, video, lists, and
// JPEG while nothing is reduced.
bool IsCopiedKind(NImageFileType type, bool shrinking)
{
    return type == kFileTypeUnknown || type == kFileTypeGIF || type == kFileTypeSND || type == kFileTypeVID ||
           type == kFileTypeQSLLIST || (type == kFileTypeJPG && !shrinking);
}

const WCHAR* FormatExtension(int format)
{
    switch (format)
    {
    case kHTMLAlbumGif:
        return u".gif";
    case kHTMLAlbumPng:
        return u".png";
    // A format read from the registry is not checked when it is loaded, so an unknown value ends
    // here as JPG.
    default:
        return u".jpg";
    }
}

// Rounds up, and an empty list still gets one page. With n pictures to a page, n files need 1 page
// and n + 1 need 2; the first branch also keeps files - 1 from wrapping around at 0.
int PageCount(size_t files)
{
    return files <= static_cast<size_t>(kHTMLAlbumPictures)
               ? 1
               : static_cast<int>((files - 1) / kHTMLAlbumPictures + 1);
}

NString BackgroundPath(const HTMLAlbumSettings& s)
{
    // Without a design the result is an empty path instead of one ending in a bare
    // "_background.jpg", so the callers find no file and skip the background.
    if (s.design.IsEmpty())
        return NString();
    NString name = s.design;
    name += u"_background.jpg";
    return Join(HTMLGalleryFolder(), name);
}

// The name the background has both in the designs folder and in the album's images folder. It
// means something only when a design is set, so callers test BackgroundPath first.
NString BackgroundName(const HTMLAlbumSettings& s)
{
    NString name = s.design;
    name += u"_background.jpg";
    return name;
}

// The leading decimal digits of at most nine characters after the key, up to a "p"; the default
// without the key.
int NumberAfter(const std::string& block, const char* key, int fallback)
{
    const size_t at = block.find(key);
    if (at == std::string::npos)
        return fallback;
    // From "width: 150px; margin" the nine characters are "150px; ma", and the cut at "p" leaves
    // "150". The fallback is for a missing key only: a value without leading digits, such as
    // "auto", gives 0.
    std::string digits = block.substr(at + std::strlen(key), 9);
    digits = digits.substr(0, digits.find('p'));
    int value = 0;
    for (char c : digits)
    {
        if (c < '0' || c > '9')
            break;
        value = std::min(value * 10 + (c - '0'), 1000000);
    }
    return value;
}

// A plain text search, not a CSS parser: the selector has to appear exactly as passed, with its
// blanks and brace. The block runs to the first closing brace, or to the end of the text when
// there is none, and is empty when the selector is missing.
std::string RuleBlock(const std::string& style, const char* selector)
{
    const size_t start = style.find(selector);
    if (start == std::string::npos)
        return std::string();
    const size_t end = style.find('}', start);
    return style.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

// What one run works with.
struct GalleryRun
{
    // This is the shared settings object, not a copy, so changes made to it during a run show up
    // here too.
    const HTMLAlbumSettings& s;
    NString dir;
    NString images;
    NString base;
    std::string photoStyle;
    // Runs parallel to files: entry i names what is made from file i.
    std::vector<HTMLAlbumName> names;
    // Only a view; the caller's file list has to outlive the run.
    std::span<const FileEntry> files;
    int pageCount = 1;
};

// What the pages show of one picture.
struct PictureFacts
{
    // Width, height and depth are those of the loaded picture after flattening and reduction, not
    // those of the source file. The texts stay empty when their switch is off or their source
    // cannot be read.
    int width = 0;
    int height = 0;
    int bits = 0;
    NString date;
    NString size;
    NString caption;
};

struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};
using Stream = std::unique_ptr<FILE, FileCloser>;

// Opening for writing empties a file that is there, so the check for existing files has to come
// earlier. The page starts with the UTF-8 byte order mark; a null stream means that the file could
// not be opened.
Stream OpenPage(const NString& path)
{
    Stream stream(std::fopen(Utf8(path).c_str(), "wb"));
    if (stream)
        Markup(stream.get(), "\xEF\xBB\xBF");
    return stream;
}

// Decides whether the information block is written at all. A switch missing from this list would
// show nothing when it is the only one turned on.
bool AnySwitch(const HTMLAlbumSettings& s)
{
    return s.writeFilename || s.writeImageAttributes || s.writeFiledate || s.writeFilesize || s.writeCaption;
}

// The lines follow a fixed order, and each depends on its own switch. Photo pages pass true for
// emptyCaption and get a paragraph even without a caption; index pages pass false and leave out
// captions of fewer than two characters.
void WriteInfoItems(FILE* f, const GalleryRun& run, size_t index, const PictureFacts& facts,
                    bool emptyCaption)
{
    auto item = [f](const WCHAR* text)
    {
        Markup(f, "<p>");
        WriteHTMLText(f, text);
        Markup(f, "</p>\n");
    };
    if (run.s.writeFilename)
        item(run.names[index].picture);
    if (run.s.writeImageAttributes)
    {
        char line[64];
        // A picture of 1280 by 960 with 24 bits gives "1280x960x24".
        std::snprintf(line, sizeof line, "<p>%dx%dx%d</p>\n", facts.width, facts.height, facts.bits);
        Markup(f, line);
    }
    if (run.s.writeFilesize)
        item(facts.size);
    if (run.s.writeFiledate)
        item(facts.date);
    if (run.s.writeCaption && (emptyCaption || facts.caption.GetLength() > 1))
        item(facts.caption);
}

// Leaves the head open, so that the caller can add the character set, the title and the style.
void WriteGeneratorLines(FILE* f)
{
    Markup(f, "<!doctype html>\n<html>\n<head>\n");
    Markup(f, std::string("<meta name=\"generator\" content=\"") + kGenerator + "\">\n");
}

NString LanguageText(const WCHAR* key, const WCHAR* fallback)
{
    NString text = CreativeText(u"Dlg_CreateHTMLAlbum", key);
    return text.IsEmpty() ? NString(fallback) : text;
}

// The result is UTF-8 for use in links; the photo page converts it back to UTF-16 for its file
// path. The ending ".htm" has to match the page names that PlanHTMLAlbumNames reserves.
std::string StemPage(const GalleryRun& run, size_t index)
{
    return Utf8(run.names[index].stem) + ".htm";
}

// The photo page of picture index; its back and forward links go to the neighbouring pictures that
// have a page (none: kNone), so that no link of the album leads nowhere.
constexpr size_t kNone = static_cast<size_t>(-1);
void WriteHTMLGalleryPhotoPage(const GalleryRun& run, size_t index, size_t previous, size_t following,
                               int pageIndex, const PictureFacts& facts)
{
    const NString path = Join(run.images, NString(Utf8ToUtf16(StemPage(run, index)).c_str()));
    Stream stream = OpenPage(path);
    if (!stream)
        return; // a page that cannot be written is left out
    FILE* f = stream.get();
    const HTMLAlbumSettings& s = run.s;
    // Neighbours are missing at the ends of the album, and also where every picture on that side
    // failed to load.
    const bool first = previous == kNone, last = following == kNone;
    WriteGeneratorLines(f);
    Markup(f, "<meta charset=\"utf-8\">\n<title>");
    WriteHTMLText(f, s.title);
    Markup(f, "</title>\n");
    // A pop-up page is complete in itself: it shows the picture at its size, closes on a click and
    // uses neither the design nor the neighbours.
    if (s.outputType == kHTMLAlbumPopUps)
    {
        Markup(f, "</head>\n<body bgcolor=\"#000000\" text=\"#FFFFFF\">\n<center>\n");
        Markup(f, "<a href=\"javaScript:self.close()\"><img src=\"");
        UrlAttribute(f, Utf8(run.names[index].picture));
        char size[128];
        std::snprintf(size, sizeof size, "\" width=\"%d\" height=\"%d\" border=\"0\" align=\"center\"></a>\n",
                      facts.width, facts.height);
        Markup(f, size);
        Markup(f, "</center>\n</body>\n</html>\n");
        return;
    }
    // The style text brings the closing head tag with it, so the body can follow directly.
    Markup(f, run.photoStyle);
    Markup(f, "\n\n<body>\n\n<h2>");
    WriteHTMLText(f, s.title);
    Markup(f, "</h2>\n<div id=\"navigation\">\n");
    // The first page keeps an invisible element in place of the link, so the navigation row has
    // the same three parts on each page.
    if (first)
        Markup(f, "<a id=\"back\" style=\"visibility:hidden;\">");
    else
    {
        Markup(f, "<a href=\"");
        UrlAttribute(f, StemPage(run, previous));
        Markup(f, "\" id=\"back\">");
    }
    Markup(f, "&#9668; ");
    WriteHTMLText(f, LanguageText(u"Back", u"Back"));
    Markup(f, "</a>\n<a href=\"");
    // Photo pages lie in the images folder, one level below the index pages. pageIndex counts from
    // 0 and page names from 1, so 0 leads to "../MyPhotos01.html".
    UrlAttribute(f, "../" + PageName(run.base, pageIndex + 1));
    Markup(f, "\" id=\"index\">&#9650; ");
    WriteHTMLText(f, LanguageText(u"Home", u"Home"));
    Markup(f, "</a>\n");
    if (last)
        Markup(f, "<a id=\"forward\" style=\"visibility:hidden;\">");
    else
    {
        Markup(f, "<a href=\"");
        UrlAttribute(f, StemPage(run, following));
        Markup(f, "\" id=\"forward\">");
    }
    WriteHTMLText(f, LanguageText(u"Next", u"Next"));
    Markup(f, " &#9658;</a>\n</div>\n");
    // The picture itself links to the next page. The tag opened here is closed after the picture
    // under the same condition, so the two tests have to stay alike.
    if (!last)
    {
        Markup(f, "<a href=\"");
        UrlAttribute(f, StemPage(run, following));
        Markup(f, "\">\n");
    }
    Markup(f, "<img src=\"");
    UrlAttribute(f, Utf8(run.names[index].picture));
    Markup(f, "\" id=\"bigimage\">\n");
    if (!last)
        Markup(f, "</a>\n");
    if (AnySwitch(s))
    {
        Markup(f, "<div id=\"navigation\">\n");
        WriteInfoItems(f, run, index, facts, true);
        Markup(f, "</div>\n");
    }
    Markup(f, "</body>\n</html>\n");
}

// Appends one list item to the open index page. HTML allows the closing li tag to be left out, and
// the next item or the end of the list closes it.
void WriteEntry(FILE* f, const GalleryRun& run, size_t index, const PictureFacts& facts)
{
    const HTMLAlbumSettings& s = run.s;
    const std::string stem = Utf8(run.names[index].stem);
    Markup(f, "<li>\n<div>\n");
    bool linked = true;
    switch (s.outputType)
    {
    case kHTMLAlbumPhotoPages:
        Markup(f, "<a href=\"");
        UrlAttribute(f, "images/" + stem + ".htm");
        Markup(f, "\">\n");
        break;
    case kHTMLAlbumPopUps:
    {
        Markup(f, "<a href=\"JAVASCRIPT: zoom('");
        Markup(f, EscapeHtml(EscapeScriptString(UrlPath("images/" + stem + ".htm"))));
        char size[96];
        // The window gets 20 pixels more than the picture each way: 800 by 600 opens at 820 by
        // 620.
        std::snprintf(size, sizeof size, "', '%d', '%d')\" target=\"\">\n", facts.width + 20,
                      facts.height + 20);
        Markup(f, size);
        break;
    }
    case kHTMLAlbumDirectLinks:
        Markup(f, "<a href=\"");
        UrlAttribute(f, "images/" + Utf8(run.names[index].picture));
        Markup(f, "\">\n");
        break;
    // A type outside the three cases writes neither link nor thumbnail, only the information lines
    // that are switched on.
    default:
        linked = false;
        break;
    }
    if (linked)
    {
        Markup(f, "<img src=\"");
        UrlAttribute(f, "images/" + stem + "_preview.png");
        Markup(f, "\">\n</a>\n");
    }
    Markup(f, "</div>\n");
    if (AnySwitch(s))
    {
        Markup(f, "<div class=\"imageinfo\">\n");
        WriteInfoItems(f, run, index, facts, false);
        Markup(f, "</div>\n");
    }
}

// Used for the saved album picture and again for the copy the facts are taken from, so that a
// converted picture and the size shown for it agree. An unchanged size skips the resampling.
void ReduceIfWide(NImage& picture, const HTMLAlbumSettings& s)
{
    int w = 0, h = 0;
    ShrunkHTMLAlbumSize(s, picture.width, picture.height, w, h);
    if (w != picture.width || h != picture.height)
        picture.Resize(w, h, 9, false);
}

// Makes the file a page or a direct link points to. A failure here is not reported; ProcessPicture
// loads the source itself and decides by that whether the picture gets an entry.
void MakeAlbumPicture(const GalleryRun& run, size_t index)
{
    const HTMLAlbumName& name = run.names[index];
    const NString target = Join(run.images, name.picture);
    const WCHAR* source = run.files[index].Path;
    // A picture chosen from the album's own images folder is its album picture already; writing
    // over it would lose the original.
    std::error_code ignored;
    // Compares the files themselves, not the spelling of the paths. When the target does not exist
    // yet, the error overload gives false instead of throwing, and the work goes on.
    if (std::filesystem::equivalent(std::filesystem::path(Utf8(source)), std::filesystem::path(Utf8(target)),
                                    ignored))
        return;
    if (name.copied)
    {
        // FALSE lets the copy replace a file of that name; whether the album may replace files has
        // been settled before this is reached.
        CopyFileW(source, target, FALSE);
        return;
    }
    std::unique_ptr<NImageFile> file;
    if (!LoadMedia(file, source, false, true) || !file || !file->image.valid)
        return;
    ReduceIfWide(file->image, run.s);
    SaveImageWithDefaults(file.get(), target, true);
}

// Fills data only when it returns true. The handle is closed at once, because just the first match
// is wanted.
bool FindData(const WCHAR* path, WIN32_FIND_DATAW& data)
{
    HANDLE find = FindFirstFileW(path, &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    return true;
}

void MakeThumbnail(const GalleryRun& run, size_t index, const NImage& picture)
{
    // The smaller of the two ratios makes both sides fit. For a box of 320 by 240, a picture of
    // 960 by 1280 has the ratios 0.333 and 0.1875 and becomes 180 by 240.
    const float t = std::min(static_cast<float>(run.s.thumbWidth) / static_cast<float>(picture.width),
                             static_cast<float>(run.s.thumbHeight) / static_cast<float>(picture.height));
    // A small picture is not enlarged: 100 by 50 has the ratio 3.2 but stays as it is. The lower
    // bound of 1 keeps a very narrow picture from ending with no pixels.
    const int w =
        std::max(1, std::min(static_cast<int>(static_cast<float>(picture.width) * t), picture.width));
    const int h =
        std::max(1, std::min(static_cast<int>(static_cast<float>(picture.height) * t), picture.height));
    NImage thumbnail(w, h, 24, RGB(255, 255, 255));
    if (!thumbnail.valid)
        return;
    picture.BltImageFiltered(thumbnail.dc, 0, 0, w, h, 0);
    // The same suffix is used for the links in WriteEntry and for the names reserved in
    // PlanHTMLAlbumNames; the three have to change together.
    NString name = run.names[index].stem;
    name += u"_preview.png";
    SaveImageFile(&thumbnail, Join(run.images, name), 0, nullptr);
}

// Does nothing without a page window, so the writer can run without any display. Pumping the
// messages lets the window repaint and take input during the long loop.
void ShowProgress(HWND pageWindow, const WCHAR* path, size_t index, size_t count)
{
    if (!pageWindow)
        return;
    SetProgressOverlayText(WizardProgressOverlay(), path);
    SetProgressOverlayValue(WizardProgressOverlay(), 0, static_cast<int>(count), static_cast<int>(index));
    PumpMessages();
}

// The photo (or pop-up) pages of the pictures that loaded, each linking to its neighbours that have
// one, and to the index page that lists it.
void WritePhotoPages(const GalleryRun& run, const std::vector<std::optional<PictureFacts>>& facts,
                     const std::vector<int>& pageOf)
{
    if (run.s.outputType == kHTMLAlbumDirectLinks)
        return;
    size_t previous = kNone;
    for (size_t i = 0; i < facts.size(); ++i)
    {
        if (!facts[i])
            continue;
        // With pictures 0, 1 and 2, of which 1 failed to load, page 0 leads forward to 2 and page
        // 2 leads back to 0.
        size_t following = i + 1;
        while (following < facts.size() && !facts[following])
            ++following;
        WriteHTMLGalleryPhotoPage(run, i, previous, following < facts.size() ? following : kNone, pageOf[i],
                                  *facts[i]);
        previous = i;
    }
}

// One picture of the list onto the open index page; its facts for its photo page when it loaded.
std::optional<PictureFacts> ProcessPicture(const GalleryRun& run, FILE* page, size_t index, HWND pageWindow)
{
    const WCHAR* source = run.files[index].Path;
    ShowProgress(pageWindow, source, index, run.files.size());
    // The album picture comes first, because the file size shown below is read from the written
    // file.
    MakeAlbumPicture(run, index);
    std::unique_ptr<NImageFile> file;
    // The source is loaded once more here, since a copied picture has not been decoded at all.
    // When this fails there is no entry, no thumbnail and no photo page.
    const bool loaded = LoadMedia(file, source, false, true) && file && file->image.valid;
    std::optional<PictureFacts> result;
    if (loaded)
    {
        NImage& picture = file->image;
        // Transparency is resolved against the window colour before the reduction, so the
        // thumbnail is drawn from an opaque picture.
        if (picture.bitCount == 32)
            picture.FlattenAlphaOnBackground(GetSysColor(COLOR_WINDOW));
        ReduceIfWide(picture, run.s);
        PictureFacts facts;
        facts.width = picture.width;
        facts.height = picture.height;
        facts.bits = picture.bitCount;
        WIN32_FIND_DATAW data{};
        // The date is that of the source file, while the size below is that of the picture in the
        // album, which may have been reduced or converted.
        if (run.s.writeFiledate && FindData(source, data))
        {
            WCHAR date[128] = {};
            if (FormatFileTimeShort(&data.ftLastWriteTime, date, 128, false, true))
                facts.date = date;
        }
        if (run.s.writeFilesize && FindData(Join(run.images, run.names[index].picture), data))
        {
            WCHAR size[64] = {};
            // The size comes in two 32-bit halves. The high half is widened before the shift, as
            // otherwise the shift by 32 would be undefined; high 1 and low 0 make 4294967296
            // bytes.
            const double bytes =
                static_cast<double>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
            if (FormatFileSize(size, 64, bytes))
                facts.size = size;
        }
        // Needs the loaded file, so it has to stay ahead of the reset below.
        if (run.s.writeCaption && CaptionReader)
            CaptionReader(file.get(), facts.caption);
        MakeThumbnail(run, index, picture);
        WriteEntry(page, run, index, facts);
        result = facts;
    }
    // Releases the picture before messages are pumped again.
    file.reset();
    ShowProgress(pageWindow, source, index + 1, run.files.size());
    return result;
}
} // namespace

// One object for the whole process, built on first use. The wizard pages edit it, the writer
// changes it, and the head and paging functions read it directly, so a change made anywhere is
// seen by all of them.
HTMLAlbumSettings& CreateHTMLAlbumSettings()
{
    static HTMLAlbumSettings settings;
    return settings;
}

namespace
{
// The year is taken from UTC, so for some hours around New Year it can differ from the local one.
NString DefaultTitle()
{
    SYSTEMTIME now{};
    GetSystemTime(&now);
    NString title;
    title.Format(u"Photos %d", static_cast<int>(now.wYear));
    return title;
}

// Gives an empty text when the folder cannot be found; unless another folder is set,
// WriteHTMLGallery then refuses to run.
NString DocumentsFolder()
{
    WCHAR documents[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, documents) != 0)
        documents[0] = 0;
    return NString(documents);
}
} // namespace

// Overwrites the shared settings, so edits that were not saved are lost. The defaults apply to
// values missing from the registry. The design is not stored and keeps its value here.
void LoadHTMLAlbumSettings()
{
    HTMLAlbumSettings& s = CreateHTMLAlbumSettings();
    NRegistry registry(HKEY_CURRENT_USER);
    const WCHAR* key = kSettingsKeyPath;
    registry.ReadString(key, u"CreateHTMLAlbumOutputFilename", u"MyPhotos", s.outputFilename);
    WCHAR folder[260] = {};
    registry.ReadStringToBuffer(key, u"CreateHTMLAlbumOutputDirectory", DocumentsFolder(), folder, 260);
    s.outputDirectory = folder;
    s.outputFormat = registry.ReadInt(key, u"CreateHTMLAlbumOutputFormat", kHTMLAlbumJpg);
    s.outputType = registry.ReadInt(key, u"CreateHTMLAlbumOutputType", kHTMLAlbumPhotoPages);
    registry.ReadString(key, u"CreateHTMLAlbumTitle", DefaultTitle(), s.title);
    registry.ReadString(key, u"CreateHTMLAlbumSubTitle", u"", s.subTitle);
    s.writeFilename = registry.ReadInt(key, u"CreateHTMLAlbumWriteFilename", 0) != 0;
    s.writeImageAttributes = registry.ReadInt(key, u"CreateHTMLAlbumWriteImageAttributes", 0) != 0;
    s.writeFiledate = registry.ReadInt(key, u"CreateHTMLAlbumWriteFiledate", 0) != 0;
    s.writeFilesize = registry.ReadInt(key, u"CreateHTMLAlbumWriteFilesize", 0) != 0;
    // These sizes matter only when the design gives none: WriteHTMLGallery replaces them with
    // those measured from the design's style.
    s.thumbWidth = registry.ReadInt(key, u"CreateHTMLAlbumThumbWidth", 320);
    s.thumbHeight = registry.ReadInt(key, u"CreateHTMLAlbumThumbHeight", 240);
    s.shrinkImages = registry.ReadInt(key, u"CreateHTMLAlbumShrinkImages", 1) != 0;
    s.shrinkWidth = registry.ReadInt(key, u"CreateHTMLAlbumShrinkImagesWidth", 1280);
    s.shrinkHeight = registry.ReadInt(key, u"CreateHTMLAlbumShrinkImagesHeight", 1024);
    s.writeCaption = registry.ReadInt(key, u"CreateHTMLAlbumWriteEXIFIPTCCaption", 0) != 0;
}

// Uses the value names that LoadHTMLAlbumSettings reads, so a new setting needs a line in both.
void SaveHTMLAlbumSettings()
{
    HTMLAlbumSettings& s = CreateHTMLAlbumSettings();
    // Changes the shared settings as well as the stored value: "trip.html" is "trip" for every
    // later reader.
    s.outputFilename = HTMLAlbumBaseName(s.outputFilename);
    NRegistry registry(HKEY_CURRENT_USER);
    const WCHAR* key = kSettingsKeyPath;
    registry.WriteString(key, u"CreateHTMLAlbumOutputFilename", s.outputFilename);
    registry.WriteString(key, u"CreateHTMLAlbumOutputDirectory", s.outputDirectory);
    registry.WriteInt(key, u"CreateHTMLAlbumOutputFormat", s.outputFormat);
    registry.WriteInt(key, u"CreateHTMLAlbumOutputType", s.outputType);
    registry.WriteString(key, u"CreateHTMLAlbumTitle", s.title);
    registry.WriteString(key, u"CreateHTMLAlbumSubTitle", s.subTitle);
    registry.WriteInt(key, u"CreateHTMLAlbumWriteFilename", s.writeFilename);
    registry.WriteInt(key, u"CreateHTMLAlbumWriteImageAttributes", s.writeImageAttributes);
    registry.WriteInt(key, u"CreateHTMLAlbumWriteFiledate", s.writeFiledate);
    registry.WriteInt(key, u"CreateHTMLAlbumWriteFilesize", s.writeFilesize);
    registry.WriteInt(key, u"CreateHTMLAlbumThumbWidth", s.thumbWidth);
    registry.WriteInt(key, u"CreateHTMLAlbumThumbHeight", s.thumbHeight);
    registry.WriteInt(key, u"CreateHTMLAlbumShrinkImages", s.shrinkImages);
    registry.WriteInt(key, u"CreateHTMLAlbumShrinkImagesWidth", s.shrinkWidth);
    registry.WriteInt(key, u"CreateHTMLAlbumShrinkImagesHeight", s.shrinkHeight);
    registry.WriteInt(key, u"CreateHTMLAlbumWriteEXIFIPTCCaption", s.writeCaption);
}

NString HTMLAlbumBaseName(const WCHAR* typed)
{
    NString name(typed ? typed : u"");
    const int dot = name.ReverseFind(u'.');
    const int slash = name.ReverseFind(u'/');
    // Only the last extension goes: "trip.html" gives "trip". A leading dot belongs to the name,
    // so ".trip" stays, and so does a dot in a folder part, as in "a.b/c".
    if (dot > 0 && dot > slash)
        name = name.Left(dot);
    return name;
}

// Pages are written to the output folder joined with this name, so a slash or ".." could lead
// outside that folder. The test is a plain search and also turns down "a..b". Null and empty names
// fail as well.
bool IsBareHTMLAlbumName(const WCHAR* base)
{
    const std::u16string name = View(base);
    return !name.empty() && name.find(u'/') == std::u16string::npos &&
           name.find(u"..") == std::u16string::npos;
}

NString HTMLGalleryFolder()
{
    NString folder;
    GetProgramFolder(folder);
    return Join(folder, u"HTMLGallery");
}

// Each result is a full path without its ending, such as the designs folder plus "/Blue"; callers
// add "_preview.jpg" or use the last part as the design's name. No match gives an empty list.
std::vector<NString> FindHTMLAlbumDesigns()
{
    std::vector<NString> designs;
    const NString folder = HTMLGalleryFolder();
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(Join(folder, u"*_preview.jpg"), &data);
    if (find == INVALID_HANDLE_VALUE)
        return designs;
    do
    {
        const std::u16string name = data.cFileName;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name.empty() || name[0] == u'.' ||
            name.find(u'.') == std::u16string::npos)
            continue;
        // The name ends at the first underscore, so the name of a design cannot contain one
        // itself.
        const std::u16string design = name.substr(0, name.find(u'_'));
        designs.push_back(Join(folder, design.c_str()));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return designs;
}

// A design file that cannot be opened gives an empty style, and the album is then written without
// one.
std::string HTMLDesignStyleText(const WCHAR* path)
{
    std::ifstream in(Utf8(path), std::ios::binary);
    if (!in)
        return std::string();
    return HTMLDesignStyleOf(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

std::string HTMLDesignStyleOf(std::string text)
{
    // Our own line ends go out as CR LF; the designer's may be either.
    std::erase(text, '\r');
    // Found only when written exactly like this; a style tag with attributes does not match, and
    // the style is then empty.
    const size_t start = text.find("<style>");
    if (start == std::string::npos)
        return std::string();
    const size_t end = text.find("</head>", start);
    // Runs from the style tag through the closing head tag, whose 7 characters are the 7 added
    // here, so the page writers need not close the head. Without that tag the rest of the text is
    // taken.
    return text.substr(start, end == std::string::npos ? std::string::npos : end + 7 - start);
}

// Takes the thumbnail box from the design's own rules. On false width and height are untouched, so
// the caller keeps the sizes it had.
bool MeasureHTMLDesignThumbnail(const std::string& style, int& width, int& height)
{
    if (style.empty() || style.find("</head>") == std::string::npos)
        return false;
    std::string block = RuleBlock(style, "#images li {");
    // These defaults hold for a style without the rules and give 95 by 95.
    int w = 100, m = 5, h = 100;
    if (block.size() >= 2)
    {
        w = NumberAfter(block, "width: ", 100);
        m = NumberAfter(block, "margin: ", 5);
    }
    // The height comes from the inner rule when there is one, else from the list item's rule. A
    // width of 150, a margin of 5 and an inner height of 120 make a box of 145 by 115.
    if (std::string inner = RuleBlock(style, "#images li div {"); !inner.empty())
        block = inner;
    if (block.size() >= 2)
        h = NumberAfter(block, "height: ", 100);
    width = w - m;
    height = h - m;
    return true;
}

// Keeps the proportions by using the smaller ratio for both sides: 2560 by 1920 within 1280 by
// 1024 has the ratios 0.5 and 0.533 and gives 1280 by 960. Neither side grows or falls below 1.
// Width and height must not be 0, as they are divisors.
void ReduceHTMLAlbumSize(int width, int height, int maxWidth, int maxHeight, int& newWidth, int& newHeight)
{
    const float s = std::min(static_cast<float>(maxWidth) / static_cast<float>(width),
                             static_cast<float>(maxHeight) / static_cast<float>(height));
    newWidth = std::max(1, std::min(static_cast<int>(static_cast<float>(width) * s), width));
    newHeight = std::max(1, std::min(static_cast<int>(static_cast<float>(height) * s), height));
}

void ShrunkHTMLAlbumSize(const HTMLAlbumSettings& s, int width, int height, int& newWidth, int& newHeight)
{
    newWidth = width;
    newHeight = height;
    // The width alone decides whether to reduce; once it does, both limits apply. At a limit of
    // 1280 by 1024 a picture of 1200 by 3000 stays as it is.
    if (s.shrinkImages && width > s.shrinkWidth)
        ReduceHTMLAlbumSize(width, height, s.shrinkWidth, s.shrinkHeight, newWidth, newHeight);
}

// Depends only on the settings, the file list and the presence of the background file. The writer
// and ExistingHTMLAlbumFile both call it and have to get the same names, in the order of the
// files.
std::vector<HTMLAlbumName> PlanHTMLAlbumNames(const HTMLAlbumSettings& settings,
                                              std::span<const FileEntry> files)
{
    std::vector<HTMLAlbumName> names;
    std::set<std::u16string> taken;
    // The background is copied into the same images folder, so its name is taken from the start.
    if (Exists(BackgroundPath(settings)))
        taken.insert(Lower(View(BackgroundName(settings))));
    for (const FileEntry& entry : files)
    {
        std::u16string stem, extension;
        SplitName(FileNameOf(entry.Path), stem, extension);
        if (stem.empty())
            stem = u"image";
        HTMLAlbumName name;
        name.copied = IsCopiedKind(FileNameToFileType(entry.Path), settings.shrinkImages);
        // A copied file keeps its own extension, because its contents stay in their own format; a
        // converted one gets that of the chosen format.
        const std::u16string pictureExtension =
            name.copied ? extension : View(FormatExtension(settings.outputFormat));
        // No picture, thumbnail or page may take another's name, so that none replaces another.
        for (int n = 0;; ++n)
        {
            // Two files named a.jpg from different folders become "a" and "a (1)". The number goes
            // on the stem, so picture, thumbnail and page carry it alike.
            std::u16string candidate = stem;
            if (n > 0)
                candidate += u" (" + Utf8ToUtf16(std::to_string(n)) + u")";
            const std::u16string picture = Lower(candidate + pictureExtension),
                                 thumbnail = Lower(candidate + u"_preview.png"),
                                 page = Lower(candidate + u".htm");
            if (taken.count(picture) || taken.count(thumbnail) || taken.count(page) || picture == thumbnail ||
                picture == page)
                continue;
            taken.insert(picture);
            taken.insert(thumbnail);
            taken.insert(page);
            name.stem = candidate.c_str();
            name.picture = (candidate + pictureExtension).c_str();
            break;
        }
        names.push_back(name);
    }
    return names;
}

// Looks for the names this run would write and returns the first one present, or an empty text. It
// covers only as many index pages as the file list needs. A new kind of output file has to be
// added here, or it could be overwritten without a question.
NString ExistingHTMLAlbumFile(const HTMLAlbumSettings& settings, const WCHAR* base,
                              std::span<const FileEntry> files)
{
    const NString dir = settings.outputDirectory;
    const NString images = Join(dir, u"images");
    for (int page = 1; page <= PageCount(files.size()); ++page)
    {
        const NString path = Join(dir, NString(Utf8ToUtf16(PageName(base, page)).c_str()));
        if (Exists(path))
            return path;
    }
    std::vector<NString> written;
    if (Exists(BackgroundPath(settings)))
        written.push_back(BackgroundName(settings));
    for (const HTMLAlbumName& name : PlanHTMLAlbumNames(settings, files))
    {
        written.push_back(name.picture);
        NString thumbnail = name.stem;
        thumbnail += u"_preview.png";
        written.push_back(thumbnail);
        NString page = name.stem;
        page += u".htm";
        written.push_back(page);
    }
    for (const NString& name : written)
    {
        const NString path = Join(images, name);
        if (Exists(path))
            return path;
    }
    return NString();
}

// The way for the user's and the pictures' texts into a page: converts to UTF-8 and escapes. A
// null text writes nothing.
void WriteHTMLText(FILE* stream, const WCHAR* text)
{
    if (!stream || !text)
        return;
    Text(stream, Utf8(text));
}

// Takes the titles and the output type from the shared settings, not from its arguments. The style
// has to come last in the head, because it contains the tag that closes it.
void WriteHTMLGalleryHead(FILE* f, const std::string& style)
{
    const HTMLAlbumSettings& s = CreateHTMLAlbumSettings();
    WriteGeneratorLines(f);
    Markup(f, std::string("<meta name=\"Keywords\" content=\"") + kKeywords + "\">\n");
    Markup(f, "<meta charset=\"utf-8\">\n<title>");
    WriteHTMLText(f, s.title);
    Markup(f, "</title>\n");
    // The links of WriteEntry call this function. The window's name is built from the size, so
    // pictures of equal size reuse one window: 820 by 620 gives "zoom820620".
    if (s.outputType == kHTMLAlbumPopUps)
        Markup(f,
               "<SCRIPT language=javascript>\n<!--\nfunction zoom(img, w, h) {\n"
               "window.open(img,'zoom'+w+h,'toolbar=no,location=no,directories=no,status=no,scrollbars=yes,"
               "resizable=yes,copyhistory=no,width='+w+',height='+h);}\n// -->\n</SCRIPT>\n");
    Markup(f, style);
    Markup(f, "\n\n<body>\n\n");
    if (!s.title.IsEmpty())
    {
        Markup(f, "<h2>");
        WriteHTMLText(f, s.title);
        Markup(f, "</h2>\n");
    }
    if (!s.subTitle.IsEmpty())
    {
        Markup(f, "<h3>");
        WriteHTMLText(f, s.subTitle);
        Markup(f, "</h3>\n");
    }
    Markup(f, "\n");
}

// Also ends the document, so it has to be the last call for an index page. pageIndex counts from 0
// while i counts from 1, hence the comparison with pageIndex + 1; the current page gets no link.
void WriteHTMLGalleryPaging(FILE* f, int pageIndex, int pageCount)
{
    const NString& base = CreateHTMLAlbumSettings().outputFilename;
    Markup(f, "<div id=\"paging\">\n");
    for (int i = 1; i <= pageCount; ++i)
    {
        if (i == pageIndex + 1)
            Markup(f, "<a class=\"current\">");
        else
        {
            Markup(f, "<a href=\"");
            UrlAttribute(f, PageName(base, i));
            Markup(f, "\">");
        }
        Markup(f, std::to_string(i) + "</a>\n");
    }
    Markup(f, "</div>\n\n");
    Markup(f, std::string("<p><a id=\"copyright\" href=\"") + kProductAddress +
                  "\">Created using Orvanta Vistrel</a></p>\n");
    Markup(f, "</body>\n</html>\n");
}

// Returns the reader in use before, so that a caller can put it back. Null restores the built-in
// one and does not switch captions off.
HTMLAlbumCaptionReader SetHTMLAlbumCaptionReader(HTMLAlbumCaptionReader reader)
{
    const HTMLAlbumCaptionReader previous = CaptionReader;
    CaptionReader = reader ? reader : &GetMetadataCaption;
    return previous;
}

bool WriteHTMLGallery(CCreateHTMLAlbum& context, HWND pageWindow, const WCHAR* albumName,
                      std::span<const FileEntry> files, NString& error)
{
    // Cleared at the start, or a cancel from an earlier run would stop this one after its first
    // picture.
    context.CancelRequested = false;
    context.Idle = false;
    HTMLAlbumSettings& s = CreateHTMLAlbumSettings();
    const NString base = HTMLAlbumBaseName(albumName);
    // Sets Idle again on every way out, including the early returns for bad names, existing files
    // and pages that cannot be created.
    struct IdleAgain
    {
        CCreateHTMLAlbum& context;
        ~IdleAgain() { context.Idle = true; }
    } idleAgain{context};
    if (!IsBareHTMLAlbumName(albumName) || !IsBareHTMLAlbumName(base))
    {
        error.Format(u"Not a file name: %s", albumName ? albumName : u"");
        return false;
    }
    // Without a folder the album would land wherever the process happens to stand.
    if (s.outputDirectory.IsEmpty())
    {
        error = u"No output folder";
        return false;
    }
    // The paging links name the pages by the base name the pages are written under.
    s.outputFilename = base;
    if (pageWindow)
        ShowProgressOverlay(WizardProgressOverlay(), pageWindow);
    const NString gallery = HTMLGalleryFolder();
    NString indexFile = s.design, photoFile = s.design;
    indexFile += u"_index.html";
    photoFile += u"_photo.html";
    const std::string indexStyle =
        s.design.IsEmpty() ? std::string() : HTMLDesignStyleText(Join(gallery, indexFile));
    // Writes straight into the shared settings, where MakeThumbnail reads the sizes. The result
    // can be ignored, since the stored sizes remain when the design gives none.
    MeasureHTMLDesignThumbnail(indexStyle, s.thumbWidth, s.thumbHeight);

    // The values follow the order of the fields in GalleryRun; style, names and page count are
    // filled in below.
    GalleryRun run{s, s.outputDirectory, Join(s.outputDirectory, u"images"), base, std::string(), {}, files,
                   1};
    run.photoStyle = s.design.IsEmpty() ? std::string() : HTMLDesignStyleText(Join(gallery, photoFile));
    // Comes before this function creates any folder or file, so a refusal changes nothing on disk.
    // It repeats the check of page 2 and also catches files that appeared since then.
    if (!context.ReplaceExisting)
        if (const NString existing = ExistingHTMLAlbumFile(s, base, files); !existing.IsEmpty())
        {
            error.Format(u"Exists already: %s", static_cast<const WCHAR*>(existing));
            return false;
        }
    // The results are not checked; a folder that could not be made shows itself when the first
    // page fails to open.
    CreateDirectoryW(run.dir, nullptr);
    CreateDirectoryW(run.images, nullptr);
    run.names = PlanHTMLAlbumNames(s, files);
    run.pageCount = PageCount(files.size());
    if (const NString background = BackgroundPath(s); Exists(background))
        CopyFileW(background, Join(run.images, BackgroundName(s)), FALSE);

    bool lastLoaded = false, cancelled = false;
    size_t next = 0;
    // Facts and index page of each picture that loaded, for the photo pages written at the end.
    std::vector<std::optional<PictureFacts>> facts(files.size());
    std::vector<int> pageOf(files.size(), 0);
    for (int page = 1; page <= run.pageCount && !cancelled; ++page)
    {
        const NString path = Join(run.dir, NString(Utf8ToUtf16(PageName(base, page)).c_str()));
        Stream stream = OpenPage(path);
        if (!stream)
        {
            error.Format(u"Failed to create: %s", static_cast<const WCHAR*>(path));
            // Index pages finished before this one already link to photo pages, so those are still
            // written before giving up.
            WritePhotoPages(run, facts, pageOf);
            return false;
        }
        FILE* f = stream.get();
        WriteHTMLGalleryHead(f, indexStyle);
        Markup(f, "<ul id=\"images\">\n");
        // next runs on across the pages, while onPage starts again for each one.
        for (int onPage = 0; onPage < kHTMLAlbumPictures && next < files.size(); ++onPage)
        {
            facts[next] = ProcessPicture(run, f, next, pageWindow);
            // Counted from 0, as the photo pages expect for their link back.
            pageOf[next] = page - 1;
            lastLoaded = facts[next].has_value();
            // A picture that does not load leaves this message and no entry, and the loop goes on
            // with the next one.
            if (!lastLoaded)
                error.Format(u"Failed to load: %s", files[next].Path);
            ++next;
            // Tested after each picture, so the one in work is finished. The current index page
            // still gets its ending, and the photo pages of what was done are written as well.
            if (context.CancelRequested)
            {
                cancelled = true;
                break;
            }
        }
        Markup(f, "</ul>\n\n");
        WriteHTMLGalleryPaging(f, page - 1, run.pageCount);
    }
    // Written only now, because a page can link forward only once it is known which later picture
    // loaded.
    WritePhotoPages(run, facts, pageOf);
    context.Idle = true;
    // The index pages are closed by now, since each stream ends with its pass of the loop. The
    // first one is opened after a cancel too, but not when there is no page window.
    if (pageWindow)
        ShellExecuteW(pageWindow, u"open", Join(run.dir, NString(Utf8ToUtf16(PageName(base, 1)).c_str())),
                      nullptr, nullptr, SW_SHOWNORMAL);
    if (cancelled)
    {
        error = u"Cancelled";
        return false;
    }
    if (lastLoaded)
        error.Empty();
    return lastLoaded;
}
