/*
 * Implements an edit control as a window procedure over an EditState that is attached to the
 * window in WM_NCCREATE and deleted in WM_NCDESTROY. Positions are indexes of UTF-16 units in the
 * text buffer, and a second layer maps them to display lines, which differ from the text's own
 * lines while wrapping is on. Typing, pasting and undo change the buffer through ReplaceText,
 * which wraps the touched lines again, and then call Changed to scroll, invalidate and notify the
 * parent. Setting a whole text, a font, a size or margins goes through Rewrap instead. The display
 * lines must be brought up to date after a buffer change and before anything asks for a line, a
 * point or the scroll range, since those answers come from both layers.
 */
#include "platform/comctl/ControlClasses.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/comctl/EditBuffer.h"
#include "platform/gdi/GdiClip.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiText.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"

#include <algorithm>
#include <climits>

namespace tvq::comctl
{
namespace
{
// Holds until EM_LIMITTEXT sets another limit. The limit is applied in ReplaceSelection; a text
// set by WM_SETTEXT may be longer.
constexpr size_t kDefaultLimit = 30000;
// This and the next constant are what EM_LIMITTEXT with 0 sets, and what EM_GETLIMITTEXT then
// reports.
constexpr size_t kSingleLineUnlimited = 0x7FFFFFFE;
constexpr size_t kMultiLineUnlimited = 0xFFFFFFFF;
constexpr int kDefaultMargin = 1;

// One level of undo: undoing puts the removed text back over what was inserted, and becomes
// the undo of the undo.
struct UndoRecord
{
    bool valid = false;
    // Where the change began. The range [position, position + inserted) is what an undo takes out
    // before it puts the removed text there.
    size_t position = 0;
    std::u16string removed;
    size_t inserted = 0;
    bool typing = false; // further typing at its end joins it
};


// The lines an edit shows: the text's own lines, or, in a multi-line edit that wraps (no
// ES_AUTOHSCROLL, no horizontal bar), the pieces of each that fit the width. The pieces are kept
// per line of the text, so that a change wraps again only the lines it touched.
class Lines
{
public:
    // Keeps a reference, so the buffer must outlive this object and stay at the same address.
    explicit Lines(const EditBuffer& buffer) : buffer_(buffer) {}

    bool Wrapping() const { return wrapping_; }
    // While wrapping, first_ has one entry more than the text has lines, and that last entry is
    // the number of pieces in total.
    size_t Count() const { return wrapping_ ? first_.back() : buffer_.LineCount(); }
    // A text line's first piece has no cut of its own, hence piece - 1. With the text line
    // starting at 10 and cuts {8, 15}, its pieces start at 10, 18 and 25.
    size_t Start(size_t line) const
    {
        if (!wrapping_)
            return buffer_.LineStart(line);
        const size_t hard = HardOf(line), piece = line - first_[hard];
        return buffer_.LineStart(hard) + (piece ? pieces_[hard][piece - 1] : 0);
    }
    // A piece ends where the next begins, and the last one ends with its text line. For a text
    // line of 20 units at 10 with cuts {8, 15}, the lengths are 8, 7 and 5.
    size_t Length(size_t line) const
    {
        if (!wrapping_)
            return buffer_.LineLength(line);
        const size_t hard = HardOf(line), piece = line - first_[hard];
        const size_t start = buffer_.LineStart(hard);
        const size_t end = piece < pieces_[hard].size() ? start + pieces_[hard][piece] : start + buffer_.LineLength(hard);
        return end - Start(line);
    }
    std::u16string_view Line(size_t line) const
    {
        return std::u16string_view(buffer_.Text()).substr(Start(line), Length(line));
    }
    // A position exactly on a cut belongs to the piece that starts there: upper_bound on cuts {8,
    // 15} with offset 8 gives 1, the second piece. The caret at a wrap point therefore shows at
    // the start of the lower line.
    size_t Of(size_t position) const
    {
        const size_t hard = buffer_.LineOf(position);
        if (!wrapping_)
            return hard;
        const auto& cuts = pieces_[hard];
        const size_t offset = position - buffer_.LineStart(hard);
        return first_[hard] + static_cast<size_t>(std::upper_bound(cuts.begin(), cuts.end(), offset) - cuts.begin());
    }

    // Wraps every line again, for a new width or font, or stops wrapping.
    void WrapAll(bool wrapping, HDC measure, int width)
    {
        // The DC and the width are kept because Replaced wraps single lines later with the same
        // values. The font selected in the DC at that moment decides the widths, so a font change
        // has to be followed by a full wrap.
        wrapping_ = wrapping;
        measure_ = measure;
        width_ = width;
        pieces_.clear();
        if (!wrapping_)
            return;
        pieces_.resize(buffer_.LineCount());
        for (size_t hard = 0; hard < pieces_.size(); ++hard)
            pieces_[hard] = Cuts(hard);
        Count(0);
    }
    // The text's lines [first, first + before) became [first, first + after).
    void Replaced(size_t first, size_t before, size_t after)
    {
        // Without wrapping, lines are asked from the buffer directly and there is nothing to keep
        // in step. With it, this must run after the buffer has changed, because Cuts measures the
        // new text.
        if (!wrapping_)
            return;
        // Keeps the erased range inside the vector, so counts reaching past its end remove just
        // what exists.
        first = std::min(first, pieces_.size());
        before = std::min(before, pieces_.size() - first);
        pieces_.erase(pieces_.begin() + static_cast<ptrdiff_t>(first), pieces_.begin() + static_cast<ptrdiff_t>(first + before));
        std::vector<std::vector<size_t>> fresh;
        fresh.reserve(after);
        for (size_t hard = first; hard < first + after; ++hard)
            fresh.push_back(Cuts(hard));
        pieces_.insert(pieces_.begin() + static_cast<ptrdiff_t>(first), fresh.begin(), fresh.end());
        // The entries of first_ up to this line still hold; the ones after it shift with the
        // number of pieces and are summed again.
        Count(first);
    }

private:
    size_t HardOf(size_t line) const
    {
        return static_cast<size_t>(std::upper_bound(first_.begin(), first_.end(), line) - first_.begin()) - 1;
    }
    // The offsets in a line of the text where its second, third ... pieces start.
    std::vector<size_t> Cuts(size_t hard) const
    {
        std::vector<size_t> cuts;
        const std::u16string_view text = buffer_.Line(hard);
        // A width of zero or less leaves the text line in one piece rather than one piece per
        // character.
        if (width_ <= 0 || text.empty())
            return cuts;
        size_t at = 0;
        while (at < text.size())
        {
            // The measuring call takes an int, so a longer rest is offered to it in part.
            const size_t rest = std::min<size_t>(text.size() - at, INT_MAX);
            int fit = 0;
            SIZE size{};
            GetTextExtentExPointW(measure_, text.data() + at, static_cast<int>(rest), width_, &fit, nullptr, &size);
            if (static_cast<size_t>(fit) >= rest)
                break;
            // At least one unit is taken even when nothing fits, as in a very narrow control.
            // Otherwise the loop would stay at the same place for good.
            size_t cut = at + static_cast<size_t>(std::max(fit, 1));
            // After the last space that fits, when there is one; spaces stay on their line.
            size_t space = cut;
            // Walks back from the first unit that does not fit to just behind a space or tab. In
            // "hello world" with 8 units fitting, it goes from 8 to 6, so "world" opens the next
            // piece. A word longer than the width finds no space, and the cut stays where the fit
            // ended.
            while (space > at && text[space - 1] != u' ' && text[space - 1] != u'\t')
                --space;
            if (space > at)
                cut = space;
            // Spaces behind the cut are drawn into the piece before it, so that piece may be wider
            // than the rectangle. In "ab  cd" with 3 units fitting, the cut moves from 3 to 4 and
            // the next piece is "cd". Tabs are not taken along.
            while (cut < text.size() && text[cut] == u' ')
                ++cut;
            if (cut < text.size() && cut > 0 && text[cut] >= 0xDC00 && text[cut] <= 0xDFFF && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF)
                ++cut; // never between the halves of a pair
            // A cut at the very end would add an empty piece below the text line.
            if (cut >= text.size())
                break;
            cuts.push_back(cut);
            at = cut;
        }
        return cuts;
    }
    // Sums up the pieces before each text line, from the given line on; first_[from] must already
    // be right, except for 0, which is set here. Each text line counts one piece more than it has
    // cuts, so cut counts of 2, 0 and 1 give {0, 3, 4, 6}.
    void Count(size_t from)
    {
        first_.resize(pieces_.size() + 1);
        if (from == 0)
            first_[0] = 0;
        for (size_t hard = from; hard < pieces_.size(); ++hard)
            first_[hard + 1] = first_[hard] + 1 + pieces_[hard].size();
    }

