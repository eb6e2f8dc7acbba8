/*
 * Checks enhanced and Windows metafiles in memory and on disk: loading, playing, enumerating,
 * converting and recording. Most playback tests build bytes with EmfBuilder or WmfBuilder, turn
 * them into a handle and play that into a white TestDib. The result is compared either with the
 * same calls made directly on a second DIB or with single pixels. Malformed input is tested at two
 * points, because some of it is refused on loading and some only fails while playing. Handles from
 * loading, converting or closing a recording have to be deleted by the test that got them.
 */
#include "platform/gdi/GdiMetafile.h"

#include "EmfBuilder.h"
#include "GdiTestSupport.h"
#include "platform/gdi/GdiClip.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/GdiFills.h"
#include "platform/gdi/GdiPens.h"
#include "platform/gdi/GdiText.h"

#include <functional>
#include <string>

namespace
{
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A 64 x 48 reference device over 16 x 12 mm: 4 pixels a millimetre, frame exactly the device.
EmfBuilder Device64x48(WORD handles = 4)
{
    // The frame counts hundredths of a millimetre, so 1600 by 1200 is the full 16 by 12 mm.
    // handles is the size of the handle table, whose entry 0 stands for the metafile itself, so
    // objects start at index 1.
    return EmfBuilder({0, 0, 1600, 1200}, {64, 48}, {16, 12}, handles);
}

// Sets every pixel to white, so that later comparisons do not rest on what a new DIB contains.
void Clear(TestDib& dib)
{
    RECT all = {0, 0, dib.width, dib.height};
    HBRUSH white = CreateSolidBrush(kWhite);
    FillRect(dib.dc, &all, white);
    DeleteObject(white);
}

// Returns null if the bytes are refused. The handle does not lean on the vector, which callers may
// pass as a temporary; they have to delete the handle.
HENHMETAFILE Load(const std::vector<BYTE>& bytes)
{
    return SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
}

// Loads, plays and deletes in one go. False can mean either that the bytes did not load or that
// playing failed; tests that need to tell them apart use Load.
bool PlayInto(TestDib& dib, const std::vector<BYTE>& bytes, RECT rect)
{
    HENHMETAFILE emf = Load(bytes);
    if (!emf)
        return false;
    const BOOL ok = PlayEnhMetaFile(dib.dc, emf, &rect);
    DeleteEnhMetaFile(emf);
    return ok != FALSE;
}

// Walks the size of a, so b must be at least as large. The assertion stops at the first difference
// and leaves just this helper, so the calling test goes on to its next case.
void ExpectSamePixels(const TestDib& a, const TestDib& b, const std::string& name)
{
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            ASSERT_EQ(a.Value(x, y), b.Value(x, y)) << name << " at " << x << "," << y;
}

// Builds the body of a 16-bit poly record: 16 bytes of bounds left at zero, the point count at
// offset 16, then 4 bytes a point. Three points take 20 + 12 = 32 bytes. Coordinates are narrowed
// to int16_t and have to fit.
std::vector<BYTE> Points16(std::initializer_list<POINT> points)
{
    std::vector<BYTE> out(16, 0); // bounds
    const uint32_t n = static_cast<uint32_t>(points.size());
    out.resize(20);
    std::memcpy(out.data() + 16, &n, 4);
    for (const POINT& p : points)
    {
        const int16_t xy[2] = {static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)};
        out.insert(out.end(), reinterpret_cast<const BYTE*>(xy), reinterpret_cast<const BYTE*>(xy) + 4);
    }
    return out;
}
} // namespace

TEST(GdiMetafile, HeaderAndBitsComeBackAsGiven)
{
    auto bytes = Device64x48().Finish();
    HENHMETAFILE emf = Load(bytes);
    ASSERT_NE(emf, nullptr);
    ENHMETAHEADER h = {};
    // A null buffer asks for the size. GetEnhMetaFileBits below answers the same kind of query,
    // which is how the vector gets its length.
    EXPECT_EQ(GetEnhMetaFileHeader(emf, 0, nullptr), sizeof h);
    EXPECT_EQ(GetEnhMetaFileHeader(emf, sizeof h, &h), sizeof h);
    EXPECT_EQ(h.rclFrame.right, 1600);
    EXPECT_EQ(h.szlDevice.cx, 64);
    std::vector<BYTE> back(GetEnhMetaFileBits(emf, 0, nullptr));
    EXPECT_EQ(back.size(), bytes.size());
    // One byte too few must yield 0 and not a cut copy. The full length on the next line then
    // succeeds.
    EXPECT_EQ(GetEnhMetaFileBits(emf, static_cast<UINT>(back.size() - 1), back.data()), 0u);
    EXPECT_EQ(GetEnhMetaFileBits(emf, static_cast<UINT>(back.size()), back.data()), bytes.size());
    EXPECT_EQ(back, bytes);
    EXPECT_TRUE(DeleteEnhMetaFile(emf));
    EXPECT_FALSE(DeleteEnhMetaFile(emf));
    EXPECT_EQ(GetEnhMetaFileHeader(emf, sizeof h, &h), 0u);
}

