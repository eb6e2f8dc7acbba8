/*
 * Exercises combo boxes, edits, labels, links, the in-place description editor and menu items as
 * real windows. Open creates the control objects and a dialog, and attaches each object to its
 * dialog item while the dialog initialises; TearDown detaches them before the dialog goes. Input
 * is sent or typed, queued messages are pumped, and the result is read from window text, fonts,
 * pixels or recorded calls. Pixel checks force a repaint first, so they see the current state.
 */
#include "ControlTestSupport.h"

#include "platform/shell/ShellExecute.h"
#include "ui/DpiHelpers.h"
#include "ui/MyDescriptionWindow.h"
#include "ui/NComboBox.h"
#include "ui/NEdit.h"
#include "ui/NStatic.h"

#include <set>

using namespace uitest;

namespace
{
constexpr int kCombo = 400, kFonts = 401, kEdit = 402, kNumber = 403, kLabel = 404, kLink = 405;

class TextControlsTest : public ControlTest
{
protected:
    void Open(bool background = false)
    {
        // Fresh objects on each call: a test that opens a second dialog must detach the first set
        // beforehand, because these assignments destroy it.
        combo = std::make_unique<NComboBox>();
        fonts = std::make_unique<NComboBoxFont>();
        name = std::make_unique<NEditFilename>();
        number = std::make_unique<NEditNumber>();
        label = std::make_unique<NStatic>();
        link = std::make_unique<NHyperLink>();
        dialog = std::make_unique<TestDialog>(Layout(
            {Item(u"ComboBox", u"", CBS_DROPDOWN, 10, 10, 40, 80, kCombo),
             Item(u"ComboBox", u"", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | CBS_SORT, 120, 10, 100, 80,
                  kFonts),
             Item(u"Edit", u"", ES_AUTOHSCROLL, 10, 40, 100, 12, kEdit),
             Item(u"Edit", u"", ES_AUTOHSCROLL, 120, 40, 100, 12, kNumber),
             Item(u"Static", u"Label", 0, 10, 70, 100, 16, kLabel),
             Item(u"Static", u"https://example.org/tvq", 0, 10, 100, 150, 12, kLink)}));
        // The handler stays stored in the dialog after Open has returned, so the flag is captured
        // by value.
        dialog->init = [&, background](HWND) {
            if (background)
            {
                NImage picture(800, 600, 24, RGB(0, 150, 0));
                // The picture is set before the controls are attached, so it is already there when
                // they first paint.
                dialog->SetBackgroundImage(picture);
            }
            combo->AttachDlgItem(kCombo, dialog.get());
            fonts->AttachDlgItem(kFonts, dialog.get());
            name->AttachDlgItem(kEdit, dialog.get());
            number->AttachDlgItem(kNumber, dialog.get());
            label->AttachDlgItem(kLabel, dialog.get());
            link->AttachDlgItem(kLink, dialog.get());
        };
        ASSERT_NE(dialog->Open(), nullptr);
    }
    void TearDown() override
    {
        for (NWindow* w : std::initializer_list<NWindow*>{combo.get(), fonts.get(), name.get(), number.get(),
                                                          label.get(), link.get()})
            if (w)
                w->Detach();
        combo.reset(), fonts.reset(), name.reset(), number.reset(), label.reset(), link.reset();
        dialog.reset();
        // Removes the handler a test may have installed; it captures that test's local variables
        // by reference and must not outlive them.
        SetShellExecuteHandler({});
        ControlTest::TearDown();
    }
    static std::u16string Text(HWND window)
    {
        WCHAR text[2048] = {};
        // Reads up to 2047 characters plus the terminator.
        GetWindowTextW(window, text, 2048);
        return text;
    }

