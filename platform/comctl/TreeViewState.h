#pragma once
// The tree view's state behind its window and the steps its files share: the items and rows
// (TreeViewItems.cpp), their drawing (TreeViewDraw.cpp) and the window's messages (TreeView.cpp).
#include "platform/comctl/CommCtrl.h"
#include "platform/comctl/CommonClasses.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/comctl/UxTheme.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tvq::comctl::tree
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
inline HTREEITEM HandleOf(const TreeState& s, int slot)
{
    if (slot <= kRoot || slot >= static_cast<int>(s.nodes.size()))
        return nullptr;
    const uint64_t value = (static_cast<uint64_t>(s.nodes[static_cast<size_t>(slot)].generation) << 32) |
                           static_cast<uint64_t>(slot + 1);
    return reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(value));
}

// The slot of a live item's handle, or kNone. Items being deleted are found only when asked.
inline int SlotOf(const TreeState& s, HTREEITEM handle, bool detachedToo = false)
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
inline int ParentSlotOf(const TreeState& s, HTREEITEM handle)
{
    if (!handle || handle == TVI_ROOT)
        return kRoot;
    return SlotOf(s, handle);
}

inline Node& N(TreeState& s, int slot)
{
    return s.nodes[static_cast<size_t>(slot)];
}
inline const Node& N(const TreeState& s, int slot)
{
    return s.nodes[static_cast<size_t>(slot)];
}

inline bool Valid(const TreeState& s, int slot)
{
    return slot > kRoot && slot < static_cast<int>(s.nodes.size()) && N(s, slot).live && !N(s, slot).detached;
}

struct Ref
{
    int slot = kNone;
    uint32_t generation = 0;
};
inline Ref RefOf(const TreeState& s, int slot)
{
    return slot > kRoot ? Ref{slot, N(s, slot).generation} : Ref{slot, 0};
}
// Whether the item a notification was about is still there afterwards.
inline bool Still(const TreeState& s, Ref r)
{
    if (s.dead)
        return false;
    if (r.slot == kRoot)
        return true;
    return Valid(s, r.slot) && N(s, r.slot).generation == r.generation;
}

inline DWORD Style(const TreeState& s)
{
    return StyleOf(s.window);
}

inline bool IsAncestor(const TreeState& s, int ancestor, int slot)
{
    for (int p = slot; p != kNone; p = N(s, p).parent)
        if (p == ancestor)
            return true;
    return false;
}

// What the parent answers for the callback fields of an item: the ones asked for in mask.
struct Shown
{
    std::u16string text;
    int image = 0, selectedImage = 0, expandedImage = I_IMAGENONE;
    int children = 0;
};

struct Geometry
{
    int indentLeft;  // the item's own button column starts here
    int buttonLeft;  // kNone when the item has no button column
    int stateLeft;
    int imageLeft;
    int textLeft;
};