// Each record played at the frame's own size draws what its call draws on the DC directly.
TEST(GdiMetafile, RecordsDrawAsTheirCalls)
{
    // Two forms of one drawing: records writes it into a metafile and direct makes the plain
    // calls. They must match pixel for pixel; name tells which pair failed.
    struct Case
    {
        const char* name;
        std::function<void(EmfBuilder&)> records;
        std::function<void(HDC)> direct;
    };
    const std::vector<Case> cases = {
        {"EMR_RECTANGLE", [](EmfBuilder& b) { b.Rec(EMR_RECTANGLE, {5, 6, 40, 30}); },
         [](HDC dc) { Rectangle(dc, 5, 6, 40, 30); }},
        {"EMR_ELLIPSE", [](EmfBuilder& b) { b.Rec(EMR_ELLIPSE, {2, 3, 60, 45}); },
         [](HDC dc) { Ellipse(dc, 2, 3, 60, 45); }},
        {"EMR_ROUNDRECT", [](EmfBuilder& b) { b.Rec(EMR_ROUNDRECT, {4, 4, 50, 40, 12, 10}); },
         [](HDC dc) { RoundRect(dc, 4, 4, 50, 40, 12, 10); }},
        {"EMR_LINETO", [](EmfBuilder& b) { b.Rec(EMR_MOVETOEX, {1, 2}).Rec(EMR_LINETO, {60, 40}); },
         [](HDC dc) { MoveToEx(dc, 1, 2, nullptr); LineTo(dc, 60, 40); }},
        {"EMR_POLYGON16", [](EmfBuilder& b) { b.Raw(EMR_POLYGON16, Points16({{3, 3}, {60, 10}, {20, 44}})); },
         [](HDC dc) { const POINT p[] = {{3, 3}, {60, 10}, {20, 44}}; Polygon(dc, p, 3); }},
        {"EMR_CREATEBRUSHINDIRECT",
         [](EmfBuilder& b) {
             // The first number is the table index the brush is stored under, and EMR_SELECTOBJECT
             // then refers to it by that index.
             b.Rec(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, static_cast<int32_t>(kRed), 0})
                 .Rec(EMR_SELECTOBJECT, {1})
                 .Rec(EMR_RECTANGLE, {10, 10, 30, 30});
         },
         [](HDC dc) {
             HBRUSH brush = CreateSolidBrush(kRed);
             HGDIOBJ old = SelectObject(dc, brush);
             Rectangle(dc, 10, 10, 30, 30);
             SelectObject(dc, old);
             DeleteObject(brush);
         }},
        {"EMR_CREATEPEN",
         [](EmfBuilder& b) {
             // The pen goes to index 2 to show that slots need not be filled in order. The null
             // brush is a stock object, marked by a flag in the index, so it takes no table entry
             // and leaves the inside of the ellipse unpainted.
             b.Rec(EMR_CREATEPEN, {2, PS_SOLID, 3, 0, static_cast<int32_t>(kBlue)})
                 .Rec(EMR_SELECTOBJECT, {2})
                 .Rec(EMR_SELECTOBJECT, {static_cast<int32_t>(ENHMETA_STOCK_OBJECT | NULL_BRUSH)})
                 .Rec(EMR_ELLIPSE, {8, 8, 56, 40});
         },
         [](HDC dc) {
             HPEN pen = CreatePen(PS_SOLID, 3, kBlue);
             HGDIOBJ old = SelectObject(dc, pen);
             HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
             Ellipse(dc, 8, 8, 56, 40);
             SelectObject(dc, old);
             SelectObject(dc, oldBrush);
             DeleteObject(pen);
         }},
        {"EMR_INTERSECTCLIPRECT",
         [](EmfBuilder& b) {
             // -1 goes back to the latest save. The last rectangle lies wholly outside the clip,
             // so it appears only if the restore has lifted the clip.
             b.Rec(EMR_SAVEDC, {})
                 .Rec(EMR_INTERSECTCLIPRECT, {10, 10, 30, 30})
                 .Rec(EMR_RECTANGLE, {0, 0, 64, 48})
                 .Rec(EMR_RESTOREDC, {-1})
                 .Rec(EMR_RECTANGLE, {40, 30, 60, 44});
         },
         [](HDC dc) {
             const int saved = SaveDC(dc);
             IntersectClipRect(dc, 10, 10, 30, 30);
             Rectangle(dc, 0, 0, 64, 48);
             RestoreDC(dc, saved);
             Rectangle(dc, 40, 30, 60, 44);
         }},
        {"EMR_SETWINDOWEXTEX",
         [](EmfBuilder& b) {
             // The map mode has to come first, since extents have no effect in MM_TEXT. A window
             // of 32 by 24 on a viewport of 64 by 48 makes a unit 2 pixels, so the rectangle from
             // 2 to 20 covers 4 to 40.
             b.Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC})
                 .Rec(EMR_SETWINDOWEXTEX, {32, 24})
                 .Rec(EMR_SETVIEWPORTEXTEX, {64, 48})
                 .Rec(EMR_RECTANGLE, {2, 2, 20, 20});
         },
         [](HDC dc) {
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExtEx(dc, 32, 24, nullptr);
             SetViewportExtEx(dc, 64, 48, nullptr);
             Rectangle(dc, 2, 2, 20, 20);
             SetMapMode(dc, MM_TEXT);
         }},
        {"EMR_SCALEWINDOWEXTEX",
         [](EmfBuilder& b) {
             // The scale record holds a numerator and a denominator for x and then for y. 64 * 1 /
             // 2 and 48 * 1 / 2 give the window of 32 by 24 that the direct side sets outright.
             b.Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC})
                 .Rec(EMR_SETWINDOWEXTEX, {64, 48})
                 .Rec(EMR_SETVIEWPORTEXTEX, {64, 48})
                 .Rec(EMR_SCALEWINDOWEXTEX, {1, 2, 1, 2})
                 .Rec(EMR_RECTANGLE, {2, 2, 20, 20});
         },
         [](HDC dc) {
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExtEx(dc, 32, 24, nullptr);
             SetViewportExtEx(dc, 64, 48, nullptr);
             Rectangle(dc, 2, 2, 20, 20);
             SetMapMode(dc, MM_TEXT);
         }},
        {"EMR_EXTCREATEPEN",
         [](EmfBuilder& b) {
             // pen 1: geometric solid 5 wide, flat ends; offsets of an absent bitmap; EXTLOGPEN32
             b.Rec(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, int32_t(PS_GEOMETRIC | PS_ENDCAP_FLAT), 5, BS_SOLID,
                                      static_cast<int32_t>(kBlue), 0, 0})
                 .Rec(EMR_SELECTOBJECT, {1})
                 .Rec(EMR_MOVETOEX, {5, 10})
                 .Rec(EMR_LINETO, {50, 30});
         },
         [](HDC dc) {
             LOGBRUSH lb = {BS_SOLID, kBlue, 0};
             HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT, 5, &lb, 0, nullptr);
             HGDIOBJ old = SelectObject(dc, pen);
             MoveToEx(dc, 5, 10, nullptr);
             LineTo(dc, 50, 30);
             SelectObject(dc, old);
             DeleteObject(pen);
         }},
        {"EMR_EXTTEXTOUTA",
         [](EmfBuilder& b) {
             std::vector<BYTE> v(68 + 4, 0); // bounds, mode, scales, then the text record
             // Writes one field at a byte offset in the body. The body lacks the 8 bytes of type
             // and size, so its offsets are 8 lower than those in the record.
             auto put = [&](size_t at, int32_t x) { std::memcpy(v.data() + at, &x, 4); };
             put(16, GM_COMPATIBLE);
             // Reference point 6,8, three characters, and the string at 76 from the start of the
             // record, which is 68 in this body plus the 8 bytes ahead of it. Zero at 64 means no
             // spacing array, so the font's own widths apply as in TextOutW.
             put(28, 6), put(32, 8), put(36, 3), put(40, 76), put(64, 0);
             std::memcpy(v.data() + 68, "Tvq", 3);
             b.Raw(EMR_EXTTEXTOUTA, v);
         },
         [](HDC dc) { TextOutW(dc, 6, 8, u"Tvq", 3); }},
        {"EMR_SETWORLDTRANSFORM",
         [](EmfBuilder& b) {
             b.Raw(EMR_SETWORLDTRANSFORM, [] {
                 // Identity with a shift of 10,5: the rectangle from 0 to 20 lands on x 10 to 30
                 // and y 5 to 25.
                 const XFORM x = {1, 0, 0, 1, 10, 5};
                 std::vector<BYTE> v(sizeof x);
                 std::memcpy(v.data(), &x, sizeof x);
                 return v;
             }())
                 .Rec(EMR_RECTANGLE, {0, 0, 20, 20});
         },
         [](HDC dc) {
             // World transforms work only in the advanced mode. At the end the transform goes back
             // to identity first, because the mode cannot return to compatible while another one
             // is set.
             SetGraphicsMode(dc, GM_ADVANCED);
             const XFORM x = {1, 0, 0, 1, 10, 5};
             SetWorldTransform(dc, &x);
             Rectangle(dc, 0, 0, 20, 20);
             ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
             SetGraphicsMode(dc, GM_COMPATIBLE);
         }},
    };
    for (const Case& c : cases)
    {
        // A new pair for each case, so no object, mode or pixel of one case can influence the
        // next.
        TestDib played(64, 48, 24), direct(64, 48, 24);
        Clear(played);
        Clear(direct);
        EmfBuilder b = Device64x48();
        c.records(b);
        ASSERT_TRUE(PlayInto(played, b.Finish(), {0, 0, 64, 48})) << c.name;
        c.direct(direct.dc);
        ExpectSamePixels(played, direct, c.name);
    }
}

