// The main tab control: its five tabs and their tool bars, the tabs' and buttons' states, the tool
// tips and the painting of the strip.
#include "app/MyMainTabCtrl.h"

#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/ViewerGeometry.h"
#include "base/NLanguage.h"
#include "image/DrawPrimitives.h"
#include "image/NImageAlpha.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/WStr.h"
#include "platform/user/Clipboard.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"

#include <algorithm>
#include <iterator>

namespace
{
constexpr MainToolBarButton kSeparator{0, -1, false};

constexpr MainToolBarButton kCommon[] = {
    {40139, 0, false},  kSeparator,          {40050, 1, false}, kSeparator,         {40880, 2, true},
    {40670, 3, false},  kSeparator,          {40877, 4, true},  {40832, 5, false},  {40810, 6, false},
    kSeparator,         {40180, 7, true},    {40003, 8, false}, {40002, 9, false},  kSeparator,
    {40812, 10, false}, {40811, 11, false},  kSeparator,        {207, 14, false},   {208, 13, false},
    {206, 12, false},   kSeparator,          {40132, 15, true}, {40120, 16, false},
};

constexpr MainToolBarButton kQuickFix[] = {
    {40139, 0, false},  kSeparator,         {41005, 1, false},  {40079, 2, false},  {40303, 3, false},
    kSeparator,         {40802, 4, true},   {41036, 5, false},  {40751, 6, false},  kSeparator,
    {40032, 7, true},   {40963, 8, false},  kSeparator,         {40347, 9, false},  {40817, 10, true},
    {40804, 11, false}, {41045, 12, false}, {40910, 13, false}, {40808, 14, false}, {40833, 15, false},
    {40961, 16, false}, {41104, 17, false}, {41037, 18, false}, {40967, 19, false}, {40993, 20, false},
    {40989, 21, true},  kSeparator,         {40039, 22, true},  {40040, 23, true},  {40011, 24, false},
    {40012, 25, false},
};

constexpr MainToolBarButton kEdit[] = {
    {40139, 0, false},  kSeparator,         {41005, 1, false},  {40079, 2, false},  {40303, 3, false},
    kSeparator,         {40053, 4, false},  {40054, 5, false},  {40052, 6, false},  {40819, 7, false},
    kSeparator,         {40821, 9, false},  {40820, 8, false},  kSeparator,         {40824, 10, false},
    {40825, 11, false}, {40826, 12, false}, {40827, 13, false}, {40828, 14, false}, {40829, 15, false},
    {40830, 16, false}, {40831, 17, false}, {40870, 18, false}, {40858, 19, false}, {41034, 20, false},
};

constexpr MainToolBarButton kCreate[] = {
    {40360, 0, false}, {40372, 1, false}, {40803, 2, false}, {40805, 3, false}, {40874, 4, false}, kSeparator,
    {40813, 5, false}, {40368, 6, false}, {40818, 7, false}, kSeparator,        {40666, 8, true},
};

constexpr MainToolBarButton kOrganize[] = {
    {40062, 0, false}, {40338, 1, false}, {40832, 2, false}, kSeparator,        {40643, 3, false}, {40357, 4, false},
    {40879, 5, true},  kSeparator,        {40330, 6, false}, {40332, 7, false}, {40918, 8, false},
};

struct TabNames
{
    const char16_t* labels;
    const char16_t* tips;
    const char16_t* cold;
    const char16_t* hot;
    const char16_t* disabled;
};

constexpr TabNames kTabNames[] = {
    {u"MainToolBarCommon", u"MainToolBarCommonToolTips", u"MainToolBarCommonCold", u"MainToolBarCommonHot",
     u"MainToolBarCommonDisabled"},
    {u"MainToolBarQuickFix", u"MainToolBarQuickFixToolTips", u"MainToolBarQuickFixCold", u"MainToolBarQuickFixHot",
     u"MainToolBarQuickFixDisabled"},
    {u"MainToolBarEdit", u"MainToolBarEditToolTips", u"MainToolBarEditCold", u"MainToolBarEditHot",
     u"MainToolBarEditDisabled"},
    {u"MainToolBarCreate", u"MainToolBarCreateToolTips", u"MainToolBarCreateCold", u"MainToolBarCreateHot",
     u"MainToolBarCreateDisabled"},
    {u"MainToolBarOrganize", u"MainToolBarOrganizeToolTips", u"MainToolBarOrganizeCold",
     u"MainToolBarOrganizeHot", u"MainToolBarOrganizeDisabled"},
};

// The format of the clipboard's drawing objects.
constexpr UINT kObjectClipboardFormat = CF_PRIVATEFIRST + 66;
// The corners and borders of the tab pictures that are not stretched.
constexpr int kSliceBorder = 13;

bool IsVideoOrAudio(int format) { return format == kFileTypeVID || format == kFileTypeSND; }

MyMainWindow* TabOwner() { return TheApplication ? TheApplication->GetMainWindow() : nullptr; }

std::vector<NString> LanguageList(const WCHAR* key)
{
    std::vector<NString> list;
    if (NWinApp* app = NGetWinApp())
        app->GetLanguage().GetTextList(u"ToolbarLabels", key, list);
    return list;
}

MainTabFacts ReadFacts()
{
    MainTabFacts facts;
    MyMainWindow* window = TabOwner();
    facts.hasImage = CurrentImage != nullptr;
    facts.validPicture = CurrentImage && CurrentImage->image.valid;
    facts.format = CurrentImage ? CurrentImage->GetFileType() : 0;
    facts.animationActive = TheApplication && TheApplication->animationBar.IsActive();
    facts.displayMode = DisplayMode;
    facts.mediaLoadState = MediaLoadState;
    facts.fileCount = FileCount;
    facts.scanRunning = ViewerScanRunning != 0;
    facts.slideShowRunning = SlideShowRunning != 0;
    facts.objectsOnClipboard = IsClipboardFormatAvailable(kObjectClipboardFormat) != FALSE;
    if (window)
    {
        facts.browserShowing = window->browser.IsShowing();
        facts.frameCentreOpen = window->frameCenter.IsOpen();
        facts.adjustPanelOpen = window->imageAdjust.IsOpen();
        facts.canUndo = window->UndoHistory().CanUndo();
        facts.canRedo = window->UndoHistory().CanRedo();
        facts.quickFixTool = window->quickFixEditor.CurrentTool();
        facts.objectTool = window->objectEditor.CurrentTool();
    }
    if (CurrentImage && CanWriteImageFileType(static_cast<NImageFileType>(facts.format)))
    {
        const DWORD attributes = GetFileAttributesW(CurrentImage->GetFileName());
        facts.writableFile = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY);
    }
    return facts;
}

