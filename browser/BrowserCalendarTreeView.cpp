// The calendar tree and what it shares with the places tree: node records with counts and checks,
// the check column, the fonts and colours of the levels.
#include "browser/BrowserCalendarTreeView.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/DateFormat.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/WFormat.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/NToolTip.h"
#include "viewer/FileEntryArrays.h"

#include <algorithm>
#include <cwctype>

namespace tallytree
{
// The count suffix " (n)" at the end of a text: where it begins, or npos.
size_t CountSuffix(const std::u16string& text)
{
    if (text.size() < 4 || text.back() != u')')
        return std::u16string::npos;
    // Reads the digits backwards from the closing bracket. For "2024 (17)" it starts at index 8,
    // steps over 7 and 1 to index 6, finds "(" at 5 and the space at 4, and returns 4.
    size_t i = text.size() - 1;
    size_t digits = 0;
    while (i > 0 && text[i - 1] >= u'0' && text[i - 1] <= u'9')
    {
        --i;
        ++digits;
    }
    // The test i < 2 must come before the two lookups, or text[i - 2] could be read before the
    // start. Brackets without digits, as in "May (a)", are not a count.
    if (digits == 0 || i < 2 || text[i - 1] != u'(' || text[i - 2] != u' ')
        return std::u16string::npos;
    return i - 2;
}

// Names of days and months come out in the user's locale, so the texts suit display and comparison
// within one session's tree. A date the system can't format gives an empty text.
NString FormatDate(const SYSTEMTIME& date, const WCHAR* format)
{
    WCHAR text[64] = {};
    if (GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &date, format, text, 64, nullptr) <= 0)
        text[0] = 0;
    return text;
}

int ParseYear(const WCHAR* text)
{
    int year = 0;
    // The bound on year stops the loop after six digits at most, so the int can't overflow. A null
    // text or one that doesn't start with a digit gives 0.
    for (const WCHAR* c = text; c && *c >= u'0' && *c <= u'9' && year < 100000; ++c)
        year = year * 10 + (*c - u'0');
    return year;
}
} // namespace tallytree

using namespace tallytree;

// The shared tree --------------------------------------------------------------------------------

BrowserTallyTreeView::~BrowserTallyTreeView()
{
    // OnDestroy may have released these already. Both places null the handles they free, so
    // running twice does no harm.
    FreeFonts();
    if (images)
        ImageList_Destroy(images);
    images = nullptr;
}

// currentBackColour has two uses in OnCustomDraw: the background of a chosen node, and the text of
// an unchosen node under the cursor.
void BrowserTallyTreeView::ReadColours()
{
    currentBackColour = SkinColour(u"BrowserCalendarCurrentBackColor");
    currentTextColour = SkinColour(u"BrowserCalendarCurrentTextColor");
    rootTextColour = SkinColour(u"BrowserCalendarRootTextColor");
    childTextColour = SkinColour(u"BrowserCalendarChildTextColor");
}

void BrowserTallyTreeView::OnInitialUpdate()
{
    Send(TVM_SETEXTENDEDSTYLE, TVS_EX_DOUBLEBUFFER | TVS_EX_FADEINOUTEXPANDOS,
         TVS_EX_DOUBLEBUFFER | TVS_EX_FADEINOUTEXPANDOS);
    ReadColours();
    SetTextColor(childTextColour);
    SetBkColor(SkinColour(u"BrowserListViewBackColor"));
    if (images)
        ImageList_Destroy(images);
    images = nullptr;
    NImage strip;
    if (NSkin* skin = CurrentSkin();
        skin && skin->LoadSkinImage(strip, ImageStripName(), false) && strip.height > 0)
    {
        // The strip is a row of square images, so its height is also the width of one image: a
        // strip of 96 by 16 gives 6 images. Magenta, RGB(255, 0, 255), marks the transparent
        // pixels.
        images = ImageList_Create(strip.height, strip.height, ILC_COLOR32 | ILC_MASK,
                                  strip.width / strip.height, 0);
        // A bitmap must not be selected into a device context while the image list copies it,
        // hence the deselect before and the select after.
        strip.DeselectBitmap();
        if (images)
            ImageList_AddMasked(images, strip.bitmap, RGB(255, 0, 255));
        strip.SelectBitmap();
    }
    if (images)
    {
        SetImageList(images, TVSIL_NORMAL);
        SetImageList(images, TVSIL_STATE);
    }
    MakeFonts();
    SelectItem(nullptr);
}