TEST(GdiMetafile, FrameIsMappedOntoTheTargetRectangle)
{
    TestDib dib(64, 48, 24);
    Clear(dib);
    EmfBuilder b = Device64x48();
    b.Rec(EMR_SELECTOBJECT, {static_cast<int32_t>(ENHMETA_STOCK_OBJECT | BLACK_BRUSH)})
        .Rec(EMR_RECTANGLE, {0, 0, 64, 48});
    // Half size, moved to (10, 8).
    ASSERT_TRUE(PlayInto(dib, b.Finish(), {10, 8, 42, 32}));
    // The target is 32 by 24, half of the frame. Right and bottom are exclusive, so 41,31 is the
    // last black pixel, and 9,8 lies just outside. The other two white points keep a small
    // distance from the edge.
    EXPECT_EQ(GetPixel(dib.dc, 9, 8), kWhite);
    EXPECT_EQ(GetPixel(dib.dc, 10, 8), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dib.dc, 41, 31), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dib.dc, 43, 33), kWhite);
    EXPECT_EQ(GetPixel(dib.dc, 10, 34), kWhite);
    // The DC is as it was: its world transform untouched.
    XFORM x = {};
    GetWorldTransform(dib.dc, &x);
    EXPECT_EQ(x.eM11, 1);
    EXPECT_EQ(x.eDx, 0);
}

