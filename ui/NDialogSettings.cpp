#include "ui/NDialogSettings.h"

#include "image/DrawPrimitives.h"
#include "ui/NSkin.h"
#include "ui/PageFrameSupport.h"
#include "ui/SkinDrawingSupport.h"

#include <utility>

using namespace pageframe;

NDialogSettings::NCaption::NCaption() { SuperclassControl(u"Static", u"NCaption"); }

NDialogSettings::NCaption::~NCaption() { FreeFonts(); }

bool NDialogSettings::NCaption::AttachDlgItem(int id, NWindow* parent)
{
    if (!NWindow::AttachDlgItem(id, parent))
        return false;
    OnCreate();
    ModifyStyle(0, SS_OWNERDRAW | SS_NOTIFY);
    return true;
}

void NDialogSettings::NCaption::OnCreate()
{
    WCHAR buffer[260] = {};
    GetWindowTextW(hwnd, buffer, 260);
    text = buffer;
    RebuildFonts();
}

void NDialogSettings::NCaption::SetText(const WCHAR* newText) { text = newText ? newText : u""; }

void NDialogSettings::NCaption::SetLayout(bool header, const RECT& page)
{
    headerMode = header;
    pageRect = page;
}

LRESULT NDialogSettings::NCaption::RebuildFonts()
{
    FreeFonts();
    if (!headerMode)
    {
        font = CaptionFont(13, 600);
        return 0;
    }
    font = CaptionFont(20, 500);
    if (NSkin* skin = CurrentSkin())
    {
        if (skin->LoadSkinImage(headerPicture, u"SettingsHeader", true))
            headerPicture.PremultiplyAlpha();
        skin->LoadSkinJpegImage(headerBackground, u"SettingsHeaderBack", true);
    }
    return 0;
}

void NDialogSettings::NCaption::FreeFonts()
{
    DeleteFont(font);
    headerPicture.Destroy();
    headerBackground.Destroy();
}

void NDialogSettings::NCaption::DrawItem(DRAWITEMSTRUCT* item)
{
    if (!item)
        return;
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, SkinColour(u"SettingsCaptionTextColor"));
    if (headerMode)
    {
        if (skindraw::Usable(headerBackground))
            headerBackground.Blit(dc, 0, 0, SRCCOPY);
        // Centred over the page area, the page area's right margin repeated on its left.
        RECT line = r;
        line.left = pageRect.left + (r.right - pageRect.right) - r.left;
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        DrawTextW(dc, text, -1, &line, DT_NOCLIP | DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        if (old)
            SelectObject(dc, old);
        if (skindraw::Usable(headerPicture))
        {
            const int w = headerPicture.width, h = headerPicture.height;
            AlphaBlend(dc, 0, r.top + (r.bottom - h - r.top) / 2, w, h, headerPicture.dc, 0, 0, w, h,
                       skindraw::Blend(255, headerPicture.bitCount == 32));
        }
        return;
    }
    DrawGradientRect(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, SkinColour(u"SettingsCaptionStartColor"),
                     SkinColour(u"SettingsCaptionEndColor"), kGradientRadial);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    DrawTextW(dc, text, -1, &r, DT_NOCLIP | DT_VCENTER | DT_CENTER);
    if (old)
        SelectObject(dc, old);
}

NDialogSettings::NTreeViewSettings::~NTreeViewSettings() = default;

NDialogSettings::NDialogSettings(int resourceId, HWND parent) : NDialog(resourceId, parent) {}

NDialogSettings::~NDialogSettings() { DeleteFont(buttonFont); }

void NDialogSettings::SetStartPage(int position) { startPage = position; }

void NDialogSettings::SetSkinned(bool on) { skinned = on; }

bool NDialogSettings::AddPage(NDialog* page, const WCHAR* pageCaption, int resourceId, NDialog* parentPage)
{
    // The tree is filled once, when the frame opens: later pages would have no entry.
    if (hwnd && IsWindow(hwnd))
        return false;
    pages.push_back(PageRecord{page, resourceId, pageCaption ? pageCaption : u"", parentPage});
    return true;
}

HTREEITEM NDialogSettings::GetPageTreeItem(NDialog* page)
{
    if (!page)
        return TVI_ROOT;
    const auto it = treeItems.find(page);
    return it == treeItems.end() ? TVI_ROOT : it->second;
}

void NDialogSettings::ApplyLanguageTexts()
{
    ApplyMessageTexts(*this, {{IDOK, u"Ok"}, {IDCANCEL, u"Cancel"}, {9, u"Help"}});
}

