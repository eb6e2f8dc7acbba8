/*
 * Checks the writer and the reader of TVQDOC documents by round trips, exact bytes, older versions
 * and damaged input. Bytes spells a document by hand, field by field, and FillEveryType supplies
 * one object of each of ten types. Round trips go through files in a temporary folder and end in
 * ExpectSameObjects, layout tests compare the written file with a Bytes string, and damaged
 * documents are read straight from memory. Damage before the objects must give an error code,
 * while damaged object records still give success, with the objects that could be read.
 */
#include "editor/TvqDocument.h"
#include "imagefile/tests/AllocationWatch.h"
#include "imagefile/tests/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace
{

using codectest::ReadBytes;
using codectest::TempFolder;
using codectest::WriteBytes;
namespace fs = std::filesystem;

// Little-endian bytes for documents built by hand.
struct Bytes
{
    std::string s;
    // Each writer returns the object itself, so that calls chain in file order. The cast keeps the
    // low 8 bits.
    Bytes& U8(unsigned v)
    {
        s.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& U16(unsigned v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
    // The low half goes first: 0x00112233 comes out as 33 22 11 00.
    Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Bytes& Zeros(size_t n)
    {
        s.append(n, '\0');
        return *this;
    }
    // Negative coordinates go out in two's complement: -5 becomes FB FF FF FF.
    Bytes& Point(int32_t x, int32_t y) { return U32(uint32_t(x)).U32(uint32_t(y)); }
    Bytes& F32(float v)
    {
        uint32_t bits = 0;
        // Copies the bits, not the number: 15.5f goes out as 0x41780000.
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    // n text units: the text, then zeros.
    Bytes& Units(std::u16string_view text, size_t n)
    {
        // Writes exactly n units whatever the length of the text: "Hi" with n = 5 gives 10 bytes,
        // the last 6 of them zero, and a longer text is cut.
        for (size_t i = 0; i < n; ++i)
            U16(i < text.size() ? text[i] : 0);
        return *this;
    }
    // 92 bytes in all: five 32-bit fields, eight single bytes and 32 units of face name. Where the
    // font is empty, the tests write it as Zeros(92).
    Bytes& Font(const LOGFONTW& f)
    {
        U32(uint32_t(f.lfHeight)).U32(uint32_t(f.lfWidth)).U32(uint32_t(f.lfEscapement));
        U32(uint32_t(f.lfOrientation)).U32(uint32_t(f.lfWeight));
        U8(f.lfItalic).U8(f.lfUnderline).U8(f.lfStrikeOut).U8(f.lfCharSet).U8(f.lfOutPrecision);
        U8(f.lfClipPrecision).U8(f.lfQuality).U8(f.lfPitchAndFamily);
        // The view ends at the first zero of the name and Units fills the rest, so the name needs
        // a terminator.
        return Units(std::u16string_view(f.lfFaceName), LF_FACESIZE);
    }
    Bytes& Magic(const char* text)
    {
        // Nine units, 18 bytes: seven characters and two zeros. The text must have at least seven
        // characters.
        for (int i = 0; i < 9; ++i)
            U16(i < 7 ? static_cast<unsigned char>(text[i]) : 0);
        return *this;
    }
    // A 2 x 1 picture at 24 bits, raw: 8 bytes of pixels.
    Bytes& Picture24(bool dpi = true)
    {
        // Width, height and depth. A row of two pixels is 6 bytes, padded to 8, and the padding is
        // stored too.
        U32(2).U32(1).U32(24);
        if (dpi)
            U32(72).U32(72);
        // Zero marks raw pixels; a compressed picture has 1 here, followed by the size of its
        // block.
        U32(0);
        for (int i = 0; i < 8; ++i)
            U8(i + 1);
        return *this;
    }
    Bytes& Header(uint32_t type, uint32_t id, int32_t l = 1, int32_t t = 2, int32_t r = 30, int32_t b = 40)
    {
        // The leading 50 is the size of the header without this field: type, id and box take 24
        // bytes, shadow flag to hidden flag 12, the tag 6 and the two closing zeros 8.
        U32(50).U32(type).U32(id).U32(l).U32(t).U32(r).U32(b);
        U8(1).U32(0x00112233).U8(200).U32(0).U8(0).U8(0);
        s.append("TVQPIC", 6);
        return U32(0).U32(0);
    }
};

class TvqDocumentTest : public TempFolder
{
protected:
    // Goes through a real file, so opening and reading it are covered too. Mode 0 asks for the
    // whole document and mode 1 for the preview. The results land in the fields of the fixture.
    NImageFileResult Read(const std::string& bytes, int mode = 0)
    {
        WriteBytes(Path("in.tvqdoc"), bytes);
        return ReadTvqDocument(list, picture, U16("in.tvqdoc").c_str(), &position, &width, &height, mode,
                               &xmp, &exif);
    }
    // Writes the objects uncompressed into "doc.tvqdoc" over the picture that Bytes::Picture24 spells.
    NImageFileResult WriteOverSmallPicture(const EditObjectList& objects)
    {
        // The stride is 8 for 6 bytes of pixels, so the loop also sets the two padding bytes,
        // which reach the file as they stand.
        NImage main(2, 1, 24, 0);
        for (int i = 0; i < 8; ++i)
            main.pixels[i] = static_cast<BYTE>(i + 1);
        main.dpiX = main.dpiY = 72;
        // No compression, preview or metadata, so the magic is followed by nine zero bytes and
        // then the picture.
        return WriteTvqDocument(objects, main, U16("doc.tvqdoc").c_str(), false, nullptr, false, "", "");
    }

    // Shared by the reads of one test. A second read has to replace the list, not add to it: the
    // tests that read twice expect the count of the last document.
    EditObjectList list;
    NImage picture;
    uint64_t position = 0;
    uint32_t width = 0, height = 0;
    std::string xmp, exif;
};

void FillPattern(NImage& image)
{
    // Covers the padding as well, because Pixels takes whole rows. The value wraps at 256: byte 40
    // of row 2 is 280 + 26 = 306, stored as 50.
    for (int y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.stride; ++x)
            image.Row(y)[x] = static_cast<BYTE>(x * 7 + y * 13);
}

std::string Pixels(const NImage& image)
{
    return std::string(reinterpret_cast<const char*>(image.pixels), size_t(image.stride) * image.height);
}

// One object of every writable type with every field set.
void FillEveryType(EditObjectList& list)
{
    // Values shared by the ten objects; just the id and the left edge differ. With ids up to 10
    // and a right edge of 50 the box keeps some width, without which the object would not be
    // stored.
    auto header = [](EditObject& h, uint32_t id)
    {
        h.Id = id;
        h.Rect = {static_cast<LONG>(id), 2, 50, 60};
        h.Shadow = 1;
        h.ShadowColor = 0x010203;
        h.Alpha = 99;
        h.Rotation = 15.5f;
        h.Hidden = 1;
        // Six characters and no terminator, so Tag has to be read with its length, as
        // ExpectSameObjects does.
        std::memcpy(h.Tag, "PHOTO1", 6);
    };
    // Starts zeroed, because the comparisons take the whole LOGFONTW with memcmp and the unused
    // end of the name counts.
    LOGFONTW font{};
    font.lfHeight = -13;
    font.lfWeight = 700;
    font.lfItalic = 1;
    // 12 bytes are five letters and the terminator, at two bytes each.
    std::memcpy(font.lfFaceName, u"Serif", 12);

    RectangleObjectData rect;
    rect.clrBorder = 0xAA;
    rect.clrFill = 0xBB;
    rect.bFill = 1;
    rect.nBorderWeight = 3;
    rect.nBorderStyle = 2;
    rect.nCorner = 8;
    EditObject h2;
    header(h2, 1);
    list.AddRectangle(h2, &rect);

    EllipseObjectData ellipse;
    ellipse.clrFill = 0xCC;
    ellipse.nBorderWeight = 4;
    EditObject h3;
    header(h3, 2);
    list.AddEllipse(h3, &ellipse);

    PencilObjectData pencil;
    pencil.clrBorder = 0xDD;
    pencil.LineWeight = 5;
    pencil.LineStyle = 1;
    // The -5 checks that the sign survives. nCount is not set here, although the copy read back
    // must report 3.
    pencil.Points = {{1, 2}, {3, 4}, {-5, 6}};
    EditObject h6;
    header(h6, 3);
    list.AddPencil(h6, &pencil);

    HintObjectData hint;
    CopyFixedText(hint.Text, u"hint text");
    hint.clrText = 0x11;
    hint.nSize = 12;
    hint.hLogFont = font;
    hint.nAlignment = 1;
    hint.bFill = 1;
    hint.nCorner = 3;
    hint.nLineWeight = 2;
    hint.PointerTip = {7, 8};
    hint.PointerBase = {9, 10};
    EditObject h7;
    header(h7, 4);
    list.AddHint(h7, &hint);

    CalloutObjectData callout;
    CopyFixedText(callout.Text, u"callout");
    callout.hLogFont = font;
    callout.nDirection = 3;
    // FillPattern overwrites the colour, so the fourth byte of the pixels varies like the other
    // three.
    callout.Picture.Create(5, 3, 32, 0x80402010);
    FillPattern(callout.Picture);
    EditObject h9;
    header(h9, 5);
    list.AddCallout(h9, &callout);

    TextObjectData text;
    // Five units, but 7 bytes in UTF-8, so a length counted in the wrong measure would show.
    text.Text = u"Gr\u00fc\u00dfe";
    text.hLogFont = font;
    text.nFontSize = 20;
    text.nAlignment = 2;
    text.nAlignmentV = 1;
    text.clrText = 0x22;
    text.bGradientFill = 1;
    text.clrTextGradient = 0x33;
    text.nTextEffect = 4;
    text.clrOutline1 = 0x44;
    text.clrOutline2 = 0x55;
    text.nSizeOutline1 = 6;
    text.nSizeOutline2 = 7;
    text.bReflectionEffect = 1;
    EditObject h11;
    header(h11, 6);
    list.AddText(h11, &text);

    // One payload serves both bezier types, whose records share a layout.
    BezierObjectData bezier;
    bezier.LineWeight = 3;
    bezier.ArrowStyle = 2;
    bezier.clrOutline = 0x66;
    bezier.Start = {1, 1};
    bezier.Control1 = {2, 3};
    bezier.Control2 = {4, 5};
    bezier.End = {6, 7};
    EditObject h12;
    header(h12, 7);
    list.AddArrowBezier(h12, &bezier);
    EditObject h13;
    header(h13, 8);
    list.AddLineBezier(h13, &bezier);

    PolyLineObjectData poly;
    poly.LineWeight = 2;
    poly.clrFillGradient = 0x77;
    poly.bHideNodes = 1;
    poly.Points = {{10, 10}, {20, 30}};
    poly.NodePicture.Create(4, 4, 24, 0x00FF00);
    FillPattern(poly.NodePicture);
    EditObject h14;
    header(h14, 9);
    list.AddPolyLine(h14, &poly);

    BitmapObjectData bitmap;
    // -10 and 20 fit a signed byte, while -300 needs 16 bits; the file uses just these widths.
    bitmap.nSaturation = -10;
    bitmap.nContrast = 20;
    bitmap.nBrightness = -300;
    bitmap.nWarpMode = 2;
    // Runs from -20 to 57 in steps of 11, so both the signs and the order of the corners are
    // checked.
    for (int i = 0; i < 8; ++i)
        bitmap.Corners[i] = static_cast<int16_t>(i * 11 - 20);
    BYTE palette[768] = {};
    for (int i = 0; i < 768; ++i)
        palette[i] = static_cast<BYTE>(255 - i);
    // Six pixels at 8 bits make a row of 8 bytes with its padding. The 768 palette bytes are 256
    // colours of three.
    bitmap.Picture.Create(6, 5, 8, 0, palette);
    FillPattern(bitmap.Picture);
    bitmap.Picture.dpiX = 300;
    bitmap.Picture.dpiY = 150;
    EditObject h15;
    header(h15, 10);
    list.AddBitmap(h15, &bitmap);
}

// The first list is the one written and the second the one read back, so checks against a literal
// look at the second alone. The type in the first decides how both payloads are read.
void ExpectSameObjects(const EditObjectList& a, const EditObjectList& b)
{
    ASSERT_EQ(a.Count(), b.Count());
    for (size_t i = 0; i < a.Count(); ++i)
    {
        const EditObject& x = *a.At(i);
        const EditObject& y = *b.At(i);
        SCOPED_TRACE(x.Type);
        EXPECT_EQ(x.Type, y.Type);
        EXPECT_EQ(x.Id, y.Id);
        EXPECT_EQ(std::memcmp(&x.Rect, &y.Rect, sizeof(RECT)), 0);
        EXPECT_EQ(x.Shadow, y.Shadow);
        EXPECT_EQ(x.ShadowColor, y.ShadowColor);
        EXPECT_EQ(x.Alpha, y.Alpha);
        EXPECT_EQ(x.Rotation, y.Rotation);
        EXPECT_EQ(x.Locked, y.Locked);
        EXPECT_EQ(x.Hidden, y.Hidden);
        EXPECT_EQ(std::string(x.Tag, 6), std::string(y.Tag, 6));
        EXPECT_EQ(y.Reserved1, 0);
        switch (x.Type)
        {
        case kObjectRectangle:
        {
            auto *p = x.PayloadAs<RectangleObjectData>(), *q = y.PayloadAs<RectangleObjectData>();
            EXPECT_EQ(p->clrBorder, q->clrBorder);
            EXPECT_EQ(p->clrFill, q->clrFill);
            EXPECT_EQ(p->bFill, q->bFill);
            EXPECT_EQ(p->nBorderWeight, q->nBorderWeight);
            EXPECT_EQ(p->nBorderStyle, q->nBorderStyle);
            EXPECT_EQ(p->nCorner, q->nCorner);
            break;
        }
        case kObjectEllipse:
            EXPECT_EQ(x.PayloadAs<EllipseObjectData>()->clrFill, y.PayloadAs<EllipseObjectData>()->clrFill);
            EXPECT_EQ(x.PayloadAs<EllipseObjectData>()->nBorderWeight,
                      y.PayloadAs<EllipseObjectData>()->nBorderWeight);
            break;
        case kObjectPencil:
        {
            auto *p = x.PayloadAs<PencilObjectData>(), *q = y.PayloadAs<PencilObjectData>();
            EXPECT_EQ(p->LineWeight, q->LineWeight);
            EXPECT_EQ(p->LineStyle, q->LineStyle);
            EXPECT_EQ(p->Points, q->Points);
            // The count has to match the three points that FillEveryType gives.
            EXPECT_EQ(q->nCount, 3);
            break;
        }
        case kObjectHint:
        {
            auto *p = x.PayloadAs<HintObjectData>(), *q = y.PayloadAs<HintObjectData>();
            EXPECT_EQ(std::u16string(p->Text), std::u16string(q->Text));
            // Compares the font byte for byte, the face name after its terminator included.
            EXPECT_EQ(std::memcmp(&p->hLogFont, &q->hLogFont, sizeof(LOGFONTW)), 0);
            EXPECT_EQ(p->PointerTip, q->PointerTip);
            EXPECT_EQ(p->PointerBase, q->PointerBase);
            EXPECT_EQ(p->nCorner, q->nCorner);
            EXPECT_EQ(p->bFill, q->bFill);
            break;
        }
        case kObjectCallout:
        {
            auto *p = x.PayloadAs<CalloutObjectData>(), *q = y.PayloadAs<CalloutObjectData>();
            EXPECT_EQ(std::u16string(p->Text), std::u16string(q->Text));
            EXPECT_EQ(p->nDirection, q->nDirection);
            EXPECT_EQ(Pixels(p->Picture), Pixels(q->Picture));
            break;
        }
        case kObjectText:
        {
            auto *p = x.PayloadAs<TextObjectData>(), *q = y.PayloadAs<TextObjectData>();
            EXPECT_EQ(p->Text, q->Text);
            EXPECT_EQ(std::memcmp(&p->hLogFont, &q->hLogFont, sizeof(LOGFONTW)), 0);
            EXPECT_EQ(p->nFontSize, q->nFontSize);
            EXPECT_EQ(p->nAlignment, q->nAlignment);
            EXPECT_EQ(p->nAlignmentV, q->nAlignmentV);
            EXPECT_EQ(p->clrText, q->clrText);
            EXPECT_EQ(p->bGradientFill, q->bGradientFill);
            EXPECT_EQ(p->clrTextGradient, q->clrTextGradient);
            EXPECT_EQ(p->nTextEffect, q->nTextEffect);
            EXPECT_EQ(p->clrOutline1, q->clrOutline1);
            EXPECT_EQ(p->clrOutline2, q->clrOutline2);
            EXPECT_EQ(p->nSizeOutline1, q->nSizeOutline1);
            EXPECT_EQ(p->nSizeOutline2, q->nSizeOutline2);
            EXPECT_EQ(p->bReflectionEffect, q->bReflectionEffect);
            break;
        }
        case kObjectArrowBezier:
        case kObjectLineBezier:
        {
            auto *p = x.PayloadAs<BezierObjectData>(), *q = y.PayloadAs<BezierObjectData>();
            EXPECT_EQ(p->LineWeight, q->LineWeight);
            EXPECT_EQ(p->ArrowStyle, q->ArrowStyle);
            EXPECT_EQ(p->clrOutline, q->clrOutline);
            EXPECT_EQ(p->Start, q->Start);
            EXPECT_EQ(p->Control1, q->Control1);
            EXPECT_EQ(p->Control2, q->Control2);
            EXPECT_EQ(p->End, q->End);
            EXPECT_EQ(q->Reserved[0], 0);
            break;
        }
        case kObjectPolyLine:
        {
            auto *p = x.PayloadAs<PolyLineObjectData>(), *q = y.PayloadAs<PolyLineObjectData>();
            EXPECT_EQ(p->LineWeight, q->LineWeight);
            EXPECT_EQ(p->clrFillGradient, q->clrFillGradient);
            EXPECT_EQ(p->bHideNodes, q->bHideNodes);
            EXPECT_EQ(p->Points, q->Points);
            EXPECT_EQ(Pixels(p->NodePicture), Pixels(q->NodePicture));
            break;
        }
        case kObjectBitmap:
        {
            auto *p = x.PayloadAs<BitmapObjectData>(), *q = y.PayloadAs<BitmapObjectData>();
            EXPECT_EQ(p->nSaturation, q->nSaturation);
            EXPECT_EQ(p->nContrast, q->nContrast);
            EXPECT_EQ(p->nBrightness, q->nBrightness);
            EXPECT_EQ(p->nWarpMode, q->nWarpMode);
            EXPECT_EQ(std::memcmp(p->Corners, q->Corners, sizeof(p->Corners)), 0);
            EXPECT_EQ(q->Picture.bitCount, 8);
            EXPECT_EQ(q->Picture.dpiX, 300u);
            EXPECT_EQ(Pixels(p->Picture), Pixels(q->Picture));
            EXPECT_EQ(std::memcmp(p->Picture.palette, q->Picture.palette, sizeof(p->Picture.palette)), 0);
            break;
        }
        // A type added to FillEveryType without a case here fails instead of passing unchecked.
        default:
            ADD_FAILURE() << "unexpected type";
        }
    }
}

TEST_F(TvqDocumentTest, EveryObjectTypeComesBackFieldForFieldInBothCompressionModes)
{
    EditObjectList source;
    FillEveryType(source);
    ASSERT_EQ(source.Count(), 10u);
    // 17 pixels are 51 bytes, so each row has one byte of padding, and it must survive as well.
    NImage main(17, 9, 24, 0);
    FillPattern(main);
    main.dpiX = 200;
    for (bool compress : {false, true})
    {
        SCOPED_TRACE(compress);
        // The explicit length 8 keeps the two zero bytes; a plain literal would end after "Exif".
        ASSERT_EQ(WriteTvqDocument(source, main, U16("doc.tvqdoc").c_str(), compress, nullptr, false,
                                   "<x:xmp/>", std::string("Exif\0\0MM", 8)),
                  kImageFileNoError);
        const std::string bytes = ReadBytes(Path("doc.tvqdoc"));
        ASSERT_EQ(Read(bytes), kImageFileNoError);
        // The reader must stop exactly at the end of the file, with nothing left over.
        EXPECT_EQ(position, bytes.size());
        EXPECT_EQ(width, 17u);
        EXPECT_EQ(xmp, "<x:xmp/>");
        EXPECT_EQ(exif, std::string("Exif\0\0MM", 8));
        EXPECT_EQ(Pixels(picture), Pixels(main));
        EXPECT_EQ(picture.dpiX, 200u);
        ExpectSameObjects(source, list);
        // 10 is the id of the last object in the file.
        EXPECT_EQ(list.CurrentId, 10);
    }
}

// Spells the whole file for a pencil and an empty text, so that a change of order, width or
// default value shows. The third object leaves no bytes at all.
TEST_F(TvqDocumentTest, TheFileLayoutIsByteExact)
{
    EditObjectList source;
    PencilObjectData pencil;
    pencil.clrBorder = 0x0A0B0C;
    pencil.LineWeight = 5;
    pencil.LineStyle = 2;
    pencil.Points = {{1, 2}, {3, 4}, {5, 6}};
    EditObject header;
    header.Id = 7;
    header.Rect = {1, 2, 30, 40};
    header.Shadow = 1;
    header.ShadowColor = 0x00112233;
    header.Alpha = 200;
    std::memcpy(header.Tag, "TVQPIC", 6);
    source.AddPencil(header, &pencil);
    TextObjectData text;
    text.Text.clear();
    EditObject textHeader;
    textHeader.Id = 8;
    textHeader.Rect = {0, 0, 1, 1};
    source.AddText(textHeader, &text);
    EditObject empty;
    empty.Id = 9;
    empty.Rect = {5, 5, 5, 10}; // zero width: not stored
    RectangleObjectData rect;
    source.AddRectangle(empty, &rect);

    ASSERT_EQ(WriteOverSmallPicture(source), kImageFileNoError);

    Bytes expected;
    // Magic, two metadata sizes of 0, a preview flag of 0, then the picture.
    expected.Magic("TVQDOC3").U32(0).U32(0).U8(0).Picture24();
    // 40 is four fields of 4 bytes and three points of 8. The style is stored before the weight,
    // the reverse of the order in which they are set above.
    expected.Header(kObjectPencil, 7).U32(40).U32(0x0A0B0C).U32(2).U32(5).U32(3);
    for (int v = 1; v <= 6; ++v)
        expected.U32(v);
    // Written out because Bytes::Header puts in a shadow and a tag, while this object keeps its
    // defaults, such as an alpha of 255.
    expected.U32(50).U32(kObjectText).U32(8).U32(0).U32(0).U32(1).U32(1);
    expected.U8(0).U32(0).U8(255).U32(0).U8(0).U8(0).Zeros(6).U32(0).U32(0);
    // The 131 bytes are the unit count 4, font 92, font size 4, two alignments 2, text colours 8,
    // gradient flag and effect 2, outline colours 8, outline sizes and reflection flag 3, and two
    // closing zeros 8. An empty text drops none of these, just the units.
    expected.U32(131).U32(0).Zeros(92).U32(10).U8(0).U8(0).U32(0).U32(0).U8(0).U8(0).U32(0).U32(0);
    expected.U8(5).U8(5).U8(0).U32(0).U32(0);
    EXPECT_EQ(ReadBytes(Path("doc.tvqdoc")), expected.s);
}

// The objects of FillEveryType written without compression: each record after its object header is
// laid out field by field as the file format has it.
TEST_F(TvqDocumentTest, EveryObjectTypeIsWrittenInItsLayout)
{
    // A round trip would also pass if writer and reader shared the same mistake; comparing with
    // spelt-out bytes ties the writer to the format itself.
    EditObjectList source;
    FillEveryType(source);
    ASSERT_EQ(WriteOverSmallPicture(source), kImageFileNoError);

    // Has to stay equal to the font in FillEveryType.
    LOGFONTW font{};
    font.lfHeight = -13;
    font.lfWeight = 700;
    font.lfItalic = 1;
    std::memcpy(font.lfFaceName, u"Serif", 12);
    // The header as the list holds it (the copy rules decide on the turn); the records are spelt out.
    auto header = [](Bytes& b, const EditObject& o)
    {
        b.U32(50).U32(o.Type).U32(o.Id).Point(o.Rect.left, o.Rect.top).Point(o.Rect.right, o.Rect.bottom);
        b.U8(o.Shadow).U32(o.ShadowColor).U8(o.Alpha).F32(o.Rotation).U8(o.Locked).U8(o.Hidden);
        b.s.append(o.Tag, 6);
        b.U32(0).U32(0);
    };
    // Depths up to 8 bits carry a palette of 1 << depth colours, red first: 256 x 3 = 768 bytes at
    // 8 bits. The nodes of a polyline pass false for dpi, as their picture stores no resolution.
    auto picture = [](Bytes& b, const NImage& p, bool dpi)
    {
        b.U32(uint32_t(p.width)).U32(uint32_t(p.height)).U32(uint32_t(p.bitCount));
        if (dpi)
            b.U32(p.dpiX).U32(p.dpiY);
        if (p.bitCount <= 8)
            for (int i = 0; i < (1 << p.bitCount); ++i)
                b.U8(p.palette[i].rgbtRed).U8(p.palette[i].rgbtGreen).U8(p.palette[i].rgbtBlue);
        b.U32(0);
        b.s += Pixels(p);
    };
    // The start shared by hint and callout records. The caller passes the result of U32(size), so
    // the record size is already written when the text begins.
    auto textHead = [&](Bytes& b, std::u16string_view text, uint32_t colour, int32_t size, int32_t alignment)
    { b.Units(text, kFixedTextUnits).U32(colour).U32(uint32_t(size)).Font(font).U32(uint32_t(alignment)); };
    auto bezier = [](Bytes& b)
    {
        // 60 bytes: 8 for the four 16-bit fields, 12 for the three 32-bit ones, 32 for the four
        // points and 8 for the two closing zeros.
        b.U32(60).U16(3).U16(0).U16(0).U16(2).U32(0).U32(0).U32(0x66);
        b.Point(1, 1).Point(2, 3).Point(4, 5).Point(6, 7).U32(0).U32(0);
    };

    Bytes expected;
    expected.Magic("TVQDOC3").U32(0).U32(0).U8(0).Picture24();
    ASSERT_EQ(source.Count(), 10u);
    for (size_t i = 0; i < source.Count(); ++i)
    {
        const EditObject& o = *source.At(i);
        header(expected, o);
        Bytes& b = expected;
        switch (o.Type)
        {
        case kObjectRectangle:
            // The one-byte fill flag is followed by three zeros to fill 4 bytes, which makes 24 in
            // all.
            b.U32(24).U32(0xAA).U32(0xBB).U8(1).Zeros(3).U32(3).U32(2).U32(8);
            break;
        case kObjectEllipse:
            b.U32(20).U32(0).U32(0xCC).U8(0).Zeros(3).U32(4).U32(0);
            break;
        case kObjectPencil:
            b.U32(40).U32(0xDD).U32(1).U32(5).U32(3).Point(1, 2).Point(3, 4).Point(-5, 6);
            break;
        case kObjectHint:
            // The fields after the shared start take 40 bytes, which leaves 16528 - 40 = 16488 for
            // the start itself.
            textHead(b.U32(16528), u"hint text", 0x11, 12, 1);
            b.U32(0).U32(0).U8(1).Zeros(3).U32(3).U32(0).U32(2).Point(7, 8).Point(9, 10);
            break;
        case kObjectCallout:
            // Here 4 + 4 + 864 = 872 bytes follow the shared start, and 17360 - 872 is again
            // 16488. The picture comes after the counted bytes and is not part of the size.
            textHead(b.U32(17360), u"callout", 0, 0, 0);
            b.U32(3).U32(0).Zeros(864);
            picture(b, o.PayloadAs<CalloutObjectData>()->Picture, true);
            break;
        case kObjectText:
            // Two bytes for each of the five units are added to the 131 of an empty text.
            b.U32(131 + 10)
                .U32(5)
                .Units(u"Gr\u00fc\u00dfe", 5)
                .Font(font)
                .U32(20)
                .U8(2)
                .U8(1)
                .U32(0x22)
                .U32(0x33);
            b.U8(1).U8(4).U32(0x44).U32(0x55).U8(6).U8(7).U8(1).U32(0).U32(0);
            break;
        case kObjectArrowBezier:
        case kObjectLineBezier:
            bezier(b);
            break;
        case kObjectPolyLine:
        {
            const NImage& nodes = o.PayloadAs<PolyLineObjectData>()->NodePicture;
            // Unlike the callout, this size covers the picture too: 64 bytes of fields, points and
            // picture head, and 48 of pixels (4 rows of 12), make 112.
            b.U32(uint32_t(20 + 4 + 4 + 4 + 16 + 12 + 4 + Pixels(nodes).size()));
            b.U16(2).U16(0).U16(0).U16(0).U32(0).U32(0x77).U32(0).U8(1).Zeros(3).U32(0);
            b.U32(2).Point(10, 10).Point(20, 30);
            picture(b, nodes, false);
            break;
        }
        case kObjectBitmap:
            // This size counts its own 4 bytes: 37 more follow before the picture. 0xF6 is -10 in
            // one byte, and 0x10000 - 300 is -300 in 16 bits.
            b.U32(41).U8(0xF6).U8(20).U16(0x10000 - 300).U8(2);
            for (int c = 0; c < 8; ++c)
                b.U16(uint16_t(c * 11 - 20));
            b.Zeros(16);
            picture(b, o.PayloadAs<BitmapObjectData>()->Picture, true);
            break;
        default:
            ADD_FAILURE() << "unexpected type " << o.Type;
        }
    }
    const std::string written = ReadBytes(Path("doc.tvqdoc"));
    // The length of the equal prefix, so that a failure names the first byte that differs.
    const size_t same =
        size_t(std::mismatch(written.begin(), written.end(), expected.s.begin(), expected.s.end()).first -
               written.begin());
    // Equality here says that the file begins with all the expected bytes; the next check rules
    // out anything after them.
    EXPECT_EQ(same, expected.s.size());
    EXPECT_EQ(written.size(), expected.s.size());
}

TEST_F(TvqDocumentTest, MagicIsMatchedIgnoringCaseAndOnlyForVersionsOneToThree)
{
    Bytes lower;
    lower.Magic("tvqdoc3").U32(0).U32(0).U8(0).Picture24();
    EXPECT_EQ(Read(lower.s), kImageFileNoError);
    Bytes four;
    four.Magic("TVQDOC4").U32(0).U32(0).U8(0).Picture24();
    EXPECT_EQ(Read(four.s), kImageFileFormatWrongId);
    // Three bytes cannot hold the 18 of the magic, which counts as a wrong id and not as a damaged
    // document.
    EXPECT_EQ(Read("TVQ"), kImageFileFormatWrongId);
    // A file that does not exist is reported as a failure to open, apart from wrong contents.
    EXPECT_EQ(
        ReadTvqDocument(list, picture, U16("missing").c_str(), &position, &width, &height, 0, &xmp, &exif),
        kImageFileFailedOpenRead);
}

TEST_F(TvqDocumentTest, OldDocumentsAreReadWithTheirTypesConverted)
{
    // Version 1: no metadata and no preview flag.
    Bytes v1;
    v1.Magic("TVQDOC1").Picture24();
    // A legacy line, a legacy arrow, an old text, an old picture and an old styled picture.
    v1.Header(kObjectLine, 1).U32(28).U32(0x0000FF).U32(3).U32(1).U32(10).U32(11).U32(20).U32(21);
    // Shares id 1 with the line before it, so the reader has to give it another. The last field,
    // 6, comes back as ArrowStyle.
    v1.Header(kObjectArrow, 1).U32(32).U32(0x00FF00).U32(4).U32(2).U32(1).U32(2).U32(3).U32(4).U32(6);
    // 16492 is 16384 bytes of text (two units and 16380 zeros), colour 4, size 4, font 92 and the
    // two fields on the next line.
    v1.Header(kObjectOldText, 5).U32(16492).U16('H').U16('i').Zeros(16380).U32(0xABCDEF).U32(14).Zeros(92);
    // The alignment comes back as 2, the low byte of 0x102.
    v1.U32(0x102).U32(0);
    // This old type has no record size; its picture follows the header directly.
    v1.Header(kObjectOldBitmap, 6).Picture24();
    // 0x42340000 is the float 45.0, which ends up in Rotation of the object. F6 and FFFE are read
    // as signed values, -10 and -2.
    v1.Header(kObjectOldStyledBitmap, 7).U32(20).U32(0x42340000).U8(0xF6).U8(5).U16(0xFFFE).Zeros(12);
    v1.Picture24();
    // An old header of 3936 bytes: type, id, box, shadow flag and colour, the rest skipped.
    v1.U32(3936)
        .U32(kObjectRectangle)
        .U32(8)
        .U32(0)
        .U32(0)
        .U32(9)
        .U32(9)
        .U32(5)
        .U32(0x123456)
        .Zeros(3936 - 32);
    // The old header has eight fields of 4 bytes, 32 in all, and zeros up to 3936, so the record
    // size of 24 starts right here. A reader that skipped a wrong number of bytes would miss this
    // record.
    v1.U32(24).U32(1).U32(2).U8(1).Zeros(3).U32(3).U32(4).U32(5);
    ASSERT_EQ(Read(v1.s), kImageFileNoError);
    ASSERT_EQ(list.Count(), 6u);
    const EditObject& line = *list.At(0);
    EXPECT_EQ(line.Type, kObjectLineBezier);
    EXPECT_EQ(line.PayloadAs<BezierObjectData>()->End, (ObjectPoint{20, 21}));
    // The straight line turns into a curve whose first control point sits on its end point.
    EXPECT_EQ(line.PayloadAs<BezierObjectData>()->Control1, (ObjectPoint{20, 21}));
    EXPECT_EQ(line.PayloadAs<BezierObjectData>()->clrFill, 0x0000FFu);
    const EditObject& arrow = *list.At(1);
    EXPECT_EQ(arrow.Type, kObjectArrowBezier);
    EXPECT_EQ(arrow.Id, 2u); // the collision with the line is resolved
    EXPECT_EQ(arrow.PayloadAs<BezierObjectData>()->ArrowStyle, 6);
    const EditObject& text = *list.At(2);
    EXPECT_EQ(text.Type, kObjectText);
    EXPECT_EQ(text.PayloadAs<TextObjectData>()->Text, u"Hi");
    EXPECT_EQ(text.PayloadAs<TextObjectData>()->nAlignment, 2);
    EXPECT_EQ(text.PayloadAs<TextObjectData>()->nSizeOutline1, 2);
    // The old record holds no such colour, so the reader supplies white.
    EXPECT_EQ(text.PayloadAs<TextObjectData>()->clrTextGradient, 0xFFFFFFu);
    EXPECT_EQ(list.At(3)->Type, kObjectBitmap);
    EXPECT_EQ(list.At(3)->PayloadAs<BitmapObjectData>()->Picture.width, 2);
    const EditObject& styled = *list.At(4);
    EXPECT_EQ(styled.Type, kObjectBitmap);
    EXPECT_EQ(styled.Rotation, 45.0f);
    EXPECT_EQ(styled.PayloadAs<BitmapObjectData>()->nSaturation, -10);
    EXPECT_EQ(styled.PayloadAs<BitmapObjectData>()->nBrightness, -2);
    const EditObject& oldHeader = *list.At(5);
    // The file has 5 as its shadow flag; it comes back as 1.
    EXPECT_EQ(oldHeader.Shadow, 1);
    EXPECT_EQ(oldHeader.ShadowColor, 0x123456u);
    // The old header is skipped after the shadow colour, so alpha takes the value 255.
    EXPECT_EQ(oldHeader.Alpha, 255);
    EXPECT_EQ(oldHeader.PayloadAs<RectangleObjectData>()->nCorner, 5);

    // Version 2: a preview flag but no metadata; mode 1 without a preview reads the whole document.
    Bytes v2;
    v2.Magic("TVQDOC2").U8(0).Picture24();
    v2.Header(kObjectRectangle, 1).U32(24).Zeros(24);
    ASSERT_EQ(Read(v2.s, 1), kImageFileNoError);
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(picture.width, 2);
}

TEST_F(TvqDocumentTest, UnknownTypesAndHeaderSizesAreSkipped)
{
    Bytes doc;
    doc.Magic("TVQDOC3").U32(0).U32(0).U8(0).Picture24();
    // A record that is not understood is passed over by its size, here 5, which is how the reader
    // finds the next one.
    doc.Header(20, 1).U32(5).Zeros(5);                 // a type outside the table
    doc.U32(100).Zeros(100).U32(3).Zeros(3);           // a header size of 100
    doc.Header(kObjectRectangle, 1).U32(25).Zeros(25); // a fixed payload of the wrong size
    // The one good record comes last: it is found only if the three before it were skipped by
    // exactly their sizes.
    doc.Header(kObjectEllipse, 4).U32(20).Zeros(20);
    ASSERT_EQ(Read(doc.s), kImageFileNoError);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.At(0)->Type, kObjectEllipse);
    EXPECT_EQ(position, doc.s.size());
}

TEST_F(TvqDocumentTest, PreviewIsStoredAtTwentyFourBitsAndReadInModeOne)
{
    EditObjectList source;
    // From the high byte down a colour is blue, green, red, so 0x336699 has blue 0x33. The 32-bit
    // preview 0x80FF8040 keeps FF, 80 and 40 and loses its top byte on the way to 24 bits.
    NImage main(40, 30, 24, 0x336699);
    NImage preview(8, 6, 32, 0x80FF8040);
    ASSERT_EQ(WriteTvqDocument(source, main, U16("doc.tvqdoc").c_str(), true, &preview, true, "", ""),
              kImageFileNoError);
    const std::string bytes = ReadBytes(Path("doc.tvqdoc"));
    // Mode 1 puts the preview into picture, yet width and height still describe the main picture,
    // 40 x 30.
    ASSERT_EQ(Read(bytes, 1), kImageFileNoError);
    EXPECT_EQ(picture.width, 8);
    EXPECT_EQ(picture.bitCount, 24);
    EXPECT_EQ(picture.Row(0)[0], 0xFF); // blue, green, red
    EXPECT_EQ(picture.Row(0)[2], 0x40);
    EXPECT_EQ(width, 40u);
    EXPECT_EQ(height, 30u);
    ASSERT_EQ(Read(bytes, 0), kImageFileNoError);
    EXPECT_EQ(picture.width, 40);
    // Row(29) is the last of the 30 rows, so the picture has to be there up to its end.
    EXPECT_EQ(picture.Row(29)[0], 0x33);
}

TEST_F(TvqDocumentTest, AFailedWriteLeavesTheOldFile)
{
    WriteBytes(Path("doc.tvqdoc"), "old contents");
    EditObjectList source;
    NImage main(2, 2, 24, 0);
    // A folder at the target path makes opening it for writing fail. The document next to it must
    // not change.
    fs::create_directories(Path("doc.tvqdoc.dir"));
    EXPECT_EQ(WriteTvqDocument(source, main, U16("doc.tvqdoc.dir").c_str(), false, nullptr, false, "", ""),
              kImageFileFailedOpenWrite);
    EXPECT_EQ(ReadBytes(Path("doc.tvqdoc")), "old contents");
}

TEST_F(TvqDocumentTest, HostileDocumentsGiveResultCodesWithoutLargeAllocations)
{
    EditObjectList source;
    FillEveryType(source);
    NImage main(9, 7, 24, 0);
    FillPattern(main);
    // Compressed and with metadata and a preview, so the cuts below can fall inside those parts as
    // well.
    ASSERT_EQ(WriteTvqDocument(source, main, U16("doc.tvqdoc").c_str(), true, &main, false, "x", "y"),
              kImageFileNoError);
    const std::string good = ReadBytes(Path("doc.tvqdoc"));
    // Every truncation: the header part answers an error, the object part drops objects.
    for (size_t n = 0; n < good.size(); n += (n < 200 ? 1 : 97))
    {
        // Lengths up to 200 are tried one by one, then in steps of 97. The buffer stays whole
        // behind the pointer, so the reader has to go by n and not by what the bytes say.
        EditObjectList objects;
        NImage image;
        const NImageFileResult r =
            ReadTvqDocumentBytes(objects, image, reinterpret_cast<const BYTE*>(good.data()), n, &position,
                                 &width, &height, 0, &xmp, &exif);
        // Which code comes back depends on where the cut falls, so each of the four will do. What
        // counts is that the read returns and that position stays within n.
        EXPECT_TRUE(r == kImageFileNoError || r == kImageFileFormatWrongId || r == kImageFileFormatInvalid ||
                    r == kImageFileMemoryDecompressionFailed)
            << n << ": " << r;
        EXPECT_LE(position, n);
    }

    struct Case
    {
        const char* name;
        std::string bytes;
        NImageFileResult result;
        // The number of objects expected after the read; cases that leave it out expect an empty
        // list.
        size_t objects = 0;
    };
    // The chain ends in a reference to a temporary, but the deduced return type is a plain Bytes,
    // so the caller gets a copy.
    auto base = [] { return Bytes().Magic("TVQDOC3").U32(0).U32(0).U8(0); };
    // Several sizes wrap in 32 bits: 0x20000000 points of 8 bytes are 2^32 and become 0, as do
    // 0x10000 x 0x10000 pixels. Others claim far more than they bring: 8000 x 8000 at 32 bits is
    // 256,000,000 bytes from a handful. Faults in the metadata, preview or main picture expect an
    // error code. Faults in an object record expect success, with the object dropped or, where
    // noted, kept with what could be read.
    const Case cases[] = {
        {"xmp past the data", Bytes().Magic("TVQDOC3").U32(0xFFFFFFF0).s, kImageFileFormatInvalid},
        {"huge main picture", base().U32(0x7FFFFFFF).U32(0x7FFFFFFF).U32(32).U32(0).U32(0).U32(0).s,
         kImageFileFormatInvalid},
        {"odd depth", base().U32(2).U32(2).U32(7).U32(0).U32(0).U32(0).Zeros(16).s, kImageFileFormatInvalid},
        {"compressed block past the data", base().U32(2).U32(1).U32(24).U32(0).U32(0).U32(1).U32(1000).s,
         kImageFileFormatInvalid},
        {"large picture from a tiny block",
         base().U32(8000).U32(8000).U32(32).U32(0).U32(0).U32(1).U32(8).U32(0x12345678).U32(0).s,
         kImageFileFormatInvalid},
        {"large raw picture cut short", base().U32(8000).U32(8000).U32(32).U32(0).U32(0).U32(0).Zeros(64).s,
         kImageFileFormatInvalid},
        {"garbage zlib", base().U32(2).U32(1).U32(24).U32(0).U32(0).U32(1).U32(4).U32(0x12345678).s,
         kImageFileMemoryDecompressionFailed},
        {"preview past the data", Bytes().Magic("TVQDOC3").U32(0).U32(0).U8(1).U32(5).U32(5).U32(99).s,
         kImageFileFormatInvalid},
        {"pencil count past the data",
         base()
             .Picture24()
             .Header(kObjectPencil, 1)
             .U32(16)
             .U32(0)
             .U32(0)
             .U32(0)
             .U32(0x7FFFFFFF)
             .U32(1)
             .U32(2)
             .s,
         kImageFileNoError, 1}, // the one point the file holds
        {"text units past the data", base().Picture24().Header(kObjectText, 1).U32(131).U32(0xFFFFFFFF).s,
         kImageFileNoError},
        {"polyline count past the data",
         base().Picture24().Header(kObjectPolyLine, 1).U32(32).Zeros(28).U32(0x20000000).s,
         kImageFileNoError},
        {"bitmap picture past the limit",
         base()
             .Picture24()
             .Header(kObjectBitmap, 1)
             .U32(41)
             .Zeros(37)
             .U32(0x10000)
             .U32(0x10000)
             .U32(24)
             .U32(0)
             .U32(0)
             .U32(0)
             .s,
         kImageFileNoError, 1}, // added with an empty picture
        {"bitmap picture larger than its block",
         base()
             .Picture24()
             .Header(kObjectBitmap, 1)
             .U32(41)
             .Zeros(37)
             .U32(4000)
             .U32(4000)
             .U32(32)
             .U32(0)
             .U32(0)
             .U32(1)
             .U32(4)
             .U32(0)
             .s,
         kImageFileNoError},
        {"callout block cut short", base().Picture24().Header(kObjectCallout, 1).U32(17360).Zeros(100).s,
         kImageFileNoError},
        {"skip size past the data", base().Picture24().Header(33, 1).U32(0xFFFFFFFF).s, kImageFileNoError},
        {"header size past the data", base().Picture24().U32(0xFFFFFFFF).s, kImageFileNoError},
    };
#ifdef TVQ_WATCHES_ALLOCATIONS
    // Created after the truncation loop and the table, right before the reads it is meant to
    // cover.
    codectest::AllocationWatch watch;
#endif
    for (const Case& c : cases)
    {
        // Fresh for each case, so that the count cannot include objects of an earlier one.
        EditObjectList objects;
        NImage image;
        EXPECT_EQ(ReadTvqDocumentBytes(objects, image, reinterpret_cast<const BYTE*>(c.bytes.data()),
                                       c.bytes.size(), &position, &width, &height, 0, &xmp, &exif),
                  c.result)
            << c.name;
        EXPECT_EQ(objects.Count(), c.objects) << c.name;
        EXPECT_LE(position, c.bytes.size()) << c.name;
    }
#ifdef TVQ_WATCHES_ALLOCATIONS
    // The limit is 1 MiB for a single block, while some cases claim 64 MB or 256 MB, so a claimed
    // size has to be checked against the data before memory is taken for it.
    EXPECT_LT(watch.LargestSoFar(), size_t(1) << 20);
#endif
}

} // namespace
