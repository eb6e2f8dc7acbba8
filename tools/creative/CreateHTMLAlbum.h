#pragma once
// The HTML photo album: numbered index pages of 24 thumbnails each, a page (or a pop-up page) per
// picture, the pictures converted or copied and their PNG thumbnails in the album's "images"
// folder. Its look comes from a design in the "HTMLGallery" folder beside the program, of which
// only the style block of two HTML files and the thumbnail box's measures are taken. Every text
// that comes from the settings, a file name or a picture's metadata is written escaped.
#include "base/NString.h"
#include "base/ToolContext.h"
#include "browser/FileEntry.h"
#include "platform/winapi.h"

#include <cstdio>
#include <span>
#include <string>
#include <vector>

class NImageFile;

enum HTMLAlbumFormat
{
    kHTMLAlbumGif = 0,
    kHTMLAlbumJpg = 1,
    kHTMLAlbumPng = 2,
};

enum HTMLAlbumOutputType
{
    kHTMLAlbumPhotoPages = 0,
    kHTMLAlbumPopUps = 1,
    kHTMLAlbumDirectLinks = 2,
};

inline constexpr int kHTMLAlbumPictures = 24; // on one index page

struct HTMLAlbumSettings
{
    NString outputFilename = u"MyPhotos"; // the album's base name, without extension
    NString outputDirectory;
    int outputFormat = kHTMLAlbumJpg;
    int outputType = kHTMLAlbumPhotoPages;
    NString title;
    NString subTitle;
    bool writeFilename = false;
    bool writeImageAttributes = false;
    bool writeFiledate = false;
    bool writeFilesize = false;
    int thumbWidth = 320;
    int thumbHeight = 240;
    bool shrinkImages = true;
    int shrinkWidth = 1280;
    int shrinkHeight = 1024;
    bool writeCaption = false;
    NString design; // chosen on page 2; never stored
};

// The process's record, with the defaults until loaded.
HTMLAlbumSettings& CreateHTMLAlbumSettings();
// From and to the settings key; the design name is left alone.
void LoadHTMLAlbumSettings();
void SaveHTMLAlbumSettings();
// The typed album name without its extension ("Holiday.html" is "Holiday").
NString HTMLAlbumBaseName(const WCHAR* typed);
// Whether the base name names a file directly in the output folder: not empty, no "/", no "..".
bool IsBareHTMLAlbumName(const WCHAR* base);

// "<program folder>/HTMLGallery", where the designs lie.
NString HTMLGalleryFolder();
// The designs found there, as "<folder>/<design>", one per "<design>_preview.jpg", in the order of
// the folder search.
std::vector<NString> FindHTMLAlbumDesigns();
// The style text of a design file: from the first "<style>" through the first "</head>" after it
// (to the end without one); empty without "<style>" or when the file cannot be read.
std::string HTMLDesignStyleText(const WCHAR* path);
// The same of a design file's bytes, CR dropped.
std::string HTMLDesignStyleOf(std::string text);
// The thumbnail box a design's index style gives; false (sizes unchanged) when it measures nothing.
bool MeasureHTMLDesignThumbnail(const std::string& style, int& width, int& height);

// The reduction of the album: a size within the box by the smaller ratio, never enlarged, each side
// at least 1.
void ReduceHTMLAlbumSize(int width, int height, int maxWidth, int maxHeight, int& newWidth, int& newHeight);
// The size of an album picture: reduced when shrinking is on and it is wider than the maximum width
// (a picture no wider stays, however high).
void ShrunkHTMLAlbumSize(const HTMLAlbumSettings& settings, int width, int height, int& newWidth,
                         int& newHeight);

// The names one picture gets in the images folder: its stem (the file name without extension, made
// distinct from every other picture's with " (1)", " (2)" ...), the album picture, and whether the
// source is copied unchanged.
struct HTMLAlbumName
{
    NString stem;
    NString picture;
    bool copied = false;
};
std::vector<HTMLAlbumName> PlanHTMLAlbumNames(const HTMLAlbumSettings& settings,
                                              std::span<const FileEntry> files);
// The first file of the album the job would replace ("<dir>/<base>01.html", a picture, a
// thumbnail, a page); empty when none exists yet.
NString ExistingHTMLAlbumFile(const HTMLAlbumSettings& settings, const WCHAR* base,
                              std::span<const FileEntry> files);

class CCreateHTMLAlbum : public ToolContext
{
public:
    // Set once the user agreed (or the caller asked) that the album's existing files be replaced.
    bool ReplaceExisting = false;
};

// Writes the album of the files into the settings' output folder under the base name. With a page
// window the progress shows over it and the finished album opens in the browser. False with the
// error text when an index page cannot be written, the album's files exist and replacing was not
// agreed, the name is not a bare file name, after a cancel, or when the last picture did not load.
bool WriteHTMLGallery(CCreateHTMLAlbum& context, HWND pageWindow, const WCHAR* albumName,
                      std::span<const FileEntry> files, NString& error);

// The page writers; every line end is written as CR LF.
// The index page's head and the opening of its body.
void WriteHTMLGalleryHead(FILE* stream, const std::string& style);
// The paging links (page index from 0), the footer and the closing tags of an index page.
void WriteHTMLGalleryPaging(FILE* stream, int pageIndex, int pageCount);
// A text as UTF-8, escaped for HTML text and attribute values; nothing for a null stream or text.
void WriteHTMLText(FILE* stream, const WCHAR* text);

// Where captions come from: GetMetadataCaption unless a test puts another reader in. Returns the
// reader set before.
using HTMLAlbumCaptionReader = void (*)(NImageFile* file, NString& caption);
HTMLAlbumCaptionReader SetHTMLAlbumCaptionReader(HTMLAlbumCaptionReader reader);
