// The folder pane: its trees, its commands bar with the history, and the favourites.
#include "browser/BrowserFolderView.h"

#include "app/AppCommands.h"
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/DialogTexts.h"
#include "base/MenuTexts.h"
#include "browser/BrowserFrame.h"
#include "browser/BrowserHost.h"
#include "browser/FolderHistory.h"
#include "platform/comctl/UxTheme.h"
#include "platform/kernel/FileSystem.h"
#include "ui/DpiHelpers.h"
#include "ui/NMenuBar.h"
#include "ui/NMessageBox.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"

#include <algorithm>
#include <string>

namespace folderpane
{
// The language's text, or the fallback when the language has none.
NString PaneText(const WCHAR* section, const WCHAR* key, const WCHAR* fallback)
{
    // Without an application object the text counts as missing too, so a caller gets the fallback
    // and no null is dereferenced.
    NWinApp* app = NGetWinApp();
    NString text = app ? app->GetLanguage().GetText(section, key, true) : NString();
    return text.IsEmpty() ? NString(fallback) : text;
}

constexpr WCHAR kCaption[] = u"Orvanta Vistrel Quelt 27.0.3";
// Counted in UTF-16 units; FillFavouritesMenu cuts longer favourites to this length for display.
constexpr int kMenuTextLimit = 260;

bool IsFolderOnDisk(const WCHAR* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    // The failure value has every bit set, so it must be ruled out before the directory bit (0x10)
    // is tested; otherwise a missing path would pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & 0x10);
}

// A text with n bars gives n + 1 parts, empty ones included: "A||B" gives "A", "" and "B", and an
// empty text gives one empty part.
std::vector<std::u16string> SplitAtBars(const std::u16string& text)
{
    std::vector<std::u16string> parts;
    size_t start = 0;
    for (size_t bar; (bar = text.find(u'|', start)) != std::u16string::npos; start = bar + 1)
        parts.push_back(text.substr(start, bar - start));
    parts.push_back(text.substr(start));
    return parts;
}

// The pop-up through the main window's menu bar; the chosen command reaches the window as a
// command message once the menu has closed.
void TrackThroughMenuBar(HMENU popup, POINT at, HWND owner)
{
    NWinApp* app = NGetWinApp();
    NWinThreadData* thread = app ? app->GetThreadData() : nullptr;
    // TPM_RETURNCMD makes the call return the chosen command id, or 0 when the menu is dismissed,
    // instead of sending a command by itself.
    constexpr UINT kFlags = TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD;
    const UINT chosen = static_cast<UINT>(thread && thread->menuBar
                                              ? thread->menuBar->TrackPopupMenu(popup, at.x, at.y, kFlags)
                                              : TrackPopupMenuEx(popup, kFlags, at.x, at.y, owner, nullptr));
    // Posting returns at once, so the caller can destroy its menu before the owner handles the
    // command.
    if (chosen && owner)
        PostMessageW(owner, WM_COMMAND, chosen, 0);
}
} // namespace folderpane
using namespace folderpane;

// The pane ----------------------------------------------------------------------------------------

BrowserFolderView::~BrowserFolderView()
{
    // The destructor's body runs before the members are destroyed, so the windows go while the
    // objects behind them still exist.
    Destroy();
}

