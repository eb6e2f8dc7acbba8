#pragma once
// What the settings and wizard frames share: their caption and footer-button fonts, skin colours,
// the page area's rectangle, placing a page dialog in it and the footer's language texts.
#include "ui/NButton.h"
#include "ui/NDialog.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace pageframe
{
void DeleteFont(HFONT& font);
// The system caption font at that size in points for the desktop's DPI, upright, ClearType.
HFONT CaptionFont(int points, int weight);
bool WindowExists(NDialog* page);
bool IsVisible(NDialog* page);
// The item's window rectangle in the dialog's client coordinates; false without the item.
bool ItemRect(HWND dialog, int id, RECT& rect);
// A bold, upright ClearType copy of the item's font into `font` (the old one deleted first), set
// on every button that has a window.
void MakeButtonFont(HWND dialog, int fromId, HFONT& font, std::initializer_list<NButton*> buttons);
// Moves the page's window into the area, brings it up over the area's placeholder and focuses it.
void PlacePage(NDialog& page, const RECT& area);
// Hides the page shown at `current` and brings the page at `position` into the area, making its
// window on first display; null when the shown page has no object or `position` names no page.
template <class Record>
Record* SwitchPage(std::vector<Record>& pages, int current, int position, HWND frame, const RECT& area)
{
    const int count = static_cast<int>(pages.size());
    if (current >= 0 && current < count)
    {
        NDialog* shown = pages[current].page;
        if (!shown)
            return nullptr;
        if (WindowExists(shown))
            ShowWindow(shown->GetHwnd(), SW_HIDE);
    }
    if (position < 0 || position >= count || !pages[position].page)
        return nullptr;
    Record& record = pages[position];
    if (!WindowExists(record.page))
        record.page->DoModeless(record.resourceId, frame);
    if (WindowExists(record.page))
        PlacePage(*record.page, area);
    return &record;
}
// The texts of the "Messages" section for the dialog's items, where the language has one.
void ApplyMessageTexts(NDialog& dialog, std::initializer_list<std::pair<int, const WCHAR*>> texts);
} // namespace pageframe