TEST(GdiMetafile, EnumerationVisitsEveryRecordAndCanPlayThem)
{
    EmfBuilder b = Device64x48();
    b.Rec(EMR_SELECTOBJECT, {static_cast<int32_t>(ENHMETA_STOCK_OBJECT | BLACK_BRUSH)})
        .Rec(EMR_RECTANGLE, {0, 0, 10, 10});
    HENHMETAFILE emf = Load(b.Finish());
    std::vector<DWORD> types;
    // The enumeration only hands over the records; something is drawn because this callback plays
    // each one with the table it was given. Returning 1 asks for the next record.
    auto proc = [](HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int objects, LPARAM data) -> int {
        reinterpret_cast<std::vector<DWORD>*>(data)->push_back(record->iType);
        if (dc)
            PlayEnhMetaFileRecord(dc, table, record, static_cast<UINT>(objects));
        return 1;
    };
    TestDib dib(64, 48, 24);
    Clear(dib);
    RECT rect = {0, 0, 64, 48};
    EXPECT_TRUE(EnumEnhMetaFile(dib.dc, emf, proc, &types, &rect));
    // Header and end record are visited too, in file order, so two drawing records give four
    // visits.
    EXPECT_EQ(types, (std::vector<DWORD>{EMR_HEADER, EMR_SELECTOBJECT, EMR_RECTANGLE, EMR_EOF}));
    EXPECT_EQ(GetPixel(dib.dc, 5, 5), RGB(0, 0, 0));
    // Outside an enumeration a record cannot be played.
    ENHMETARECORD r = {EMR_RECTANGLE, 8, {0}};
    EXPECT_FALSE(PlayEnhMetaFileRecord(dib.dc, nullptr, &r, 1));
    DeleteEnhMetaFile(emf);
}