// The state's nine-slice of a source rectangle of a premultiplied picture into the rectangle.
void DrawNineSlice(HDC dc, const RECT& to, const NImage& picture, int sourceX, int sourceWidth)
{
    if (!picture.valid || !picture.dc || sourceWidth <= 0)
        return;
    const int b = kSliceBorder;
    const int sh = picture.height;
    const int dw = to.right - to.left, dh = to.bottom - to.top;
    if (dw <= 0 || dh <= 0)
        return;
    const int bx = std::min(b, std::min(sourceWidth / 2, dw / 2));
    const int by = std::min(b, std::min(sh / 2, dh / 2));
    const int sx[3] = {sourceX, sourceX + bx, sourceX + sourceWidth - bx};
    const int sw[3] = {bx, sourceWidth - 2 * bx, bx};
    const int sy[3] = {0, by, sh - by};
    const int shh[3] = {by, sh - 2 * by, by};
    const int dx[3] = {to.left, to.left + bx, to.right - bx};
    const int dwv[3] = {bx, dw - 2 * bx, bx};
    const int dy[3] = {to.top, to.top + by, to.bottom - by};
    const int dhv[3] = {by, dh - 2 * by, by};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (sw[column] > 0 && shh[row] > 0 && dwv[column] > 0 && dhv[row] > 0)
                AlphaBlendDC(dc, dx[column], dy[row], dwv[column], dhv[row], picture.dc, sx[column], sy[row],
                             sw[column], shh[row], 255, AC_SRC_ALPHA);
}

