/*
 * Carries the look of one drawing object between its payload and the flat, per-type fields of
 * AppSettingsRecord. Both directions switch on the object's Type, so a field reaches only the
 * settings group of that type. StoreObjectInSettings reads header and payload into the record;
 * ApplySettingsToPayload writes them back, header first through Header. Line, arrow and polyline
 * objects share the two Bezier helpers. Callout and node pictures have no place in the record as
 * used here: they come in by name and are read from disk by LoadProgramPicture, which gets its
 * path from ProgramPicturePath.
 */
#include "editor/objects/ObjectToolSettings.h"

#include "base/AppServices.h"
#include "imagefile/ImageFileFactory.h"

#include <cstring>

namespace toolsettings
{
// Counted with the terminating zero: a path of 259 units passes the check in ProgramPicturePath,
// one of 260 does not.
constexpr int kPathUnits = 260;

// Only exactly 1 means on. A setting of 2 or -1 becomes 0, so a flag written to an object is 0 or
// 1 whatever the record holds.
BYTE Flag(int setting) { return setting == 1 ? 1 : 0; }

// A template because BezierObjectData and PolyLineObjectData are handled alike through the same
// six member names. The references let each caller name the fields of its own settings group.
// Colours go from unsigned to int with their bits unchanged, so one with the top bit set is a
// negative setting until ApplyBezier casts it back.
template <typename Bezier>
void StoreBezier(const Bezier& d, int& weight, int& style, int& colorStyle, int& fill, int& gradient, int& outline)
{
    weight = d.LineWeight;
    style = d.LineStyle;
    colorStyle = d.ColorStyle;
    fill = static_cast<int>(d.clrFill);
    gradient = static_cast<int>(d.clrFillGradient);
    outline = static_cast<int>(d.clrOutline);
}

// The counterpart of StoreBezier; keep the two in step when a field is added. Weight and styles
// are narrowed to 16 bits, so a setting must fit that range to arrive unchanged: 70000 would
// become 4464.
template <typename Bezier>
void ApplyBezier(Bezier& d, int weight, int style, int colorStyle, int fill, int gradient, int outline)
{
    d.LineWeight = static_cast<int16_t>(weight);
    d.LineStyle = static_cast<int16_t>(style);
    d.ColorStyle = static_cast<int16_t>(colorStyle);
    d.clrFill = static_cast<uint32_t>(fill);
    d.clrFillGradient = static_cast<uint32_t>(gradient);
    d.clrOutline = static_cast<uint32_t>(outline);
}

// The part common to the object types that take settings. Position and rotation are left alone.
// The shadow colour goes back to 0 because no setting carries it, and alpha keeps just its low
// byte, so the setting has to lie in 0 to 255.
void Header(EditObject& o, int alpha, int shadow)
{
    o.Shadow = Flag(shadow);
    o.ShadowColor = 0;
    o.Alpha = static_cast<BYTE>(alpha);
}

// The mirror of EditObjectsCalloutDirection: 1 mirrored, 2 flipped, 3 both.
void Orient(NImage& picture, int direction)
{
    // Each bit is tested on its own, so 0 leaves the picture as loaded and bits above the lowest
    // two have no effect.
    if (direction & 1)
        picture.MirrorHorizontal();
    if (direction & 2)
        picture.FlipVertical();
}
} // namespace toolsettings

using namespace toolsettings;

// With an empty name the result is the folder itself, without a closing slash; callers that want a
// file must test the name themselves. For the folder "Nodes" and the name "..\x\dot.png" the
// result ends in "/Nodes/dot.png".
NString ProgramPicturePath(const WCHAR* folder, const NString& name)
{
    NAppServices* app = NGetApp();
    // Without an application object the folder is derived from the module's own path.
    NString path = app ? app->GetProgramFolder() : ProgramFolderFromModulePath();
    if (path.IsEmpty())
        return NString();
    // The last character can be read because an empty path has returned above. Either kind of
    // slash counts as a separator, so none is doubled.
    if (path[path.GetLength() - 1] != u'/' && path[path.GetLength() - 1] != u'\\')
        path += u'/';
    path += folder;
    if (!name.IsEmpty())
    {
        // Only the file-name part: a style file's "..\" or absolute path never leaves the folder.
        const std::u16string full(reinterpret_cast<const char16_t*>(static_cast<const WCHAR*>(name)));
        // Both separators are searched for, since a name may mix them: "a\b/c.png" is cut after
        // the last one and gives "c.png". A name without a separator is used whole.
        const size_t slash = full.find_last_of(u"/\\");
        const std::u16string file = slash == std::u16string::npos ? full : full.substr(slash + 1);
        // A name ending in a slash leaves nothing, and the two dot names would mean the folder
        // itself or its parent. None of them is a file, so the answer is the empty path.
        if (file.empty() || file == u"." || file == u"..")
            return NString();
        path += u'/';
        path += reinterpret_cast<const WCHAR*>(file.c_str());
    }
    // A path that is too long is refused as a whole and not shortened, because a cut path could
    // name another file.
    return path.GetLength() < kPathUnits ? path : NString();
}

