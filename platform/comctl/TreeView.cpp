// "SysTreeView32": a tree of items with texts, images and state images, expanded and collapsed
// by the user or the program, one of them selected. Items live in a table of slots; a handle
// carries its slot and the slot's generation, so a stale or made-up handle is refused. The rows
// on the screen are kept in a list of the visible items, changed in place when an item is
// expanded, collapsed or appended, and built again only after other changes.
#include "platform/comctl/CommCtrl.h"
#include "platform/comctl/CommonClasses.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/comctl/UxTheme.h"
#include "platform/winapi.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tvq::comctl
{
namespace
{
constexpr int kNone = -1;
constexpr int kRoot = 0;
constexpr uint32_t kMaxGeneration = 0x7FFFFFFFu;
constexpr int kTextMax = 1024;      // the buffer a text callback is given
constexpr int kGlyph = 16;          // state images and check boxes when no list is set
constexpr int kGap = 3;             // between image and text
constexpr int kTextPad = 2;         // around the text inside its rectangle
constexpr UINT_PTR kEditTimer = 1;  // a click on the selected item's label starts editing
constexpr DWORD kSearchPause = 1000; // type-ahead starts again after this pause (ms)

struct Node
{
    uint32_t generation = 0;
    bool live = false;
    bool detached = false; // being deleted: its handle answers queries only
    int parent = kNone, first = kNone, last = kNone, next = kNone, prev = kNone;
    int level = -1;
    int row = -1;
    std::u16string text;
    bool textCallback = false;
    int image = 0, selectedImage = 0, expandedImage = I_IMAGENONE;
    int children = 0;
    bool childrenSet = false;
    UINT state = 0;
    UINT stateEx = 0;
    int integral = 1;
    LPARAM data = 0;
};

struct TreeState
{
    HWND window = nullptr;
    std::vector<Node> nodes;
    std::vector<int> freeSlots;
    int count = 0;
    uint64_t changes = 0; // any insertion, deletion or move

    std::vector<int> rows;
    bool rowsDirty = false;
    int top = 0;
    int topSlot = kNone;
    int xOffset = 0;
    int contentWidth = 0;

    int caret = kNone, drop = kNone, hot = kNone, mark = kNone;
    bool markAfter = false;
    HIMAGELIST images = nullptr, stateImages = nullptr;
    HFONT font = nullptr, boldFont = nullptr;
    int itemHeight = 16;
    bool fixedHeight = false;
    int indent = 19;
    COLORREF back = CLR_NONE, text = CLR_NONE, line = CLR_DEFAULT, markColor = 0;
    DWORD exStyle = 0;
    UINT scrollTime = 200;
    bool redraw = true;
    bool invalidPending = false;
    bool scrollDirty = true;

    HWND tooltips = nullptr;
    std::u16string tipText;
    HWND edit = nullptr;
    int editSlot = kNone;

    std::u16string search;
    DWORD searchTime = 0;
    bool skipChar = false;

    int pressSlot = kNone;
    POINT pressPoint{};
    bool pressRight = false;
    bool pressWasCaret = false;
    bool pressOnLabel = false;
    bool pressed = false;
    bool trackingLeave = false;

    int holds = 0;
    bool dead = false;
};

// Keeps the state alive while notifications run: a window destroyed by its parent meanwhile
// leaves it marked dead, and the last hold frees it.
class Hold
{
public:
    explicit Hold(TreeState* s) : s_(s) { ++s_->holds; }
    ~Hold()
    {
        if (--s_->holds == 0 && s_->dead)
            delete s_;
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    TreeState* s_;
};

// ---- Handles ----
HTREEITEM HandleOf(const TreeState& s, int slot)
{
    if (slot <= kRoot || slot >= static_cast<int>(s.nodes.size()))
        return nullptr;
    const uint64_t value = (static_cast<uint64_t>(s.nodes[static_cast<size_t>(slot)].generation) << 32) |
                           static_cast<uint64_t>(slot + 1);
    return reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(value));
}

// The slot of a live item's handle, or kNone. Items being deleted are found only when asked.
int SlotOf(const TreeState& s, HTREEITEM handle, bool detachedToo = false)
{
    const auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
    const uint64_t low = value & 0xFFFFFFFFu;
    const uint64_t generation = value >> 32;
    if (low == 0 || generation == 0 || generation > kMaxGeneration)
        return kNone;
    const uint64_t slot = low - 1;
    if (slot == kRoot || slot >= s.nodes.size())
        return kNone;
    const Node& n = s.nodes[slot];
    if (!n.live || n.generation != generation || (n.detached && !detachedToo))
        return kNone;
    return static_cast<int>(slot);
}

// A parent argument: null and TVI_ROOT are the root.
int ParentSlotOf(const TreeState& s, HTREEITEM handle)
{
    if (!handle || handle == TVI_ROOT)
        return kRoot;
    return SlotOf(s, handle);
}

Node& N(TreeState& s, int slot)
{
    return s.nodes[static_cast<size_t>(slot)];
}
const Node& N(const TreeState& s, int slot)
{
    return s.nodes[static_cast<size_t>(slot)];
}

bool Valid(const TreeState& s, int slot)
{
    return slot > kRoot && slot < static_cast<int>(s.nodes.size()) && N(s, slot).live && !N(s, slot).detached;
}

struct Ref
{
    int slot = kNone;
    uint32_t generation = 0;
};
Ref RefOf(const TreeState& s, int slot)
{
    return slot > kRoot ? Ref{slot, N(s, slot).generation} : Ref{slot, 0};
}
// Whether the item a notification was about is still there afterwards.
bool Still(const TreeState& s, Ref r)
{
    if (s.dead)
        return false;
    if (r.slot == kRoot)
        return true;
    return Valid(s, r.slot) && N(s, r.slot).generation == r.generation;
}

DWORD Style(const TreeState& s)
{
    return StyleOf(s.window);
}

bool IsAncestor(const TreeState& s, int ancestor, int slot)
{
    for (int p = slot; p != kNone; p = N(s, p).parent)
        if (p == ancestor)
            return true;
    return false;
}

// ---- Painting requests, deferred so that many changes cost one paint ----
void Invalidate(TreeState& s)
{
    if (!s.redraw || s.invalidPending)
        return;
    s.invalidPending = true;
    InvalidateRect(s.window, nullptr, TRUE);
}

// ---- Notifications ----
LRESULT Notify(TreeState& s, UINT code, NMHDR* record)
{
    return SendNotify(s.window, code, record);
}

void FillShort(const TreeState& s, int slot, TVITEMW& item)
{
    if (slot <= kRoot)
        return;
    const Node& n = N(s, slot);
    item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    item.hItem = HandleOf(s, slot);
    item.state = n.state;
    item.stateMask = 0xFFFFu;
    item.lParam = n.data;
}

LRESULT NotifyTree(TreeState& s, UINT code, UINT action, int oldSlot, int newSlot, POINT drag = {})
{
    NMTREEVIEWW nm{};
    nm.action = action;
    FillShort(s, oldSlot, nm.itemOld);
    FillShort(s, newSlot, nm.itemNew);
    nm.ptDrag = drag;
    return Notify(s, code, &nm.hdr);
}

LRESULT NotifySimple(TreeState& s, UINT code)
{
    NMHDR nm{};
    return Notify(s, code, &nm);
}

// What the parent answers for the callback fields of an item: the ones asked for in mask.
struct Shown
{
    std::u16string text;
    int image = 0, selectedImage = 0, expandedImage = I_IMAGENONE;
    int children = 0;
};

// Asks the parent for the fields in mask. The text it gives is read up to the terminator and
// never past the buffer's length, wherever it points.
bool AskDisplay(TreeState& s, int slot, UINT mask, Shown& out)
{
    const Ref ref = RefOf(s, slot);
    std::vector<char16_t> buffer(kTextMax, u'\0');
    NMTVDISPINFOW di{};
    di.item.mask = mask | TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    di.item.hItem = HandleOf(s, slot);
    di.item.state = N(s, slot).state;
    di.item.stateMask = 0xFFFFu;
    di.item.lParam = N(s, slot).data;
    di.item.pszText = buffer.data();
    di.item.cchTextMax = kTextMax;
    Notify(s, TVN_GETDISPINFOW, &di.hdr);
    if (!Still(s, ref))
        return false;
    Node& n = N(s, slot);
    if (mask & TVIF_TEXT)
    {
        out.text.clear();
        const char16_t* text = di.item.pszText;
        if (text && text != LPSTR_TEXTCALLBACKW)
        {
            const int limit = std::clamp(di.item.cchTextMax, 0, kTextMax);
            const int maxUnits = limit > 0 ? limit - 1 : 0;
            int len = 0;
            while (len < maxUnits && text[len])
                ++len;
            out.text.assign(text, static_cast<size_t>(len));
        }
    }
    if (mask & TVIF_IMAGE)
        out.image = di.item.iImage;
    if (mask & TVIF_SELECTEDIMAGE)
        out.selectedImage = di.item.iSelectedImage;
    if (mask & TVIF_CHILDREN)
        out.children = di.item.cChildren;
    // The parent may keep what it gave as the item's own from now on.
    if (di.item.mask & TVIF_DI_SETITEM)
    {
        if ((mask & TVIF_TEXT) && n.textCallback)
        {
            n.text = out.text;
            n.textCallback = false;
        }
        if ((mask & TVIF_IMAGE) && n.image == I_IMAGECALLBACK)
            n.image = out.image;
        if ((mask & TVIF_SELECTEDIMAGE) && n.selectedImage == I_IMAGECALLBACK)
            n.selectedImage = out.selectedImage;
        if ((mask & TVIF_CHILDREN) && n.children == I_CHILDRENCALLBACK)
            n.children = out.children;
    }
    return true;
}

// The text shown for an item; false when the item went away meanwhile.
bool TextOf(TreeState& s, int slot, std::u16string& text)
{
    const Node& n = N(s, slot);
    if (!n.textCallback)
    {
        text = n.text;
        return true;
    }
    Shown shown;
    if (!AskDisplay(s, slot, TVIF_TEXT, shown))
        return false;
    text = std::move(shown.text);
    return true;
}

bool HasChildren(TreeState& s, int slot)
{
    const Node& n = N(s, slot);
    if (!n.childrenSet || n.children == I_CHILDRENAUTO)
        return n.first != kNone;
    if (n.children == I_CHILDRENCALLBACK)
    {
        Shown shown;
        if (!AskDisplay(s, slot, TVIF_CHILDREN, shown))
            return false;
        return shown.children != 0 || N(s, slot).first != kNone;
    }
    return n.children != 0;
}

// ---- Rows ----
// The first item after slot in the order of rows, going into children only when expanded.
int NextShown(const TreeState& s, int slot, int within = kNone)
{
    const Node& n = N(s, slot);
    if ((n.state & TVIS_EXPANDED || slot == kRoot) && n.first != kNone)
        return n.first;
    for (int p = slot; p != kNone && p != within && p != kRoot; p = N(s, p).parent)
        if (N(s, p).next != kNone)
            return N(s, p).next;
    return kNone;
}

void RebuildRows(TreeState& s)
{
    for (int slot : s.rows)
        if (slot < static_cast<int>(s.nodes.size()))
            N(s, slot).row = -1;
    s.rows.clear();
    for (int slot = N(s, kRoot).first; slot != kNone; slot = NextShown(s, slot))
    {
        N(s, slot).row = static_cast<int>(s.rows.size());
        s.rows.push_back(slot);
    }
    s.rowsDirty = false;
}

void Renumber(TreeState& s, size_t from)
{
    for (size_t i = from; i < s.rows.size(); ++i)
        N(s, s.rows[i]).row = static_cast<int>(i);
}

int PageRows(const TreeState& s)
{
    const RECT client = ClientRect(s.window);
    return std::max(1, static_cast<int>(client.bottom) / std::max(1, s.itemHeight));
}

void ClampTop(TreeState& s)
{
    const int most = std::max(0, static_cast<int>(s.rows.size()) - PageRows(s));
    s.top = std::clamp(s.top, 0, most);
    s.topSlot = s.rows.empty() ? kNone : s.rows[static_cast<size_t>(s.top)];
}

void EnsureRows(TreeState& s)
{
    if (!s.rowsDirty)
        return;
    RebuildRows(s);
    if (s.topSlot != kNone && s.topSlot < static_cast<int>(s.nodes.size()) && N(s, s.topSlot).live &&
        N(s, s.topSlot).row >= 0)
        s.top = N(s, s.topSlot).row;
    ClampTop(s);
}

// The row of a visible item, or -1.
int RowOf(TreeState& s, int slot)
{
    EnsureRows(s);
    if (slot <= kRoot)
        return -1;
    const int row = N(s, slot).row;
    return row >= 0 && row < static_cast<int>(s.rows.size()) && s.rows[static_cast<size_t>(row)] == slot ? row : -1;
}

bool Shows(TreeState& s, int slot)
{
    // Shown when the root reaches it through expanded items.
    for (int p = N(s, slot).parent; p != kRoot; p = N(s, p).parent)
        if (p == kNone || !(N(s, p).state & TVIS_EXPANDED))
            return false;
    return true;
}

void RowsAfterExpand(TreeState& s, int slot)
{
    if (s.rowsDirty)
        return;
    const int row = RowOf(s, slot);
    if (row < 0)
        return;
    std::vector<int> added;
    for (int c = N(s, slot).first; c != kNone; c = NextShown(s, c, slot))
        added.push_back(c);
    s.rows.insert(s.rows.begin() + row + 1, added.begin(), added.end());
    Renumber(s, static_cast<size_t>(row) + 1);
}

void RowsAfterCollapse(TreeState& s, int slot)
{
    if (s.rowsDirty)
        return;
    const int row = RowOf(s, slot);
    if (row < 0)
        return;
    const int level = N(s, slot).level;
    size_t end = static_cast<size_t>(row) + 1;
    while (end < s.rows.size() && N(s, s.rows[end]).level > level)
        N(s, s.rows[end++]).row = -1;
    s.rows.erase(s.rows.begin() + row + 1, s.rows.begin() + static_cast<std::ptrdiff_t>(end));
    Renumber(s, static_cast<size_t>(row) + 1);
}

// A new item in the rows: appended in place when it goes at their end, else the rows are
// built again when next needed.
void RowsAfterInsert(TreeState& s, int slot)
{
    if (s.rowsDirty || !Shows(s, slot))
        return;
    bool atEnd = N(s, slot).next == kNone;
    for (int p = N(s, slot).parent; atEnd && p != kRoot; p = N(s, p).parent)
        atEnd = N(s, p).next == kNone;
    if (!atEnd)
    {
        s.rowsDirty = true;
        return;
    }
    N(s, slot).row = static_cast<int>(s.rows.size());
    s.rows.push_back(slot);
}

void UpdateScrollBars(TreeState& s)
{
    s.scrollDirty = false;
    const DWORD style = Style(s);
    if (style & TVS_NOSCROLL)
        return;
    EnsureRows(s);
    ClampTop(s);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = std::max(0, static_cast<int>(s.rows.size()) - 1);
    si.nPage = static_cast<UINT>(PageRows(s));
    si.nPos = s.top;
    SetScrollInfo(s.window, SB_VERT, &si, TRUE);
    if (!(style & TVS_NOHSCROLL))
    {
        const RECT client = ClientRect(s.window);
        SCROLLINFO h{};
        h.cbSize = sizeof(h);
        h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        h.nMin = 0;
        h.nMax = std::max(0, s.contentWidth - 1);
        h.nPage = static_cast<UINT>(std::max<LONG>(1, client.right));
        h.nPos = s.xOffset;
        SetScrollInfo(s.window, SB_HORZ, &h, TRUE);
    }
}

void Changed(TreeState& s)
{
    s.scrollDirty = true;
    Invalidate(s);
}

void SetTop(TreeState& s, int top)
{
    EnsureRows(s);
    const int old = s.top;
    s.top = top;
    ClampTop(s);
    if (s.top != old)
    {
        s.scrollDirty = true;
        Invalidate(s);
    }
}

// ---- Geometry ----
bool RootColumn(const TreeState& s)
{
    const DWORD style = Style(s);
    return (style & TVS_LINESATROOT) && (style & (TVS_HASLINES | TVS_HASBUTTONS));
}

int StateWidth(const TreeState& s)
{
    if (s.stateImages)
    {
        int w = 0, h = 0;
        ImageList_GetIconSize(s.stateImages, &w, &h);
        return w;
    }
    return (Style(s) & TVS_CHECKBOXES) ? kGlyph : 0;
}

int ImageWidth(const TreeState& s)
{
    if (!s.images)
        return 0;
    int w = 0, h = 0;
    ImageList_GetIconSize(s.images, &w, &h);
    return w + kGap;
}

struct Parts
{
    int indentLeft;  // the item's own button column starts here
    int buttonLeft;  // kNone when the item has no button column
    int stateLeft;
    int imageLeft;
    int textLeft;
};

Parts PartsOf(const TreeState& s, int slot)
{
    const int level = N(s, slot).level + (RootColumn(s) ? 1 : 0);
    Parts p{};
    p.indentLeft = -s.xOffset;
    p.buttonLeft = level > 0 ? (level - 1) * s.indent - s.xOffset : kNone;
    p.stateLeft = level * s.indent - s.xOffset;
    const bool hasState = StateWidth(s) > 0 && (N(s, slot).state & TVIS_STATEIMAGEMASK);
    p.imageLeft = p.stateLeft + (hasState ? StateWidth(s) : 0);
    p.textLeft = p.imageLeft + ImageWidth(s);
    return p;
}

HFONT FontFor(TreeState& s, int slot)
{
    if (N(s, slot).state & TVIS_BOLD)
    {
        if (!s.boldFont)
        {
            LOGFONTW lf{};
            GetObjectW(DrawingFont(s.font), sizeof(lf), &lf);
            lf.lfWeight = FW_BOLD;
            s.boldFont = CreateFontIndirectW(&lf);
        }
        if (s.boldFont)
            return s.boldFont;
    }
    return DrawingFont(s.font);
}

int MeasureText(HDC dc, const std::u16string& text)
{
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// The label's rectangle in client coordinates (its row must be visible); false when the item
// went away while its text was asked for.
bool LabelRect(TreeState& s, int slot, RECT& r)
{
    const Ref ref = RefOf(s, slot);
    std::u16string text;
    if (!TextOf(s, slot, text) || !Still(s, ref))
        return false;
    const int row = RowOf(s, slot);
    const Parts p = PartsOf(s, slot);
    HDC dc = GetDC(s.window);
    HGDIOBJ old = SelectObject(dc, FontFor(s, slot));
    const int width = MeasureText(dc, text);
    SelectObject(dc, old);
    ReleaseDC(s.window, dc);
    const int y = (row - s.top) * s.itemHeight;
    r = RECT{p.textLeft, y, p.textLeft + width + 2 * kTextPad, y + s.itemHeight};
    return true;
}

void ComputeItemHeight(TreeState& s)
{
    if (s.fixedHeight)
        return;
    HDC dc = GetDC(s.window);
    HGDIOBJ old = SelectObject(dc, DrawingFont(s.font));
    int h = LineHeight(dc) + 3;
    SelectObject(dc, old);
    ReleaseDC(s.window, dc);
    int iw = 0, ih = 0;
    if (s.images && ImageList_GetIconSize(s.images, &iw, &ih))
        h = std::max(h, ih + 1);
    if (s.stateImages && ImageList_GetIconSize(s.stateImages, &iw, &ih))
        h = std::max(h, ih + 1);
    if (!(Style(s) & TVS_NONEVENHEIGHT))
        h += h & 1;
    s.itemHeight = std::max(h, 1);
}

UINT HitAt(TreeState& s, POINT pt, int& slot)
{
    slot = kNone;
    const RECT client = ClientRect(s.window);
    UINT flags = 0;
    if (pt.x < 0)
        flags |= TVHT_TOLEFT;
    else if (pt.x >= client.right)
        flags |= TVHT_TORIGHT;
    if (pt.y < 0)
        flags |= TVHT_ABOVE;
    else if (pt.y >= client.bottom)
        flags |= TVHT_BELOW;
    if (flags)
        return flags;
    EnsureRows(s);
    const int row = s.top + pt.y / std::max(1, s.itemHeight);
    if (row >= static_cast<int>(s.rows.size()))
        return TVHT_NOWHERE;
    const int item = s.rows[static_cast<size_t>(row)];
    const Ref ref = RefOf(s, item);
    const Parts p = PartsOf(s, item);
    RECT label{};
    if (!LabelRect(s, item, label) || !Still(s, ref))
        return TVHT_NOWHERE;
    slot = item;
    if (pt.x >= label.right)
        return TVHT_ONITEMRIGHT;
    if (pt.x >= p.textLeft)
        return TVHT_ONITEMLABEL;
    if (pt.x >= p.imageLeft && p.textLeft > p.imageLeft)
        return TVHT_ONITEMICON;
    if (pt.x >= p.stateLeft && p.imageLeft > p.stateLeft)
        return TVHT_ONITEMSTATEICON;
    if (p.buttonLeft != kNone && pt.x >= p.buttonLeft && pt.x < p.buttonLeft + s.indent &&
        (Style(s) & TVS_HASBUTTONS) && HasChildren(s, item))
        return Still(s, ref) ? TVHT_ONITEMBUTTON : TVHT_NOWHERE;
    return TVHT_ONITEMINDENT;
}

// ---- Structure ----
int Allocate(TreeState& s)
{
    int slot;
    if (!s.freeSlots.empty())
    {
        slot = s.freeSlots.back();
        s.freeSlots.pop_back();
    }
    else
    {
        slot = static_cast<int>(s.nodes.size());
        s.nodes.emplace_back();
    }
    Node& n = N(s, slot);
    const uint32_t generation = n.generation >= kMaxGeneration ? 1 : n.generation + 1;
    n = Node{};
    n.generation = generation;
    n.live = true;
    ++s.count;
    return slot;
}

void Release(TreeState& s, int slot)
{
    Node& n = N(s, slot);
    const uint32_t generation = n.generation;
    n = Node{};
    n.generation = generation; // the next use of the slot gets the following one
    s.freeSlots.push_back(slot);
    --s.count;
}

void Unlink(TreeState& s, int slot)
{
    Node& n = N(s, slot);
    if (n.parent == kNone)
        return;
    Node& p = N(s, n.parent);
    if (n.prev != kNone)
        N(s, n.prev).next = n.next;
    else
        p.first = n.next;
    if (n.next != kNone)
        N(s, n.next).prev = n.prev;
    else
        p.last = n.prev;
    n.parent = n.prev = n.next = kNone;
    ++s.changes;
}

// Links slot under parent after the sibling `after` (kNone: first).
void LinkAfter(TreeState& s, int slot, int parent, int after)
{
    Node& n = N(s, slot);
    Node& p = N(s, parent);
    n.parent = parent;
    n.prev = after;
    n.next = after == kNone ? p.first : N(s, after).next;
    if (n.next != kNone)
        N(s, n.next).prev = slot;
    else
        p.last = slot;
    if (after != kNone)
        N(s, after).next = slot;
    else
        p.first = slot;
    ++s.changes;
}

int CompareText(const std::u16string& a, const std::u16string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z')
            x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

void SetFields(TreeState& s, int slot, const TVITEMEXW& item, bool inserting)
{
    Node& n = N(s, slot);
    const UINT mask = item.mask;
    if (mask & TVIF_TEXT)
    {
        n.textCallback = item.pszText == LPSTR_TEXTCALLBACKW;
        if (n.textCallback || !item.pszText)
            n.text.clear();
        else
            n.text = item.pszText;
    }
    if (mask & TVIF_IMAGE)
        n.image = item.iImage;
    if (mask & TVIF_SELECTEDIMAGE)
        n.selectedImage = item.iSelectedImage;
    if (mask & TVIF_CHILDREN)
    {
        n.children = item.cChildren;
        n.childrenSet = true;
    }
    if (mask & TVIF_PARAM)
        n.data = item.lParam;
    if (mask & TVIF_STATE)
    {
        // The selection and the drop highlight belong to the control's own requests.
        UINT changeable = item.stateMask & ~static_cast<UINT>(TVIS_EXPANDEDONCE);
        if (inserting)
            changeable &= ~static_cast<UINT>(TVIS_SELECTED | TVIS_DROPHILITED);
        n.state = (n.state & ~changeable) | (item.state & changeable);
    }
    if (mask & TVIF_INTEGRAL)
        n.integral = std::max(1, item.iIntegral);
    if (mask & TVIF_STATEEX)
        n.stateEx = item.uStateEx;
    if (mask & TVIF_EXPANDEDIMAGE)
        n.expandedImage = item.iExpandedImage;
}

HTREEITEM InsertItem(TreeState& s, const TVINSERTSTRUCTW* is)
{
    if (!is)
        return nullptr;
    const int parent = ParentSlotOf(s, is->hParent);
    if (parent == kNone)
        return nullptr;
    int after = kNone;
    const HTREEITEM where = is->hInsertAfter;
    if (where == TVI_FIRST)
        after = kNone;
    else if (where == TVI_LAST || where == nullptr)
        after = N(s, parent).last;
    else if (where == TVI_SORT)
    {
        std::u16string text;
        if ((is->item.mask & TVIF_TEXT) && is->item.pszText && is->item.pszText != LPSTR_TEXTCALLBACKW)
            text = is->item.pszText;
        after = N(s, parent).last;
        for (int c = N(s, parent).first; c != kNone; c = N(s, c).next)
            if (!N(s, c).textCallback && CompareText(text, N(s, c).text) < 0)
            {
                after = N(s, c).prev;
                break;
            }
    }
    else
    {
        after = SlotOf(s, where);
        if (after == kNone || N(s, after).parent != parent)
            return nullptr;
    }
    const int slot = Allocate(s); // may move the table: no references held across it
    TVITEMEXW item{};
    if (is->item.mask & (TVIF_INTEGRAL | TVIF_STATEEX | TVIF_EXPANDEDIMAGE))
        item = is->itemex;
    else
        std::copy_n(reinterpret_cast<const unsigned char*>(&is->item), sizeof(TVITEMW),
                    reinterpret_cast<unsigned char*>(&item));
    SetFields(s, slot, item, true);
    Node& n = N(s, slot);
    n.level = N(s, parent).level + 1;
    if ((Style(s) & TVS_CHECKBOXES) && !(n.state & TVIS_STATEIMAGEMASK))
        n.state |= INDEXTOSTATEIMAGEMASK(1);
    LinkAfter(s, slot, parent, after);
    RowsAfterInsert(s, slot);
    Changed(s);
    return HandleOf(s, slot);
}

bool SelectCaret(TreeState& s, int slot, UINT cause, bool singleExpand);
bool Expand(TreeState& s, int slot, UINT code, bool byUser, UINT cause = TVC_UNKNOWN);
bool EndEdit(TreeState& s, bool cancel);

// Deletes the item and everything under it; kRoot deletes every item. The parent hears
// TVN_DELETEITEMW for each while its handle still answers queries.
bool DeleteItem(TreeState& s, int slot)
{
    if (slot != kRoot && !Valid(s, slot))
        return false;
    if (s.editSlot != kNone && IsAncestor(s, slot, s.editSlot))
        EndEdit(s, true);
    if (s.dead || (slot != kRoot && !Valid(s, slot)))
        return false;
    // The selection moves off a deleted item first, to a sibling or the parent.
    if (slot != kRoot && s.caret != kNone && IsAncestor(s, slot, s.caret))
    {
        const Ref ref = RefOf(s, slot);
        const Node& n = N(s, slot);
        const int next = n.next != kNone ? n.next : n.prev != kNone ? n.prev : n.parent != kRoot ? n.parent : kNone;
        if (!SelectCaret(s, next, TVC_UNKNOWN, false) && Still(s, ref) && Valid(s, s.caret))
        {
            N(s, s.caret).state &= ~static_cast<UINT>(TVIS_SELECTED);
            s.caret = kNone;
        }
        if (!Still(s, ref))
            return !s.dead;
    }
    // Collect the items (parents before children), detach them, then tell and free them.
    std::vector<Ref> gone;
    if (slot != kRoot)
        gone.push_back(RefOf(s, slot));
    else
        for (int c = N(s, kRoot).first; c != kNone; c = N(s, c).next)
            gone.push_back(RefOf(s, c));
    for (size_t i = 0; i < gone.size(); ++i)
        for (int c = N(s, gone[i].slot).first; c != kNone; c = N(s, c).next)
            gone.push_back(RefOf(s, c));
    for (const Ref& r : gone)
        N(s, r.slot).detached = true;
    if (slot == kRoot)
    {
        N(s, kRoot).first = N(s, kRoot).last = kNone;
        ++s.changes;
    }
    else
        Unlink(s, slot);
    for (const Ref& r : gone)
    {
        if (s.caret == r.slot)
            s.caret = kNone;
        if (s.drop == r.slot)
            s.drop = kNone;
        if (s.hot == r.slot)
            s.hot = kNone;
        if (s.mark == r.slot)
            s.mark = kNone;
        if (s.pressSlot == r.slot)
            s.pressSlot = kNone;
        if (s.topSlot == r.slot)
            s.topSlot = kNone; // the slot may serve another item soon
    }
    s.rowsDirty = true;
    // Children first, so that a parent's record outlives its children's.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it)
    {
        if (s.dead)
            return false;
        const Node& n = N(s, it->slot);
        if (!n.live || n.generation != it->generation)
            continue;
        NMTREEVIEWW nm{};
        nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
        nm.itemOld.hItem = HandleOf(s, it->slot);
        nm.itemOld.lParam = n.data;
        Notify(s, TVN_DELETEITEMW, &nm.hdr);
        if (s.dead)
            return false;
        Node& after = N(s, it->slot);
        if (after.live && after.generation == it->generation)
            Release(s, it->slot);
    }
    if (!s.dead)
    {
        if (slot == kRoot)
        {
            s.top = 0;
            s.topSlot = kNone;
            s.xOffset = 0;
            s.contentWidth = 0;
        }
        Changed(s);
    }
    return true;
}

// ---- Expanding ----
bool SingleExpand(TreeState& s, int oldCaret, int slot);

bool Expand(TreeState& s, int slot, UINT code, bool byUser, UINT cause)
{
    if (!Valid(s, slot))
        return false;
    const Ref ref = RefOf(s, slot);
    UINT action = code & TVE_ACTIONMASK;
    if (action == TVE_TOGGLE)
        action = (N(s, slot).state & TVIS_EXPANDED) ? TVE_COLLAPSE : TVE_EXPAND;
    const bool expanded = N(s, slot).state & TVIS_EXPANDED;
    if (action == TVE_EXPAND)
    {
        if (expanded && !(code & TVE_EXPANDPARTIAL))
            return true;
        if (!HasChildren(s, slot) || !Still(s, ref))
            return false;
    }
    else if (action == TVE_COLLAPSE)
    {
        if (!expanded && !(code & TVE_COLLAPSERESET))
            return false;
    }
    else
        return false;
    // Expanding by a message tells the parent only until the item was expanded once.
    const bool tell = byUser || !(N(s, slot).state & TVIS_EXPANDEDONCE);
    if (tell)
    {
        if (NotifyTree(s, TVN_ITEMEXPANDINGW, action, kNone, slot) || !Still(s, ref))
            return false;
    }
    Node& n = N(s, slot);
    if (action == TVE_EXPAND)
    {
        if (!(n.state & TVIS_EXPANDED))
        {
            n.state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
            RowsAfterExpand(s, slot);
        }
        if (code & TVE_EXPANDPARTIAL)
            N(s, slot).state |= TVIS_EXPANDPARTIAL;
        else
            N(s, slot).state &= ~static_cast<UINT>(TVIS_EXPANDPARTIAL);
        // A fixed children flag that the filling proved wrong loses its button.
        if (N(s, slot).first == kNone && N(s, slot).childrenSet && N(s, slot).children == 1)
            N(s, slot).children = 0;
    }
    else
    {
        const bool caretInside = s.caret != kNone && s.caret != slot && IsAncestor(s, slot, s.caret);
        if (n.state & TVIS_EXPANDED)
        {
            RowsAfterCollapse(s, slot);
            N(s, slot).state &= ~static_cast<UINT>(TVIS_EXPANDED | TVIS_EXPANDPARTIAL);
        }
        if (caretInside)
        {
            SelectCaret(s, slot, cause, false);
            if (!Still(s, ref))
                return false;
        }
        if (code & TVE_COLLAPSERESET)
        {
            N(s, slot).state &= ~static_cast<UINT>(TVIS_EXPANDEDONCE);
            while (!s.dead && Valid(s, slot) && N(s, slot).first != kNone)
                if (!DeleteItem(s, N(s, slot).first))
                    break;
            if (!Still(s, ref))
                return false;
        }
    }
    ClampTop(s);
    Changed(s);
    if (tell)
    {
        NotifyTree(s, TVN_ITEMEXPANDEDW, action, kNone, slot);
        if (!Still(s, ref))
            return false;
    }
    return true;
}

void ExpandAll(TreeState& s, int slot)
{
    // Expanding may fill children on demand: walk what is there after each step.
    std::vector<Ref> todo{RefOf(s, slot)};
    while (!todo.empty() && !s.dead)
    {
        const Ref r = todo.back();
        todo.pop_back();
        if (!Still(s, r))
            continue;
        Expand(s, r.slot, TVE_EXPAND, true, TVC_BYKEYBOARD);
        if (!Still(s, r))
            continue;
        for (int c = N(s, r.slot).last; c != kNone; c = N(s, c).prev)
            todo.push_back(RefOf(s, c));
    }
}

// Expands the item's parents so that it shows.
bool Reveal(TreeState& s, int slot)
{
    const Ref ref = RefOf(s, slot);
    std::vector<Ref> chain;
    for (int p = N(s, slot).parent; p != kRoot && p != kNone; p = N(s, p).parent)
        chain.push_back(RefOf(s, p));
    bool expandedAny = false;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (Still(s, *it) && !(N(s, it->slot).state & TVIS_EXPANDED))
        {
            Expand(s, it->slot, TVE_EXPAND, false);
            expandedAny = true;
        }
    return Still(s, ref) && expandedAny;
}

void ScrollIntoView(TreeState& s, int slot)
{
    const int row = RowOf(s, slot);
    if (row < 0)
        return;
    const int page = PageRows(s);
    if (row < s.top)
        SetTop(s, row);
    else if (row >= s.top + page)
        SetTop(s, row - page + 1);
}

// ---- Selection ----
bool SelectCaret(TreeState& s, int slot, UINT cause, bool singleExpand)
{
    if (slot != kNone && !Valid(s, slot))
        return false;
    if (slot == s.caret)
    {
        if (slot != kNone)
        {
            Reveal(s, slot);
            if (Valid(s, slot))
                ScrollIntoView(s, slot);
        }
        return true;
    }
    const Ref ref = RefOf(s, slot);
    const int old = s.caret;
    const Ref oldRef = RefOf(s, old);
    if (NotifyTree(s, TVN_SELCHANGINGW, cause, old, slot))
        return false;
    if (s.dead || (slot != kNone && !Still(s, ref)))
        return false;
    if (s.caret != old) // the parent moved the selection itself meanwhile
        return false;
    if (old != kNone && Still(s, oldRef))
        N(s, old).state &= ~static_cast<UINT>(TVIS_SELECTED);
    s.caret = slot;
    if (slot != kNone)
    {
        N(s, slot).state |= TVIS_SELECTED;
        Reveal(s, slot);
        if (!Still(s, ref))
            return false;
        ScrollIntoView(s, slot);
    }
    Invalidate(s);
    NotifyTree(s, TVN_SELCHANGEDW, cause, Still(s, oldRef) ? old : kNone, slot);
    if (s.dead)
        return false;
    if (singleExpand && (Style(s) & TVS_SINGLEEXPAND) && Still(s, ref) && slot != kNone)
        SingleExpand(s, Still(s, oldRef) ? old : kNone, slot);
    return !s.dead;
}

bool SingleExpand(TreeState& s, int oldCaret, int slot)
{
    const Ref ref = RefOf(s, slot);
    const Ref oldRef = RefOf(s, oldCaret);
    const LRESULT answer = NotifyTree(s, TVN_SINGLEEXPAND, TVC_UNKNOWN, oldCaret, slot);
    if (s.dead)
        return false;
    if (!(answer & TVNRET_SKIPOLD) && oldCaret != kNone && Still(s, oldRef) && !IsAncestor(s, oldCaret, slot) &&
        !(s.exStyle & TVS_EX_NOSINGLECOLLAPSE))
        Expand(s, oldCaret, TVE_COLLAPSE, true);
    if (!(answer & TVNRET_SKIPNEW) && Still(s, ref))
        Expand(s, slot, TVE_EXPAND, true);
    return !s.dead;
}

void SetDrop(TreeState& s, int slot)
{
    if (Valid(s, s.drop))
        N(s, s.drop).state &= ~static_cast<UINT>(TVIS_DROPHILITED);
    s.drop = slot;
    if (slot != kNone)
        N(s, slot).state |= TVIS_DROPHILITED;
    Invalidate(s);
}

// ---- Sorting ----
// A merge sort: it finishes and stays inside its arrays whatever the comparison answers, even
// answers that contradict each other.
template <class Less>
void MergeSort(std::vector<int>& order, Less less)
{
    std::vector<int> scratch(order.size());
    for (size_t width = 1; width < order.size(); width *= 2)
    {
        for (size_t lo = 0; lo < order.size(); lo += 2 * width)
        {
            const size_t mid = std::min(lo + width, order.size());
            const size_t hi = std::min(lo + 2 * width, order.size());
            size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi)
                scratch[out++] = less(order[b], order[a]) ? order[b++] : order[a++];
            while (a < mid)
                scratch[out++] = order[a++];
            while (b < hi)
                scratch[out++] = order[b++];
        }
        order.swap(scratch);
    }
}

// Sorts the children of an item (kRoot: the top items). The comparison sees only copies of the
// items' data, so a callback that changes the tree meanwhile reaches nothing freed; the new
// order is applied only when the children are still the same ones.
bool SortChildren(TreeState& s, int parent, bool recurse, PFNTVCOMPARE compare, LPARAM sortData)
{
    const Ref parentRef = RefOf(s, parent);
    std::vector<int> children;
    for (int c = N(s, parent).first; c != kNone; c = N(s, c).next)
        children.push_back(c);
    if (children.size() > 1)
    {
        std::vector<Ref> refs;
        std::vector<LPARAM> data;
        std::vector<std::u16string> texts;
        for (int c : children)
        {
            refs.push_back(RefOf(s, c));
            data.push_back(N(s, c).data);
        }
        if (!compare)
        {
            texts.resize(children.size());
            for (size_t i = 0; i < children.size(); ++i)
                if (!Still(s, refs[i]) || !TextOf(s, children[i], texts[i]))
                    return false;
        }
        const uint64_t before = s.changes;
        std::vector<int> order(children.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
        if (compare)
            MergeSort(order, [&](int a, int b)
                      { return compare(data[static_cast<size_t>(a)], data[static_cast<size_t>(b)], sortData) < 0; });
        else
            MergeSort(order, [&](int a, int b)
                      { return CompareText(texts[static_cast<size_t>(a)], texts[static_cast<size_t>(b)]) < 0; });
        if (s.dead || !Still(s, parentRef) || s.changes != before)
            return false;
        for (const Ref& r : refs)
            if (!Still(s, r))
                return false;
        for (int c : children)
            Unlink(s, c);
        int after = kNone;
        for (int i : order)
        {
            LinkAfter(s, children[static_cast<size_t>(i)], parent, after);
            after = children[static_cast<size_t>(i)];
        }
        s.rowsDirty = true;
        Changed(s);
    }
    if (recurse)
    {
        std::vector<Ref> refs;
        for (int c = N(s, parent).first; c != kNone; c = N(s, c).next)
            refs.push_back(RefOf(s, c));
        for (const Ref& r : refs)
            if (Still(s, r) && N(s, r.slot).first != kNone)
                SortChildren(s, r.slot, true, compare, sortData);
    }
    return !s.dead;
}

// ---- Label editing ----
WNDPROC& EditBase()
{
    static WNDPROC proc = nullptr;
    return proc;
}

LRESULT CALLBACK LabelEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND tree = GetParent(edit);
    TreeState* s = tree ? StateOf<TreeState>(tree) : nullptr;
    if (s && s->edit == edit)
    {
        Hold hold(s);
        switch (message)
        {
        case WM_GETDLGCODE: return DLGC_WANTALLKEYS | CallWindowProcW(EditBase(), edit, message, wParam, lParam);
        case WM_KEYDOWN:
            if (wParam == VK_RETURN || wParam == VK_ESCAPE)
            {
                EndEdit(*s, wParam == VK_ESCAPE);
                return 0;
            }
            break;
        case WM_CHAR:
            if (wParam == u'\r' || wParam == 0x1B)
                return 0;
            break;
        case WM_KILLFOCUS:
        {
            const LRESULT r = CallWindowProcW(EditBase(), edit, message, wParam, lParam);
            EndEdit(*s, false);
            return r;
        }
        default: break;
        }
    }
    return CallWindowProcW(EditBase(), edit, message, wParam, lParam);
}

HWND BeginEdit(TreeState& s, int slot)
{
    if (s.edit)
        EndEdit(s, false);
    if (s.dead || !Valid(s, slot))
        return nullptr;
    const Ref ref = RefOf(s, slot);
    Reveal(s, slot);
    if (!Still(s, ref))
        return nullptr;
    ScrollIntoView(s, slot);
    std::u16string text;
    if (!TextOf(s, slot, text))
        return nullptr;
    std::vector<char16_t> buffer(kTextMax, u'\0');
    std::copy_n(text.data(), std::min<size_t>(text.size(), kTextMax - 1), buffer.data());
    NMTVDISPINFOW di{};
    FillShort(s, slot, di.item);
    di.item.mask |= TVIF_TEXT;
    di.item.pszText = buffer.data();
    di.item.cchTextMax = kTextMax;
    if (Notify(s, TVN_BEGINLABELEDITW, &di.hdr) || !Still(s, ref))
        return nullptr;
    UpdateWindow(s.window);
    RECT r{};
    if (!LabelRect(s, slot, r) || !Still(s, ref))
        return nullptr;
    const RECT client = ClientRect(s.window);
    r.right = std::max<LONG>(r.right + 20, std::min<LONG>(client.right, r.left + 80));
    HWND edit = CreateWindowExW(0, u"Edit", text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, r.left - 1, r.top,
                                r.right - r.left + 2, r.bottom - r.top, s.window, nullptr, nullptr, nullptr);
    if (!edit)
        return nullptr;
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(s, slot)), FALSE);
    const auto base = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LabelEditProc)));
    if (!EditBase())
        EditBase() = base;
    s.edit = edit;
    s.editSlot = slot;
    ShowWindow(edit, SW_SHOW);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    return edit;
}

