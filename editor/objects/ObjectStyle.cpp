// Object styles: their defaults, their keys in the style file, reading and writing them, and
// copying them from objects and into the tool settings.
#include "editor/objects/ObjectStyle.h"

#include "app/AppLog.h"
#include "base/ProgramFolder.h"
#include "editor/objects/CEditObjectsHandler.h"
#include "editor/objects/ObjectToolSettings.h"
#include "platform/kernel/Ini.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <type_traits>

namespace
{
// The same file name serves twice in PrepareStyleFile: for the user's own file and for the default
// in the program folder that it is copied from.
constexpr WCHAR kStyleFile[] = u"EditObjectStyles.ini";
// Size of ReadString's buffer in characters, the terminator included, so a longer text in the file
// is cut to 259 characters.
constexpr int kStringUnits = 260;

// One value of a payload record in the style file: its key, the value a missing key reads, and
// whether it is a flag that counts only as 1.
template <class Rec> struct Keyed
{
    // KeyOf puts the style's number in front of it. Users' files hold these names, so renaming one
    // makes the saved value read as missing.
    const char16_t* key;
    int missing;
    // Applied by ReadStyle alone, which turns any number other than 1 into 0. Writing a style and
    // copying one from an object pass the value on as it is.
    bool flag;
    // Both go through int whatever the member's own type is. They are plain function pointers,
    // which the macro's lambdas can become because they capture nothing.
    int (*get)(const Rec&);
    void (*set)(Rec&, int);
};

// The member may be a path such as hLogFont.lfItalic. The setter casts the int back to the
// member's own type, so a narrow member keeps just the low bits: 256 read for a byte becomes 0.
#define TVQ_KEY(Rec, member, key, missing, flag)                                                                   \
    Keyed<Rec>                                                                                                     \
    {                                                                                                              \
        key, missing, flag, [](const Rec& r) { return static_cast<int>(r.member); },                              \
            [](Rec& r, int v) { r.member = static_cast<std::remove_cvref_t<decltype(r.member)>>(v); }              \
    }

// Each table drives reading, writing and copying from an object alike, so a member added here
// takes part in all three. ApplyStyleToSettings does not use the tables and needs its own
// assignment for a new member.
const Keyed<PencilObjectData> kPencilKeys[] = {
    TVQ_KEY(PencilObjectData, clrBorder, u"clrBorder", 0, false),
    TVQ_KEY(PencilObjectData, LineStyle, u"LineStyle", 5, false),
    TVQ_KEY(PencilObjectData, LineWeight, u"LineWeight", 5, false),
};
// Lines and arrows share a record type but not a table: a line without keys reads ColorStyle 1 and
// LineStyle 5, an arrow reads 0 for both, and ArrowStyle is kept for arrows alone.
const Keyed<BezierObjectData> kLineKeys[] = {
    TVQ_KEY(BezierObjectData, clrFill, u"clrFill", 0, false),
    TVQ_KEY(BezierObjectData, clrFillGradient, u"clrFillGradient", 0, false),
    TVQ_KEY(BezierObjectData, clrOutline, u"clrOutline", 0, false),
    TVQ_KEY(BezierObjectData, ColorStyle, u"ColorStyle", 1, false),
    TVQ_KEY(BezierObjectData, LineStyle, u"LineStyle", 5, false),
    TVQ_KEY(BezierObjectData, LineWeight, u"LineWeight", 5, false),
};
const Keyed<RectangleObjectData> kRectangleKeys[] = {
    TVQ_KEY(RectangleObjectData, bFill, u"bFill", 0, true),
    TVQ_KEY(RectangleObjectData, clrBorder, u"clrBorder", 0, false),
    TVQ_KEY(RectangleObjectData, clrFill, u"clrFill", 0, false),
    TVQ_KEY(RectangleObjectData, nBorderStyle, u"nBorderStyle", 0, false),
    TVQ_KEY(RectangleObjectData, nBorderWeight, u"nBorderWeight", 5, false),
    TVQ_KEY(RectangleObjectData, nCorner, u"nCorner", 0, false),
};
const Keyed<EllipseObjectData> kEllipseKeys[] = {
    TVQ_KEY(EllipseObjectData, bFill, u"bFill", 0, true),
    TVQ_KEY(EllipseObjectData, clrBorder, u"clrBorder", 0, false),
    TVQ_KEY(EllipseObjectData, clrFill, u"clrFill", 0, false),
    TVQ_KEY(EllipseObjectData, nBorderStyle, u"nBorderStyle", 0, false),
    TVQ_KEY(EllipseObjectData, nBorderWeight, u"nBorderWeight", 5, false),
};
// Only the three adjustments are kept in the style file; the picture itself is not part of a saved
// style.
const Keyed<BitmapObjectData> kBitmapKeys[] = {
    TVQ_KEY(BitmapObjectData, nBrightness, u"nBrightness", 0, false),
    TVQ_KEY(BitmapObjectData, nContrast, u"nContrast", 0, false),
    TVQ_KEY(BitmapObjectData, nSaturation, u"nSaturation", 0, false),
};
const Keyed<BezierObjectData> kArrowKeys[] = {
    TVQ_KEY(BezierObjectData, ArrowStyle, u"ArrowStyle", 0, false),
    TVQ_KEY(BezierObjectData, clrFill, u"clrFill", 0, false),
    TVQ_KEY(BezierObjectData, clrFillGradient, u"clrFillGradient", 0, false),
    TVQ_KEY(BezierObjectData, clrOutline, u"clrOutline", 0, false),
    TVQ_KEY(BezierObjectData, ColorStyle, u"ColorStyle", 0, false),
    TVQ_KEY(BezierObjectData, LineStyle, u"LineStyle", 0, false),
    TVQ_KEY(BezierObjectData, LineWeight, u"LineWeight", 5, false),
};
const Keyed<PolyLineObjectData> kPolyLineKeys[] = {
    TVQ_KEY(PolyLineObjectData, clrFill, u"clrFill", 0, false),
    TVQ_KEY(PolyLineObjectData, clrFillGradient, u"clrFillGradient", 0, false),
    TVQ_KEY(PolyLineObjectData, clrOutline, u"clrOutline", 0, false),
    TVQ_KEY(PolyLineObjectData, ColorStyle, u"ColorStyle", 0, false),
    TVQ_KEY(PolyLineObjectData, LineStyle, u"LineStyle", 0, false),
    TVQ_KEY(PolyLineObjectData, LineWeight, u"LineWeight", 0, false),
};
// The font's numeric members fit the int table. Its face name is text, so it is handled apart,
// through FontOf and CopyFace.
const Keyed<HintObjectData> kHintKeys[] = {
    TVQ_KEY(HintObjectData, bFill, u"bFill", 0, true),
    TVQ_KEY(HintObjectData, clrBorder, u"clrBorder", 0, false),
    TVQ_KEY(HintObjectData, clrFill, u"clrFill", 0, false),
    TVQ_KEY(HintObjectData, clrText, u"clrText", 0, false),
    TVQ_KEY(HintObjectData, nAlignment, u"nAlignment", 0, false),
    TVQ_KEY(HintObjectData, nCorner, u"nCorner", 0, false),
    TVQ_KEY(HintObjectData, nLineStyle, u"nLineStyle", 0, false),
    TVQ_KEY(HintObjectData, nLineWeight, u"nLineWeight", 0, false),
    TVQ_KEY(HintObjectData, nSize, u"nSize", 0, false),
    TVQ_KEY(HintObjectData, hLogFont.lfItalic, u"hLogFont.lfItalic", 0, false),
    TVQ_KEY(HintObjectData, hLogFont.lfWeight, u"hLogFont.lfWeight", 0, false),
    TVQ_KEY(HintObjectData, hLogFont.lfUnderline, u"hLogFont.lfUnderline", 0, false),
};
const Keyed<TextObjectData> kTextKeys[] = {
    TVQ_KEY(TextObjectData, bGradientFill, u"bGradientFill", 0, true),
    TVQ_KEY(TextObjectData, bReflectionEffect, u"bReflectionEffect", 0, true),
    TVQ_KEY(TextObjectData, clrOutline1, u"clrOutline1", 0, false),
    TVQ_KEY(TextObjectData, clrOutline2, u"clrOutline2", 0, false),
    TVQ_KEY(TextObjectData, clrText, u"clrText", 0, false),
    TVQ_KEY(TextObjectData, clrTextGradient, u"clrTextGradient", 0, false),
    TVQ_KEY(TextObjectData, nAlignment, u"nAlignment", 0, false),
    TVQ_KEY(TextObjectData, nAlignmentV, u"nAlignmentV", 0, false),
    TVQ_KEY(TextObjectData, nFontSize, u"nFontSize", 0, false),
    TVQ_KEY(TextObjectData, nSizeOutline1, u"nSizeOutline1", 0, false),
    TVQ_KEY(TextObjectData, nSizeOutline2, u"nSizeOutline2", 0, false),
    TVQ_KEY(TextObjectData, nTextEffect, u"nTextEffect", 0, false),
    TVQ_KEY(TextObjectData, hLogFont.lfItalic, u"hLogFont.lfItalic", 0, false),
    TVQ_KEY(TextObjectData, hLogFont.lfWeight, u"hLogFont.lfWeight", 0, false),
    TVQ_KEY(TextObjectData, hLogFont.lfUnderline, u"hLogFont.lfUnderline", 0, false),
};
// The callout's picture name is text as well and lies beside the record in the style, where
// GraphicFileOf finds it.
const Keyed<CalloutObjectData> kCalloutKeys[] = {
    TVQ_KEY(CalloutObjectData, clrText, u"clrText", 0, false),
    TVQ_KEY(CalloutObjectData, nAlignment, u"nAlignment", 0, false),
    TVQ_KEY(CalloutObjectData, nDirection, u"nDirection", 0, false),
    TVQ_KEY(CalloutObjectData, nSize, u"nSize", 0, false),
    TVQ_KEY(CalloutObjectData, hLogFont.lfItalic, u"hLogFont.lfItalic", 0, false),
    TVQ_KEY(CalloutObjectData, hLogFont.lfWeight, u"hLogFont.lfWeight", 0, false),
    TVQ_KEY(CalloutObjectData, hLogFont.lfUnderline, u"hLogFont.lfUnderline", 0, false),
};
#undef TVQ_KEY

// Calls visit(record, keys) with the style's payload record of its type and that type's keys.
template <class Visit> bool VisitKeys(uint32_t type, ObjectStyle& s, Visit&& visit)
{
    // The visitor has to be generic, as each case hands it another record type; the span carries
    // the table's length along. The type argument picks the record, not s.Type, so callers pass
    // the same type they stored in the style. An unknown type visits nothing and gives false.
    switch (type)
    {
    case kObjectPencil: visit(s.Pencil, std::span(kPencilKeys)); return true;
    case kObjectLineBezier: visit(s.LineBezier, std::span(kLineKeys)); return true;
    case kObjectRectangle: visit(s.Rectangle, std::span(kRectangleKeys)); return true;
    case kObjectEllipse: visit(s.Ellipse, std::span(kEllipseKeys)); return true;
    case kObjectBitmap: visit(s.Bitmap, std::span(kBitmapKeys)); return true;
    case kObjectArrowBezier: visit(s.ArrowBezier, std::span(kArrowKeys)); return true;
    case kObjectPolyLine: visit(s.PolyLine, std::span(kPolyLineKeys)); return true;
    case kObjectHint: visit(s.Hint, std::span(kHintKeys)); return true;
    case kObjectText: visit(s.Text, std::span(kTextKeys)); return true;
    case kObjectCallout: visit(s.Callout, std::span(kCalloutKeys)); return true;
    default: return false;
    }
}

// Points into the style itself, so writing through it changes the style, and it is valid only as
// long as the style lives. Type must be set first; types without a font give null.
LOGFONTW* FontOf(ObjectStyle& s)
{
    switch (s.Type)
    {
    case kObjectHint: return &s.Hint.hLogFont;
    case kObjectText: return &s.Text.hLogFont;
    case kObjectCallout: return &s.Callout.hLogFont;
    default: return nullptr;
    }
}

// Chosen by Type like FontOf: the node picture's name for a polyline, the callout's for a callout,
// null for the rest, which then have no GraphicFile key.
NString* GraphicFileOf(ObjectStyle& s)
{
    return s.Type == kObjectPolyLine ? &s.PolyLineGraphicFile : s.Type == kObjectCallout ? &s.CalloutGraphicFile : nullptr;
}

// "Style%2.2d%s": the style's number with two digits at least, then the value's name.
std::u16string KeyOf(int n, const char16_t* name)
{
    // Style 1 with the name Alpha gives Style01Alpha, style 12 gives Style12Alpha, and 100 simply
    // grows to Style100Alpha. Five letters, at most ten digits and the terminator just fill the 16
    // bytes for any positive number.
    char digits[16];
    std::snprintf(digits, sizeof digits, "Style%2.2d", n);
    // The characters are plain ASCII, so widening them one by one yields correct UTF-16.
    std::u16string key(digits, digits + std::char_traits<char>::length(digits));
    return key + name;
}

// Borrows the string's buffer. Given a temporary, as in W(KeyOf(...)), the pointer holds until the
// end of that full statement and must not be stored.
const WCHAR* W(const std::u16string& s) { return reinterpret_cast<const WCHAR*>(s.c_str()); }

int ReadInt(const WCHAR* path, const WCHAR* section, const std::u16string& key, int missing)
{
    // The call returns an unsigned number; the cast brings back the signed one, so 0xFFFFFFFF is
    // read as -1.
    return static_cast<int>(GetPrivateProfileIntW(section, W(key), missing, path));
}

NString ReadString(const WCHAR* path, const WCHAR* section, const std::u16string& key, const WCHAR* missing)
{
    // Zeroed first, so the text is terminated even if nothing is written into it.
    WCHAR text[kStringUnits] = {};
    GetPrivateProfileStringW(section, W(key), missing, text, kStringUnits, path);
    return NString(text);
}

void WriteInt(const WCHAR* path, const WCHAR* section, const std::u16string& key, int value)
{
    // Everything is stored as signed decimal, colours too: 0xFF0000 is written as 16711680. The
    // result of the write is not looked at, so a failure goes unreported.
    const std::string digits = std::to_string(value);
    const std::u16string text(digits.begin(), digits.end());
    WritePrivateProfileStringW(section, W(key), W(text), path);
}

// The file-name part only: a name in a style file must not lead out of the program's folders.
NString FileNamePart(const NString& name)
{
    if (name.IsEmpty())
        return name;
    std::u16string s(reinterpret_cast<const char16_t*>(static_cast<const WCHAR*>(name)));
    // Both kinds of slash count, whichever comes last: a\b/c.png gives c.png, and a name ending in
    // a slash gives an empty one.
    const size_t cut = s.find_last_of(u"\\/");
    if (cut != std::u16string::npos)
        s.erase(0, cut + 1);
    // These two contain no slash and would pass the cut, yet they name folders; ..\.. is first cut
    // to .. and then emptied here.
    if (s == u"." || s == u"..")
        s.clear();
    return NString(W(s));
}

void CopyFace(WCHAR (&target)[LF_FACESIZE], const WCHAR* source)
{
    // Clearing the whole array first leaves no rest of a longer earlier name behind and provides
    // the terminator for the copy below.
    std::fill(std::begin(target), std::end(target), WCHAR(0));
    // Copies at most LF_FACESIZE - 1 characters, which keeps the last one zero. A null source
    // leaves the name empty.
    for (int i = 0; source && i < LF_FACESIZE - 1 && source[i]; ++i)
        target[i] = source[i];
}

// Builds one style from its numbered keys; n counts from 1. No key has to exist: each one that is
// absent takes its missing value, so even a number with no keys at all gives a complete style.
std::unique_ptr<ObjectStyle> ReadStyle(const WCHAR* path, const WCHAR* section, uint32_t type, int n)
{
    auto s = std::make_unique<ObjectStyle>();
    // Set before anything else, because FontOf and GraphicFileOf below choose by it.
    s->Type = type;
    s->Alpha = ReadInt(path, section, KeyOf(n, u"Alpha"), 255);
    // Like the tables' flags, only a stored 1 means on; a missing key counts as 1 and so turns the
    // shadow on.
    s->Shadow = ReadInt(path, section, KeyOf(n, u"Shadow"), 1) == 1;
    s->ShadowColor = static_cast<uint32_t>(ReadInt(path, section, KeyOf(n, u"ShadowColor"), 0));
    VisitKeys(type, *s,
              [&](auto& record, auto keys)
              {
                  for (const auto& k : keys)
                  {
                      const int v = ReadInt(path, section, KeyOf(n, k.key), k.missing);
                      // Sets every member in the table, so for these the missing values replace
                      // what the constructor put there: an absent clrFill of a line ends as 0, not
                      // as 0xFF0000.
                      k.set(record, k.flag ? (v == 1 ? 1 : 0) : v);
                  }
              });
    if (LOGFONTW* font = FontOf(*s))
        CopyFace(font->lfFaceName, ReadString(path, section, KeyOf(n, u"hLogFont.lfFaceName"), u"Arial"));
    // The file can be edited by hand, so the name is reduced to its last part on the way in. The
    // default name depends on the type.
    if (NString* file = GraphicFileOf(*s))
        *file = FileNamePart(
            ReadString(path, section, KeyOf(n, u"GraphicFile"), type == kObjectPolyLine ? u"kreis1.png" : u"Note.png"));
    return s;
}

// Mirrors ReadStyle key by key; a value added to one belongs in the other. The style is not const
// only because VisitKeys, FontOf and GraphicFileOf hand out writable access; nothing in it is
// changed.
void WriteStyle(const WCHAR* path, ObjectStyle& s, int n)
{
    // A type without a section has no place in the file and is passed over silently.
    const WCHAR* section = StyleSectionOfType(s.Type);
    if (!section)
        return;
    WriteInt(path, section, KeyOf(n, u"Alpha"), s.Alpha);
    WriteInt(path, section, KeyOf(n, u"Shadow"), s.Shadow ? 1 : 0);
    WriteInt(path, section, KeyOf(n, u"ShadowColor"), static_cast<int>(s.ShadowColor));
    VisitKeys(s.Type, s,
              [&](auto& record, auto keys)
              {
                  for (const auto& k : keys)
                      WriteInt(path, section, KeyOf(n, k.key), k.get(record));
              });
    if (LOGFONTW* font = FontOf(s))
        WritePrivateProfileStringW(section, W(KeyOf(n, u"hLogFont.lfFaceName")), font->lfFaceName, path);
    // A null text would make the profile call delete the key, and the next read would then bring
    // back the default picture name. An empty name is therefore passed as a literal.
    if (NString* file = GraphicFileOf(s))
        WritePrivateProfileStringW(section, W(KeyOf(n, u"GraphicFile")), file->IsEmpty() ? u"" : static_cast<const WCHAR*>(*file),
                                   path);
}
} // namespace

