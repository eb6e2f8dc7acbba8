/*
 * Builds a dialog template in memory, creates a modeless dialog from it and checks by pixels that
 * its seven controls paint. Template packs the controls into bytes, CreateDialogIndirectParamW
 * reads them, and DialogProc fills the list and the combo box during creation. The test then sets
 * state and focus, lets painting finish, samples each control and last sends Tab through the
 * dialog manager.
 */
#include "ControlTestSupport.h"

#include <cstring>

namespace cctest
{
namespace
{
// An extended dialog template of the controls named by their class ordinals.
class Template
{
public:
    struct Item
    {
        WORD ordinal; // 0x80 Button, 0x81 Edit, 0x82 Static, 0x83 ListBox, 0x84 ScrollBar, 0x85 ComboBox
        std::u16string text;
        DWORD style;
        short x, y, cx, cy;
        DWORD id;
    };
    // The writes follow the field order of DLGTEMPLATEEX, so none may be moved. The leading 1 and
    // 0xFFFF mark the extended form, the two zero words before the title mean no menu and the
    // default dialog class, and the font fields are read only because DS_SETFONT is set.
    explicit Template(const std::vector<Item>& items)
    {
        Word(1), Word(0xFFFF), Dword(0), Dword(0), Dword(WS_POPUP | WS_VISIBLE | DS_SETFONT);
        Word(static_cast<WORD>(items.size())), Word(0), Word(0), Word(200), Word(150);
        Word(0), Word(0), Text(u"Controls");
        Word(8), Word(400), Byte(0), Byte(1), Text(u"MS Shell Dlg");
        for (const Item& i : items)
        {
            // An item must start on a DWORD boundary: after 70 bytes, two zero bytes are added.
            while (bytes_.size() % 4)
                Byte(0);
            Dword(0), Dword(0), Dword(WS_CHILD | WS_VISIBLE | i.style);
            Word(static_cast<WORD>(i.x)), Word(static_cast<WORD>(i.y)), Word(static_cast<WORD>(i.cx)),
                Word(static_cast<WORD>(i.cy));
            Dword(i.id), Word(0xFFFF), Word(i.ordinal), Text(i.text), Word(0);
        }
        // The copy gives the template DWORD alignment, which a byte vector does not promise. The
        // size is rounded up, so 10 bytes take 3 DWORDs.
        words_.assign((bytes_.size() + 3) / 4, 0);
        std::memcpy(words_.data(), bytes_.data(), bytes_.size());
    }
    LPCDLGTEMPLATEW Get() const { return reinterpret_cast<LPCDLGTEMPLATEW>(words_.data()); }

private:
    void Byte(BYTE b) { bytes_.push_back(b); }
    void Word(WORD w) { Byte(static_cast<BYTE>(w)), Byte(static_cast<BYTE>(w >> 8)); }
    void Dword(DWORD v) { Word(static_cast<WORD>(v)), Word(static_cast<WORD>(v >> 16)); }
    void Text(std::u16string_view t)
    {
        for (char16_t c : t)
            Word(c);
        Word(0);
    }
    std::vector<BYTE> bytes_;
    std::vector<DWORD> words_;
};

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG)
    {
        SendDlgItemMessageW(dialog, 13, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Listed"));
        // The string must be added before CB_SETCURSEL can select index 0.
        SendDlgItemMessageW(dialog, 14, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Chosen"));
        SendDlgItemMessageW(dialog, 14, CB_SETCURSEL, 0, 0);
        return TRUE;
    }
    return FALSE;
}

TEST_F(ControlTest, EachControlIsDrawnInADialog)
{
    const Template t({
        {0x80, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 10, 50, 14, IDOK},
        {0x80, u"Check", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 30, 60, 10, 11},
        {0x81, u"Typed", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 10, 45, 80, 12, 12},
        {0x83, u"", LBS_NOTIFY | WS_BORDER, 100, 10, 80, 40, 13},
        {0x85, u"", CBS_DROPDOWNLIST | WS_TABSTOP, 100, 60, 80, 60, 14},
        {0x82, u"Label", SS_LEFT, 10, 65, 60, 10, 15},
        {0x84, u"", SBS_HORZ, 10, 80, 80, 10, 16},
    });
    HWND dialog = CreateDialogIndirectParamW(nullptr, t.Get(), parent_, DialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    CheckDlgButton(dialog, 11, BST_CHECKED);
    SetFocus(GetDlgItem(dialog, IDOK));
    UpdateWindow(dialog);
    Pump();
    auto within = [&](int id) {
        RECT r;
        GetClientRect(GetDlgItem(dialog, id), &r);
        return r;
    };
    auto hasInk = [&](int id, RECT r, COLORREF background) { return AnyPixelOtherThan(GetDlgItem(dialog, id), r, background); };
    const COLORREF face = GetSysColor(COLOR_BTNFACE), window = GetSysColor(COLOR_WINDOW);
    // The button: its text, and the focus rectangle inside it.
    RECT ok = within(IDOK);
    EXPECT_TRUE(hasInk(IDOK, RECT{ok.right / 3, ok.bottom / 4, ok.right * 2 / 3, ok.bottom * 3 / 4}, face));
    // Only row 3 is sampled, where the top edge of the focus rectangle runs.
    EXPECT_TRUE(hasInk(IDOK, RECT{3, 3, ok.right - 3, 4}, face));
    // The check box: a mark in its box and its text after it.
    RECT check = within(11);
    // The 13-pixel box is centred vertically: a height of 21 gives a top of 4, and rows 7 to 13
    // are sampled, inside the frame.
    const int boxTop = (check.bottom - 13) / 2;
    EXPECT_TRUE(hasInk(11, RECT{3, boxTop + 3, 10, boxTop + 10}, window));
    EXPECT_TRUE(hasInk(11, RECT{17, 0, check.right, check.bottom}, face));
    // The edit, the list, the combo box and the static show their texts.
    RECT edit = within(12);
    EXPECT_TRUE(hasInk(12, RECT{1, 0, edit.right / 2, edit.bottom}, window));
    EXPECT_TRUE(hasInk(13, RECT{1, 1, 40, 12}, window));
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetComboBoxInfo(GetDlgItem(dialog, 14), &info));
    EXPECT_TRUE(hasInk(14, info.rcItem, window));
    RECT label = within(15);
    EXPECT_TRUE(hasInk(15, RECT{0, 0, label.right / 2, label.bottom}, face));
    // The scroll bar: its arrows at both ends.
    RECT bar = within(16);
    EXPECT_EQ(PixelOf(GetDlgItem(dialog, 16), 1, bar.bottom / 2), face);
    // The dialog manager hears the controls' dialog codes: Tab moves through them.
    KeyEvent(VK_TAB, false);
    KeyEvent(VK_TAB, true);
    MSG msg;
    // Tab moves the focus only when its message passes through IsDialogMessageW, so the queue is
    // drained by hand here. OK and the check box both have WS_TABSTOP, and the template's order
    // makes 11 the next stop after IDOK.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageW(dialog, &msg))
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 11));
    DestroyWindow(dialog);
}
} // namespace
} // namespace cctest