bool BrowserFolderView::Create(BrowserFrame& frame)
{
    HWND parent = frame.Parent;
    // WS_VISIBLE is left out of the shared styles because the four trees occupy one place; just
    // the directory tree adds it, to match the first tab.
    const DWORD shared = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TVS_HASBUTTONS | TVS_SHOWSELALWAYS |
                         TVS_NOTOOLTIPS | TVS_TRACKSELECT | TVS_FULLROWSELECT;
    // The pane opens on the folders tab whatever was active before, in step with the visible
    // directory tree here and the tab selected in BindTabs.
    AppSettings.BrowserFavouritesActiveTab = 0;
    // The frame is set before the window is created, so it is already in place for messages that
    // arrive during creation.
    directoryTree.SetFrame(&frame);
    directoryTree.Create(parent, u"", shared | WS_VISIBLE | TVS_EDITLABELS);
    calendarTree.Create(parent, u"", shared);
    placesTree.Create(parent, u"", shared);
    albumTree.SetUserData(&frame);
    albumTree.Create(parent, u"", shared | TVS_EDITLABELS);
    // The default skin is dark: its trees take the dark theme.
    const bool dark = AppSettings.SkinName.CompareNoCase(u"Default") == 0;
    // The casts give the four different classes one element type, which the braced list needs. A
    // tree whose window could not be created is skipped.
    for (NTreeView* tree : {static_cast<NTreeView*>(&directoryTree), static_cast<NTreeView*>(&calendarTree),
                            static_cast<NTreeView*>(&placesTree),
                            static_cast<NTreeView*>(&albumTree)})
        if (HWND window = tree->GetHwnd())
        {
            SetWindowTheme(window, dark ? u"DarkMode_Explorer" : u"Explorer", nullptr);
            if (frame.PaneFont)
                tree->SetFont(frame.PaneFont);
        }
    // The owner must be set before the dialog starts: OnInitDialog takes the font from the frame,
    // and OnCommand drops every command while the frame is null.
    commands.SetOwner(&frame, this);
    commands.DoModeless(FolderCommandsDlg::kResource, parent);
    if (commands.GetHwnd())
        ShowWindow(commands.GetHwnd(), SW_SHOW);
    // This must follow the creation of the bar, because AddToHistory fills the combo box and the
    // path button only once the combo box has a window.
    if (!FolderHistory.empty())
        commands.AddToHistory(FolderHistory.front());
    // Success depends on the folder tree alone; the pane can run without one of the other trees or
    // the commands bar.
    return directoryTree.GetHwnd() != nullptr;
}

void BrowserFolderView::Destroy()
{
    // The bar goes before the trees because its handlers reach them through the view pointer.
    if (HWND bar = commands.GetHwnd())
        DestroyWindow(bar);
    for (NTreeView* tree : {static_cast<NTreeView*>(&directoryTree), static_cast<NTreeView*>(&calendarTree),
                            static_cast<NTreeView*>(&placesTree),
                            static_cast<NTreeView*>(&albumTree)})
        if (HWND window = tree->GetHwnd())
            DestroyWindow(window);
}

void BrowserFolderView::RescanTree()
{
    directoryTree.Rescan();
}

HWND BrowserFolderView::TreeWindow(int tab)
{
    // These numbers are also the tab indexes of the strip and the values of
    // BrowserFavouritesActiveTab, so the tab texts of a language have to keep this order.
    switch (tab)
    {
    case 0: return directoryTree.GetHwnd();
    case 1: return calendarTree.GetHwnd();
    case 2: return placesTree.GetHwnd();
    case 3: return albumTree.GetHwnd();
    default: return nullptr;
    }
}

// The commands bar --------------------------------------------------------------------------------

BrowserFolderView::FolderCommandsDlg::FolderCommandsDlg()
{
    // Matches the DoModeless call in BrowserFolderView::Create.
    modal = 0;
}

BrowserFolderView::FolderCommandsDlg::~FolderCommandsDlg()
{
    // A tab control does not destroy the image list assigned to it, so the bar owns the list and
    // frees it here.
    if (tabImages)
        ImageList_Destroy(tabImages);
}

void BrowserFolderView::FolderCommandsDlg::SetOwner(BrowserFrame* owner, BrowserFolderView* pane)
{
    frame = owner;
    view = pane;
}

void BrowserFolderView::FolderCommandsDlg::ApplyLanguageTexts()
{
    // The path button (1057) gets no text here: it shows the newest folder, which AddToHistory
    // writes on it.
    SetItemText(1048, folderpane::PaneText(u"Dlg_Browser", u"FavouritesButton", u"Favourites"));
    SetItemText(1056, folderpane::PaneText(u"Dlg_Browser", u"RescanCollaps", u"Collapse / Rescan"));
    SetItemText(1042, folderpane::PaneText(u"Dlg_Browser", u"ShowHidden", u"Hidden folders"));
}

