// The object editor's tools, its current object, the tool settings and the modified mark.
#include "editor/objects/tests/ObjectEditorSupport.h"

#include "editor/objects/ObjectToolSettings.h"
#include "ui/DpiHelpers.h"

#include <cstring>
#include <functional>

using namespace objecttest;

namespace
{
// An object of the type whose every mapped field holds a value of its own.
std::unique_ptr<EditObject> Sample(uint32_t type, int seed)
{
    // The seed goes into the alpha and, where the type has them, the font height and a size or
    // line weight: 23 gives alpha 123, lfHeight -23 and weight 23. Alpha is a BYTE, so a seed
    // above 155 would wrap.
    auto o = std::make_unique<EditObject>();
    o->Type = type;
    o->Rect = RECT{10, 10, 60, 50};
    o->Alpha = static_cast<BYTE>(100 + seed);
    o->Shadow = 1;
    o->Rotation = 12.5f;
    LOGFONTW font{};
    font.lfHeight = -seed;
    font.lfWeight = 700;
    font.lfFaceName[0] = u'V';
    switch (type)
    {
    case kObjectText:
    {
        auto d = std::make_unique<TextObjectData>();
        d->Text = u"kept";
        d->nFontSize = seed;
        d->hLogFont = font;
        d->nAlignment = 2;
        d->nAlignmentV = 1;
        d->clrText = 0x010203;
        d->bGradientFill = 1;
        d->clrTextGradient = 0x040506;
        d->nTextEffect = 3;
        d->clrOutline1 = 0x070809;
        d->clrOutline2 = 0x0A0B0C;
        d->nSizeOutline1 = 7;
        d->nSizeOutline2 = 9;
        d->bReflectionEffect = 1;
        o->Payload = std::move(d);
        break;
    }
    case kObjectRectangle:
    {
        auto d = std::make_unique<RectangleObjectData>();
        d->clrBorder = 0x112233;
        d->clrFill = 0x445566;
        d->bFill = 1;
        d->nBorderWeight = seed;
        d->nBorderStyle = 3;
        d->nCorner = 8;
        o->Payload = std::move(d);
        break;
    }
    case kObjectEllipse:
    {
        auto d = std::make_unique<EllipseObjectData>();
        d->clrBorder = 0x778899;
        d->clrFill = 0xAABBCC;
        d->bFill = 1;
        d->nBorderWeight = seed;
        d->nBorderStyle = 2;
        o->Payload = std::move(d);
        break;
    }
    case kObjectLineBezier:
    case kObjectArrowBezier:
    case kObjectPolyLine:
    {
        // A generic lambda, because the polyline and Bezier payloads are separate types that share
        // these field names.
        auto fill = [&](auto& d)
        {
            d.LineWeight = static_cast<int16_t>(seed);
            d.LineStyle = 2;
            d.ColorStyle = 1;
            d.clrFill = 0x102030;
            d.clrFillGradient = 0x405060;
            d.clrOutline = 0x708090;
        };
        if (type == kObjectPolyLine)
        {
            auto d = std::make_unique<PolyLineObjectData>();
            fill(*d);
            d->Points = {{1, 2}, {3, 4}};
            o->Payload = std::move(d);
        }
        else
        {
            auto d = std::make_unique<BezierObjectData>();
            fill(*d);
            // Lines and arrows share one payload type, so the arrow style is what tells the two
            // samples apart.
            d->ArrowStyle = type == kObjectArrowBezier ? 2 : 0;
            o->Payload = std::move(d);
        }
        break;
    }
    case kObjectPencil:
    {
        auto d = std::make_unique<PencilObjectData>();
        d->clrBorder = 0x332211;
        d->LineWeight = seed;
        d->LineStyle = 1;
        d->Points = {{5, 5}, {6, 6}};
        o->Payload = std::move(d);
        break;
    }
    case kObjectBitmap:
    {
        auto d = std::make_unique<BitmapObjectData>();
        d->nSaturation = -20;
        d->nContrast = 15;
        // Too large for a signed byte, so a narrowing on the way into the settings would change
        // the number.
        d->nBrightness = -300;
        o->Payload = std::move(d);
        break;
    }
    case kObjectHint:
    {
        auto d = std::make_unique<HintObjectData>();
        CopyFixedText(d->Text, reinterpret_cast<const WCHAR*>(u"kept"));
        d->clrText = 0x123456;
        d->nSize = seed;
        d->hLogFont = font;
        d->nAlignment = 1;
        d->clrBorder = 0x654321;
        d->bFill = 1;
        d->clrFill = 0x111111;
        d->nLineWeight = 4;
        d->nLineStyle = 2;
        d->nCorner = 6;
        o->Payload = std::move(d);
        break;
    }
    case kObjectCallout:
    {
        auto d = std::make_unique<CalloutObjectData>();
        CopyFixedText(d->Text, reinterpret_cast<const WCHAR*>(u"kept"));
        d->clrText = 0x222222;
        d->nSize = seed;
        d->hLogFont = font;
        d->nAlignment = 2;
        d->nDirection = 0;
        o->Payload = std::move(d);
        break;
    }
    // A type without a case comes back with its header fields but no payload, so PayloadAs must
    // not be used on it.
    default:
        break;
    }
    return o;
}

// An object of the type with zeroed fields, as a new one before the settings go into it.
std::unique_ptr<EditObject> Blank(uint32_t type)
{
    // Starting from a sample gives the object a payload of the right type; the switch then clears
    // fields in it. The seed of 1 differs from the 23 that the round trip uses for its source, so
    // a size left over from here would not match.
    auto o = Sample(type, 1);
    switch (type)
    {
    case kObjectText:
        *o->PayloadAs<TextObjectData>() = TextObjectData{};
        o->PayloadAs<TextObjectData>()->Text = u"kept";
        break;
    case kObjectRectangle:
        *o->PayloadAs<RectangleObjectData>() = RectangleObjectData{};
        break;
    case kObjectEllipse:
        *o->PayloadAs<EllipseObjectData>() = EllipseObjectData{};
        break;
    case kObjectLineBezier:
    case kObjectArrowBezier:
        *o->PayloadAs<BezierObjectData>() = BezierObjectData{};
        break;
    case kObjectPolyLine:
        // The points stay, so that the test can check that applying settings leaves an object's
        // shape alone.
        o->PayloadAs<PolyLineObjectData>()->LineWeight = 0;
        o->PayloadAs<PolyLineObjectData>()->clrFill = 0;
        break;
    case kObjectPencil:
        o->PayloadAs<PencilObjectData>()->LineWeight = 0;
        o->PayloadAs<PencilObjectData>()->clrBorder = 0;
        break;
    case kObjectHint:
        o->PayloadAs<HintObjectData>()->nSize = 0;
        o->PayloadAs<HintObjectData>()->clrBorder = 0;
        break;
    case kObjectCallout:
        o->PayloadAs<CalloutObjectData>()->nSize = 0;
        break;
    default:
        break;
    }
    o->Alpha = 0;
    o->Shadow = 0;
    // Not zero, so that the zero the test expects afterwards can only come from applying the
    // settings.
    o->ShadowColor = 0x999999;
    return o;
}

// Compares every byte, including the characters behind the end of the face name. That works
// because Sample zeroes the whole font before it fills in fields; a font with leftover bytes there
// would count as different.
bool SameFont(const LOGFONTW& a, const LOGFONTW& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ToolSettings, EachTypeGoesIntoItsSettingsAndBackUnchanged)
{
    // This test does not use the fixture, so it has to keep and put back the global settings
    // itself.
    const AppSettingsRecord saved = AppSettings;
    const uint32_t types[] = {kObjectText,   kObjectRectangle, kObjectEllipse, kObjectLineBezier,
                              kObjectArrowBezier, kObjectPolyLine, kObjectPencil, kObjectHint, kObjectCallout};
    for (uint32_t type : types)
    {
        SCOPED_TRACE(type);
        // The path under test: the source's fields go into the settings, and from there into a
        // second object of the same type. What the two have in common afterwards has passed
        // through AppSettings, apart from what Blank leaves in place.
        auto source = Sample(type, 23);
        StoreObjectInSettings(*source, AppSettings);
        auto target = Blank(type);
        ApplySettingsToPayload(AppSettings, *target, NString(), NString());
        EXPECT_EQ(target->Alpha, source->Alpha);
        EXPECT_EQ(target->Shadow, 1);
        // The shadow colour is not carried over but set: the target came with 0x999999 and leaves
        // with 0.
        EXPECT_EQ(target->ShadowColor, 0u);
        // The target had 12.5 from Sample already, so this shows that applying settings does not
        // reset an object's own angle.
        EXPECT_FLOAT_EQ(target->Rotation, 12.5f);
        switch (type)
        {
        case kObjectText:
        {
            const auto &a = *source->PayloadAs<TextObjectData>(), &b = *target->PayloadAs<TextObjectData>();
            EXPECT_EQ(b.Text, u"kept");
            EXPECT_EQ(b.nFontSize, a.nFontSize);
            EXPECT_TRUE(SameFont(a.hLogFont, b.hLogFont));
            EXPECT_EQ(b.nAlignment, a.nAlignment);
            EXPECT_EQ(b.nAlignmentV, a.nAlignmentV);
            EXPECT_EQ(b.clrText, a.clrText);
            EXPECT_EQ(b.bGradientFill, a.bGradientFill);
            EXPECT_EQ(b.clrTextGradient, a.clrTextGradient);
            EXPECT_EQ(b.nTextEffect, a.nTextEffect);
            EXPECT_EQ(b.clrOutline1, a.clrOutline1);
            EXPECT_EQ(b.clrOutline2, a.clrOutline2);
            EXPECT_EQ(b.nSizeOutline1, a.nSizeOutline1);
            EXPECT_EQ(b.nSizeOutline2, a.nSizeOutline2);
            EXPECT_EQ(b.bReflectionEffect, a.bReflectionEffect);
            break;
        }
        case kObjectRectangle:
        {
            const auto &a = *source->PayloadAs<RectangleObjectData>(), &b = *target->PayloadAs<RectangleObjectData>();
            EXPECT_EQ(b.clrBorder, a.clrBorder);
            EXPECT_EQ(b.clrFill, a.clrFill);
            EXPECT_EQ(b.bFill, a.bFill);
            EXPECT_EQ(b.nBorderWeight, a.nBorderWeight);
            EXPECT_EQ(b.nBorderStyle, a.nBorderStyle);
            EXPECT_EQ(b.nCorner, a.nCorner);
            break;
        }
        case kObjectEllipse:
        {
            const auto &a = *source->PayloadAs<EllipseObjectData>(), &b = *target->PayloadAs<EllipseObjectData>();
            EXPECT_EQ(b.clrBorder, a.clrBorder);
            EXPECT_EQ(b.clrFill, a.clrFill);
            EXPECT_EQ(b.bFill, a.bFill);
            EXPECT_EQ(b.nBorderWeight, a.nBorderWeight);
            EXPECT_EQ(b.nBorderStyle, a.nBorderStyle);
            break;
        }
        case kObjectLineBezier:
        case kObjectArrowBezier:
        {
            const auto &a = *source->PayloadAs<BezierObjectData>(), &b = *target->PayloadAs<BezierObjectData>();
            EXPECT_EQ(b.LineWeight, a.LineWeight);
            EXPECT_EQ(b.LineStyle, a.LineStyle);
            EXPECT_EQ(b.ColorStyle, a.ColorStyle);
            EXPECT_EQ(b.ArrowStyle, a.ArrowStyle);
            EXPECT_EQ(b.clrFill, a.clrFill);
            EXPECT_EQ(b.clrFillGradient, a.clrFillGradient);
            EXPECT_EQ(b.clrOutline, a.clrOutline);
            break;
        }
        case kObjectPolyLine:
        {
            const auto &a = *source->PayloadAs<PolyLineObjectData>(), &b = *target->PayloadAs<PolyLineObjectData>();
            EXPECT_EQ(b.LineWeight, a.LineWeight);
            EXPECT_EQ(b.clrFill, a.clrFill);
            EXPECT_EQ(b.clrOutline, a.clrOutline);
            EXPECT_EQ(b.Points.size(), 2u);
            break;
        }
        case kObjectPencil:
        {
            const auto &a = *source->PayloadAs<PencilObjectData>(), &b = *target->PayloadAs<PencilObjectData>();
            EXPECT_EQ(b.clrBorder, a.clrBorder);
            EXPECT_EQ(b.LineWeight, a.LineWeight);
            EXPECT_EQ(b.LineStyle, a.LineStyle);
            EXPECT_EQ(b.Points.size(), 2u);
            break;
        }
        case kObjectHint:
        {
            const auto &a = *source->PayloadAs<HintObjectData>(), &b = *target->PayloadAs<HintObjectData>();
            // Like the text object's words, the hint's text belongs to the object and must survive
            // the settings going in.
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(b.Text)), u"kept");
            EXPECT_EQ(b.clrText, a.clrText);
            EXPECT_EQ(b.nSize, a.nSize);
            EXPECT_TRUE(SameFont(a.hLogFont, b.hLogFont));
            EXPECT_EQ(b.clrBorder, a.clrBorder);
            EXPECT_EQ(b.clrFill, a.clrFill);
            EXPECT_EQ(b.nLineWeight, a.nLineWeight);
            EXPECT_EQ(b.nLineStyle, a.nLineStyle);
            EXPECT_EQ(b.nCorner, a.nCorner);
            break;
        }
        case kObjectCallout:
        {
            const auto &a = *source->PayloadAs<CalloutObjectData>(), &b = *target->PayloadAs<CalloutObjectData>();
            EXPECT_EQ(b.clrText, a.clrText);
            EXPECT_EQ(b.nSize, a.nSize);
            EXPECT_TRUE(SameFont(a.hLogFont, b.hLogFont));
            EXPECT_EQ(b.nAlignment, a.nAlignment);
            break;
        }
        default:
            break;
        }
    }
    // The Bitmap's signed adjustments widen with their sign.
    auto bitmap = Sample(kObjectBitmap, 1);
    // For a bitmap only the way into the settings is checked.
    StoreObjectInSettings(*bitmap, AppSettings);
    EXPECT_EQ(AppSettings.EditObjectsBitmapSaturation, -20);
    EXPECT_EQ(AppSettings.EditObjectsBitmapContrast, 15);
    EXPECT_EQ(AppSettings.EditObjectsBitmapBrightness, -300);
    // Only a setting of 1 makes a flag.
    AppSettings.EditObjectsRectangleShadow = 2;
    AppSettings.EditObjectsRectangleFill = 2;
    auto rectangle = Blank(kObjectRectangle);
    ApplySettingsToPayload(AppSettings, *rectangle, NString(), NString());
    EXPECT_EQ(rectangle->Shadow, 0);
    EXPECT_EQ(rectangle->PayloadAs<RectangleObjectData>()->bFill, 0);
    AppSettings = saved;
}

