/*
 * Runs the settings frame as a modal dialog and looks at it from inside: a step function is called
 * while DoModal is still waiting, checks the controls, the tree, the pages and the painted pixels,
 * and then presses a button so that DoModal returns. The fixture writes a skin with known colours
 * and makes recording pages, whose counters show afterwards which of them heard of OK, Cancel or
 * Help. Pages have to be added before the frame opens. The last test uses a plain dialog to check
 * how owner-drawn buttons end it.
 */
#include "ControlTestSupport.h"

#include "ui/NDialogSettings.h"

#include <filesystem>
#include <fstream>

using namespace uitest;

namespace
{
constexpr int IDD_SETTINGS_FRAME = 368;
constexpr int IDD_PAGE_A = 210;
constexpr UINT WM_SETTINGS_STEP = WM_APP + 9;
// The header, tree and gradient colours appear again in the files SetUp writes, as pixels or as
// hexadecimal text; the two have to agree.
constexpr COLORREF kHeaderBack = RGB(0x30, 0xA0, 0x60);
constexpr COLORREF kHeaderPicture = RGB(0xC0, 0x20, 0xC0);
constexpr COLORREF kTreeBack = RGB(0x10, 0x20, 0x60);
constexpr COLORREF kTreeText = RGB(0xF0, 0xD0, 0x20);
constexpr COLORREF kGradientCentre = RGB(0xE0, 0x40, 0x40);
constexpr COLORREF kGradientEdge = RGB(0x20, 0x20, 0xC0);


// The frame that runs the test's steps once it is open; without a step it cancels.
class SteppedSettings : public Stepped<NDialogSettings, WM_SETTINGS_STEP>
{
public:
    SteppedSettings() : Stepped(IDD_SETTINGS_FRAME, nullptr)
    {
        // DoModal returns when the dialog ends, so a frame left without a step of its own would
        // wait for ever. Posted, the cancel is handled after the step has returned.
        step = [](HWND window) { PostMessageW(window, WM_COMMAND, IDCANCEL, 0); };
    }
};


HTREEITEM Relative(HWND tree, HTREEITEM item, UINT code)
{
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

RECT RowOf(NTreeView& tree, HTREEITEM item, bool label)
{
    RECT r{};
    tree.GetItemRect(item, &r, label);
    return r;
}


// Red alone parts the tree's two colours: F0 in the text, 10 in the background. The header picture
// has C0 and passes too, so the search for the title also looks at green.
bool Bright(COLORREF c) { return GetRValue(c) > 0x80; }

class SettingsFrameTest : public PageFrameTest
{
protected:
    void SetUp() override
    {
        PageFrameTest::SetUp();
        const auto skin = folder->Skin("Plain");
        // Appends, so that anything already in the ini stays. The unnamed stream closes at the end
        // of the statement, before LoadSkin reads the file.
        std::ofstream(skin / "Plain.ini", std::ios::app)
            << "SettingsCaptionTextColor=FFFFFF\nSettingsTreeViewBackColor=102060\n"
               "SettingsTreeViewTextColor=F0D020\nSettingsCaptionStartColor=E04040\n"
               "SettingsCaptionEndColor=2020C0\n";
        ASSERT_NO_FATAL_FAILURE(WriteSolid(skin / "PlainSettingsHeaderBack.jpg", 1200, 120, kHeaderBack, kFileTypeJPG));
        WritePicture(skin / "PlainSettingsHeader.png", 24, 24, {kHeaderPicture});
        ASSERT_TRUE(app->GetSkin()->LoadSkin(u"Plain"));
        MakePages();
    }

    // "General" and "Display" at the top, "Colours" under "Display".
    void AddThreePages(SteppedSettings& frame)
    {
        // Display is added before Colours, because a page added ahead of its parent ends up at the
        // root of the tree. A failed assertion leaves this helper, not the test that called it.
        ASSERT_TRUE(frame.AddPage(&pages[0], u"General", IDD_PAGE_A, nullptr));
        ASSERT_TRUE(frame.AddPage(&pages[1], u"Display", IDD_PAGE_A + 1, nullptr));
        ASSERT_TRUE(frame.AddPage(&pages[2], u"Colours", IDD_PAGE_A + 2, &pages[1]));
    }
    // Runs the check once the frame is open, then cancels it from the keyboard.
    static void CheckThenCancel(SteppedSettings& frame, const std::function<void(HWND)>& check)
    {
        // Shows that the step ran; a frame that closed before its step would otherwise pass
        // unchecked.
        bool checked = false;
        frame.step = [&](HWND dialog) {
            check(dialog);
            checked = true;
            PressButton(dialog, IDCANCEL);
        };
        // DoModal gives back the id of the button that ended it: 2 for IDCANCEL, 1 for IDOK.
        EXPECT_EQ(frame.DoModal(), 2);
        EXPECT_TRUE(checked);
    }
};

TEST_F(SettingsFrameTest, TheTemplatePlacesEveryControl)
{
    // The keys Ok, Cancel and Help supply the texts of the buttons IDOK, IDCANCEL and 9 checked
    // below.
    const std::u16string language = u"[Messages]\r\nOk=Gut\r\nCancel=Abbrechen\r\nHelp=Hilfe\r\n";
    app->GetLanguage().LoadFromUnits(language.data(), language.size());
    SteppedSettings frame;
    frame.SetTitle(u"Preferences");
    CheckThenCancel(frame, [&](HWND dialog) {
        EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(frame.Caption().Text())), u"");
        const struct
        {
            int id;
            const char16_t* text;
        } texts[] = {{IDOK, u"Gut"}, {IDCANCEL, u"Abbrechen"}, {9, u"Hilfe"}};
        for (const auto& t : texts)
        {
            WCHAR shown[32] = {};
            GetDlgItemTextW(dialog, t.id, shown, 32);
            EXPECT_EQ(std::u16string(shown), t.text) << t.id;
        }
        const struct
        {
            int id;
            // In dialog units. MapDialogRect turns them into pixels by the dialog's font, in
            // place, so the comparison does not depend on a particular font size.
            RECT units;
        } items[] = {{IDOK, {425, 330, 499, 347}},  {IDCANCEL, {515, 330, 589, 347}}, {9, {9, 330, 83, 347}},
                     {1336, {0, 36, 98, 319}},      {1338, {0, 0, 597, 35}},          {1337, {97, 36, 597, 319}}};
        for (const auto& item : items)
        {
            RECT expected = item.units;
            MapDialogRect(dialog, &expected);
            const RECT actual = ChildRect(dialog, GetDlgItem(dialog, item.id));
            EXPECT_EQ(actual.left, expected.left) << item.id;
            EXPECT_EQ(actual.top, expected.top) << item.id;
            EXPECT_EQ(actual.right, expected.right) << item.id;
            EXPECT_EQ(actual.bottom, expected.bottom) << item.id;
        }
        const RECT area = ChildRect(dialog, GetDlgItem(dialog, 1337));
        EXPECT_TRUE(EqualRect(&frame.PageRect(), &area));
        WCHAR title[32] = {};
        GetWindowTextW(dialog, title, 32);
        EXPECT_EQ(std::u16string(title), u"Preferences");
        // The tree lost its lines and hover tracking and selects whole rows.
        const DWORD style = static_cast<DWORD>(GetWindowLongW(GetDlgItem(dialog, 1336), GWL_STYLE));
        EXPECT_EQ(style & (TVS_HASLINES | TVS_TRACKSELECT), 0u);
        EXPECT_NE(style & TVS_FULLROWSELECT, 0u);
        EXPECT_NE(GetWindowLongW(GetDlgItem(dialog, 1338), GWL_STYLE) & SS_OWNERDRAW, 0);
        // The three buttons share one bold font.
        HFONT font = reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, IDOK, WM_GETFONT, 0, 0));
        LOGFONTW logFont{};
        ASSERT_TRUE(font && GetObjectW(font, sizeof logFont, &logFont));
        EXPECT_EQ(logFont.lfWeight, 700);
        EXPECT_FALSE(logFont.lfItalic);
        for (int id : {IDCANCEL, 9})
            EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, id, WM_GETFONT, 0, 0)), font) << id;
        // Without pages there is nothing to show.
        EXPECT_FALSE(frame.ShowPage(0));
    });
}

