/*
 * Checks how dialogs are built from templates, from raw bytes to live windows, along with the
 * helper functions that talk to their controls. A DialogSpec is turned into bytes by
 * TemplateBytes. Those bytes go either to ReadDialogTemplate and LayOutDialog, which need no
 * window, or to the dialog creation calls, where TestDialogProc and the control classes record
 * what they receive in the shared SpyLog. A test that cares about message order takes the log
 * before sending messages of its own. CurrentDialogAnswer lets a test replace the default replies.
 * Dialogs listed in dialogs_ are destroyed by the fixture at the end.
 */
#include "DialogTestSupport.h"

#include "platform/user/DialogState.h"

#include <optional>

namespace dlgtest
{
namespace
{
constexpr WORD kCompiledDialog = 100; // IDD_COMPILED of test.rc

// IDD_COMPILED of test.rc, written out by hand.
DialogSpec CompiledSpec()
{
    DialogSpec d;
    d.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    d.x = 10, d.y = 20, d.cx = 200, d.cy = 100;
    d.caption = u"Compiled";
    // Control supplies WS_CHILD and WS_VISIBLE. The empty class name then makes TemplateBytes
    // write 0xFFFF and the ordinal in place of a class string.
    auto ordinal = [](WORD cls, const char16_t* text, DWORD style, DWORD id, short x, short y, short cx, short cy)
    {
        ItemSpec i = Control(u"", text, style, id, x, y, cx, cy);
        i.className.clear();
        i.classOrdinal = cls;
        return i;
    };
    d.items = {
        ordinal(0x82, u"&Name:", SS_LEFT | WS_GROUP, 10, 7, 9, 40, 8),
        ordinal(0x81, u"", ES_LEFT | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 11, 50, 7, 100, 14),
        Control(u"TvqDlgItem", u"Custom", WS_TABSTOP, 12, 7, 30, 60, 12),
        ordinal(0x80, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 90, 80, 50, 14),
        ordinal(0x80, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, 143, 80, 50, 14),
    };
    // Index 2 is the TvqDlgItem control, identifier 12. Its extended style is read back from the
    // live window below.
    d.items[2].exStyle = WS_EX_CLIENTEDGE;
    return d;
}

std::vector<BYTE> ResourceBytes(WORD id)
{
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_DIALOG);
    EXPECT_NE(found, nullptr);
    // EXPECT_NE only records the failure, and the ASSERT macros cannot be used in a function that
    // returns a value. The empty vector keeps the code below from locking a resource that was not
    // found.
    if (!found)
        return {};
    auto* data = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
    return std::vector<BYTE>(data, data + SizeofResource(nullptr, found));
}

// What can be seen of a dialog: its frame and texts, and every control in order.
std::vector<std::u16string> Describe(HWND dialog)
{
    std::vector<std::u16string> out;
    auto rectText = [](const RECT& r)
    {
        // Digits, commas and minus signs are ASCII, so widening the string character by character
        // gives correct UTF-16.
        std::string s = std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                        std::to_string(r.bottom);
        return std::u16string(s.begin(), s.end());
    };
    auto describe = [&](HWND w, HWND relativeTo)
    {
        char16_t cls[64] = {}, text[128] = {};
        GetClassNameW(w, cls, 64);
        GetWindowTextW(w, text, 128);
        RECT r;
        GetWindowRect(w, &r);
        // A RECT is passed as two POINTs. With relativeTo null the dialog's own rectangle stays in
        // screen coordinates; a control's becomes relative to the dialog's client area, so it does
        // not depend on where the dialog stands.
        MapWindowPoints(nullptr, relativeTo, reinterpret_cast<POINT*>(&r), 2);
        std::string num = std::to_string(GetDlgCtrlID(w)) + " " + std::to_string(GetWindowLongW(w, GWL_STYLE)) + " " +
                          std::to_string(GetWindowLongW(w, GWL_EXSTYLE));
        out.push_back(std::u16string(cls) + u"|" + text + u"|" + std::u16string(num.begin(), num.end()) + u"|" +
                      rectText(r));
    };
    describe(dialog, nullptr);
    // The walk follows the sibling order of the windows, so a control created out of template
    // order shows up as a difference even when its text and place are right.
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        describe(c, dialog);
    return out;
}

TEST_F(DialogTest, CompiledAndMemoryTemplatesAreTheSameBytesAndMakeTheSameDialog)
{
    TemplateBytes memory(CompiledSpec());
    // The byte comparison comes first: if it fails, the handwritten spec or TemplateBytes has
    // drifted from the resource, and later differences between the windows follow from that.
    EXPECT_EQ(ResourceBytes(kCompiledDialog), memory.bytes);

    HWND compiled = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kCompiledDialog), nullptr, TestDialogProc, 0);
    ASSERT_NE(compiled, nullptr);
    // Modeless adds its dialogs to dialogs_ itself; one created directly must be added by hand or
    // TearDown will not destroy it.
    dialogs_.push_back(compiled);
    HWND built = Modeless(memory);
    ASSERT_NE(built, nullptr);
    DialogSpec classicSpec = CompiledSpec();
    // The classic form has no weight, italic, charset or help identifiers and uses 16-bit control
    // identifiers. The description must still come out equal, since this spec keeps the default
    // values for those fields.
    classicSpec.extended = false;
    TemplateBytes classicBytes(classicSpec);
    HWND classic = Modeless(classicBytes);
    ASSERT_NE(classic, nullptr);

    const auto seen = Describe(compiled);
    EXPECT_EQ(Describe(built), seen);
    EXPECT_EQ(Describe(classic), seen);
    // One line for the dialog and five for its controls. ASSERT is needed because the lines below
    // index into the vector.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[1].substr(0, 14), u"Static|&Name:|");
    EXPECT_EQ(seen[2].substr(0, 6), u"Edit||");
    EXPECT_EQ(seen[3].substr(0, 18), u"TvqDlgItem|Custom|");
    EXPECT_EQ(seen[4].substr(0, 10), u"Button|OK|");

    char16_t cls[16] = {};
    GetClassNameW(compiled, cls, 16);
    EXPECT_EQ(std::u16string(cls), u"#32770");
    // WS_EX_CLIENTEDGE comes from the template. WS_EX_NOPARENTNOTIFY is not in the spec, so the
    // dialog manager must have added it.
    EXPECT_EQ(GetWindowLongW(GetDlgItem(compiled, 12), GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY),
              static_cast<LONG>(WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY));
    // The spec sets no extended style for the dialog; this bit is derived from DS_MODALFRAME.
    EXPECT_TRUE(GetWindowLongW(compiled, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
    EXPECT_FALSE(IsWindowVisible(compiled)); // no WS_VISIBLE in the template
}

TEST_F(DialogTest, ControlPositionsAreDialogUnitsOfTheTemplateFontAt96And144Dpi)
{
    const std::vector<BYTE> bytes = ResourceBytes(kCompiledDialog);
    std::optional<tvq::user::DialogTemplate> t = tvq::user::ReadDialogTemplate(bytes.data(), bytes.size());
    ASSERT_TRUE(t);
    // For the 8 point font, 8 * 96 / 72 is 10.67, which rounds to 11, and 8 * 144 / 72 is exactly
    // 16. The height is negative because it then means character height and not cell height.
    struct Case
    {
        UINT dpi;
        LONG height; // -points * dpi / 72
    } cases[] = {{96, -11}, {144, -16}};
    SIZE units[2];
    for (int n = 0; n < 2; ++n)
    {
        SCOPED_TRACE(cases[n].dpi);
        HFONT font = tvq::user::CreateTemplateFont(*t, cases[n].dpi);
        LOGFONTW lf{};
        GetObjectW(font, sizeof(lf), &lf);
        EXPECT_EQ(lf.lfHeight, cases[n].height);
        EXPECT_EQ(std::u16string(lf.lfFaceName), u"MS Shell Dlg");

        // The base units as the format defines them: the mean width of the 52 Latin letters,
        // rounded, and the cell height.
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE letters{};
        GetTextExtentPoint32W(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        // The font must be out of the device context before the context is deleted and before
        // DeleteObject, which fails on a font that is still selected.
        SelectObject(dc, old);
        DeleteDC(dc);
        units[n] = tvq::user::BaseUnitsOfFont(font);
        // Dividing the width of 52 letters by 26 gives twice the mean, so adding 1 and halving
        // rounds to nearest. A width of 338 gives 13, then 14 / 2 = 7, for a mean of 6.5.
        EXPECT_EQ(units[n].cx, (letters.cx / 26 + 1) / 2);
        EXPECT_EQ(units[n].cy, tm.tmHeight);
        DeleteObject(font);

        // The edit control at 50, 7 sized 100 x 14 units.
        const auto layout = tvq::user::LayOutDialog(*t, units[n]);
        const RECT edit = layout.items[1];
        // A horizontal unit is a quarter of the base width. The doubled product plus 4, over 8,
        // rounds to nearest: with a base width of 6, 50 units give 604 / 8 = 75 pixels.
        auto x = [&](int du) { return (du * units[n].cx * 2 + 4) / 8; };
        // A vertical unit is an eighth of the base height, rounded the same way: with a height of
        // 13, 7 units give 190 / 16 = 11 pixels, from 11.375.
        auto y = [&](int du) { return (du * units[n].cy * 2 + 8) / 16; };
        EXPECT_EQ(edit.left, x(50));
        EXPECT_EQ(edit.top, y(7));
        // The size is converted on its own and not taken as the difference of two converted edges,
        // which could differ by a pixel through rounding.
        EXPECT_EQ(edit.right - edit.left, x(100));
        EXPECT_EQ(edit.bottom - edit.top, y(14));
        EXPECT_EQ(layout.client.right - layout.client.left, x(200));
    }
    // "MS Shell Dlg 2" is the same face as "MS Shell Dlg".
    tvq::user::DialogTemplate shell2 = *t;
    // Only the face changes in this copy, so any difference in the units below comes from the face
    // name.
    shell2.face = u"MS Shell Dlg 2";
    HFONT font2 = tvq::user::CreateTemplateFont(shell2, 96);
    const SIZE units2 = tvq::user::BaseUnitsOfFont(font2);
    DeleteObject(font2);
    EXPECT_EQ(units2.cx, units[0].cx);
    EXPECT_EQ(units2.cy, units[0].cy);
    // 144 DPI is half as large again as 96, within the rounding of a pixel.
    EXPECT_NEAR(units[1].cx, units[0].cx * 3 / 2.0, 1.0);
    // A base height of 13 would scale to 19.5, which no whole pixel can match; the tolerance of
    // 1.0 accepts 19 and 20.
    EXPECT_NEAR(units[1].cy, units[0].cy * 3 / 2.0, 1.0);

    // The dialog made at the screen's 96 DPI puts its controls there, and MapDialogRect agrees.
    HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kCompiledDialog), nullptr, TestDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    dialogs_.push_back(dialog);
    // The edit control's edges in dialog units: 50 + 100 = 150 on the right and 7 + 14 = 21 at the
    // bottom.
    RECT mapped{50, 7, 150, 21};
    ASSERT_TRUE(MapDialogRect(dialog, &mapped));
    RECT placed;
    GetWindowRect(GetDlgItem(dialog, 11), &placed);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, mapped.left);
    EXPECT_EQ(placed.top, mapped.top);
    EXPECT_EQ(placed.right, mapped.right);
    EXPECT_EQ(placed.bottom, mapped.bottom);
    RECT client;
    GetClientRect(dialog, &client);
    // A client rectangle starts at 0, 0, so right and bottom are its size. The 200 x 100 units of
    // the template measure the client area, without caption and frame.
    EXPECT_EQ(client.right, (200 * units[0].cx * 2 + 4) / 8);
    EXPECT_EQ(client.bottom, (100 * units[0].cy * 2 + 8) / 16);
}