TEST(ToolSettings, PictureNamesAreReducedToTheirFileNamePart)
{
    struct Case
    {
        const char16_t* name;
        const char16_t* ending; // null: no path at all
    };
    const Case cases[] = {
        {u"Note_grunge.png", u"/Callouts/Note_grunge.png"},
        {u"../../secret.png", u"/Callouts/secret.png"},
        {u"..\\..\\secret.png", u"/Callouts/secret.png"},
        {u"/etc/passwd", u"/Callouts/passwd"},
        {u"..", nullptr},
        {u"sub/", nullptr},
    };
    // Slashes and backslashes both count as separators, so "..\\..\\secret.png" shrinks to
    // "secret.png". When nothing usable is left, as with ".." or "sub/", the result is an empty
    // path and not the folder itself.
    for (const Case& c : cases)
    {
        const NString path = ProgramPicturePath(u"Callouts", NString(reinterpret_cast<const WCHAR*>(c.name)));
        const std::u16string text = path.IsEmpty() ? u"" : reinterpret_cast<const char16_t*>(static_cast<const WCHAR*>(path));
        if (!c.ending)
        {
            EXPECT_TRUE(text.empty()) << Utf16ToUtf8(c.name);
            continue;
        }
        const std::u16string ending(c.ending);
        // The sizes are unsigned: with a text shorter than its ending, the subtraction below would
        // wrap and substr would throw. ASSERT leaves the test before that.
        ASSERT_GE(text.size(), ending.size()) << Utf16ToUtf8(c.name);
        // Only the ending is compared, because the folder in front of it depends on where the
        // program lies.
        EXPECT_EQ(text.substr(text.size() - ending.size()), ending) << Utf16ToUtf8(c.name);
        EXPECT_EQ(text.find(u".."), std::u16string::npos) << Utf16ToUtf8(c.name);
    }
}