void DrawTabText(HDC dc, const WCHAR* text, RECT r, int style, COLORREF shadow, COLORREF colour)
{
    const UINT format = DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE | DT_VCENTER | DT_CENTER;
    if (style != 0 && style != 1 && style != 2)
        return;
    if (style != 0)
    {
        RECT s = r;
        OffsetRect(&s, style == 1 ? -1 : 1, style == 1 ? -1 : 1);
        SetTextColor(dc, shadow);
        DrawTextW(dc, text, -1, &s, format);
    }
    SetTextColor(dc, colour);
    DrawTextW(dc, text, -1, &r, format);
}
} // namespace

std::span<const MainToolBarButton> MainToolBarButtons(int tab)
{
    switch (tab)
    {
    case 0: return kCommon;
    case 1: return kQuickFix;
    case 2: return kEdit;
    case 3: return kCreate;
    case 4: return kOrganize;
    default: return {};
    }
}

bool IsEditablePicture(const MainTabFacts& f)
{
    return f.validPicture && !f.animationActive && f.format != kFileTypeVID && f.format != kFileTypeSND &&
           f.format != kFileTypeQSLLIST;
}

bool IsMultiFrameException(const MainTabFacts& f)
{
    if (!f.animationActive || !f.hasImage)
        return false;
    for (int format : {kFileTypeGIF, kFileTypeMNG, kFileTypeMPO, kFileTypeJPS, kFileTypeVID, kFileTypeSND})
        if (f.format == format)
            return false;
    return true;
}

int FallBackTab(int tab, const MainTabFacts& f)
{
    const bool still = f.validPicture && !IsVideoOrAudio(f.format) && !f.animationActive;
    const bool editing = tab == MyMainTabCtrl::kTabQuickFix || tab == MyMainTabCtrl::kTabEdit;
    if (f.browserShowing)
        return editing && !still ? MyMainTabCtrl::kTabCommon : tab;
    if (still || !editing)
        return tab;
    if (IsMultiFrameException(f))
        return tab == MyMainTabCtrl::kTabEdit ? MyMainTabCtrl::kTabCommon : tab;
    return MyMainTabCtrl::kTabCommon;
}

unsigned EnabledTabs(const MainTabFacts& f)
{
    unsigned bits = 0x1F;
    auto off = [&bits](std::initializer_list<int> tabs)
    {
        for (int tab : tabs)
            bits &= ~(1u << tab);
    };
    if (f.displayMode == kDisplayFullScreen)
        off({3, 4});
    if (!IsEditablePicture(f))
    {
        off({2});
        if (!IsMultiFrameException(f))
            off({1});
    }
    if (f.frameCentreOpen)
        off({0, 1, 3, 4});
    if (f.adjustPanelOpen)
        off({0, 2, 3, 4});
    return bits;
}