TEST_F(DialogTest, CreationSendsTheFontToTheDialogAndEachControlThenInitDialog)
{
    DialogSpec d;
    // Visibility is needed for the focus and selection checks at the end of the test.
    d.style |= WS_VISIBLE;
    d.items = {Control(u"TvqLabel", u"&Label", 0, 10, 5, 5, 40, 8),
               Control(u"TvqEdit", u"", WS_TABSTOP | WS_BORDER, 11, 5, 15, 60, 12),
               Control(u"TvqButton", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 5, 30, 40, 14)};
    d.items[1].creationData = {1, 2, 3, 4};
    TemplateBytes bytes(d);
    const LPARAM param = 0x5EED;
    CurrentDialogAnswer() = nullptr;
    HWND dialog = Modeless(bytes, nullptr, param);
    ASSERT_NE(dialog, nullptr);
    // Taken before the WM_GETFONT and DM_GETDEFID sent below, so the record holds creation traffic
    // and not the test's own messages.
    const auto seen = SpyLog::Instance().Take();
    HWND label = GetDlgItem(dialog, 10), edit = GetDlgItem(dialog, 11), ok = GetDlgItem(dialog, IDOK);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);

    // Creation, fonts and WM_INITDIALOG in order, each on its window.
    std::vector<std::pair<HWND, UINT>> order;
    // WM_PARENTNOTIFY is let through the filter although the expected list has none, so a
    // notification from any control breaks the comparison. The dialog's own creation messages are
    // absent there because its procedure is attached after the window is made.
    for (const Seen& s : seen)
        if (s.message == WM_NCCREATE || s.message == WM_CREATE || s.message == WM_SETFONT ||
            s.message == WM_INITDIALOG || s.message == WM_PARENTNOTIFY)
        {
            order.emplace_back(s.window, s.message);
            if (s.message == WM_SETFONT)
            {
                EXPECT_EQ(reinterpret_cast<HFONT>(s.wParam), font);
            }
            if (s.message == WM_INITDIALOG)
            {
                // The label comes first in the template but has no WS_TABSTOP, so it is passed
                // over.
                EXPECT_EQ(reinterpret_cast<HWND>(s.wParam), edit); // the first tab stop
                EXPECT_EQ(s.lParam, param);
            }
        }
    const std::vector<std::pair<HWND, UINT>> expected = {
        {dialog, WM_SETFONT},
        {label, WM_NCCREATE}, {label, WM_CREATE}, {label, WM_SETFONT},
        {edit, WM_NCCREATE}, {edit, WM_CREATE}, {edit, WM_SETFONT},
        {ok, WM_NCCREATE}, {ok, WM_CREATE}, {ok, WM_SETFONT},
        {dialog, WM_INITDIALOG},
    };
    EXPECT_EQ(order, expected);
    // The creation data reaches the control as its size word and bytes.
    EXPECT_EQ(CreationDataSeen()[edit], (std::vector<BYTE>{4, 0, 1, 2, 3, 4}));
    // Uses count because operator[] would insert an empty entry and hide the difference.
    // ControlProc records nothing when the creation parameter is null.
    EXPECT_EQ(CreationDataSeen().count(ok), 0u);
    // Then the dialog shows with the focus on the first tab stop, its text selected.
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(GetFocus(), edit);
    bool selected = false;
    // The range 0 to -1 selects the whole text. The dialog manager sends it because ControlProc
    // answers WM_GETDLGCODE for TvqEdit with DLGC_HASSETSEL.
    for (const Seen& s : seen)
        selected |= s.window == edit && s.message == EM_SETSEL && s.wParam == 0 && s.lParam == -1;
    EXPECT_TRUE(selected);
    // The low word is the identifier of the BS_DEFPUSHBUTTON control and the high word says that a
    // default exists.
    EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
}

