// The colour dialog: basic and custom colour swatches, and with the full dialog the red, green
// and blue values of the current colour, its preview and the button adding it to the custom
// colours.
#include "platform/comdlg/DialogKit.h"
#include "platform/gdi/GdiFills.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SysColors.h"
#include "platform/user/ControlCodes.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/OwnerDraw.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"
#include "platform/user/WinUser.h"

#include <algorithm>
#include <array>

namespace tvq::comdlg
{
namespace
{
// Swatch ids run 1000 to 1047 and 1100 to 1115. The ranges must stay apart from each other and
// from the ids below, since painting and commands tell controls apart by id alone.
constexpr int kBasicFirst = 1000; // 48 swatches, 8 a row
constexpr int kCustomFirst = 1100; // 16 swatches, 8 a row
constexpr int kRed = 706, kGreen = 707, kBlue = 708, kCurrent = 709, kAdd = 712, kDefine = 719;
constexpr short kSmallWidth = 160, kFullWidth = 290, kHeight = 196;

// The index fixes both id and place: entry i belongs to control kBasicFirst + i, so reordering the
// table moves colours on screen.
constexpr std::array<COLORREF, 48> kBasic = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),
    RGB(128, 255, 255), RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255),
    RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),
    RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),
    RGB(0, 0, 255),     RGB(0, 0, 160),     RGB(128, 0, 128),   RGB(128, 0, 255),
    RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
    RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128),
    RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 0, 64),     RGB(255, 255, 255),
};

// Holds the dialog's working state between Run, which builds the template and copies results out,
// and OnMessage, which changes that state. The caller's record is borrowed for the whole run, and
// its colours are written only after Modal succeeds.
class ColorDialog : public HookedDialog<CHOOSECOLORW>
{
public:
    explicit ColorDialog(CHOOSECOLORW* cc) : HookedDialog(cc, CC_ENABLEHOOK), cc_(cc) {}
    BOOL Run();

private:
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Init() override;
    void ShowFull(bool full);
    void SetCurrent(COLORREF colour, bool fields);
    void FromFields();
    COLORREF SwatchColour(int id) const;
    bool Flag(DWORD f) const { return (cc_->Flags & f) != 0; }

    CHOOSECOLORW* cc_;
    COLORREF current_ = 0;
    std::array<COLORREF, 16> custom_{};
    int selected_ = -1; // the swatch shown as chosen
    // Index, 0 to 15, of the custom slot that the add button fills next.
    int nextCustom_ = 0;
    // Set while SetCurrent writes the edits, so that their EN_CHANGE notifications are ignored.
    bool updating_ = false;
};

COLORREF ColorDialog::SwatchColour(int id) const
{
    if (id >= kBasicFirst && id < kBasicFirst + 48)
        return kBasic[static_cast<size_t>(id - kBasicFirst)];
    if (id >= kCustomFirst && id < kCustomFirst + 16)
        return custom_[static_cast<size_t>(id - kCustomFirst)];
    if (id == kCurrent)
        return current_;
    // Any other id paints black.
    return 0;
}

void ColorDialog::Init()
{
    // The caller's array must hold 16 entries; work goes on in a copy so that a cancelled dialog
    // leaves the original alone.
    if (cc_->lpCustColors)
        std::copy_n(cc_->lpCustColors, 16, custom_.begin());
    // The top byte is dropped so the comparison with the table can match: 0x020000FF becomes
    // 0x0000FF, plain red. Without CC_RGBINIT the start is black, which selects entry 40, id 1040.
    current_ = Flag(CC_RGBINIT) ? (cc_->rgbResult & 0xFFFFFF) : 0;
    for (int i = 0; i < 48; ++i)
        if (kBasic[static_cast<size_t>(i)] == current_)
        {
            selected_ = kBasicFirst + i;
            break;
        }
    if (Flag(CC_PREVENTFULLOPEN))
        EnableWindow(GetDlgItem(dialog_, kDefine), FALSE);
    // Fills the edits even if they are about to be hidden, because OK reads them in either layout.
    SetCurrent(current_, true);
    ShowFull(Flag(CC_FULLOPEN) && !Flag(CC_PREVENTFULLOPEN));
    // Comes after ShowFull so that centring uses the final window size.
    CentreOverOwner(dialog_, cc_->hwndOwner);
}