TEST(GdiMetafile, MalformedMetafilesFailWithoutHarm)
{
    // loads says whether the bytes are accepted at all. A damaged header is refused at once, such
    // as one cut to 60 of its 108 bytes, while damage in later records gets through loading and
    // has to be caught when they are played.
    struct Case
    {
        const char* name;
        std::function<std::vector<BYTE>()> make;
        bool loads;
    };
    const std::vector<Case> cases = {
        {"record past the end",
         [] {
             auto v = Device64x48().Rec(EMR_RECTANGLE, {0, 0, 10, 10}).Finish();
             // 108 is the header size, so this is the size field of the first record after it. The
             // bytes are little endian: 65535, far more than the file holds.
             std::memcpy(v.data() + 108 + 4, "\xff\xff\x00\x00", 4);
             return v;
         },
         true},
        {"record below its minimum",
         [] { return Device64x48().Rec(EMR_RECTANGLE, {0, 0}).Finish(); }, true},
        {"record size below eight",
         [] {
             auto v = Device64x48().Rec(EMR_SAVEDC, {}).Finish();
             // A size of 4 does not even cover the type and size fields. Stepping by such a value
             // would put the next record inside this one.
             std::memcpy(v.data() + 108 + 4, "\x04\x00\x00\x00", 4);
             return v;
         },
         true},
        {"restore without save", [] { return Device64x48().Rec(EMR_RESTOREDC, {-1}).Finish(); }, true},
        {"restore past the saves",
         [] { return Device64x48().Rec(EMR_SAVEDC, {}).Rec(EMR_SAVEDC, {}).Rec(EMR_RESTOREDC, {-3}).Finish(); },
         true},
        {"object index past the table",
         [] {
             // A table of two entries leaves index 1 as the sole usable slot, so 7 and 1000000
             // must be turned away before they are used as indexes.
             return Device64x48(2)
                 .Rec(EMR_CREATEBRUSHINDIRECT, {7, BS_SOLID, 0, 0})
                 .Rec(EMR_SELECTOBJECT, {7})
                 .Rec(EMR_DELETEOBJECT, {1000000})
                 .Finish();
         },
         true},
        {"zero millimetre size", [] { return EmfBuilder({0, 0, 1600, 1200}, {64, 48}, {0, 0}).Finish(); }, true},
        {"frame of 2^31 units",
         [] { return EmfBuilder({0, 0, INT32_MAX, INT32_MAX}, {64, 48}, {16, 12}).Rec(EMR_RECTANGLE, {0, 0, 64, 48}).Finish(); },
         true},
        {"header cut short", [] { auto v = Device64x48().Finish(); v.resize(60); return v; }, false},
        {"no signature", [] { auto v = Device64x48().Finish(); v[40] = 'X'; return v; }, false},
    };
    for (const Case& c : cases)
    {
        TestDib dib(64, 48, 24);
        Clear(dib);
        const auto bytes = c.make();
        HENHMETAFILE emf = Load(bytes);
        ASSERT_EQ(emf != nullptr, c.loads) << c.name;
        if (!emf)
            continue;
        RECT rect = {0, 0, 64, 48};
        // An outer save that the metafile must not reach. If a stray restore popped it, the next
        // SaveDC would return depth again and not depth + 1.
        const int depth = SaveDC(dib.dc);
        // The result is left unchecked, because the cases here ask only for an intact DC. The loop
        // at the end checks the return value for three chosen failures.
        PlayEnhMetaFile(dib.dc, emf, &rect);
        // Whatever the metafile did, the DC's own saves are intact.
        EXPECT_EQ(SaveDC(dib.dc), depth + 1) << c.name;
        RestoreDC(dib.dc, depth);
        DeleteEnhMetaFile(emf);
    }
    // The well-formed failures answer false.
    TestDib dib(8, 8, 24);
    RECT rect = {0, 0, 8, 8};
    // All three load and then fail in playing: a restore with nothing saved, a reference device of
    // zero millimetres, and a selection past the two-entry table.
    for (auto bytes : {Device64x48().Rec(EMR_RESTOREDC, {-1}).Finish(),
                       EmfBuilder({0, 0, 1600, 1200}, {64, 48}, {0, 0}).Finish(),
                       Device64x48(2).Rec(EMR_SELECTOBJECT, {9}).Finish()})
    {
        HENHMETAFILE emf = Load(bytes);
        EXPECT_FALSE(PlayEnhMetaFile(dib.dc, emf, &rect));
        DeleteEnhMetaFile(emf);
    }
}