// The old picture is dropped before anything is tried, so after a failure the caller holds an
// empty picture and not the previous one.
bool LoadProgramPicture(const WCHAR* folder, const NString& name, NImage& picture)
{
    picture.Destroy();
    const NString path = ProgramPicturePath(folder, name);
    // The tests run from left to right, and the loader is reached only with a path and a name. The
    // name needs its own test because an empty one yields the folder's path, which is not empty.
    // The picture must also report itself valid, besides the loader's return code.
    if (path.IsEmpty() || name.IsEmpty() ||
        LoadImageFile(&picture, path, false, true, nullptr, kFileTypeUnknown) != kImageFileNoError || !picture.valid)
    {
        picture.Destroy();
        return false;
    }
    // Done once, straight after a fresh load. A second pass over the same pixels would multiply
    // the colours by alpha again and darken them.
    picture.PremultiplyAlpha();
    return true;
}

// Without a matching payload the group stays wholly as it was, alpha and shadow included, because
// the header fields are copied inside the same check. Text, points, pictures and rotation are not
// stored, and a type without a case changes nothing.
void StoreObjectInSettings(const EditObject& o, AppSettingsRecord& s)
{
    switch (o.Type)
    {
    case kObjectText:
        if (const auto* d = o.PayloadAs<TextObjectData>())
        {
            s.EditObjectsTextAlpha = o.Alpha;
            s.EditObjectsTextShadow = o.Shadow;
            s.EditObjectsTextSize = d->nFontSize;
            s.EditObjectsTextHLogFont = d->hLogFont;
            s.EditObjectsTextAlignment = d->nAlignment;
            s.EditObjectsTextAlignmentV = d->nAlignmentV;
            s.EditObjectsTextColor = static_cast<int>(d->clrText);
            s.EditObjectsTextColorGradient = static_cast<int>(d->clrTextGradient);
            // Flags are stored as the object has them; Flag brings them to 0 or 1 on the way back.
            s.EditObjectsTextGradientFill = d->bGradientFill;
            s.EditObjectsTextEffect = d->nTextEffect;
            s.EditObjectsTextOutline1Color = static_cast<int>(d->clrOutline1);
            s.EditObjectsTextOutline2Color = static_cast<int>(d->clrOutline2);
            s.EditObjectsTextOutline1Weight = d->nSizeOutline1;
            s.EditObjectsTextOutline2Weight = d->nSizeOutline2;
            s.EditObjectsTextReflectionEffect = d->bReflectionEffect;
        }
        break;
    case kObjectRectangle:
        if (const auto* d = o.PayloadAs<RectangleObjectData>())
        {
            s.EditObjectsRectangleAlpha = o.Alpha;
            s.EditObjectsRectangleShadow = o.Shadow;
            s.EditObjectsRectangleBorderColor = static_cast<int>(d->clrBorder);
            s.EditObjectsRectangleFill = d->bFill;
            s.EditObjectsRectangleFillColor = static_cast<int>(d->clrFill);
            s.EditObjectsRectangleLineWeight = d->nBorderWeight;
            s.EditObjectsRectangleLineStyle = d->nBorderStyle;
            s.EditObjectsRectangleCorner = d->nCorner;
        }
        break;
    case kObjectEllipse:
        if (const auto* d = o.PayloadAs<EllipseObjectData>())
        {
            s.EditObjectsEllipseAlpha = o.Alpha;
            s.EditObjectsEllipseShadow = o.Shadow;
            s.EditObjectsEllipseBorderColor = static_cast<int>(d->clrBorder);
            s.EditObjectsEllipseFill = d->bFill;
            s.EditObjectsEllipseFillColor = static_cast<int>(d->clrFill);
            s.EditObjectsEllipseLineWeight = d->nBorderWeight;
            s.EditObjectsEllipseLineStyle = d->nBorderStyle;
        }
        break;
    case kObjectLineBezier:
        if (const auto* d = o.PayloadAs<BezierObjectData>())
        {
            s.EditObjectsLineBezierAlpha = o.Alpha;
            s.EditObjectsLineBezierShadow = o.Shadow;
            StoreBezier(*d, s.EditObjectsLineBezierLineWeight, s.EditObjectsLineBezierLineStyle,
                        s.EditObjectsLineBezierColorStyle, s.EditObjectsLineBezierColorFill,
                        s.EditObjectsLineBezierColorGradient, s.EditObjectsLineBezierColorOutline);
        }
        break;
    // The same payload type as the plain line, but a settings group of its own, so that drawing an
    // arrow does not change the look of the next line.
    case kObjectArrowBezier:
        if (const auto* d = o.PayloadAs<BezierObjectData>())
        {
            s.EditObjectsArrowBezierAlpha = o.Alpha;
            s.EditObjectsArrowBezierShadow = o.Shadow;
            StoreBezier(*d, s.EditObjectsArrowBezierLineWeight, s.EditObjectsArrowBezierLineStyle,
                        s.EditObjectsArrowBezierColorStyle, s.EditObjectsArrowBezierColorFill,
                        s.EditObjectsArrowBezierColorGradient, s.EditObjectsArrowBezierColorOutline);
            // Stored for arrows only. The plain line has no such setting and gets 0 in
            // ApplySettingsToPayload.
            s.EditObjectsArrowBezierArrowStyle = d->ArrowStyle;
        }
        break;
    case kObjectPolyLine:
        if (const auto* d = o.PayloadAs<PolyLineObjectData>())
        {
            s.EditObjectsPolyLineAlpha = o.Alpha;
            s.EditObjectsPolyLineShadow = o.Shadow;
            StoreBezier(*d, s.EditObjectsPolyLineLineWeight, s.EditObjectsPolyLineLineStyle,
                        s.EditObjectsPolyLineColorStyle, s.EditObjectsPolyLineColorFill,
                        s.EditObjectsPolyLineColorGradient, s.EditObjectsPolyLineColorOutline);
        }
        break;
    case kObjectPencil:
        if (const auto* d = o.PayloadAs<PencilObjectData>())
        {
            s.EditObjectsPencilAlpha = o.Alpha;
            s.EditObjectsPencilShadow = o.Shadow;
            s.EditObjectsPencilColor = static_cast<int>(d->clrBorder);
            s.EditObjectsPencilWeight = d->LineWeight;
            s.EditObjectsPencilStyle = d->LineStyle;
        }
        break;
    // Bitmaps are copied in this direction only: ApplySettingsToPayload has no case for them.
    case kObjectBitmap:
        if (const auto* d = o.PayloadAs<BitmapObjectData>())
        {
            s.EditObjectsBitmapAlpha = o.Alpha;
            s.EditObjectsBitmapShadow = o.Shadow;
            s.EditObjectsBitmapSaturation = d->nSaturation;
            s.EditObjectsBitmapContrast = d->nContrast;
            s.EditObjectsBitmapBrightness = d->nBrightness;
        }
        break;
    case kObjectHint:
        if (const auto* d = o.PayloadAs<HintObjectData>())
        {
            s.EditObjectsHintAlpha = o.Alpha;
            s.EditObjectsHintShadow = o.Shadow;
            s.EditObjectsHintColor = static_cast<int>(d->clrText);
            s.EditObjectsHintSize = d->nSize;
            s.EditObjectsHintHLogFont = d->hLogFont;
            s.EditObjectsHintAlignment = d->nAlignment;
            s.EditObjectsHintBorderColor = static_cast<int>(d->clrBorder);
            s.EditObjectsHintFill = d->bFill;
            s.EditObjectsHintFillColor = static_cast<int>(d->clrFill);
            s.EditObjectsHintLineWeight = d->nLineWeight;
            s.EditObjectsHintLineStyle = d->nLineStyle;
            s.EditObjectsHintCorner = d->nCorner;
        }
        break;
    case kObjectCallout:
        if (const auto* d = o.PayloadAs<CalloutObjectData>())
        {
            s.EditObjectsCalloutAlpha = o.Alpha;
            s.EditObjectsCalloutShadow = o.Shadow;
            s.EditObjectsCalloutColor = static_cast<int>(d->clrText);
            s.EditObjectsCalloutSize = d->nSize;
            s.EditObjectsCalloutHLogFont = d->hLogFont;
            s.EditObjectsCalloutAlignment = d->nAlignment;
            // Only the number is kept, not the turned picture; applying the settings loads the
            // picture again and turns it by this number.
            s.EditObjectsCalloutDirection = d->nDirection;
        }
        break;
    default:
        break;
    }
}