TEST_F(DialogTest, InitDialogGivesTheFocusToTheFirstTabStopOnlyWhenItAnswersTrue)
{
    DialogSpec d;
    d.style |= WS_VISIBLE;
    // Control 20 is a tab stop but disabled, and 21 is enabled but no tab stop, so 22 is the first
    // that qualifies. Control 23 stands for a choice the default would not make.
    d.items = {Control(u"TvqButton", u"Off", WS_TABSTOP | WS_DISABLED, 20, 0, 0, 10, 10),
               Control(u"TvqButton", u"No stop", 0, 21, 0, 10, 10, 10),
               Control(u"TvqButton", u"First", WS_TABSTOP, 22, 0, 20, 10, 10),
               Control(u"TvqButton", u"Chosen", WS_TABSTOP, 23, 0, 30, 10, 10)};
    TemplateBytes bytes(d);
    struct Case
    {
        const char* name;
        bool answersTrue;
        int setsFocusTo; // 0: none
        int expected;
    } cases[] = {
        {"TRUE: the first enabled tab stop", true, 0, 22},
        {"FALSE after choosing itself", false, 23, 23},
        {"TRUE overrides its choice", true, 23, 22},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CurrentDialogAnswer() = [&](HWND dialog, UINT message, WPARAM, LPARAM, INT_PTR& result)
        {
            if (message != WM_INITDIALOG)
                return false;
            if (c.setsFocusTo)
                SetFocus(GetDlgItem(dialog, c.setsFocusTo));
            // Two answers are in play: result is what the dialog manager receives, while the
            // returned true only tells TestDialogProc to pass it on instead of its own default.
            result = c.answersTrue;
            return true;
        };
        HWND dialog = Modeless(bytes);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.expected);
        // Destroyed within the loop so that the next case does not start with this dialog holding
        // the focus.
        DestroyWindow(dialog);
    }
}