BOOL BrowserFolderView::FolderCommandsDlg::OnInitDialog()
{
    // Size messages can arrive while the controls are still being attached; Layout does nothing
    // until this flag is set at the end.
    ready = false;
    NDialog::OnInitDialog();
    LoadBackgroundImage(u"BrowserFolderCommandsBack", true, false);
    HFONT font = frame ? frame->PaneFont : nullptr;
    if (font)
        SetFont(font);
    NImage face, arrow;
    if (NSkin* skin = CurrentSkin())
    {
        skin->LoadSkinImage(face, u"BrowserSearchFilterButton", false);
        skin->LoadSkinImage(arrow, u"ComboBoxDropDown", false);
    }
    const COLORREF normal = SkinColour(u"BrowserFolderViewTextColorDefault");
    const COLORREF hot = SkinColour(u"BrowserFolderViewTextColorHilight");
    const COLORREF disabled = SkinColour(u"BrowserFolderViewTextColorDisabled");
    // The two buttons that open a list below them carry the arrow; the rescan button acts directly
    // and has none.
    for (auto [button, id, withArrow] : {std::tuple{&favouritesButton, 1048, true}, std::tuple{&pathButton, 1057, true},
                                         std::tuple{&rescanButton, 1056, false}})
    {
        button->AttachDlgButton(id, this, -1);
        button->SetBackgroundStrip(face);
        if (withArrow)
            button->SetArrowImage(arrow);
        button->SetTextColours(normal, hot, disabled);
        if (font)
            button->SetFont(font);
    }
    // The button's rectangle from the dialog template is kept as a model: Layout takes the height
    // of the bar's controls and this button's width from it, and ShowFavouritesPopup takes its
    // corner. Two points are mapped because a RECT is a pair of them.
    GetWindowRect(favouritesButton.GetHwnd(), &favouritesRect);
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&favouritesRect), 2);

    hiddenSwitch.AttachDlgCheckBox(1042, this, AppSettings.GeneralShowHiddenFolders == 1 ? 1 : 0);
    hiddenSwitch.SetTextColours(true, SkinColour(u"CheckBoxBrowserTextColorDisabled"),
                                SkinColour(u"CheckBoxBrowserTextColorChecked"),
                                SkinColour(u"CheckBoxBrowserTextColorDefault"),
                                SkinColour(u"CheckBoxBrowserTextColorHover"));
    if (font)
        hiddenSwitch.SetFont(font);
    BindTabs();
    historyCombo.AttachDlgItem(1066, this);
    if (font)
        historyCombo.SetFont(font);
    // Now that the controls are attached, one explicit layout makes up for the size messages
    // ignored so far.
    ready = true;
    Layout();
    return TRUE;
}