std::vector<ToolBarButtonState> ToolBarButtonStates(int tab, const MainTabFacts& f)
{
    std::vector<ToolBarButtonState> states;
    auto set = [&states](std::initializer_list<int> commands, int enabled, int pressed)
    {
        for (int command : commands)
            states.push_back({command, enabled, pressed});
    };
    const bool e = IsEditablePicture(f);
    switch (tab)
    {
    case MyMainTabCtrl::kTabCommon:
    {
        const bool l = f.mediaLoadState == kMediaLoaded;
        const bool zoom = f.hasImage && f.format != kFileTypeSND && (l || e);
        set({40139}, -1, f.browserShowing);
        set({40880, 40670, 40877, 40810}, e, -1);
        set({40003, 40002}, f.fileCount >= 2 && !f.scanRunning, -1);
        set({40132}, l && f.displayMode != kDisplayFullScreen, f.slideShowRunning);
        set({206, 207, 208}, zoom, -1);
        set({40050}, zoom && f.displayMode != kDisplayFullScreen, -1);
        set({40832, 40120, 40180}, l, -1);
        set({40812, 40811}, e && f.writableFile, -1);
        break;
    }
    case MyMainTabCtrl::kTabQuickFix:
    {
        const bool a = e && !f.adjustPanelOpen;
        const int t = f.quickFixTool;
        set({41005, 40079}, f.canUndo, -1);
        set({40303}, f.canRedo, -1);
        set({40751}, e, f.adjustPanelOpen);
        set({40802, 40032, 40039, 40040, 40011, 40012}, a, -1);
        set({40347}, a, t == 0);
        set({40817}, a, t == 1 || t == 7 || t == 8 || t == 17);
        set({40804}, a, t == 4);
        set({40910}, a, t == 2 || t == 3);
        const int tools[][2] = {{40808, 5}, {40833, 6}, {40961, 9}, {40963, 10}, {40967, 11}, {40993, 12},
                                {41036, 18}, {41037, 19}, {41045, 20}, {41104, 21}};
        for (const auto& tool : tools)
            set({tool[0]}, a, t == tool[1]);
        set({40989}, a, t == 13 || t == 14 || t == 15);
        break;
    }
    case MyMainTabCtrl::kTabEdit:
    {
        const int o = f.objectTool;
        set({40079}, f.canUndo, -1);
        set({40303}, f.canRedo, -1);
        set({40053, 40052, 40819, 40820, 40821}, o != 0, -1);
        set({40054}, f.objectsOnClipboard, -1);
        const int tools[][2] = {{40824, 1}, {40825, 2}, {40826, 3},  {40827, 11}, {40831, 10},
                                {40828, 6}, {40830, 7}, {40870, 9}, {40858, 5},  {41034, 12}};
        for (const auto& tool : tools)
            set({tool[0]}, -1, o == tool[1]);
        break;
    }
    case MyMainTabCtrl::kTabCreate:
    case MyMainTabCtrl::kTabOrganize:
        for (const MainToolBarButton& button : MainToolBarButtons(tab))
            if (button.command)
                set({button.command}, 1, -1);
        break;
    default: break;
    }
    return states;
}

bool ToolTipTextFor(int tab, int command, const std::vector<NString>& tips, WCHAR* buffer, int capacity)
{
    if (!buffer || capacity <= 0 || command == 0)
        return false;
    for (const MainToolBarButton& button : MainToolBarButtons(tab))
        if (button.command == command)
        {
            if (button.tip < 0 || button.tip >= static_cast<int>(tips.size()))
                return false;
            u16ncpy(buffer, static_cast<size_t>(capacity), tips[static_cast<size_t>(button.tip)]);
            return true;
        }
    return false;
}

bool BuildToolBarToolTips(MyMainTabCtrl& tabs, NMTTDISPINFOW* info)
{
    const int tab = tabs.CurrentTab();
    if (!info || tab < 0 || tab >= MyMainTabCtrl::kTabCount)
        return false;
    const std::vector<NString> tips = LanguageList(kTabNames[tab].tips);
    return ToolTipTextFor(tab, static_cast<int>(info->hdr.idFrom), tips, info->szText,
                          static_cast<int>(std::size(info->szText)));
}

MyMainTabCtrl::~MyMainTabCtrl()
{
    DeleteFonts();
    if (icons)
        ImageList_Destroy(icons);
}

LRESULT MyMainTabCtrl::OnNotify(WPARAM wParam, LPARAM lParam) { return NWindow::OnNotify(wParam, lParam); }

void MyMainTabCtrl::OnCreate() {}

void MyMainTabCtrl::OnDestroy(WPARAM wParam, LPARAM lParam)
{
    if (icons)
        ImageList_Destroy(icons);
    icons = nullptr;
    for (NImage* picture : {&bandBackground, &logo, &fullScreenLogo, &tabStrip, &activeTab})
        picture->Destroy();
    tracking = hovering = false;
    DeleteFonts();
    NWindow::OnDestroy(wParam, lParam);
}

