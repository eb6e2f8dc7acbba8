/*
 * Turns a string into laid-out lines and either reports their extent or draws them in a rectangle.
 * DrawTextExW checks its arguments and builds a Measurer on the DC's font; LayOut then strips
 * prefixes, splits paragraphs, wraps and shortens, and leaves the result in a Layout that DrawLine
 * renders line by line. Underlined units travel as indices into text, so a step that cuts or
 * splits the text has to remap them too. Measuring must come before shortening, and shortening
 * before alignment, because each uses the width left by the step before.
 */
#include "platform/gdi/GdiDrawText.h"

#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiFontObject.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiText.h"
#include "platform/gdi/GdiTextLayout.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace
{
constexpr std::u16string_view kEllipsis = u"...";
constexpr UINT kAnyEllipsis = DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS;

// One output line. LayOut fills in width after the breaking is done, and Ellipsise relies on it
// being set.
struct Line
{
    std::u16string text;
    // Indices count from the start of this line's text, not from the whole string.
    std::vector<int> underlined; // units of text drawn with the prefix underline
    int width = 0;
};

// Measures with the DC's font, its character extra and the tab stops of the call.
class Measurer
{
public:
    // A tabWidth of 0 leaves tabs to the font's own advance. The face is kept by reference and
    // must outlive the Measurer.
    Measurer(GdiFontFace& face, int charExtra, int tabWidth, bool rightToLeft)
        : face_(face), tabWidth_(tabWidth)
    {
        options_.charExtra = charExtra;
        options_.rightToLeft = rightToLeft;
    }

    // Advances of each unit; a tab (when tabs expand) reaches the next stop.
    std::vector<int> Advances(std::u16string_view text)
    {
        GdiTextLayout layout;
        LayOutText(face_, text.data(), static_cast<int>(text.size()), options_, layout);
        // A tab's advance is replaced by the distance to the next stop, counted from the start of
        // the text passed in. With stops every 56 pixels, a tab at x = 60 advances (60 / 56 + 1) *
        // 56 - 60 = 52, and one exactly on a stop advances a full 56.
        if (tabWidth_ > 0)
        {
            int x = 0;
            for (size_t i = 0; i < text.size(); ++i)
            {
                if (text[i] == u'\t')
                    layout.advances[i] = (x / tabWidth_ + 1) * tabWidth_ - x;
                x += layout.advances[i];
            }
        }
        return std::move(layout.advances);
    }

    int Width(std::u16string_view text)
    {
        if (tabWidth_ <= 0)
        {
            GdiTextLayout layout;
            LayOutText(face_, text.data(), static_cast<int>(text.size()), options_, layout);
            return layout.width;
        }
        // The layout's own width takes no account of tab stops, so with expanding tabs the
        // corrected advances are summed instead.
        int total = 0;
        for (int a : Advances(text))
            total += a;
        return total;
    }

    bool TabsExpand() const { return tabWidth_ > 0; }
    int TabWidth() const { return tabWidth_; }

private:
    GdiFontFace& face_;
    int tabWidth_;
    GdiLayoutOptions options_;
};

// "&x" marks x, "&&" is one "&"; a last lone "&" is dropped.
std::u16string StripPrefixes(std::u16string_view text, std::vector<int>& marked)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != u'&')
        {
            out += text[i];
            continue;
        }
        // Stepping past the "&" takes the next unit literally, so "&&&x" gives "&x" with only the
        // x marked. The recorded index is the length of the output so far, a position in the
        // stripped text.
        if (++i >= text.size())
            break;
        if (text[i] != u'&')
            marked.push_back(static_cast<int>(out.size()));
        out += text[i];
    }
    return out;
}