// Adds nothing to the fixture; TEST_F takes the suite's name from the class it is given.
class ObjectEditor : public EditorTest
{
};

TEST_F(ObjectEditor, TypingToolsTakeTheKeysFromTheAcceleratorsAndTheSelectToolGivesThemBack)
{
    // Each round goes back to the select tool, so that the next typing tool starts with the
    // accelerators switched on again.
    for (uint32_t t : {kToolText, kToolHint, kToolCallout})
    {
        ASSERT_TRUE(editor.SelectTool(t, false, true));
        EXPECT_EQ(AcceleratorsEnabled, 0) << t;
        EXPECT_EQ(editor.CurrentTool(), t);
        editor.SelectTool(kToolSelect, false, true);
        EXPECT_EQ(AcceleratorsEnabled, 1) << t;
    }
    editor.SelectTool(kToolRectangle, false, true);
    EXPECT_EQ(AcceleratorsEnabled, 1);
}

TEST_F(ObjectEditor, ADrawingToolTurnsAnEightBitPictureIntoTwentyFourBits)
{
    // Replaces the fixture's 24-bit picture. The conversion is then read through CurrentImage, so
    // it has to happen in the shown picture and not in a copy.
    ShowPicture(40, 30, 8);
    ASSERT_EQ(CurrentImage->image.bitCount, 8);
    editor.SelectTool(kToolEllipse, false, true);
    EXPECT_EQ(CurrentImage->image.bitCount, 24);
}