namespace
{
// A black rectangle over the left half of a 100 x 50 window.
std::vector<BYTE> HalfBlackWmf()
{
    // Two object slots. A created object takes the first free slot, counted from 0, so the select
    // record below names 0. Parameters are stored last argument first, which is why y comes before
    // x.
    WmfBuilder w(2);
    w.Rec(0x020B, {0, 0})         // META_SETWINDOWORG y, x
        .Rec(0x020C, {50, 100})   // META_SETWINDOWEXT y, x
        .Rec(0x02FC, {BS_SOLID, 0, 0, 0}) // META_CREATEBRUSHINDIRECT black
        .Rec(0x012D, {0})         // META_SELECTOBJECT
        .Rec(0x041B, {50, 50, 0, 0}); // META_RECTANGLE bottom, right, top, left
    return w.Finish();
}
} // namespace

TEST(GdiMetafile, WindowsMetafileWithoutPictureTakesItsWindow)
{
    const auto wmf = HalfBlackWmf();
    HENHMETAFILE emf = SetWinMetaFileBits(static_cast<UINT>(wmf.size()), wmf.data(), nullptr, nullptr);
    ASSERT_NE(emf, nullptr);
    ENHMETAHEADER h = {};
    ASSERT_TRUE(GetEnhMetaFileHeader(emf, sizeof h, &h));
    // Without a METAFILEPICT the bounds come from the window extent in the records, 100 by 50.
    EXPECT_EQ(h.rclBounds.right, 100);
    EXPECT_EQ(h.rclBounds.bottom, 50);
    // The two slots of the Windows metafile plus entry 0, which an enhanced metafile reserves for
    // itself.
    EXPECT_EQ(h.nHandles, 3);
    TestDib dib(100, 50, 24);
    Clear(dib);
    RECT rect = {0, 0, 100, 50};
    EXPECT_TRUE(PlayEnhMetaFile(dib.dc, emf, &rect));
    // The black square ends at x 50, half of the window, so 10 lies in it and 80 is on the
    // untouched side.
    EXPECT_EQ(GetPixel(dib.dc, 10, 25), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dib.dc, 80, 25), kWhite);
    DeleteEnhMetaFile(emf);
}

TEST(GdiMetafile, WindowsMetafileWithPictureTakesItsSize)
{
    const auto wmf = HalfBlackWmf();
    // 20 x 10 mm anisotropic.
    METAFILEPICT pict = {MM_ANISOTROPIC, 2000, 1000, nullptr};
    HENHMETAFILE emf = SetWinMetaFileBits(static_cast<UINT>(wmf.size()), wmf.data(), nullptr, &pict);
    ASSERT_NE(emf, nullptr);
    ENHMETAHEADER h = {};
    ASSERT_TRUE(GetEnhMetaFileHeader(emf, sizeof h, &h));
    // The extents in the METAFILEPICT are hundredths of a millimetre, as is the frame, so 2000 by
    // 1000 carries over unchanged.
    EXPECT_EQ(h.rclFrame.right, 2000);
    EXPECT_EQ(h.rclFrame.bottom, 1000);
    TestDib dib(40, 20, 24);
    Clear(dib);
    RECT rect = {0, 0, 40, 20};
    EXPECT_TRUE(PlayEnhMetaFile(dib.dc, emf, &rect));
    // The window of 100 is squeezed into 40 pixels, so black covers x 0 to 20, with 5 inside and
    // 35 outside.
    EXPECT_EQ(GetPixel(dib.dc, 5, 10), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dib.dc, 35, 10), kWhite);
    DeleteEnhMetaFile(emf);
}