bool IsBreakSpace(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// Greedy breaking between words; a word wider than the line is broken inside itself unless
// an ellipsis will shorten it.
void BreakParagraph(std::u16string_view text, int offset, const std::vector<int>& marked, int width,
                    bool keepLongWords, Measurer& measure, std::vector<Line>& lines)
{
    // The marks are positions in the whole stripped text while this paragraph starts at offset, so
    // push subtracts both offset and the line's start. Marks outside the line's range are left
    // out.
    std::vector<int> advances = measure.Advances(text);
    size_t start = 0;
    auto push = [&](size_t from, size_t to)
    {
        Line line;
        line.text = std::u16string(text.substr(from, to - from));
        for (int m : marked)
            if (m - offset >= int(from) && m - offset < int(to))
                line.underlined.push_back(m - offset - int(from));
        lines.push_back(std::move(line));
    };
    do
    {
        int x = 0;
        size_t end = start;
        // A space or tab is taken even when it exceeds the width, so it hangs past the edge. With
        // 10-pixel units and a width of 50, "ab cd ef" keeps "ab cd" on the first line; if the
        // second space had to fit, the scan would stop right after "cd" and the walk back below
        // would push that word to the next line.
        while (end < text.size() && (x + advances[end] <= width || IsBreakSpace(text[end])))
            x += advances[end++];
        if (end >= text.size())
        {
            push(start, text.size());
            break;
        }
        // Back up to just after the last space; reaching start means the line holds a single word
        // too wide for it.
        size_t cut = end;
        while (cut > start && !IsBreakSpace(text[cut - 1]))
            --cut;
        if (cut == start)
        {
            cut = end;
            // The word is kept whole up to its next space so that Ellipsise can shorten it
            // afterwards.
            if (keepLongWords)
                while (cut < text.size() && !IsBreakSpace(text[cut]))
                    ++cut;
            // Takes at least one unit even when none fits, as with a width of 0; otherwise start
            // would not advance and the loop would not end.
            cut = std::max(cut, start + 1);
        }
        size_t lineEnd = cut;
        while (lineEnd > start && IsBreakSpace(text[lineEnd - 1]))
            --lineEnd;
        push(start, lineEnd);
        // Spaces at the break belong to neither line, and if nothing but spaces is left, no empty
        // line follows.
        start = cut;
        while (start < text.size() && IsBreakSpace(text[start]))
            ++start;
    } while (start < text.size());
}

// Counts the leading units that fit in room, looking at no more than limit of them. limit must not
// exceed the number of advances.
size_t FittingPrefix(const std::vector<int>& advances, size_t limit, int room)
{
    size_t n = 0;
    int x = 0;
    while (n < limit && x + advances[n] <= room)
        x += advances[n++];
    return n;
}

// Shortens a line wider than the rectangle; true when it changed.
bool Ellipsise(Line& line, int width, UINT format, Measurer& measure)
{
    if (!(format & kAnyEllipsis) || line.width <= width)
        return false;
    int dots = measure.Width(kEllipsis);
    std::vector<int> advances = measure.Advances(line.text);
    size_t separator = line.text.find_last_of(u"\\/");
    // Keeps the tail from the last separator and cuts in front of it. With 10-pixel units and a
    // width of 140, "C:\dir\file.txt" has 140 - 30 - 90 = 20 pixels left for its head and becomes
    // "C:...\file.txt".
    if ((format & DT_PATH_ELLIPSIS) && separator != std::u16string::npos && separator > 0)
    {
        std::u16string tail = line.text.substr(separator);
        size_t keep = FittingPrefix(advances, separator, width - dots - measure.Width(tail));
        std::erase_if(line.underlined, [&](int u) { return u >= int(keep) && u < int(separator); });
        // Marks in the tail move with it: in that example the "f" goes from 7 to 7 - 6 + 2 + 3 =
        // 6.
        for (int& u : line.underlined)
            if (u >= int(separator))
                u = u - int(separator) + int(keep) + int(kEllipsis.size());
        line.text = line.text.substr(0, keep) + std::u16string(kEllipsis) + tail;
        line.width = measure.Width(line.text);
        // The tail alone may still be too wide. Passing only DT_END_ELLIPSIS sends the inner call
        // to the branch below, so it goes no deeper.
        if (format & DT_END_ELLIPSIS)
            Ellipsise(line, width, DT_END_ELLIPSIS, measure);
        return true;
    }
    // Also reached by DT_PATH_ELLIPSIS when the text has no separator after its first unit. If the
    // dots alone exceed the width they are still added, and the line stays wider than the
    // rectangle.
    size_t keep = FittingPrefix(advances, line.text.size(), width - dots);
    std::erase_if(line.underlined, [&](int u) { return u >= int(keep); });
    line.text = line.text.substr(0, keep) + std::u16string(kEllipsis);
    line.width = measure.Width(line.text);
    return true;
}

// DrawTextExW sets the line metrics; LayOut adds the lines, maxWidth and modified.
struct Layout
{
    std::vector<Line> lines;
    int lineHeight = 0;
    int ascent = 0;
    int underlineOffset = 0; // below the top of a line
    int maxWidth = 0;
    bool modified = false;
};

void LayOut(std::u16string_view text, UINT format, int width, Measurer& measure, Layout& out)
{
    std::vector<int> marked;
    std::u16string shown = (format & DT_NOPREFIX) ? std::u16string(text) : StripPrefixes(text, marked);
    bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
    bool keepLongWords = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) != 0;
    size_t start = 0;
    // The test includes start == size, so "a\n" gives "a" and an empty second line, and text
    // reduced to nothing by prefix stripping still gives one line.
    while (start <= shown.size())
    {
        size_t end = (format & DT_SINGLELINE) ? shown.size() : shown.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos)
            end = shown.size();
        std::u16string_view paragraph = std::u16string_view(shown).substr(start, end - start);
        if (wrap && !paragraph.empty())
            BreakParagraph(paragraph, static_cast<int>(start), marked, width, keepLongWords, measure,
                           out.lines);
        else
        {
            Line line;
            line.text = std::u16string(paragraph);
            for (int m : marked)
                if (m >= int(start) && m < int(end))
                    line.underlined.push_back(m - int(start));
            out.lines.push_back(std::move(line));
        }
        if (end >= shown.size())
            break;
        // A CR LF pair counts as one line end; a lone CR or LF counts as one as well.
        start = end + ((shown[end] == u'\r' && end + 1 < shown.size() && shown[end + 1] == u'\n') ? 2 : 1);
    }
    for (Line& line : out.lines)
    {
        line.width = measure.Width(line.text);
        // Ellipsise stands on the left of the || so that it runs for every line; the other way
        // round, lines after the first shortened one would be skipped. maxWidth is taken
        // afterwards and so reflects the shortened width.
        out.modified = Ellipsise(line, width, format, measure) || out.modified;
        out.maxWidth = std::max(out.maxWidth, line.width);
    }
}

