/*
 * Opens font files with FreeType, scales their design values to pixel metrics and renders glyphs
 * to coverage maps, while HarfBuzz supplies glyph indices and advances. GdiFontFace::Open looks a
 * key up in a process-wide cache and on a miss runs Load, which has to succeed before the other
 * methods have a shaper and metrics. Glyphs renders on first use under the face's own lock. Open,
 * and the eviction inside it, take the library lock while holding the cache lock, so code holding
 * the library lock must not ask for the cache lock.
 */
#include "platform/gdi/GdiFontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

namespace
{
// One FreeType library for the process; it is not thread-safe for opening and closing faces.
struct FreeTypeLibrary
{
    std::mutex lock;
    FT_Library library = nullptr;
};

FreeTypeLibrary& Library()
{
    // Never deleted, so a face closed during static destruction still finds the lock and the
    // library.
    static FreeTypeLibrary* lib = []
    {
        auto* made = new FreeTypeLibrary;
        if (FT_Init_FreeType(&made->library) != 0)
            made->library = nullptr;
        return made;
    }();
    return *lib;
}

FT_Face OpenFace(const std::string& file, int index)
{
    auto& lib = Library();
    std::lock_guard guard(lib.lock);
    FT_Face face = nullptr;
    if (!lib.library || FT_New_Face(lib.library, file.c_str(), index, &face) != 0)
        return nullptr;
    return face;
}

void CloseFace(FT_Face face)
{
    if (!face)
        return;
    auto& lib = Library();
    std::lock_guard guard(lib.lock);
    FT_Done_Face(face);
}

void ReadDesign(FT_Face face, GdiFontDesign& d)
{
    // Load divides by this value, so a face that reports 0 gets 2048.
    d.unitsPerEm = face->units_per_EM ? face->units_per_EM : 2048;
    d.hheaAscent = face->ascender;
    d.hheaDescent = -face->descender;
    // The descender is negative below the baseline: ascender 1800, descender -400 and height 2300
    // leave a gap of 100.
    d.lineGap = std::max(0, face->height - (face->ascender - face->descender));
    d.maxAdvance = face->max_advance_width;
    d.underlinePosition = face->underline_position;
    d.underlineThickness = face->underline_thickness;
    d.fixedPitch = FT_IS_FIXED_WIDTH(face);
    d.faces = static_cast<int>(face->num_faces);
    // Defaults from the horizontal header, kept wherever the OS/2 table is absent (FreeType marks
    // that with version 0xFFFF) or holds no usable value.
    d.winAscent = d.hheaAscent;
    d.winDescent = d.hheaDescent;
    d.strikeoutPosition = d.unitsPerEm * 26 / 100;
    d.strikeoutSize = d.underlineThickness;
    d.avgCharWidth = d.unitsPerEm / 2;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF)
    {
        if (os2->usWinAscent + os2->usWinDescent > 0)
        {
            d.winAscent = os2->usWinAscent;
            d.winDescent = os2->usWinDescent;
        }
        if (os2->xAvgCharWidth > 0)
            d.avgCharWidth = os2->xAvgCharWidth;
        if (os2->yStrikeoutSize > 0)
        {
            d.strikeoutPosition = os2->yStrikeoutPosition;
            d.strikeoutSize = os2->yStrikeoutSize;
        }
        d.firstChar = os2->usFirstCharIndex;
        d.lastChar = os2->usLastCharIndex;
    }
    if (d.winAscent + d.winDescent <= 0)
    {
        d.winAscent = d.unitsPerEm * 4 / 5;
        d.winDescent = d.unitsPerEm / 5;
    }
}

int Scale(int units, double scale)
{
    return static_cast<int>(std::lround(units * scale));
}

// Compares every field of the key; a new field left out here would let two different faces share
// one cache entry.
struct KeyLess
{
    bool operator()(const GdiFontFaceKey& a, const GdiFontFaceKey& b) const
    {
        return std::tie(a.file, a.index, a.em64, a.em64x, a.mono, a.embolden, a.oblique) <
               std::tie(b.file, b.index, b.em64, b.em64x, b.mono, b.embolden, b.oblique);
    }
};

struct FaceCache
{
    std::mutex lock;
    std::map<GdiFontFaceKey, std::shared_ptr<GdiFontFace>, KeyLess> faces;
    std::map<std::pair<std::string, int>, GdiFontDesign> designs;
};

FaceCache& Cache()
{
    static FaceCache* cache = new FaceCache;
    return *cache;
}

// Faces no font uses any more are dropped once the cache holds this many.
constexpr size_t kFaceCacheLimit = 64;
} // namespace

struct GdiFontFace::FreeTypeFace
{
    FT_Face face = nullptr;
    ~FreeTypeFace() { CloseFace(face); }
};

// The lock is released while the file is read, so two threads may both read it and store the same
// values. On failure out is left untouched.
bool ReadFontDesign(const std::string& file, int index, GdiFontDesign& out)
{
    auto& cache = Cache();
    {
        std::lock_guard guard(cache.lock);
        auto it = cache.designs.find({file, index});
        if (it != cache.designs.end())
        {
            out = it->second;
            return true;
        }
    }
    FT_Face face = OpenFace(file, index);
    if (!face)
        return false;
    GdiFontDesign design;
    ReadDesign(face, design);
    CloseFace(face);
    std::lock_guard guard(cache.lock);
    cache.designs[{file, index}] = design;
    out = design;
    return true;
}

GdiFontFace::GdiFontFace(const GdiFontFaceKey& key) : key_(key), ft_(std::make_unique<FreeTypeFace>()) {}

GdiFontFace::~GdiFontFace()
{
    if (hb_)
        hb_font_destroy(hb_);
}