// ---- The steps the files share ----
void Invalidate(TreeState& s);
LRESULT Notify(TreeState& s, UINT code, NMHDR* record);
void FillShort(const TreeState& s, int slot, TVITEMW& item);
LRESULT NotifyTree(TreeState& s, UINT code, UINT action, int oldSlot, int newSlot, POINT drag = {});
LRESULT NotifySimple(TreeState& s, UINT code);
bool AskDisplay(TreeState& s, int slot, UINT mask, Shown& out);
bool TextOf(TreeState& s, int slot, std::u16string& text);
bool HasChildren(TreeState& s, int slot);
int NextShown(const TreeState& s, int slot, int within = kNone);
void RebuildRows(TreeState& s);
void Renumber(TreeState& s, size_t from);
int PageRows(const TreeState& s);
void ClampTop(TreeState& s);
void EnsureRows(TreeState& s);
int RowOf(TreeState& s, int slot);
bool Shows(TreeState& s, int slot);
void RowsAfterExpand(TreeState& s, int slot);
void RowsAfterCollapse(TreeState& s, int slot);
void RowsAfterInsert(TreeState& s, int slot);
void UpdateScrollBars(TreeState& s);
void Changed(TreeState& s);
void SetTop(TreeState& s, int top);
int Allocate(TreeState& s);
void Release(TreeState& s, int slot);
void Unlink(TreeState& s, int slot);
void LinkAfter(TreeState& s, int slot, int parent, int after);
int CompareText(const std::u16string& a, const std::u16string& b);
void SetFields(TreeState& s, int slot, const TVITEMEXW& item, bool inserting);
HTREEITEM InsertItem(TreeState& s, const TVINSERTSTRUCTW* is);
bool DeleteItem(TreeState& s, int slot);
bool Expand(TreeState& s, int slot, UINT code, bool byUser, UINT cause = TVC_UNKNOWN);
void ExpandAll(TreeState& s, int slot);
bool Reveal(TreeState& s, int slot);
void ScrollIntoView(TreeState& s, int slot);
bool SelectCaret(TreeState& s, int slot, UINT cause, bool singleExpand);
bool SingleExpand(TreeState& s, int oldCaret, int slot);
void SetDrop(TreeState& s, int slot);
bool SortChildren(TreeState& s, int parent, bool recurse, PFNTVCOMPARE compare, LPARAM sortData);
BOOL GetItem(TreeState& s, TVITEMEXW* item, bool extended);
BOOL SetItem(TreeState& s, const TVITEMEXW* item, bool extended);
HTREEITEM NextItem(TreeState& s, HTREEITEM handle, UINT code);
bool RootColumn(const TreeState& s);
int StateWidth(const TreeState& s);
int ImageWidth(const TreeState& s);
Geometry GeometryOf(const TreeState& s, int slot);
HFONT FontFor(TreeState& s, int slot);
int MeasureText(HDC dc, const std::u16string& text);
bool LabelRect(TreeState& s, int slot, RECT& r);
void ComputeItemHeight(TreeState& s);
UINT HitAt(TreeState& s, POINT pt, int& slot);
COLORREF Colour(COLORREF chosen, COLORREF fallback);
void DrawButton(HDC dc, int cx, int cy, bool expanded, COLORREF colour, COLORREF back);
void DrawCheck(HDC dc, int x, int y, int index, COLORREF colour, COLORREF back);
void DrawLines(TreeState& s, HDC dc, int slot, int y, COLORREF colour);
void PaintItem(TreeState& s, HDC dc, int slot, int row, const ThemeColours& theme, COLORREF textColour,
               COLORREF backColour, bool notifyItems, bool notifyPost);
void PaintTo(TreeState& s, HDC dc);
void Paint(HWND window, HDC dc, UINT);
HIMAGELIST DragImage(TreeState& s, int slot);
WNDPROC& EditBase();
LRESULT CALLBACK LabelEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
HWND BeginEdit(TreeState& s, int slot);
bool EndEdit(TreeState& s, bool cancel);
bool SelectByKey(TreeState& s, int slot);
void ToggleCheck(TreeState& s, int slot);
int CaretRow(TreeState& s);
void TypeAhead(TreeState& s, char16_t c);
void KeyDown(TreeState& s, WPARAM key, LPARAM lParam);
void UpdateHot(TreeState& s, int slot);
void Relay(TreeState& s, UINT message, WPARAM wParam, LPARAM lParam);
POINT PointOf(LPARAM lParam);
bool OnItem(const TreeState& s, UINT hit);
void ButtonDown(TreeState& s, LPARAM lParam, bool right);
void ButtonUp(TreeState& s, bool right);
void MouseMove(TreeState& s, WPARAM wParam, LPARAM lParam);
LRESULT Scroll(TreeState& s, WPARAM wParam, bool vertical);
LRESULT TipText(TreeState& s, NMTTDISPINFOW* di);
void CreateTips(TreeState& s);
DWORD_PTR SetExStyle(TreeState& s, WPARAM mask, LPARAM styles);
LRESULT Message(TreeState& s, UINT message, WPARAM wParam, LPARAM lParam);
} // namespace tvq::comctl::tree