TEST(GdiMetafile, MalformedWindowsMetafilesAreRefused)
{
    auto good = HalfBlackWmf();
    auto pastEnd = good;
    // The file header takes 18 bytes, so this is the low byte of the first record's size, counted
    // in 16-bit words: 255 words are 510 bytes.
    pastEnd[18] = 0xFF; // first record's size runs past the file
    auto belowMinimum = good;
    // A record needs at least 3 words, two for its size and one for its function, so 2 is too
    // small.
    belowMinimum[18] = 2;
    auto badHeader = good;
    // Byte 2 begins the header's own size in words, which has to be 9.
    badHeader[2] = 7;
    for (const auto* bytes : {&pastEnd, &belowMinimum, &badHeader})
        EXPECT_EQ(SetWinMetaFileBits(static_cast<UINT>(bytes->size()), bytes->data(), nullptr, nullptr), nullptr);
    // Ten bytes are less than the 18-byte header, so the bytes must be refused although their
    // content is good.
    EXPECT_EQ(SetWinMetaFileBits(10, good.data(), nullptr, nullptr), nullptr);
    // Objects past the table are left out; playing stays bounded.
    WmfBuilder w(1);
    // The table has one slot: the second brush finds no room and index 5 does not exist.
    // Conversion still succeeds, and playing then reports failure.
    w.Rec(0x020C, {10, 10}).Rec(0x02FC, {0, 0, 0, 0}).Rec(0x02FC, {0, 0, 0, 0}).Rec(0x012D, {5});
    const auto many = w.Finish();
    HENHMETAFILE emf = SetWinMetaFileBits(static_cast<UINT>(many.size()), many.data(), nullptr, nullptr);
    ASSERT_NE(emf, nullptr);
    TestDib dib(10, 10, 24);
    RECT rect = {0, 0, 10, 10};
    EXPECT_FALSE(PlayEnhMetaFile(dib.dc, emf, &rect));
    DeleteEnhMetaFile(emf);
}

#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiPath.h"
#include "platform/gdi/GdiText.h"
#include "platform/gdi/GdiTextState.h"

namespace
{
// A drawing of every kind of call the recorder stores.
void Drawing(HDC dc)
{
    // Runs once on a recording DC and once on a plain one, so it may use only what both share. It
    // puts the original pen, brush and font back before deleting its own, which leaves the DC free
    // of dead objects.
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 255));
    HBRUSH red = CreateSolidBrush(kRed);
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 128, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, red);
    Rectangle(dc, 2, 2, 30, 20);
    Ellipse(dc, 20, 10, 60, 40);
    SelectObject(dc, hatch);
    SetBkMode(dc, TRANSPARENT);
    RoundRect(dc, 4, 24, 30, 46, 8, 8);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveToEx(dc, 0, 47, nullptr);
    LineTo(dc, 63, 30);
    const POINT tri[] = {{40, 2}, {62, 4}, {50, 20}};
    Polygon(dc, tri, 3);
    const POINT line[] = {{1, 1}, {10, 30}, {20, 5}};
    Polyline(dc, line, 3);
    // The clip confines the large red rectangle to 30,30 to 50,45. If the save, clip or restore
    // went unrecorded, red would cover the whole picture or later shapes would be cut off.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, 30, 30, 50, 45);
    SelectObject(dc, red);
    Rectangle(dc, 0, 0, 64, 48);
    RestoreDC(dc, saved);
    SetGraphicsMode(dc, GM_ADVANCED);
    const XFORM move = {1, 0, 0, 1, 5, 3};
    // Shifts the path by 5,3 while it is built, so its first point 50,30 lands on 55,33. The
    // transform is undone only after the fill.
    SetWorldTransform(dc, &move);
    BeginPath(dc);
    MoveToEx(dc, 50, 30, nullptr);
    LineTo(dc, 58, 40);
    LineTo(dc, 44, 40);
    CloseFigure(dc);
    EndPath(dc);
    FillPath(dc);
    ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
    SetGraphicsMode(dc, GM_COMPATIBLE);
    SetPixel(dc, 63, 0, RGB(1, 2, 3));
    const RECT band = {34, 20, 46, 26};
    FillRect(dc, &band, hatch);
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    // PATINVERT XORs the brush with what is already there, so the outcome also depends on the
    // earlier drawing being played back correctly.
    PatBlt(dc, 0, 40, 6, 6, PATINVERT);
    Rectangle(dc, 50, 24, 56, 30); // the brush selected before the fill
    // Two pixels take 6 bytes, and two more pad the row to a multiple of 4. Stretched to 8 by 4,
    // each source pixel becomes a 4 by 4 block.
    const BYTE pixels[8] = {255, 0, 0, 0, 0, 255, 0, 0}; // 2 x 1, 24 bits, blue then green
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    StretchDIBits(dc, 56, 44, 8, 4, 0, 0, 2, 1, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
    LOGFONTW lf = {};
    lf.lfHeight = -12;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, RGB(90, 0, 90));
    TextOutW(dc, 8, 30, u"Tq", 2);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(font);
    DeleteObject(pen);
    DeleteObject(red);
    DeleteObject(hatch);
}
} // namespace