void BrowserTallyTreeView::OnDestroy(WPARAM, LPARAM)
{
    SetRedraw(false);
    Clear();
    if (images)
        ImageList_Destroy(images);
    images = nullptr;
    FreeFonts();
}

// Derives the three fonts from the control's own font, or from the stock GUI font if none is set.
// If neither can be read the handles stay null, and OnCustomDraw then leaves the font as it is.
void BrowserTallyTreeView::MakeFonts()
{
    FreeFonts();
    HFONT base = GetFont();
    if (!base)
        base = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW font{};
    if (!base || !GetObjectW(base, sizeof font, &font))
        return;
    font.lfWeight = 400;
    font.lfUnderline = 1;
    selectionFont = CreateFontIndirectW(&font);
    // The same LOGFONTW is reused for the next fonts, so the underline has to be cleared or it
    // would carry over to them.
    font.lfUnderline = 0;
    font.lfWeight = 700;
    topFont = CreateFontIndirectW(&font);
    font.lfWeight = SecondFontWeight();
    secondFont = CreateFontIndirectW(&font);
}

void BrowserTallyTreeView::FreeFonts()
{
    for (HFONT* font : {&selectionFont, &topFont, &secondFont})
        if (*font)
        {
            DeleteObject(*font);
            *font = nullptr;
        }
}

void BrowserTallyTreeView::SetRedraw(bool on)
{
    // Painting is suppressed while redraw is off, so turning it on again invalidates the whole
    // window to show what changed meanwhile.
    if (!hwnd)
        return;
    SendMessageW(hwnd, WM_SETREDRAW, on ? TRUE : FALSE, 0);
    if (on)
        InvalidateRect(hwnd, nullptr, TRUE);
}

// Gives null for a null node, a missing window or a node whose record was already cleared. Callers
// test for that instead of checking the node first.
NodeTally* BrowserTallyTreeView::TallyOf(HTREEITEM node)
{
    return node && hwnd ? reinterpret_cast<NodeTally*>(GetItemData(node)) : nullptr;
}

// Each node owns a heap record through its lParam. It is freed by the delete notification or by
// Clear, or right here if the insertion fails. A null parent adds a top-level node, and new nodes
// go last among their siblings.
HTREEITEM BrowserTallyTreeView::AddNode(HTREEITEM parent, const WCHAR* text, int image, int children)
{
    auto* tally = new NodeTally{};
    // The item structure wants a writable pointer, so the text is copied into a local string
    // first.
    std::u16string label = text ? text : u"";
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.pszText = label.data();
    insert.item.iImage = image;
    insert.item.iSelectedImage = image;
    insert.item.cChildren = children;
    insert.item.lParam = reinterpret_cast<LPARAM>(tally);
    HTREEITEM node = InsertItem(&insert);
    if (!node)
        delete tally;
    return node;
}

// Compares without case and through NodeText, so "May" still finds a node showing "May (12)". A
// null parent searches the top level.
HTREEITEM BrowserTallyTreeView::FindChildNode(HTREEITEM parent, const WCHAR* text)
{
    for (HTREEITEM node = parent ? GetChild(parent) : GetRoot(); node; node = GetNextSibling(node))
        if (CompareTextNoCase(NodeText(node), text) == 0)
            return node;
    return nullptr;
}

// Lists parents before their children, in display order, with a stack instead of recursion.
// Siblings are pushed in reverse because the last one pushed is taken first: with A holding B and
// C, followed by D, the result is A, B, C, D.
std::vector<HTREEITEM> BrowserTallyTreeView::AllNodes()
{
    std::vector<HTREEITEM> nodes;
    std::vector<HTREEITEM> pending;
    for (HTREEITEM node = GetRoot(); node; node = GetNextSibling(node))
        pending.push_back(node);
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty())
    {
        HTREEITEM node = pending.back();
        pending.pop_back();
        nodes.push_back(node);
        std::vector<HTREEITEM> children;
        for (HTREEITEM child = GetChild(node); child; child = GetNextSibling(child))
            children.push_back(child);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return nodes;
}

