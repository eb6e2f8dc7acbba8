#pragma once
// The pieces of thumbnail production that need no list: the fitting of a picture into a cell, the
// scaler that draws a picture at a size, the acceptance rule for a cached thumbnail, and the
// pictures the producers compose (checkerboard, placeholder, folder preview). All run on any
// thread; each image is used by one thread at a time.
#include "image/NImage.h"
#include "platform/winapi.h"

#include <string>

struct FileEntry;

// Where and how large a picture of the size is drawn in a cell: left and top inside the cell (may be
// negative in the modern style), width and height at least 1. The classic style fits the picture
// into the cell less an 8-pixel margin, the modern one covers it.
struct ThumbnailRect
{
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
};
ThumbnailRect ComputeThumbnailRect(int pictureWidth, int pictureHeight, int cellWidth, int cellHeight,
                                   bool modern);
// The thumbnail's size for a picture in the cell (the cell itself for a picture that is not valid).
ThumbnailRect FitThumbnail(const NImage& picture, int cellWidth, int cellHeight, bool modern);

// How Thumbnailer_ScaleImage draws a source of one size into a rectangle of another.
enum class ThumbnailScaleRoad
{
    Stretch,        // GDI stretch of the whole source
    Quality,        // box scaler straight from the source
    ReducedQuality, // stretched to at most 1500 x 1500 first, then the box scaler
    ReducedStretch  // stretched to at most 1500 x 1500 first, then stretched again
};
struct ThumbnailScalePlan
{
    ThumbnailScaleRoad road = ThumbnailScaleRoad::Stretch;
    // The intermediate size of the reduced roads.
    int reducedWidth = 0;
    int reducedHeight = 0;
};
ThumbnailScalePlan PlanThumbnailScale(int sourceWidth, int sourceHeight, int width, int height);
// Draws the image into the rectangle of the device context by the plan; nothing for an image that is
// not valid, and nothing (with a line in the library log) when its buffers cannot be had.
void Thumbnailer_ScaleImage(const NImage& image, HDC dc, int x, int y, int width, int height);

// What AcceptCachedThumbnail decides about a cached thumbnail of imageW x imageH for a cell whose
// fitted size is targetW x targetH, for a file of fileW x fileH; resizing keeps it too.
enum class CachedThumbnailVerdict
{
    Accept,
    Resize,
    Refuse
};
CachedThumbnailVerdict JudgeCachedThumbnail(int imageWidth, int imageHeight, int targetWidth, int targetHeight,
                                            int fileWidth, int fileHeight, bool resizeOnly);

// The colours the producers paint with, from the list's skin colours.
struct ThumbnailColours
{
    COLORREF back = 0xFFFFFF;         // BrowserListViewBackColor
    COLORREF focusedStart = 0xE0E0E0; // BrowserListViewBackColorFocusedStart
    COLORREF focusedBorder = 0x808080;
    COLORREF text = 0;
    COLORREF subFolderBack = 0xF0F0F0;
};

// A 32-bit picture with straight alpha replaced by a 24-bit one: the picture over a checkerboard of
// squares width / 16 pixels wide in the two colours.
bool PutOnCheckerboard(NImage& picture, COLORREF first, COLORREF second);
// The placeholder of a file without a picture: width x height in the back colour, the faint type
// bitmap (135 any file, 142 video, 143 sound) centred, the upper-cased extension over it.
bool DrawPlaceholderThumbnail(NImage& picture, int width, int height, int bitmapResource, const WCHAR* path,
                              HFONT font, const ThumbnailColours& colours);
// The text a placeholder shows: the path's text after its last dot, at most 15 characters, upper-cased;
// "EXT" without a dot.
std::u16string PlaceholderExtension(const WCHAR* path);

// The folder preview's places: picture i (0 top left, 1 top right, 2 bottom left, 3 bottom right) of
// pictureW x pictureH in a cell of W x H with border B.
struct FolderPreviewSlot
{
    int x = 0;
    int y = 0;
    int width = 1;
    int height = 1;
};
FolderPreviewSlot FolderPreviewPlace(int index, int pictureWidth, int pictureHeight, int cellWidth, int cellHeight,
                                     int border);
// Which extensions a folder preview takes (lower case, without the dot).
bool IsFolderPreviewPicture(std::u16string_view extension);
bool IsFolderPreviewVideo(std::u16string_view extension);
// Draws picture into the preview at the slot with its blurred shadow.
void DrawFolderPreviewPicture(NImage& preview, const NImage& picture, const FolderPreviewSlot& slot,
                              COLORREF background);
// The blend of a 32-bit picture over the background colour, keeping 32 bits with opaque alpha.
void FlattenAlphaOver(NImage& picture, COLORREF background);

// The bitmap resources of the placeholders.
inline constexpr int kPlaceholderFileBitmap = 135;
inline constexpr int kPlaceholderVideoBitmap = 142;
inline constexpr int kPlaceholderSoundBitmap = 143;

// What a file's producer gives its cache record: the thumbnail (24 bits) and the record's values.
struct ProducedThumbnail
{
    NImage thumbnail;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 24;
    std::u16string formatName;
    int infoKind = 0;
    std::u16string infoText;
    std::u16string locationText;
};
// Decodes the entry's file in thumbnail mode (or draws its placeholder), fits it to the cell of
// cellWidth x cellHeight and reads its metadata; the entry receives the picture's size and depth,
// its recording date and its rating. False only when the thumbnail cannot be made at all.
bool ProduceFileThumbnail(FileEntry& entry, int cellWidth, int cellHeight, bool modern, HFONT font,
                          const ThumbnailColours& colours, ProducedThumbnail& out);
// The preview of a sub-folder: (W - 2B) x (H - 2B) in the sub-folder colour with the folder's first
// four pictures (then videos) in the four places.
bool DrawFolderPreview(const WCHAR* folderPath, int W, int H, int B, const ThumbnailColours& colours, NImage& preview);
