// The photo command panel: its layout bands, enabling rules and commands.
#include "fileinfo/PhotoCommandsDlg.h"

#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"

#include "app/AppState.h"

namespace
{
constexpr UINT kViewSwitchMode = 40139, kFileSave = 40670, kFileSaveAs = 40671, kSendByEmail = 40832,
               kFrameStyleCenter = 40813, kAdjustImage = 40751;
constexpr std::array<const WCHAR*, PhotoCommandsDlg::kButtonCount> kKeys = {
    u"Btn1", u"Btn2", u"Btn3", u"Btn5", u"Btn9", u"Btn8", u"Btn10", u"Btn6", u"Btn7", u"BtnObjects", u"BtnQuickFix",
    u"Btn4"};
constexpr std::array<int, PhotoCommandsDlg::kButtonCount> kIcons = {40, 41, 42, 32, 47, 46, 30, 44, 45, 48, 49, 43};
// Column (0 to 3) and row (0 to 2) of each button.
constexpr std::array<int, PhotoCommandsDlg::kButtonCount> kColumns = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
constexpr std::array<int, PhotoCommandsDlg::kButtonCount> kRows = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
// The narrow buttons are plain pixels, whatever the display's scale.
constexpr int kIconWidth = 28, kIconStep = 36;

bool IsEditable(const PhotoCommandsDlg::ShownFile& shown)
{
    const NImageFileType t = shown.type;
    return shown.hasImage && t != 0 && t != kFileTypeSND && t != kFileTypeVID && t != 46 && !shown.animationPlaying;
}

bool IsSpecialMultiFrame(const PhotoCommandsDlg::ShownFile& shown)
{
    const NImageFileType t = shown.type;
    return shown.animationSetUp && t != kFileTypeGIF && t != 23 && t != 56 && t != 57 && t != kFileTypeVID &&
           t != kFileTypeSND;
}
} // namespace

PhotoCommandsDlg::PhotoCommandsDlg(HWND owner, Host givenHost) : NDialog(kResource, owner), host(std::move(givenHost))
{
}

std::array<RECT, PhotoCommandsDlg::kButtonCount> PhotoCommandsDlg::Layout(int w, const std::function<int(int)>& S,
                                                                           const InitialSizes& z)
{
    // The bands A to F and, per column, its x and width.
    const int band = w < S(240) ? 0 : w < S(310) ? 1 : w < S(370) ? 2 : w < S(430) ? 3 : w < S(500) ? 4 : 5;
    const int w1 = z.backups.cx, w2 = z.send.cx, w3 = z.adjust.cx;
    struct Column
    {
        int x, width;
    };
    std::array<Column, 4> columns{};
    switch (band)
    {
    case 0:
        columns = {{{S(10), kIconWidth}, {S(10) + kIconStep, kIconWidth}, {S(10) + 2 * kIconStep, kIconWidth},
                    {S(10) + 3 * kIconStep, kIconWidth}}};
        break;
    case 1:
        columns = {{{S(10), w1}, {S(110), kIconWidth}, {S(110) + kIconStep, kIconWidth},
                    {S(110) + 2 * kIconStep, kIconWidth}}};
        break;
    case 2: columns = {{{S(10), w1}, {S(110), w2}, {S(210), kIconWidth}, {S(210) + kIconStep, kIconWidth}}}; break;
    case 3: columns = {{{S(10), w1}, {S(110), w2}, {S(210), w3}, {S(310), kIconStep}}}; break;
    case 4: columns = {{{S(10), w1}, {S(110), w2}, {S(210), w3}, {S(310), S(410) - S(310)}}}; break;
    default: columns = {{{S(10), w1}, {S(110), w2}, {S(210), w3}, {S(310), w3 + S(410) - S(310)}}}; break;
    }
    const std::array<int, 3> rowsY = {S(7), S(36), S(66)};
    const std::array<int, 4> heights = {z.backups.cy, z.send.cy, z.adjust.cy, z.adjust.cy};
    std::array<RECT, kButtonCount> rects{};
    for (int i = 0; i < kButtonCount; ++i)
    {
        const Column& c = columns[static_cast<size_t>(kColumns[static_cast<size_t>(i)])];
        const int y = rowsY[static_cast<size_t>(kRows[static_cast<size_t>(i)])];
        rects[static_cast<size_t>(i)] = {c.x, y, c.x + c.width, y + heights[static_cast<size_t>(kColumns[static_cast<size_t>(i)])]};
    }
    return rects;
}