    std::unique_ptr<TestDialog> dialog;
    std::unique_ptr<NComboBox> combo;
    std::unique_ptr<NComboBoxFont> fonts;
    std::unique_ptr<NEditFilename> name;
    std::unique_ptr<NEditNumber> number;
    std::unique_ptr<NStatic> label;
    std::unique_ptr<NHyperLink> link;
};

// An empty NString is answered without converting it.
std::u16string Str(const NString& s) { return s.IsEmpty() ? std::u16string() : std::u16string(s); }

TEST_F(TextControlsTest, ComboBoxesBecomeOwnerDrawnListsWithTheItemHeightScaledOnce)
{
    SetDpi(144);
    Open();
    SetDpi(144);
    const DWORD style = combo->GetStyle();
    // The item was laid out as CBS_DROPDOWN, so attaching has to change the type to a drop-down
    // list and add owner drawing.
    EXPECT_EQ(style & 0x3, static_cast<DWORD>(CBS_DROPDOWNLIST));
    EXPECT_TRUE(style & CBS_OWNERDRAWFIXED);
    EXPECT_TRUE(style & CBS_HASSTRINGS);
    const int design = combo->StoredItemHeight();
    ASSERT_GT(design, 0);
    // The stored height is the unscaled one. At 144 DPI a stored 16 would give 24 for the entries
    // and, with index -1, for the closed head; scaling twice would give 36.
    EXPECT_EQ(combo->GetItemHeight(0), ScaleByDpi(design));
    EXPECT_EQ(combo->GetItemHeight(-1), ScaleByDpi(design));
    // A drop-down does not scale it again.
    combo->OnDropDown();
    EXPECT_EQ(combo->GetItemHeight(0), ScaleByDpi(design));
    SetDpi(96);
}

TEST_F(TextControlsTest, TheListDropsDownAsWideAsItsLongestEntry)
{
    Open();
    combo->FitDroppedWidth();
    // With no entry to measure, the width stays at the minimum of 100.
    EXPECT_EQ(combo->GetDroppedWidth(), 100); // an empty list
    combo->AddString(u"short");
    combo->AddString(u"A considerably longer entry of the list that needs room");
    combo->FitDroppedWidth();
    HDC dc = GetDC(combo->GetHwnd());
    // The text has to be measured in the combo's own font, since a fresh DC has the system font
    // selected. The old font goes back before the DC is released.
    HGDIOBJ old = SelectObject(dc, combo->GetFont());
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SIZE size{};
    const std::u16string longest = u"A considerably longer entry of the list that needs room";
    GetTextExtentPoint32W(dc, longest.c_str(), static_cast<int>(longest.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(combo->GetHwnd(), dc);
    // Text width plus one average character, both edges and a vertical scroll bar, but not below
    // 100.
    EXPECT_EQ(combo->GetDroppedWidth(), std::max<LRESULT>(100, size.cx + metrics.tmAveCharWidth +
                                                                   2 * GetSystemMetrics(SM_CXEDGE) +
                                                                   GetSystemMetrics(SM_CXVSCROLL)));
    // Texts by index: a bad index leaves the text alone.
    NString text(u"kept");
    EXPECT_EQ(combo->GetLBText(7, text), -1);
    EXPECT_EQ(combo->GetLBText(-1, text), -1);
    EXPECT_EQ(std::u16string(text), u"kept");
    // Looked up by text, so the check does not depend on where the entry was inserted.
    const int shortOne = static_cast<int>(combo->FindStringExact(-1, u"short"));
    EXPECT_GT(combo->GetLBText(shortOne, text), 0);
    EXPECT_EQ(std::u16string(text), u"short");
    // The closed head is the skin's: its frame in the head border colour.
    combo->SetCurSel(shortOne);
    InvalidateRect(combo->GetHwnd(), nullptr, TRUE);
    // UpdateWindow paints at once, so the pixel read next belongs to the new selection.
    UpdateWindow(combo->GetHwnd());
    EXPECT_EQ(ClientPixel(combo->GetHwnd(), 20, 0), RGB(255, 0, 0));
}

TEST_F(TextControlsTest, TheFontListHoldsEachFamilyOnceAndSkipsPrefixesOfListedOnes)
{
    Open();
    const LRESULT count = fonts->GetCount();
    ASSERT_GT(count, 0);
    std::set<std::u16string> names;
    for (int i = 0; i < count; ++i)
    {
        NString face;
        fonts->GetLBText(i, face);
        // insert reports false in second for a name already in the set, so a duplicate family
        // fails here.
        EXPECT_TRUE(names.insert(std::u16string(face)).second);
    }
    // A face already listed as the beginning of another entry is left out.
    NString first;
    fonts->GetLBText(0, first);
    NComboBox other;
    ASSERT_NE(other.Create(dialog->GetHwnd()), nullptr);
    const std::u16string longer = std::u16string(first) + u" Extra Wide";
    // The longer entry must be in the list before it is filled, since the filling compares each
    // face with what is already listed.
    other.AddString(longer.c_str());
    FillFontComboBox(&other);
    // FindStringExact compares whole entries, so the longer name does not count as a hit for the
    // shorter one.
    EXPECT_EQ(other.FindStringExact(-1, first), CB_ERR);
    EXPECT_NE(other.FindStringExact(-1, longer.c_str()), CB_ERR);
}

TEST_F(TextControlsTest, FontEntriesAreDrawnInTheirOwnFaceAndAnEmptySelectionAsASpace)
{
    Open();
    NImage target(200, 20, 24, RGB(1, 2, 3));
    // DrawItem is called directly with a hand-made structure, so the drawing lands in the picture
    // and not on the screen.
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.hwndItem = fonts->GetHwnd();
    item.hDC = target.dc;
    item.rcItem = RECT{0, 0, 200, 20};
    item.itemState = ODS_COMBOBOXEDIT;
    // Item -1 in the edit part is the closed head without a selection, for which there is no list
    // text to fetch.
    item.itemID = static_cast<UINT>(-1);
    fonts->SetCurSel(-1);
    fonts->DrawItem(&item);
    EXPECT_EQ(GetPixel(target.dc, 100, 10), RGB(0, 0, 0x40)); // the list colour, and only a space on it
    // A face name longer than a LOGFONT holds, selected with its frame.
    const std::u16string longName(80, u'F');
    const int index = static_cast<int>(fonts->AddString(longName.c_str()));
    item.itemState = ODS_SELECTED;
    item.itemID = static_cast<UINT>(index);
    fonts->DrawItem(&item);
    // Opposite corners of the 200x20 item, so the selection frame has to reach right to its edges.
    EXPECT_EQ(GetPixel(target.dc, 0, 0), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(target.dc, 199, 19), RGB(0, 255, 0));
}

TEST_F(TextControlsTest, FileNameAndNumberEditsRefuseTheirCharacters)
{
    Open();
    SetFocus(name->GetHwnd());
    TypeText(u"a?b$c:d*e_f#g<h>i|j\"k/l\\m\u00A7n\u201Co\u201Dp");
    Pump();
    // Besides the characters Windows forbids in file names, the dollar sign, the section sign and
    // the opening curly quote are refused. Underscore, hash and the closing curly quote pass.
    EXPECT_EQ(Text(name->GetHwnd()), u"abcde_f#ghijklmno\u201Dp");
    SetFocus(number->GetHwnd());
    TypeText(u"-1,5.5x");
    Pump();
    // Minus, digits and the point are kept while the comma and the x are dropped, so -1,5.5x
    // becomes -15.5.
    EXPECT_EQ(Text(number->GetHwnd()), u"-15.5");
    // Ctrl+V makes a control character: refused, nothing pasted.
    ASSERT_TRUE(OpenClipboard(dialog->GetHwnd()));
    EmptyClipboard();
    // The text starts with digits the number edit accepts when typed, so a paste would have
    // changed its content visibly.
    const std::u16string clip = u"12?*";
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (clip.size() + 1) * 2);
    std::memcpy(GlobalLock(memory), clip.c_str(), (clip.size() + 1) * 2);
    GlobalUnlock(memory);
    // After this call succeeds the memory belongs to the system, so the test does not free it.
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
    // Control is pressed, held over the V and then released, as the two flags show.
    Key(VK_CONTROL, true, false);
    Key('V');
    Key(VK_CONTROL, false, true);
    Pump();
    EXPECT_EQ(Text(number->GetHwnd()), u"-15.5");
    // Pasting goes past the filters: the edit takes the clipboard as it is.
    name->SetText(u"");
    name->Paste();
    EXPECT_EQ(Text(name->GetHwnd()), u"12?*");
    // A limit holds for typing.
    name->SetText(u"");
    name->SetLimitText(4);
    SetFocus(name->GetHwnd());
    TypeText(u"abcdefgh");
    Pump();
    EXPECT_EQ(Text(name->GetHwnd()), u"abcd");
    EXPECT_EQ(name->GetLimitText(), 4);
}

TEST_F(TextControlsTest, WholeTextsThroughStrings)
{
    Open();
    NString text(u"old");
    // Reading an empty edit returns false, yet still clears the old value of the string.
    EXPECT_FALSE(name->GetText(text));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_FALSE(name->SetText(nullptr));
    EXPECT_TRUE(name->SetText(u"holiday.jpg"));
    EXPECT_TRUE(name->GetText(text));
    EXPECT_EQ(std::u16string(text), u"holiday.jpg");
    name->SetSel(0, 7);
    DWORD start = 0, end = 0;
    name->GetSel(&start, &end);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 7u);
    // Characters 0 to 7 are the word holiday, so the replacement leaves the extension in place.
    name->ReplaceSel(u"summer", TRUE);
    EXPECT_EQ(Text(name->GetHwnd()), u"summer.jpg");
}

TEST_F(TextControlsTest, LabelsShowTheDialogsPictureOrTheSkinBackground)
{
    Open(true);
    InvalidateRect(label->GetHwnd(), nullptr, TRUE);
    UpdateWindow(label->GetHwnd());
    RECT r{};
    GetClientRect(label->GetHwnd(), &r);
    // Two pixels in from the bottom right corner, well away from the short label text at the left.
    EXPECT_EQ(ClientPixel(label->GetHwnd(), r.right - 2, r.bottom - 2), RGB(0, 150, 0));
    // The custom colour shows at the next repaint.
    label->SetTextColor(RGB(255, 0, 255));
    bool magenta = false;
    InvalidateRect(label->GetHwnd(), nullptr, TRUE);
    UpdateWindow(label->GetHwnd());
    for (int y = 0; y < r.bottom && !magenta; ++y)
        for (int x = 0; x < r.right && !magenta; ++x)
        {
            const COLORREF c = ClientPixel(label->GetHwnd(), x, y);
            // Accepts near-magenta as well, because smoothed glyph edges mix the text colour with
            // the green picture.
            magenta = GetRValue(c) > 200 && GetBValue(c) > 200 && GetGValue(c) < 80;
        }
    EXPECT_TRUE(magenta);
    // Bold, then normal: the same face and height.
    label->SetBold(true);
    LOGFONTW bold{}, normal{};
    // Read before the next SetBold call, which may replace the font behind this handle.
    GetObjectW(label->GetOwnFont(), sizeof(bold), &bold);
    label->SetBold(false);
    GetObjectW(label->GetOwnFont(), sizeof(normal), &normal);
    EXPECT_EQ(bold.lfWeight, 700);
    EXPECT_EQ(normal.lfWeight, 400);
    EXPECT_EQ(bold.lfHeight, normal.lfHeight);
    // The first dialog goes before its controls are detached and the second Open replaces both.
    // The rectangle r stays valid because the layout is the same.
    dialog.reset();
    // Without a picture: the skin's window background.
    label->Detach(), combo->Detach(), fonts->Detach(), name->Detach(), number->Detach(), link->Detach();
    Open(false);
    InvalidateRect(label->GetHwnd(), nullptr, TRUE);
    UpdateWindow(label->GetHwnd());
    EXPECT_EQ(ClientPixel(label->GetHwnd(), r.right - 2, r.bottom - 2), PlainSkin::kBack);
}

TEST_F(TextControlsTest, LinksOpenOnlyWebAddressesThroughTheShell)
{
    Open();
    std::vector<std::u16string> opened;
    SetShellExecuteHandler([&](std::u16string_view, std::u16string_view file, int) {
        opened.emplace_back(file);
        // ShellExecute reports success with values above 32, so the link takes this as opened.
        return INT_PTR{42};
    });
    EXPECT_EQ(std::u16string(link->GetTarget()), u"https://example.org/tvq");
    ClickAt(link->GetHwnd(), 3, 3);
    Pump();
    // A fatal check, because the next line indexes the vector.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], u"https://example.org/tvq");
    EXPECT_TRUE(link->IsVisited());
    // Visited links are drawn in the visited colour.
    InvalidateRect(link->GetHwnd(), nullptr, TRUE);
    UpdateWindow(link->GetHwnd());
    RECT area{};
    GetClientRect(link->GetHwnd(), &area);
    bool visitedColour = false;
    for (int y = 0; y < area.bottom && !visitedColour; ++y)
        for (int x = 0; x < std::min<int>(area.right, 80) && !visitedColour; ++x)
        {
            const COLORREF c = ClientPixel(link->GetHwnd(), x, y);
            visitedColour = GetRValue(c) > 200 && GetBValue(c) > 200 && GetGValue(c) < 80;
        }
    EXPECT_TRUE(visitedColour);
    // A target set by code, while the link keeps showing its text; Space opens it too.
    link->SetUrl(u"http://example.org/help");
    SetFocus(link->GetHwnd());
    // The link opens on key release. SendMessage returns after the handler has run, so no pumping
    // is needed before the count.
    SendMessageW(link->GetHwnd(), WM_KEYUP, VK_SPACE, 0);
    SendMessageW(link->GetHwnd(), WM_KEYUP, VK_RETURN, 0); // other keys do nothing special
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], u"http://example.org/help");
    EXPECT_EQ(Text(link->GetHwnd()), u"https://example.org/tvq");
    // Any other target is never handed to the shell.
    const std::u16string refused[] = {u"calc.exe", u"C:\\Windows\\system32\\cmd.exe", u"file:///etc/passwd",
                                      u"javascript:alert(1)", u"https://", u"http:///x", u"https://exa mple.org",
                                      u"\"https://example.org\" & calc", u"mailto:a@b.c", u"ftp://example.org", u""};
    for (const std::u16string& target : refused)
    {
        link->SetUrl(target.c_str());
        // Both ways are checked: the link refuses to open and the static test says no. The
        // unchanged count afterwards shows that the shell handler was not reached.
        EXPECT_FALSE(link->OpenLink());
        EXPECT_FALSE(NHyperLink::IsWebAddress(target.c_str()));
    }
    EXPECT_EQ(opened.size(), 2u);
    // The scheme is matched without regard to case.
    EXPECT_TRUE(NHyperLink::IsWebAddress(u"HTTPS://Example.org/a?b=c"));
    // Hover underlines the text.
    SendMessageW(link->GetHwnd(), WM_MOUSEHOVER, 0, 0);
    EXPECT_TRUE(link->IsHovered());
    LOGFONTW hover{};
    GetObjectW(link->GetFont(), sizeof(hover), &hover);
    EXPECT_TRUE(hover.lfUnderline);
    SendMessageW(link->GetHwnd(), WM_MOUSELEAVE, 0, 0);
    LOGFONTW plain{};
    GetObjectW(link->GetFont(), sizeof(plain), &plain);
    EXPECT_FALSE(plain.lfUnderline);
}