// Resizes the window and shows or hides the right-hand controls, which exist in both layouts. Once
// full, the define button is disabled, and no command leads back to the small layout.
void ColorDialog::ShowFull(bool full)
{
    RECT client{}, window{};
    GetClientRect(dialog_, &client);
    GetWindowRect(dialog_, &window);
    RECT want = DialogRect(dialog_, 0, 0, full ? kFullWidth : kSmallWidth, kHeight);
    // The client rectangle starts at 0,0, so its right and bottom are its width and height; the
    // differences are the frame and caption that SetWindowPos needs added.
    int extraX = (window.right - window.left) - client.right, extraY = (window.bottom - window.top) - client.bottom;
    SetWindowPos(dialog_, nullptr, 0, 0, want.right + extraX, want.bottom + extraY,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Each edit's label has the edit's id plus 100, for example 806 for the red one.
    for (int id : {kRed, kGreen, kBlue, kCurrent, kAdd, kRed + 100, kGreen + 100, kBlue + 100})
        ShowWindow(GetDlgItem(dialog_, id), full ? SW_SHOWNA : SW_HIDE);
    if (full)
        EnableWindow(GetDlgItem(dialog_, kDefine), FALSE);
}

// Makes a colour current and repaints the preview. Pass fields as true when the colour comes from
// elsewhere than the edits, and false when it was typed, so the user's text is not rewritten
// mid-edit.
void ColorDialog::SetCurrent(COLORREF colour, bool fields)
{
    current_ = colour & 0xFFFFFF;
    if (fields)
    {
        // Each write sends EN_CHANGE at once. Unguarded, going from (10, 20, 30) to (255, 0, 0)
        // would run FromFields after the red write, make (255, 20, 30) current, and then write 20
        // as green.
        updating_ = true;
        SetDlgItemInt(dialog_, kRed, GetRValue(current_), FALSE);
        SetDlgItemInt(dialog_, kGreen, GetGValue(current_), FALSE);
        SetDlgItemInt(dialog_, kBlue, GetBValue(current_), FALSE);
        updating_ = false;
    }
    InvalidateRect(GetDlgItem(dialog_, kCurrent), nullptr, TRUE);
}

void ColorDialog::FromFields()
{
    auto value = [&](int id)
    {
        BOOL ok = FALSE;
        UINT v = GetDlgItemInt(dialog_, id, &ok, FALSE);
        // Empty or unreadable text counts as 0 and large values are capped before the narrowing:
        // 300 gives 255, where a bare cast would give 44.
        return static_cast<BYTE>(ok ? std::min(v, 255u) : 0u);
    };
    SetCurrent(RGB(value(kRed), value(kGreen), value(kBlue)), false);
}

INT_PTR ColorDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_DRAWITEM:
    {
        auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        RECT r = draw->rcItem;
        int id = static_cast<int>(draw->CtlID);
        HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
        // Clears the whole item first, which also erases the selection mark of a swatch no longer
        // chosen.
        FillRect(draw->hDC, &r, face);
        RECT swatch = r;
        InflateRect(&swatch, -3, -3);
        HBRUSH brush = CreateSolidBrush(SwatchColour(id));
        FillRect(draw->hDC, &swatch, brush);
        // The solid brush is created per paint and must be deleted here; the system colour brushes
        // are shared and must not be.
        DeleteObject(brush);
        RECT edge = swatch;
        InflateRect(&edge, 1, 1);
        FrameRect(draw->hDC, &edge, GetSysColorBrush(COLOR_BTNSHADOW));
        if (id == selected_)
        {
            // The mark lies one pixel inside the item, outside the edge drawn at two pixels and
            // the colour starting at three.
            RECT mark = r;
            InflateRect(&mark, -1, -1);
            FrameRect(draw->hDC, &mark, GetSysColorBrush(COLOR_WINDOWTEXT));
        }
        return TRUE;
    }
    case WM_COMMAND:
    {
        int id = LOWORD(wParam);
        if ((id >= kBasicFirst && id < kBasicFirst + 48) || (id >= kCustomFirst && id < kCustomFirst + 16))
        {
            // Kept so the old swatch can be repainted without its mark; -1 means there was none.
            int before = selected_;
            selected_ = id;
            // Choosing a custom swatch also aims the add button at it: id 1105 makes slot 5 next.
            if (id >= kCustomFirst)
                nextCustom_ = id - kCustomFirst;
            if (before > 0)
                InvalidateRect(GetDlgItem(dialog_, before), nullptr, TRUE);
            InvalidateRect(GetDlgItem(dialog_, id), nullptr, TRUE);
            SetCurrent(SwatchColour(id), true);
            // A double click chooses the swatch and then takes the same path as the OK button.
            if (HIWORD(wParam) == BN_DOUBLECLICKED)
                SendMessageW(dialog_, WM_COMMAND, IDOK, 0);
            return TRUE;
        }
        switch (id)
        {
        case kRed:
        case kGreen:
        case kBlue:
            if (HIWORD(wParam) == EN_CHANGE && !updating_)
                FromFields();
            return TRUE;
        case kDefine:
            ShowFull(true);
            SetFocus(GetDlgItem(dialog_, kRed));
            return TRUE;
        case kAdd:
        {
            custom_[static_cast<size_t>(nextCustom_)] = current_;
            InvalidateRect(GetDlgItem(dialog_, kCustomFirst + nextCustom_), nullptr, TRUE);
            // Wraps from slot 15 to slot 0, so further additions overwrite the earliest slots.
            nextCustom_ = (nextCustom_ + 1) % 16;
            return TRUE;
        }
        case IDOK:
            FromFields();
            // With the edits hidden, the chosen swatch decides; with none chosen, the edits still
            // carry the initial colour.
            if (!IsWindowVisible(GetDlgItem(dialog_, kRed)) && selected_ > 0)
                current_ = SwatchColour(selected_);
            EndDialog(dialog_, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog_, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

BOOL ColorDialog::Run()
{
    // The template is laid out at full width with all controls; Init then shrinks it if the small
    // layout is wanted.
    TemplateWriter t(DS_MODALFRAME | DS_3DLOOK | WS_POPUP | WS_CAPTION | WS_SYSMENU, kFullWidth, kHeight, u"Color");
    t.Add(u"STATIC", u"&Basic colors:", WS_VISIBLE, -1, 4, 4, 140, 9);
    // Eight to a row, 19 units across and 16 down: swatch 9 lands at 23, 30. Only the first is a
    // tab stop and starts a group, so Tab enters the grid once and the arrow keys move within it.
    for (int i = 0; i < 48; ++i)
        t.Add(u"BUTTON", u"", WS_VISIBLE | BS_OWNERDRAW | (i == 0 ? WS_TABSTOP | WS_GROUP : 0), kBasicFirst + i,
              static_cast<short>(4 + (i % 8) * 19), static_cast<short>(14 + (i / 8) * 16), 18, 15);
    t.Add(u"STATIC", u"&Custom colors:", WS_VISIBLE, -1, 4, 114, 140, 9);
    for (int i = 0; i < 16; ++i)
        t.Add(u"BUTTON", u"", WS_VISIBLE | BS_OWNERDRAW | (i == 0 ? WS_TABSTOP | WS_GROUP : 0), kCustomFirst + i,
              static_cast<short>(4 + (i % 8) * 19), static_cast<short>(124 + (i / 8) * 16), 18, 15);
    t.Add(u"BUTTON", u"&Define Custom Colors >>", WS_VISIBLE | WS_TABSTOP | WS_GROUP, kDefine, 4, 160, 152, 14);
    t.Add(u"BUTTON", u"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 4, 178, 74, 14);
    t.Add(u"BUTTON", u"Cancel", WS_VISIBLE | WS_TABSTOP, IDCANCEL, 82, 178, 74, 14);
    // Disabled because it is only a painted preview and takes no clicks.
    t.Add(u"BUTTON", u"", WS_VISIBLE | BS_OWNERDRAW | WS_DISABLED, kCurrent, 166, 14, 118, 60);
    t.Add(u"STATIC", u"&Red:", WS_VISIBLE, kRed + 100, 166, 84, 40, 9);
    t.Add(u"EDIT", u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, kRed, 210, 82, 30, 12);
    t.Add(u"STATIC", u"&Green:", WS_VISIBLE, kGreen + 100, 166, 100, 40, 9);
    t.Add(u"EDIT", u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, kGreen, 210, 98, 30, 12);
    t.Add(u"STATIC", u"Bl&ue:", WS_VISIBLE, kBlue + 100, 166, 116, 40, 9);
    t.Add(u"EDIT", u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, kBlue, 210, 114, 30, 12);
    t.Add(u"BUTTON", u"&Add to Custom Colors", WS_VISIBLE | WS_TABSTOP, kAdd, 166, 160, 118, 14);
    // On failure or cancel the record keeps its old colour, and custom colours added meanwhile are
    // dropped.
    if (!Modal(t))
        return FALSE;
    cc_->rgbResult = current_;
    if (cc_->lpCustColors)
        std::copy(custom_.begin(), custom_.end(), cc_->lpCustColors);
    SetLastDialogError(0);
    return TRUE;
}
} // namespace
} // namespace tvq::comdlg

// Validates the record before any dialog exists. RecordFits goes first because the later checks
// read the record's fields, and a missing custom colour array is refused with
// CDERR_INITIALIZATION.
BOOL ChooseColorW(LPCHOOSECOLORW cc)
{
    using namespace tvq::comdlg;
    if (!RecordFits(cc))
        return FALSE;
    if (!cc->lpCustColors)
    {
        SetLastDialogError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if (!HookGiven(cc->Flags, CC_ENABLEHOOK, cc->lpfnHook))
        return FALSE;
    tvq::comdlg::ColorDialog dialog(cc);
    return dialog.Run();
}