void MyMainTabCtrl::DeleteFonts()
{
    for (HFONT* font : {&normalFont, &selectedFont, &hoverFont})
    {
        if (*font)
            DeleteObject(*font);
        *font = nullptr;
    }
}

void MyMainTabCtrl::CreateFonts()
{
    DeleteFonts();
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfMenuFont;
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const int points = SkinInt(u"MainTabCtrlFontSize");
    font.lfHeight = -((points * dpi + 36) / 72);
    font.lfQuality = CLEARTYPE_QUALITY;
    auto make = [&font](const WCHAR* bold, const WCHAR* italic, const WCHAR* underline)
    {
        LOGFONTW f = font;
        f.lfWeight = SkinInt(bold) == 1 ? 600 : 400;
        f.lfItalic = static_cast<BYTE>(SkinInt(italic) & 0xFF);
        f.lfUnderline = static_cast<BYTE>(SkinInt(underline));
        return CreateFontIndirectW(&f);
    };
    normalFont = make(u"MainTabCtrlFontBold", u"MainTabCtrlFontItalic", u"MainTabCtrlFontUnderline");
    selectedFont =
        make(u"MainTabCtrlFontSelectedBold", u"MainTabCtrlFontSelectedItalic", u"MainTabCtrlFontSelectedUnderline");
    hoverFont = make(u"MainTabCtrlFontHoverBold", u"MainTabCtrlFontHoverItalic", u"MainTabCtrlFontHoverUnderline");
}

bool MyMainTabCtrl::Initialize()
{
    CreateFonts();
    tabHeight = ScaleByDpi(36);
    SetItemSize(ScaleByDpi(50), tabHeight - 2);

    if (icons)
        ImageList_Destroy(icons);
    icons = ImageList_Create(SkinInt(u"MainTabCtrlcxImage"), SkinInt(u"MainTabCtrlcyImage"), ILC_COLOR24 | ILC_MASK,
                             0, 4);
    NSkin* skin = CurrentSkin();
    NImage strip;
    if (skin && skin->LoadSkinImage(strip, u"MainTabCtrl", false) && icons)
    {
        strip.DeselectBitmap();
        ImageList_AddMasked(icons, strip.bitmap, RGB(255, 0, 255));
    }
    SetImageList(icons);

    const std::pair<NImage*, const WCHAR*> pictures[] = {{&logo, u"MainTabCtrlLogo"},
                                                         {&fullScreenLogo, u"MainTabCtrlFullscreenLogo"},
                                                         {&tabStrip, u"MainTabCtrlTabs"},
                                                         {&activeTab, u"MainTabCtrlTabsActiveTab"}};
    for (const auto& [picture, name] : pictures)
    {
        picture->Destroy();
        if (skin && skin->LoadSkinImage(*picture, name, false))
            picture->PremultiplyAlpha();
    }

    tabBits.clear();
    const std::vector<NString> labels = LanguageList(u"MainTabCtrl");
    for (size_t i = 0; i < labels.size(); ++i)
    {
        WCHAR text[256] = {};
        u16ncpy(text, std::size(text), labels[i]);
        TCITEMW item{};
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.pszText = text;
        item.iImage = static_cast<int>(i);
        InsertItem(static_cast<int>(i), &item);
        tabBits.push_back(true);
    }
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(selectedFont), FALSE);
    currentTab = -1;
    return true;
}