// Follows one frame through its life: the first page made at opening, the two others by a click
// each, then ShowPage with good and bad positions, and OK at the end.
TEST_F(SettingsFrameTest, PagesAreMadeOnFirstDisplayAndFollowTheTree)
{
    SteppedSettings frame;
    frame.SetSkinned(true);
    AddThreePages(frame);
    bool checked = false;
    frame.step = [&](HWND dialog) {
        EXPECT_FALSE(frame.AddPage(&pages[0], u"Late", IDD_PAGE_A, nullptr));
        EXPECT_TRUE(pages[0].Visible());
        // A page's window is made when the page is first shown, so before the clicks below these
        // two have none.
        EXPECT_EQ(pages[1].GetHwnd(), nullptr);
        EXPECT_EQ(pages[2].GetHwnd(), nullptr);
        EXPECT_EQ(frame.CurrentPage(), 0);

        // The tree: two entries at the top, the third under the second and shown.
        HWND treeWindow = GetDlgItem(dialog, 1336);
        NTreeView& tree = frame.Tree();
        const HTREEITEM general = frame.GetPageTreeItem(&pages[0]);
        const HTREEITEM display = frame.GetPageTreeItem(&pages[1]);
        const HTREEITEM colours = frame.GetPageTreeItem(&pages[2]);
        EXPECT_EQ(Relative(treeWindow, nullptr, TVGN_ROOT), general);
        EXPECT_EQ(Relative(treeWindow, general, TVGN_NEXT), display);
        EXPECT_EQ(Relative(treeWindow, display, TVGN_CHILD), colours);
        EXPECT_NE(tree.GetItemState(display, TVIS_EXPANDED) & TVIS_EXPANDED, 0);
        EXPECT_EQ(tree.GetSelection(), general);
        // A page that is null or not in the list maps to TVI_ROOT, the value under which an entry
        // without a parent is inserted.
        EXPECT_EQ(frame.GetPageTreeItem(nullptr), TVI_ROOT);
        RecordingPage stranger;
        EXPECT_EQ(frame.GetPageTreeItem(&stranger), TVI_ROOT);

        // The page fills the page area.
        const RECT page = ChildRect(dialog, pages[0].GetHwnd());
        EXPECT_TRUE(EqualRect(&page, &frame.PageRect()));

        // The caption strip: header background, the header picture at the left, the title
        // centred over the page area.
        UpdateWindow(dialog);
        HWND strip = GetDlgItem(dialog, 1338);
        UpdateWindow(strip);
        RECT client{};
        GetClientRect(strip, &client);
        const int middle = client.bottom / 2;
        const ClientShot header(strip);
        EXPECT_TRUE(Near(header.At(40, 2), kHeaderBack, 8));
        EXPECT_TRUE(Near(header.At(5, middle), kHeaderPicture, 2));
        // The scan starts at 30 to pass the 24-pixel picture at the left and keeps the first and
        // last column with title-coloured pixels on the middle row.
        int first = -1, last = -1;
        for (int x = 30; x < client.right; ++x)
            if (Bright(header.At(x, middle)) && GetGValue(header.At(x, middle)) > 0xD0)
            {
                first = first < 0 ? x : first;
                last = x;
            }
        ASSERT_GT(first, 0);
        const RECT& area = frame.PageRect();
        const int textCentre = (first + last) / 2;
        // The title's box starts at the page area's left edge plus the gap to the right of that
        // area, and ends at the strip's right end. With an area of 150 to 890 in a strip of 900
        // that is (150 + 10 + 900) / 2 = 530.
        EXPECT_NEAR(textCentre, (area.left + (client.right - area.right) + client.right) / 2, 6);
        EXPECT_GT(first, area.left);

        // The tree in the skin's colours; the selected row with the two swapped.
        UpdateWindow(treeWindow);
        RECT treeClient{};
        GetClientRect(treeWindow, &treeClient);
        // Four pixels above the bottom lies below the last row, so the plain background shows.
        EXPECT_EQ(ClientPixel(treeWindow, treeClient.right / 2, treeClient.bottom - 4), kTreeBack);
        // The right end of a row has no text, so its pixel gives the row's colour; the label
        // rectangle must hold pixels of the opposite kind. The selected row has the text colour as
        // its background and dark letters.
        auto checkRows = [&](HTREEITEM selected, std::initializer_list<HTREEITEM> others) {
            UpdateWindow(treeWindow);
            const ClientShot shot(treeWindow);
            const RECT row = RowOf(tree, selected, false);
            EXPECT_EQ(shot.At(row.right - 3, (row.top + row.bottom) / 2), kTreeText);
            EXPECT_GT(shot.Count(RowOf(tree, selected, true), [](COLORREF c) { return !Bright(c); }), 0);
            for (HTREEITEM other : others)
            {
                const RECT r = RowOf(tree, other, false);
                EXPECT_EQ(shot.At(r.right - 3, (r.top + r.bottom) / 2), kTreeBack);
                EXPECT_GT(shot.Count(RowOf(tree, other, true), Bright), 0);
            }
        };
        checkRows(general, {display, colours});

        // A click on an entry shows its page and hides the one before.
        const RECT displayLabel = RowOf(tree, display, true);
        ClickAt(treeWindow, displayLabel.left + 4, (displayLabel.top + displayLabel.bottom) / 2);
        WaitFor([&] { return frame.CurrentPage() == 1; });
        EXPECT_FALSE(pages[0].Visible());
        EXPECT_TRUE(pages[1].Visible());
        EXPECT_EQ(pages[2].GetHwnd(), nullptr);
        EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(frame.Caption().Text())), u"Display");
        checkRows(display, {general, colours});

        const RECT coloursLabel = RowOf(tree, colours, true);
        ClickAt(treeWindow, coloursLabel.left + 4, (coloursLabel.top + coloursLabel.bottom) / 2);
        WaitFor([&] { return frame.CurrentPage() == 2; });
        EXPECT_FALSE(pages[1].Visible());
        EXPECT_TRUE(pages[2].Visible());

        // Help reaches the visible page only.
        PressButton(dialog, 9);
        WaitFor([&] { return !pages[2].commands.empty(); });
        // Leaves time for a second delivery, which the exact comparison below would show.
        Pump();
        EXPECT_EQ(pages[2].commands, std::vector<int>{9});
        EXPECT_TRUE(pages[0].commands.empty());
        EXPECT_TRUE(pages[1].commands.empty());

        // Positions outside the list answer false, and the current page stays hidden.
        EXPECT_FALSE(frame.ShowPage(-1));
        EXPECT_FALSE(pages[2].Visible());
        EXPECT_FALSE(frame.ShowPage(3));
        EXPECT_EQ(frame.CurrentPage(), 2);
        EXPECT_TRUE(frame.ShowPage(0));
        EXPECT_TRUE(pages[0].Visible());
        // The link works both ways: a click on the tree chooses the page, and ShowPage moves the
        // tree's selection.
        EXPECT_EQ(tree.GetSelection(), general);
        checked = true;
        PressButton(dialog, IDOK);
    };
    EXPECT_EQ(frame.DoModal(), 1);
    EXPECT_TRUE(checked);
    for (int i = 0; i < 3; ++i)
    {
        // The three pages were all shown during the run, two of them by clicks, so OK reached them
        // all.
        EXPECT_EQ(pages[i].okCalls, 1) << i;
        EXPECT_EQ(pages[i].cancelCalls, 0) << i;
        EXPECT_FALSE(pages[i].Made()) << i; // the page windows end with the frame
    }
    // The frame forgot its pages: shown again it needs them added again.
    EXPECT_TRUE(frame.AddPage(&pages[0], u"General", IDD_PAGE_A, nullptr));
}

