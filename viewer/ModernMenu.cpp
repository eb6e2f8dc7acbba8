// The modern menu panel: its item tree from the classic menu, layout, drawing, animations and input.
#include "viewer/ModernMenu.h"

#include "app/AppState.h"
#include "base/LanguageTexts.h"
#include "base/NLogMessage.h"
#include "image/NImageAlpha.h"
#include "image/NPainter.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/kernel/WFormat.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "viewer/MyMainMenu.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace
{
constexpr UINT_PTR kAnimationTimer = 1;
constexpr DWORD kAnimationMs = 200;
constexpr int kMaximumPanelSide = 20000;
constexpr WCHAR kTopLevelFallback[] = u"Most Used|File|Edit|View|SlideShow|Tools|Configuration|Internet|Help";
// A drag longer than this is no click.
constexpr int kClickDragLimit = 40;

ModernMenuOnline& Online()
{
    static ModernMenuOnline online;
    return online;
}

bool LoadPremultiplied(NImage& picture, const WCHAR* name)
{
    NSkin* skin = LoadedSkin();
    if (!skin || !skin->LoadSkinImage(picture, name, true))
        return false;
    picture.PremultiplyAlpha();
    return true;
}

template <typename Visit>
void ForEachItem(std::vector<ModernMenuItem>& items, Visit visit)
{
    for (ModernMenuItem& top : items)
    {
        visit(top, 0);
        for (ModernMenuItem& child : top.children)
        {
            visit(child, 1);
            for (ModernMenuItem& grandchild : child.children)
                visit(grandchild, 2);
        }
    }
}

void DrawIconCell(HDC dc, const NImage& strip, int cell, int cellWidth, int x, int y)
{
    if (!strip.valid || cell < 0 || cellWidth < 1 || (cell + 1) * cellWidth > strip.width)
        return;
    AlphaBlendDC(dc, x, y, cellWidth, strip.height, strip.dc, cell * cellWidth, 0, cellWidth, strip.height, 255,
                 AC_SRC_ALPHA);
}
} // namespace

void SetModernMenuOnline(ModernMenuOnline online) { Online() = std::move(online); }

const ModernMenuOnline& CurrentModernMenuOnline() { return Online(); }

void SplitMenuText(const WCHAR* text, NString& label, NString& accelerator)
{
    std::u16string all;
    for (const WCHAR* p = text ? text : u""; *p; ++p)
        if (*p != u'&')
            all += *p;
    const size_t tab = all.find(u'\t');
    std::u16string first = all.substr(0, tab);
    const std::u16string rest = tab == std::u16string::npos ? std::u16string() : all.substr(tab + 1);
    for (size_t at; (at = first.find(u"...")) != std::u16string::npos;)
        first.erase(at, 3);
    label = NString(first.c_str());
    accelerator = NString(rest.c_str());
}

ModernMenu::ModernMenu() : clock([] { return GetTickCount(); }) {}

ModernMenu::~ModernMenu() = default;

void ModernMenu::SetClock(std::function<DWORD()> c) { clock = c ? std::move(c) : [] { return GetTickCount(); }; }

DWORD ModernMenu::Now() const { return clock(); }

HWND ModernMenu::MainWindow() const
{
    if (parentHwnd)
        return parentHwnd;
    return hwnd ? GetWindow(hwnd, GW_OWNER) : nullptr;
}

HMENU ModernMenu::Classic() const
{
    if (classicMenu)
        return classicMenu;
    HWND main = MainWindow();
    return main ? GetMenu(main) : nullptr;
}

int ModernMenu::ClientWidth() const
{
    RECT client{};
    return hwnd && GetClientRect(hwnd, &client) ? client.right : width;
}

int ModernMenu::ClientHeight() const
{
    RECT client{};
    return hwnd && GetClientRect(hwnd, &client) ? client.bottom : 0;
}