TEST_F(DialogTest, WithoutSetFontTheSystemFontsUnitsApplyAndNoFontIsSent)
{
    DialogSpec d;
    // Leaves out both the DS_SETFONT bit and the font fields, which have to go together: the bit
    // tells the reader whether those fields are present.
    d.font = false;
    d.items = {Control(u"TvqEdit", u"", WS_TABSTOP, 11, 8, 8, 40, 16)};
    TemplateBytes bytes(d);
    HWND dialog = Modeless(bytes);
    ASSERT_NE(dialog, nullptr);
    for (const Seen& s : SpyLog::Instance().Take())
        EXPECT_NE(s.message, static_cast<UINT>(WM_SETFONT));
    EXPECT_EQ(SendMessageW(dialog, WM_GETFONT, 0, 0), 0);
    // Packs the system font's base width in the low word and its height in the high word.
    const LONG units = GetDialogBaseUnits();
    // The edit control's edges, 8 + 40 = 48 and 8 + 16 = 24.
    RECT r{8, 8, 48, 24};
    MapDialogRect(dialog, &r);
    EXPECT_EQ(r.left, (8 * LOWORD(units) * 2 + 4) / 8);
    EXPECT_EQ(r.bottom, (24 * HIWORD(units) * 2 + 8) / 16);
    RECT placed;
    GetWindowRect(GetDlgItem(dialog, 11), &placed);
    EXPECT_EQ(placed.right - placed.left, r.right - r.left);
    // Only dialogs have dialog units.
    SetLastError(0);
    // A plain popup has no dialog units to convert with. The last error was cleared first, so the
    // code checked next must come from this call.
    EXPECT_FALSE(MapDialogRect(Make(WS_POPUP, 0, 0, 10, 10), &r));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINDOW_NOT_DIALOG));
}