bool EndEdit(TreeState& s, bool cancel)
{
    HWND edit = std::exchange(s.edit, nullptr);
    const int slot = std::exchange(s.editSlot, kNone);
    if (!edit)
        return false;
    const int length = GetWindowTextLengthW(edit);
    std::vector<char16_t> buffer(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
    GetWindowTextW(edit, buffer.data(), static_cast<int>(buffer.size()));
    if (GetFocus() == edit && !s.dead)
        SetFocus(s.window);
    ShowWindow(edit, SW_HIDE);
    bool taken = false;
    if (Valid(s, slot))
    {
        const Ref ref = RefOf(s, slot);
        NMTVDISPINFOW di{};
        FillShort(s, slot, di.item);
        di.item.mask |= TVIF_TEXT;
        di.item.pszText = cancel ? nullptr : buffer.data();
        di.item.cchTextMax = static_cast<int>(buffer.size());
        const LRESULT accepted = Notify(s, TVN_ENDLABELEDITW, &di.hdr);
        if (!cancel && accepted && Still(s, ref))
        {
            taken = true;
            if (N(s, slot).textCallback)
            {
                NMTVDISPINFOW set{};
                FillShort(s, slot, set.item);
                set.item.mask |= TVIF_TEXT;
                set.item.pszText = buffer.data();
                set.item.cchTextMax = static_cast<int>(buffer.size());
                Notify(s, TVN_SETDISPINFOW, &set.hdr);
            }
            else
                N(s, slot).text.assign(buffer.data());
        }
    }
    if (IsWindow(edit))
        DestroyWindow(edit);
    if (!s.dead)
        Invalidate(s);
    return taken;
}

// ---- Drawing ----
COLORREF Colour(COLORREF chosen, COLORREF fallback)
{
    return chosen == CLR_NONE || chosen == CLR_DEFAULT ? fallback : chosen;
}

void DrawButton(HDC dc, int cx, int cy, bool expanded, COLORREF colour, COLORREF back)
{
    RECT box{cx - 4, cy - 4, cx + 5, cy + 5};
    FillColor(dc, box, back);
    FrameColor(dc, box, colour);
    FillColor(dc, RECT{cx - 2, cy, cx + 3, cy + 1}, colour);
    if (!expanded)
        FillColor(dc, RECT{cx, cy - 2, cx + 1, cy + 3}, colour);
}

void DrawCheck(HDC dc, int x, int y, int index, COLORREF colour, COLORREF back)
{
    RECT box{x + 1, y + 1, x + 14, y + 14};
    FillColor(dc, box, back);
    FrameColor(dc, box, colour);
    if (index >= 2)
    {
        // A tick of three short strokes.
        for (int i = 0; i < 3; ++i)
        {
            FillColor(dc, RECT{x + 4 + i, y + 7 + i, x + 5 + i, y + 9 + i}, colour);
            FillColor(dc, RECT{x + 7 + i, y + 8 - i, x + 8 + i, y + 10 - i}, colour);
        }
        FillColor(dc, RECT{x + 10, y + 5, x + 11, y + 7}, colour);
    }
}

void DrawLines(TreeState& s, HDC dc, int slot, int y, COLORREF colour)
{
    const int h = s.itemHeight;
    const int mid = y + h / 2;
    const bool rootColumn = RootColumn(s);
    const Node& n = N(s, slot);
    const int level = n.level + (rootColumn ? 1 : 0);
    if (level == 0)
        return;
    // The item's own connector.
    const int cx = (level - 1) * s.indent + s.indent / 2 - s.xOffset;
    const bool firstAtTop = n.parent == kRoot && n.prev == kNone;
    FillColor(dc, RECT{cx, firstAtTop ? mid : y, cx + 1, n.next != kNone ? y + h : mid + 1}, colour);
    FillColor(dc, RECT{cx, mid, cx + s.indent / 2, mid + 1}, colour);
    // The lines of the ancestors that have siblings below.
    int column = level - 2;
    for (int p = n.parent; p != kRoot && p != kNone && column >= 0; p = N(s, p).parent, --column)
        if (N(s, p).next != kNone)
        {
            const int px = column * s.indent + s.indent / 2 - s.xOffset;
            FillColor(dc, RECT{px, y, px + 1, y + h}, colour);
        }
}

struct ItemLook
{
    COLORREF text;
    COLORREF back; // CLR_NONE: the control's back shows
};

void PaintItem(TreeState& s, HDC dc, int slot, int row, const ThemeColours& theme, COLORREF textColour,
               COLORREF backColour, bool notifyItems, bool notifyPost)
{
    const Ref ref = RefOf(s, slot);
    const RECT client = ClientRect(s.window);
    const int y = (row - s.top) * s.itemHeight;
    const RECT rowRect{0, y, client.right, y + s.itemHeight};
    const DWORD style = Style(s);
    const bool focused = GetFocus() == s.window;
    const UINT state = N(s, slot).state;
    const bool selected = (state & TVIS_SELECTED) && (focused || (style & TVS_SHOWSELALWAYS));
    const bool dropping = state & TVIS_DROPHILITED;
    const bool hot = slot == s.hot && (style & TVS_TRACKSELECT);
    ItemLook look{textColour, CLR_NONE};
    if (dropping)
        look = ItemLook{theme.selectedText, theme.dropBack};
    else if (selected)
        look = focused ? ItemLook{theme.selectedText, theme.selectedBack}
                       : ItemLook{theme.inactiveText, theme.inactiveBack};
    else if (hot)
        look = ItemLook{textColour, theme.hotBack};
    HFONT font = FontFor(s, slot);
    HGDIOBJ oldFont = SelectObject(dc, font);
    LRESULT answer = CDRF_DODEFAULT;
    NMTVCUSTOMDRAW cd{};
    if (notifyItems)
    {
        cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        cd.nmcd.hdc = dc;
        cd.nmcd.rc = rowRect;
        cd.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(HandleOf(s, slot));
        cd.nmcd.uItemState = (selected ? CDIS_SELECTED : 0) | (slot == s.caret && focused ? CDIS_FOCUS : 0) |
                             (slot == s.hot ? CDIS_HOT : 0) | (IsEnabled(s.window) ? 0 : CDIS_DISABLED);
        cd.nmcd.lItemlParam = N(s, slot).data;
        cd.clrText = look.text;
        cd.clrTextBk = look.back == CLR_NONE ? backColour : look.back;
        cd.iLevel = N(s, slot).level;
        answer = Notify(s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
        if (!Still(s, ref))
            return;
        look.text = cd.clrText;
        if (cd.clrTextBk != (look.back == CLR_NONE ? backColour : look.back))
            look.back = cd.clrTextBk;
    }
    if (!(answer & CDRF_SKIPDEFAULT))
    {
        // With CDRF_NEWFONT the font the parent selected into the DC is the one drawn with.
        const bool parentFont = answer & CDRF_NEWFONT;
        const Parts p = PartsOf(s, slot);
        const COLORREF glyph = s.line == CLR_DEFAULT ? theme.glyph : s.line;
        if (style & TVS_HASLINES)
            DrawLines(s, dc, slot, y, glyph);
        if ((style & TVS_HASBUTTONS) && p.buttonLeft != kNone && HasChildren(s, slot))
        {
            if (!Still(s, ref))
                return;
            DrawButton(dc, p.buttonLeft + s.indent / 2, y + s.itemHeight / 2, N(s, slot).state & TVIS_EXPANDED,
                       glyph, backColour);
        }
        if (!Still(s, ref))
            return;
        Node& n = N(s, slot);
        const int stateIndex = static_cast<int>((n.state & TVIS_STATEIMAGEMASK) >> 12);
        if (p.imageLeft > p.stateLeft && stateIndex > 0)
        {
            if (s.stateImages)
            {
                int w = 0, h = 0;
                ImageList_GetIconSize(s.stateImages, &w, &h);
                ImageList_Draw(s.stateImages, stateIndex, dc, p.stateLeft, y + (s.itemHeight - h) / 2,
                               ILD_TRANSPARENT);
            }
            else
                DrawCheck(dc, p.stateLeft, y + (s.itemHeight - kGlyph) / 2, stateIndex, glyph, backColour);
        }
        if (s.images && !(answer & TVCDRF_NOIMAGES))
        {
            const bool open = n.state & TVIS_EXPANDED;
            int image = slot == s.caret ? n.selectedImage : open && n.expandedImage != I_IMAGENONE ? n.expandedImage
                                                                                                 : n.image;
            if (image == I_IMAGECALLBACK)
            {
                Shown shown;
                const UINT mask = slot == s.caret ? TVIF_SELECTEDIMAGE : TVIF_IMAGE;
                if (!AskDisplay(s, slot, mask, shown))
                    return;
                image = slot == s.caret ? shown.selectedImage : shown.image;
            }
            if (image >= 0)
            {
                int w = 0, h = 0;
                ImageList_GetIconSize(s.images, &w, &h);
                const UINT overlay = N(s, slot).state & TVIS_OVERLAYMASK;
                ImageList_Draw(s.images, image, dc, p.imageLeft, y + (s.itemHeight - h) / 2,
                               ILD_TRANSPARENT | overlay | ((N(s, slot).state & TVIS_CUT) ? ILD_BLEND50 : 0));
            }
        }
        std::u16string text;
        if (!TextOf(s, slot, text) || !Still(s, ref))
            return;
        if (!parentFont)
            SelectObject(dc, font);
        const int width = MeasureText(dc, text);
        RECT label{p.textLeft, y, p.textLeft + width + 2 * kTextPad, y + s.itemHeight};
        s.contentWidth = std::max(s.contentWidth, static_cast<int>(label.right) + s.xOffset);
        if (look.back != CLR_NONE)
        {
            RECT fill = (style & TVS_FULLROWSELECT) && !(style & TVS_HASLINES) ? rowRect : label;
            FillColor(dc, fill, look.back);
        }
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, IsEnabled(s.window) ? look.text : GetSysColor(COLOR_GRAYTEXT));
        RECT textRect = label;
        InflateRect(&textRect, -kTextPad, 0);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (slot == s.caret && focused && !dropping)
            DrawFocusRect(dc, &label);
        if (slot == s.mark)
        {
            const int my = s.markAfter ? label.bottom - 2 : label.top;
            FillColor(dc, RECT{label.left, my, label.right, my + 2}, s.markColor);
        }
    }
    if (notifyPost && (answer & CDRF_NOTIFYPOSTPAINT) && Still(s, ref))
    {
        cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
        Notify(s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    }
    if (!s.dead)
        SelectObject(dc, oldFont);
}

void PaintTo(TreeState& s, HDC dc)
{
    EnsureRows(s);
    ClampTop(s);
    const RECT client = ClientRect(s.window);
    const ThemeColours theme = ColoursOf(ThemeOf(s.window));
    const COLORREF back = Colour(s.back, theme.window);
    const COLORREF text = Colour(s.text, theme.text);
    NMTVCUSTOMDRAW cd{};
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = client;
    cd.clrText = text;
    cd.clrTextBk = back;
    const LRESULT answer = Notify(s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    if (s.dead)
        return;
    if (answer & CDRF_SKIPDEFAULT)
        return;
    FillColor(dc, client, back);
    HGDIOBJ oldFont = SelectObject(dc, DrawingFont(s.font));
    const int page = PageRows(s) + 1;
    // Take the rows to draw first: drawing asks the parent, which may change the tree.
    std::vector<Ref> shown;
    for (int row = s.top; row < static_cast<int>(s.rows.size()) && row < s.top + page; ++row)
        shown.push_back(RefOf(s, s.rows[static_cast<size_t>(row)]));
    const int top = s.top;
    for (size_t i = 0; i < shown.size() && !s.dead; ++i)
    {
        if (!Still(s, shown[i]) || s.rowsDirty || s.top != top)
            break;
        PaintItem(s, dc, shown[i].slot, top + static_cast<int>(i), theme, text, back,
                  (answer & CDRF_NOTIFYITEMDRAW) != 0, true);
    }
    if (s.dead)
        return;
    SelectObject(dc, oldFont);
    if (answer & CDRF_NOTIFYPOSTPAINT)
    {
        cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
        Notify(s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    }
}

void Paint(HWND window, HDC dc, UINT)
{
    TreeState* s = StateOf<TreeState>(window);
    if (!s)
        return;
    Hold hold(s);
    s->invalidPending = false;
    const int widest = s->contentWidth;
    if (s->exStyle & TVS_EX_DOUBLEBUFFER)
    {
        const RECT client = ClientRect(window);
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom));
        HGDIOBJ old = SelectObject(memory, bitmap);
        PaintTo(*s, memory);
        if (!s->dead)
            BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
    }
    else
        PaintTo(*s, dc);
    // A label wider than the window seen for the first time brings the horizontal bar.
    if (!s->dead && s->contentWidth != widest && s->contentWidth > ClientRect(window).right)
        UpdateScrollBars(*s);
}

// ---- Input ----
bool SelectByKey(TreeState& s, int slot)
{
    return slot != kNone && SelectCaret(s, slot, TVC_BYKEYBOARD, true);
}

void ToggleCheck(TreeState& s, int slot)
{
    if (!Valid(s, slot))
        return;
    Node& n = N(s, slot);
    const UINT index = (n.state & TVIS_STATEIMAGEMASK) >> 12;
    const UINT count = s.stateImages ? static_cast<UINT>(std::max(1, ImageList_GetImageCount(s.stateImages) - 1)) : 2;
    const UINT next = index >= count ? 1 : index + 1;
    n.state = (n.state & ~static_cast<UINT>(TVIS_STATEIMAGEMASK)) | INDEXTOSTATEIMAGEMASK(next);
    Invalidate(s);
}

int CaretRow(TreeState& s)
{
    return s.caret == kNone ? -1 : RowOf(s, s.caret);
}

void TypeAhead(TreeState& s, char16_t c)
{
    const DWORD now = static_cast<DWORD>(GetMessageTime());
    if (s.search.empty() || now - s.searchTime > kSearchPause)
        s.search.clear();
    s.searchTime = now;
    s.search.push_back(c);
    EnsureRows(s);
    if (s.rows.empty())
        return;
    // The same letter again steps through the items that start with it.
    const bool repeat = std::all_of(s.search.begin(), s.search.end(), [&](char16_t x) { return x == s.search[0]; });
    const std::u16string wanted = repeat ? s.search.substr(0, 1) : s.search;
    const int n = static_cast<int>(s.rows.size());
    const int from = CaretRow(s);
    const int start = from < 0 ? 0 : (wanted.size() == 1 ? from + 1 : from);
    for (int i = 0; i < n && !s.dead; ++i)
    {
        // A text callback may change the rows: the search ends with them.
        if (s.rowsDirty || static_cast<int>(s.rows.size()) != n)
            return;
        const int slot = s.rows[static_cast<size_t>((start + i) % n)];
        const Node& node = N(s, slot);
        bool match = false;
        if (!node.textCallback)
            match = node.text.size() >= wanted.size() &&
                    CompareText(std::u16string(node.text, 0, wanted.size()), wanted) == 0;
        else
        {
            std::u16string text;
            if (!TextOf(s, slot, text))
                continue;
            match = text.size() >= wanted.size() && CompareText(text.substr(0, wanted.size()), wanted) == 0;
        }
        if (match)
        {
            SelectByKey(s, slot);
            return;
        }
    }
}

void KeyDown(TreeState& s, WPARAM key, LPARAM lParam)
{
    NMTVKEYDOWN kd{};
    kd.wVKey = static_cast<WORD>(key);
    kd.flags = 0;
    const LRESULT answer = Notify(s, TVN_KEYDOWN, &kd.hdr);
    if (s.dead)
        return;
    s.skipChar = answer != 0;
    (void)lParam;
    EnsureRows(s);
    const int rows = static_cast<int>(s.rows.size());
    if (rows == 0)
        return;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    int row = CaretRow(s);
    const int page = std::max(1, PageRows(s) - 1);
    auto at = [&](int r) { return s.rows[static_cast<size_t>(std::clamp(r, 0, rows - 1))]; };
    switch (key)
    {
    case VK_UP:
        if (control)
            SetTop(s, s.top - 1);
        else
            SelectByKey(s, row < 0 ? at(0) : at(row - 1));
        break;
    case VK_DOWN:
        if (control)
            SetTop(s, s.top + 1);
        else
            SelectByKey(s, row < 0 ? at(0) : at(row + 1));
        break;
    case VK_HOME: SelectByKey(s, at(0)); break;
    case VK_END: SelectByKey(s, at(rows - 1)); break;
    case VK_PRIOR: SelectByKey(s, at(row < 0 ? 0 : row - page)); break;
    case VK_NEXT: SelectByKey(s, at(row < 0 ? 0 : row + page)); break;
    case VK_LEFT:
        if (s.caret == kNone)
            break;
        if ((N(s, s.caret).state & TVIS_EXPANDED) && N(s, s.caret).first != kNone)
            Expand(s, s.caret, TVE_COLLAPSE, true, TVC_BYKEYBOARD);
        else if (N(s, s.caret).parent != kRoot)
            SelectByKey(s, N(s, s.caret).parent);
        break;
    case VK_RIGHT:
        if (s.caret == kNone)
            break;
        if (!(N(s, s.caret).state & TVIS_EXPANDED))
            Expand(s, s.caret, TVE_EXPAND, true, TVC_BYKEYBOARD);
        else if (N(s, s.caret).first != kNone)
            SelectByKey(s, N(s, s.caret).first);
        break;
    case VK_BACK:
        if (s.caret != kNone && N(s, s.caret).parent != kRoot)
            SelectByKey(s, N(s, s.caret).parent);
        break;
    case VK_ADD:
        if (s.caret != kNone)
            Expand(s, s.caret, TVE_EXPAND, true, TVC_BYKEYBOARD);
        s.skipChar = true;
        break;
    case VK_SUBTRACT:
        if (s.caret != kNone)
            Expand(s, s.caret, TVE_COLLAPSE, true, TVC_BYKEYBOARD);
        s.skipChar = true;
        break;
    case VK_MULTIPLY:
        if (s.caret != kNone)
            ExpandAll(s, s.caret);
        s.skipChar = true;
        break;
    case VK_SPACE:
        if ((Style(s) & TVS_CHECKBOXES) && s.caret != kNone)
        {
            ToggleCheck(s, s.caret);
            s.skipChar = true;
        }
        break;
    case VK_F2:
        if ((Style(s) & TVS_EDITLABELS) && s.caret != kNone)
            BeginEdit(s, s.caret);
        break;
    case VK_RETURN: NotifySimple(s, NM_RETURN); break;
    default: break;
    }
}

void UpdateHot(TreeState& s, int slot)
{
    if (slot == s.hot)
        return;
    s.hot = slot;
    if (Style(s) & TVS_TRACKSELECT)
        Invalidate(s);
    if (s.tooltips)
        SendMessageW(s.tooltips, TTM_POP, 0, 0);
}

void Relay(TreeState& s, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!s.tooltips)
        return;
    MSG m{s.window, message, wParam, lParam, 0, {}};
    SendMessageW(s.tooltips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
}

POINT PointOf(LPARAM lParam)
{
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

bool OnItem(const TreeState& s, UINT hit)
{
    if (hit & (TVHT_ONITEMICON | TVHT_ONITEMLABEL))
        return true;
    return (Style(s) & TVS_FULLROWSELECT) && (hit & (TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT));
}

void ButtonDown(TreeState& s, LPARAM lParam, bool right)
{
    const bool hadFocus = GetFocus() == s.window;
    if (s.edit)
        EndEdit(s, false);
    if (s.dead)
        return;
    if (!right || GetFocus() != s.window)
        SetFocus(s.window);
    if (s.dead)
        return;
    KillTimer(s.window, kEditTimer);
    int slot = kNone;
    const POINT pt = PointOf(lParam);
    const UINT hit = HitAt(s, pt, slot);
    if (s.dead)
        return;
    if (!right && (hit & TVHT_ONITEMBUTTON))
    {
        Expand(s, slot, TVE_TOGGLE, true, TVC_BYMOUSE);
        return;
    }
    if (!right && (hit & TVHT_ONITEMSTATEICON) && (Style(s) & TVS_CHECKBOXES))
    {
        s.pressSlot = kNone;
        NotifySimple(s, NM_CLICK);
        if (!s.dead)
            ToggleCheck(s, slot);
        return;
    }
    s.pressSlot = OnItem(s, hit) ? slot : kNone;
    s.pressed = true;
    s.pressPoint = pt;
    s.pressRight = right;
    s.pressWasCaret = slot != kNone && slot == s.caret && hadFocus;
    s.pressOnLabel = hit & TVHT_ONITEMLABEL;
    SetCapture(s.window);
}

void ButtonUp(TreeState& s, bool right)
{
    // Taken before the capture goes: losing it forgets the press.
    const bool pressed = std::exchange(s.pressed, false) && s.pressRight == right;
    const int slot = std::exchange(s.pressSlot, kNone);
    if (GetCapture() == s.window)
        ReleaseCapture();
    if (!pressed)
        return;
    const LRESULT answer = NotifySimple(s, right ? NM_RCLICK : NM_CLICK);
    if (s.dead)
        return;
    if (right)
    {
        if (!answer)
        {
            POINT p = s.pressPoint;
            ClientToScreen(s.window, &p);
            SendMessageW(s.window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(s.window), MAKELPARAM(p.x, p.y));
        }
        return;
    }
    if (answer || !Valid(s, slot))
        return;
    const bool wasCaret = s.pressWasCaret;
    SelectCaret(s, slot, TVC_BYMOUSE, true);
    if (!s.dead && wasCaret && s.pressOnLabel && (Style(s) & TVS_EDITLABELS) && slot == s.caret)
        SetTimer(s.window, kEditTimer, GetDoubleClickTime(), nullptr);
}

void MouseMove(TreeState& s, WPARAM wParam, LPARAM lParam)
{
    const POINT pt = PointOf(lParam);
    if (s.pressSlot != kNone && GetCapture() == s.window)
    {
        const int dx = std::abs(pt.x - s.pressPoint.x), dy = std::abs(pt.y - s.pressPoint.y);
        if (dx > GetSystemMetrics(SM_CXDRAG) || dy > GetSystemMetrics(SM_CYDRAG))
        {
            const int slot = std::exchange(s.pressSlot, kNone);
            s.pressed = false;
            ReleaseCapture();
            if (!(Style(s) & TVS_DISABLEDRAGDROP) && Valid(s, slot))
                NotifyTree(s, s.pressRight ? TVN_BEGINRDRAGW : TVN_BEGINDRAGW, 0, kNone, slot, s.pressPoint);
            return;
        }
    }
    (void)wParam;
    int slot = kNone;
    const UINT hit = HitAt(s, pt, slot);
    if (s.dead)
        return;
    UpdateHot(s, (hit & TVHT_ONITEM) || OnItem(s, hit) ? slot : kNone);
    if (!s.trackingLeave)
    {
        TRACKMOUSEEVENT tme{};
        tme.cbSize = sizeof(tme);
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = s.window;
        s.trackingLeave = TrackMouseEvent(&tme) != 0;
    }
}

LRESULT Scroll(TreeState& s, WPARAM wParam, bool vertical)
{
    if (s.edit)
        EndEdit(s, false);
    if (s.dead)
        return 0;
    if (!vertical)
    {
        const RECT client = ClientRect(s.window);
        int x = s.xOffset;
        switch (LOWORD(wParam))
        {
        case SB_LINELEFT: x -= 8; break;
        case SB_LINERIGHT: x += 8; break;
        case SB_PAGELEFT: x -= client.right; break;
        case SB_PAGERIGHT: x += client.right; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: x = HIWORD(wParam); break;
        case SB_LEFT: x = 0; break;
        case SB_RIGHT: x = s.contentWidth; break;
        default: break;
        }
        x = std::clamp(x, 0, std::max(0, s.contentWidth - static_cast<int>(client.right)));
        if (x != s.xOffset)
        {
            s.xOffset = x;
            Changed(s);
        }
        return 0;
    }
    const int page = PageRows(s);
    switch (LOWORD(wParam))
    {
    case SB_LINEUP: SetTop(s, s.top - 1); break;
    case SB_LINEDOWN: SetTop(s, s.top + 1); break;
    case SB_PAGEUP: SetTop(s, s.top - page); break;
    case SB_PAGEDOWN: SetTop(s, s.top + page); break;
    case SB_TOP: SetTop(s, 0); break;
    case SB_BOTTOM: SetTop(s, static_cast<int>(s.rows.size())); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
    {
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_TRACKPOS;
        GetScrollInfo(s.window, SB_VERT, &si);
        SetTop(s, si.nTrackPos);
        break;
    }
    default: break;
    }
    return 0;
}

// ---- Item records ----
BOOL GetItem(TreeState& s, TVITEMEXW* item, bool extended)
{
    if (!item)
        return FALSE;
    const int slot = SlotOf(s, item->hItem, true);
    if (slot == kNone)
        return FALSE;
    const Ref ref = RefOf(s, slot);
    UINT asked = 0;
    const Node& n = N(s, slot);
    if ((item->mask & TVIF_TEXT) && n.textCallback)
        asked |= TVIF_TEXT;
    if ((item->mask & TVIF_IMAGE) && n.image == I_IMAGECALLBACK)
        asked |= TVIF_IMAGE;
    if ((item->mask & TVIF_SELECTEDIMAGE) && n.selectedImage == I_IMAGECALLBACK)
        asked |= TVIF_SELECTEDIMAGE;
    if ((item->mask & TVIF_CHILDREN) && n.childrenSet && n.children == I_CHILDRENCALLBACK)
        asked |= TVIF_CHILDREN;
    Shown shown;
    if (asked && !AskDisplay(s, slot, asked, shown))
        return FALSE;
    if (!Still(s, ref) && !N(s, slot).detached)
        return FALSE;
    const Node& m = N(s, slot);
    if ((item->mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0)
        CopyText(m.textCallback ? shown.text : m.text, static_cast<WPARAM>(item->cchTextMax),
                 reinterpret_cast<LPARAM>(item->pszText));
    if (item->mask & TVIF_IMAGE)
        item->iImage = m.image == I_IMAGECALLBACK ? shown.image : m.image;
    if (item->mask & TVIF_SELECTEDIMAGE)
        item->iSelectedImage = m.selectedImage == I_IMAGECALLBACK ? shown.selectedImage : m.selectedImage;
    if (item->mask & TVIF_CHILDREN)
    {
        if (!m.childrenSet || m.children == I_CHILDRENAUTO)
            item->cChildren = m.first != kNone ? 1 : 0;
        else
            item->cChildren = m.children == I_CHILDRENCALLBACK ? shown.children : m.children;
    }
    if (item->mask & TVIF_PARAM)
        item->lParam = m.data;
    if (item->mask & TVIF_STATE)
        item->state = m.state & item->stateMask;
    if (extended)
    {
        if (item->mask & TVIF_INTEGRAL)
            item->iIntegral = m.integral;
        if (item->mask & TVIF_STATEEX)
            item->uStateEx = m.stateEx;
        if (item->mask & TVIF_EXPANDEDIMAGE)
            item->iExpandedImage = m.expandedImage;
    }
    return TRUE;
}

BOOL SetItem(TreeState& s, const TVITEMEXW* item, bool extended)
{
    if (!item)
        return FALSE;
    const int slot = SlotOf(s, item->hItem);
    if (slot == kNone)
        return FALSE;
    TVITEMEXW copy{};
    if (extended)
        copy = *item;
    else
        std::copy_n(reinterpret_cast<const unsigned char*>(item), sizeof(TVITEMW),
                    reinterpret_cast<unsigned char*>(&copy));
    if (!extended)
        copy.mask &= ~static_cast<UINT>(TVIF_INTEGRAL | TVIF_STATEEX | TVIF_EXPANDEDIMAGE);
    const bool wasExpanded = N(s, slot).state & TVIS_EXPANDED;
    const bool wasSelected = N(s, slot).state & TVIS_SELECTED;
    SetFields(s, slot, copy, false);
    Node& n = N(s, slot);
    const bool nowExpanded = n.state & TVIS_EXPANDED;
    // A caret keeps its selected look; expansion set this way tells nobody.
    if (slot == s.caret && wasSelected)
        n.state |= TVIS_SELECTED;
    if (nowExpanded != wasExpanded)
    {
        if (nowExpanded)
        {
            n.state |= TVIS_EXPANDEDONCE;
            RowsAfterExpand(s, slot);
        }
        else
        {
            n.state |= TVIS_EXPANDED; // measured while still open
            RowsAfterCollapse(s, slot);
            N(s, slot).state &= ~static_cast<UINT>(TVIS_EXPANDED);
        }
        ClampTop(s);
    }
    Changed(s);
    return TRUE;
}

HTREEITEM NextItem(TreeState& s, HTREEITEM handle, UINT code)
{
    const int slot = handle == TVI_ROOT ? kNone : SlotOf(s, handle);
    switch (code)
    {
    case TVGN_ROOT: return HandleOf(s, N(s, kRoot).first);
    case TVGN_CARET: return HandleOf(s, s.caret);
    case TVGN_DROPHILITE: return HandleOf(s, s.drop);
    case TVGN_FIRSTVISIBLE:
        EnsureRows(s);
        return s.rows.empty() ? nullptr : HandleOf(s, s.rows[static_cast<size_t>(s.top)]);
    case TVGN_LASTVISIBLE:
        EnsureRows(s);
        return s.rows.empty() ? nullptr : HandleOf(s, s.rows.back());
    case TVGN_CHILD:
        if (!handle || handle == TVI_ROOT)
            return HandleOf(s, N(s, kRoot).first);
        return slot == kNone ? nullptr : HandleOf(s, N(s, slot).first);
    case TVGN_NEXT: return slot == kNone ? nullptr : HandleOf(s, N(s, slot).next);
    case TVGN_PREVIOUS: return slot == kNone ? nullptr : HandleOf(s, N(s, slot).prev);
    case TVGN_PARENT: return slot == kNone ? nullptr : HandleOf(s, N(s, slot).parent);
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE:
    {
        const int row = slot == kNone ? -1 : RowOf(s, slot);
        if (row < 0)
            return nullptr;
        const int other = code == TVGN_NEXTVISIBLE ? row + 1 : row - 1;
        return other >= 0 && other < static_cast<int>(s.rows.size()) ? HandleOf(s, s.rows[static_cast<size_t>(other)])
                                                                      : nullptr;
    }
    case TVGN_NEXTSELECTED:
    {
        // The items in tree order after the given one (from the start for none).
        int at = slot == kNone ? N(s, kRoot).first : kNone;
        if (slot != kNone)
        {
            const Node& n = N(s, slot);
            if (n.first != kNone)
                at = n.first;
            else
                for (int p = slot; p != kRoot && p != kNone && at == kNone; p = N(s, p).parent)
                    at = N(s, p).next;
        }
        while (at != kNone)
        {
            if (N(s, at).state & TVIS_SELECTED)
                return HandleOf(s, at);
            const Node& n = N(s, at);
            int next = n.first;
            for (int p = at; next == kNone && p != kRoot && p != kNone; p = N(s, p).parent)
                next = N(s, p).next;
            at = next;
        }
        return nullptr;
    }
    default: return nullptr;
    }
}

HIMAGELIST DragImage(TreeState& s, int slot)
{
    const Ref ref = RefOf(s, slot);
    std::u16string text;
    if (!TextOf(s, slot, text) || !Still(s, ref))
        return nullptr;
    HDC screen = GetDC(s.window);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ oldFont = SelectObject(dc, FontFor(s, slot));
    const int iw = ImageWidth(s);
    const int w = std::max(1, iw + MeasureText(dc, text) + 2 * kTextPad);
    const int h = std::max(1, s.itemHeight);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    FillColor(dc, RECT{0, 0, w, h}, GetSysColor(COLOR_WINDOW));
    if (s.images && N(s, slot).image >= 0)
    {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(s.images, &cx, &cy);
        ImageList_Draw(s.images, N(s, slot).image, dc, 0, (h - cy) / 2, ILD_TRANSPARENT);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT r{iw + kTextPad, 0, w, h};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldBitmap);
    SelectObject(dc, oldFont);
    DeleteDC(dc);
    ReleaseDC(s.window, screen);
    HIMAGELIST list = ImageList_Create(w, h, ILC_COLOR32, 1, 0);
    if (list)
        ImageList_Add(list, bitmap, nullptr);
    DeleteObject(bitmap);
    return list;
}

LRESULT TipText(TreeState& s, NMTTDISPINFOW* di)
{
    POINT pt{};
    GetCursorPos(&pt);
    ScreenToClient(s.window, &pt);
    int slot = kNone;
    HitAt(s, pt, slot);
    if (s.dead || !Valid(s, slot))
        return 0;
    const Ref ref = RefOf(s, slot);
    std::u16string text;
    if (!TextOf(s, slot, text) || !Still(s, ref))
        return 0;
    if (Style(s) & TVS_INFOTIP)
    {
        std::vector<char16_t> buffer(kTextMax, u'\0');
        std::copy_n(text.data(), std::min<size_t>(text.size(), kTextMax - 1), buffer.data());
        NMTVGETINFOTIPW tip{};
        tip.pszText = buffer.data();
        tip.cchTextMax = kTextMax;
        tip.hItem = HandleOf(s, slot);
        tip.lParam = N(s, slot).data;
        Notify(s, TVN_GETINFOTIPW, &tip.hdr);
        if (s.dead)
            return 0;
        buffer.back() = u'\0'; // whatever the parent wrote, the tip ends inside the buffer
        text.assign(buffer.data());
    }
    else
    {
        // Without info tips only a label the window cuts off gets its whole text shown.
        RECT label{};
        if (!LabelRect(s, slot, label) || !Still(s, ref))
            return 0;
        if (label.right <= ClientRect(s.window).right && label.left >= 0)
            text.clear();
    }
    s.tipText = text;
    di->lpszText = s.tipText.data();
    return 0;
}

void CreateTips(TreeState& s)
{
    if (Style(s) & TVS_NOTOOLTIPS)
        return;
    s.tooltips = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0,
                                 s.window, nullptr, nullptr, nullptr);
    if (!s.tooltips)
        return;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = s.window;
    tool.uId = reinterpret_cast<UINT_PTR>(s.window);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(s.tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

DWORD_PTR SetExStyle(TreeState& s, WPARAM mask, LPARAM styles)
{
    const DWORD change = mask ? static_cast<DWORD>(mask) : 0xFFFFFFFFu;
    s.exStyle = (s.exStyle & ~change) | (static_cast<DWORD>(styles) & change);
    Invalidate(s);
    return S_OK;
}

LRESULT Message(TreeState& s, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND window = s.window;
    switch (message)
    {
    case WM_CREATE:
        ComputeItemHeight(s);
        CreateTips(s);
        return 0;
    case WM_DESTROY:
        KillTimer(window, kEditTimer);
        if (s.edit)
            EndEdit(s, true);
        if (!s.dead)
            DeleteItem(s, kRoot);
        if (s.tooltips && IsWindow(s.tooltips))
            DestroyWindow(s.tooltips);
        s.tooltips = nullptr;
        return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        // Before the paint begins: a bar that comes or goes changes the area painted.
        if (s.scrollDirty)
            UpdateScrollBars(s);
        return PaintMessage(window, message, wParam, Paint);
    case WM_SIZE:
        ClampTop(s);
        Changed(s);
        return 0;
    case WM_SETFONT:
        s.font = reinterpret_cast<HFONT>(wParam);
        if (s.boldFont)
            DeleteObject(std::exchange(s.boldFont, nullptr));
        ComputeItemHeight(s);
        Changed(s);
        if (LOWORD(lParam))
            InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
    case WM_SETREDRAW:
        s.redraw = wParam != 0;
        if (s.redraw)
        {
            s.invalidPending = false;
            s.scrollDirty = true;
            Invalidate(s);
        }
        return 0;
    case WM_STYLECHANGED:
    case WM_THEMECHANGED:
    case WM_SYSCOLORCHANGE:
    case WM_ENABLE:
        ComputeItemHeight(s);
        Changed(s);
        return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        Invalidate(s);
        NotifySimple(s, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    case WM_KEYDOWN: KeyDown(s, wParam, lParam); return 0;
    case WM_CHAR:
        if (std::exchange(s.skipChar, false) || wParam < 0x20 || wParam == 0x7F)
            return 0;
        TypeAhead(s, static_cast<char16_t>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        Relay(s, message, wParam, lParam);
        ButtonDown(s, lParam, message == WM_RBUTTONDOWN);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        Relay(s, message, wParam, lParam);
        ButtonUp(s, message == WM_RBUTTONUP);
        return 0;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    {
        KillTimer(window, kEditTimer);
        int slot = kNone;
        const UINT hit = HitAt(s, PointOf(lParam), slot);
        if (s.dead)
            return 0;
        if (message == WM_LBUTTONDBLCLK && (hit & TVHT_ONITEMBUTTON))
        {
            Expand(s, slot, TVE_TOGGLE, true, TVC_BYMOUSE);
            return 0;
        }
        const LRESULT answer = NotifySimple(s, message == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_RDBLCLK);
        if (!s.dead && !answer && message == WM_LBUTTONDBLCLK && OnItem(s, hit) && Valid(s, slot))
            Expand(s, slot, TVE_TOGGLE, true, TVC_BYMOUSE);
        return 0;
    }
    case WM_MOUSEMOVE:
        Relay(s, message, wParam, lParam);
        MouseMove(s, wParam, lParam);
        return 0;
    case WM_MOUSELEAVE:
        s.trackingLeave = false;
        UpdateHot(s, kNone);
        return 0;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != window)
        {
            s.pressSlot = kNone;
            s.pressed = false;
        }
        return 0;
    case WM_TIMER:
        if (wParam == kEditTimer)
        {
            KillTimer(window, kEditTimer);
            if (Valid(s, s.caret) && (Style(s) & TVS_EDITLABELS))
                BeginEdit(s, s.caret);
            return 0;
        }
        return 0;
    case WM_MOUSEWHEEL:
    {
        UINT lines = 3;
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        const int steps = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        if (s.edit)
            EndEdit(s, false);
        if (!s.dead)
            SetTop(s, s.top - steps * static_cast<int>(std::max(1u, lines)));
        return 0;
    }
    case WM_VSCROLL: return Scroll(s, wParam, true);
    case WM_HSCROLL: return Scroll(s, wParam, false);
    case WM_NOTIFY:
    {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        if (nm && s.tooltips && nm->hwndFrom == s.tooltips && nm->code == TTN_GETDISPINFOW)
            return TipText(s, reinterpret_cast<NMTTDISPINFOW*>(lParam));
        return 0;
    }
    case WM_COMMAND:
        if (s.edit && reinterpret_cast<HWND>(lParam) == s.edit)
            return 0;
        return DefWindowProcW(window, message, wParam, lParam);

    case TVM_INSERTITEMW: return reinterpret_cast<LRESULT>(InsertItem(s, reinterpret_cast<TVINSERTSTRUCTW*>(lParam)));
    case TVM_DELETEITEM:
    {
        const auto handle = reinterpret_cast<HTREEITEM>(lParam);
        if (!handle || handle == TVI_ROOT)
            return DeleteItem(s, kRoot);
        const int slot = SlotOf(s, handle);
        return slot == kNone ? FALSE : DeleteItem(s, slot);
    }
    case TVM_EXPAND:
    {
        const int slot = SlotOf(s, reinterpret_cast<HTREEITEM>(lParam));
        return slot == kNone ? FALSE : Expand(s, slot, static_cast<UINT>(wParam), false);
    }
    case TVM_GETITEMRECT:
    {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return FALSE;
        // The item's handle comes in the rectangle's first bytes.
        HTREEITEM handle = nullptr;
        std::copy_n(reinterpret_cast<const unsigned char*>(r), sizeof(handle), reinterpret_cast<unsigned char*>(&handle));
        const int slot = SlotOf(s, handle);
        if (slot == kNone)
            return FALSE;
        const int row = RowOf(s, slot);
        if (row < 0)
            return FALSE;
        if (wParam)
            return LabelRect(s, slot, *r);
        const RECT client = ClientRect(window);
        const int y = (row - s.top) * s.itemHeight;
        *r = RECT{0, y, client.right, y + s.itemHeight};
        return TRUE;
    }
    case TVM_GETCOUNT: return s.count;
    case TVM_GETINDENT: return s.indent;
    case TVM_SETINDENT:
        s.indent = std::max(static_cast<int>(wParam), kGlyph);
        Changed(s);
        return 0;
    case TVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? s.stateImages
                                         : wParam == TVSIL_NORMAL ? s.images
                                                                  : nullptr);
    case TVM_SETIMAGELIST:
    {
        if (wParam != TVSIL_NORMAL && wParam != TVSIL_STATE)
            return 0;
        HIMAGELIST& target = wParam == TVSIL_STATE ? s.stateImages : s.images;
        HIMAGELIST old = std::exchange(target, reinterpret_cast<HIMAGELIST>(lParam));
        ComputeItemHeight(s);
        Changed(s);
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM: return reinterpret_cast<LRESULT>(NextItem(s, reinterpret_cast<HTREEITEM>(lParam),
                                                                     static_cast<UINT>(wParam) & 0xFFu));
    case TVM_SELECTITEM:
    {
        const auto handle = reinterpret_cast<HTREEITEM>(lParam);
        const int slot = handle ? SlotOf(s, handle) : kNone;
        if (handle && slot == kNone)
            return FALSE;
        const UINT code = static_cast<UINT>(wParam) & 0xFFu;
        switch (code)
        {
        case TVGN_CARET: return SelectCaret(s, slot, TVC_UNKNOWN, !(wParam & TVSI_NOSINGLEEXPAND));
        case TVGN_DROPHILITE: SetDrop(s, slot); return TRUE;
        case TVGN_FIRSTVISIBLE:
        {
            if (slot == kNone)
                return FALSE;
            const Ref ref = RefOf(s, slot);
            Reveal(s, slot);
            if (!Still(s, ref))
                return FALSE;
            const int row = RowOf(s, slot);
            if (row < 0)
                return FALSE;
            SetTop(s, row);
            return TRUE;
        }
        default: return FALSE;
        }
    }
    case TVM_GETITEMW:
    {
        auto* item = reinterpret_cast<TVITEMEXW*>(lParam);
        if (!item)
            return FALSE;
        if (item->mask & (TVIF_INTEGRAL | TVIF_STATEEX | TVIF_EXPANDEDIMAGE))
            return GetItem(s, item, true);
        // A short record: work on a full copy and give back only its own fields.
        TVITEMEXW copy{};
        std::copy_n(reinterpret_cast<const unsigned char*>(item), sizeof(TVITEMW),
                    reinterpret_cast<unsigned char*>(&copy));
        const BOOL ok = GetItem(s, &copy, false);
        if (ok)
            std::copy_n(reinterpret_cast<const unsigned char*>(&copy), sizeof(TVITEMW),
                        reinterpret_cast<unsigned char*>(item));
        return ok;
    }
    case TVM_SETITEMW:
    {
        const auto* item = reinterpret_cast<const TVITEMEXW*>(lParam);
        return item ? SetItem(s, item, (item->mask & (TVIF_INTEGRAL | TVIF_STATEEX | TVIF_EXPANDEDIMAGE)) != 0)
                    : FALSE;
    }
    case TVM_GETITEMSTATE:
    {
        const int slot = SlotOf(s, reinterpret_cast<HTREEITEM>(wParam), true);
        return slot == kNone ? 0 : static_cast<LRESULT>(N(s, slot).state & static_cast<UINT>(lParam));
    }
    case TVM_EDITLABELW:
    {
        const int slot = SlotOf(s, reinterpret_cast<HTREEITEM>(lParam));
        return slot == kNone ? 0 : reinterpret_cast<LRESULT>(BeginEdit(s, slot));
    }
    case TVM_ENDEDITLABELNOW:
        if (!s.edit)
            return FALSE;
        EndEdit(s, wParam != 0);
        return TRUE;
    case TVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(s.edit);
    case TVM_GETVISIBLECOUNT:
        return std::max(0, static_cast<int>(ClientRect(window).bottom) / std::max(1, s.itemHeight));
    case TVM_HITTEST:
    {
        auto* hit = reinterpret_cast<TVHITTESTINFO*>(lParam);
        if (!hit)
            return 0;
        int slot = kNone;
        const UINT flags = HitAt(s, hit->pt, slot);
        if (s.dead)
            return 0;
        hit->flags = flags;
        hit->hItem = Valid(s, slot) ? HandleOf(s, slot) : nullptr;
        return reinterpret_cast<LRESULT>(hit->hItem);
    }
    case TVM_CREATEDRAGIMAGE:
    {
        const int slot = SlotOf(s, reinterpret_cast<HTREEITEM>(lParam));
        return slot == kNone ? 0 : reinterpret_cast<LRESULT>(DragImage(s, slot));
    }
    case TVM_SORTCHILDREN:
    {
        const int parent = ParentSlotOf(s, reinterpret_cast<HTREEITEM>(lParam));
        return parent == kNone ? FALSE : SortChildren(s, parent, wParam != 0, nullptr, 0);
    }
    case TVM_SORTCHILDRENCB:
    {
        const auto* sort = reinterpret_cast<const TVSORTCB*>(lParam);
        if (!sort || !sort->lpfnCompare)
            return FALSE;
        const int parent = ParentSlotOf(s, sort->hParent);
        return parent == kNone ? FALSE : SortChildren(s, parent, wParam != 0, sort->lpfnCompare, sort->lParam);
    }
    case TVM_ENSUREVISIBLE:
    {
        const int slot = SlotOf(s, reinterpret_cast<HTREEITEM>(lParam));
        if (slot == kNone)
            return FALSE;
        const Ref ref = RefOf(s, slot);
        const bool expanded = Reveal(s, slot);
        if (!Still(s, ref))
            return FALSE;
        const int before = s.top;
        ScrollIntoView(s, slot);
        return !expanded && s.top != before;
    }
    case TVM_GETISEARCHSTRINGW:
    {
        const DWORD now = static_cast<DWORD>(GetMessageTime());
        if (now - s.searchTime > kSearchPause)
            s.search.clear();
        if (lParam)
            CopyText(s.search, s.search.size() + 1, lParam);
        return static_cast<LRESULT>(s.search.size());
    }
    case TVM_SETTOOLTIPS: return reinterpret_cast<LRESULT>(std::exchange(s.tooltips, reinterpret_cast<HWND>(wParam)));
    case TVM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(s.tooltips);
    case TVM_SETINSERTMARK:
    {
        const auto handle = reinterpret_cast<HTREEITEM>(lParam);
        const int slot = handle ? SlotOf(s, handle) : kNone;
        if (handle && slot == kNone)
            return FALSE;
        s.mark = slot;
        s.markAfter = wParam != 0;
        Invalidate(s);
        return TRUE;
    }
    case TVM_SETITEMHEIGHT:
    {
        const int old = s.itemHeight;
        const int h = static_cast<int>(static_cast<short>(LOWORD(wParam)));
        if (h == -1)
        {
            s.fixedHeight = false;
            ComputeItemHeight(s);
        }
        else if (h > 0)
        {
            s.fixedHeight = true;
            s.itemHeight = (Style(s) & TVS_NONEVENHEIGHT) ? h : std::max(2, h & ~1);
        }
        ClampTop(s);
        Changed(s);
        return old;
    }
    case TVM_GETITEMHEIGHT: return s.itemHeight;
    case TVM_SETBKCOLOR:
    {
        const COLORREF old = s.back;
        s.back = static_cast<COLORREF>(lParam);
        Invalidate(s);
        return static_cast<LRESULT>(static_cast<int32_t>(old == CLR_DEFAULT ? CLR_NONE : old));
    }
    case TVM_SETTEXTCOLOR:
    {
        const COLORREF old = s.text;
        s.text = static_cast<COLORREF>(lParam);
        Invalidate(s);
        return static_cast<LRESULT>(static_cast<int32_t>(old == CLR_DEFAULT ? CLR_NONE : old));
    }
    case TVM_GETBKCOLOR: return static_cast<LRESULT>(static_cast<int32_t>(s.back == CLR_DEFAULT ? CLR_NONE : s.back));
    case TVM_GETTEXTCOLOR: return static_cast<LRESULT>(static_cast<int32_t>(s.text == CLR_DEFAULT ? CLR_NONE : s.text));
    case TVM_SETSCROLLTIME: return std::exchange(s.scrollTime, std::max<UINT>(static_cast<UINT>(wParam), 100));
    case TVM_GETSCROLLTIME: return s.scrollTime;
    case TVM_SETINSERTMARKCOLOR:
    {
        const COLORREF old = s.markColor;
        s.markColor = static_cast<COLORREF>(lParam);
        Invalidate(s);
        return old;
    }
    case TVM_GETINSERTMARKCOLOR: return s.markColor;
    case TVM_SETLINECOLOR:
    {
        const COLORREF old = s.line;
        s.line = static_cast<COLORREF>(lParam);
        Invalidate(s);
        return old;
    }
    case TVM_GETLINECOLOR: return s.line;
    case TVM_MAPACCIDTOHTREEITEM:
    {
        const size_t slot = static_cast<size_t>(wParam);
        return slot > 0 && slot < s.nodes.size() && Valid(s, static_cast<int>(slot))
                   ? reinterpret_cast<LRESULT>(HandleOf(s, static_cast<int>(slot)))
                   : 0;
    }
    case TVM_MAPHTREEITEMTOACCID:
    {
        const int slot = SlotOf(s, reinterpret_cast<HTREEITEM>(wParam));
        return slot == kNone ? 0 : slot;
    }
    case TVM_SETEXTENDEDSTYLE: return static_cast<LRESULT>(SetExStyle(s, wParam, lParam));
    case TVM_GETEXTENDEDSTYLE: return s.exStyle;
    case TVM_SETHOT:
    {
        const auto handle = reinterpret_cast<HTREEITEM>(lParam);
        const int slot = handle ? SlotOf(s, handle) : kNone;
        if (handle && slot == kNone)
            return FALSE;
        UpdateHot(s, slot);
        return TRUE;
    }
    case TVM_SETAUTOSCROLLINFO: return TRUE;
    case TVM_GETSELECTEDCOUNT:
    {
        int selected = 0;
        for (size_t i = 1; i < s.nodes.size(); ++i)
            if (s.nodes[i].live && !s.nodes[i].detached && (s.nodes[i].state & TVIS_SELECTED))
                ++selected;
        return selected;
    }
    case TVM_SHOWINFOTIP: return 0;
    case TVM_GETITEMPARTRECT:
    {
        const auto* info = reinterpret_cast<const TVGETITEMPARTRECTINFO*>(lParam);
        if (!info || !info->prc || info->partID != TVGIPR_BUTTON)
            return FALSE;
        const int slot = SlotOf(s, info->hti);
        if (slot == kNone)
            return FALSE;
        const int row = RowOf(s, slot);
        const Parts p = PartsOf(s, slot);
        if (row < 0 || p.buttonLeft == kNone)
            return FALSE;
        const int y = (row - s.top) * s.itemHeight;
        *info->prc = RECT{p.buttonLeft, y, p.buttonLeft + s.indent, y + s.itemHeight};
        return TRUE;
    }
    case CCM_SETUNICODEFORMAT:
    case CCM_GETUNICODEFORMAT: return TRUE;
    case CCM_SETVERSION:
    case CCM_GETVERSION: return 6;
    case CCM_SETWINDOWTHEME:
        SetWindowTheme(window, reinterpret_cast<LPCWSTR>(lParam), nullptr);
        return 0;
    // The narrow-text forms are not served: this layer's callers speak UTF-16.
    case TVM_INSERTITEMA:
    case TVM_EDITLABELA: return 0;
    case TVM_GETITEMA:
    case TVM_SETITEMA:
    case TVM_GETISEARCHSTRINGA: return FALSE;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace

LRESULT CALLBACK TreeViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    TreeState* s = StateOf<TreeState>(window);
    if (message == WM_NCCREATE)
    {
        auto* state = new TreeState;
        state->window = window;
        state->nodes.emplace_back(); // the hidden root
        state->nodes[0].live = true;
        state->nodes[0].state = TVIS_EXPANDED;
        AttachState(window, state);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (!s)
        return DefWindowProcW(window, message, wParam, lParam);
    Hold hold(s);
    if (message == WM_NCDESTROY)
    {
        if (s->boldFont)
            DeleteObject(std::exchange(s->boldFont, nullptr));
        SetWindowLongPtrW(window, 0, 0);
        s->dead = true; // freed by the last hold
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (s->dead)
        return 0;
    return Message(*s, message, wParam, lParam);
}
} // namespace tvq::comctl