TEST_F(TextControlsTest, TheInPlaceEditorCommitsOnEnterAndFocusLossAndDiscardsOnEscape)
{
    Open();
    MyDescriptionWindow panel;
    ASSERT_NE(panel.CreateEx(0, nullptr, u"Panel", WS_POPUP | WS_VISIBLE, 300, 300, 300, 100, nullptr, nullptr, nullptr),
              nullptr);
    // The panel stands in for one that is showing a file, set before the first editor hands over
    // its text.
    panel.fileShown = true;
    // Runs one editing session: creates the editor, lets act type into it and end it, then waits
    // for its window to vanish. The unique_ptr still owns the object, so it must outlive the
    // window. An act that does not end the editing would leave the wait unsatisfied.
    auto edit = [&](const std::function<void(HWND)>& act) {
        auto editor = std::make_unique<MyDescriptionWindow::EditWindow>();
        // Set before the window is created, so the editor knows its panel from the first message
        // on.
        editor->SetUserData(&panel);
        HWND window = editor->CreateEx(0, u"NEdit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_CENTER, 0, 0, 280, 20,
                                       panel.GetHwnd(), nullptr, nullptr);
        EXPECT_NE(window, nullptr);
        // Accelerators are off as long as the editor exists, so typed keys reach it, and are back
        // at 1 once it has closed.
        EXPECT_EQ(AcceleratorsEnabled, 0);
        SetFocus(window);
        act(window);
        WaitFor([&] { return !IsWindow(window); });
        EXPECT_EQ(AcceleratorsEnabled, 1);
    };
    edit([](HWND) {
        TypeText(u"Beach");
        Key(VK_RETURN);
    });
    EXPECT_EQ(Str(panel.description), u"Beach");
    EXPECT_TRUE(panel.dataChanged);
    edit([](HWND) {
        TypeText(u"Mountains");
        Key(VK_ESCAPE);
    });
    // Still the text of the first session: Escape threw Mountains away.
    EXPECT_EQ(Str(panel.description), u"Beach");
    // Mode 2 sends the result to the tags, mode 1 further down to the description.
    panel.editingMode = 2;
    edit([&](HWND) {
        TypeText(u"sea, sun");
        // The typed characters have to arrive before the focus moves, because losing it commits
        // the text and closes the editor.
        Pump();
        SetFocus(panel.GetHwnd());
    });
    EXPECT_EQ(Str(panel.tags), u"sea, sun");
    // Typing stops at 1024 characters, and a full text is handed over whole.
    panel.editingMode = 1;
    const std::u16string full(1024, u'x');
    edit([&](HWND window) {
        SetWindowTextW(window, full.c_str());
        // Puts the caret at the end, so y and z would be appended if the limit let them through.
        SendMessageW(window, EM_SETSEL, 1024, 1024);
        TypeText(u"yz");
        Key(VK_RETURN);
    });
    // All 1024 characters have to come back; a buffer without room for the terminator would lose
    // the last one.
    EXPECT_EQ(Str(panel.description), full);
}
} // namespace

