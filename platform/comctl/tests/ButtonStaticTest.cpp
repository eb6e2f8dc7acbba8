/*
 * Drives the Button and Static controls with real mouse and key input and with messages, then
 * checks what the parent was told, what the control answers and which pixels it shows. A test
 * makes its controls with Make, calls Settle where creation and first paint must not count, acts,
 * and reads the parent's log through CodesFrom, Of or Take. CodesFrom and Take empty that log
 * while Of leaves it, so the order of these calls decides which step a message belongs to. Tests
 * that need a background of their own set ParentLog's answer before the first paint.
 */
#include "ControlTestSupport.h"

namespace cctest
{
namespace
{
using Codes = std::vector<UINT>;

HBRUSH RedBrush()
{
    // One brush is made on first use and kept for the whole run, so an answer to WM_CTLCOLORSTATIC
    // can return it at each paint without making or deleting anything.
    static HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    return brush;
}

TEST_F(ControlTest, AClickOnAPushButtonNotifiesInOrder)
{
    HWND plain = Make(u"Button", u"OK", BS_PUSHBUTTON, 10, 10, 80, 24, 1);
    HWND notify = Make(u"Button", u"Apply", BS_PUSHBUTTON | BS_NOTIFY, 100, 10, 80, 24, 2);
    Settle();
    ClickAt(plain, 40, 12);
    // Without BS_NOTIFY the parent hears the click alone, although the press has also moved the
    // focus to the button.
    EXPECT_EQ(CodesFrom(plain), (Codes{BN_CLICKED}));
    EXPECT_EQ(GetFocus(), plain);
    ClickAt(notify, 40, 12);
    // The press gives the focus and then the highlight; the release takes the highlight away
    // before the click is reported.
    EXPECT_EQ(CodesFrom(notify), (Codes{BN_SETFOCUS, BN_HILITE, BN_UNHILITE, BN_CLICKED}));
    // The focus leaves with a notification; a press released outside is no click.
    SetFocus(plain);
    // CodesFrom empties the whole log, not just this control's entries, so it can be asked once
    // per step.
    EXPECT_EQ(CodesFrom(notify), (Codes{BN_KILLFOCUS}));
    POINT p{40, 12};
    // MouseTo takes screen coordinates, so the client point has to be converted first.
    ClientToScreen(plain, &p);
    MouseTo(p.x, p.y);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    Pump();
    // Read between press and release, while the button is still held down.
    EXPECT_EQ(SendMessageW(plain, BM_GETSTATE, 0, 0), static_cast<LRESULT>(BST_PUSHED | BST_FOCUS));
    // The button is 80 by 24, so the pointer goes from (40, 12) to (240, 112) in its client area,
    // well outside.
    MouseTo(p.x + 200, p.y + 100);
    MouseButton(MOUSEEVENTF_LEFTUP);
    Pump();
    EXPECT_EQ(CodesFrom(plain), Codes{});
    // The release outside clears the pushed bit and the capture, but the focus stays where the
    // press put it.
    EXPECT_EQ(SendMessageW(plain, BM_GETSTATE, 0, 0), static_cast<LRESULT>(BST_FOCUS));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ControlTest, SpaceClicksTheFocusedButtonAndBmClickClicksAnyEnabledOne)
{
    HWND box = Make(u"Button", u"Check", BS_AUTOCHECKBOX, 10, 10, 100, 20, 3);
    Settle();
    SetFocus(box);
    // Drops what the focus change logged, so the next check sees only the key's effect.
    Take();
    Press(VK_SPACE);
    EXPECT_EQ(CodesFrom(box), (Codes{BN_CLICKED}));
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    // BM_CLICK acts like a click on an automatic box: the check goes from 1 back to 0 and the
    // parent hears one BN_CLICKED.
    SendMessageW(box, BM_CLICK, 0, 0);
    EXPECT_EQ(CodesFrom(box), (Codes{BN_CLICKED}));
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // On a disabled box BM_CLICK neither notifies nor toggles.
    EnableWindow(box, FALSE);
    SendMessageW(box, BM_CLICK, 0, 0);
    EXPECT_EQ(CodesFrom(box), Codes{});
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(ControlTest, CheckBoxesStepThroughTheirStatesOnClicks)
{
    // The automatic styles step by themselves, the three-state one through 0, 1, 2 and back to 0.
    // The manual styles report the click but stay at 0, because changing the check is left to the
    // parent.
    struct Case
    {
        DWORD style;
        std::vector<LRESULT> after; // BM_GETCHECK after each of three clicks
    } cases[] = {
        {BS_AUTOCHECKBOX, {1, 0, 1}},
        {BS_AUTO3STATE, {1, 2, 0}},
        {BS_CHECKBOX, {0, 0, 0}},
        {BS_3STATE, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        HWND box = Make(u"Button", u"Box", c.style, 10, 10, 120, 20, 7);
        Settle();
        for (LRESULT expected : c.after)
        {
            ClickAt(box, 5, 10);
            EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), expected) << c.style;
            EXPECT_EQ(CodesFrom(box), (Codes{BN_CLICKED}));
        }
        // BST_INDETERMINATE is checked for a two-state box; other bits are ignored.
        SendMessageW(box, BM_SETCHECK, BST_INDETERMINATE, 0);
        const bool three = c.style == BS_AUTO3STATE || c.style == BS_3STATE;
        EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), three ? BST_INDETERMINATE : BST_CHECKED);
        // As bits, -8 ends in 000, so the two bits that hold a check state are clear and the box
        // becomes unchecked although higher bits are set.
        SendMessageW(box, BM_SETCHECK, static_cast<WPARAM>(-8), 0);
        EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
        // The next case puts its box at the same place, so this one has to go first.
        DestroyWindow(box);
    }
}