TEST_F(ObjectEditor, TheOldLineAndArrowToolsAndUnknownNumbersChangeNoTool)
{
    editor.SelectTool(kToolRectangle, false, true);
    // The rectangle tool is chosen beforehand, so a fall back to the select tool would show as
    // well. The list needs one element type, hence the casts of the two named tools.
    for (uint32_t t : {uint32_t(kToolLine), uint32_t(kToolArrow), 13u, 99u})
    {
        editor.SelectTool(t, false, true);
        EXPECT_EQ(editor.CurrentTool(), static_cast<uint32_t>(kToolRectangle)) << t;
    }
}

TEST_F(ObjectEditor, SwitchingToAMissingObjectFailsLogsTwiceAndStillChangesTheCurrentId)
{
    // With one object present, the failure comes from the unknown id and not from an empty list.
    AddRectangle(RECT{10, 10, 50, 50});
    editor.SelectTool(kToolRectangle, false, true);
    // The log keeps growing over the run, so its length is taken first and only the part added
    // after it is searched. The search uses find, since other writers may add lines in between.
    const size_t before = LogText().size();
    EXPECT_FALSE(editor.SwitchEditObject(77, false));
    const std::string added = LogText().substr(before);
    EXPECT_NE(added.find("GetCurrentObject nullptr! current would be 77\r\n"), std::string::npos);
    EXPECT_NE(added.find("SwitchEditObject item nullptr\r\n"), std::string::npos);
    // A failed switch does not go back to the old id: code that looks up the current object
    // afterwards must be ready to find none.
    EXPECT_EQ(editor.objects.CurrentId, 77);
    EXPECT_EQ(editor.CurrentTool(), static_cast<uint32_t>(kToolRectangle));
}

