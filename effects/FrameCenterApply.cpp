// Applying a frame-centre template: the picture becomes a white canvas of the template's size that
// carries the photo as a movable picture object with the template's frame, texts and decorations,
// or, for a shape, is masked in place.
#include "effects/CFrameCenter.h"

#include "base/AppServices.h"
#include "base/NLanguage.h"
#include "editor/EditObject.h"
#include "editor/NUndoHistory.h"
#include "editor/TvqDocument.h"
#include "effects/FrameCenterHost.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "platform/kernel/WinNls.h"
#include "ui/NSkin.h"

#include <algorithm>
#include <cstring>

namespace
{
// The tags are six plain bytes with no terminating zero, so they must not be passed to string
// functions.
constexpr char kApplyPhotoTag[6] = {'P', 'H', 'O', 'T', 'O', '1'};
constexpr char kApplySlotTag[6] = {'T', 'V', 'Q', 'C', 'L', 'G'};

// When there is no application object, or the language lookup gives an empty text, the key itself
// comes back, so a greeting or question still has words to show.
NString ApplyMessageText(const WCHAR* key)
{
    NAppServices* app = NGetApp();
    NString text = app ? app->GetLanguage().GetText(u"Messages", key, true) : NString();
    return text.IsEmpty() ? NString(key) : text;
}

// The placeholders of card texts and the greeting that replaces each.
struct ApplyPlaceholder
{
    // Compared with an object's whole text, ignoring case: "#LOVE#" matches "#love#", while "With
    // #love#" matches nothing and stays as it is.
    const WCHAR* text;
    const WCHAR* key;
};
constexpr ApplyPlaceholder kApplyPlaceholders[] = {
    {u"#text#", u"GreetingCardText"},
    {u"#love#", u"GreetingCardTextLove"},
    {u"#freedom#", u"GreetingCardTextFreedom"},
    {u"#happynewyear#", u"GreetingCardTextHappyNewYear"},
    {u"#getwell#", u"GreetingCardTextGetWell"},
    {u"#happybirthday#", u"GreetingCardTextHappyBirthday"},
    {u"#wanted#", u"GreetingCardTextWanted"},
    {u"#wedding#", u"GreetingCardTextWedding"},
    {u"#engagement#", u"GreetingCardTextEngagement"},
    {u"#order#", u"GreetingCardTextOrder"},
};

// A Bitmap object added and made current, with the tag (none when null); its id, 0 when it failed.
uint32_t ApplyAddBitmapObject(EditObjectList& objects, const RECT& rect, float rotation, const char* tag,
                         const BitmapObjectData& data)
{
    EditObject header;
    // The id is taken from the list's counter before the add, and the lookup after the add and the
    // callers' later moves all rely on it.
    header.Id = static_cast<uint32_t>(objects.Counter);
    header.Rect = rect;
    header.Alpha = 255;
    header.Rotation = rotation;
    if (!objects.AddBitmap(header, &data))
        return 0;
    // The tag is written to the list's own object, found again by id. The copy reads as many bytes
    // as the Tag field holds, so a tag array must be at least that long.
    EditObject* added = objects.GetObject(header.Id);
    if (added && tag)
        std::memcpy(added->Tag, tag, sizeof added->Tag);
    return header.Id;
}

uint32_t ApplyAddPicture(EditObjectList& objects, const NImage& picture, const RECT& rect, float rotation,
                    const char* tag)
{
    BitmapObjectData data;
    data.Picture.CopyFrom(picture);
    return ApplyAddBitmapObject(objects, rect, rotation, tag, data);
}

// The corners of a perspective photo: the first four points relative to the placement's corner,
// the placement then the box of the four, and the corners relative to the box.
void ApplySetCorners(BitmapObjectData& data, RECT& place, const std::vector<ObjectPoint>& points)
{
    int16_t c[8];
    for (int i = 0; i < 4; ++i)
    {
        c[2 * i] = static_cast<int16_t>(points[size_t(i)].x - place.left);
        c[2 * i + 1] = static_cast<int16_t>(points[size_t(i)].y - place.top);
    }
    int16_t minX = c[0], maxX = c[0], minY = c[1], maxY = c[1];
    for (int i = 1; i < 4; ++i)
    {
        minX = std::min(minX, c[2 * i]), maxX = std::max(maxX, c[2 * i]);
        minY = std::min(minY, c[2 * i + 1]), maxY = std::max(maxY, c[2 * i + 1]);
    }
    // The whole box is built before it is assigned, so the right and bottom edges still count from
    // the old left and top.
    place = RECT{place.left + minX, place.top + minY, place.left + maxX, place.top + maxY};
    for (int i = 0; i < 4; ++i)
    {
        data.Corners[2 * i] = static_cast<int16_t>(c[2 * i] - minX);
        data.Corners[2 * i + 1] = static_cast<int16_t>(c[2 * i + 1] - minY);
    }
    data.nWarpMode = 1;
}
} // namespace