void BrowserTallyTreeView::Clear()
{
    CheckedNodes.clear();
    if (!hwnd)
        return;
    // The records go with their nodes (the delete notification), and here for a control that
    // sends none while it is being destroyed.
    for (HTREEITEM node : AllNodes())
    {
        TVITEMW item{};
        item.mask = TVIF_PARAM | TVIF_HANDLE;
        item.hItem = node;
        // The item's lParam is still 0, so SetItem below wipes the pointer just freed. When
        // DeleteAllItems then sends its notifications, the handler deletes a null pointer, which
        // does nothing, instead of freeing the record twice.
        delete TallyOf(node);
        SetItem(&item);
    }
    DeleteAllItems();
}

void BrowserTallyTreeView::SetNodeChecked(HTREEITEM node, int value)
{
    NodeTally* tally = TallyOf(node);
    if (!tally)
        return;
    // The flag in the record and the CheckedNodes list must agree: drawing reads the flag,
    // ChosenNodes reads the list. The search keeps a node from being listed twice.
    tally->Checked = value;
    const auto found = std::find(CheckedNodes.begin(), CheckedNodes.end(), node);
    if (value && found == CheckedNodes.end())
        CheckedNodes.push_back(node);
    else if (!value && found != CheckedNodes.end())
        CheckedNodes.erase(found);
}

int BrowserTallyTreeView::IsNodeChecked(HTREEITEM node)
{
    NodeTally* tally = TallyOf(node);
    return tally ? tally->Checked : 0;
}

int BrowserTallyTreeView::GetNodeCount(HTREEITEM node)
{
    NodeTally* tally = TallyOf(node);
    return tally ? tally->Count : 0;
}

// Returns the label without its count, which is what lookups and matching compare.
NString BrowserTallyTreeView::NodeText(HTREEITEM node)
{
    WCHAR text[520] = {};
    if (node)
        GetItemText(node, text, 520);
    std::u16string whole = text;
    const size_t suffix = CountSuffix(whole);
    if (suffix != std::u16string::npos)
        whole.resize(suffix);
    return NString(whole.c_str());
}

void BrowserTallyTreeView::SetNodeCount(HTREEITEM node, int count, bool show)
{
    NodeTally* tally = TallyOf(node);
    if (!tally)
        return;
    // With show false just the record changes and the label stays. Build counts this way and
    // writes each label once at the end.
    tally->Count = count;
    if (!show)
        return;
    WCHAR text[600] = {};
    // NodeText drops the old count before the new one is added, so "May (3)" becomes "May (4)" and
    // not "May (3) (4)".
    u16snprintf(text, 600, u"%s (%d)", static_cast<const WCHAR*>(NodeText(node)), count);
    TVITEMW item{};
    item.mask = TVIF_TEXT | TVIF_HANDLE;
    item.hItem = node;
    item.pszText = text;
    SetItem(&item);
}

int BrowserTallyTreeView::NodeLevel(HTREEITEM node)
{
    int level = 0;
    for (HTREEITEM parent = node ? GetParentItem(node) : nullptr; parent; parent = GetParentItem(parent))
        ++level;
    return level;
}

// The checked nodes plus the selection, less those lying under another chosen node. If a year and
// one of its months are both chosen, just the year is kept, since it covers the month.
std::vector<HTREEITEM> BrowserTallyTreeView::ChosenNodes()
{
    std::vector<HTREEITEM> chosen = CheckedNodes;
    HTREEITEM selected = GetSelection();
    // A selected node that is also checked is in the list already, so it is not added again.
    if (selected && !IsNodeChecked(selected))
        chosen.push_back(selected);
    std::vector<HTREEITEM> kept;
    for (HTREEITEM node : chosen)
    {
        bool under = false;
        HTREEITEM parent = GetParentItem(node);
        for (int up = 0; up < DeepestLevel() && parent && !under; ++up, parent = GetParentItem(parent))
            under = std::find(chosen.begin(), chosen.end(), parent) != chosen.end();
        if (!under)
            kept.push_back(node);
    }
    return kept;
}