// Gives every payload record usable values whatever the type turns out to be, since Type is set
// only afterwards. These values last where no key table is applied, as for an object without a
// payload in StyleOfObject.
ObjectStyle::ObjectStyle()
{
    Pencil.LineWeight = 5;
    for (BezierObjectData* b : {&LineBezier, &ArrowBezier})
    {
        b->LineWeight = 5;
        b->clrFill = 0xFF0000;
        b->clrFillGradient = 0x0000FF;
        b->clrOutline = 0xFFFFFF;
    }
    Rectangle.nBorderWeight = 5;
    Ellipse.nBorderWeight = 5;
    // A one by one picture of 24 bits, so that the record holds an image from the start; neither
    // reading nor copying a style replaces it here.
    Bitmap.Picture.Create(1, 1, 24, 0);
    PolyLine.LineWeight = 5;
    PolyLine.clrFill = 0xFF0000;
    PolyLine.clrFillGradient = 0x0000FF;
    PolyLine.clrOutline = 0xFFFFFF;
    PolyLine.NodePicture.Create(1, 1, 24, 0);
    Hint.nSize = 10;
    Hint.nLineWeight = 5;
    Text.nFontSize = 10;
    Text.nSizeOutline1 = Text.nSizeOutline2 = 5;
    Callout.nSize = 10;
    Callout.Picture.Create(1, 1, 24, 0);
}