TEST_F(DialogTest, ItemHelpersSpeakToTheControls)
{
    DialogSpec d;
    // The radio buttons 20 to 22 have consecutive identifiers, because CheckRadioButton works on a
    // range. The check box 12 lies outside it.
    d.items = {Control(u"TvqEdit", u"start", WS_TABSTOP, 11, 0, 0, 40, 12),
               Control(u"TvqButton", u"Check", BS_AUTOCHECKBOX, 12, 0, 20, 40, 12),
               Control(u"TvqButton", u"One", BS_AUTORADIOBUTTON | WS_GROUP, 20, 0, 30, 40, 12),
               Control(u"TvqButton", u"Two", BS_AUTORADIOBUTTON, 21, 0, 40, 40, 12),
               Control(u"TvqButton", u"Three", BS_AUTORADIOBUTTON, 22, 0, 50, 40, 12)};
    TemplateBytes bytes(d);
    HWND dialog = Modeless(bytes);
    ASSERT_NE(dialog, nullptr);

    char16_t text[8];
    EXPECT_EQ(GetDlgItemTextW(dialog, 11, text, 8), 5u);
    EXPECT_EQ(std::u16string(text), u"start");
    EXPECT_EQ(GetDlgItemTextW(dialog, 11, text, 3), 2u); // cut to the buffer
    EXPECT_EQ(std::u16string(text), u"st");
    // The buffer still holds "st" here, so the empty string afterwards shows that the call clears
    // the buffer when the control does not exist.
    EXPECT_EQ(GetDlgItemTextW(dialog, 99, text, 8), 0u);
    EXPECT_EQ(text[0], 0);
    EXPECT_TRUE(SetDlgItemTextW(dialog, 11, u"changed"));
    EXPECT_FALSE(SetDlgItemTextW(dialog, 99, u"nobody"));

    // A signed result is compared by its bits, so -7 is 0xFFFFFFF9. A failed conversion gives 0,
    // which only the ok flag tells apart from a real zero. The table covers the limits of both
    // ranges: 4294967295 is accepted unsigned and one more is refused, while 2147483648 is refused
    // signed although its negative fits.
    struct IntCase
    {
        const char16_t* text;
        BOOL isSigned;
        BOOL ok;
        UINT value;
    } ints[] = {
        {u"42", FALSE, TRUE, 42},
        {u"  42  ", TRUE, TRUE, 42},
        {u"-7", TRUE, TRUE, static_cast<UINT>(-7)},
        {u"-7", FALSE, FALSE, 0},
        {u"12a", FALSE, FALSE, 0},
        {u"", FALSE, FALSE, 0},
        {u"4294967295", FALSE, TRUE, 4294967295u},
        {u"4294967296", FALSE, FALSE, 0},
        {u"2147483648", TRUE, FALSE, 0},
        {u"-2147483648", TRUE, TRUE, 0x80000000u},
    };
    for (const IntCase& c : ints)
    {
        // The texts are plain ASCII, so narrowing each character loses nothing.
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        SetDlgItemTextW(dialog, 11, c.text);
        // 2 is neither TRUE nor FALSE, so a call that leaves the flag unwritten fails the
        // comparison.
        BOOL ok = 2;
        EXPECT_EQ(GetDlgItemInt(dialog, 11, &ok, c.isSigned), c.value);
        EXPECT_EQ(ok, c.ok);
    }
    EXPECT_TRUE(SetDlgItemInt(dialog, 11, static_cast<UINT>(-15), TRUE));
    GetDlgItemTextW(dialog, 11, text, 8);
    EXPECT_EQ(std::u16string(text), u"-15");
    // The same bits written unsigned are 4294967296 - 15 = 4294967281. These ten digits do not fit
    // the 8-character buffer, so the value is read back as a number, with no success flag asked
    // for.
    SetDlgItemInt(dialog, 11, static_cast<UINT>(-15), FALSE);
    EXPECT_EQ(GetDlgItemInt(dialog, 11, nullptr, FALSE), 4294967281u);

    // The check state lives in the control's extra window bytes: ControlProc stores it on
    // BM_SETCHECK and returns it on BM_GETCHECK, so the helper and the direct message must agree.
    EXPECT_TRUE(CheckDlgButton(dialog, 12, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 12), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(SendDlgItemMessageW(dialog, 12, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_FALSE(CheckDlgButton(dialog, 99, BST_CHECKED));
    EXPECT_TRUE(CheckRadioButton(dialog, 20, 22, 21));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 20), 0u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 21), 1u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 22), 0u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 12), 1u); // outside the range
}

