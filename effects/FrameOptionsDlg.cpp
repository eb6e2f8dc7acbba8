// The frame centre's options below its template groups: the category, the background of shape
// masks and the buttons Create, Cancel and Help.
#include "effects/CFrameCenter.h"

#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/NLanguage.h"
#include "effects/FrameCenterHost.h"
#include "ui/ColourChoice.h"

#include <vector>

namespace
{
// The fallback is used both without application services and for an empty translation.
NString OptionsText(const WCHAR* section, const WCHAR* key, const WCHAR* fallback)
{
    NAppServices* app = NGetApp();
    NString text = app ? app->GetLanguage().GetText(section, key, true) : NString();
    return text.IsEmpty() ? NString(fallback) : text;
}

// The position in this table is the category number, and radios is indexed the same way. Both
// lookups below read it, so its order must follow the category constants.
constexpr int kOptionsRadioControls[CFrameCenter::kCategoryCount] = {
    CFrameCenter::OptionsDlg::kFrames, CFrameCenter::OptionsDlg::kCards, CFrameCenter::OptionsDlg::kShapes,
    CFrameCenter::OptionsDlg::kCollages, CFrameCenter::OptionsDlg::kTransforms};
} // namespace

CFrameCenter::OptionsDlg::OptionsDlg() = default;
CFrameCenter::OptionsDlg::~OptionsDlg() = default;

// A category out of range gives 0.
int CFrameCenter::OptionsDlg::ControlOfCategory(int category)
{
    return category >= 0 && category < kCategoryCount ? kOptionsRadioControls[category] : 0;
}

// A control that is no category button gives -1; Act and OnCommand use that to tell the radio
// buttons from the others.
int CFrameCenter::OptionsDlg::CategoryOfControl(int control)
{
    for (int c = 0; c < kCategoryCount; ++c)
        if (kOptionsRadioControls[c] == control)
            return c;
    return -1;
}

bool CFrameCenter::OptionsDlg::IsMarked(int control) const
{
    const int c = CategoryOfControl(control);
    return c >= 0 && radios[c].GetCheck();
}

// Sets every radio button itself, so exactly the given category is checked and one out of range
// clears them all. The background button is enabled for shapes only.
void CFrameCenter::OptionsDlg::MarkCategory(int category)
{
    for (int c = 0; c < kCategoryCount; ++c)
    {
        radios[c].SetCheck(c == category);
        if (radios[c].GetHwnd())
            InvalidateRect(radios[c].GetHwnd(), nullptr, TRUE);
    }
    if (HWND button = GetDlgItem(hwnd, kBackground))
        ::EnableWindow(button, category == kCategoryShape);
}

// Attaches the controls before their texts and marks are set, since both need the control windows.
BOOL CFrameCenter::OptionsDlg::OnInitDialog()
{
    LoadBackgroundImage(u"ListViewOptionsBack", true, true);
    create.AttachDlgButton(kCreate, this, 0);
    create.SetDefaultGlow(true);
    cancel.AttachDlgButton(kCancel, this, 1);
    background.AttachDlgButton(kBackground, this, -1);
    background.SetSwatchColour(static_cast<COLORREF>(AppSettings.FrameCenterBackColor));
    background.CreateToolTip(false);
    background.SetToolTipText(OptionsText(u"Dlg_FrameCenter", u"Background", u"Background"));
    help.AttachDlgButton(kHelp, this, 7);
    help.CreateToolTip(false);
    help.SetToolTipText(OptionsText(u"Messages", u"Help", u"Help"));
    const int category = owner ? owner->Category() : kCategoryCard;
    for (int c = 0; c < kCategoryCount; ++c)
        radios[c].AttachDlgCheckBox(kOptionsRadioControls[c], this, c == category);
    ApplyLanguageTexts();
    MarkCategory(category);
    // Set last, because Act ignores the category buttons until the dialog is complete.
    ready = 1;
    return TRUE;
}

