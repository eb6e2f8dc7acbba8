/*
 * Runs a wizard dialog over a list of page dialogs that is filled before the window exists.
 * OnInitDialog attaches the controls, measures the page area and shows the start page; after that
 * ShowPage switches pages, fills the caption and sets the footer buttons. Next and Back look up
 * the page that is visible rather than rely on currentPage, and Next asks that page before moving
 * on. OnDestroy takes down the page windows and empties the list.
 */
#include "ui/NDialogWizard.h"

#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"
#include "ui/PageFrameSupport.h"
#include "ui/SkinDrawingSupport.h"

using namespace pageframe;

NDialogWizard::NCaption::NCaption() { SuperclassControl(u"Static", u"NCaption"); }

NDialogWizard::NCaption::~NCaption() { FreeFonts(); }

// The dialog template has already created the control by the time it is attached, so OnCreate is
// called by hand to fetch its text and make the fonts.
bool NDialogWizard::NCaption::AttachDlgItem(int id, NWindow* parent)
{
    if (!NWindow::AttachDlgItem(id, parent))
        return false;
    OnCreate();
    ModifyStyle(0, SS_OWNERDRAW | SS_NOTIFY);
    return true;
}

void NDialogWizard::NCaption::OnCreate()
{
    WCHAR text[260] = {};
    GetWindowTextW(hwnd, text, 260);
    title = text;
    RebuildFonts();
}

void NDialogWizard::NCaption::OnDestroy(WPARAM, LPARAM) { FreeFonts(); }

// Starts by freeing, so repeated calls do not leak fonts; since FreeFonts destroys the two images
// as well, they have to be loaded again here.
LRESULT NDialogWizard::NCaption::RebuildFonts()
{
    FreeFonts();
    titleFont = CaptionFont(12, 500);
    subtitleFont = CaptionFont(10, 400);
    if (NSkin* skin = CurrentSkin())
    {
        if (skin->LoadSkinImage(headerPicture, u"WizardHeader", true))
            headerPicture.PremultiplyAlpha();
        skin->LoadSkinJpegImage(headerBackground, u"WizardHeaderBack", true);
    }
    return 0;
}

void NDialogWizard::NCaption::FreeFonts()
{
    DeleteFont(titleFont);
    DeleteFont(subtitleFont);
    headerPicture.Destroy();
    headerBackground.Destroy();
}

void NDialogWizard::NCaption::DrawItem(DRAWITEMSTRUCT* item)
{
    if (!item)
        return;
    HDC dc = item->hDC;
    const RECT r = item->rcItem;
    if (headerBackground.width > 0)
        headerBackground.Blit(dc, 0, 0, SRCCOPY);
    SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, SkinColour(u"WizardCaptionTextColor"));
    HGDIOBJ old = SelectObject(dc, titleFont);
    RECT line = r;
    line.left = 10;
    line.top = ScaleByDpi(8);
    DrawTextW(dc, title, -1, &line, DT_NOCLIP);
    SelectObject(dc, subtitleFont);
    line = r;
    line.left = 10;
    line.top = ScaleByDpi(30);
    DrawTextW(dc, subtitle, -1, &line, DT_NOCLIP);
    // A font should not be deleted while it is selected into a device context, so the former one
    // goes back before FreeFonts may run.
    SelectObject(dc, old);
    if (headerPicture.width > 0 && headerPicture.dc)
    {
        const int w = headerPicture.width, h = headerPicture.height;
        // Right-aligned and centred in height: a strip from 0 to 60 with a picture 40 high gives 0
        // + (60 - 40 - 0) / 2 = 10 as its top. Drawn last, the picture lies over a long title.
        AlphaBlend(dc, r.right - w, r.top + (r.bottom - h - r.top) / 2, w, h, headerPicture.dc, 0, 0, w, h,
                   skindraw::Blend(255, true));
    }
}

NDialogWizard::NDialogWizard(int resourceId, HWND parent) : NDialog(resourceId, parent) {}

NDialogWizard::~NDialogWizard() { DeleteFont(buttonFont); }

void NDialogWizard::SetStartPage(int position) { startPage = position; }

// The record holds a bare pointer and the wizard does not delete the page object, so that object
// must outlive its use here. Pages are refused once the dialog window exists; null texts become
// empty ones.
bool NDialogWizard::AddPage(NDialog* page, const WCHAR* pageTitle, const WCHAR* subtitle, int resourceId)
{
    if (hwnd && IsWindow(hwnd))
        return false;
    pages.push_back(PageRecord{page, resourceId, pageTitle ? pageTitle : u"", subtitle ? subtitle : u""});
    return true;
}

NString NDialogWizard::MessageText(const WCHAR* key, const WCHAR* fallback) const
{
    NWinApp* app = NGetWinApp();
    NString text = app ? app->GetLanguage().GetText(u"Messages", key, true) : NString();
    return text.IsEmpty() ? NString(fallback) : text;
}

void NDialogWizard::ApplyLanguageTexts()
{
    ApplyMessageTexts(*this, {{IDOK, u"Next"}, {7, u"Back"}, {IDCANCEL, u"Cancel"}, {9, u"Help"}});
}