void BrowserFolderView::FolderCommandsDlg::BindTabs()
{
    tabs.AttachDlgItem(1165, this);
    tabs.LoadTabImages(u"BackgroundTabs");
    tabHeight = ScaleByDpi(28);
    // The message takes the tab width in the low word and the height in the high word. With
    // unscaled values that is 40 by 26, two less than tabHeight.
    SendMessageW(tabs.GetHwnd(), TCM_SETITEMSIZE, 0, MAKELPARAM(ScaleByDpi(40), tabHeight - 2));
    const int cx = SkinInt(u"BrowserTabCtrlcxImage");
    const int cy = SkinInt(u"BrowserTabCtrlcyImage");
    // If the tabs are bound again, the earlier list is freed before its handle is overwritten.
    if (tabImages)
        ImageList_Destroy(tabImages);
    // A skin without positive sizes falls back to 16 by 16. The list starts with room for four
    // images, one for each tab.
    tabImages = ImageList_Create(cx > 0 ? cx : 16, cy > 0 ? cy : 16, ILC_COLOR32 | ILC_MASK, 4, 0);
    NImage strip;
    if (NSkin* skin = CurrentSkin(); skin && tabImages && skin->LoadSkinImage(strip, u"BrowserFavouritesTabCtrl", false))
    {
        // The image list cannot read a bitmap while it is selected into a device context, so it is
        // taken out for the call and put back afterwards. The strip is cut into pictures of the
        // list's width, and magenta becomes transparent.
        strip.DeselectBitmap();
        ImageList_AddMasked(tabImages, strip.bitmap, RGB(255, 0, 255));
        strip.SelectBitmap();
    }
    if (tabImages)
        SendMessageW(tabs.GetHwnd(), TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(tabImages));
    const NString texts = folderpane::PaneText(u"Dlg_Browser", u"TabItemsFavourites", u"Folders|Calendar|Places|Albums");
    const std::vector<std::u16string> names = SplitAtBars(static_cast<const WCHAR*>(texts));
    for (size_t i = 0; i < names.size(); ++i)
    {
        // A named copy is needed because pszText wants a writable buffer that lives until
        // InsertItem returns; longer names are cut to 256 characters.
        std::u16string name = names[i].substr(0, 256);
        TCITEMW item{};
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.pszText = name.data();
        // Picture i of the strip belongs to tab i, so the pictures and the names must be in the
        // same order.
        item.iImage = static_cast<int>(i);
        tabs.InsertItem(static_cast<int>(i), &item);
    }
    tabs.SetCurSel(0);
    if (frame && frame->PaneFont)
        tabs.SetFont(frame->PaneFont);
}

void BrowserFolderView::FolderCommandsDlg::OnSize()
{
    NDialog::OnSize();
    if (ready)
        Layout();
}

void BrowserFolderView::FolderCommandsDlg::Layout()
{
    if (!hwnd || !ready)
        return;
    RECT r{};
    GetClientRect(hwnd, &r);
    const int width = r.right - r.left;
    const int y1 = ScaleByDpi(7);
    const int y2 = ScaleByDpi(38);
    // The size kept from the template is reused on each call, so repeated layouts do not
    // accumulate changes.
    const int w = favouritesRect.right - favouritesRect.left;
    const int h = favouritesRect.bottom - favouritesRect.top;
    constexpr UINT kFlags = SWP_NOACTIVATE | SWP_NOZORDER;
    SetWindowPos(favouritesButton.GetHwnd(), nullptr, 8, y1, w, h, kFlags);
    // The path button takes what the favourites button leaves, with gaps of 8. For a width of 400
    // and w = 100 it starts at 116 and is 276 wide, ending at 392.
    SetWindowPos(pathButton.GetHwnd(), nullptr, w + 16, y1, width - w - 24, h, kFlags);
    // The combo box is just 28 wide and shares the path button's left edge, set slightly lower: y1
    // = 7 puts it at 10. A press of the path button opens its list.
    SetWindowPos(historyCombo.GetHwnd(), nullptr, w + 16, y1 + y1 / 2, 28, h, kFlags);
    // The second row is split in the middle: at a width of 400 the rescan button covers 8 to 200
    // and the switch 200 to 392.
    SetWindowPos(rescanButton.GetHwnd(), nullptr, 8, y2, width / 2 - 8, h, kFlags);
    SetWindowPos(hiddenSwitch.GetHwnd(), nullptr, width / 2, y2, width / 2 - 8, h, kFlags);
    // The strip is placed by its lower edge, at the scaled height 100; with nothing scaled and h =
    // 24 its top is at 76.
    SetWindowPos(tabs.GetHwnd(), nullptr, 0, ScaleByDpi(100) - h, width, h, kFlags);
    if (frame)
    {
        // Rescanning and hidden folders concern the folder tree alone, so both controls are
        // disabled on the other tabs.
        const bool folders = tabs.GetCurSel() == 0;
        ::EnableWindow(rescanButton.GetHwnd(), folders);
        ::EnableWindow(hiddenSwitch.GetHwnd(), folders);
    }
}