TEST_F(DialogTest, ADialogThatCannotBeMadeGivesMinusOneAndLeavesNoWindow)
{
    // Counts the top-level windows of this thread. The callback captures nothing, as a plain
    // function pointer requires, so the counter travels by address in the LPARAM; returning TRUE
    // keeps the enumeration going.
    auto windowsOfThread = []
    {
        int n = 0;
        EnumThreadWindows(GetCurrentThreadId(), [](HWND, LPARAM count) { ++*reinterpret_cast<int*>(count); return TRUE; },
                          reinterpret_cast<LPARAM>(&n));
        return n;
    };
    // A baseline and not zero, since the thread may already own windows unrelated to this test.
    const int before = windowsOfThread();
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(4321), nullptr, TestDialogProc, 0), -1);
    EXPECT_EQ(DialogBoxParamW(nullptr, u"NOSUCHDIALOG", nullptr, TestDialogProc, 0), -1);
    EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(4321), nullptr, TestDialogProc, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));

    // The valid edit control precedes the unknown class, so creation fails partway through the
    // items and what was already made has to be removed again.
    DialogSpec d;
    d.items = {Control(u"TvqEdit", u"", WS_TABSTOP, 11, 0, 0, 40, 12),
               Control(u"NoSuchControlClass", u"", 0, 12, 0, 20, 40, 12)};
    TemplateBytes missing(d);
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, static_cast<LPCDLGTEMPLATEW>(missing.Aligned()), nullptr,
                                      TestDialogProc, 0),
              -1);
    SetLastError(0);
    // Modeless stores the null handle in dialogs_ as well; TearDown skips it through IsWindow.
    EXPECT_EQ(Modeless(missing), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    // WM_INITDIALOG follows the creation of the controls, so a dialog procedure must not hear it
    // when one of them could not be made.
    for (const Seen& s : SpyLog::Instance().Take())
        EXPECT_NE(s.message, static_cast<UINT>(WM_INITDIALOG));
    EXPECT_EQ(windowsOfThread(), before);

    // DS_NOFAILCREATE makes the dialog without the control.
    d.style |= DS_NOFAILCREATE;
    // The bytes are written in the constructor, so the changed style needs a new TemplateBytes;
    // the earlier object keeps the old one.
    TemplateBytes tolerated(d);
    HWND dialog = Modeless(tolerated);
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(GetDlgItem(dialog, 11), nullptr);
    EXPECT_EQ(GetDlgItem(dialog, 12), nullptr);
}