void BrowserTallyTreeView::CheckClick(HTREEITEM node)
{
    // The selected node counts as chosen and is drawn with its box ticked anyway, so a click on
    // its box changes nothing.
    if (!node || node == GetSelection())
        return;
    SetNodeChecked(node, IsNodeChecked(node) ? 0 : 1);
    InvalidateRect(hwnd, nullptr, FALSE);
    // Posted, not sent, so the refresh runs after this mouse message has been dealt with.
    if (MainHwnd)
        PostMessageW(MainHwnd, WM_COMMAND, kCommandRefreshBrowser, 0);
}

LRESULT BrowserTallyTreeView::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONDOWN)
    {
        RECT client{};
        GetClientRect(window, &client);
        // The coordinates are signed 16-bit values; without the casts a negative one would turn
        // into a large positive one.
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (at.x >= client.right - ScaleByDpi(16))
        {
            // The check column lies right of the texts: the row is what counts.
            TVHITTESTINFO hit{};
            hit.pt = at;
            HTREEITEM node = HitTest(&hit);
            // Steps left 8 pixels at a time until a node is hit: a click at x = 290 tries 290,
            // 282, 274 and so on. Below the last row nothing is found and CheckClick ignores the
            // null.
            for (int x = at.x; !node && x > 0; x -= 8)
            {
                hit.pt = {x, at.y};
                node = HitTest(&hit);
            }
            CheckClick(node);
            // The base class never sees this click, so ticking a box doesn't also move the
            // selection.
            return 0;
        }
    }
    return NTreeView::WndProc(window, message, wParam, lParam);
}

LRESULT BrowserTallyTreeView::OnSelChanged(NMHDR* header)
{
    const auto* info = reinterpret_cast<const NMTREEVIEWW*>(header);
    // A selection that is cleared or stays on the same node asks for no refresh.
    if (info && info->itemNew.hItem && info->itemNew.hItem != info->itemOld.hItem && MainHwnd)
        PostMessageW(MainHwnd, WM_COMMAND, kCommandRefreshBrowser, 0);
    return 0;
}

LRESULT BrowserTallyTreeView::OnSelChanging(NMHDR* header)
{
    const auto* info = reinterpret_cast<const NMTREEVIEWW*>(header);
    // Only the user's mouse and keyboard move the selection.
    return info && (info->action == TVC_UNKNOWN || info->action == 4096) ? TRUE : FALSE;
}

LRESULT BrowserTallyTreeView::OnCustomDraw(NMTVCUSTOMDRAW* draw)
{
    switch (draw->nmcd.dwDrawStage)
    {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPREPAINT:
    {
        auto node = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
        POINT cursor{};
        GetCursorPos(&cursor);
        ScreenToClient(hwnd, &cursor);
        TVHITTESTINFO hit{};
        hit.pt = cursor;
        // The node under the cursor is worked out afresh for each item drawn; no hover state is
        // stored.
        const bool hot = HitTest(&hit) == node;
        HFONT font = nullptr;
        // Selected, drop target and checked nodes look alike and take precedence over the level
        // and the cursor.
        if (node == GetSelection() || node == GetDropHiLightItem() || IsNodeChecked(node))
        {
            font = selectionFont;
            draw->clrText = currentTextColour;
            draw->clrTextBk = currentBackColour;
        }
        else
        {
            const int level = NodeLevel(node);
            if (level == 0)
            {
                font = topFont;
                draw->clrText = hot ? currentBackColour : rootTextColour;
            }
            else if (level == SecondFontLevel())
            {
                font = secondFont;
                draw->clrText = hot ? currentBackColour : childTextColour;
            }
            else if (hot)
                draw->clrText = currentBackColour;
        }
        if (font)
        {
            SelectObject(draw->nmcd.hdc, font);
            // CDRF_NEWFONT tells the control that the font in its device context was changed. The
            // post-paint request is needed in both returns, as the check box is drawn in that
            // stage.
            return CDRF_NEWFONT | CDRF_NOTIFYPOSTPAINT;
        }
        return CDRF_NOTIFYPOSTPAINT;
    }
    case CDDS_ITEMPOSTPAINT:
    {
        auto node = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
        RECT text{};
        RECT client{};
        GetClientRect(hwnd, &client);
        // The box sits in the rightmost 16 scaled pixels, the same strip that WndProc takes as the
        // check column. Both must change together.
        if (GetItemRect(node, &text, true))
            if (NSkin* skin = LoadedSkin())
                skin->DrawSkinCheckBoxGlyph(IsNodeChecked(node) || node == GetSelection() ? 1 : 0, 0,
                                            draw->nmcd.hdc, client.right - ScaleByDpi(16), text.top);
        return 0;
    }
    default:
        return 0;
    }
}