// The names are the sections of the style file, so they must stay as they are for saved styles to
// be found. Null also serves as the test for a type that has no styles, on which loading, saving
// and StyleToolOfType rely.
const WCHAR* StyleSectionOfType(uint32_t type)
{
    switch (type)
    {
    case kObjectRectangle: return u"Rectangle";
    case kObjectEllipse: return u"Ellipse";
    case kObjectPencil: return u"Pencil";
    case kObjectHint: return u"Hint";
    case kObjectCallout: return u"Callout";
    case kObjectText: return u"Text";
    case kObjectArrowBezier: return u"ArrowBezier";
    case kObjectLineBezier: return u"LineBezier";
    case kObjectPolyLine: return u"PolyLine";
    case kObjectBitmap: return u"Bitmap";
    default: return nullptr;
    }
}

// The section check comes first, so ToolOfObjectType is asked only about types that can have
// styles; others give 0.
uint32_t StyleToolOfType(uint32_t type) { return StyleSectionOfType(type) ? ToolOfObjectType(type) : 0; }

// Finds the user's style file and, if there is none yet, starts it as a copy of the program's
// default. True means that path is filled in, not that the file exists; false means that no
// per-user path was obtained.
bool PrepareStyleFile(WCHAR* path, int count, bool* missingDefault)
{
    // Cleared ahead of every return, so the caller gets a defined answer each time. It turns true
    // only if the copy fails and there is still no file at the user's path.
    if (missingDefault)
        *missingDefault = false;
    if (!PerUserFilePath(kStyleFile, true, path, count))
        return false;
    // An existing file is the user's own and is left as it is, even if the program's default has
    // changed.
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
        return true;
    NString source;
    GetProgramFolder(source);
    // A separator is added only where the folder does not already end in one. An empty folder gets
    // none, which would otherwise turn the name into a path from the root.
    if (!source.IsEmpty() && source[source.GetLength() - 1] != u'\\' && source[source.GetLength() - 1] != u'/')
        source += u"/";
    source += kStyleFile;
    // Never over a file of the user's: the copy fails when one appeared meanwhile.
    if (!CopyFileW(source, path, TRUE) && GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES && missingDefault)
        *missingDefault = true;
    return true;
}