    const EditBuffer& buffer_;
    bool wrapping_ = false;
    // Borrowed from the EditState, which creates and deletes the DC.
    HDC measure_ = nullptr;
    int width_ = 0;
    // One entry per text line with the offsets where its later pieces start, in rising order;
    // empty for a line that fits.
    std::vector<std::vector<size_t>> pieces_;
    // The number of display lines before each text line, plus the total at the end. It is out of
    // date while wrapping is off and is not read then.
    std::vector<size_t> first_{0};
};

struct EditState
{
    // Must be declared before lines, which binds a reference to it. For the same reason a copied
    // EditState would have lines that still read the buffer of the source.
    EditBuffer buffer;
    Lines lines{buffer};
    // The fixed end of the selection, while caret is the end that moves. Either can be the larger
    // one, and equal values mean that nothing is selected.
    size_t anchor = 0;
    size_t caret = 0;
    // Counted in UTF-16 units, with a line break as two units when it is "\r\n".
    size_t limit = kDefaultLimit;
    bool modified = false;
    bool focused = false;
    // True from a button press until the release or the loss of the capture; mouse moves extend
    // the selection during that time.
    bool tracking = false;
    char16_t passwordChar = 0;
    // The handle passed to WM_SETFONT, not owned and not deleted here. It may be null, and drawing
    // goes through DrawingFont.
    HFONT font = nullptr;
    HDC measure = nullptr; // a memory DC holding the font, for widths
    int lineHeight = 16;
    int leftMargin = kDefaultMargin;
    int rightMargin = kDefaultMargin;
    // Counts while formatSet is true. It then replaces the rectangle made from the client area and
    // the margins.
    RECT format{};    // the formatting rectangle
    bool formatSet = false;
    // The display line at the top, so wrapped pieces count as lines. A full wrap can leave it past
    // the end, and Rewrap pulls it back.
    size_t firstLine = 0;
    int xOffset = 0;  // pixels scrolled to the left
    int widest = 0;   // widest line drawn so far, for the horizontal bar
    std::u16string cue;
    bool cueWhenFocused = false;
    UndoRecord undo;
    int caretWidth = 1;
};

bool Multiline(HWND window)
{
    return (StyleOf(window) & ES_MULTILINE) != 0;
}

size_t SelStart(const EditState& s)
{
    return std::min(s.anchor, s.caret);
}
size_t SelEnd(const EditState& s)
{
    return std::max(s.anchor, s.caret);
}

// Makes the DC on first use and leaves the font selected in it, which Width, PointToPosition and
// the wrapping rely on. Call it after a font change and before Rewrap.
void UpdateMetrics(HWND window, EditState& s)
{
    if (!s.measure)
        s.measure = CreateCompatibleDC(nullptr);
    SelectObject(s.measure, DrawingFont(s.font));
    // At least 1, because VisibleLines and PointToPosition divide by it.
    s.lineHeight = std::max(1, LineHeight(s.measure));
}

RECT FormatRect(HWND window, const EditState& s)
{
    // A rectangle set from outside is used as it stands; neither the margins nor the centring
    // below apply to it.
    if (s.formatSet)
        return s.format;
    RECT r = ClientRect(window);
    r.left += s.leftMargin;
    r.right -= s.rightMargin;
    if (!Multiline(window))
    {
        // A single line sits in the middle of a control taller than it.
        const int spare = (r.bottom - r.top) - s.lineHeight;
        // In a control 30 high with lines of 16, spare is 14, so the text runs from 7 to 23. In a
        // control lower than a line, the text stays at the top and its bottom is cut off.
        if (spare > 0)
            r.top += spare / 2;
        r.bottom = r.top + s.lineHeight;
    }
    // Margins wider than the control give an empty rectangle, not a negative width.
    if (r.right < r.left)
        r.right = r.left;
    return r;
}

// Counts whole lines, so 100 pixels with lines of 16 give 6. The minimum of 1 keeps paging and
// scrolling to the caret working in a control lower than a line.
int VisibleLines(HWND window, const EditState& s)
{
    const RECT r = FormatRect(window, s);
    return std::max(1, static_cast<int>((r.bottom - r.top) / s.lineHeight));
}

// What a line shows: the text, or as many password characters.
std::u16string_view Shown(const EditState& s, size_t line, std::u16string& scratch)
{
    std::u16string_view text = s.lines.Line(line);
    if (!s.passwordChar)
        return text;
    // One password character per UTF-16 unit keeps columns equal to offsets in the real text. The
    // returned view may point into scratch, so the caller must keep scratch alive and unchanged
    // while using it.
    scratch.assign(text.size(), s.passwordChar);
    return scratch;
}

// Measures with the font selected in s.measure, not with the DC being painted, so painting, caret
// and hit testing agree on widths.
int Width(const EditState& s, std::u16string_view text)
{
    if (text.empty())
        return 0;
    SIZE size{};
    GetTextExtentPoint32W(s.measure, text.data(), static_cast<int>(std::min<size_t>(text.size(), INT_MAX)), &size);
    return size.cx;
}

// Left edge of a line's text inside the formatting rectangle, before scrolling.
int AlignOffset(HWND window, const EditState& s, size_t line)
{
    const DWORD style = StyleOf(window);
    if (!(style & (ES_CENTER | ES_RIGHT)))
        return 0;
    std::u16string scratch;
    const RECT r = FormatRect(window, s);
    const int spare = (r.right - r.left) - Width(s, Shown(s, line, scratch));
    // A line wider than the rectangle starts at the left edge; a negative offset would put its
    // beginning out of reach of scrolling.
    if (spare <= 0)
        return 0;
    // With 200 pixels and a text of 140, the offset is 60 for right and 30 for centre. ES_RIGHT
    // wins when both styles are set.
    return (style & ES_RIGHT) ? spare : spare / 2;
}

// Gives the top left corner of the character at a position in client coordinates. The point may
// lie outside the control, which is how ScrollToCaret learns how far to scroll.
POINT PositionToPoint(HWND window, const EditState& s, size_t position)
{
    const size_t line = s.lines.Of(position);
    std::u16string scratch;
    const std::u16string_view shown = Shown(s, line, scratch);
    // A position inside a line break lies past the shown text and is placed at its end.
    const size_t column = std::min(position - s.lines.Start(line), shown.size());
    const RECT r = FormatRect(window, s);
    const int x = r.left + AlignOffset(window, s, line) + Width(s, shown.substr(0, column)) - s.xOffset;
    // Signed arithmetic is needed, since a line above the first visible one gives a negative row.
    const int y = r.top + (static_cast<int>(line) - static_cast<int>(s.firstLine)) * s.lineHeight;
    return POINT{x, y};
}

size_t PointToPosition(HWND window, const EditState& s, int x, int y)
{
    const RECT r = FormatRect(window, s);
    // A point above the rectangle means the line before the first visible one, so dragging upwards
    // out of the control scrolls up a line with each mouse move.
    long row = static_cast<long>(s.firstLine) + (y < r.top ? -1 : (y - r.top) / s.lineHeight);
    // Points above the text land on the first line and points below it on the last, so the result
    // is a valid position wherever the mouse is.
    row = std::clamp<long>(row, 0, static_cast<long>(s.lines.Count()) - 1);
    const size_t line = static_cast<size_t>(row);
    std::u16string scratch;
    const std::u16string_view shown = Shown(s, line, scratch);
    const int target = x - r.left - AlignOffset(window, s, line) + s.xOffset;
    if (target <= 0 || shown.empty())
        return s.lines.Start(line);
    std::vector<int> extents(shown.size());
    int fit = 0;
    SIZE size{};
    // With no limit on the width, this fills extents with the distance from the start of the line
    // to the end of each unit.
    GetTextExtentExPointW(s.measure, shown.data(), static_cast<int>(shown.size()), INT_MAX, &fit, extents.data(), &size);
    size_t column = shown.size();
    for (size_t i = 0; i < shown.size(); ++i)
    {
        // The boundary nearer to the point wins. For a character from 10 to 18 the middle is 14,
        // so 13 goes before it and 14 goes on to the next one. A point past the last middle keeps
        // the end of the line.
        const int left = i ? extents[i - 1] : 0;
        if (target < (left + extents[i] + 1) / 2)
        {
            column = i;
            break;
        }
    }
    size_t position = s.lines.Start(line) + column;
    // Never between the halves of a surrogate pair.
    if (position > 0 && s.buffer.Previous(s.buffer.Next(s.buffer.Previous(position))) != s.buffer.Previous(position))
        position = s.buffer.Next(s.buffer.Previous(position));
    return position;
}

void UpdateScrollBars(HWND window, const EditState& s)
{
    const DWORD style = StyleOf(window);
    if (style & WS_VSCROLL)
    {
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        // SIF_DISABLENOSCROLL greys out a bar that has nothing to scroll instead of hiding it.
        // Hiding would change the client width, and with that the wrapping that decides how many
        // lines there are.
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
        si.nMin = 0;
        // The range includes its maximum, so it ends at the index of the last line, not at the
        // count.
        si.nMax = static_cast<int>(std::min<size_t>(s.lines.Count() - 1, INT_MAX));
        si.nPage = static_cast<UINT>(VisibleLines(window, s));
        si.nPos = static_cast<int>(std::min<size_t>(s.firstLine, INT_MAX));
        SetScrollInfo(window, SB_VERT, &si, TRUE);
    }
    if (style & WS_HSCROLL)
    {
        const RECT r = FormatRect(window, s);
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
        si.nMin = 0;
        // Reaches at least to the right edge of the present view, so the current offset stays in
        // range even before a wide line has been measured. An offset of 250 with a width of 100
        // needs 350 when widest is 300.
        si.nMax = std::max(s.widest, s.xOffset + (r.right - r.left));
        si.nPage = static_cast<UINT>(r.right - r.left);
        si.nPos = s.xOffset;
        SetScrollInfo(window, SB_HORZ, &si, TRUE);
    }
}

void Redraw(HWND window)
{
    // No erasing is asked for, since Paint fills the whole client area itself.
    InvalidateRect(window, nullptr, FALSE);
}

// Repaints one line of the text (from the line to the bottom when the lines below moved).
void RedrawLines(HWND window, const EditState& s, size_t line, bool below)
{
    // A change above the view repaints it whole; the unsigned subtraction below would also wrap
    // around for such a line.
    if (line < s.firstLine)
    {
        Redraw(window);
        return;
    }
    const RECT client = ClientRect(window);
    const RECT r = FormatRect(window, s);
    // Computed in 64 bits, because a line far below the view times the line height can exceed an
    // int. The check that follows then drops it before it is narrowed.
    const long long top = r.top + static_cast<long long>(line - s.firstLine) * s.lineHeight;
    if (top >= client.bottom)
        return;
    RECT band{client.left, static_cast<int>(top), client.right, below ? client.bottom : static_cast<int>(top) + s.lineHeight};
    InvalidateRect(window, &band, FALSE);
}

void PlaceCaret(HWND window, EditState& s)
{
    // The caret is shared by the thread's windows, so moving it without the focus would move the
    // one of another control.
    if (!s.focused)
        return;
    const POINT p = PositionToPoint(window, s, s.caret);
    SetCaretPos(p.x, p.y);
}

// Scrolls so that the caret is in view; true when it scrolled.
bool ScrollToCaret(HWND window, EditState& s)
{
    bool scrolled = false;
    const size_t line = s.lines.Of(s.caret);
    if (Multiline(window))
    {
        const size_t visible = static_cast<size_t>(VisibleLines(window, s));
        if (line < s.firstLine)
            s.firstLine = line, scrolled = true;
        else if (line >= s.firstLine + visible)
            s.firstLine = line - visible + 1, scrolled = true;
    }
    const RECT r = FormatRect(window, s);
    const int width = r.right - r.left;
    const POINT p = PositionToPoint(window, s, s.caret);
    const int x = p.x - r.left;
    // Wrapped text stays at offset 0. Its trailing spaces may run past the edge, and the caret is
    // allowed to follow them there.
    if (!s.lines.Wrapping() && (x < 0 || x >= width))
    {
        // Jump by a quarter of the width, as far as needed.
        const int step = std::max(1, width / 4);
        // The caret's place in the unscrolled line. With a width of 200, offset 0 and the caret at
        // 230, step is 50 and the offset becomes 230 - 200 + 50 = 80, which shows the caret at
        // 150.
        const int wanted = s.xOffset + x;
        s.xOffset = x < 0 ? std::max(0, wanted - step) : std::max(0, wanted - width + step);
        scrolled = true;
    }
    if (scrolled)
    {
        UpdateScrollBars(window, s);
        Redraw(window);
    }
    // Needed without scrolling too, because the caret may have moved within the view.
    PlaceCaret(window, s);
    return scrolled;
}

// Sets both ends, held within the text, and invalidates the lines whose look changes. It does not
// scroll; MoveCaret adds that.
void SetSelection(HWND window, EditState& s, size_t anchor, size_t caret)
{
    const size_t size = s.buffer.Size();
    anchor = std::min(anchor, size);
    caret = std::min(caret, size);
    if (anchor == s.anchor && caret == s.caret)
        return;
    // The lines between the old and new ends of the selection change their look.
    const size_t oldFrom = SelStart(s), oldTo = SelEnd(s);
    s.anchor = anchor;
    s.caret = caret;
    const size_t newFrom = SelStart(s), newTo = SelEnd(s);
    auto repaint = [&](size_t a, size_t b)
    {
        if (a == b)
            return;
        // Held to the visible lines, so selecting a very long text does not walk through its whole
        // length.
        const size_t first = std::max(s.lines.Of(std::min(a, b)), s.firstLine);
        const size_t last = std::min(s.lines.Of(std::max(a, b)), s.firstLine + VisibleLines(window, s));
        for (size_t line = first; line <= last; ++line)
            RedrawLines(window, s, line, false);
    };
    // When both selections exist and overlap, just the differences at their two ends change. Going
    // from 5-10 to 5-14 repaints 10-14. If one is empty or they lie apart, both are repainted in
    // full.
    if (oldFrom == oldTo || newFrom == newTo || oldTo < newFrom || newTo < oldFrom)
    {
        repaint(oldFrom, oldTo);
        repaint(newFrom, newTo);
    }
    else
    {
        repaint(oldFrom, newFrom);
        repaint(oldTo, newTo);
    }
    PlaceCaret(window, s);
}

// Covers A to Z and the accented Latin-1 capitals, leaving out the multiplication sign at 0xD7.
// IsLowerCase does the same for the small letters, without the division sign at 0xF7. In these
// ranges the two cases lie 0x20 apart, which Convert uses; letters outside them stay as they are.
bool IsUpperCase(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}
bool IsLowerCase(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
}

// Changes units one for one, so the length stays the same and the limit may be checked afterwards.
// ES_UPPERCASE wins when both styles are set.
std::u16string Convert(HWND window, std::u16string text)
{
    const DWORD style = StyleOf(window);
    if (style & ES_UPPERCASE)
        for (char16_t& c : text)
            c = IsLowerCase(c) ? static_cast<char16_t>(c - 0x20) : c;
    else if (style & ES_LOWERCASE)
        for (char16_t& c : text)
            c = IsUpperCase(c) ? static_cast<char16_t>(c + 0x20) : c;
    return text;
}

// Replaces text and wraps again the lines it touched.
void ReplaceText(EditState& s, size_t from, size_t to, std::u16string_view text)
{
    const size_t size = s.buffer.Size();
    const size_t lineOfFrom = s.buffer.LineOf(std::min(from, size));
    const size_t first = lineOfFrom > 0 ? lineOfFrom - 1 : 0; // a "\r" before may join the change
    // Counted in the old text, so it has to come before the replacement, while after is counted in
    // the new one. Replacing "cd" in "ab\r\ncd\r\nef" by "x\r\ny" gives first 0, before 2 and
    // after 3: two text lines became three.
    const size_t before = s.buffer.LineOf(std::min(to, size)) - first + 1;
    s.buffer.Replace(from, to, text);
    const size_t after = s.buffer.LineOf(std::min(from + text.size(), s.buffer.Size())) - first + 1;
    s.lines.Replaced(first, before, after);
}

// Wraps every line again: a multi-line edit without ES_AUTOHSCROLL or a horizontal bar breaks its
// lines at the width of its formatting rectangle.
void Rewrap(HWND window, EditState& s)
{
    const DWORD style = StyleOf(window);
    const bool wrap = (style & ES_MULTILINE) && !(style & (ES_AUTOHSCROLL | WS_HSCROLL));
    const RECT r = FormatRect(window, s);
    s.lines.WrapAll(wrap, s.measure, r.right - r.left);
    // A horizontal offset left from an unwrapped state would hide the start of the lines, and
    // ScrollToCaret does not correct it while wrapping.
    if (wrap)
        s.xOffset = 0;
    // Wider lines make fewer pieces, so the first visible line may no longer exist.
    s.firstLine = std::min(s.firstLine, s.lines.Count() - 1);
}

// After a change of the text: scroll to the caret and repaint what changed, the line it was in
// when told (or everything from it down when lines came or went).
void Changed(HWND window, EditState& s, bool notify, size_t line = SIZE_MAX, bool linesMoved = true)
{
    // Comes first because it may move the view, and the band to repaint is worked out from the
    // first visible line.
    const bool scrolled = ScrollToCaret(window, s);
    UpdateScrollBars(window, s);
    if (notify)
        NotifyParent(window, EN_UPDATE);
    if (scrolled || line == SIZE_MAX || (StyleOf(window) & (ES_CENTER | ES_RIGHT)))
        Redraw(window);
    else
        RedrawLines(window, s, line, linesMoved);
    if (notify)
        NotifyParent(window, EN_CHANGE);
}

// Replaces the selection with text, as typing, pasting and EM_REPLACESEL do: within the limit
// (EN_MAXTEXT when it cuts), a single line taking the text up to its first line break.
void ReplaceSelection(HWND window, EditState& s, std::u16string text, bool canUndo, bool typing)
{
    // Does not look at ES_READONLY. The functions for user input check that before they call,
    // while EM_REPLACESEL changes a read-only edit as well.
    if (!Multiline(window))
    {
        const size_t cut = text.find_first_of(u"\r\n");
        if (cut != std::u16string::npos)
            text.resize(cut);
    }
    else if (!typing)
    {
        // Lone line feeds become line breaks the control writes back as "\r\n".
        std::u16string fixed;
        fixed.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i)
        {
            // "a\nb\r\nc" becomes "a\r\nb\r\nc"; a line feed that already follows a return is left
            // alone. Typed text skips this, as Return comes in as the full pair.
            if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
                fixed += u'\r';
            fixed += text[i];
        }
        text = std::move(fixed);
    }
    text = Convert(window, std::move(text));
    const size_t from = SelStart(s), to = SelEnd(s);
    const size_t kept = s.buffer.Size() - (to - from);
    // The selection is about to go, so its length counts as free: limit 10, size 9 and 2 selected
    // leave room for 3. The limit may be lower than the present text, and then the unsigned
    // difference must not be taken.
    const size_t room = s.limit > kept ? s.limit - kept : 0;
    bool cut = false;
    if (text.size() > room)
    {
        size_t n = room;
        if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
            --n; // never half a pair
        // A break cut in half would leave a lone return at the end. Reading text[n] is in range
        // because n is below the size here.
        if (n > 0 && text[n - 1] == u'\r' && text[n] == u'\n')
            --n;
        text.resize(n);
        cut = true;
    }
    // Sent before the text changes; the part that fits is still inserted afterwards.
    if (cut)
        NotifyParent(window, EN_MAXTEXT);
    // Nothing goes in or out, so the undo record, the modified flag and the parent stay as they
    // are.
    if (text.empty() && from == to)
        return;
    if (canUndo)
    {
        UndoRecord& u = s.undo;
        // Typing right behind the last typed text extends its record, so one undo takes the whole
        // run. An "a" at 5 gives position 5 and inserted 1; a "b" at 6 equals 5 + 1 and makes it
        // 2. A moved caret, a selection or a paste starts a new record.
        if (typing && u.valid && u.typing && from == to && u.position + u.inserted == from)
            u.inserted += text.size();
        else
            u = UndoRecord{true, from, s.buffer.Text().substr(from, to - from), text.size(), typing};
    }
    // The line and the count are taken before the change, to tell afterwards whether the lines
    // below have moved.
    const size_t line = s.lines.Of(from);
    const size_t linesBefore = s.lines.Count();
    ReplaceText(s, from, to, text);
    // Must be set before Changed, which scrolls to the caret. The old values may lie past the end
    // of the shortened text.
    s.anchor = s.caret = from + text.size();
    s.modified = true;
    // Wrapped lines may flow into the ones below.
    Changed(window, s, true, line, s.lines.Wrapping() || s.lines.Count() != linesBefore || s.lines.Of(s.caret) != line);
}

void Undo(HWND window, EditState& s)
{
    if (!s.undo.valid)
        return;
    // A copy, because s.undo is overwritten below while the removed text is still needed.
    UndoRecord u = s.undo;
    // A replacement made without undo leaves an older record standing, so its range is held within
    // the present text.
    const size_t from = std::min(u.position, s.buffer.Size());
    const size_t to = std::min(from + u.inserted, s.buffer.Size());
    // Describes the way back. If "b" in "abc" was replaced by "XY", the record is {1, "b", 2};
    // undoing it stores {1, "XY", 1}, and a second undo brings "XY" again. It is not marked as
    // typing, so later keys start a record of their own.
    s.undo = UndoRecord{true, from, s.buffer.Text().substr(from, to - from), u.removed.size(), false};
    ReplaceText(s, from, to, u.removed);
    // The text put back ends up selected, with the caret behind it.
    s.anchor = from;
    s.caret = from + u.removed.size();
    s.modified = true;
    Changed(window, s, true);
}

void SetText(HWND window, EditState& s, std::u16string text)
{
    text = Convert(window, std::move(text));
    s.buffer.Assign(std::move(text));
    // Positions in the old text mean nothing in the new one, so they are reset before Rewrap and
    // Changed use them.
    s.anchor = s.caret = 0;
    s.firstLine = 0;
    s.xOffset = 0;
    Rewrap(window, s);
    // The record's positions refer to the text that is gone.
    s.undo = UndoRecord{};
    s.modified = false;
    // A multi-line control tells nothing of a text set by WM_SETTEXT.
    Changed(window, s, !Multiline(window));
}

bool ReadOnly(HWND window)
{
    return (StyleOf(window) & ES_READONLY) != 0;
}

// A password edit gives nothing to the clipboard, and without a selection the clipboard keeps its
// contents.
void Copy(const EditState& s)
{
    if (s.passwordChar || SelStart(s) == SelEnd(s))
        return;
    Clipboard().Put(std::u16string_view(s.buffer.Text()).substr(SelStart(s), SelEnd(s) - SelStart(s)));
}

void Paste(HWND window, EditState& s)
{
    std::u16string text;
    if (ReadOnly(window) || !Clipboard().Get(text))
        return;
    ReplaceSelection(window, s, std::move(text), true, false);
}

// Deletes the selection by replacing it with nothing, which also records the undo. Delete and
// Backspace without a selection first select what they remove and then call this.
void Clear(HWND window, EditState& s)
{
    if (ReadOnly(window) || SelStart(s) == SelEnd(s))
        return;
    ReplaceSelection(window, s, {}, true, false);
}

// Positive counts move towards the end, as far as the last line standing at the top. The caret
// keeps its position in the text and may leave the view.
void ScrollLines(HWND window, EditState& s, long lines)
{
    const long last = static_cast<long>(s.lines.Count()) - 1;
    const long next = std::clamp<long>(static_cast<long>(s.firstLine) + lines, 0, std::max(0L, last));
    if (static_cast<size_t>(next) == s.firstLine)
        return;
    s.firstLine = static_cast<size_t>(next);
    UpdateScrollBars(window, s);
    Redraw(window);
    PlaceCaret(window, s);
}

void ScrollPixels(HWND window, EditState& s, int dx)
{
    // Held at 0 on the left; the right side has no bound here.
    const int next = std::max(0, s.xOffset + dx);
    if (next == s.xOffset)
        return;
    s.xOffset = next;
    UpdateScrollBars(window, s);
    Redraw(window);
    PlaceCaret(window, s);
}

LRESULT VerticalScroll(HWND window, EditState& s, int code, bool notify)
{
    // A page keeps one line of the old view: 6 visible lines move by 5.
    const long page = std::max(1, VisibleLines(window, s) - 1);
    long lines = 0;
    switch (code)
    {
    case SB_LINEUP: lines = -1; break;
    case SB_LINEDOWN: lines = 1; break;
    case SB_PAGEUP: lines = -page; break;
    case SB_PAGEDOWN: lines = page; break;
    case SB_TOP: lines = -static_cast<long>(s.firstLine); break;
    // More than there is to go; ScrollLines stops at the last line.
    case SB_BOTTOM: lines = static_cast<long>(s.lines.Count()); break;
    default: return 0;
    }
    const size_t before = s.firstLine;
    if (notify)
        NotifyParent(window, EN_VSCROLL);
    ScrollLines(window, s, lines);
    // The distance really moved, after the ends have stopped it. EM_SCROLL returns it in the low
    // word with TRUE in the high one.
    const long moved = static_cast<long>(s.firstLine) - static_cast<long>(before);
    return MAKELRESULT(static_cast<WORD>(moved), TRUE);
}

void Paint(HWND window, HDC dc, UINT)
{
    EditState* s = StateOf<EditState>(window);
    if (!s)
        return;
    const bool enabled = IsEnabled(window);
    const bool readOnly = ReadOnly(window);
    // Font, colours, modes and the clip are changed below, and both ways out restore them for the
    // owner of the DC.
    const int saved = SaveDC(dc);
    // A disabled or read-only edit asks for its colours as a static control does.
    HBRUSH brush = ControlColor(window, dc, enabled && !readOnly ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
    const RECT client = ClientRect(window);
    // Done before the clip is narrowed, so that the margins are filled too.
    FillRect(dc, &client, brush);
    // Read after ControlColor, since the handler of the colour message may set the text colour in
    // this DC.
    const COLORREF textColor = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    SelectObject(dc, DrawingFont(s->font));
    SetBkMode(dc, TRANSPARENT);
    const RECT r = FormatRect(window, *s);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    if (s->buffer.Size() == 0)
    {
        if (!s->cue.empty() && (!s->focused || s->cueWhenFocused))
        {
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
            ExtTextOutW(dc, r.left, r.top, 0, nullptr, s->cue.c_str(), static_cast<UINT>(s->cue.size()), nullptr);
        }
        RestoreDC(dc, saved);
        return;
    }
    // Without the focus the selection is kept but not shown, unless ES_NOHIDESEL asks for it.
    const bool showSelection = s->focused || (StyleOf(window) & ES_NOHIDESEL);
    const size_t selFrom = SelStart(*s), selTo = SelEnd(*s);
    // One more than the whole lines that fit, for a line partly visible at the bottom.
    const size_t lines = static_cast<size_t>(VisibleLines(window, *s)) + 1;
    const bool hasBar = (StyleOf(window) & WS_HSCROLL) != 0;
    // Only the lines inside what is being painted are drawn.
    RECT paintBox = client;
    // Asked after the clip was narrowed, so it covers both the area to paint and the formatting
    // rectangle. If it fails, the whole client area is taken and lines are drawn without need
    // rather than missed.
    const int clip = GetClipBox(dc, &paintBox);
    if (clip == NULLREGION)
        paintBox = RECT{};
    else if (clip == ERROR)
        paintBox = client;
    std::u16string scratch;
    for (size_t i = 0; i < lines; ++i)
    {
        const size_t line = s->firstLine + i;
        if (line >= s->lines.Count())
            break;
        const int y = r.top + static_cast<int>(i) * s->lineHeight;
        if (y >= paintBox.bottom || y + s->lineHeight <= paintBox.top)
            continue; // outside what is being painted
        const std::u16string_view shown = Shown(*s, line, scratch);
        const int x = r.left + AlignOffset(window, *s, line) - s->xOffset;
        const size_t start = s->lines.Start(line);
        // Widths are gathered from the lines that are drawn, and UpdateScrollBars uses the result
        // the next time it runs.
        if (hasBar)
            s->widest = std::max(s->widest, Width(*s, shown));
        // The selected part in the highlight colours on its own background, the rest plain:
        // each part of the line is drawn once.
        const size_t a = showSelection ? std::clamp(selFrom, start, start + shown.size()) - start : 0;
        const size_t b = showSelection ? std::clamp(selTo, start, start + shown.size()) - start : 0;
        auto part = [&](size_t from, size_t to, bool selected, int at)
        {
            if (from >= to)
                return;
            SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : textColor);
            SetBkMode(dc, selected ? OPAQUE : TRANSPARENT);
            SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
            ExtTextOutW(dc, at, y, 0, nullptr, shown.data() + from, static_cast<UINT>(to - from), nullptr);
        };
        if (a >= b)
            part(0, shown.size(), false, x);
        else if (a == 0 && b == shown.size())
            part(0, shown.size(), true, x);
        else
        {
            // Measured from the start of the line, as PositionToPoint does, so the parts meet
            // where the caret stands.
            const int xa = x + Width(*s, shown.substr(0, a));
            const int xb = x + Width(*s, shown.substr(0, b));
            part(0, a, false, x);
            part(a, b, true, xa);
            part(b, shown.size(), false, xb);
        }
    }
    RestoreDC(dc, saved);
}

// With extend the anchor stays and the selection grows or shrinks; without it both ends go to the
// new position. Scrolling comes second because it looks at the new caret.
void MoveCaret(HWND window, EditState& s, size_t to, bool extend)
{
    SetSelection(window, s, extend ? s.anchor : to, to);
    ScrollToCaret(window, s);
}

size_t LineUpDown(HWND window, const EditState& s, long lines)
{
    // The caret's x is kept, so the move lands on the character nearest below or above it.
    const POINT p = PositionToPoint(window, s, s.caret);
    const long line = static_cast<long>(s.lines.Of(s.caret)) + lines;
    // Moving past the first line goes to the start of the text, and moving past the last one to
    // its end.
    if (line < 0)
        return 0;
    if (line >= static_cast<long>(s.lines.Count()))
        return s.buffer.Size();
    const RECT r = FormatRect(window, s);
    const int y = r.top + (line - static_cast<long>(s.firstLine)) * s.lineHeight;
    // Positions outside the visible lines are found from the line itself.
    EditState& mutableState = const_cast<EditState&>(s);
    const size_t first = s.firstLine;
    // PointToPosition counts rows from the first visible line, so for a target outside the view
    // that line is set to the target for a moment and the top row is asked. The old value must be
    // back before returning, or the view would jump.
    if (y < r.top || y >= r.bottom)
        mutableState.firstLine = static_cast<size_t>(line);
    const size_t position = PointToPosition(window, s, p.x, (y < r.top || y >= r.bottom) ? r.top : y);
    mutableState.firstLine = first;
    return position;
}

LRESULT KeyDown(HWND window, EditState& s, WPARAM key)
{
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const bool multiline = Multiline(window);
    const EditBuffer& b = s.buffer;
    switch (key)
    {
    case VK_LEFT:
        // An arrow without Shift or Ctrl drops a selection at the side it points to and does not
        // step further.
        if (!shift && SelStart(s) != SelEnd(s) && !control)
            MoveCaret(window, s, SelStart(s), false);
        else
            MoveCaret(window, s, control ? b.PreviousWord(s.caret) : b.Previous(s.caret), shift);
        return 0;
    case VK_RIGHT:
        if (!shift && SelStart(s) != SelEnd(s) && !control)
            MoveCaret(window, s, SelEnd(s), false);
        else
            MoveCaret(window, s, control ? b.NextWord(s.caret) : b.Next(s.caret), shift);
        return 0;
    case VK_HOME:
        // The start of the display line, so in wrapped text Home stops at the piece that holds the
        // caret.
        MoveCaret(window, s, control ? 0 : s.lines.Start(s.lines.Of(s.caret)), shift);
        return 0;
    case VK_END:
    {
        const size_t line = s.lines.Of(s.caret);
        MoveCaret(window, s, control ? b.Size() : s.lines.Start(line) + s.lines.Length(line), shift);
        return 0;
    }
    case VK_UP:
    case VK_DOWN:
        // A single line has nothing above or below, so these keys act as Left and Right, with
        // Shift and Ctrl working the same way.
        if (!multiline)
            return KeyDown(window, s, key == VK_UP ? VK_LEFT : VK_RIGHT);
        MoveCaret(window, s, LineUpDown(window, s, key == VK_UP ? -1 : 1), shift);
        return 0;
    case VK_PRIOR:
    case VK_NEXT:
        if (multiline)
        {
            const long page = std::max(1, VisibleLines(window, s) - 1);
            // The view and the caret move by the same page, so the caret keeps its row unless an
            // end of the text stops one of them.
            const size_t to = LineUpDown(window, s, key == VK_PRIOR ? -page : page);
            ScrollLines(window, s, key == VK_PRIOR ? -page : page);
            MoveCaret(window, s, to, shift);
        }
        return 0;
    case VK_DELETE:
        if (ReadOnly(window))
            return 0;
        if (shift)
        {
            Copy(s);
            Clear(window, s);
        }
        else if (SelStart(s) != SelEnd(s))
            Clear(window, s);
        else if (s.caret < b.Size())
        {
            // Selects the next character or word for Clear to remove. The anchor is set directly,
            // without repainting, which is fine because read-only was ruled out above and the
            // removal repaints.
            s.anchor = control ? b.NextWord(s.caret) : b.Next(s.caret);
            Clear(window, s);
        }
        return 0;
    case VK_INSERT:
        if (control)
            Copy(s);
        else if (shift)
            Paste(window, s);
        return 0;
    default: return 0;
    }
}

// Takes characters after translation, so Ctrl with a letter arrives as a control code. Keys
// without a character are handled in KeyDown.
LRESULT Char(HWND window, EditState& s, WPARAM wParam)
{
    const char16_t c = static_cast<char16_t>(wParam);
    switch (c)
    {
    case 0x01: SetSelection(window, s, 0, s.buffer.Size()); return 0; // Ctrl+A
    case 0x03: Copy(s); return 0;                                    // Ctrl+C
    case 0x16: Paste(window, s); return 0;                           // Ctrl+V
    case 0x18:                                                       // Ctrl+X
        if (!ReadOnly(window))
        {
            Copy(s);
            Clear(window, s);
        }
        return 0;
    case 0x1A: Undo(window, s); return 0; // Ctrl+Z
    default: break;
    }
    if (ReadOnly(window))
        return 0;
    // 0x7F is what Ctrl+Backspace sends, and it removes back to the start of the word. An existing
    // selection is removed instead, whichever of the two comes.
    if (c == u'\b' || c == 0x7F)
    {
        if (SelStart(s) == SelEnd(s) && s.caret > 0)
            s.anchor = c == 0x7F ? s.buffer.PreviousWord(s.caret) : s.buffer.Previous(s.caret);
        Clear(window, s);
        return 0;
    }
    if (c == u'\r' || c == u'\n')
    {
        // Uses the same pair that pasted line feeds become. It counts as typing, so it joins the
        // run that one undo removes.
        if (Multiline(window))
            ReplaceSelection(window, s, u"\r\n", true, true);
        return 0;
    }
    if (c < 0x20 && c != u'\t')
        return 0;
    if (c == u'\t' && !Multiline(window))
        return 0;
    // Filters typed characters; pasted and replaced text is not checked for digits.
    if ((StyleOf(window) & ES_NUMBER) && !(c >= u'0' && c <= u'9'))
    {
        MessageBeep(0);
        return 0;
    }
    ReplaceSelection(window, s, std::u16string(1, c), true, true);
    return 0;
}

// Selects up to the nearest space, tab or line break on both sides: position 5 in "one two" gives
// 4 to 7. Right behind a word it selects that word, and between two spaces it selects nothing.
void SelectWordAt(HWND window, EditState& s, size_t position)
{
    const EditBuffer& b = s.buffer;
    size_t from = position, to = position;
    auto isSpace = [&](size_t i) { const char16_t c = b.Text()[i]; return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (from > 0 && !isSpace(from - 1))
        --from;
    while (to < b.Size() && !isSpace(to))
        ++to;
    SetSelection(window, s, from, to);
}

LRESULT GetLine(const EditState& s, WPARAM line, LPARAM buffer, bool multiline)
{
    auto* out = reinterpret_cast<char16_t*>(buffer);
    if (!out)
        return 0;
    // On entry the first WORD of the caller's buffer holds its size in characters. It must be read
    // before the copy overwrites it.
    const size_t size = *reinterpret_cast<WORD*>(out);
    const size_t index = multiline ? static_cast<size_t>(line) : 0;
    if (index >= s.lines.Count())
        return 0;
    const std::u16string_view text = s.lines.Line(index);
    const size_t n = std::min(text.size(), size);
    std::copy_n(text.data(), n, out);
    // A terminator is written when there is room; a line that fills the buffer has none, so the
    // caller must go by the returned count.
    if (n < size)
        out[n] = 0;
    return static_cast<LRESULT>(n);
}

LRESULT DialogCode(HWND window, LPARAM lParam)
{
    LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    // lParam carries the key message the dialog is asking about, and is null for the general
    // question.
    if (Multiline(window) && msg && msg->message == WM_KEYDOWN)
    {
        // A multi-line edit keeps Return only with ES_WANTRETURN; Escape and Tab stay the dialog's.
        if (msg->wParam == VK_RETURN && (StyleOf(window) & ES_WANTRETURN))
            code |= DLGC_WANTMESSAGE;
    }
    return code;
}

void SetFont(HWND window, EditState& s, HFONT font, bool redraw)
{
    s.font = font;
    // The new font has to be in the measuring DC before the lines are wrapped by its widths.
    UpdateMetrics(window, s);
    Rewrap(window, s);
    if (s.focused)
    {
        // A caret's height is fixed when it is created, so a new line height needs a new caret.
        DestroyCaret();
        CreateCaret(window, nullptr, s.caretWidth, s.lineHeight);
        PlaceCaret(window, s);
        ShowCaret(window);
    }
    UpdateScrollBars(window, s);
    if (redraw)
        Redraw(window);
}
} // namespace

LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    EditState* s = StateOf<EditState>(window);
    // Messages can arrive before WM_NCCREATE and after WM_NCDESTROY, when there is no state to
    // work on.
    if (!s && message != WM_NCCREATE)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message)
    {
    case WM_NCCREATE:
    {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* state = new EditState;
        AttachState(window, state);
        const DWORD style = cs ? static_cast<DWORD>(cs->style) : 0;
        // Set before the text is assigned, so the buffer knows which kind of text it takes.
        state->buffer.SetMultiline((style & ES_MULTILINE) != 0);
        if ((style & ES_PASSWORD) && !(style & ES_MULTILINE))
            state->passwordChar = u'*';
        UpdateMetrics(window, *state);
        // The name may be a resource number instead of a pointer, and reading that as a string
        // would fault. Wrapping starts later, with the first Rewrap, such as the one in WM_SIZE.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            state->buffer.Assign(Convert(window, std::u16string(cs->lpszName)));
        CREATESTRUCTW copy = cs ? *cs : CREATESTRUCTW{};
        copy.lpszName = nullptr; // the text lives here, not in the window
        return DefWindowProcW(window, message, wParam, reinterpret_cast<LPARAM>(&copy));
    }
    case WM_CREATE: UpdateScrollBars(window, *s); return 0;
    case WM_NCDESTROY:
        // Deleted while the state still holds the handle; the state does not free the DC by
        // itself.
        if (s->measure)
            DeleteDC(s->measure);
        DeleteState<EditState>(window);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_NCPAINT:
    {
        const LRESULT r = DefWindowProcW(window, message, wParam, lParam);
        PaintControlBorder(window, WS_EX_CLIENTEDGE | WS_EX_STATICEDGE);
        return r;
    }
    case WM_GETDLGCODE: return DialogCode(window, lParam);
    // Claims the erasing as done, which avoids a flash of background before Paint fills it.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: return PaintMessage(window, message, wParam, Paint);
    case WM_SIZE:
        // The width decides the lines, so wrapping comes before scrolling to the caret and before
        // the scroll range.
        Rewrap(window, *s);
        ScrollToCaret(window, *s);
        UpdateScrollBars(window, *s);
        Redraw(window);
        return 0;
    case WM_SETFONT: SetFont(window, *s, reinterpret_cast<HFONT>(wParam), LOWORD(lParam) != 0); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT: SetText(window, *s, TextArgument(lParam)); return TRUE;
    case WM_GETTEXT: return CopyText(s->buffer.Text(), wParam, lParam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(std::min<size_t>(s->buffer.Size(), LONG_MAX));
    case WM_ENABLE: Redraw(window); return 0;
    case WM_SETFOCUS:
        // Set before PlaceCaret, which does nothing without it. The repaint below is needed
        // because the selection and the cue depend on the focus.
        s->focused = true;
        CreateCaret(window, nullptr, s->caretWidth, s->lineHeight);
        PlaceCaret(window, *s);
        ShowCaret(window);
        Redraw(window);
        NotifyParent(window, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        s->tracking = false;
        HideCaret(window);
        DestroyCaret();
        Redraw(window);
        NotifyParent(window, EN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
    {
        // Taking the focus first means the caret exists when MoveCaret places it.
        if (GetFocus() != window)
            SetFocus(window);
        const size_t at = PointToPosition(window, *s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        MoveCaret(window, *s, at, (wParam & MK_SHIFT) != 0);
        // With the capture, moves and the release still arrive when the mouse leaves the control.
        SetCapture(window);
        s->tracking = true;
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        SelectWordAt(window, *s, PointToPosition(window, *s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
    case WM_MOUSEMOVE:
        if (s->tracking && GetCapture() == window)
            MoveCaret(window, *s, PointToPosition(window, *s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), true);
        return 0;
    case WM_LBUTTONUP:
        if (s->tracking)
        {
            // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED back into this
            // procedure.
            s->tracking = false;
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED: s->tracking = false; return 0;
    case WM_KEYDOWN: return KeyDown(window, *s, wParam);
    case WM_CHAR: return Char(window, *s, wParam);
    case WM_MOUSEWHEEL:
        if (Multiline(window))
        {
            const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
            NotifyParent(window, EN_VSCROLL);
            // Three lines a notch: a delta of 120 gives -120 / 120 * 3 = -3, so turning the wheel
            // forward scrolls up.
            ScrollLines(window, *s, -delta / WHEEL_DELTA * 3);
        }
        return 0;
    case WM_VSCROLL:
        if (LOWORD(wParam) == SB_THUMBTRACK || LOWORD(wParam) == SB_THUMBPOSITION)
        {
            NotifyParent(window, EN_VSCROLL);
            // The thumb gives an absolute line in 16 bits, turned here into the distance that
            // ScrollLines takes.
            ScrollLines(window, *s, static_cast<long>(HIWORD(wParam)) - static_cast<long>(s->firstLine));
            return 0;
        }
        VerticalScroll(window, *s, LOWORD(wParam), true);
        return 0;
    case WM_HSCROLL:
    {
        const RECT r = FormatRect(window, *s);
        // Leaves 8 pixels of the old view, as much as one line step, and stays positive in a
        // narrow control.
        const int page = std::max(1, (r.right - r.left) - 8);
        int dx = 0;
        switch (LOWORD(wParam))
        {
        case SB_LINELEFT: dx = -8; break;
        case SB_LINERIGHT: dx = 8; break;
        case SB_PAGELEFT: dx = -page; break;
        case SB_PAGERIGHT: dx = page; break;
        case SB_LEFT: dx = -s->xOffset; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: dx = static_cast<int>(HIWORD(wParam)) - s->xOffset; break;
        default: return 0;
        }
        NotifyParent(window, EN_HSCROLL);
        ScrollPixels(window, *s, dx);
        return 0;
    }
    case WM_CUT:
        if (!ReadOnly(window))
        {
            Copy(*s);
            Clear(window, *s);
        }
        return 0;
    case WM_COPY: Copy(*s); return 0;
    case WM_PASTE: Paste(window, *s); return 0;
    case WM_CLEAR: Clear(window, *s); return 0;
    case WM_UNDO:
    case EM_UNDO:
        if (!s->undo.valid)
            return FALSE;
        Undo(window, *s);
        return TRUE;
    case EM_CANUNDO: return s->undo.valid ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER: s->undo = UndoRecord{}; return 0;
    case EM_GETSEL:
    {
        const size_t from = SelStart(*s), to = SelEnd(*s);
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(from);
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(to);
        // The return value has 16 bits for each end. Past that it is -1, and the values written
        // through the pointers are the ones to use.
        if (from > 0xFFFF || to > 0xFFFF)
            return -1;
        return MAKELRESULT(static_cast<WORD>(from), static_cast<WORD>(to));
    }
    case EM_SETSEL:
    {
        // Taken as signed ints so that -1 is recognised. A negative start drops the selection at
        // the caret, and a negative end means the end of the text, so 0 and -1 select everything.
        const long long start = static_cast<int>(wParam), end = static_cast<int>(lParam);
        const size_t size = s->buffer.Size();
        if (start < 0)
        {
            SetSelection(window, *s, s->caret, s->caret);
            return 0;
        }
        const size_t a = std::min<size_t>(static_cast<size_t>(start), size);
        const size_t b = end < 0 ? size : std::min<size_t>(static_cast<size_t>(end), size);
        // The first value becomes the anchor and the second the caret, even when the second is
        // smaller. The view stays put until EM_SCROLLCARET.
        SetSelection(window, *s, a, b);
        return 0;
    }
    case EM_REPLACESEL:
        ReplaceSelection(window, *s, TextArgument(lParam), wParam != 0, false);
        return 0;
    case EM_LIMITTEXT:
        // Text already longer than the new limit is kept; it just leaves no room for more.
        s->limit = wParam ? static_cast<size_t>(static_cast<DWORD>(wParam))
                          : (Multiline(window) ? kMultiLineUnlimited : kSingleLineUnlimited);
        return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(s->limit);
    case EM_SETREADONLY:
    {
        const DWORD style = StyleOf(window);
        // The style bit is the state itself, and ReadOnly reads it each time.
        SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(wParam ? style | ES_READONLY : style & ~ES_READONLY));
        Redraw(window);
        return TRUE;
    }
    case EM_GETMODIFY: return s->modified ? TRUE : FALSE;
    case EM_SETMODIFY: s->modified = wParam != 0; return 0;
    case EM_GETLINECOUNT: return static_cast<LRESULT>(s->lines.Count());
    case EM_LINEINDEX:
    {
        const long line = static_cast<int>(wParam);
        if (line < 0)
            return static_cast<LRESULT>(s->lines.Start(s->lines.Of(s->caret)));
        if (static_cast<size_t>(line) >= s->lines.Count())
            return -1;
        return static_cast<LRESULT>(s->lines.Start(static_cast<size_t>(line)));
    }
    case EM_LINELENGTH:
    {
        const long index = static_cast<int>(wParam);
        const Lines& b = s->lines;
        if (index < 0)
        {
            // The unselected characters of the lines the selection touches.
            const size_t first = b.Of(SelStart(*s)), last = b.Of(SelEnd(*s));
            // In a line of 10 units at 0 with 3 to 7 selected, this is 3 + (10 - 7) = 6. The min
            // covers a selection that ends inside a line break, past the length of the line.
            return static_cast<LRESULT>((SelStart(*s) - b.Start(first)) +
                                        (b.Start(last) + b.Length(last) - std::min(SelEnd(*s), b.Start(last) + b.Length(last))));
        }
        if (static_cast<size_t>(index) > s->buffer.Size())
            return 0;
        return static_cast<LRESULT>(b.Length(b.Of(static_cast<size_t>(index))));
    }
    case EM_LINEFROMCHAR:
    {
        const long index = static_cast<int>(wParam);
        const size_t at = index < 0 ? SelStart(*s) : std::min(static_cast<size_t>(index), s->buffer.Size());
        return static_cast<LRESULT>(s->lines.Of(at));
    }
    case EM_GETLINE: return GetLine(*s, wParam, lParam, Multiline(window));
    case EM_GETFIRSTVISIBLELINE: return static_cast<LRESULT>(Multiline(window) ? s->firstLine : 0);
    case EM_LINESCROLL:
        if (!Multiline(window))
            return FALSE;
        ScrollLines(window, *s, static_cast<int>(lParam));
        // Horizontal steps are given in characters and become pixels by the width of an "x" in the
        // current font.
        ScrollPixels(window, *s, static_cast<int>(wParam) * std::max(1, Width(*s, u"x")));
        return TRUE;
    case EM_SCROLL:
        if (!Multiline(window))
            return FALSE;
        return VerticalScroll(window, *s, static_cast<int>(wParam), false);
    case EM_SCROLLCARET: ScrollToCaret(window, *s); return TRUE;
    case EM_SETMARGINS:
    {
        auto margin = [&](WORD value) { return value == EC_USEFONTINFO ? kDefaultMargin : static_cast<int>(value); };
        if (wParam & EC_LEFTMARGIN)
            s->leftMargin = margin(LOWORD(lParam));
        if (wParam & EC_RIGHTMARGIN)
            s->rightMargin = margin(HIWORD(lParam));
        // The margins narrow the formatting rectangle, so wrapped lines have to be cut again.
        Rewrap(window, *s);
        Redraw(window);
        return 0;
    }
    case EM_GETMARGINS: return MAKELRESULT(static_cast<WORD>(s->leftMargin), static_cast<WORD>(s->rightMargin));
    case EM_GETRECT:
        if (lParam)
            *reinterpret_cast<RECT*>(lParam) = FormatRect(window, *s);
        return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
        if (lParam)
        {
            // Copied, so the caller's rectangle need not live on. A null pointer goes back to the
            // rectangle from client area and margins.
            s->format = *reinterpret_cast<const RECT*>(lParam);
            s->formatSet = true;
        }
        else
            s->formatSet = false;
        Rewrap(window, *s);
        if (message == EM_SETRECT)
            Redraw(window);
        return 0;
    case EM_SETPASSWORDCHAR:
    {
        if (Multiline(window))
            return 0;
        // A value of 0 shows the text itself again. The style bit is changed along with it, so
        // both tell the same.
        s->passwordChar = static_cast<char16_t>(wParam);
        const DWORD style = StyleOf(window);
        SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(wParam ? style | ES_PASSWORD : style & ~ES_PASSWORD));
        Redraw(window);
        return 0;
    }
    case EM_GETPASSWORDCHAR: return s->passwordChar;
    case EM_POSFROMCHAR:
    {
        const size_t index = static_cast<size_t>(wParam);
        // The position just behind the last character is allowed, since the caret can stand there.
        if (index > s->buffer.Size())
            return -1;
        const POINT p = PositionToPoint(window, *s, index);
        return MAKELRESULT(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
    }
    case EM_CHARFROMPOS:
    {
        const size_t at = PointToPosition(window, *s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // The position goes in the low word and its display line in the high one. Each is held at
        // 0xFFFF, where a plain cast would wrap to a small, wrong value.
        return MAKELRESULT(static_cast<WORD>(std::min<size_t>(at, 0xFFFF)),
                           static_cast<WORD>(std::min<size_t>(s->lines.Of(at), 0xFFFF)));
    }
    case EM_SETCUEBANNER:
        if (Multiline(window))
            return FALSE;
        s->cue = TextArgument(lParam);
        s->cueWhenFocused = wParam != 0;
        Redraw(window);
        return TRUE;
    case EM_GETCUEBANNER:
        if (!wParam || !lParam)
            return FALSE;
        // This message passes the buffer first and its size second, the reverse of WM_GETTEXT, so
        // the arguments change places for CopyText.
        CopyText(s->cue, static_cast<WPARAM>(lParam), static_cast<LPARAM>(wParam));
        return TRUE;
    case EM_SETHANDLE:
    case EM_GETHANDLE:
    case EM_GETTHUMB:
    case EM_FMTLINES:
    case EM_SETTABSTOPS:
    case EM_SETWORDBREAKPROC:
    case EM_GETWORDBREAKPROC: return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace tvq::comctl