LRESULT BrowserTallyTreeView::OnNotifyReflect(WPARAM wParam, LPARAM lParam)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header)
        return 0;
    switch (header->code)
    {
    case TVN_DELETEITEMW:
    {
        auto* info = reinterpret_cast<NMTREEVIEWW*>(header);
        delete reinterpret_cast<NodeTally*>(info->itemOld.lParam);
        // The handle becomes invalid once the node is gone, so it must leave CheckedNodes now or
        // ChosenNodes would use it later.
        const auto found = std::find(CheckedNodes.begin(), CheckedNodes.end(), info->itemOld.hItem);
        if (found != CheckedNodes.end())
            CheckedNodes.erase(found);
        return 0;
    }
    case static_cast<UINT>(NM_CUSTOMDRAW):
        return OnCustomDraw(reinterpret_cast<NMTVCUSTOMDRAW*>(header));
    default:
        return NTreeView::OnNotifyReflect(wParam, lParam);
    }
}

// The calendar -----------------------------------------------------------------------------------

const WCHAR* DecadeText(int year)
{
    // Tested from the newest down, so the first bound reached decides: 2024 fails 2030 and passes
    // 2020. A year of 0 from unreadable text ends in the last group.
    if (year >= 2030)
        return u"> 2030";
    if (year >= 2020)
        return u"2020 - 2029";
    if (year >= 2010)
        return u"2010 - 2019";
    if (year >= 2000)
        return u"2000 - 2009";
    if (year >= 1990)
        return u"1990 - 1999";
    return u"< 1990";
}

// In an English locale 14 May 2024 gives "2020 - 2029", "2024", "May" and "Tuesday, 14 May". Build
// and NodeMatches both take their texts from here, which is why a file finds its node again when
// filtering.
CalendarTexts CalendarTextsOf(const FILETIME& date)
{
    SYSTEMTIME time{};
    // A date that can't be converted counts as Monday, 1 January 1601, and so lands in "< 1990".
    if (!FileTimeToSystemTime(&date, &time))
        time = SYSTEMTIME{1601, 1, 1, 1, 0, 0, 0, 0};
    CalendarTexts texts;
    texts.year = FormatDate(time, u"yyyy");
    texts.month = FormatDate(time, u"MMMM");
    texts.day = FormatDate(time, u"dddd',' dd MMM");
    texts.decade = DecadeText(ParseYear(texts.year));
    return texts;
}

void BrowserCalendarTreeView::ReadColours()
{
    BrowserTallyTreeView::ReadColours();
}

