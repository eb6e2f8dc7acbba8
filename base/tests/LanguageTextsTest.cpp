/*
 * Checks that texts from a language file reach menus, dialogs and combo boxes, without a real
 * window system. A test loads a small file written inline, sets up fake menus or windows, calls
 * the function under test and reads the text back from the fake. A key that the file lacks leaves
 * the resource text in place and, for menus and dialogs, is reported on the debug output that the
 * fixture captures. The last two tests take away first the application object and then the fake
 * windows, and the same calls must still do no harm.
 */
#include "base/LanguageTexts.h"
#include "base/DialogTexts.h"
#include "base/MenuTexts.h"

#include "LanguageTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace langtest;

namespace
{
// The test framework builds a new fixture object for each test, so loaded texts and fake windows
// do not carry over from one test to the next.
class WindowTexts : public testing::Test
{
protected:
    // The view may point into a temporary string, as in the test that cuts long texts. That memory
    // is gone when the tests read the texts, so the language object must not refer to it after the
    // load.
    void Use(std::u16string_view file) { app_.language.LoadFromUnits(file.data(), file.size()); }

    TestApp app_;
    FakeWindows windows_;
    Output output_;
};

TEST_F(WindowTexts, MenuItemByIdentifierAndByPosition)
{
    // In the file the tab is written as a backslash and a t, two characters. The menu must receive
    // one real tab, which sets off the shortcut text.
    Use(u"[Menu]\r\nFile=&Datei\r\nFile_Exit=&Beenden\\tEsc\r\nFile_New=&Neu\r\n");
    HMENU bar = FakeWindows::Menu(1), file = FakeWindows::Menu(2), fileNew = FakeWindows::Menu(3);
    windows_.Build(bar, {{0, u"&File", file}});
    windows_.Build(file, {{0, u"&New", fileNew}, {40138, u"E&xit"}});
    windows_.Build(fileNew, {{40668, u"Image"}});

    ApplyMenuItemText(bar, u"File_Exit", 40138); // found inside the pop-up
    // The position counts within the given menu and is not searched for in pop-ups. Position 0 of
    // the bar is the File entry itself.
    ApplyMenuItemTextByPosition(bar, u"File", 0);
    ApplyMenuItemTextByPosition(bar, u"File_New", 1); // no such position: nothing happens
    EXPECT_EQ(windows_.TextOf(bar, 40138), u"&Beenden\tEsc");
    EXPECT_EQ(windows_.TextAt(bar, 0), u"&Datei");
    // File_New was aimed at position 1 of the bar, which has a single entry. The like-named entry
    // inside the pop-up must not be taken in its place.
    EXPECT_EQ(windows_.TextAt(file, 0), u"&New");

    ApplyMenuItemText(bar, u"File_Missing", 40668);
    EXPECT_EQ(windows_.TextOf(bar, 40668), u"Image");
    // The whole output is compared, so this also shows that the position that does not exist was
    // passed over without a report.
    EXPECT_EQ(output_.debug, u"Empty Menu: File_Missing\n");
}

TEST_F(WindowTexts, MenuTextsAreCutTo127Units)
{
    std::u16string longText(200, u'x');
    // 126 plain units, then a surrogate pair in units 126 and 127 and a closing z, 129 units in
    // all. A plain cut after 127 units would keep the first half of the pair, so the cut has to
    // fall back to 126.
    std::u16string pairAtCut(126, u'y');
    pairAtCut += u"\U0001F600z";
    Use(u"[Menu]\r\nLong=" + longText + u"\r\nPair=" + pairAtCut + u"\r\n");
    HMENU menu = FakeWindows::Menu(1);
    windows_.Build(menu, {{1, u"a"}, {2, u"b"}});
    ApplyMenuItemText(menu, u"Long", 1);
    ApplyMenuItemText(menu, u"Pair", 2);
    EXPECT_EQ(windows_.TextOf(menu, 1), longText.substr(0, 127));
    EXPECT_EQ(windows_.TextOf(menu, 2), pairAtCut.substr(0, 126)); // never half a surrogate pair
}

TEST_F(WindowTexts, SetMenuItemTextPassesTheLengthAlong)
{
    HMENU menu = FakeWindows::Menu(1);
    windows_.Build(menu, {{7, u"old"}});
    // A null text leaves the item as it was, whatever the length says.
    SetMenuItemText(menu, nullptr, 3, 7);
    EXPECT_EQ(windows_.TextOf(menu, 7), u"old");
    SetMenuItemText(menu, u"abcdef", 3, 7);
    EXPECT_EQ(windows_.TextOf(menu, 7), u"abcdef"); // the system reads the terminated text, not the length
}

TEST_F(WindowTexts, MenuBarTableNamesPopUpsAndItems)
{
    Use(u"[Menu]\r\nFile=D&atei\r\nFile_New=&Neu\r\nFile_New_Image=&Bild...\r\nEdit_QuickFix="
        u"Schnellkorrektur\r\n"
        u"Image_GrayScale=Graustufen\r\n");
    HMENU bar = FakeWindows::Menu(1), file = FakeWindows::Menu(2), fileNew = FakeWindows::Menu(3),
          edit = FakeWindows::Menu(4), quickFix = FakeWindows::Menu(5);
    windows_.Build(bar, {{0, u"&File", file}, {0, u"&Edit", edit}});
    windows_.Build(file, {{0, u"New", fileNew}, {0, u"Acquire"}, {200, u"Open"}});
    windows_.Build(fileNew, {{40668, u"Image..."}});
    // The Edit pop-up is addressed by its position, so twelve blank entries are put in front to
    // bring Quick-Fix to position 12.
    std::vector<FakeWindows::MenuItem> editItems(13);
    editItems[12] = {0, u"Quick-Fix", quickFix};
    windows_.Build(edit, editItems);
    windows_.Build(quickFix, {{40948, u"Optimize"}});

    ApplyMainMenuTexts(bar);
    EXPECT_EQ(windows_.TextAt(bar, 0), u"D&atei");
    EXPECT_EQ(windows_.TextAt(file, 0), u"&Neu");
    EXPECT_EQ(windows_.TextAt(edit, 12), u"Schnellkorrektur");
    // The lookup starts at the bar and has to go down two levels, through File and New, to find
    // this item.
    EXPECT_EQ(windows_.TextOf(bar, 40668), u"&Bild...");
    EXPECT_EQ(windows_.TextOf(bar, 200), u"Open"); // key missing: resource text stays
    // 40022 names a command this menu bar lacks: nothing changes and nothing breaks.
    EXPECT_EQ(windows_.TextOf(bar, 40022), u"<no item>");
    EXPECT_NE(output_.debug.find(u"Empty Menu: File_Exit\n"), std::u16string::npos);
}

TEST_F(WindowTexts, ObjectMenuTranslatesBothPopUps)
{
    // One key, ObjectCopy, serves two commands with different identifiers, 41015 in one pop-up and
    // 41023 in the other.
    Use(u"[Menu]\r\nObjectCopy=Kopieren\r\nObjectHover=Objekt\r\nObjectSelected=Auswahl\r\n");
    HMENU root = FakeWindows::Menu(1), hover = FakeWindows::Menu(2), selected = FakeWindows::Menu(3);
    windows_.Build(root, {{0, u"Hover", hover}, {0, u"Selected", selected}});
    windows_.Build(hover, {{41015, u"Copy"}});
    windows_.Build(selected, {{41023, u"Copy"}});
    ApplyObjectMenuTexts(root);
    EXPECT_EQ(windows_.TextAt(hover, 0), u"Kopieren");
    EXPECT_EQ(windows_.TextAt(selected, 0), u"Kopieren");
    EXPECT_EQ(windows_.TextAt(root, 0), u"Objekt");
    EXPECT_EQ(windows_.TextAt(root, 1), u"Auswahl");
}

TEST_F(WindowTexts, ListDrivenMenuSetsOnlyTheItemsTheListHas)
{
    // The list has five items, 0 to 4. Item 0 is a heading that none of the checked commands
    // shows; item 1 goes to 41095 and item 2 to 41094, so the identifiers do not follow the order
    // of the list.
    Use(u"[Dlg_Browser]\r\nSearchFilterDateCBX=Alter|1 Tag|2 Tage|1 Woche|2 Wochen\r\n");
    HMENU menu = FakeWindows::Menu(1);
    const UINT ids[] = {41092, 41095, 41094, 41096, 41097, 41098, 41099, 41100, 41101, 41102, 41103};
    for (UINT id : ids)
        windows_.Append(menu, {id, u"resource"});
    ApplySearchFilterDateTexts(menu);
    EXPECT_EQ(windows_.TextOf(menu, 41095), u"1 Tag");
    EXPECT_EQ(windows_.TextOf(menu, 41094), u"2 Tage");
    EXPECT_EQ(windows_.TextOf(menu, 41096), u"1 Woche");
    EXPECT_EQ(windows_.TextOf(menu, 41097), u"2 Wochen");
    // This would need item 5, one past the end of the list, so the resource text stays.
    EXPECT_EQ(windows_.TextOf(menu, 41098), u"resource");
    EXPECT_EQ(windows_.TextOf(menu, 41092), u"resource"); // item 11 is missing
}

TEST_F(WindowTexts, AudioColumnMenuSkipsTheUnusedIdentifier)
{
    Use(u"[Dlg_Browser]\r\nAudioFolderHeaders=P|T|Au|Al|N|Y|G|C|D|S|B|Ch|Br\r\n");
    HMENU menu = FakeWindows::Menu(1);
    // Fifteen identifiers meet thirteen texts. Item 0 goes to 40783 and item 3 to 40771; then
    // 40772 is stepped over, so that item 4 lands on 40773 and item 12 on 40781. Without the step,
    // the texts from N onwards would sit one entry too early.
    for (UINT id = 40769; id <= 40783; ++id)
        windows_.Append(menu, {id, u"resource"});
    ApplyAudioFolderHeaderTexts(menu);
    EXPECT_EQ(windows_.TextOf(menu, 40783), u"P");
    EXPECT_EQ(windows_.TextOf(menu, 40771), u"Al");
    EXPECT_EQ(windows_.TextOf(menu, 40772), u"resource");
    EXPECT_EQ(windows_.TextOf(menu, 40773), u"N");
    EXPECT_EQ(windows_.TextOf(menu, 40781), u"Br");
    EXPECT_EQ(windows_.TextOf(menu, 40782), u"resource");
}

TEST_F(WindowTexts, DialogItemsAndCaption)
{
    Use(u"[Dlg_SaveAs]\r\nTitle=Speichern unter\r\nOk=Gut\r\nCancel=Abbrechen\r\n");
    HWND dialog = FakeWindows::Window(9);
    windows_.dialogs[dialog] = {{1, u"&Save"}, {2, u"&Cancel"}};
    ApplySaveAsDlgTexts(dialog);
    EXPECT_EQ(windows_.titles[dialog], u"Speichern unter");
    EXPECT_EQ(windows_.dialogs[dialog][1], u"&Save"); // the key is "OK", not "Ok"
    EXPECT_EQ(windows_.dialogs[dialog][2], u"Abbrechen");
    EXPECT_NE(output_.debug.find(u"Empty Dlg: Dlg_SaveAs OK\n"), std::u16string::npos);
    EXPECT_EQ(windows_.dialogs[dialog].size(), 2u); // controls the dialog lacks are passed over
}

TEST_F(WindowTexts, OneKeyOnSeveralControls)
{
    Use(u"[Dlg_WelcomeWizardPage4]\r\nImportMsg=Nicht gefunden\r\n");
    HWND page = FakeWindows::Window(4);
    // One text goes to six controls. They start out empty, so a control left out of the table
    // shows up in the loop below, with its identifier in the failure message.
    const int messages[] = {1423, 1429, 1430, 1431, 1432, 1435};
    for (int id : messages)
        windows_.dialogs[page][id] = u"";
    ApplyWelcomeWizardPage4DlgTexts(page);
    for (int id : messages)
        EXPECT_EQ(windows_.dialogs[page][id], u"Nicht gefunden") << id;
    EXPECT_TRUE(windows_.titles.empty()); // the wizard's pages set no caption
}

TEST_F(WindowTexts, BorrowedSectionsAndMissingTitle)
{
    // The text for control 1047 comes from the Messages section and not from the dialog's own.
    // There is no Title key, so the caption set below must survive.
    Use(u"[Messages]\r\nBrowseForFolder=Ordner...\r\n[Dlg_CopyTo]\r\nOk=Kopieren\r\n");
    HWND dialog = FakeWindows::Window(3);
    windows_.dialogs[dialog] = {{1047, u"..."}, {1, u"OK"}};
    windows_.titles[dialog] = u"Copy to";
    ApplyCopyToDlgTexts(dialog);
    EXPECT_EQ(windows_.dialogs[dialog][1047], u"Ordner...");
    EXPECT_EQ(windows_.dialogs[dialog][1], u"Kopieren");
    EXPECT_EQ(windows_.titles[dialog], u"Copy to");
    // A position of 0 means that the missing title is the first thing reported, before any
    // control.
    EXPECT_EQ(output_.debug.find(u"Empty Title: Dlg_CopyTo\n"), 0u);

    // A second opening gives the same texts.
    ApplyCopyToDlgTexts(dialog);
    EXPECT_EQ(windows_.dialogs[dialog][1], u"Kopieren");
}

TEST_F(WindowTexts, ComboBoxFromList)
{
    Use(u"[Dlg_Resize]\r\nScaleFilterCBX=Box|Bilinear|Lanczos\r\n");
    HWND combo = FakeWindows::Window(5);
    // An old entry shows that filling replaces the contents rather than adding to them. The second
    // fill below checks the same with a count of 3 instead of 6.
    windows_.combos[combo].items = {u"stale"};
    FillComboFromLanguage(combo, u"Dlg_Resize", u"ScaleFilterCBX", 1);
    EXPECT_EQ(windows_.combos[combo].items, (std::vector<std::u16string>{u"Box", u"Bilinear", u"Lanczos"}));
    EXPECT_EQ(windows_.combos[combo].selection, 1);
    FillComboFromLanguage(combo, u"Dlg_Resize", u"ScaleFilterCBX", -1);
    EXPECT_EQ(windows_.combos[combo].items.size(), 3u);
    // With -1 the list is filled but nothing is selected, and the earlier selection of 1 does not
    // linger.
    EXPECT_EQ(windows_.combos[combo].selection, -1);
}

TEST_F(WindowTexts, ComboBoxWithoutListStaysEmpty)
{
    TempFolder folder;
    // The program's path points into a fresh temporary folder during the call, so the outcome does
    // not hang on files that happen to lie beside the test program.
    SetModuleFileNameForTesting(folder.U16Path() + u"/tvq");
    HWND combo = FakeWindows::Window(5);
    windows_.combos[combo].items = {u"stale"};
    FillComboFromLanguage(combo, u"Dlg_Resize", u"Missing", 0);
    // This setting is not part of the fixture and would outlast the test, so it is put back here.
    SetModuleFileNameForTesting(u"");
    // The old entries go even when there is no list to replace them.
    EXPECT_TRUE(windows_.combos[combo].items.empty());
    EXPECT_EQ(output_.boxes, (std::vector<std::u16string>{u"No text? Dlg_Resize Missing"}));
}

TEST_F(WindowTexts, TextArrayItems)
{
    // The first value has four bars, hence a count of 5. A bar directly after a separator is taken
    // as text, which gives "|c"; the last two items are then empty. The long item is cut to 259
    // units, and the one after it still starts behind its own bar.
    Use(u"[S]\r\nL=a|b||c|\r\nLong=" + std::u16string(300, u'x') + u"|y\r\n");
    struct Case
    {
        const char16_t* key;
        const char16_t* fallback;
        std::vector<std::u16string> items;
    };
    const Case cases[] = {
        {u"L", nullptr, {u"a", u"b", u"|c", u"", u""}}, // count is one more than the bars
        {u"Long", nullptr, {std::u16string(259, u'x'), u"y"}},
        {u"Missing", u"f|g", {u"f", u"g"}},
        {u"Missing", nullptr, {u""}},
    };
    for (const Case& c : cases)
    {
        int count = 0;
        // The count comes back through the third argument. A key that is found nowhere and has no
        // fallback still gives one empty item, so callers can read item 0.
        auto items = GetLanguageTextArray(u"S", c.key, count, c.fallback);
        std::vector<std::u16string> got;
        for (int i = 0; i < count; ++i)
            got.emplace_back(items[i].text);
        EXPECT_EQ(got, c.items) << Utf8(c.key);
    }
}

TEST(WindowTextsWithoutApp, LeaveEverythingAsItIs)
{
    // The rest proves nothing if an application object is left over from elsewhere, so the test
    // stops here in that case.
    ASSERT_EQ(NGetApp(), nullptr);
    FakeWindows windows;
    HMENU menu = FakeWindows::Menu(1);
    windows.Build(menu, {{40138, u"Exit"}});
    ApplyMainMenuTexts(menu);
    ApplySearchFilterDateTexts(menu);
    ApplyCopyToDlgTexts(FakeWindows::Window(2));
    EXPECT_EQ(windows.TextOf(menu, 40138), u"Exit");
}

// There are no expectations here: the test passes if the calls return. The keys exist, so the
// calls get past the text lookup and reach the window functions, which have no fake behind them.
TEST(WindowTextsWithoutWindowLayer, CallsFailQuietly)
{
    TestApp app;
    std::u16string file = u"[Menu]\r\nFile_Exit=Ende\r\n[Dlg_Rename]\r\nTitle=Umbenennen\r\nOk=Gut\r\n";
    app.language.LoadFromUnits(file.data(), file.size());
    ApplyMainMenuTexts(FakeWindows::Menu(1));
    ApplyRenameDlgTexts(FakeWindows::Window(1));
    FillComboFromLanguage(FakeWindows::Window(1), u"Dlg_Rename", u"Ok", 0);
}
} // namespace