// Draws one line: each tab-separated piece at its stop when tabs expand, then the underlines.
void DrawLine(HDC dc, const Line& line, int x, int y, const RECT& clip, UINT format, const Layout& layout,
              Measurer& measure)
{
    UINT options = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
    if (format & DT_RTLREADING)
        options |= ETO_RTLREADING;
    bool underline = !(format & DT_HIDEPREFIX) && !line.underlined.empty();
    if (!underline && !measure.TabsExpand())
    {
        if (!(format & DT_PREFIXONLY))
            ExtTextOutW(dc, x, y, options, &clip, line.text.data(), UINT(line.text.size()), nullptr);
        return;
    }
    std::vector<int> advances = measure.Advances(line.text);
    if (!(format & DT_PREFIXONLY))
    {
        size_t piece = 0;
        int pieceX = 0;
        // Runs one step past the end to flush the last piece. The tab is not drawn, but its
        // advance is added to pieceX: with 10-pixel units and stops every 80, "ab\tc" draws "ab"
        // at 0 and "c" at 10 + 10 + 60 = 80.
        for (size_t i = 0; i <= line.text.size(); ++i)
        {
            bool tab = i < line.text.size() && line.text[i] == u'\t' && measure.TabsExpand();
            if (i == line.text.size() || tab)
            {
                ExtTextOutW(dc, x + pieceX, y, options, &clip, line.text.data() + piece, UINT(i - piece),
                            nullptr);
                for (size_t k = piece; k <= i && k < line.text.size(); ++k)
                    pieceX += advances[k];
                piece = i + 1;
            }
        }
    }
    if (!underline)
        return;
    HBRUSH brush = CreateSolidBrush(GetTextColor(dc));
    for (int u : line.underlined)
    {
        int left = x;
        for (int k = 0; k < u; ++k)
            left += advances[k];
        RECT bar = {left, y + layout.underlineOffset, left + advances[u], y + layout.underlineOffset + 1};
        // FillRect takes no clip rectangle, so the bar is cut to it here to match ETO_CLIPPED on
        // the text.
        if (!(format & DT_NOCLIP))
            bar = {std::max(bar.left, clip.left), std::max(bar.top, clip.top),
                   std::min(bar.right, clip.right), std::min(bar.bottom, clip.bottom)};
        FillRect(dc, &bar, brush);
    }
    DeleteObject(brush);
}

// Returns 0 without DT_EXPANDTABS, which Measurer takes as no tab stops. When neither params nor
// DT_TABSTOP sets a length, stops are 8 average widths apart, 56 pixels for a width of 7.
int TabWidth(UINT format, const DRAWTEXTPARAMS* params, int averageWidth)
{
    if (!(format & DT_EXPANDTABS))
        return 0;
    int characters = 8;
    if (params && params->iTabLength > 0)
        characters = params->iTabLength;
    else if (format & DT_TABSTOP)
        characters = std::max<int>(1, (format >> 8) & 0xFF);
    return std::clamp(characters, 1, 0x10000) * std::max(1, averageWidth);
}