void CFrameCenter::ApplyFrame(const WCHAR* path)
{
    FrameCenterHost& host = *CurrentFrameCenterHost();
    NImage& shown = host.ShownFile()->image;
    EditObjectList& objects = host.Objects();
    NImage frame;
    // A frame that does not load leaves the restored photo as the picture, with no objects on it.
    if (LoadImageFile(&frame, path, false, true, nullptr, 0) != 0 || !frame.valid)
        return;
    RECT window = FrameWindow(frame);
    NImage framed;
    // A frame without alpha takes its magenta pixels as the window, as its thumbnail does.
    if (frame.bitCount != 32)
    {
        framed.Create(frame.width, frame.height, 32, 0);
        // The copy is brought to 24 bits so that the loop can step three bytes per source pixel
        // whatever depth the file had, while the frame itself stays unchanged.
        NImage solid;
        solid.CopyFrom(frame);
        if (solid.bitCount != 24)
            solid.ConvertBitDepth(24, 1);
        for (int y = 0; y < frame.height; ++y)
        {
            const BYTE* s = solid.Row(y);
            BYTE* t = framed.Row(y);
            for (int x = 0; x < frame.width; ++x, s += 3, t += 4)
            {
                t[0] = s[0], t[1] = s[1], t[2] = s[2];
                // Only exact magenta becomes transparent; a pixel of 254, 0, 255 stays opaque.
                t[3] = (s[0] == 255 && s[1] == 0 && s[2] == 255) ? 0 : 255;
            }
        }
    }
    else
        framed.CopyFrom(frame);
    // Premultiplying also clears the colour of the window: magenta with alpha 0 becomes 0, 0, 0.
    framed.PremultiplyAlpha();
    ApplyAddPicture(objects, framed, RECT{0, 0, frame.width, frame.height}, 0, nullptr);
    uint32_t photoId = 0;
    // With an empty window the frame goes on the canvas alone, and photoId stays 0, so no object
    // is selected at the end.
    if (window.right > window.left && window.bottom > window.top)
    {
        // The photo covers the window; its one pixel more lies under the frame, unseen.
        const RECT inclusive{window.left, window.top, window.right, window.bottom};
        const RECT place = PlacePhoto(inclusive, shown.width, shown.height);
        // The photo is added after the frame and then moved one step down to lie beneath it. The
        // move acts on the current object, so it has to follow the add directly.
        photoId = ApplyAddPicture(objects, shown, place, 0, kApplyPhotoTag);
        if (photoId)
            objects.MoveCurrentObjectDown();
    }
    // This comes after the photo was copied into its object, because the shown picture now gives
    // up its pixels and becomes the blank canvas.
    shown.Create(frame.width, frame.height, 24, RGB(255, 255, 255));
    if (photoId)
        host.SwitchEditObject(photoId, true);
}