// The lock is held through Load, so threads asking for the same key at once get one face.
std::shared_ptr<GdiFontFace> GdiFontFace::Open(const GdiFontFaceKey& key)
{
    auto& cache = Cache();
    std::lock_guard guard(cache.lock);
    auto it = cache.faces.find(key);
    if (it != cache.faces.end())
        return it->second;
    std::shared_ptr<GdiFontFace> face(new GdiFontFace(key));
    if (!face->Load())
        return nullptr;
    // A count of 1 means only the map holds the face, and no one can take a new reference while
    // the lock is held. The limit is soft: with all 64 faces in use, the map grows past it.
    if (cache.faces.size() >= kFaceCacheLimit)
        std::erase_if(cache.faces, [](const auto& entry) { return entry.second.use_count() == 1; });
    cache.faces.emplace(key, face);
    return face;
}

bool GdiFontFace::Load()
{
    ft_->face = OpenFace(key_.file, key_.index);
    if (!ft_->face)
        return false;
    FT_Face face = ft_->face;
    ReadDesign(face, design_);
    // At 72 dpi a point is a pixel, so an em of 16 pixels is passed as 1024.
    if (FT_Set_Char_Size(face, key_.em64x, key_.em64, 72, 72) != 0)
        return false;

    hb_blob_t* blob = hb_blob_create_from_file(key_.file.c_str());
    hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(key_.index));
    hb_blob_destroy(blob);
    hb_ = hb_font_create(hbFace);
    hb_face_destroy(hbFace);
    // The same 1/64 pixel units as FreeType's, which Advance relies on when it rounds.
    hb_font_set_scale(hb_, key_.em64x, key_.em64);
    hb_font_make_immutable(hb_);

    const GdiFontDesign& d = design_;
    double scale = key_.em64 / 64.0 / d.unitsPerEm;
    double scaleX = key_.em64x / 64.0 / d.unitsPerEm;
    GdiFontMetrics& m = metrics_;
    // With em64 1024 and 2048 units per em the scale is 1/128: an ascent of 1854 gives 14, a
    // descent of 434 gives 3, and the height of 17 leaves an internal leading of 1.
    m.ascent = Scale(d.winAscent, scale);
    m.descent = Scale(d.winDescent, scale);
    m.internalLeading = std::max(0, m.Height() - static_cast<int>(std::lround(key_.em64 / 64.0)));
    int hheaSpan = d.hheaAscent + d.hheaDescent + d.lineGap;
    m.externalLeading = std::max(0, Scale(hheaSpan - (d.winAscent + d.winDescent), scale));
    m.avgCharWidth = std::max(1, Scale(d.avgCharWidth, scaleX));
    m.maxCharWidth = std::max(1, Scale(d.maxAdvance, scaleX));
    m.underlineThickness = std::max(1, Scale(d.underlineThickness, scale));
    // The design position is the middle of the stroke, so half the thickness is taken off to reach
    // its top row: 6 with a thickness of 3 gives 5.
    m.underlinePosition = std::max(0, Scale(-d.underlinePosition, scale) - m.underlineThickness / 2);
    m.strikeoutThickness = std::max(1, Scale(d.strikeoutSize, scale));
    m.strikeoutPosition = std::max(1, Scale(d.strikeoutPosition, scale) + m.strikeoutThickness / 2);
    m.boldExtra = key_.embolden ? std::max(1, static_cast<int>(std::lround(key_.em64 / 64.0 / 24))) : 0;
    return true;
}

uint32_t GdiFontFace::GlyphIndex(char32_t c) const
{
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(hb_, c, &glyph) ? glyph : 0;
}

// Adding 32 rounds to the nearest pixel: 600/64 gives 9, 608/64 gives 10.
int GdiFontFace::Advance(uint32_t glyph) const
{
    return static_cast<int>((hb_font_get_glyph_h_advance(hb_, glyph) + 32) >> 6) + metrics_.boldExtra;
}

// Map nodes keep their address when the table grows, which keeps the returned pointers valid. A
// glyph that failed to render stays cached as an empty one and is not tried again.
void GdiFontFace::Glyphs(const uint32_t* glyphs, size_t count, const GdiGlyph** out)
{
    std::lock_guard guard(lock_);
    for (size_t i = 0; i < count; ++i)
    {
        auto [it, added] = cache_.try_emplace(glyphs[i]);
        if (added)
            Render(glyphs[i], it->second);
        out[i] = &it->second;
    }
}

void GdiFontFace::Render(uint32_t glyph, GdiGlyph& out)
{
    FT_Face face = ft_->face;
    FT_Int32 flags = key_.mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT;
    if (FT_Load_Glyph(face, glyph, flags) != 0)
        return;
    // Both effects alter the loaded outline, so they have to come after the load and before the
    // rendering.
    if (key_.embolden)
        FT_GlyphSlot_Embolden(face->glyph);
    if (key_.oblique)
        FT_GlyphSlot_Oblique(face->glyph);
    if (FT_Render_Glyph(face->glyph, key_.mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    out.width = static_cast<int>(bitmap.width);
    out.rows = static_cast<int>(bitmap.rows);
    out.coverage.assign(size_t(out.width) * out.rows, 0);
    for (int y = 0; y < out.rows; ++y)
    {
        const unsigned char* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
        BYTE* target = out.coverage.data() + size_t(y) * out.width;
        // Monochrome rows pack eight pixels to a byte, highest bit first: x = 10 tests mask 0x20
        // of byte 1.
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
            for (int x = 0; x < out.width; ++x)
                target[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        else
            std::memcpy(target, row, out.width);
    }
}