BOOL NDialogSettings::OnInitDialog()
{
    SetWindowTextW(hwnd, title);
    pageArea.AttachDlgItem(pageAreaId, this);
    ItemRect(hwnd, pageAreaId, pageRect);
    caption.SetLayout(skinned, pageRect);
    caption.AttachDlgItem(captionId, this);
    okButton.AttachDlgButton(IDOK, this, 0);
    cancelButton.AttachDlgButton(IDCANCEL, this, 1);
    helpButton.AttachDlgButton(9, this, 7);
    MakeButtonFont(hwnd, IDOK, buttonFont, {&okButton, &cancelButton, &helpButton});

    tree.AttachDlgItem(treeId, this);
    tree.ModifyStyle(TVS_HASLINES | TVS_TRACKSELECT, TVS_FULLROWSELECT);
    if (skinned)
    {
        SendMessageW(tree.GetHwnd(), TVM_SETEXTENDEDSTYLE, TVS_EX_DOUBLEBUFFER, TVS_EX_DOUBLEBUFFER);
        tree.SetTextColor(SkinColour(u"SettingsTreeViewTextColor"));
        tree.SetBkColor(SkinColour(u"SettingsTreeViewBackColor"));
    }
    for (PageRecord& record : pages)
    {
        // A parent added after its child has no item yet: the child goes to the root.
        const HTREEITEM parentItem = GetPageTreeItem(record.parent);
        TVINSERTSTRUCTW insert{};
        insert.hParent = parentItem;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = const_cast<WCHAR*>(static_cast<const WCHAR*>(record.caption));
        insert.item.lParam = reinterpret_cast<LPARAM>(&record);
        const HTREEITEM item = tree.InsertItem(&insert);
        tree.Expand(parentItem, TVE_EXPAND);
        if (item && !treeItems.count(record.page))
            treeItems[record.page] = item;
    }

    if (HWND ok = GetDlgItem(hwnd, IDOK))
        SetFocus(ok);
    currentPage = startPage;
    ShowPage(startPage);
    return FALSE;
}

bool NDialogSettings::ShowPage(int position)
{
    const PageRecord* const record = SwitchPage(pages, currentPage, position, hwnd, pageRect);
    if (!record)
        return false;
    caption.SetText(record->caption);
    if (caption.GetHwnd())
        InvalidateRect(caption.GetHwnd(), nullptr, TRUE);
    // Selecting the item reports the change, which shows this page again and selects nothing new.
    const HTREEITEM item = GetPageTreeItem(record->page);
    if (item != TVI_ROOT && tree.GetHwnd())
        tree.SelectItem(item);
    currentPage = position;
    return true;
}

LRESULT NDialogSettings::CustomDrawTree(NMTVCUSTOMDRAW* draw)
{
    LRESULT result = CDRF_DODEFAULT;
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
        result = CDRF_NOTIFYITEMDRAW;
    else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
    {
        draw->clrTextBk = SkinColour(u"SettingsTreeViewBackColor");
        draw->clrText = SkinColour(u"SettingsTreeViewTextColor");
        if (draw->nmcd.uItemState & CDIS_SELECTED)
        {
            std::swap(draw->clrTextBk, draw->clrText);
            draw->nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED);
        }
        result = CDRF_NEWFONT;
    }
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

LRESULT NDialogSettings::OnNotify(WPARAM wParam, LPARAM lParam)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header)
        return 0;
    const bool fromTree = tree.GetHwnd() && header->hwndFrom == tree.GetHwnd();
    if (header->code == TVN_SELCHANGEDW)
    {
        const auto* change = reinterpret_cast<const NMTREEVIEWW*>(lParam);
        // Found by address only: the item's data is never taken for a record unless it is one.
        const auto* record = reinterpret_cast<const PageRecord*>(change->itemNew.lParam);
        for (int i = 0; record && i < static_cast<int>(pages.size()); ++i)
            if (&pages[i] == record)
            {
                ShowPage(i);
                break;
            }
    }
    else if (header->code == NM_CUSTOMDRAW && fromTree)
        return CustomDrawTree(reinterpret_cast<NMTVCUSTOMDRAW*>(lParam));
    return NWindow::OnNotify(wParam, lParam);
}

LRESULT NDialogSettings::OnNotifyReflect(WPARAM, LPARAM) { return 0; }

LRESULT NDialogSettings::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == 9 && IsButtonPress(wParam, lParam))
        for (PageRecord& record : pages)
            if (IsVisible(record.page))
                PostMessageW(record.page->GetHwnd(), WM_COMMAND, 9, 0);
    return NDialog::OnCommand(wParam, lParam);
}

BOOL NDialogSettings::OnOK()
{
    // Pages never shown hold nothing to take; each page keeps or refuses its own input, the frame closes.
    for (PageRecord& record : pages)
        if (WindowExists(record.page))
            record.page->OnOK();
    EndDialog(1);
    return 1;
}

BOOL NDialogSettings::OnCancel()
{
    for (PageRecord& record : pages)
        if (WindowExists(record.page))
            record.page->OnCancel();
    EndDialog(2);
    return 1;
}

void NDialogSettings::OnDestroy()
{
    for (PageRecord& record : pages)
        if (WindowExists(record.page))
            DestroyWindow(record.page->GetHwnd());
    pages.clear();
    treeItems.clear();
    DeleteFont(buttonFont);
}