// The payload must be of the kind that Type names, since the cases use the typed pointer directly.
// The two names matter for one type each: calloutPicture for callouts, nodePicture for polylines.
void ApplySettingsToPayload(const AppSettingsRecord& s, EditObject& o, const NString& calloutPicture,
                            const NString& nodePicture)
{
    // Leaves before Header runs, so an object without a payload keeps its alpha and shadow too.
    if (!o.Payload)
        return;
    switch (o.Type)
    {
    case kObjectText:
    {
        auto* d = o.PayloadAs<TextObjectData>();
        Header(o, s.EditObjectsTextAlpha, s.EditObjectsTextShadow);
        d->nFontSize = s.EditObjectsTextSize;
        d->hLogFont = s.EditObjectsTextHLogFont;
        d->nAlignment = static_cast<BYTE>(s.EditObjectsTextAlignment);
        d->nAlignmentV = static_cast<BYTE>(s.EditObjectsTextAlignmentV);
        d->clrText = static_cast<uint32_t>(s.EditObjectsTextColor);
        d->clrTextGradient = static_cast<uint32_t>(s.EditObjectsTextColorGradient);
        d->bGradientFill = Flag(s.EditObjectsTextGradientFill);
        d->nTextEffect = static_cast<BYTE>(s.EditObjectsTextEffect);
        d->clrOutline1 = static_cast<uint32_t>(s.EditObjectsTextOutline1Color);
        d->clrOutline2 = static_cast<uint32_t>(s.EditObjectsTextOutline2Color);
        d->nSizeOutline1 = static_cast<BYTE>(s.EditObjectsTextOutline1Weight);
        d->nSizeOutline2 = static_cast<BYTE>(s.EditObjectsTextOutline2Weight);
        d->bReflectionEffect = Flag(s.EditObjectsTextReflectionEffect);
        // No setting stands behind these bytes; zeroing them gives the payload a fixed content.
        d->Reserved[0] = d->Reserved[1] = 0;
        break;
    }
    case kObjectRectangle:
    {
        auto* d = o.PayloadAs<RectangleObjectData>();
        Header(o, s.EditObjectsRectangleAlpha, s.EditObjectsRectangleShadow);
        d->clrBorder = static_cast<uint32_t>(s.EditObjectsRectangleBorderColor);
        d->bFill = Flag(s.EditObjectsRectangleFill);
        d->clrFill = static_cast<uint32_t>(s.EditObjectsRectangleFillColor);
        d->nBorderWeight = s.EditObjectsRectangleLineWeight;
        d->nBorderStyle = s.EditObjectsRectangleLineStyle;
        d->nCorner = s.EditObjectsRectangleCorner;
        break;
    }
    case kObjectEllipse:
    {
        auto* d = o.PayloadAs<EllipseObjectData>();
        Header(o, s.EditObjectsEllipseAlpha, s.EditObjectsEllipseShadow);
        d->clrBorder = static_cast<uint32_t>(s.EditObjectsEllipseBorderColor);
        d->bFill = Flag(s.EditObjectsEllipseFill);
        d->clrFill = static_cast<uint32_t>(s.EditObjectsEllipseFillColor);
        d->nBorderWeight = s.EditObjectsEllipseLineWeight;
        d->nBorderStyle = s.EditObjectsEllipseLineStyle;
        break;
    }
    case kObjectLineBezier:
    {
        auto* d = o.PayloadAs<BezierObjectData>();
        Header(o, s.EditObjectsLineBezierAlpha, s.EditObjectsLineBezierShadow);
        ApplyBezier(*d, s.EditObjectsLineBezierLineWeight, s.EditObjectsLineBezierLineStyle,
                    s.EditObjectsLineBezierColorStyle, s.EditObjectsLineBezierColorFill,
                    s.EditObjectsLineBezierColorGradient, s.EditObjectsLineBezierColorOutline);
        // Line and arrow share the payload type, so a value left there from elsewhere would
        // otherwise stay in a plain line.
        d->ArrowStyle = 0;
        break;
    }
    case kObjectArrowBezier:
    {
        auto* d = o.PayloadAs<BezierObjectData>();
        Header(o, s.EditObjectsArrowBezierAlpha, s.EditObjectsArrowBezierShadow);
        ApplyBezier(*d, s.EditObjectsArrowBezierLineWeight, s.EditObjectsArrowBezierLineStyle,
                    s.EditObjectsArrowBezierColorStyle, s.EditObjectsArrowBezierColorFill,
                    s.EditObjectsArrowBezierColorGradient, s.EditObjectsArrowBezierColorOutline);
        d->ArrowStyle = static_cast<int16_t>(s.EditObjectsArrowBezierArrowStyle);
        // The one setting here that changes the object's points. With both control points on End a
        // cubic curve runs straight. The former control points are not kept, so choosing another
        // style later does not bring the bend back.
        if (d->ArrowStyle == 4)
            d->Control1 = d->Control2 = d->End;
        break;
    }
    case kObjectPolyLine:
    {
        auto* d = o.PayloadAs<PolyLineObjectData>();
        Header(o, s.EditObjectsPolyLineAlpha, s.EditObjectsPolyLineShadow);
        ApplyBezier(*d, s.EditObjectsPolyLineLineWeight, s.EditObjectsPolyLineLineStyle,
                    s.EditObjectsPolyLineColorStyle, s.EditObjectsPolyLineColorFill,
                    s.EditObjectsPolyLineColorGradient, s.EditObjectsPolyLineColorOutline);
        d->Reserved16 = 0;
        // Cleared with the reserved fields because no setting carries it: applying a look resets
        // it even if the object had it set.
        d->bHideNodes = 0;
        std::memset(d->ReservedBytes, 0, sizeof(d->ReservedBytes));
        d->Reserved32 = 0;
        // The result is not needed: on an empty name or a failed load the node picture is simply
        // empty.
        LoadProgramPicture(u"Nodes", nodePicture, d->NodePicture);
        break;
    }
    case kObjectPencil:
    {
        auto* d = o.PayloadAs<PencilObjectData>();
        Header(o, s.EditObjectsPencilAlpha, s.EditObjectsPencilShadow);
        d->clrBorder = static_cast<uint32_t>(s.EditObjectsPencilColor);
        d->LineWeight = s.EditObjectsPencilWeight;
        d->LineStyle = s.EditObjectsPencilStyle;
        break;
    }
    case kObjectHint:
    {
        auto* d = o.PayloadAs<HintObjectData>();
        Header(o, s.EditObjectsHintAlpha, s.EditObjectsHintShadow);
        d->clrText = static_cast<uint32_t>(s.EditObjectsHintColor);
        d->nSize = s.EditObjectsHintSize;
        d->hLogFont = s.EditObjectsHintHLogFont;
        d->nAlignment = s.EditObjectsHintAlignment;
        d->clrBorder = static_cast<uint32_t>(s.EditObjectsHintBorderColor);
        d->bFill = Flag(s.EditObjectsHintFill);
        d->clrFill = static_cast<uint32_t>(s.EditObjectsHintFillColor);
        d->nLineWeight = s.EditObjectsHintLineWeight;
        d->nLineStyle = s.EditObjectsHintLineStyle;
        d->nCorner = s.EditObjectsHintCorner;
        break;
    }
    case kObjectCallout:
    {
        auto* d = o.PayloadAs<CalloutObjectData>();
        Header(o, s.EditObjectsCalloutAlpha, s.EditObjectsCalloutShadow);
        d->clrText = static_cast<uint32_t>(s.EditObjectsCalloutColor);
        d->nSize = s.EditObjectsCalloutSize;
        d->hLogFont = s.EditObjectsCalloutHLogFont;
        d->nAlignment = s.EditObjectsCalloutAlignment;
        d->nDirection = s.EditObjectsCalloutDirection;
        // The turn is applied only to a picture just read from disk. Because each call starts from
        // the file, applying direction 1 twice gives the mirrored picture both times and does not
        // mirror it back.
        if (LoadProgramPicture(u"Callouts", calloutPicture, d->Picture))
            Orient(d->Picture, s.EditObjectsCalloutDirection);
        break;
    }
    // Bitmaps and unknown types end here with header and payload untouched.
    default:
        break;
    }
}