BOOL NDialogWizard::OnInitDialog()
{
    SetWindowTextW(hwnd, title);
    LoadBackgroundImage(u"WizardFooterBack", true, false);
    pageArea.AttachDlgItem(pageAreaId, this);
    if (ItemRect(hwnd, pageAreaId, pageRect))
        pageRect.top -= 1;
    // Attaching reads the control's own text into caption.title, so it must come before ShowPage,
    // which puts the page's title there.
    caption.AttachDlgItem(captionId, this);
    nextButton.AttachDlgButton(IDOK, this, 20);
    backButton.AttachDlgButton(7, this, 19);
    cancelButton.AttachDlgButton(IDCANCEL, this, 1);
    helpButton.AttachDlgButton(9, this, 7);
    MakeButtonFont(hwnd, IDOK, buttonFont, {&nextButton, &backButton, &cancelButton, &helpButton});
    if (HWND next = GetDlgItem(hwnd, IDOK))
        SetFocus(next);
    currentPage = startPage;
    ShowPage(startPage);
    // FALSE tells Windows to keep the focus set above on the Next button.
    return FALSE;
}

bool NDialogWizard::ShowPage(int position)
{
    // A failed switch returns before the caption texts, the buttons or currentPage are changed
    // here.
    const PageRecord* const record = SwitchPage(pages, currentPage, position, hwnd, pageRect);
    if (!record)
        return false;
    caption.title = record->title;
    caption.subtitle = record->subtitle;
    if (caption.GetHwnd())
        InvalidateRect(caption.GetHwnd(), nullptr, TRUE);
    // With three pages, position 2 is the last: IDOK reads Finish, while Back (7), Cancel and Help
    // (9) are disabled. A wizard of one page starts in this state.
    if (position == static_cast<int>(pages.size()) - 1)
    {
        SetControlText(IDOK, MessageText(u"Finish", u"Finish"));
        for (int id : {7, IDCANCEL, 9})
            if (HWND item = GetDlgItem(hwnd, id))
                ::EnableWindow(item, FALSE);
    }
    else
    {
        SetControlText(IDOK, MessageText(u"Next", u"Next"));
        if (HWND back = GetDlgItem(hwnd, 7))
            ::EnableWindow(back, position != 0);
    }
    currentPage = position;
    return true;
}

void NDialogWizard::SetPageTexts(int position, const WCHAR* pageTitle, const WCHAR* pageSubtitle)
{
    if (position < 0 || position >= static_cast<int>(pages.size()))
        return;
    PageRecord& record = pages[static_cast<size_t>(position)];
    record.title = pageTitle ? pageTitle : u"";
    record.subtitle = pageSubtitle ? pageSubtitle : u"";
    if (position != currentPage)
        return;
    caption.title = record.title;
    caption.subtitle = record.subtitle;
    if (caption.GetHwnd())
        InvalidateRect(caption.GetHwnd(), nullptr, TRUE);
}

HWND NDialogWizard::GetPageWindow(int position) const
{
    if (position < 0 || position >= static_cast<int>(pages.size()) || !pages[static_cast<size_t>(position)].page)
        return nullptr;
    HWND window = pages[static_cast<size_t>(position)].page->GetHwnd();
    return window && IsWindow(window) ? window : nullptr;
}

int NDialogWizard::VisiblePage() const
{
    for (int i = 0; i < static_cast<int>(pages.size()); ++i)
        if (IsVisible(pages[i].page))
            return i;
    return -1;
}

// The wizard moves on when the page's OnOK returns exactly 1. With three pages, position 1 leads
// to page 2, while at position 2 the test 3 < 3 fails and the dialog ends with result 1, against 2
// from OnCancel. Without a visible page the press does nothing.
BOOL NDialogWizard::OnOK()
{
    const int position = VisiblePage();
    if (position < 0)
        return 1;
    if (pages[position].page->OnOK() != 1)
        return 1;
    if (position + 1 < static_cast<int>(pages.size()))
        ShowPage(position + 1);
    else
        EndDialog(1);
    return 1;
}

BOOL NDialogWizard::OnCancel()
{
    if (!pages.empty())
    {
        BOOL answer = 1;
        for (PageRecord& record : pages)
            if (WindowExists(record.page))
                answer = record.page->OnCancel();
        if (answer == 0)
            return 1;
    }
    EndDialog(2);
    return 1;
}

LRESULT NDialogWizard::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A button's highlight and focus notifications carry its identifier too: only a press counts.
    switch (IsButtonPress(wParam, lParam) ? LOWORD(wParam) : 0)
    {
    case 7:
    {
        const int position = VisiblePage();
        if (position >= 0)
        {
            // Posted, not sent: the page handles it after this handler has returned, when ShowPage
            // may already have moved to the previous page. The first page gets the message too,
            // though there is nothing to go back to.
            PostMessageW(pages[position].page->GetHwnd(), WM_COMMAND, 7, 0);
            if (position > 0)
                ShowPage(position - 1);
        }
        break;
    }
    case 9:
        for (PageRecord& record : pages)
            if (IsVisible(record.page))
                PostMessageW(record.page->GetHwnd(), WM_COMMAND, 9, 0);
        break;
    default: break;
    }
    return NDialog::OnCommand(wParam, lParam);
}

LRESULT NDialogWizard::OnNotify(WPARAM wParam, LPARAM lParam) { return NWindow::OnNotify(wParam, lParam); }

void NDialogWizard::OnMove() {}

void NDialogWizard::OnDestroy()
{
    for (PageRecord& record : pages)
        if (WindowExists(record.page))
            DestroyWindow(record.page->GetHwnd());
    pages.clear();
    DeleteFont(buttonFont);
}