// Appends to the list and does not clear it. SaveStyleList leaves out entry 0, so a list that is
// to be saved again needs its leading entry in place before this call.
void LoadStylesOfType(const WCHAR* path, uint32_t type, ObjectStyleList& styles)
{
    const WCHAR* section = StyleSectionOfType(type);
    if (!path || !section)
        return;
    // The count comes from an editable file: a negative one becomes 0, and a huge one is held to
    // kMaxStyles, which bounds the loop.
    const int count = std::clamp(static_cast<int>(GetPrivateProfileIntW(section, u"StylesCount", 0, path)), 0, kMaxStyles);
    for (int n = 1; n <= count; ++n)
        styles.push_back(ReadStyle(path, section, type, n));
}

// Entry 0 is never written as a style: a list of three stores StylesCount 2, with entries 1 and 2
// as Style01 and Style02. All entries should be of one type, since the count is that of the whole
// list but goes into each entry's own section.
void SaveStyleList(const WCHAR* path, const ObjectStyleList& styles)
{
    // With no entry there is no type, so the section whose count would have to change is unknown.
    if (!path || styles.empty())
        return;
    // Only the leading entry is left, so all saved styles are gone. Its type names the section,
    // and a count of 0 is enough: the old keys stay in the file but LoadStylesOfType no longer
    // reads them.
    if (styles.size() == 1)
    {
        if (const WCHAR* section = StyleSectionOfType(styles[0]->Type))
            WriteInt(path, section, u"StylesCount", 0);
        return;
    }
    for (size_t i = 1; i < styles.size(); ++i)
    {
        // Written anew on each turn with the same value. After a list has shrunk, the count also
        // hides the higher numbered keys that remain in the file.
        if (const WCHAR* section = StyleSectionOfType(styles[i]->Type))
            WriteInt(path, section, u"StylesCount", static_cast<int>(styles.size() - 1));
        WriteStyle(path, *styles[i], static_cast<int>(i));
    }
}