void ModernMenu::PreCreate(CREATESTRUCTW& cs)
{
    cs.lpszClass = u"TVQModernMenu";
    cs.style = static_cast<LONG>(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    NWindow::PreCreate(cs);
}

void ModernMenu::ReadSkin()
{
    topLevelHeight = ScaleByDpi(SkinInt(u"ModernMenuTopLevelHeight"));
    topLevelGap = ScaleByDpi(SkinInt(u"ModernMenuTopLevelHeightBorder"));
    itemHeight = ScaleByDpi(SkinInt(u"ModernMenuItemHeight"));
    maxWidth = ScaleByDpi(SkinInt(u"ModernMenuMaxWidth"));
    backColor = SkinColour(u"ModernMenuBackColor");
    backAlpha = std::clamp(SkinInt(u"ModernMenuBackAlpha"), 0, 255);
    separatorColor = SkinColour(u"ModernMenuSeparatorColor");
    topLevelColor = SkinColour(u"ModernMenuTopLevelTextColor");
    topLevelHoverColor = SkinColour(u"ModernMenuTopLevelTextColorHover");
    itemColor = SkinColour(u"ModernMenuItemTextColor");
    itemHoverColor = SkinColour(u"ModernMenuItemTextColorHover");
    itemDisabledColor = SkinColour(u"ModernMenuItemTextColorDisabled");
    topLevelFontSize = SkinInt(u"ModernMenuFontSizeTopLevel");
    itemFontSize = SkinInt(u"ModernMenuFontSizeItem");
    LoadPremultiplied(gripper, u"ModernMenuGripper");
    LoadPremultiplied(gripperOpen, u"ModernMenuGripperOpen");
    LoadPremultiplied(menuCold, u"MenuCold");
    LoadPremultiplied(menuHot, u"MenuHot");
    LoadPremultiplied(menuDisabled, u"MenuDisabled");
    LoadPremultiplied(topLevelCold, u"ModernMenuTopLevelCold");
    LoadPremultiplied(topLevelHot, u"ModernMenuTopLevelHot");
}

void ModernMenu::OnCreate()
{
    // Closed, the panel takes no activation from the main window; opened it does, so that losing
    // the focus can close it.
    ModifyExStyle(0, WS_EX_LAYERED | WS_EX_NOACTIVATE);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        itemFont = metrics.lfMenuFont;
    itemFont.lfHeight = FontHeightFromPoints(20);
    itemFont.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    itemFont.lfUnderline = FALSE;
    ReadSkin();
    closed = true;
    width = 0;
    scrollOrigin = 2 * gripperOpen.height;
    BuildItems();
    RebuildSubMenus();
    Layout(true, true);
    titleBar.Create(MainWindow(), u"ModernMenuTitleBar", WS_POPUP);
    CreateWindowButtons();
}

void ModernMenu::CreateWindowButtons()
{
    NImage buttons, background;
    NSkin* skin = LoadedSkin();
    if (!skin || !skin->LoadSkinImage(background, u"TitleBarCloseButtonBackground", false) ||
        !skin->LoadSkinImage(buttons, u"TitleBarCloseButton", true))
        return;
    int count = 0;
    auto texts = GetLanguageTextArray(u"Tooltips", u"WindowButtons", count, u"Minimize|Maximize|Exit");
    std::u16string joined;
    for (int i = 0; i < count; ++i)
        joined += std::u16string(i ? u"|" : u"") + texts[i].text;
    windowButtons.Create(MainWindow(), nullptr, SkinColour(u"ButtonBarToolTipBackColor"),
                         SkinColour(u"ButtonBarToolTipTextColor"), 3, {41074, 41075, 40138}, joined.c_str(), buttons,
                         background, SkinInt(u"ButtonBarHoverFadeInStep"), SkinInt(u"ButtonBarHoverFadeOutStep"),
                         static_cast<unsigned>(SkinInt(u"ButtonBarToolTipRounding")),
                         SkinColour(u"ButtonBarToolTipBorderColor"));
    if (HWND bar = windowButtons.GetBarWindow())
        SetWindowLongW(bar, GWL_EXSTYLE, GetWindowLongW(bar, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_NOACTIVATE));
}

void ModernMenu::OnDestroy(WPARAM, LPARAM)
{
    KillTimer(hwnd, kAnimationTimer);
    SaveUsedCommands();
    usedCommands.clear();
    usedCommandsLoaded = false;
    for (NImage* picture : {&gripper, &gripperOpen, &menuCold, &menuHot, &menuDisabled, &topLevelCold, &topLevelHot})
        picture->Destroy();
    titleBar.Destroy();
    pending = animated = nullptr;
    items.clear();
    windowButtons.Destroy();
}

void ModernMenu::BuildItems()
{
    pending = animated = nullptr;
    items.clear();
    HMENU classic = Classic();
    int count = 0;
    auto labels = GetLanguageTextArray(u"Menu", u"ModernMenuTopLevel", count, kTopLevelFallback);
    for (int i = 0; i < count; ++i)
    {
        ModernMenuItem top;
        top.label = NString(labels[i].text);
        top.index = i;
        top.topLevel = 1;
        top.hasChildren = 1;
        if (i >= 1 && (i < 6 || i > 8) && classic)
            if (HMENU popup = GetSubMenu(classic, i - 1))
                BuildItemsFromMenu(popup, top);
        items.push_back(std::move(top));
    }
    // A rebuild keeps the uses counted since the last save.
    if (usedCommandsLoaded)
        SaveUsedCommands();
    LoadUsedCommands();
    RebuildMostUsedGroup();
}

void ModernMenu::BuildItemsFromMenu(HMENU menu, ModernMenuItem& parent, int depth)
{
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position)
    {
        WCHAR text[512] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_SUBMENU | MIIM_ID;
        info.dwTypeData = text;
        info.cch = 511;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info))
            continue;
        ModernMenuItem item;
        SplitMenuText(text, item.label, item.accelerator);
        item.command = info.hSubMenu ? 0 : info.wID;
        item.separator = (info.fType & MFT_SEPARATOR) || (item.command == 0 && !info.hSubMenu && item.label.GetLength() <= 1);
        if (info.hSubMenu)
        {
            item.hasChildren = 1;
            if (depth == 0)
                BuildItemsFromMenu(info.hSubMenu, item, depth + 1);
        }
        parent.children.push_back(std::move(item));
    }
}