std::array<bool, PhotoCommandsDlg::kButtonCount> PhotoCommandsDlg::EnabledStates(int selected, const ShownFile& shown)
{
    const bool editable = selected >= 1 && IsEditable(shown);
    const bool all = editable && !IsSpecialMultiFrame(shown);
    std::array<bool, kButtonCount> states{};
    for (int i = 0; i < kButtonCount; ++i)
        // Backups, save, save as and send (the first four) need only an editable file.
        states[static_cast<size_t>(i)] = i < 4 ? editable : all;
    return states;
}

void PhotoCommandsDlg::ApplyLanguageTexts()
{
    NWinApp* app = NGetWinApp();
    for (int i = 0; i < kButtonCount; ++i)
    {
        const NString text = app ? app->GetLanguage().GetText(u"Dlg_BrowserPhotoView", kKeys[static_cast<size_t>(i)], true)
                                 : NString();
        if (!text.IsEmpty())
            SetDlgItemTextW(hwnd, kButtonIds[static_cast<size_t>(i)], text);
    }
}

BOOL PhotoCommandsDlg::OnInitDialog()
{
    NDialog::OnInitDialog();
    LoadBackgroundImage(u"BrowserPhotoCommandsBack", true, false);
    const COLORREF normal = SkinColour(u"BrowserPhotoViewTextColorDefault"),
                   hot = SkinColour(u"BrowserPhotoViewTextColorHilight"),
                   disabled = SkinColour(u"BrowserPhotoViewTextColorDisabled");
    for (int i = 0; i < kButtonCount; ++i)
    {
        NButton& button = buttons[static_cast<size_t>(i)];
        button.AttachDlgButton(kButtonIds[static_cast<size_t>(i)], this, kIcons[static_cast<size_t>(i)]);
        button.SetTextColours(normal, hot, disabled);
    }
    const auto sizeOf = [this](int id)
    {
        RECT r{};
        GetWindowRect(GetDlgItem(hwnd, id), &r);
        return SIZE{r.right - r.left, r.bottom - r.top};
    };
    sizes = {sizeOf(1048), sizeOf(1062), sizeOf(1060)};
    return TRUE;
}

void PhotoCommandsDlg::LayoutButtons(const ShownFile& shown)
{
    if (!hwnd)
        return;
    RECT client{};
    GetClientRect(hwnd, &client);
    const std::array<RECT, kButtonCount> rects = Layout(client.right - client.left, ScaleByDpi, sizes);
    const std::array<bool, kButtonCount> states = EnabledStates(host.selectedCount ? host.selectedCount() : 0, shown);
    for (int i = 0; i < kButtonCount; ++i)
    {
        HWND button = GetDlgItem(hwnd, kButtonIds[static_cast<size_t>(i)]);
        const RECT& r = rects[static_cast<size_t>(i)];
        SetWindowPos(button, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE | SWP_NOZORDER);
        ::EnableWindow(button, states[static_cast<size_t>(i)]);
    }
}

void PhotoCommandsDlg::SwitchToViewer(int tab)
{
    if (MainHwnd)
        SendMessageW(MainHwnd, WM_COMMAND, kViewSwitchMode, 0);
    if (host.selectMainTab)
        host.selectMainTab(tab);
}

LRESULT PhotoCommandsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED)
        switch (LOWORD(wParam))
        {
        case 1048:
        {
            RECT r{};
            GetWindowRect(GetDlgItem(hwnd, 1048), &r);
            if (host.showBackupMenu)
                host.showBackupMenu(POINT{r.left, r.bottom});
            break;
        }
        case 1050: PostMessageW(MainHwnd, WM_COMMAND, kFileSave, 0); break;
        case 1049: PostMessageW(MainHwnd, WM_COMMAND, kFileSaveAs, 0); break;
        case 1062: PostMessageW(MainHwnd, WM_COMMAND, kSendByEmail, 0); break;
        case 1047: SwitchToViewer(1); break;
        case 1058: SwitchToViewer(2); break;
        case 1056:
            SwitchToViewer(1);
            PostMessageW(MainHwnd, WM_COMMAND, kFrameStyleCenter, 0);
            break;
        case 1060:
            SwitchToViewer(1);
            PostMessageW(MainHwnd, WM_COMMAND, kAdjustImage, 0);
            break;
        // The quick-fix drop-downs open on the tool bar of the quick-fix tab; until its buttons can
        // be asked for their place these go to that tab.
        case 1057:
        case 1061:
        case 1063:
        case 1059: SwitchToViewer(1); break;
        default: break;
        }
    return NDialog::OnCommand(wParam, lParam);
}

void PhotoCommandsDlg::OnDestroy()
{
    for (NButton& button : buttons)
        if (button.GetHwnd())
            button.Detach();
    NDialog::OnDestroy();
}