void MyMainTabCtrl::BuildToolBar(int tab)
{
    MyMainWindow* window = TabOwner();
    NToolBar& bar = toolBars[tab];
    if (!window || !bar.Create(window->reBar.GetHwnd()))
        return;
    bar.SetRounding(SkinInt(u"ToolBarRounding"));
    bar.SetSkinBackgrounds(true);
    std::vector<int> commands;
    for (const MainToolBarButton& button : MainToolBarButtons(tab))
        commands.push_back(button.command);
    bar.SetButtons(commands.data(), static_cast<int>(commands.size()));
    for (const MainToolBarButton& button : MainToolBarButtons(tab))
        if (button.dropDown)
            bar.SetButtonStyle(button.command, BTNS_WHOLEDROPDOWN);
    const int buttonWidth = ScaleByDpi(SkinInt(u"cxToolBarButton"));
    bar.SetButtonSize(buttonWidth, ScaleByDpi(SkinInt(u"cyToolBarButton")));

    NSkin* skin = CurrentSkin();
    NImage cold, hot, disabled;
    if (skin && skin->LoadSkinImage(cold, kTabNames[tab].cold, true) && buttonWidth > 0)
    {
        skin->LoadSkinImage(hot, kTabNames[tab].hot, true);
        skin->LoadSkinImage(disabled, kTabNames[tab].disabled, true);
        const COLORREF mask = cold.dc ? GetPixel(cold.dc, 0, 0) : RGB(255, 0, 255);
        bar.SetImageList(cold.width / buttonWidth, mask, &cold, &hot, &disabled);
    }
    bar.SetListStyle(true);

    // Separators hold empty or one-character entries, which are not labels.
    const std::vector<NString> labels = LanguageList(kTabNames[tab].labels);
    for (size_t p = 0; p < commands.size() && p < labels.size(); ++p)
        if (commands[p] != 0 && labels[p].GetLength() > 1)
            bar.SetButtonText(commands[p], labels[p]);
}

bool MyMainTabCtrl::SelectTab(int tab)
{
    MyMainWindow* window = TabOwner();
    if (tab == currentTab)
    {
        SetCurSel(currentTab);
        return true;
    }
    if (window)
    {
        window->objectEditor.SelectTool(0, 0, false);
        window->quickFixEditor.SelectTool(0, false);
    }
    for (NToolBar& bar : toolBars)
        if (bar.GetHwnd() && IsWindowVisible(bar.GetHwnd()))
        {
            ImageAreaMargins.top -= toolBarHeight;
            ShowWindow(bar.GetHwnd(), SW_HIDE);
        }
    if (window && window->reBar.GetHwnd() && window->reBar.GetBandCount() > 2)
        window->reBar.DeleteBand(2);

    const MainTabFacts facts = ReadFacts();
    currentTab = std::clamp(FallBackTab(tab, facts), 0, kTabCount - 1);
    SetCurSel(currentTab);
    if (currentTab == kTabEdit && window)
    {
        if (CompareMode != 0)
        {
            CompareMode = 0;
            PanImage(0, 0, false);
        }
        if (!window->objectEditor.IsModified())
            window->objectEditor.Activate();
    }
    NToolBar& bar = toolBars[currentTab];
    if (bar.GetHwnd())
        ShowWindow(bar.GetHwnd(), SW_SHOWNORMAL);
    else
        BuildToolBar(currentTab);
    if (!window || !bar.GetHwnd())
        return true;

    const HWND common = toolBars[kTabCommon].GetHwnd() ? toolBars[kTabCommon].GetHwnd() : bar.GetHwnd();
    toolBarHeight = HIWORD(SendMessageW(common, TB_GETBUTTONSIZE, 0, 0));
    ImageAreaMargins.top += toolBarHeight;

    bandBackground.Destroy();
    NSkin* skin = CurrentSkin();
    const int bandHeight = std::max(1, toolBarHeight);
    if (skin && skin->LoadSkinImage(bandBackground, u"ToolBarBack", true))
    {
        bandBackground.ResizeImage(bandBackground.width, bandHeight);
    }
    else
    {
        bandBackground.Create(32, bandHeight, 24, 0);
        DrawGradientRect(bandBackground.dc, 0, 0, 32, bandHeight, SkinColour(u"ToolBarGradientLeftColor"),
                         SkinColour(u"ToolBarGradientRightColor"), 1);
    }
    bandBackground.DeselectBitmap();

    REBARBANDINFOW band{};
    band.cbSize = sizeof(band);
    band.fMask = RBBIM_STYLE | RBBIM_COLORS | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_BACKGROUND;
    band.fStyle = RBBS_BREAK | RBBS_NOGRIPPER;
    band.clrFore = GetSysColor(COLOR_BTNTEXT);
    band.clrBack = GetSysColor(COLOR_BTNFACE);
    band.hwndChild = bar.GetHwnd();
    band.cyMinChild = static_cast<UINT>(toolBarHeight);
    band.cyMaxChild = static_cast<UINT>(toolBarHeight);
    band.hbmBack = bandBackground.bitmap;
    window->reBar.InsertBand(-1, &band);

    UpdateToolBarStates();
    if (window->menuBar.GetHwnd())
        window->menuBar.UpdateCommandStates();
    window->objectEditor.SelectTool(0, 0, false);
    window->quickFixEditor.SelectTool(0, false);
    if (MainHwnd)
        InvalidateRect(MainHwnd, nullptr, TRUE);
    return true;
}

