#pragma once
// Inside of the menu manager: the running menu loops of a thread, their levels (a menu bar and
// the pop-ups open above it), and the "#32768" windows that show the pop-ups.
#include "platform/user/MenuLayout.h"

#include <set>
#include <vector>

namespace tvq::user
{
// The frame of a pop-up window: a one-pixel border and a little room above and below the items.
constexpr RECT kPopupFrame{1, 3, 1, 3};

struct Level
{
    MenuLayout layout;
    HWND window = nullptr; // the "#32768" window; null for a menu bar
    bool bar = false;
    int selected = -1;
    int parentItem = -1; // the item of the level below that opened this one
    int scroll = 0;      // pixels the items are moved up to show the selection
    int visibleHeight = 0;
    POINT origin{};               // screen position of the layout's 0, 0
    RECT barRect{};               // a menu bar's rectangle in its window
    std::set<int> selectionDrawn; // items to draw with ODA_SELECT at the next paint
    bool fullPaint = true;
};

struct Tracker
{
    HWND owner = nullptr; // hears the notifications
    UINT flags = 0;
    bool notify = true;
    bool barMode = false; // level 0 is the owner's menu bar
    std::vector<Level> levels;
    bool ended = false;
    bool chosen = false;
    UINT command = 0;
    POINT lastMouse{INT32_MIN, INT32_MIN};
    HWND capture = nullptr;
    Tracker* outer = nullptr; // the loop this one runs inside (TPM_RECURSE)
};

// The innermost menu loop of the calling thread, or null; each knows the one it runs inside.
Tracker* CurrentTracker();
// The level whose pop-up the window shows, and its loop.
Level* LevelOfWindow(HWND window, Tracker** tracker = nullptr);

// Where a pop-up of the size goes: aligned at the point as the TPM_ flags say, inside the work
// area, and off the excluded rectangle (below or above it with TPM_VERTICAL, beside it otherwise).
RECT PlacePopup(SIZE size, POINT at, UINT flags, const RECT* exclude);
// The height a pop-up's items may take on the screen at the point.
int VisibleHeight(const MenuLayout& layout, POINT at);
// A hidden "#32768" window at the place, owned by the owner's top-level window.
HWND CreatePopupWindow(const RECT& place, HWND owner);
} // namespace tvq::user