namespace
{
TEST_F(TextControlsTest, MenuItemsTakeTheirFontsFromTheSkinWithItsDefaults)
{
    Open();
    // "Plain" sets MenuFontBold and MenuFontUnderline to 0 and lacks MenuFontItalic, which reads 16.
    NStaticMenuItem item;
    ASSERT_NE(item.Create(dialog->GetHwnd(), u"Item"), nullptr);
    ASSERT_NE(item.NormalFont(), nullptr);
    LOGFONTW normal{}, selected{};
    GetObjectW(item.NormalFont(), sizeof(normal), &normal);
    GetObjectW(item.SelectedFont(), sizeof(selected), &selected);
    // The missing key falls back to 16, and a value other than zero switches the style on.
    EXPECT_TRUE(normal.lfItalic);
    EXPECT_FALSE(normal.lfUnderline);
    EXPECT_EQ(normal.lfWeight, 400);
    EXPECT_TRUE(selected.lfItalic && selected.lfUnderline); // the selected keys are all missing
    // A click posts the command to its target.
    item.command = 4711;
    item.targetWindow = dialog->GetHwnd();
    // Clears messages recorded while the dialog opened, so the WM_COMMAND found below comes from
    // this click.
    dialog->seen.clear();
    SendMessageW(item.GetHwnd(), WM_LBUTTONUP, 0, 0);
    // The command is posted, not sent, so it reaches the dialog when the queue is pumped.
    Pump();
    EXPECT_TRUE(dialog->Saw(WM_COMMAND));
    item.Detach();
}
} // namespace