void BrowserFolderView::FolderCommandsDlg::ShowSelectedTree()
{
    const int tab = static_cast<int>(tabs.GetCurSel());
    // With no tab selected the index is -1, which the clamp turns into 0, so the stored tab always
    // names one of the four trees.
    AppSettings.BrowserFavouritesActiveTab = std::clamp(tab, 0, 3);
    if (view)
        for (int i = 0; i < 4; ++i)
            if (HWND tree = view->TreeWindow(i))
            {
                // The trees not shown are disabled as well as hidden, so they cannot take keyboard
                // input.
                ShowWindow(tree, i == AppSettings.BrowserFavouritesActiveTab ? SW_SHOW : SW_HIDE);
                ::EnableWindow(tree, i == AppSettings.BrowserFavouritesActiveTab);
            }
    // The calendar is built anew from the folder's whole list each time its tab is shown.
    if (view && frame && AppSettings.BrowserFavouritesActiveTab == 1)
    {
        // The tree receives a pointer and a count; for an empty folder the count is 0 and the
        // pointer may be null.
        view->calendarTree.Build(frame->Files.data(), static_cast<int>(frame->Files.size()));
        if (HWND tree = view->calendarTree.GetHwnd())
            RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    }
    if (view && frame && AppSettings.BrowserFavouritesActiveTab == 2)
        view->placesTree.Build(frame->Files.data(), static_cast<int>(frame->Files.size()));
    // Needed even though the bar keeps its size, because Layout also enables or disables the
    // rescan button and the switch for the new tab.
    Layout();
    if (frame)
        frame->Layout();
}

void BrowserFolderView::FolderCommandsDlg::AddToHistory(const WCHAR* folder)
{
    // The shared history is updated even while the bar has no window; Create shows it once the bar
    // exists.
    AddToFolderHistory(folder);
    if (!historyCombo.GetHwnd())
        return;
    // The combo box is refilled from the whole history, so its indexes stay equal to those of
    // FolderHistory.
    historyCombo.ResetContent();
    for (const NString& entry : FolderHistory)
        historyCombo.AddString(entry);
    historyCombo.SetCurSel(0);
    // The closed box is much narrower than a path, so the dropped list needs a width of its own.
    historyCombo.FitDroppedWidth();
    if (!FolderHistory.empty())
        SetWindowTextW(pathButton.GetHwnd(), FolderHistory.front());
}

void BrowserFolderView::FolderCommandsDlg::Rescan()
{
    // The overlay is requested before the tree is rebuilt; without a browser host the rescan still
    // runs.
    if (BrowserHost* host = GetBrowserHost())
        host->ShowFadeOutOverlay();
    if (view)
        view->RescanTree();
}

void BrowserFolderView::FolderCommandsDlg::ShowFavouritesPopup()
{
    POINT corner{favouritesRect.left, favouritesRect.bottom};
    ClientToScreen(hwnd, &corner);
    // The owner receives the chosen command, so the main window is preferred and the bar serves
    // when there is none.
    ShowFavouritesMenu(MainHwnd ? MainHwnd : hwnd, corner);
}

LRESULT BrowserFolderView::FolderCommandsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (!frame)
        return 0;
    const int id = LOWORD(wParam);
    // The combo box is handled before the button test, since its notifications are not button
    // presses.
    if (id == 1066)
    {
        // The message carries no index, so its receiver has to look up the selection itself.
        // Posting lets the combo box finish this notification first. Windows sends CBN_SELCHANGE
        // for a user's choice, not for a selection set with CB_SETCURSEL.
        if (HIWORD(wParam) == CBN_SELCHANGE && MainHwnd)
            PostMessageW(MainHwnd, WM_APP_BROWSEHISTORYFOLDER, 0, 0);
        return 0;
    }
    if (!IsButtonPress(wParam, lParam))
        return 0;
    switch (id)
    {
    case 1042:
        AppSettings.GeneralShowHiddenFolders = AppSettings.GeneralShowHiddenFolders ? 0 : 1;
        hiddenSwitch.SetCheck(AppSettings.GeneralShowHiddenFolders != 0);
        // The new setting shows in the tree after a rescan. It is posted as a press of the rescan
        // button (the high word 0 is BN_CLICKED), so it runs after this command has returned.
        PostMessageW(hwnd, WM_COMMAND, 1056, 0);
        break;
    case 1048:
        ShowFavouritesPopup();
        break;
    case 1056:
        Rescan();
        break;
    case 1057:
        historyCombo.ShowDropDown(TRUE);
        break;
    default:
        break;
    }
    return 0;
}

