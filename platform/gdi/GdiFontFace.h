#pragma once
// Inside of the drawing layer: one font file's face at one size, with its HarfBuzz font for
// shaping and a cache of its rendered glyphs. Faces are shared by every logical font of the
// same file, size and rendering, and may be used on several threads at once.
#include "platform/gdi/GdiTypes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct hb_font_t;

struct GdiFontFaceKey
{
    std::string file;
    int index = 0;
    int em64 = 0;  // em height in 1/64 pixel
    int em64x = 0; // em width in 1/64 pixel (differs when the font asks for a width)
    bool mono = false;
    bool embolden = false; // a bold asked of a face that has none
    bool oblique = false;  // an italic asked of a face that has none

    bool operator==(const GdiFontFaceKey&) const = default;
};

// Design values of a font file, in font units.
struct GdiFontDesign
{
    int unitsPerEm = 2048;
    int winAscent = 0;
    int winDescent = 0;
    int lineGap = 0; // of the horizontal header, beyond the ascent and descent there
    int hheaAscent = 0;
    int hheaDescent = 0;
    int avgCharWidth = 0;
    int maxAdvance = 0;
    int underlinePosition = 0; // negative: below the baseline
    int underlineThickness = 0;
    int strikeoutPosition = 0;
    int strikeoutSize = 0;
    int firstChar = 0x20;
    int lastChar = 0xFFFC;
    bool fixedPitch = false;
    int faces = 1; // in the file
};

// Reads the design values once per file and face; false for a file FreeType cannot open.
bool ReadFontDesign(const std::string& file, int index, GdiFontDesign& out);

// Pixel metrics at the face's size, rounded as GDI rounds them.
struct GdiFontMetrics
{
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int avgCharWidth = 0;
    int maxCharWidth = 0;
    int underlinePosition = 0; // rows below the baseline to the top of the line
    int underlineThickness = 1;
    int strikeoutPosition = 0; // rows above the baseline to the top of the line
    int strikeoutThickness = 1;
    int boldExtra = 0; // added to every advance of an emboldened face
    int Height() const { return ascent + descent; }
};

struct GdiGlyph
{
    int left = 0; // columns from the pen position to the first column
    int top = 0;  // rows from the first row down to the baseline
    int width = 0;
    int rows = 0;
    std::vector<BYTE> coverage; // width x rows, 0 to 255
};

class GdiFontFace
{
public:
    // The shared face of the key, or null when the file cannot be opened.
    static std::shared_ptr<GdiFontFace> Open(const GdiFontFaceKey& key);
    ~GdiFontFace();
    GdiFontFace(const GdiFontFace&) = delete;
    GdiFontFace& operator=(const GdiFontFace&) = delete;

    const GdiFontFaceKey& Key() const { return key_; }
    const GdiFontDesign& Design() const { return design_; }
    const GdiFontMetrics& Metrics() const { return metrics_; }
    hb_font_t* Shaper() const { return hb_; }
    // 0 (the missing-glyph box) for a code point the face lacks.
    uint32_t GlyphIndex(char32_t c) const;
    // Advance in whole pixels, as text layout counts it.
    int Advance(uint32_t glyph) const;
    // The rendered glyphs, from the cache once rendered; the pointers stay valid with the face.
    void Glyphs(const uint32_t* glyphs, size_t count, const GdiGlyph** out);

private:
    struct FreeTypeFace;
    explicit GdiFontFace(const GdiFontFaceKey& key);
    bool Load();
    void Render(uint32_t glyph, GdiGlyph& out);

    GdiFontFaceKey key_;
    GdiFontDesign design_;
    GdiFontMetrics metrics_;
    std::unique_ptr<FreeTypeFace> ft_;
    hb_font_t* hb_ = nullptr;
    std::mutex lock_; // FreeType faces are not shared between threads; guards the cache too
    std::unordered_map<uint32_t, GdiGlyph> cache_;
};