void CFrameCenter::OptionsDlg::ApplyLanguageTexts()
{
    std::vector<NString> styles;
    // A language without the list would report the missing key in a message box.
    if (NAppServices* app = NGetApp(); app && app->GetLanguage().HasKey(u"Dlg_FrameCenter", u"Style"))
        app->GetLanguage().GetTextList(u"Dlg_FrameCenter", u"Style", styles);
    // A list that is too short or has empty entries leaves the remaining labels as they are.
    for (int c = 0; c < kCategoryCount; ++c)
        if (size_t(c) < styles.size() && !styles[size_t(c)].IsEmpty())
            SetItemText(kOptionsRadioControls[c], styles[size_t(c)]);
    SetItemText(kCreate, OptionsText(u"Messages", u"Create", u"Create"));
    SetItemText(kCancel, OptionsText(u"Messages", u"Cancel", u"Cancel"));
    SetItemText(kHelp, OptionsText(u"Messages", u"Help", u"Help"));
    SetItemText(kBackground, OptionsText(u"Dlg_FrameCenter", u"Background", u"Background"));
}

// Detaches only the controls that still have a window, before the base class finishes the
// teardown.
void CFrameCenter::OptionsDlg::OnDestroy()
{
    for (NRadioItem& r : radios)
        if (r.GetHwnd())
            r.Detach();
    for (NButton* b : {&create, &cancel, &background, &help})
        if (b->GetHwnd())
            b->Detach();
    ready = 0;
    // The message is posted, not sent, so the parent handles it after this teardown. It is left
    // out once no host is registered.
    if (FrameCenterHost* host = CurrentFrameCenterHost(); host && owner && owner->ParentWindow())
        PostMessageW(owner->ParentWindow(), WM_SIZE, SIZE_RESTORED, 0);
    NDialog::OnDestroy();
}

// Carries out a press: a category button reloads the templates, the others change the background,
// save, cancel or open the help.
void CFrameCenter::OptionsDlg::Act(int control)
{
    if (!owner)
        return;
    FrameCenterHost* host = CurrentFrameCenterHost();
    const int category = CategoryOfControl(control);
    if (category >= 0)
    {
        if (!ready)
            return;
        // The order matters: LoadTemplates works for the category just set, and BuildGroups reads
        // the templates it loaded.
        owner->SetCategory(category);
        MarkCategory(category);
        owner->LoadTemplates();
        owner->Display().BuildGroups();
        if (HWND p = owner->ParentWindow())
        {
            InvalidateRect(p, nullptr, FALSE);
            UpdateWindow(p);
        }
        return;
    }
    switch (control)
    {
    case kBackground:
    {
        COLORREF colour = static_cast<COLORREF>(AppSettings.FrameCenterBackColor);
        // If no colour is chosen the setting keeps its value; the swatch and the preview are
        // refreshed either way.
        if (ChooseColour(hwnd, colour))
            AppSettings.FrameCenterBackColor = static_cast<int>(colour);
        background.SetSwatchColour(static_cast<COLORREF>(AppSettings.FrameCenterBackColor));
        if (background.GetHwnd())
            InvalidateRect(background.GetHwnd(), nullptr, TRUE);
        // The old preview and the zoomed copy go before the shape preview is made again, so that
        // neither keeps showing the previous background.
        owner->ResetPreview();
        if (host)
            host->DropDisplayCopy();
        owner->UpdateShapePreview(true, true);
        break;
    }
    case kCreate: owner->SaveResult(); break;
    case kCancel: owner->Cancel(); break;
    case kHelp:
        if (host)
            host->OpenHelpTopic(u"TOC_38");
        break;
    default: break;
    }
}

LRESULT CFrameCenter::OptionsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int control = LOWORD(wParam);
    // BN_CLICKED is 0, the same high word a menu command has, so only a non-zero lParam, the
    // control's window, shows that a button was pressed. Everything else goes to the base class.
    if (lParam && HIWORD(wParam) == BN_CLICKED &&
        (CategoryOfControl(control) >= 0 || control == kBackground || control == kCreate || control == kCancel ||
         control == kHelp))
    {
        Act(control);
        return 0;
    }
    return NDialog::OnCommand(wParam, lParam);
}

INT_PTR CFrameCenter::OptionsDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return NDialog::DialogProc(window, message, wParam, lParam);
}