// The order of the steps matters. Pictures are locked before the photo and slots are added, so
// those stay unlocked, and the mark is taken from the end of the list while it still holds just
// the template's objects. The mark is also removed before the Rectangles are collected, so a
// Rectangle used as the mark does not become a slot as well.
void CFrameCenter::ApplyDocument(const WCHAR* path)
{
    FrameCenterHost& host = *CurrentFrameCenterHost();
    NImage& shown = host.ShownFile()->image;
    EditObjectList& objects = host.Objects();
    NImage canvas;
    uint64_t position = 0;
    uint32_t width = 0, height = 0;
    if (ReadTvqDocument(objects, canvas, path, &position, &width, &height, 0, nullptr, nullptr) != 0 ||
        !canvas.valid)
    {
        // Objects read before the failure are dropped. The photo is untouched, since the
        // document's picture went into a separate canvas.
        objects.Clear();
        return;
    }
    // 1. The placeholder texts; "#bw#" hides its text and turns the photo black and white.
    bool blackAndWhite = false;
    for (size_t i = 0; i < objects.Count(); ++i)
    {
        EditObject* o = objects.At(i);
        auto* text = o->Type == kObjectText ? o->PayloadAs<TextObjectData>() : nullptr;
        if (!text || text->Text.empty())
            continue;
        if (lstrcmpiW(text->Text.c_str(), u"#bw#") == 0)
        {
            o->Hidden = 1;
            blackAndWhite = true;
            continue;
        }
        for (const ApplyPlaceholder& p : kApplyPlaceholders)
            if (lstrcmpiW(text->Text.c_str(), p.text) == 0)
            {
                const NString greeting = ApplyMessageText(p.key);
                objects.SetObjectText(o->Id, greeting);
                break;
            }
    }
    // 2. The template's pictures are decorations: the editor passes over them.
    for (size_t i = 0; i < objects.Count(); ++i)
        if (EditObject* o = objects.At(i); o->Type == kObjectBitmap)
            o->Locked = 1, o->Shadow = 0;
    // 3. The last object marks the photo's place.
    uint32_t photoId = 0;
    if (objects.Count() > 0)
    {
        EditObject* mark = objects.At(objects.Count() - 1);
        // Place, rotation and points are copied out because the mark is removed before they are
        // used.
        RECT place = mark->Rect;
        const float rotation = mark->Rotation;
        std::vector<ObjectPoint> points;
        if (mark->Type == kObjectPolyLine)
            if (auto* line = mark->PayloadAs<PolyLineObjectData>())
                points = line->Points;
        objects.RemoveObject(mark->Id);
        // 4. The photo in that place, lowest of all.
        const RECT inclusive{place.left, place.top, place.right, place.bottom};
        place = PlacePhoto(inclusive, shown.width, shown.height);
        BitmapObjectData data;
        // The photo's pixels are copied in colour; black and white is a setting of the object, at
        // -100.
        data.nSaturation = static_cast<int8_t>(blackAndWhite ? -100 : 0);
        data.Picture.CopyFrom(shown);
        if (points.size() >= 4)
            ApplySetCorners(data, place, points);
        photoId = ApplyAddBitmapObject(objects, place, rotation, kApplyPhotoTag, data);
        if (photoId)
            objects.MoveCurrentToBottom(photoId);
    }
    // 5. The collage's further slots: a picture the user exchanges at each Rectangle's place.
    NImage slot;
    NSkin* skin = LoadedSkin();
    // Without the slot picture the Rectangles stay in the document as ordinary objects.
    if (skin && skin->LoadSkinImage(slot, u"ExchangeCollagePhoto", false) && slot.valid)
    {
        slot.PremultiplyAlpha();
        // Ids and places are gathered first, because adding and removing objects while walking the
        // list by index would shift it.
        std::vector<uint32_t> rectangles;
        std::vector<std::pair<RECT, float>> places;
        for (size_t i = 0; i < objects.Count(); ++i)
            if (EditObject* o = objects.At(i); o->Type == kObjectRectangle)
            {
                rectangles.push_back(o->Id);
                places.emplace_back(o->Rect, o->Rotation);
            }
        // Each slot goes beneath everything placed so far, the photo included: slots A and B end
        // up, from the bottom, as B, A, photo.
        for (const auto& [rect, rotation] : places)
            if (const uint32_t id = ApplyAddPicture(objects, slot, rect, rotation, kApplySlotTag))
                objects.MoveCurrentToBottom(id);
        for (uint32_t id : rectangles)
            objects.RemoveObject(id);
    }
    // 6. The canvas of the document's size.
    shown.Create(canvas.width, canvas.height, 24, RGB(255, 255, 255));
    // Adding a slot makes it the current object, so the photo is selected only now.
    if (photoId)
        host.SwitchEditObject(photoId, false);
}