void BrowserCalendarTreeView::Build(FileEntry* entries, int count)
{
    if (!hwnd)
        return;
    SetRedraw(false);
    CheckedNodes.clear();
    Clear();
    if (entries && count > 0)
    {
        // Nodes are appended in the order the files arrive, so this sort is what puts the years,
        // months and days in order. It rearranges the caller's array; the sort at the end applies
        // the user's order again.
        SortFileEntries(entries, static_cast<uint32_t>(count), kSortByRecordingDate, 0);
        SYSTEMTIME today{};
        GetSystemTime(&today);
        std::vector<HTREEITEM> counted;
        for (int i = 0; i < count; ++i)
        {
            SYSTEMTIME time{};
            FileTimeToSystemTime(&entries[i].Date, &time);
            const CalendarTexts texts = CalendarTextsOf(entries[i].Date);
            HTREEITEM decade = FindChildNode(nullptr, texts.decade);
            if (!decade)
                decade = AddNode(nullptr, texts.decade, 5, 1);
            HTREEITEM year = FindChildNode(decade, texts.year);
            if (year)
                SetNodeCount(year, GetNodeCount(year) + 1, false);
            else
            {
                year = AddNode(decade, texts.year, 5, 1);
                counted.push_back(year);
                // Expanding has to wait until the first child exists, because a node without
                // children can't be opened. Decades are opened this way whenever they gain a year,
                // years and months just for the current date.
                Expand(decade, TVE_EXPAND);
            }
            HTREEITEM month = FindChildNode(year, texts.month);
            if (month)
                SetNodeCount(month, GetNodeCount(month) + 1, false);
            else
            {
                month = AddNode(year, texts.month, 4, 1);
                counted.push_back(month);
                if (time.wYear == today.wYear)
                    Expand(year, TVE_EXPAND);
            }
            HTREEITEM day = FindChildNode(month, texts.day);
            if (day)
                SetNodeCount(day, GetNodeCount(day) + 1, false);
            else
            {
                day = AddNode(month, texts.day, 2, 0);
                counted.push_back(day);
                if (time.wYear == today.wYear && time.wMonth == today.wMonth)
                    Expand(month, TVE_EXPAND);
            }
        }
        // Labels get their counts in one pass after all files are tallied. Decades are not in this
        // list and show no count.
        for (HTREEITEM node : counted)
            SetNodeCount(node, GetNodeCount(node), true);
    }
    SetRedraw(true);
    if (entries && count > 0)
        SortFileEntries(entries, static_cast<uint32_t>(count), AppSettings.GeneralSortOrder,
                        AppSettings.GeneralSortAscending);
}

bool BrowserCalendarTreeView::NodeMatches(HTREEITEM node, const CalendarTexts& texts)
{
    const auto same = [](const NString& a, const NString& b) { return CompareTextNoCase(a, b) == 0; };
    HTREEITEM parent = GetParentItem(node);
    switch (NodeLevel(node))
    {
    case 0:
        return same(NodeText(node), texts.decade);
    case 1:
        return same(NodeText(node), texts.year);
    case 2:
        // A month's name repeats in each year, so its year has to match as well. The decade
        // needn't be compared, as the year settles it.
        return same(NodeText(parent), texts.year) && same(NodeText(node), texts.month);
    case 3:
        // The day's text holds no year, so the two levels above it are checked too.
        return same(NodeText(GetParentItem(parent)), texts.year) && same(NodeText(parent), texts.month) &&
               same(NodeText(node), texts.day);
    default:
        return false;
    }
}

// Keeps the files that match at least one chosen node and replaces FileList with the result. With
// nothing chosen the list ends up empty, not unfiltered.
void BrowserCalendarTreeView::FilterFileList()
{
    const std::vector<HTREEITEM> chosen = ChosenNodes();
    SubfolderCount = 0;
    if (!FileList || FileCount <= 0)
        return;
    // Sized for the case where every file is kept, so the copying below can't run past the end.
    auto* kept = new FileEntry[static_cast<size_t>(FileCount)];
    int keptCount = 0;
    for (int i = 0; i < FileCount; ++i)
    {
        if (chosen.empty())
            break;
        const CalendarTexts texts = CalendarTextsOf(FileList[i].Date);
        for (HTREEITEM node : chosen)
            if (NodeMatches(node, texts))
            {
                kept[keptCount++] = FileList[i];
                // One match is enough; going on could copy the same file again for a second chosen
                // node.
                break;
            }
    }
    // This object owns the array, which must have come from new[]. Pointers into the old list are
    // invalid from here on.
    delete[] FileList;
    FileList = kept;
    FileCount = keptCount;
}