void ModernMenu::RebuildSubMenus()
{
    HMENU classic = Classic();
    if (!classic)
        return;
    for (int i = 6; i <= 8 && i < static_cast<int>(items.size()); ++i)
    {
        if (pending == &items[i] || animated == &items[i])
            pending = animated = nullptr;
        items[i].children.clear();
        if (HMENU popup = GetSubMenu(classic, i - 1))
            BuildItemsFromMenu(popup, items[i]);
    }
    Layout(true, true);
}

void ModernMenu::RebuildMostUsedGroup()
{
    if (items.empty())
        return;
    ModernMenuItem& group = items[0];
    group.children.clear();
    group.hasChildren = usedCommands.empty() ? 0 : 1;
    HMENU classic = Classic();
    int position = 0;
    for (const auto& [command, count] : usedCommands)
    {
        if (position == 15)
            break;
        WCHAR text[512] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_SUBMENU | MIIM_ID;
        info.dwTypeData = text;
        info.cch = 511;
        // A counted command the menu no longer holds is kept in the list but not shown.
        if (!classic || !GetMenuItemInfoW(classic, command, FALSE, &info))
            continue;
        NString label, accelerator;
        SplitMenuText(text, label, accelerator);
        WCHAR numbered[600];
        u16snprintf(numbered, 600, u"%d: %s", ++position, static_cast<const WCHAR*>(label));
        ModernMenuItem item;
        item.label = NString(numbered);
        item.command = info.wID;
        group.children.push_back(std::move(item));
    }
}

void ModernMenu::Layout(bool storeStarts, bool storeTargets)
{
    const int s5 = ScaleByDpi(5), s10 = ScaleByDpi(10);
    const int g = gripperOpen.width, w = ClientWidth();
    int y = scrollOrigin;
    contentHeight = 0;
    auto place = [&](ModernMenuItem& item, int left, int top, int right, int height)
    {
        item.rect = RECT{left, top, right, top + height};
        if (storeStarts)
            item.startY = top;
        if (storeTargets)
            item.targetY = top;
    };
    for (ModernMenuItem& group : items)
    {
        place(group, g, y, w, topLevelHeight);
        int below = y + topLevelHeight;
        int taken = 0;
        for (ModernMenuItem& child : group.children)
        {
            place(child, g + s5, below, w - 2 * s5, itemHeight);
            if (group.expanded)
            {
                below += itemHeight;
                taken += itemHeight;
            }
            for (ModernMenuItem& grandchild : child.children)
            {
                place(grandchild, g + s5 + s10, below, w - s5 - s10, itemHeight);
                if (group.expanded && child.expanded)
                {
                    below += itemHeight;
                    taken += itemHeight;
                }
            }
        }
        const int step = topLevelHeight + topLevelGap + taken;
        y += step;
        contentHeight += step;
    }
}