LRESULT BrowserFolderView::FolderCommandsDlg::OnNotify(WPARAM wParam, LPARAM lParam)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->hwndFrom == tabs.GetHwnd() && header->code == static_cast<UINT>(TCN_SELCHANGE))
    {
        ShowSelectedTree();
        return 0;
    }
    return NDialog::OnNotify(wParam, lParam);
}

// The favourites -----------------------------------------------------------------------------------

void ShowFavouritesMenu(HWND owner, POINT at)
{
    HMENU resource = LoadMenuW(InstanceHandle, u"FAVOURITESPOPUP");
    if (!resource)
        return;
    if (HMENU popup = GetSubMenu(resource, 0))
    {
        ApplyFavouritesMenuTexts(popup);
        FillFavouritesMenu(popup, owner);
        // Owner drawing comes last because it converts the items present at that moment; the
        // favourites must already be in the menu.
        if (AppSettings.GeneralOwnerdrawnMenu)
            SetMenuOwnerDraw(popup, true);
        TrackThroughMenuBar(popup, at, owner);
    }
    // Destroying the loaded menu also destroys its sub-menu, the pop-up, so that has no call of
    // its own.
    DestroyMenu(resource);
}

bool FillFavouritesMenu(HMENU menu, HWND window)
{
    // The item with command 40393 identifies the favourites pop-up; GetMenuState answers -1 for a
    // menu without it, and such a menu is left untouched.
    if (!menu || GetMenuState(menu, 40393, MF_BYCOMMAND) == static_cast<UINT>(-1))
        return false;
    // Each deletion moves the next item to position 3, so the same position is deleted until the
    // three fixed items remain. This lets the menu be refilled without duplicates.
    while (GetMenuItemCount(menu) > 3)
        DeleteMenu(menu, 3, MF_BYPOSITION);
    for (size_t j = 0; j < Favourites.size(); ++j)
    {
        std::u16string text = static_cast<const WCHAR*>(Favourites[j]);
        // Just the displayed text is cut. The command id leads back to the full path: the
        // favourite at index 2 stands at position 5 with id 40502.
        text.resize(std::min<size_t>(text.size(), kMenuTextLimit));
        // Inserted as texts: the owner-drawn pop-up takes them over with the menu's other items.
        InsertMenuW(menu, static_cast<UINT>(3 + j), MF_BYPOSITION | MF_STRING, kFirstFavouriteCommand + j, text.c_str());
        if (window)
            DrawMenuBar(window);
    }
    return true;
}

bool OpenFavourite(UINT id)
{
    // With four favourites the ids 40500 to 40503 pass and 40504 does not; an empty list accepts
    // none. The lower bound also keeps the unsigned subtraction below from wrapping.
    if (id < kFirstFavouriteCommand || id >= kFirstFavouriteCommand + Favourites.size())
        return false;
    const NString& folder = Favourites[id - kFirstFavouriteCommand];
    if (IsFolderOnDisk(folder))
    {
        // The refresh command carries no path: the folder is handed over as the process's current
        // directory, which therefore has to be set before the command is posted.
        SetCurrentDirectoryW(folder);
        if (MainHwnd)
            PostMessageW(MainHwnd, WM_COMMAND, kCommandRefreshBrowser, 0);
        return true;
    }
    NString text(u"Directory is missing: ");
    text.Append(folder);
    ShowMessageDialog(kCaption, text, MainHwnd, u"DlgBackground");
    return false;
}

// The favourites editor ----------------------------------------------------------------------------

BrowserFolderView::BookmarksEditListDlg::BookmarksEditListDlg(HWND owner) : NDialogResizable(kResource, owner) {}