TEST_F(ObjectEditor, SwitchingToAnEllipseLoadsItsSettingsAndFrame)
{
    EditObject header;
    header.Rect = RECT{5, 6, 70, 80};
    EllipseObjectData d;
    d.bFill = 1;
    d.nBorderWeight = 9;
    ASSERT_TRUE(editor.objects.AddEllipse(header, &d));
    const uint32_t id = static_cast<uint32_t>(editor.objects.CurrentId);
    // The opposite of the object's own fill, so the 1 expected below must have been loaded from
    // the object.
    AppSettings.EditObjectsEllipseFill = 0;
    ASSERT_TRUE(editor.SwitchEditObject(id, false));
    EXPECT_EQ(AppSettings.EditObjectsEllipseFill, 1);
    EXPECT_EQ(AppSettings.EditObjectsEllipseLineWeight, 9);
    EXPECT_EQ(editor.CurrentTool(), static_cast<uint32_t>(kToolEllipse));
    // The fixture sets zoom 1 and puts the picture at the origin, so the selection frame and the
    // object's rectangle have the same numbers.
    EXPECT_TRUE(EqualRect(&SelectionRect, &header.Rect));
}

TEST_F(ObjectEditor, ApplyingSettingsToATextKeepsItsTextAndRotation)
{
    EditObject header;
    header.Rect = RECT{10, 10, 200, 100};
    header.Rotation = 33;
    header.ShadowColor = 0x123456;
    TextObjectData d;
    d.Text = u"words";
    ASSERT_TRUE(editor.objects.AddText(header, &d));
    // Written straight into the stored object, so the test does not depend on what AddText takes
    // over from the header.
    editor.objects.At(0)->Rotation = 33;
    editor.objects.At(0)->ShadowColor = 0x123456;
    AppSettings.EditObjectsTextSize = 44;
    AppSettings.EditObjectsTextColor = 0x00FF00;
    ASSERT_TRUE(editor.ApplyToolSettings(false));
    const EditObject& o = *editor.objects.At(0);
    EXPECT_EQ(o.PayloadAs<TextObjectData>()->Text, u"words");
    EXPECT_FLOAT_EQ(o.Rotation, 33.0f);
    // As in the round trip through the settings, the shadow colour becomes 0 while the rotation is
    // kept.
    EXPECT_EQ(o.ShadowColor, 0u);
    EXPECT_EQ(o.PayloadAs<TextObjectData>()->nFontSize, 44);
    EXPECT_EQ(o.PayloadAs<TextObjectData>()->clrText, 0x00FF00u);
}

