#pragma once
// A saved look of one drawing-object type, and the style file "EditObjectStyles.ini" in the user's
// folder that keeps any number of them per type (a default copy lies beside the program).
#include "base/AppSettings.h"
#include "base/NString.h"
#include "editor/EditObject.h"

#include <memory>
#include <vector>

struct ObjectStyle
{
    ObjectStyle();

    int32_t Alpha = 255;
    bool Shadow = false;
    uint32_t ShadowColor = 0;
    uint32_t Type = kObjectNone;
    PencilObjectData Pencil;
    BezierObjectData LineBezier;
    RectangleObjectData Rectangle;
    EllipseObjectData Ellipse;
    BitmapObjectData Bitmap;
    BezierObjectData ArrowBezier;
    PolyLineObjectData PolyLine;
    NString PolyLineGraphicFile;
    HintObjectData Hint;
    TextObjectData Text;
    CalloutObjectData Callout;
    NString CalloutGraphicFile;
};
using ObjectStyleList = std::vector<std::unique_ptr<ObjectStyle>>;

// The style file's section of the type ("Rectangle", "Text", ...); null for types without styles.
const WCHAR* StyleSectionOfType(uint32_t type);
// The tool that edits the type's objects, 0 for types without styles.
uint32_t StyleToolOfType(uint32_t type);

// The user's style file, its folders made; false when the path cannot be had. When the file does
// not exist yet, the default beside the program is copied to it (an existing file is never
// overwritten); missingDefault tells when neither exists.
bool PrepareStyleFile(WCHAR* path, int count, bool* missingDefault);

// The saved styles of the type, in file order. A style file holds at most kMaxStyles per type:
// a count beyond that is taken as kMaxStyles.
constexpr int kMaxStyles = 1000;
void LoadStylesOfType(const WCHAR* path, uint32_t type, ObjectStyleList& styles);
// Writes styles 1 .. n - 1 (style 0 is the current object's own look and never saved) and their
// count into the sections of their types; with no saved style left, a count of 0 in the section
// of the first style's type.
void SaveStyleList(const WCHAR* path, const ObjectStyleList& styles);

// The object's look as a style; the node and callout picture names are the editor's.
std::unique_ptr<ObjectStyle> StyleOfObject(const EditObject& object, const NString& nodePicture,
                                           const NString& calloutPicture);
// The style into the tool settings of its type (and the editor's picture names); false for a type
// without settings.
bool ApplyStyleToSettings(const ObjectStyle& style, AppSettingsRecord& settings, NString& nodePicture,
                          NString& calloutPicture);