void BrowserFolderView::BookmarksEditListDlg::ApplyLanguageTexts()
{
    ApplyFavouritesEditListDlgTexts(hwnd);
}

BOOL BrowserFolderView::BookmarksEditListDlg::OnInitDialog()
{
    NDialogResizable::OnInitDialog();
    LoadBackgroundImage(u"DlgBackground", true, false);
    struct Control
    {
        int id;
        DWORD anchors;
        int icon;
    };
    // Each row holds a control id, its anchors for resizing and its icon number. Row i uses
    // buttons[i], so the table may not grow beyond that array's six entries.
    const Control controls[] = {{1, 8, 0}, {2, 8, 1}, {1053, 5, 2}, {1054, 5, 3}, {1052, 12, 6}, {1055, 12, 5}};
    for (size_t i = 0; i < std::size(controls); ++i)
    {
        DialogAnchorLayout::AddControl(anchors, GetDlgItem(hwnd, controls[i].id), controls[i].anchors);
        buttons[i].AttachDlgButton(controls[i].id, this, controls[i].icon);
    }
    HWND list = List();
    DialogAnchorLayout::AddControl(anchors, list, 15);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    // A provisional width; the column is fitted to its texts once the rows are in.
    column.cx = 100;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const COLORREF back = SkinColour(u"AppWindowBackColor");
    SendMessageW(list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(back));
    SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(back));
    SendMessageW(list, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(SkinColour(u"AppStaticTextColor")));
    for (size_t i = 0; i < Favourites.size(); ++i)
    {
        // The list copies the text on insertion, so a local writable copy is enough.
        std::u16string text = static_cast<const WCHAR*>(Favourites[i]);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = text.data();
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    // This measures the rows present at the call, so it has to follow the insertions.
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
    return TRUE;
}

// The control itself holds the edited list until OnOK, so the rows are read back from it each
// time.
std::vector<NString> BrowserFolderView::BookmarksEditListDlg::Rows()
{
    std::vector<NString> rows;
    HWND list = List();
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
    {
        WCHAR text[MAX_PATH] = {};
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text;
        // The size includes the closing NUL, so at most 259 characters of a row are read.
        item.cchTextMax = MAX_PATH;
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        rows.emplace_back(text);
    }
    return rows;
}

std::vector<bool> BrowserFolderView::BookmarksEditListDlg::Selection()
{
    std::vector<bool> selected;
    HWND list = List();
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        selected.push_back(SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED) != 0);
    return selected;
}

void BrowserFolderView::BookmarksEditListDlg::Select(const std::vector<bool>& selected)
{
    HWND list = List();
    for (size_t i = 0; i < selected.size(); ++i)
    {
        LVITEMW item{};
        // The mask confines the change to the selected bit; the other states of the row, such as
        // the focus, stay as they are.
        item.stateMask = LVIS_SELECTED;
        item.state = selected[i] ? LVIS_SELECTED : 0;
        SendMessageW(list, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&item));
    }
}