TEST_F(ObjectEditor, MirrorAndFlipRequestsAreHandledOneACall)
{
    EditObject header;
    header.Rect = RECT{0, 0, 2, 1};
    BitmapObjectData d;
    // Two pixels of 24 bits in one row: bytes 0 to 2 are the left pixel and bytes 3 to 5 the right
    // one, each in the order blue, green, red. A mirrored picture therefore has the 200 at index
    // 3.
    d.Picture.Create(2, 1, 24, 0);
    d.Picture.Row(0)[0] = 200; // the left pixel's blue
    ASSERT_TRUE(editor.objects.AddBitmap(header, &d));
    // The requests are globals that the editor sets back to 0 once it has carried them out. With
    // both raised, the first call takes the mirror and leaves the flip standing for the second.
    BitmapRequestMirror = 1;
    BitmapRequestFlip = 1;
    editor.ApplyToolSettings(false);
    const auto* picture = &editor.objects.At(0)->PayloadAs<BitmapObjectData>()->Picture;
    EXPECT_EQ(picture->Row(0)[3], 200); // mirrored
    EXPECT_EQ(BitmapRequestMirror, 0);
    EXPECT_EQ(BitmapRequestFlip, 1);
    editor.ApplyToolSettings(false);
    EXPECT_EQ(BitmapRequestFlip, 0);
    EXPECT_EQ(picture->Row(0)[3], 200); // a flip of one row changes nothing else
}

TEST_F(ObjectEditor, CornerModeOnCornersOfZeroTakesTheFrameClockwise)
{
    EditObject header;
    header.Rect = RECT{10, 20, 110, 70};
    BitmapObjectData d;
    d.Picture.Create(100, 50, 24, 0);
    ASSERT_TRUE(editor.objects.AddBitmap(header, &d));
    // No switch to the object loads the frame here, so the test sets it by hand.
    SelectionRect = header.Rect;
    BitmapRequestCornerMode = 1;
    editor.ApplyToolSettings(false);
    EXPECT_TRUE(editor.InCornerMode());
    const auto* b = editor.objects.At(0)->PayloadAs<BitmapObjectData>();
    // Pairs of x and y from the top left corner, clockwise. The frame is 110 - 10 = 100 wide and
    // 70 - 20 = 50 high, which gives (0,0), (100,0), (100,50) and (0,50), counted from the frame's
    // own corner and not from the picture's origin.
    const int16_t expected[8] = {0, 0, 100, 0, 100, 50, 0, 50};
    EXPECT_TRUE(std::equal(expected, expected + 8, b->Corners));
    EXPECT_EQ(b->nWarpMode, 1);
    // Entering corner mode fills the corners but must not move or resize the object.
    EXPECT_TRUE(EqualRect(&editor.objects.At(0)->Rect, &header.Rect));
}