TEST(GdiMetafile, RecordedDrawingPlaysBackPixelForPixel)
{
    HDC recording = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(recording, nullptr);
    Drawing(recording);
    // Closing ends the recording DC and turns it into a metafile handle, so a second close with
    // the same DC has to return null.
    HENHMETAFILE emf = CloseEnhMetaFile(recording);
    ASSERT_NE(emf, nullptr);
    EXPECT_EQ(CloseEnhMetaFile(recording), nullptr);
    ENHMETAHEADER h = {};
    ASSERT_TRUE(GetEnhMetaFileHeader(emf, sizeof h, &h));
    EXPECT_GT(h.nRecords, 30u);

    TestDib played(64, 48, 24), direct(64, 48, 24);
    Clear(played);
    Clear(direct);
    // The frame is the whole reference device: played over its pixels it maps one to one.
    RECT rect = {0, 0, h.szlDevice.cx, h.szlDevice.cy};
    // The target is as large as the reference device, which need not be the size of the DIB. What
    // matters is the scale of 1, which puts the drawing at the same pixels as the direct calls.
    EXPECT_TRUE(PlayEnhMetaFile(played.dc, emf, &rect));
    Drawing(direct.dc);
    ExpectSamePixels(played, direct, "recorded drawing");

    // The bytes survive a round trip through a file.
    std::vector<BYTE> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
    // Deleted before the bytes are loaded again, so the second playback draws from the copied
    // bytes alone.
    DeleteEnhMetaFile(emf);
    TestDib again(64, 48, 24);
    Clear(again);
    ASSERT_TRUE(PlayInto(again, bytes, rect));
    ExpectSamePixels(again, direct, "bytes played again");
}

TEST(GdiMetafile, RecordingWritesTheFileAndCountsTheObjects)
{
    const std::string path = "/tmp/tvq_gdi_metafile_" + std::to_string(::getpid()) + ".emf";
    // Widens the path character by character, which is correct because it is plain ASCII.
    const std::u16string wide(path.begin(), path.end());
    RECT frame = {0, 0, 2000, 1000};
    HDC recording = CreateEnhMetaFileW(nullptr, wide.c_str(), &frame, nullptr);
    HBRUSH a = CreateSolidBrush(kRed), b = CreateSolidBrush(kBlue);
    // Selecting the brushes brings them into the recording. The original brush goes back in before
    // both are deleted, so neither is in use at that point.
    HGDIOBJ old = SelectObject(recording, a);
    SelectObject(recording, b);
    SelectObject(recording, old);
    DeleteObject(a);
    DeleteObject(b);
    HENHMETAFILE emf = CloseEnhMetaFile(recording);
    ASSERT_NE(emf, nullptr);
    HENHMETAFILE fromFile = GetEnhMetaFileW(wide.c_str());
    ASSERT_NE(fromFile, nullptr);
    ENHMETAHEADER h1 = {}, h2 = {};
    GetEnhMetaFileHeader(emf, sizeof h1, &h1);
    GetEnhMetaFileHeader(fromFile, sizeof h2, &h2);
    // The header in memory and the one read from the file must be equal byte for byte, including
    // sizes and counts that are known only once recording ends.
    EXPECT_EQ(std::memcmp(&h1, &h2, sizeof h1), 0);
    EXPECT_EQ(h1.rclFrame.right, 2000);
    // Two brushes plus the reserved entry 0. Selecting the DC's original brush again adds no
    // entry.
    EXPECT_EQ(h1.nHandles, 3);
    DeleteEnhMetaFile(emf);
    DeleteEnhMetaFile(fromFile);
    std::remove(path.c_str());
    EXPECT_EQ(GetEnhMetaFileW(u"/nonexistent/none.emf"), nullptr);
}