TEST_F(SettingsFrameTest, OkAndCancelReachOnlyThePagesThatWereShown)
{
    const struct
    {
        int button;
        INT_PTR result;
    } cases[] = {{IDOK, 1}, {IDCANCEL, 2}};
    for (const auto& c : cases)
    {
        // Fresh pages, so the counts of the first case do not reach the second.
        MakePages();
        SteppedSettings frame;
        AddThreePages(frame);
        // Starting on the second page leaves the other two without a window; pages without one
        // must hear of neither button.
        frame.SetStartPage(1);
        frame.step = [&](HWND dialog) {
            EXPECT_TRUE(pages[1].Visible());
            EXPECT_EQ(pages[0].GetHwnd(), nullptr);
            PressButton(dialog, c.button);
        };
        EXPECT_EQ(frame.DoModal(), c.result) << c.button;
        const int ok = c.button == IDOK ? 1 : 0;
        EXPECT_EQ(pages[1].okCalls, ok);
        EXPECT_EQ(pages[1].cancelCalls, 1 - ok);
        for (int i : {0, 2})
            EXPECT_EQ(pages[i].okCalls + pages[i].cancelCalls, 0) << i;
    }
}

TEST_F(SettingsFrameTest, OkAsksEveryShownPageWhateverThePagesAnswer)
{
    SteppedSettings frame;
    AddThreePages(frame);
    frame.step = [&](HWND dialog) {
        EXPECT_TRUE(frame.ShowPage(1));
        EXPECT_TRUE(frame.ShowPage(2));
        // The second of three pages refuses, so the third shows that the round goes on after a
        // refusal; the frame closes with 1 all the same.
        pages[1].okAnswer = FALSE;
        PressButton(dialog, IDOK);
    };
    EXPECT_EQ(frame.DoModal(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pages[i].okCalls, 1) << i;
}

// When Colours gets its entry, its parent Display has none yet, so it lands at the root, and it
// stays there after Display is added.
TEST_F(SettingsFrameTest, AChildAddedBeforeItsParentGoesToTheRoot)
{
    SteppedSettings frame;
    ASSERT_TRUE(frame.AddPage(&pages[2], u"Colours", IDD_PAGE_A + 2, &pages[1]));
    ASSERT_TRUE(frame.AddPage(&pages[1], u"Display", IDD_PAGE_A + 1, nullptr));
    CheckThenCancel(frame, [&](HWND dialog) {
        HWND treeWindow = GetDlgItem(dialog, 1336);
        const HTREEITEM colours = frame.GetPageTreeItem(&pages[2]);
        const HTREEITEM display = frame.GetPageTreeItem(&pages[1]);
        EXPECT_EQ(Relative(treeWindow, nullptr, TVGN_ROOT), colours);
        EXPECT_EQ(Relative(treeWindow, colours, TVGN_NEXT), display);
        EXPECT_EQ(Relative(treeWindow, colours, TVGN_PARENT), nullptr);
        EXPECT_EQ(Relative(treeWindow, display, TVGN_CHILD), nullptr);
    });
}

TEST_F(SettingsFrameTest, WithoutTheSkinFlagTheCaptionIsARadialGradient)
{
    SteppedSettings frame;
    AddThreePages(frame);
    CheckThenCancel(frame, [&](HWND dialog) {
        EXPECT_FALSE(frame.Caption().HeaderMode());
        HWND strip = GetDlgItem(dialog, 1338);
        UpdateWindow(dialog);
        UpdateWindow(strip);
        RECT client{};
        GetClientRect(strip, &client);
        // The title lies along the top; the centre below it and the corners show the gradient.
        const ClientShot shot(strip);
        // Sampled 3 pixels under the middle to keep clear of the title. The tolerance is wider
        // than at the corners, because the colour already moves away from the centre's value here.
        EXPECT_TRUE(Near(shot.At(client.right / 2, client.bottom / 2 + 3), kGradientCentre, 40));
        EXPECT_TRUE(Near(shot.At(1, 1), kGradientEdge, 12));
        EXPECT_TRUE(Near(shot.At(client.right - 2, client.bottom - 2), kGradientEdge, 12));
        const RECT top{client.right / 2 - 40, 0, client.right / 2 + 40, client.bottom / 2};
        // The title is white. The gradient's two colours have no green above 40 hexadecimal, so no
        // blend of them passes the test for three bright channels.
        const int bright = shot.Count(top, [](COLORREF c) {
            return GetRValue(c) > 0xF0 && GetGValue(c) > 0xF0 && GetBValue(c) > 0xF0;
        });
        EXPECT_GT(bright, 0);
    });
}

// The shipped skin's caption strip: its band covers the whole strip, its emblem at the left leaves
// the title over the page area readable, and the tree shows the skin's two colours.
TEST_F(SettingsFrameTest, TheDefaultSkinDrawsTheWholeStripAndLeavesTheTitleUncovered)
{
    const std::string skinFolder = TVQ_DEFAULT_SKIN_DIR;
    // Two levels up from the skin's folder: /x/a/b gives /x/tvq. Posing as a program there lets
    // LoadSkin find the skin by its name alone.
    const std::string program = std::filesystem::path(skinFolder).parent_path().parent_path().string() + "/tvq";
    SetModuleFileNameForTesting(std::u16string(program.begin(), program.end()));
    ASSERT_TRUE(app->GetSkin()->LoadSkin(u"Default"));
    NSkin& skin = *app->GetSkin();
    // Read from the loaded skin, so that new values in its ini need no change here; the emblem's
    // colour further down is written out and does.
    const COLORREF title = skin.GetSkinColor(u"SettingsCaptionTextColor");
    const COLORREF back = skin.GetSkinColor(u"SettingsTreeViewBackColor");
    SteppedSettings frame;
    frame.SetSkinned(true);
    AddThreePages(frame);
    CheckThenCancel(frame, [&](HWND dialog) {
        HWND strip = GetDlgItem(dialog, 1338);
        UpdateWindow(dialog);
        UpdateWindow(strip);
        RECT client{};
        GetClientRect(strip, &client);
        const ClientShot shot(strip);
        // The band reaches the strip's right end: no pixel there is left unpainted.
        EXPECT_NE(shot.At(client.right - 2, 2), shot.At(client.right - 2, client.bottom - 4));
        const RECT& area = frame.PageRect();
        const RECT around{area.left, 0, client.right, client.bottom};
        EXPECT_GT(shot.Count(around, [&](COLORREF c) { return Near(c, title, 24); }), 10);
        EXPECT_GT(shot.Count(RECT{0, 0, 48, client.bottom}, [&](COLORREF c) { return Near(c, RGB(0x2F, 0xB5, 0xA8), 6); }),
                  100);
        HWND treeWindow = GetDlgItem(dialog, 1336);
        RECT treeClient{};
        GetClientRect(treeWindow, &treeClient);
        EXPECT_EQ(ClientPixel(treeWindow, treeClient.right / 2, treeClient.bottom - 4), back);
    });
    // The module name outlives the test, so it is set back here.
    SetModuleFileNameForTesting(u"");
}

// An owner-drawn OK or Cancel button pressed and released outside itself only lights up and
// goes dark again: the dialog stays open. A click ends it.
TEST_F(SettingsFrameTest, OnlyAClickOfAnOwnerDrawnButtonEndsADialog)
{
    for (int id : {IDOK, IDCANCEL})
    {
        TestDialog dialog(Layout({Item(u"Button", u"OK", BS_OWNERDRAW, 10, 10, 60, 20, IDOK),
                                  Item(u"Button", u"Cancel", BS_OWNERDRAW, 80, 10, 60, 20, IDCANCEL)}));
        HWND window = dialog.Open();
        ASSERT_NE(window, nullptr);
        HWND button = dialog.Item(id);
        RECT r{};
        GetWindowRect(button, &r);
        // Counts WM_COMMAND whatever its notification code: lighting up and going dark arrive as
        // such messages too, with the same id as a click, so a dialog that went by the id alone
        // would end too early.
        auto commands = [&] { return std::count(dialog.seen.begin(), dialog.seen.end(), WM_COMMAND); };
        MouseTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        MouseButton(MOUSEEVENTF_LEFTDOWN);
        WaitFor([&] { return commands() >= 1; }); // lit up
        MouseTo(r.right + 40, r.bottom + 60);
        MouseButton(MOUSEEVENTF_LEFTUP);
        WaitFor([&] { return commands() >= 2; }); // dark again
        // Works off what is still queued, so that a dialog wrongly ended by either message would
        // be gone before the check.
        Pump();
        EXPECT_TRUE(IsWindow(window)) << id;
        EXPECT_EQ(dialog.GetHwnd(), window) << id;

        ClickAt(button, 5, 5);
        WaitFor([&] { return !IsWindow(window); });
    }
}
} // namespace