TEST_F(ObjectEditor, TheModifiedMarkIsOneStarAndAnUndoStepOnlyWhenAsked)
{
    const std::u16string title = Title();
    ASSERT_TRUE(editor.SetModified(true, false));
    // The second call finds the mark already there and must not add another star.
    ASSERT_TRUE(editor.SetModified(true, false));
    EXPECT_EQ(Title(), title + u"*");
    EXPECT_EQ(host.history.GetStepCount(), 0u);
    EXPECT_TRUE(editor.IsModified());
    // Clearing the mark takes out each star in the title, even the one in the middle, so
    // "pic*ture.png*" becomes "picture.png".
    SetWindowTextW(MainHwnd, u"pic*ture.png*");
    editor.SetModified(false, false);
    EXPECT_EQ(Title(), u"picture.png");
    EXPECT_FALSE(editor.IsModified());
    editor.SetModified(true, true);
    EXPECT_EQ(host.history.GetStepCount(), 1u);
    // Without a shown picture nothing changes.
    CurrentImage = nullptr;
    // The undo step is asked for here too, but without a picture the call ends early with false.
    // The star and the modified state left by the call before it remain.
    EXPECT_FALSE(editor.SetModified(false, true));
    EXPECT_EQ(Title(), u"picture.png*");
    EXPECT_TRUE(editor.IsModified());
}

TEST_F(ObjectEditor, EnteringTheEditTabStartsAfresh)
{
    // Puts the title, modified state, selection and accelerators all at values that Activate has
    // to change, so that none of the checks below holds by chance.
    SetWindowTextW(MainHwnd, u"picture.png*");
    editor.SetModified(true, false);
    SelectionRect = RECT{1, 2, 3, 4};
    AcceleratorsEnabled = 0;
    editor.Activate();
    EXPECT_EQ(editor.CurrentTool(), static_cast<uint32_t>(kToolSelect));
    EXPECT_FALSE(editor.IsModified());
    EXPECT_EQ(Title(), u"picture.png");
    EXPECT_TRUE(IsRectEmpty(&SelectionRect));
    EXPECT_EQ(AcceleratorsEnabled, 1);
    // The history was empty, so this one step comes from entering the tab; it gives undo a
    // starting state to return to.
    EXPECT_EQ(host.history.GetStepCount(), 1u);
}

TEST_F(ObjectEditor, ResetForgetsEveryObject)
{
    AddRectangle(RECT{0, 0, 10, 10});
    AddRectangle(RECT{5, 5, 20, 20});
    editor.SetModified(true, false);
    editor.Reset();
    EXPECT_EQ(editor.objects.Count(), 0u);
    // Emptying the list is not enough: an id left behind would point at an object that is gone.
    EXPECT_EQ(editor.objects.CurrentId, kNoCurrentObject);
    EXPECT_FALSE(editor.IsModified());
}

TEST_F(ObjectEditor, ThePenCursorIsTheWeightBetweenTenAndTwoHundredPixels)
{
    struct Case
    {
        uint32_t tool;
        int weight, side;
    };
    // The pencil's weight is held between 10 and 200: 3 becomes 10, 500 becomes 200 and 40 stays.
    // The rectangle tool ignores the pencil's weight, so its 80 gives the smallest size, 10.
    for (const Case c : {Case{kToolPencil, 3, 10}, Case{kToolPencil, 500, 200}, Case{kToolPencil, 40, 40},
                         Case{kToolRectangle, 80, 10}})
    {
        AppSettings.EditObjectsPencilWeight = c.weight;
        ASSERT_TRUE(editor.MakePencilCursor(c.tool));
        EXPECT_EQ(editor.PenCursorSize(), c.side) << c.weight;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(editor.PenCursor(), &info));
        // FALSE marks a cursor, and only a cursor has a hot spot of its own; an icon's is fixed at
        // its centre.
        EXPECT_FALSE(info.fIcon);
        EXPECT_EQ(info.xHotspot, static_cast<DWORD>(c.side / 2));
        BITMAP bm{};
        GetObjectW(info.hbmColor, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, c.side);
        // GetIconInfo makes new bitmaps for the caller, who has to delete both; otherwise each
        // round would leak two GDI objects.
        DeleteObject(info.hbmMask);
        DeleteObject(info.hbmColor);
    }
}