ModernMenuItem* ModernMenu::HitTest(POINT client)
{
    for (ModernMenuItem& group : items)
    {
        if (PtInRect(&group.rect, client))
            return &group;
        if (!group.expanded)
            continue;
        for (ModernMenuItem& child : group.children)
        {
            if (PtInRect(&child.rect, client))
                return &child;
            if (!child.expanded)
                continue;
            for (ModernMenuItem& grandchild : child.children)
                if (PtInRect(&grandchild.rect, client))
                    return &grandchild;
        }
    }
    return nullptr;
}

ModernMenuItem* ModernMenu::ExpandedGroup()
{
    for (ModernMenuItem& group : items)
        if (group.expanded)
            return &group;
    return nullptr;
}

void ModernMenu::StartGroupAnimation(ModernMenuItem* item, bool expand)
{
    if (!item)
        return;
    item->expanded = expand ? 1 : 0;
    Layout(false, true);
    item->expanded = expand ? 0 : 1;
    Layout(true, false);
    // Expanding or collapsing, the group stays marked expanded while its items move.
    item->expanded = 1;
    animating = true;
    animated = item;
    animation = expand ? Animation::Expanding : Animation::Collapsing;
    animationStart = Now();
    if (hwnd)
        SetTimer(hwnd, kAnimationTimer, 20, nullptr);
}

void ModernMenu::TickGroupAnimation(DWORD elapsed)
{
    const bool expanding = animation == Animation::Expanding;
    const long long t = std::min<DWORD>(elapsed, kAnimationMs);
    bool done = true;
    ForEachItem(items,
                [&](ModernMenuItem& item, int level)
                {
                    const int low = std::min(item.startY, item.targetY), high = std::max(item.startY, item.targetY);
                    long long top = expanding
                                        ? item.startY + (static_cast<long long>(item.targetY) - item.startY) * t / 200
                                        : item.startY - std::llabs(static_cast<long long>(item.startY) - item.targetY) * t / 200;
                    top = std::clamp<long long>(top, low, high);
                    const int height = item.rect.bottom - item.rect.top;
                    item.rect.top = static_cast<int>(top);
                    item.rect.bottom = item.rect.top + height;
                    if (level < 2 && item.rect.top != item.targetY)
                        done = false;
                });
    UpdateLayered(255);
    if (!done)
        return;
    if (hwnd)
        KillTimer(hwnd, kAnimationTimer);
    animating = false;
    animation = Animation::None;
    animated = nullptr;
    if (!expanding)
    {
        for (ModernMenuItem& group : items)
            group.expanded = 0;
        UpdateLayered(255);
        if (ModernMenuItem* next = pending)
        {
            pending = nullptr;
            StartGroupAnimation(next, true);
            return;
        }
    }
    Layout(true, true);
    scrollOrigin = 2 * gripperOpen.height;
    Layout(true, true);
    UpdateLayered(255);
}

void ModernMenu::SetOpen(bool open)
{
    if (open)
    {
        if (beforeOpen)
            beforeOpen();
        closed = false;
        ModifyExStyle(WS_EX_NOACTIVATE, 0);
        titleBar.SetMenuOpen(true);
        animation = Animation::Opening;
    }
    else
        animation = Animation::Closing;
    animationStart = Now();
    if (hwnd)
        SetTimer(hwnd, kAnimationTimer, 20, nullptr);
}

