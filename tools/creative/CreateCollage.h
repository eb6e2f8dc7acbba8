#pragma once
// The collage: all chosen pictures on one A4 page, each framed (by default a Polaroid-like border)
// and shadowed, scattered and tilted ("Photo Pinboard") or in a grid in their order ("Sorted
// Photos"); as a PNG file or as a layered document whose pictures stay movable objects.
#include "base/NString.h"
#include "base/ToolContext.h"
#include "image/NImage.h"
#include "platform/winapi.h"

#include <span>

class EditObjectList;
class NRandom;

enum CollageStyle
{
    kCollagePinboard = 0,
    kCollageSorted = 1,
};

enum CollageOutput
{
    kCollageOutputDocument = 0,
    kCollageOutputPng = 1,
};

inline constexpr int kCollageMinDpi = 40;
inline constexpr int kCollageMaxDpi = 900;
inline constexpr int kCollagePreviewDpi = 72;

struct CollageSettings
{
    int style = kCollagePinboard;
    int orientation = 1; // 0 upright, 1 lying
    COLORREF colorBackground = 0xFFFFFF;
    COLORREF colorShadow = 0;
    int outputType = kCollageOutputDocument;
    int outputDpi = 300;
    NString borderPath; // the frame picture
};

CollageSettings& CreateCollageSettings();
// The frame picture beside the program: "<program folder>/Collage/Border_Polaroid.png".
NString DefaultCollageBorderPath();
void LoadCreateCollageSettings();
void SaveCreateCollageSettings();

class CCreateCollage : public ToolContext
{
public:
    NImage page;        // the page of the PNG output and of the preview
    int resolution = 0; // DPI of the page being composed
};

// What one composition is given: the random numbers (the program's generator, or a seeded one) and,
// for the layered document, the list that receives one picture object per file.
struct CollageRun
{
    NRandom& random;
    bool preview = false;
    EditObjectList* objects = nullptr;
};

// Composes the page into the target; false with "Failed to create imgPage" when the page cannot be
// made, false with the file's name when a picture cannot be loaded (what was placed stays).
bool ComposeCollagePage(CCreateCollage& context, const CollageSettings& settings, NImage& target,
                        std::span<const NString> files, const CollageRun& run, NString& error);
// Replaces the photo by its framed and shadowed version (32 bits); false when the frame picture
// cannot be loaded, the photo then staying as it was.
bool DecorateCollagePhoto(const CollageSettings& settings, NImage& photo, bool preview);

// The grid of the Sorted style for n pictures: rows and columns.
void CollageGrid(int n, bool lying, int& rows, int& columns);
// The side of the Pinboard's box at a resolution for n pictures.
int PinboardBoxSide(int dpi, int n);
// The smallest object id from 1 up that the list does not use.
uint32_t FreeObjectId(const EditObjectList& objects);

// The job: composes the page and writes it to the output path (a new file) as the settings' output
// type asks; true when it was written.
bool CreateCollage(CCreateCollage& context, const CollageSettings& settings, const WCHAR* outputPath,
                   std::span<const NString> files, NRandom& random, NString& error);