TEST_F(ObjectEditor, ACalloutWhosePictureNameLeadsOutOfItsFolderGetsNoPicture)
{
    EditObject header;
    header.Rect = RECT{10, 10, 110, 60};
    CalloutObjectData d;
    ASSERT_TRUE(editor.objects.AddCallout(header, &d));
    editor.calloutPicture = u"../../../../etc/hostname";
    // A picture that cannot be had is no failure of the call: it still returns true and the
    // callout simply goes without one.
    EXPECT_TRUE(editor.ApplyToolSettings(false));
    EXPECT_FALSE(editor.objects.At(0)->PayloadAs<CalloutObjectData>()->Picture.valid);
    // It still draws, text and all.
    NImage target(200, 200, 24, 0);
    EXPECT_TRUE(editor.DrawObjects(target.dc, true, target.width, target.height, 1.0f));
}

TEST_F(ObjectEditor, DrawingForExportPutsTheObjectsOnThePicturePixels)
{
    EditObject header;
    header.Rect = RECT{10, 20, 30, 40};
    RectangleObjectData d;
    d.bFill = 1;
    // Fill and border share one colour, so the pixel checked below is red whichever of the two
    // covers it.
    d.clrFill = d.clrBorder = RGB(255, 0, 0);
    d.nBorderWeight = 1;
    ASSERT_TRUE(editor.objects.AddRectangle(header, &d));
    // An offset that export must ignore. If it were added, the rectangle would start at (50, 70),
    // below the 60-pixel target, and the checked pixel would stay black.
    ImagePosition = POINT{40, 50};
    NImage target(60, 60, 24, 0);
    ASSERT_TRUE(editor.DrawObjects(target.dc, true, target.width, target.height, 1.0f));
    // Rows are stored from the bottom up, so y = 30 is Row(60 - 1 - 30) = Row(29), and x = 20
    // starts at byte 60. The point (20, 30) is the middle of the rectangle; p[2] is its red byte.
    const BYTE* p = target.Row(target.height - 1 - 30) + 20 * 3;
    EXPECT_EQ(p[2], 255);
    editor.Reset();
    // With no objects left there is nothing to draw, which is reported as false.
    EXPECT_FALSE(editor.DrawObjects(target.dc, true, target.width, target.height, 1.0f));
}
} // namespace

namespace
{
class ObjectCursors : public EditorTest
{
};

TEST_F(ObjectCursors, TheEditorsOwnCursorsComeFromTheProgramsResources)
{
    EXPECT_FALSE(editor.LoadCursors(nullptr));
    HINSTANCE instance = GetModuleHandleW(nullptr);
    ASSERT_TRUE(editor.LoadCursors(instance));
    struct Case
    {
        uint32_t tool;
        int resource;
    };
    for (const Case c : {Case{kToolText, 489}, Case{kToolHint, 489}, Case{kToolPolyLine, 492}})
    {
        editor.SelectTool(c.tool, false, true);
        // The creation cursors are looked at while a new object is pending, so the flag is raised
        // before the mouse moves and lowered again for the next round.
        editor.SetPendingCreate(true);
        // Takes away the cursor of the round before. Text and hint share resource 489, so without
        // this the hint would pass even if the mouse move set nothing.
        SetCursor(nullptr);
        editor.OnMouseMove(MainHwnd, 0, 0);
        // With LR_SHARED the system hands out the same handle for the same resource and size,
        // which is why handles can be compared. The size has to be the one the editor loads with,
        // 32 scaled by the DPI.
        const HCURSOR expected = static_cast<HCURSOR>(
            LoadImageW(instance, MAKEINTRESOURCEW(c.resource), IMAGE_CURSOR, ScaleByDpi(32), ScaleByDpi(32), LR_SHARED));
        ASSERT_NE(expected, nullptr) << c.resource;
        EXPECT_EQ(GetCursor(), expected) << c.resource;
        editor.SetPendingCreate(false);
    }
    // For these cursors only their presence in the program's resources is checked, not when the
    // editor shows them.
    for (int corner : {433, 434, 435, 436, 461})
        EXPECT_NE(LoadImageW(instance, MAKEINTRESOURCEW(corner), IMAGE_CURSOR, 0, 0, LR_SHARED), nullptr) << corner;
}
} // namespace