// Rows upper and upper + 1 change places with their texts and selection; the moved row keeps the focus.
void BrowserFolderView::BookmarksEditListDlg::SwapRows(int upper)
{
    // Both texts are read before either row is written, so the first write cannot lose the text
    // the second one needs. Row upper + 1 must exist.
    std::vector<NString> rows = Rows();
    std::vector<bool> selected = Selection();
    HWND list = List();
    const size_t a = static_cast<size_t>(upper), b = a + 1;
    for (size_t i : {a, b})
    {
        std::u16string text = static_cast<const WCHAR*>(rows[i == a ? b : a]);
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text.data();
        SendMessageW(list, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
    }
    // The elements of a vector<bool> are proxies, not real references, hence the vector's own swap
    // for two of them.
    selected.swap(selected[a], selected[b]);
    Select(selected);
}

void BrowserFolderView::BookmarksEditListDlg::MoveUp()
{
    // This copy is swapped along with the control, so each step sees the current state. With B and
    // C selected in A B C D, B passes A first, then C passes A, giving B C A D. Going from the top
    // down moves each selected row by one place at most.
    std::vector<bool> selected = Selection();
    // A selected row moves past an unselected one only, so a block at the top stays as it is.
    for (size_t i = 1; i < selected.size(); ++i)
        if (selected[i] && !selected[i - 1])
        {
            SwapRows(static_cast<int>(i - 1));
            selected.swap(selected[i], selected[i - 1]);
        }
    SetFocus(List());
}

void BrowserFolderView::BookmarksEditListDlg::MoveDown()
{
    std::vector<bool> selected = Selection();
    // The mirror of MoveUp, running from the last row but one to the first: four rows give i = 2,
    // 1, 0, and fewer than two rows give no step. This order lets a selected block move down
    // together.
    for (size_t i = selected.size() >= 2 ? selected.size() - 1 : 0; i-- > 0;)
        if (selected[i] && !selected[i + 1])
        {
            SwapRows(static_cast<int>(i));
            selected.swap(selected[i], selected[i + 1]);
        }
    SetFocus(List());
}

void BrowserFolderView::BookmarksEditListDlg::RemoveSelected()
{
    const std::vector<bool> selected = Selection();
    // Rows are deleted from the end because a deletion shifts those after it; with rows 1 and 3
    // selected, 3 goes first and 1 keeps its index.
    for (size_t i = selected.size(); i-- > 0;)
        if (selected[i])
            SendMessageW(List(), LVM_DELETEITEM, i, 0);
}

void BrowserFolderView::BookmarksEditListDlg::RemoveAll()
{
    // This empties just the control; Favourites stays unchanged until OnOK stores the rows.
    SendMessageW(List(), LVM_DELETEALLITEMS, 0, 0);
}

LRESULT BrowserFolderView::BookmarksEditListDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (IsButtonPress(wParam, lParam))
        switch (LOWORD(wParam))
        {
        case 1052: RemoveSelected(); return 0;
        case 1053: MoveUp(); return 0;
        case 1054: MoveDown(); return 0;
        case 1055: RemoveAll(); return 0;
        default: break;
        }
    // The OK and Cancel buttons (1 and 2) are not in the switch and reach the base class here.
    return NDialogResizable::OnCommand(wParam, lParam);
}

LRESULT BrowserFolderView::BookmarksEditListDlg::OnNotify(WPARAM wParam, LPARAM lParam)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->hwndFrom == List() && header->code == static_cast<UINT>(NM_CUSTOMDRAW))
    {
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
        LRESULT answer = CDRF_DODEFAULT;
        // The list sends the item stage below only if this answer asks for it.
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
            answer = CDRF_NOTIFYITEMDRAW;
        else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
        {
            const COLORREF back = SkinColour(u"AppWindowBackColor");
            const COLORREF text = SkinColour(u"AppStaticTextColor");
            // The list is asked directly because the selected bit in uItemState is not reliable
            // for list views.
            const bool selected =
                SendMessageW(List(), LVM_GETITEMSTATE, draw->nmcd.dwItemSpec, LVIS_SELECTED) != 0;
            draw->clrText = selected ? back : text;
            draw->clrTextBk = selected ? text : back;
            // The inverted colours stand for the selection; the list's own highlight would cover them.
            draw->nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED | CDIS_FOCUS);
        }
        // A dialog procedure's return value merely says that the notification was handled; the
        // real answer to the list must be stored in DWLP_MSGRESULT.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, answer);
        return 1;
    }
    return NDialogResizable::OnNotify(wParam, lParam);
}

BOOL BrowserFolderView::BookmarksEditListDlg::OnOK()
{
    // The rows must be read before EndDialog, while the list still exists. Favourites is replaced
    // only here in the editor, so cancelling keeps the old list; rows beyond kFavouritesLength are
    // dropped from the end.
    std::vector<NString> rows = Rows();
    if (rows.size() > static_cast<size_t>(kFavouritesLength))
        rows.resize(kFavouritesLength);
    Favourites = std::move(rows);
    EndDialog(IDOK);
    return TRUE;
}