TEST_F(ControlTest, AutoRadioButtonsCheckOnlyOneOfTheirGroup)
{
    // WS_GROUP starts a new group at a, at other and at manual, so a, b and c form one group and
    // the last two stand alone.
    HWND a = Make(u"Button", u"A", BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 100, 20, 11);
    HWND b = Make(u"Button", u"B", BS_AUTORADIOBUTTON, 10, 40, 100, 20, 12);
    HWND c = Make(u"Button", u"C", BS_AUTORADIOBUTTON, 10, 70, 100, 20, 13);
    HWND other = Make(u"Button", u"D", BS_AUTORADIOBUTTON | WS_GROUP, 10, 100, 100, 20, 14);
    HWND manual = Make(u"Button", u"E", BS_RADIOBUTTON | WS_GROUP, 10, 130, 100, 20, 15);
    Settle();
    // Checked beforehand, to show that clicks in the first group leave a neighbouring group as it
    // was.
    SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
    // The click on a checks it and the click on c moves the check on, which gives 0, 0, 1 and the
    // untouched 1 of other.
    ClickAt(a, 5, 10);
    ClickAt(c, 5, 10);
    auto checks = [&] {
        return std::vector<LRESULT>{SendMessageW(a, BM_GETCHECK, 0, 0), SendMessageW(b, BM_GETCHECK, 0, 0),
                                    SendMessageW(c, BM_GETCHECK, 0, 0), SendMessageW(other, BM_GETCHECK, 0, 0)};
    };
    EXPECT_EQ(checks(), (std::vector<LRESULT>{0, 0, 1, 1}));
    ClickAt(b, 5, 10);
    EXPECT_EQ(checks(), (std::vector<LRESULT>{0, 1, 0, 1}));
    Take();
    ClickAt(manual, 5, 10);
    // A plain BS_RADIOBUTTON reports the click but does not check itself.
    EXPECT_EQ(SendMessageW(manual, BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(CodesFrom(manual), (Codes{BN_CLICKED}));
    // Radio buttons report double clicks without BS_NOTIFY.
    POINT p{5, 10};
    ClientToScreen(b, &p);
    MouseTo(p.x, p.y);
    // Both presses are sent at one point with no pumping between them, so that the second falls
    // within the double-click time and distance. It is reported as BN_DOUBLECLICKED in place of a
    // second BN_CLICKED.
    for (int i = 0; i < 2; ++i)
    {
        MouseButton(MOUSEEVENTF_LEFTDOWN);
        MouseButton(MOUSEEVENTF_LEFTUP);
    }
    Pump();
    EXPECT_EQ(CodesFrom(b), (Codes{BN_CLICKED, BN_DOUBLECLICKED}));
}

TEST_F(ControlTest, ButtonsAnswerTheDialogCodesTheDialogManagerReads)
{
    struct Case
    {
        DWORD style;
        LRESULT code;
    } cases[] = {
        {BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON}, {BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
        {BS_OWNERDRAW, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},  {BS_AUTOCHECKBOX, DLGC_BUTTON},
        {BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON}, {BS_RADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
        {BS_GROUPBOX, DLGC_STATIC},
    };
    // A push button answers whether it is the default one, a radio button marks itself as such,
    // and a group box answers like a static because it takes no input.
    for (const Case& c : cases)
    {
        HWND b = Make(u"Button", u"x", c.style, 10, 10, 80, 20);
        EXPECT_EQ(SendMessageW(b, WM_GETDLGCODE, 0, 0), c.code) << c.style;
        DestroyWindow(b);
    }
    // BM_SETSTYLE moves the default between buttons, as the dialog manager does.
    HWND b = Make(u"Button", u"x", BS_PUSHBUTTON | BS_NOTIFY, 10, 10, 80, 20);
    SendMessageW(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    // BM_SETSTYLE replaces only the type bits under BS_TYPEMASK; BS_NOTIFY lies outside them and
    // must survive.
    EXPECT_EQ(GetWindowLongW(b, GWL_STYLE) & (BS_TYPEMASK | BS_NOTIFY), static_cast<LONG>(BS_DEFPUSHBUTTON | BS_NOTIFY));
    EXPECT_EQ(SendMessageW(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    Make(u"Static", u"label", SS_LEFT, 10, 50, 80, 20);
    // This is the only static among the parent's children, so a search by class finds it.
    EXPECT_EQ(SendMessageW(FindWindowExW(parent_, nullptr, u"Static", nullptr), WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

TEST_F(ControlTest, OwnerDrawnButtonsAreDrawnByTheParentWithTheirStateAndRectangle)
{
    HWND b = Make(u"Button", u"Own", BS_PUSHBUTTON, 30, 40, 90, 26, 21);
    Settle();
    // Made owner-drawn afterwards, as skinned buttons are.
    SendMessageW(b, BM_SETSTYLE, BS_OWNERDRAW, TRUE);
    // Nothing is pumped after BM_SETSTYLE, so the single draw has to have happened inside that
    // call. Its lParam of TRUE asks for the redraw.
    auto draws = Of(WM_DRAWITEM);
    ASSERT_EQ(draws.size(), 1u);
    const DRAWITEMSTRUCT& d = draws[0].draw;
    EXPECT_EQ(d.CtlType, static_cast<UINT>(ODT_BUTTON));
    EXPECT_EQ(d.CtlID, 21u);
    EXPECT_EQ(draws[0].wParam, 21u);
    EXPECT_EQ(d.hwndItem, b);
    EXPECT_EQ(d.itemAction, ODA_DRAWENTIRE);
    // The rectangle is in the button's own client coordinates: 0, 0, 90, 26, although the button
    // sits at 30, 40 in the parent.
    EXPECT_EQ(d.rcItem.left, 0);
    EXPECT_EQ(d.rcItem.top, 0);
    EXPECT_EQ(d.rcItem.right, 90);
    EXPECT_EQ(d.rcItem.bottom, 26);
    EXPECT_EQ(d.itemState, 0u);
    // Of does not empty the log, so the first draw must be taken out before the next count.
    Take();
    SendMessageW(b, BM_SETSTATE, TRUE, 0);
    draws = Of(WM_DRAWITEM);
    ASSERT_EQ(draws.size(), 1u);
    // A change of the pushed state alone is announced as ODA_SELECT, not as a full redraw.
    EXPECT_EQ(draws[0].draw.itemAction, ODA_SELECT);
    EXPECT_EQ(draws[0].draw.itemState, ODS_SELECTED);
    // The press by mouse: selected and focused while down.
    SendMessageW(b, BM_SETSTATE, FALSE, 0);
    Take();
    ClickAt(b, 10, 10);
    bool sawPressed = false;
    // A click causes several draws, for focus, press and release, so the loop looks for one that
    // carries exactly the two states together.
    for (const Heard& h : Of(WM_DRAWITEM))
        sawPressed |= h.draw.itemState == (ODS_SELECTED | ODS_FOCUS);
    EXPECT_TRUE(sawPressed);
    EnableWindow(b, FALSE);
    // Emptied after EnableWindow, so the draws found below come from the repaint that UpdateWindow
    // forces.
    Take();
    UpdateWindow(b);
    draws = Of(WM_DRAWITEM);
    ASSERT_FALSE(draws.empty());
    EXPECT_TRUE(draws.back().draw.itemState & ODS_DISABLED);
}

TEST_F(ControlTest, ButtonsPaintTheirLookAndTheParentsBrush)
{
    HWND push = Make(u"Button", u"Push", BS_PUSHBUTTON, 10, 10, 100, 30, 31);
    HWND box = Make(u"Button", u"Check me", BS_AUTOCHECKBOX, 10, 60, 150, 20, 32);
    HWND group = Make(u"Button", u"Group", BS_GROUPBOX, 200, 10, 150, 100, 33);
    // Set before Settle so that the first paint already gets the brush. The lambda refers to the
    // local variable box and must not run once the test body has ended; TearDown clears it before
    // destroying the parent.
    ParentLog::Instance().answer = [&](HWND, UINT m, WPARAM, LPARAM lParam, LRESULT& r)
    {
        // Returning false passes the message on to DefWindowProcW, so the other controls keep
        // their usual background.
        if (m != WM_CTLCOLORSTATIC || reinterpret_cast<HWND>(lParam) != box)
            return false;
        r = reinterpret_cast<LRESULT>(RedBrush());
        return true;
    };
    Settle();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Push button: face, border, text in the middle.
    EXPECT_EQ(PixelOf(push, 5, 15), face);
    EXPECT_EQ(PixelOf(push, 0, 15), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_TRUE(AnyPixelOtherThan(push, RECT{30, 8, 70, 22}, face));
    // Focus rectangle appears with the focus.
    const RECT focusLine{3, 3, 97, 4};
    // Right and bottom edges are exclusive: this looks at the single row y = 3, from x = 3 to x =
    // 96.
    EXPECT_FALSE(AnyPixelOtherThan(push, focusLine, face));
    SetFocus(push);
    Pump();
    EXPECT_TRUE(AnyPixelOtherThan(push, focusLine, face));
    // The check box's background is the parent's brush; the box is empty until checked.
    EXPECT_EQ(PixelOf(box, 145, 2), RGB(255, 0, 0));
    const RECT inside{3, 6, 10, 13};
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    // The area lies inside the box's border, so any pixel that is not the window colour must
    // belong to the check mark.
    EXPECT_FALSE(AnyPixelOtherThan(box, inside, window));
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    Pump();
    EXPECT_TRUE(AnyPixelOtherThan(box, inside, window));
    EXPECT_TRUE(AnyPixelOtherThan(box, RECT{17, 2, 60, 18}, RGB(255, 0, 0))); // its text
    // The group box frames its area and clicks go through it.
    EXPECT_EQ(PixelOf(group, 0, 60), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(SendMessageW(group, WM_NCHITTEST, 0, MAKELPARAM(250, 60)), HTTRANSPARENT);
}

TEST_F(ControlTest, ButtonImagesFontsAndTexts)
{
    HWND b = Make(u"Button", u"", BS_PUSHBUTTON | BS_BITMAP, 10, 10, 60, 40);
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all{0, 0, 16, 16};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(memory, &all, blue);
    // A bitmap can be selected into only one device context at a time, so it is taken out here
    // before the button draws it.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // BM_SETIMAGE returns the image held before, which is none at this point.
    EXPECT_EQ(SendMessageW(b, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)), 0);
    EXPECT_EQ(SendMessageW(b, BM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bitmap));
    EXPECT_EQ(SendMessageW(b, BM_GETIMAGE, IMAGE_ICON, 0), 0);
    EXPECT_EQ(SendMessageW(b, BM_SETIMAGE, 99, 0), 0); // not an image type: nothing changes
    Settle();
    // The 16 by 16 image centred in a 60 by 40 button covers x 22 to 37 and y 12 to 27, so the
    // point (30, 20) falls inside it.
    EXPECT_EQ(PixelOf(b, 30, 20), RGB(0, 0, 255));
    // Taking the image away hands the bitmap back. The test made it and deletes it, but only after
    // the button has let go of it.
    EXPECT_EQ(SendMessageW(b, BM_SETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bitmap));
    DeleteObject(bitmap);
    DeleteObject(blue);
    HFONT font = CreateFontW(-20, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, u"Sans");
    SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    EXPECT_EQ(SendMessageW(b, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
    // The button goes before the font it was told to use.
    DestroyWindow(b);
    DeleteObject(font);
}

TEST_F(ControlTest, StaticsNotifyOnlyWithSsNotifyAndAreTransparentOtherwise)
{
    HWND quiet = Make(u"Static", u"quiet", SS_LEFT, 10, 10, 100, 20, 41);
    HWND loud = Make(u"Static", u"loud", SS_LEFT | SS_NOTIFY, 10, 40, 100, 20, 42);
    Settle();
    ClickAt(quiet, 10, 10);
    // This check also empties the log, so the click is made again below to look at the raw
    // messages.
    EXPECT_TRUE(CodesFrom(quiet).empty());
    bool parentHeardTheClick = false;
    Take();
    ClickAt(quiet, 10, 10);
    // A static without SS_NOTIFY lets the mouse through, so the press arrives at the parent as its
    // own WM_LBUTTONDOWN.
    for (const Heard& h : Take())
        parentHeardTheClick |= h.message == WM_LBUTTONDOWN;
    EXPECT_TRUE(parentHeardTheClick);
    ClickAt(loud, 10, 10);
    EXPECT_EQ(CodesFrom(loud), (Codes{STN_CLICKED}));
    EnableWindow(loud, FALSE);
    EnableWindow(loud, TRUE);
    EXPECT_EQ(CodesFrom(loud), (Codes{STN_DISABLE, STN_ENABLE}));
}

TEST_F(ControlTest, StaticsDrawTextFramesImagesAndOwnerDrawing)
{
    HWND text = Make(u"Static", u"Hello", SS_CENTER, 10, 10, 120, 20, 51);
    HWND black = Make(u"Static", nullptr, SS_BLACKRECT, 150, 10, 30, 30, 52);
    HWND frame = Make(u"Static", nullptr, SS_BLACKFRAME, 200, 10, 30, 30, 53);
    HWND owner = Make(u"Static", nullptr, SS_OWNERDRAW, 250, 10, 40, 30, 54);
    HWND etched = Make(u"Static", nullptr, SS_ETCHEDHORZ, 10, 100, 100, 2, 55);
    // Its text is empty, so nothing but the brush can colour the pixel tested below.
    HWND red = Make(u"Static", u"", SS_LEFT, 10, 140, 50, 20, 56);
    ParentLog::Instance().answer = [&](HWND, UINT m, WPARAM, LPARAM lParam, LRESULT& r)
    {
        if (m != WM_CTLCOLORSTATIC || reinterpret_cast<HWND>(lParam) != red)
            return false;
        r = reinterpret_cast<LRESULT>(RedBrush());
        return true;
    };
    Settle();
    UpdateWindow(owner);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_TRUE(AnyPixelOtherThan(text, RECT{40, 2, 80, 18}, face));
    EXPECT_FALSE(AnyPixelOtherThan(text, RECT{0, 0, 20, 20}, face)); // centred: the left stays empty
    EXPECT_EQ(PixelOf(black, 15, 15), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(PixelOf(frame, 0, 15), GetSysColor(COLOR_WINDOWFRAME));
    // Unlike the filled rectangle, a frame leaves its middle free of the frame colour.
    EXPECT_NE(PixelOf(frame, 15, 15), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_NE(PixelOf(etched, 50, 0), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(PixelOf(red, 25, 10), RGB(255, 0, 0));
    // Drops the draws of the first paint, so that exactly one is left after the forced repaint.
    ParentLog::Instance().heard.clear();
    InvalidateRect(owner, nullptr, TRUE);
    UpdateWindow(owner);
    auto draws = Of(WM_DRAWITEM);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].draw.CtlType, static_cast<UINT>(ODT_STATIC));
    EXPECT_EQ(draws[0].draw.CtlID, 54u);
    EXPECT_EQ(draws[0].draw.rcItem.right, 40);
    EXPECT_EQ(draws[0].draw.rcItem.bottom, 30);
}

TEST_F(ControlTest, StaticImagesAreExchangedAndSizeTheControl)
{
    HWND image = Make(u"Static", nullptr, SS_BITMAP, 10, 10, 100, 100, 61);
    HWND centred = Make(u"Static", nullptr, SS_BITMAP | SS_CENTERIMAGE, 150, 10, 100, 100, 62);
    HDC screen = GetDC(nullptr);
    HBITMAP a = CreateCompatibleBitmap(screen, 24, 12);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(SendMessageW(image, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(a)), 0);
    EXPECT_EQ(SendMessageW(image, STM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(a));
    RECT r;
    // Without SS_CENTERIMAGE the control shrinks from 100 by 100 to the bitmap's 24 by 12; with
    // it, as checked next, the control keeps its size.
    GetClientRect(image, &r);
    EXPECT_EQ(r.right, 24);
    EXPECT_EQ(r.bottom, 12);
    SendMessageW(centred, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(a));
    GetClientRect(centred, &r);
    EXPECT_EQ(r.right, 100);
    // The wrong kind of image for the style is refused.
    EXPECT_EQ(SendMessageW(image, STM_SETICON, 0, 0), 0);
    // Getting the bitmap back here proves that the refused STM_SETICON did not remove it.
    EXPECT_EQ(SendMessageW(image, STM_SETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(a));
    // Both controls are destroyed before the bitmap is deleted, since centred still holds it.
    DestroyWindow(image);
    DestroyWindow(centred);
    DeleteObject(a);
}

TEST_F(ControlTest, ButtonAndStaticTextsTakeHostileInput)
{
    HWND s = Make(u"Static", u"x", SS_LEFT | SS_ENDELLIPSIS, 10, 10, 100, 20);
    HWND b = Make(u"Button", u"x", BS_PUSHBUTTON, 10, 40, 100, 20);
    const char16_t withNul[] = u"ab\0cd";
    // The text is passed as a plain pointer without a length, so it ends at the first null and
    // "cd" is not seen.
    EXPECT_TRUE(SendMessageW(s, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(withNul)));
    EXPECT_EQ(TextOf(s), u"ab");
    // Two surrogates without partners must survive storing and painting unchanged; the text is not
    // repaired.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    EXPECT_TRUE(SendMessageW(b, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lone)));
    EXPECT_TRUE(SendMessageW(s, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lone)));
    Settle();
    EXPECT_EQ(TextOf(b), std::u16string(lone));
    // A null text pointer empties the text and still counts as success.
    EXPECT_TRUE(SendMessageW(s, WM_SETTEXT, 0, 0));
    EXPECT_EQ(GetWindowTextLengthW(s), 0);
    // A 100 MB text is kept whole; drawing it with an ellipsis stays on one line.
    std::u16string huge(50u << 20, u'w');
    EXPECT_TRUE(SendMessageW(s, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(huge.c_str())));
    // 50 << 20 is 52,428,800 units of two bytes each, a count that still fits the int returned
    // here.
    EXPECT_EQ(GetWindowTextLengthW(s), static_cast<int>(huge.size()));
    char16_t small[4];
    // The size of 4 includes the terminating null, so three characters are copied and three are
    // reported.
    EXPECT_EQ(SendMessageW(s, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(small)), 3);
    EXPECT_EQ(std::u16string(small), u"www");
    // Any nonzero wParam means pushed, and the push state must not leak into the check state.
    EXPECT_EQ(SendMessageW(b, BM_SETSTATE, static_cast<WPARAM>(-1), 0), 0);
    EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), 0);
}
} // namespace
} // namespace cctest