// For a count of 5, at most 8 units are copied and the terminator goes in the ninth.
void WriteBack(LPWSTR buffer, int count, const std::u16string& text)
{
    // The caller's buffer holds count + 4 units: the shortened text and its terminator fit.
    size_t n = std::min<size_t>(text.size(), size_t(count) + 3);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = u'\0';
}
} // namespace

int DrawTextExW(HDC hdc, LPWSTR text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params)
{
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return 0;
    if (!rect || count < -1 || (count != 0 && !text) || (params && params->cbSize != sizeof(DRAWTEXTPARAMS)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (count == -1)
        count = static_cast<int>(std::char_traits<char16_t>::length(text));
    // Cleared before the empty-text return, so that path reports 0.
    if (params)
        params->uiLengthDrawn = 0;
    if (format & DT_TABSTOP)
        format &= ~0xFF00u; // the high byte carries the tab stop, not flags
    if (count == 0)
    {
        if (format & DT_CALCRECT)
        {
            rect->right = rect->left;
            rect->bottom = rect->top;
        }
        return 0;
    }
    auto font = DcFont(*dc);
    GdiFontFace& face = *font->face;
    const GdiFontMetrics& m = face.Metrics();
    int leftMargin = params ? params->iLeftMargin : 0;
    int rightMargin = params ? params->iRightMargin : 0;
    RECT box = {rect->left + leftMargin, rect->top, rect->right - rightMargin, rect->bottom};
    // The difference is taken in 64 bits because a rectangle from -2000000000 to 2000000000 would
    // overflow an int. Margins wider than the rectangle give a width of 0.
    int width = std::max(0, int(std::min<int64_t>(int64_t(box.right) - box.left, INT_MAX)));

    Measurer measure(face, dc->state.charExtra, TabWidth(format, params, m.avgCharWidth),
                     format & DT_RTLREADING);
    Layout layout;
    layout.lineHeight = m.Height() + ((format & DT_EXTERNALLEADING) ? m.externalLeading : 0);
    layout.ascent = m.ascent;
    layout.underlineOffset = m.ascent + std::max(1, m.underlinePosition);
    LayOut(std::u16string_view(text, count), format, width, measure, layout);
    if (params)
        params->uiLengthDrawn = static_cast<UINT>(count);
    int height = static_cast<int>(layout.lines.size()) * layout.lineHeight;

    if (format & DT_CALCRECT)
    {
        // Both margins are put back around the widest line: with left 10, margins of 5 and a
        // widest line of 100, right becomes 120, and a later call with that rectangle gets a width
        // of 100 again. This path returns before any drawing or write-back.
        rect->right = box.left + layout.maxWidth + rightMargin;
        rect->bottom = rect->top + height;
        return height;
    }
    if ((format & DT_MODIFYSTRING) && layout.modified && !layout.lines.empty())
        WriteBack(text, count, layout.lines.front().text);

    int y = box.top;
    if (format & DT_SINGLELINE)
    {
        // A line taller than the box gives a negative offset and sticks out on both sides; in a
        // 30-pixel box a 16-pixel line starts 7 down.
        if (format & DT_VCENTER)
            y = box.top + (box.bottom - box.top - layout.lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = box.bottom - layout.lineHeight;
    }
    // y moves on in the loop, so the starting row is kept for the return value.
    int first = y;
    UINT align = GetTextAlign(hdc);
    // DrawLine passes the left and top of each piece, so the DC's own alignment must not apply
    // while drawing; it is restored after the loop.
    SetTextAlign(hdc, TA_LEFT | TA_TOP);
    for (size_t i = 0; i < layout.lines.size(); ++i, y += layout.lineHeight)
    {
        // An edit control shows no partly visible last line.
        if ((format & DT_EDITCONTROL) && i > 0 && y + layout.lineHeight > box.bottom)
            break;
        const Line& line = layout.lines[i];
        // Each line is aligned by its own width inside the margins, while clipping uses the full
        // *rect, so an overlong line can run into the margins.
        int x = box.left;
        if (format & DT_CENTER)
            x = box.left + (box.right - box.left - line.width) / 2;
        else if (format & DT_RIGHT)
            x = box.right - line.width;
        DrawLine(hdc, line, x, y, *rect, format, layout, measure);
    }
    SetTextAlign(hdc, align);
    return (format & (DT_VCENTER | DT_BOTTOM)) && (format & DT_SINGLELINE) ? first - rect->top + height
                                                                           : height;
}

int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format)
{
    // Only DT_MODIFYSTRING writes to the text, as the caller asked.
    return DrawTextExW(dc, const_cast<LPWSTR>(text), count, rect, format, nullptr);
}
