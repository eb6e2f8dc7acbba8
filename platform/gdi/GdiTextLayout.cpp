#include "platform/gdi/GdiTextLayout.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace
{
struct Run
{
    int start = 0; // code points
    int end = 0;
    int level = 0;
};

struct Decoded
{
    std::vector<char32_t> chars;
    std::vector<int> units; // the UTF-16 index of each code point
    bool anyRightToLeft = false;
};

bool IsRightToLeftChar(char32_t c)
{
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200F || c == 0x202B ||
           c == 0x202E;
}

void Decode(const char16_t* text, int count, Decoded& out)
{
    out.chars.reserve(count);
    out.units.reserve(count);
    for (int i = 0; i < count; ++i)
    {
        char32_t c = text[i];
        int unit = i;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        out.anyRightToLeft = out.anyRightToLeft || IsRightToLeftChar(c);
        out.chars.push_back(c);
        out.units.push_back(unit);
    }
}

// Runs of one embedding level in reading order, then reordered for display (rule L2).
std::vector<Run> BidiRuns(const Decoded& d, bool rightToLeft)
{
    int n = static_cast<int>(d.chars.size());
    if (!d.anyRightToLeft && !rightToLeft)
        return {Run{0, n, 0}};
    std::vector<FriBidiCharType> types(n);
    std::vector<FriBidiBracketType> brackets(n);
    std::vector<FriBidiLevel> levels(n);
    const auto* chars = reinterpret_cast<const FriBidiChar*>(d.chars.data());
    fribidi_get_bidi_types(chars, n, types.data());
    fribidi_get_bracket_types(chars, n, types.data(), brackets.data());
    FriBidiParType direction = rightToLeft ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_ON;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction, levels.data()))
        return {Run{0, n, rightToLeft ? 1 : 0}};
    std::vector<Run> runs;
    for (int i = 0; i < n; ++i)
        if (runs.empty() || runs.back().level != levels[i])
            runs.push_back(Run{i, i + 1, levels[i]});
        else
            runs.back().end = i + 1;
    int highest = 0;
    int lowestOdd = 255;
    for (const Run& r : runs)
    {
        highest = std::max(highest, r.level);
        if (r.level & 1)
            lowestOdd = std::min(lowestOdd, r.level);
    }
    for (int level = highest; level >= lowestOdd && level > 0; --level)
        for (size_t i = 0; i < runs.size();)
        {
            if (runs[i].level < level)
            {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < runs.size() && runs[j].level >= level)
                ++j;
            std::reverse(runs.begin() + i, runs.begin() + j);
            i = j;
        }
    return runs;
}

struct Cluster
{
    int firstUnit = 0; // reading order
    int endUnit = 0;
};