void CFrameCenter::FitZoomToWorkArea()
{
    FrameCenterHost& host = *CurrentFrameCenterHost();
    const NImage& shown = host.ShownFile()->image;
    // Guards the divisions below; the zoom then keeps its old value.
    if (shown.width <= 0 || shown.height <= 0)
        return;
    const RECT m = host.Margins();
    const float w = float(GetSystemMetrics(SM_CXFULLSCREEN) - m.right - m.left - 10) / float(shown.width);
    const float h = float(GetSystemMetrics(SM_CYFULLSCREEN) - GetSystemMetrics(SM_CYMENU) - m.top - m.bottom - 10) /
                    float(shown.height);
    // The smaller ratio lets both sides fit. With 1710 by 1000 pixels left, a picture of 3420 by
    // 2500 gives 0.5 and 0.4, so the zoom is 0.4. There is no cap at 1, so small pictures are
    // enlarged.
    host.Zoom() = std::min(w, h);
}

bool CFrameCenter::ApplyTemplate(int index)
{
    FrameCenterHost* host = CurrentFrameCenterHost();
    // ApplyFrame, ApplyDocument and FitZoomToWorkArea use the host and its shown file without
    // checking, so they depend on this test.
    if (index < 0 || static_cast<size_t>(index) >= templates.size() || !host || !host->ShownFile())
        return false;
    // An edited result is not thrown away unasked.
    if (host->History().CanUndo() && !host->AskYesNo(ApplyMessageText(u"GreetingCardNotFinished")))
        return false;
    host->ShowFadeOutOverlay();
    host->History().Clear();
    host->Selection() = RECT{};
    NImage& shown = host->ShownFile()->image;
    // An earlier template may have turned the shown picture into a white canvas, so the next one
    // starts again from the kept photo.
    if (open && kept.valid)
        shown.CopyFrom(kept);
    keptZoomed.Destroy();
    host->DropDisplayCopy();
    // The list must be empty here: ApplyFrame adds to whatever it holds, and ApplyDocument treats
    // its contents as the template's.
    host->Objects().Clear();
    const WCHAR* path = templates[static_cast<size_t>(index)].Path;
    switch (category)
    {
    case kCategoryFrame: ApplyFrame(path); break;
    case kCategoryCard:
    case kCategoryCollage:
    case kCategoryTransform3D: ApplyDocument(path); break;
    case kCategoryShape:
        UpdateShapePreview(true, false);
        host->SelectNoTool();
        break;
    default: break;
    }
    // Recorded after the template is in place, so that undo goes back to the finished template and
    // no further.
    host->History().AddFirstStep(shown, &host->Objects());
    // The picture may have taken the template's size, so the zoom is worked out only now.
    FitZoomToWorkArea();
    if (parent)
    {
        // UpdateWindow paints at once instead of waiting for the message loop.
        InvalidateRect(parent, nullptr, TRUE);
        UpdateWindow(parent);
    }
    host->UpdatePanState();
    if (parent)
        SetFocus(parent);
    return true;
}