void ModernMenu::OnTimerTick()
{
    const DWORD elapsed = Now() - animationStart;
    switch (animation)
    {
    case Animation::Opening:
        width = static_cast<int>(std::min<long long>(maxWidth, static_cast<long long>(elapsed) * maxWidth / 200));
        UpdatePosition();
        if (width >= maxWidth)
        {
            KillTimer(hwnd, kAnimationTimer);
            animation = Animation::None;
        }
        break;
    case Animation::Closing:
    {
        const long long shrunk = maxWidth - static_cast<long long>(elapsed) * maxWidth / 200;
        width = static_cast<int>(std::clamp<long long>(shrunk, gripper.width, std::max(gripper.width, maxWidth)));
        UpdatePosition();
        if (width <= gripper.width)
        {
            KillTimer(hwnd, kAnimationTimer);
            animation = Animation::None;
            closed = true;
            ModifyExStyle(0, WS_EX_NOACTIVATE);
            titleBar.SetMenuOpen(false);
            UpdatePosition();
        }
        break;
    }
    case Animation::Expanding:
    case Animation::Collapsing:
        TickGroupAnimation(elapsed);
        break;
    default:
        KillTimer(hwnd, kAnimationTimer);
        break;
    }
}

void ModernMenu::UpdatePosition()
{
    HWND main = MainWindow();
    if (!hwnd || !main || !IsWindowVisible(main) || DisplayMode == kDisplayFullScreen)
        return;
    const int m = ScaleByDpi(7);
    RECT frame{};
    GetWindowRect(main, &frame);
    const bool maximized = IsZoomed(main) != 0;
    const int L = frame.left, T = frame.top, W = frame.right - frame.left, H = frame.bottom - frame.top;
    if (HWND bar = titleBar.GetHwnd())
    {
        SetWindowPos(bar, nullptr, L + m, maximized ? T + m : T + 1, W - 2 * m, gripperOpen.height,
                     SWP_NOACTIVATE | SWP_NOZORDER | SWP_SHOWWINDOW);
        InvalidateRect(bar, nullptr, FALSE);
        UpdateWindow(bar);
    }
    if (windowButtons.GetBarWindow())
    {
        windowButtons.UpdatePosition();
        SetWindowPos(windowButtons.GetBarWindow(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    const int x = L + m, y = maximized ? T + m : T;
    if (closed)
        SetWindowPos(hwnd, HWND_TOP, x, y, 3 * gripper.width, gripper.height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    else
        SetWindowPos(hwnd, HWND_TOP, x, y, width, maximized ? H : H - m, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Layout(true, true);
    UpdateLayered(255);
}

void ModernMenu::UpdateLayered(int alpha)
{
    if (!hwnd)
        return;
    const int w = ClientWidth(), h = ClientHeight();
    if (w < 1 || h < 1 || w > kMaximumPanelSide || h > kMaximumPanelSide)
        return;
    NImage picture;
    if (!picture.Create(w, h, 32, RGB(0, 0, 0)))
        return;
    topLevelDrawn = 0;
    if (closed)
    {
        // Without a compositing manager the hit area would show as it is: it shows the title bar's
        // gripper and background, which lie under it.
        picture.Fill(SkinColour(u"ModernMenuTitleBarBackColor"));
        picture.FillChannel(4, 255);
        if (gripper.valid)
            AlphaBlendImage(picture.dc, 0, 0, gripper, 255, AC_SRC_ALPHA);
    }
    else
    {
        const int band = std::min(h, static_cast<int>(gripperOpen.height));
        picture.FillRect(0, band, w, h - band, backColor);
        picture.FillChannel(4, backAlpha);
        picture.PremultiplyAlpha();
        DrawItems(picture.dc);
        // The band over the title bar stays clear but for the gripper itself, which shows what the
        // title bar draws there and takes the click that closes the panel (clear pixels take none).
        for (int r = 0; r < band; ++r)
        {
            BYTE* row = picture.Row(h - 1 - r);
            std::fill(row, row + static_cast<size_t>(w) * 4, BYTE{0});
        }
        const int gw = std::min(w, static_cast<int>(gripperOpen.width));
        if (gw > 0 && band > 0)
        {
            picture.FillRect(0, 0, gw, band, SkinColour(u"ModernMenuTitleBarBackColor"));
            for (int r = 0; r < band; ++r)
            {
                BYTE* row = picture.Row(h - 1 - r);
                for (int x = 0; x < gw; ++x)
                    row[x * 4 + 3] = 255;
            }
            if (gripperOpen.valid)
                AlphaBlendImage(picture.dc, 0, 0, gripperOpen, 255, AC_SRC_ALPHA);
        }
    }
    RECT window{};
    GetWindowRect(hwnd, &window);
    POINT position{window.left, window.top}, source{0, 0};
    SIZE size{w, h};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(std::clamp(alpha, 0, 255)), AC_SRC_ALPHA};
    HDC screen = GetDC(nullptr);
    if (!UpdateLayeredWindow(hwnd, screen, &position, &size, picture.dc, &source, 0, &blend, ULW_ALPHA))
    {
        const DWORD error = GetLastError();
        WCHAR message[256] = {};
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, message, 255,
                       nullptr);
        WriteNLogMessage(u"ModernMenu UpdateLayered failed: %d, %s", static_cast<int>(error), message);
    }
    ReleaseDC(nullptr, screen);
}

void ModernMenu::DrawItems(HDC dc)
{
    GpGraphics* graphics = nullptr;
    if (GdipCreateFromHDC(dc, &graphics) != Ok)
        return;
    GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
    NPainter painter(graphics);
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(hwnd, &cursor);
    HMENU classic = Classic();
    const int iconCell = ScaleByDpi(16), topCell = ScaleByDpi(32), s10 = ScaleByDpi(10);
    auto drawItem = [&](const ModernMenuItem& item, bool grandchild)
    {
        const RECT& r = item.rect;
        if (item.separator)
        {
            const int middle = (r.top + r.bottom) / 2;
            painter.DrawLine(r.left, middle, r.right, middle, 2, separatorColor, 255, 0, 0, 0);
            return;
        }
        const UINT state = classic && item.command ? GetMenuState(classic, item.command, MF_BYCOMMAND) : 0;
        const bool grayed = state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED));
        const bool checked = state != static_cast<UINT>(-1) && (state & MF_CHECKED);
        const bool hover = PtInRect(&r, cursor) != 0;
        const COLORREF colour = grayed ? itemDisabledColor : hover ? itemHoverColor : itemColor;
        int labelRight = r.right;
        if (item.accelerator.GetLength() > 1)
        {
            if (grandchild)
            {
                int tw = 0, th = 0;
                painter.MeasureText(item.accelerator, static_cast<float>(itemFontSize), itemFont, &tw, &th);
                labelRight = r.right - tw / 2 - 10;
            }
            painter.DrawText(r.left, r.top, r.right, r.bottom, item.accelerator, static_cast<float>(itemFontSize),
                             itemFont, 2, 1, colour, 255);
        }
        painter.DrawStyledText(r.left, r.top, labelRight, r.bottom, item.label, static_cast<float>(itemFontSize),
                               itemFont, 0, 1, colour, 255, 0, colour, 0, 0, 0, 0, 0);
        int cell = item.hasChildren ? (item.expanded ? 212 : 211) : GetCommandIconIndex(item.command);
        if (checked && cell == 15)
            cell = 16;
        else if (checked && cell == 31)
            cell = 17;
        const NImage& strip = grayed ? menuDisabled : hover ? menuHot : menuCold;
        const int iconX = r.left - s10 - iconCell;
        if (HICON added = item.hasChildren ? nullptr : MenuItemIcon(item.command))
            DrawIconEx(dc, iconX, r.top + (r.bottom - r.top - iconCell) / 2, added, iconCell, iconCell, 0, nullptr,
                       DI_NORMAL);
        else
            DrawIconCell(dc, strip, cell, iconCell, iconX, r.top + (r.bottom - r.top - strip.height) / 2);
    };
    for (const ModernMenuItem& group : items)
    {
        const RECT& r = group.rect;
        if (r.right - r.left > ScaleByDpi(100))
        {
            ++topLevelDrawn;
            const bool hover = PtInRect(&r, cursor) != 0;
            painter.DrawStyledText(r.left, r.top, r.right, r.bottom, group.label, static_cast<float>(topLevelFontSize),
                                   itemFont, 0, 1, hover ? topLevelHoverColor : topLevelColor, 255, 0, 0, 0, 0, 0, 0,
                                   0);
            const NImage& strip = hover ? topLevelHot : topLevelCold;
            DrawIconCell(dc, strip, static_cast<int>(group.index), topCell, (r.left - topCell) / 2,
                         r.top + (r.bottom - r.top - strip.height) / 2);
        }
        if (!group.expanded)
            continue;
        for (const ModernMenuItem& child : group.children)
        {
            drawItem(child, false);
            if (child.expanded)
                for (const ModernMenuItem& grandchild : child.children)
                    drawItem(grandchild, true);
        }
    }
    GdipDeleteGraphics(graphics);
}

void ModernMenu::ChooseItem(ModernMenuItem& item)
{
    if (item.topLevel)
    {
        ModernMenuItem* other = ExpandedGroup();
        if (other && other != &item)
        {
            // The other group collapses first; this one expands when it has.
            pending = &item;
            StartGroupAnimation(other, false);
            return;
        }
        pending = nullptr;
        StartGroupAnimation(&item, !item.expanded);
        return;
    }
    pending = nullptr;
    if (item.hasChildren)
    {
        if (item.expanded)
        {
            item.expanded = 0;
            Layout(true, true);
            UpdateLayered(255);
        }
        else
            StartGroupAnimation(&item, true);
        return;
    }
    if (item.separator || item.command == 0)
        return;
    const UINT command = item.command;
    if (HWND main = MainWindow())
        PostMessageW(main, WM_COMMAND, command, 0);
    RecordUse(command);
}

void ModernMenu::OnLeftUp(POINT client)
{
    if (closed)
    {
        SetOpen(true);
        return;
    }
    if (ModernMenuItem* item = HitTest(client))
    {
        ChooseItem(*item);
        return;
    }
    const RECT band{0, 0, gripperOpen.width, gripperOpen.height};
    if (PtInRect(&band, client))
        SetOpen(false);
}

void ModernMenu::OnDragMove(POINT client)
{
    SetCursor(LoadCursorW(nullptr, IDC_SIZENS));
    const int dy = client.y - dragLast.y;
    dragLast = client;
    const int band2 = 2 * gripperOpen.height, visible = ClientHeight() - band2;
    if (contentHeight <= visible)
        return;
    scrollOrigin += dy;
    dragDistance += std::abs(dy);
    scrollOrigin = std::max(ClientHeight() - band2 - contentHeight, std::min(band2, scrollOrigin));
    Layout(true, true);
    UpdateLayered(255);
}

void ModernMenu::OnWheel(int delta)
{
    const int step = std::abs(delta) / 120 * ScaleByDpi(20);
    const int band2 = 2 * gripperOpen.height, visible = ClientHeight() - band2;
    if (delta > 0)
        scrollOrigin += step;
    else if (contentHeight > visible)
    {
        scrollOrigin -= step;
        scrollOrigin = std::max(ClientHeight() - band2 - contentHeight, scrollOrigin);
    }
    scrollOrigin = std::min(band2, scrollOrigin);
    Layout(true, true);
    UpdateLayered(255);
}

LRESULT ModernMenu::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const bool mouse = message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_MOUSEMOVE ||
                       message == WM_MOUSEWHEEL || message == WM_LBUTTONDBLCLK;
    HWND main = MainWindow();
    if (mouse && main && !IsWindowEnabled(main))
        return 0;
    switch (message)
    {
    case WM_KILLFOCUS:
        if (!closed && animation != Animation::Closing && !(GetKeyState(VK_SHIFT) & 0x8000))
            SetOpen(false);
        break;
    case WM_LBUTTONDOWN:
        if (closed)
            break;
        dragDistance = 0;
        SetCapture(window);
        captured = true;
        dragLast = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        return 0;
    case WM_MOUSEMOVE:
        if ((wParam & MK_LBUTTON) && captured)
        {
            OnDragMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        }
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        if (!animating && !closed && HitTest(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
            UpdateLayered(255);
        return 0;
    case WM_MOUSEWHEEL:
        if (!closed)
            OnWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_LBUTTONUP:
    {
        const bool wasCaptured = captured;
        captured = false;
        if (GetCapture() == window)
            ReleaseCapture();
        if (wasCaptured && dragDistance > kClickDragLimit)
        {
            dragDistance = 0;
            return 0;
        }
        dragDistance = 0;
        OnLeftUp(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    }
    case WM_TIMER:
        if (wParam == kAnimationTimer)
        {
            OnTimerTick();
            return 0;
        }
        break;
    default:
        break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}

void ModernMenu::ShowWindows(int command)
{
    for (HWND window : {GetHwnd(), titleBar.GetHwnd(), windowButtons.GetBarWindow()})
        if (window)
            ShowWindow(window, command);
}