// Shapes the runs in display order; glyphs get their cluster's first UTF-16 unit.
void Shape(GdiFontFace& face, const Decoded& d, const std::vector<Run>& runs, int count,
           std::vector<GdiPlacedGlyph>& glyphs, std::vector<int>& clusterOf, std::vector<int>& natural)
{
    hb_buffer_t* buffer = hb_buffer_create();
    for (const Run& run : runs)
    {
        hb_buffer_clear_contents(buffer);
        for (int i = run.start; i < run.end; ++i)
            hb_buffer_add(buffer, d.chars[i], static_cast<unsigned>(d.units[i]));
        hb_buffer_set_content_type(buffer, HB_BUFFER_CONTENT_TYPE_UNICODE);
        hb_buffer_set_direction(buffer, (run.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(face.Shaper(), buffer, nullptr, 0);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
        for (unsigned i = 0; i < n; ++i)
        {
            GdiPlacedGlyph g;
            g.glyph = info[i].codepoint;
            g.x = (pos[i].x_offset + 32) >> 6;
            g.y = -((pos[i].y_offset + 32) >> 6);
            glyphs.push_back(g);
            clusterOf.push_back(std::min<int>(static_cast<int>(info[i].cluster), count - 1));
            natural.push_back(((pos[i].x_advance + 32) >> 6) +
                              (pos[i].x_advance ? face.Metrics().boldExtra : 0));
        }
    }
    hb_buffer_destroy(buffer);
}
// Positions stay within the device space (2^27 units each way), so that spacing arrays and
// character extras of any size cannot overflow the sums.
constexpr int64_t kPositionLimit = int64_t(1) << 27;
int ClampPosition(int64_t v)
{
    return static_cast<int>(std::clamp(v, -kPositionLimit, kPositionLimit));
}

// Lines laid out lately, so that a window repainting the same lines (a selection, a scroll back)
// shapes each once. A layout depends only on the face's key, the text and the options, so equal keys
// give equal layouts whichever face object made them. Lines given their own advances are not kept.
struct LayoutKey
{
    GdiFontFaceKey face;
    std::u16string text;
    bool rightToLeft = false;
    int charExtra = 0;
    bool operator==(const LayoutKey&) const = default;
};

struct LayoutKeyHash
{
    size_t operator()(const LayoutKey& k) const
    {
        size_t h = std::hash<std::u16string>()(k.text);
        auto mix = [&h](size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
        mix(std::hash<std::string>()(k.face.file));
        mix(static_cast<size_t>(k.face.index));
        mix(static_cast<size_t>(k.face.em64));
        mix(static_cast<size_t>(k.face.em64x));
        mix((k.face.mono ? 1u : 0u) | (k.face.embolden ? 2u : 0u) | (k.face.oblique ? 4u : 0u) |
            (k.rightToLeft ? 8u : 0u));
        mix(static_cast<size_t>(k.charExtra));
        return h;
    }
};

// Enough for the lines of a long document and a few screens more (at most a few megabytes); when
// full the cache starts again.
constexpr size_t kKeptLayouts = 2048;
// Longer lines are rare and cost their shaping anyway.
constexpr int kLongestKeptLine = 256;

struct LayoutCache
{
    std::mutex lock;
    std::unordered_map<LayoutKey, GdiTextLayout, LayoutKeyHash> lines;
};

LayoutCache& Layouts()
{
    static LayoutCache* cache = new LayoutCache; // lives to the end: text is drawn until exit
    return *cache;
}

void LayOutUncached(GdiFontFace& face, const char16_t* text, int count, const GdiLayoutOptions& options,
                    GdiTextLayout& out);
} // namespace

void LayOutText(GdiFontFace& face, const char16_t* text, int count, const GdiLayoutOptions& options,
                GdiTextLayout& out)
{
    if (options.dx || count <= 0 || count > kLongestKeptLine)
    {
        LayOutUncached(face, text, count, options, out);
        return;
    }
    LayoutKey key{face.Key(), std::u16string(text, static_cast<size_t>(count)), options.rightToLeft,
                  options.charExtra};
    LayoutCache& cache = Layouts();
    {
        std::lock_guard<std::mutex> hold(cache.lock);
        auto it = cache.lines.find(key);
        if (it != cache.lines.end())
        {
            out = it->second;
            return;
        }
    }
    LayOutUncached(face, text, count, options, out);
    std::lock_guard<std::mutex> hold(cache.lock);
    if (cache.lines.size() >= kKeptLayouts)
        cache.lines.clear();
    cache.lines.emplace(std::move(key), out);
}

namespace
{
void LayOutUncached(GdiFontFace& face, const char16_t* text, int count, const GdiLayoutOptions& options,
                GdiTextLayout& out)
{
    out.glyphs.clear();
    out.advances.assign(std::max(count, 0), 0);
    out.width = 0;
    if (count <= 0)
        return;
    Decoded decoded;
    Decode(text, count, decoded);
    std::vector<int> clusterOf;
    std::vector<int> natural;
    Shape(face, decoded, BidiRuns(decoded, options.rightToLeft), count, out.glyphs, clusterOf, natural);

    // A cluster spans the units from its first to the next cluster's first in reading order.
    std::vector<char> starts(count + 1, 0);
    starts[count] = 1;
    for (int c : clusterOf)
        starts[c] = 1;
    std::vector<int> clusterEnd(count, count);
    for (int i = count - 1, next = count; i >= 0; --i)
    {
        clusterEnd[i] = next;
        if (starts[i])
            next = i;
    }
    std::vector<int> clusterWidth(count, 0);
    for (size_t i = 0; i < out.glyphs.size(); ++i)
        clusterWidth[clusterOf[i]] += natural[i];
    for (int i = 0; i < count; ++i)
    {
        if (!starts[i])
            continue;
        if (options.dx)
        {
            int64_t width = 0;
            for (int u = i; u < clusterEnd[i]; ++u)
                width = ClampPosition(width + options.dx[u]);
            clusterWidth[i] = static_cast<int>(width);
        }
        else
            clusterWidth[i] = ClampPosition(clusterWidth[i] + int64_t(options.charExtra) * (clusterEnd[i] - i));
    }
    for (int i = 0; i < count; ++i)
        if (options.dx)
            out.advances[i] = options.dx[i];
        else if (starts[i])
            out.advances[i] = clusterWidth[i];

    // Pen positions in display order: a cluster's glyphs keep their own advances inside it.
    int64_t pen = 0;
    int64_t inside = 0;
    for (size_t i = 0; i < out.glyphs.size(); ++i)
    {
        bool first = i == 0 || clusterOf[i] != clusterOf[i - 1];
        if (first && i > 0)
        {
            pen = ClampPosition(pen + clusterWidth[clusterOf[i - 1]]);
            inside = 0;
        }
        out.glyphs[i].x = ClampPosition(out.glyphs[i].x + pen + inside);
        inside = ClampPosition(inside + natural[i]);
    }
    if (!out.glyphs.empty())
        pen = ClampPosition(pen + clusterWidth[clusterOf.back()]);
    out.width = static_cast<int>(pen);
}
} // namespace