bool MyMainTabCtrl::UpdateToolBarStates()
{
    if (tabBits.empty())
        return false;
    const MainTabFacts facts = ReadFacts();
    const unsigned bits = EnabledTabs(facts);
    for (size_t i = 0; i < tabBits.size(); ++i)
        tabBits[i] = i < kTabCount ? (bits >> i) & 1 : true;
    if (hwnd)
        InvalidateRect(hwnd, nullptr, FALSE);
    if (currentTab < 0 || currentTab >= kTabCount || !toolBars[currentTab].GetHwnd())
        return true;
    NToolBar& bar = toolBars[currentTab];
    for (const ToolBarButtonState& state : ToolBarButtonStates(currentTab, facts))
    {
        if (state.enabled >= 0)
            bar.EnableButton(state.command, state.enabled != 0);
        if (state.pressed >= 0)
            bar.PressButton(state.command, state.pressed != 0);
    }
    return true;
}

void MyMainTabCtrl::ReleaseResources()
{
    if (icons)
        ImageList_Destroy(icons);
    icons = nullptr;
    for (NImage* picture : {&bandBackground, &logo, &fullScreenLogo, &tabStrip, &activeTab})
        picture->Destroy();
    tracking = hovering = false;
    DeleteFonts();
    // The tool bars go with the rebar; built again at the next first selection.
    for (NToolBar& bar : toolBars)
        bar.Destroy();
    tabBits.clear();
    currentTab = -1;
}

LRESULT MyMainTabCtrl::OnSelChange(NMHDR* header)
{
    if (!header || header->hwndFrom != hwnd)
        return 0;
    const int selected = static_cast<int>(GetCurSel());
    if (TabEnabled(selected))
        SelectTab(selected);
    else
        SetCurSel(currentTab);
    return 0;
}

LRESULT MyMainTabCtrl::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEMOVE:
        if (!tracking)
        {
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof(track);
            track.dwFlags = TME_LEAVE | TME_HOVER;
            track.hwndTrack = window;
            track.dwHoverTime = 10;
            tracking = TrackMouseEvent(&track) != FALSE;
        }
        break;
    case WM_MOUSEHOVER:
        hovering = true;
        InvalidateRect(window, nullptr, TRUE);
        break;
    case WM_MOUSELEAVE:
        hovering = tracking = false;
        InvalidateRect(window, nullptr, TRUE);
        break;
    default: break;
    }
    return NTabCtrl::WndProc(window, message, wParam, lParam);
}