// Takes a style from an object. The picture names come from the caller, and only the one that fits
// the object's type is used.
std::unique_ptr<ObjectStyle> StyleOfObject(const EditObject& object, const NString& nodePicture,
                                           const NString& calloutPicture)
{
    auto s = std::make_unique<ObjectStyle>();
    s->Type = object.Type;
    s->Alpha = object.Alpha;
    s->Shadow = object.Shadow != 0;
    s->ShadowColor = object.ShadowColor;
    // Without a payload the record keeps the constructor's values, while the alpha and shadow
    // values above are still taken over.
    if (object.Payload)
        VisitKeys(object.Type, *s,
                  [&](auto& record, auto keys)
                  {
                      using Rec = std::remove_reference_t<decltype(record)>;
                      // The record type follows from object.Type by way of VisitKeys, so the
                      // payload must really be of the type the object states.
                      const Rec& from = *object.PayloadAs<Rec>();
                      // Only the members in the table are copied; anything else in the payload,
                      // such as a bitmap's picture, stays with the object.
                      for (const auto& k : keys)
                          k.set(record, k.get(from));
                      // Decided at compile time for each record type, because most records have no
                      // hLogFont and the copy would not compile for them.
                      if constexpr (requires { from.hLogFont; })
                          CopyFace(record.hLogFont.lfFaceName, from.hLogFont.lfFaceName);
                  });
    if (object.Type == kObjectPolyLine)
        s->PolyLineGraphicFile = FileNamePart(nodePicture);
    if (object.Type == kObjectCallout)
        s->CalloutGraphicFile = FileNamePart(calloutPicture);
    return s;
}