// A template in memory of exactly its size, entered as a dialog resource.
class HostileTemplate
{
public:
    // The member is initialised before the body runs, so the address registered is that of bytes_
    // and not of the moved-from parameter. Keep the object alive while the resource is in use.
    HostileTemplate(std::vector<BYTE> bytes, WORD id) : bytes_(std::move(bytes))
    {
        RegisterResource(nullptr, MAKEINTRESOURCEW(id), RT_DIALOG, bytes_.data(), static_cast<DWORD>(bytes_.size()));
    }

private:
    std::vector<BYTE> bytes_;
};

// Works on its own copy and overwrites without growing it, so the size stays that of the original.
// A patch running past the end throws from at() instead of writing there.
std::vector<BYTE> Patched(std::vector<BYTE> bytes, size_t at, std::initializer_list<BYTE> with)
{
    for (BYTE b : with)
        bytes.at(at++) = b;
    return bytes;
}

TEST_F(DialogTest, HostileTemplatesAreRefusedWithoutReadingPastThem)
{
    DialogSpec d;
    d.items = {Control(u"TvqEdit", u"text", WS_TABSTOP, 11, 0, 0, 40, 12),
               Control(u"TvqButton", u"OK", BS_DEFPUSHBUTTON, IDOK, 0, 20, 40, 12)};
    // Data on the last item puts a size word and three bytes at the very end, so even a template
    // one byte short has lost something it declares.
    d.items[1].creationData = {9, 8, 7};
    for (bool extended : {true, false})
    {
        SCOPED_TRACE(extended ? "DLGTEMPLATEEX" : "DLGTEMPLATE");
        d.extended = extended;
        const std::vector<BYTE> whole = TemplateBytes(d).bytes;
        // Without this, a reader that refused everything would pass the prefix checks below.
        ASSERT_TRUE(tvq::user::ReadDialogTemplate(whole.data(), whole.size()));
        // Every shorter prefix, in memory of exactly that size.
        for (size_t n = 0; n < whole.size(); ++n)
        {
            // The shortest prefix is empty, and data() of an empty vector may be null; that must
            // be refused too.
            std::vector<BYTE> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_FALSE(tvq::user::ReadDialogTemplate(cut.data(), cut.size())) << n;
        }
    }

    d.extended = true;
    const std::vector<BYTE> whole = TemplateBytes(d).bytes;
    // Before the count come two words and three double words: 2 + 2 + 4 + 4 + 4 = 16.
    const size_t countAt = 16; // cDlgItems of DLGTEMPLATEEX
    // The count and four position words take 10 bytes, and the empty menu and class words 4 more:
    // 16 + 10 + 4 = 30.
    const size_t captionAt = 30;
    // The first item's class begins after its 24 fixed bytes, on the boundary after the font.
    std::optional<tvq::user::DialogTemplate> parsed = tvq::user::ReadDialogTemplate(whole.data(), whole.size());
    ASSERT_TRUE(parsed);
    // The 6 bytes are point size, weight, italic and charset. With the caption "Dialog" and the
    // face "MS Shell Dlg" this gives 30 + 14 + 6 + 26 = 76.
    size_t classAt = captionAt + (parsed->caption.size() + 1) * 2 + 6 + (parsed->face.size() + 1) * 2;
    // 76 is already a multiple of 4, so the class begins at 76 + 24 = 100. The 24 bytes are help
    // identifier, two styles, four position words and a 32-bit identifier.
    classAt = ((classAt + 3) & ~size_t{3}) + 24;
    // Keeps everything up to the caption, then adds nine characters and no closing zero, so a
    // search for the terminator runs into the end of the data.
    std::vector<BYTE> unterminated(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(captionAt));
    for (int i = 0; i < 9; ++i)
        unterminated.insert(unterminated.end(), {'A', 0});
    // Each case damages one thing. The count claims 200 items where two exist. Ordinal 0x86 is one
    // past the last predefined control class, 0x85. The final patch starts 5 bytes from the end,
    // at the size word before the three data bytes, and claims 32767 bytes.
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"item count past the data", Patched(whole, countAt, {200, 0})},
        {"unterminated caption", unterminated},
        {"ordinal class that is not a control", Patched(whole, classAt, {0xFF, 0xFF, 0x86, 0})},
        {"creation data past the end", Patched(whole, whole.size() - 5, {0xFF, 0x7F})},
    };
    // Each case is registered under an identifier of its own, so none can be answered with the
    // template of an earlier one.
    WORD id = 900;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(tvq::user::ReadDialogTemplate(c.bytes.data(), c.bytes.size()));
        HostileTemplate entered(c.bytes, id);
        EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(id), nullptr, TestDialogProc, 0), -1);
        SetLastError(0);
        EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(id), nullptr, TestDialogProc, 0), nullptr);
        // This code tells a template that was found but refused from one that was not found, which
        // gives ERROR_RESOURCE_NAME_NOT_FOUND.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
        ++id;
    }
}
} // namespace
} // namespace dlgtest