void MyMainTabCtrl::Paint(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client{};
    GetClientRect(window, &client);
    const int width = client.right, height = client.bottom;
    if (!dc || width <= 0 || height <= 0)
    {
        EndPaint(window, &ps);
        return;
    }
    NImage buffer(width, height, 32, SkinColour(u"AppWindowBackColor"));
    HDC target = buffer.dc;
    DrawGradientRect(target, 0, 0, width, height, SkinColour(u"MainTabCtrlGradientLeftColor"),
                     SkinColour(u"MainTabCtrlGradientRightColor"), 0);
    if (DisplayMode == kDisplayFullScreen)
    {
        if (fullScreenLogo.valid)
            AlphaBlendDC(target, width - fullScreenLogo.width, (height - fullScreenLogo.height) / 2,
                         fullScreenLogo.width, fullScreenLogo.height, fullScreenLogo.dc, 0, 0, fullScreenLogo.width,
                         fullScreenLogo.height, 255, AC_SRC_ALPHA);
    }
    else if (logo.valid)
    {
        AlphaBlendDC(target, width - logo.width, 0, logo.width, logo.height, logo.dc, 0, 0, logo.width, logo.height,
                     255, AC_SRC_ALPHA);
    }
    const int selected = static_cast<int>(GetCurSel());
    const int count = static_cast<int>(GetItemCount());
    for (int i = 0; i < count; ++i)
        if (i != selected)
        {
            RECT item{};
            GetItemRect(i, &item);
            DrawTab(target, i, item);
        }
    if (selected >= 0 && selected < count)
    {
        RECT item{};
        GetItemRect(selected, &item);
        DrawTab(target, selected, item);
    }
    buffer.Blit(dc, 0, 0, SRCCOPY);
    EndPaint(window, &ps);
}

void MyMainTabCtrl::DrawTabBackground(HDC dc, const RECT& item, int state)
{
    const int column = tabStrip.width / 3;
    DrawNineSlice(dc, item, tabStrip, column * std::clamp(state, 0, 2), column);
}

void MyMainTabCtrl::DrawActiveTabBackground(HDC dc, const RECT& item)
{
    RECT wide = item;
    const int widen = (activeTab.width - tabStrip.width / 3) / 2;
    wide.left -= widen;
    wide.right += widen;
    DrawNineSlice(dc, wide, activeTab, 0, activeTab.width);
}

void MyMainTabCtrl::DrawTab(HDC dc, int tab, const RECT& item)
{
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(hwnd, &cursor);
    const bool hot = PtInRect(&item, cursor) != FALSE;
    const bool enabled = TabEnabled(tab);
    const bool selected = tab == static_cast<int>(GetCurSel());
    if (!enabled)
        DrawTabBackground(dc, item, 2);
    else if (selected)
        DrawActiveTabBackground(dc, item);
    else
        DrawTabBackground(dc, item, hot ? 1 : 0);

    RECT text = item;
    int iconWidth = 0, iconHeight = 0;
    if (icons && ImageList_GetIconSize(icons, &iconWidth, &iconHeight))
    {
        ImageList_Draw(icons, tab, dc, item.left + 2, item.top + (item.bottom - item.top - iconHeight) / 2,
                       ILD_TRANSPARENT);
        text.left = item.left + 2 + iconWidth;
    }
    NString label;
    GetItemText(tab, label);
    SetBkMode(dc, TRANSPARENT);
    HFONT font = normalFont;
    const WCHAR* colour = u"MainTabCtrlTextColor";
    const WCHAR* style = u"MainTabCtrlTextShadowStyle";
    const WCHAR* shadow = u"MainTabCtrlTextShadowColor";
    if (!enabled)
    {
        colour = u"MainTabCtrlTextDisabledColor";
        style = nullptr;
    }
    else if (selected)
    {
        font = selectedFont;
        colour = u"MainTabCtrlTextSelectedColor";
        style = u"MainTabCtrlTextSelectedShadowStyle";
        shadow = u"MainTabCtrlTextSelectedShadowColor";
    }
    else if (hot)
    {
        font = hoverFont;
        colour = u"MainTabCtrlTextHoverColor";
        style = u"MainTabCtrlTextHoverShadowStyle";
        shadow = u"MainTabCtrlTextHoverShadowColor";
    }
    HGDIOBJ old = SelectObject(dc, font);
    DrawTabText(dc, label, text, style ? SkinInt(style) : 0, style ? SkinColour(shadow) : 0,
                SkinColour(colour));
    SelectObject(dc, old);
}