// Copies the style into the settings of its own tool and leaves those of the other tools alone.
// The picture names are in-out: nodePicture changes only for a polyline, calloutPicture only for a
// callout. Applying the settings to an object is left to the caller.
bool ApplyStyleToSettings(const ObjectStyle& s, AppSettingsRecord& a, NString& nodePicture, NString& calloutPicture)
{
    const int shadow = s.Shadow ? 1 : 0;
    // Takes over just the weight, italic, underline and face name. The other members of the
    // target, such as its height, keep their values; the size travels in a setting of its own.
    auto face = [](LOGFONTW& target, const LOGFONTW& from)
    {
        target.lfWeight = from.lfWeight;
        target.lfItalic = from.lfItalic;
        target.lfUnderline = from.lfUnderline;
        CopyFace(target.lfFaceName, from.lfFaceName);
    };
    switch (s.Type)
    {
    case kObjectPencil:
        a.EditObjectsPencilAlpha = s.Alpha, a.EditObjectsPencilShadow = shadow;
        // The settings hold colours as int; the cast keeps the bits.
        a.EditObjectsPencilColor = static_cast<int>(s.Pencil.clrBorder);
        a.EditObjectsPencilWeight = s.Pencil.LineWeight, a.EditObjectsPencilStyle = s.Pencil.LineStyle;
        return true;
    case kObjectLineBezier:
        a.EditObjectsLineBezierAlpha = s.Alpha, a.EditObjectsLineBezierShadow = shadow;
        a.EditObjectsLineBezierLineWeight = s.LineBezier.LineWeight, a.EditObjectsLineBezierLineStyle = s.LineBezier.LineStyle;
        a.EditObjectsLineBezierColorStyle = s.LineBezier.ColorStyle;
        a.EditObjectsLineBezierColorFill = static_cast<int>(s.LineBezier.clrFill);
        a.EditObjectsLineBezierColorGradient = static_cast<int>(s.LineBezier.clrFillGradient);
        a.EditObjectsLineBezierColorOutline = static_cast<int>(s.LineBezier.clrOutline);
        return true;
    case kObjectRectangle:
        a.EditObjectsRectangleAlpha = s.Alpha, a.EditObjectsRectangleShadow = shadow;
        a.EditObjectsRectangleBorderColor = static_cast<int>(s.Rectangle.clrBorder);
        a.EditObjectsRectangleFill = s.Rectangle.bFill, a.EditObjectsRectangleFillColor = static_cast<int>(s.Rectangle.clrFill);
        a.EditObjectsRectangleLineWeight = s.Rectangle.nBorderWeight, a.EditObjectsRectangleLineStyle = s.Rectangle.nBorderStyle;
        a.EditObjectsRectangleCorner = s.Rectangle.nCorner;
        return true;
    case kObjectEllipse:
        a.EditObjectsEllipseAlpha = s.Alpha, a.EditObjectsEllipseShadow = shadow;
        a.EditObjectsEllipseBorderColor = static_cast<int>(s.Ellipse.clrBorder);
        a.EditObjectsEllipseFill = s.Ellipse.bFill, a.EditObjectsEllipseFillColor = static_cast<int>(s.Ellipse.clrFill);
        a.EditObjectsEllipseLineWeight = s.Ellipse.nBorderWeight, a.EditObjectsEllipseLineStyle = s.Ellipse.nBorderStyle;
        return true;
    case kObjectBitmap:
        // The style's own placeholder picture is not passed on, only the adjustments.
        a.EditObjectsBitmapAlpha = s.Alpha, a.EditObjectsBitmapShadow = shadow;
        a.EditObjectsBitmapSaturation = s.Bitmap.nSaturation, a.EditObjectsBitmapContrast = s.Bitmap.nContrast;
        a.EditObjectsBitmapBrightness = s.Bitmap.nBrightness;
        return true;
    case kObjectArrowBezier:
        a.EditObjectsArrowBezierAlpha = s.Alpha, a.EditObjectsArrowBezierShadow = shadow;
        a.EditObjectsArrowBezierLineWeight = s.ArrowBezier.LineWeight, a.EditObjectsArrowBezierLineStyle = s.ArrowBezier.LineStyle;
        a.EditObjectsArrowBezierColorStyle = s.ArrowBezier.ColorStyle, a.EditObjectsArrowBezierArrowStyle = s.ArrowBezier.ArrowStyle;
        a.EditObjectsArrowBezierColorFill = static_cast<int>(s.ArrowBezier.clrFill);
        a.EditObjectsArrowBezierColorGradient = static_cast<int>(s.ArrowBezier.clrFillGradient);
        a.EditObjectsArrowBezierColorOutline = static_cast<int>(s.ArrowBezier.clrOutline);
        return true;
    case kObjectPolyLine:
        a.EditObjectsPolyLineAlpha = s.Alpha, a.EditObjectsPolyLineShadow = shadow;
        a.EditObjectsPolyLineLineWeight = s.PolyLine.LineWeight, a.EditObjectsPolyLineLineStyle = s.PolyLine.LineStyle;
        a.EditObjectsPolyLineColorStyle = s.PolyLine.ColorStyle;
        a.EditObjectsPolyLineColorFill = static_cast<int>(s.PolyLine.clrFill);
        a.EditObjectsPolyLineColorGradient = static_cast<int>(s.PolyLine.clrFillGradient);
        a.EditObjectsPolyLineColorOutline = static_cast<int>(s.PolyLine.clrOutline);
        // Reduced again here, as a style need not have come through ReadStyle or StyleOfObject. An
        // empty name in the style empties the caller's name too.
        nodePicture = FileNamePart(s.PolyLineGraphicFile);
        return true;
    case kObjectHint:
        a.EditObjectsHintAlpha = s.Alpha, a.EditObjectsHintShadow = shadow;
        a.EditObjectsHintColor = static_cast<int>(s.Hint.clrText), a.EditObjectsHintSize = s.Hint.nSize;
        a.EditObjectsHintAlignment = s.Hint.nAlignment;
        face(a.EditObjectsHintHLogFont, s.Hint.hLogFont);
        a.EditObjectsHintBorderColor = static_cast<int>(s.Hint.clrBorder), a.EditObjectsHintFill = s.Hint.bFill;
        a.EditObjectsHintFillColor = static_cast<int>(s.Hint.clrFill), a.EditObjectsHintLineWeight = s.Hint.nLineWeight;
        a.EditObjectsHintLineStyle = s.Hint.nLineStyle, a.EditObjectsHintCorner = s.Hint.nCorner;
        return true;
    case kObjectText:
        a.EditObjectsTextAlpha = s.Alpha, a.EditObjectsTextShadow = shadow;
        a.EditObjectsTextSize = s.Text.nFontSize, a.EditObjectsTextAlignment = s.Text.nAlignment;
        a.EditObjectsTextAlignmentV = s.Text.nAlignmentV, a.EditObjectsTextColor = static_cast<int>(s.Text.clrText);
        a.EditObjectsTextColorGradient = static_cast<int>(s.Text.clrTextGradient);
        a.EditObjectsTextGradientFill = s.Text.bGradientFill, a.EditObjectsTextEffect = s.Text.nTextEffect;
        a.EditObjectsTextOutline1Color = static_cast<int>(s.Text.clrOutline1);
        a.EditObjectsTextOutline2Color = static_cast<int>(s.Text.clrOutline2);
        a.EditObjectsTextOutline1Weight = s.Text.nSizeOutline1, a.EditObjectsTextOutline2Weight = s.Text.nSizeOutline2;
        a.EditObjectsTextReflectionEffect = s.Text.bReflectionEffect;
        face(a.EditObjectsTextHLogFont, s.Text.hLogFont);
        return true;
    case kObjectCallout:
        a.EditObjectsCalloutAlpha = s.Alpha, a.EditObjectsCalloutShadow = shadow;
        a.EditObjectsCalloutColor = static_cast<int>(s.Callout.clrText), a.EditObjectsCalloutSize = s.Callout.nSize;
        a.EditObjectsCalloutAlignment = s.Callout.nAlignment, a.EditObjectsCalloutDirection = s.Callout.nDirection;
        face(a.EditObjectsCalloutHLogFont, s.Callout.hLogFont);
        calloutPicture = FileNamePart(s.CalloutGraphicFile);
        return true;
    // Reached for types without styles; the settings and both names are then untouched.
    default:
        return false;
    }
}
