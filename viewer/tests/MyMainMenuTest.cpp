/*
 * Checks the menu state and icon logic against tables of expected command ids. The fixture tests
 * fill a CommandStateRecord, pass it with a real menu bar to ApplyCommandStates, then read the
 * gray and check flags back from the menu itself. Many apply several records to the same bar in
 * turn, so they also prove that an update clears what the previous one left. The edit popup tests
 * do the same on a small popup of their own with PasteStateRecord. The icon tests compare icon
 * numbers by command and by position, and finally draw an item to read a pixel back.
 */
#include "viewer/MyMainMenu.h"

#include "app/AppState.h"
#include "image/NImage.h"
#include "imagefile/NImageFileType.h"
#include "platform/user/Menus.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
// Every command the states speak of.
const std::vector<UINT> kAllCommands = {
    293,   40670, 40671, 40023, 40139, 205,   40888, 217,   215,   214,   40120, 40705, 40815, 41005, 40079, 40303,
    40053, 40052, 40057, 40083, 40107, 277,   40710, 41060, 40050, 40051, 206,   208,   207,   40358, 40002, 40003,
    40028, 40029, 40116, 40117, 40118, 40915, 40916, 41046, 40813, 40005, 40006, 40011, 40012, 254,   40714, 40017,
    41001, 40035, 40036, 40038, 41045, 40024, 40025, 40026, 40027, 40068, 40121, 40951, 40063, 40684, 40081, 40686,
    40384, 40390, 40049, 40344, 40319, 41038, 216,   40357, 40948, 40751, 41036, 40990, 40991, 40992, 41071, 41072,
    40347, 40351, 40872, 40960, 40804, 40352, 40910, 40808, 40833, 40961, 40963, 40967, 40993, 41037, 41104, 41003,
    40987, 40986, 40985, 40988, 40914, 40042, 40929, 40045, 40754, 233,   234,   40847, 232,   40850, 235,   236,
    40848, 237,   40849, 40977, 40978, 40979, 40980, 40981, 40982, 40935, 40939, 40936, 40937, 40938, 41041, 41042,
    41057, 41058, 40823, 40824, 40825, 40826, 40829, 40828, 40830, 40870, 40831, 40827, 41034, 40819, 40820, 40821,
    40840, 40841, 40968, 41044, 40858, 40054};

// The commands the first step grays.
const std::vector<UINT> kStepOne = {
    293,   40670, 40671, 40023, 40139, 205,   40888, 217,   215,   214,   40120, 40705, 40815, 41005, 40079,
    40303, 40053, 40052, 40057, 40083, 40107, 277,   40710, 41060, 40050, 40051, 206,   208,   207,   40358,
    40002, 40003, 40028, 40029, 40116, 40117, 40118, 40915, 40916, 41046, 40813, 40005, 40006, 40011, 40012,
    254,   40714, 40017, 41001, 40035, 40036, 40038, 41045, 40024, 40025, 40026, 40027, 40068, 40121, 40951,
    40063, 40684, 40081, 40686, 40384, 40390, 40049, 40344, 40319, 41038, 216,   40357, 40948, 40751, 41036,
    40990, 40991, 40992, 41071, 41072, 40347, 40351, 40872, 40960, 40804, 40352, 40910, 40808, 40833, 40961,
    40963, 40967, 40993, 41037, 41104, 41003, 40987, 40986, 40985, 40988};

// A bar of two pop-ups holding every command, the second pop-up nested one level deeper, so that the
// states reach items wherever they sit.
class MenuFixture : public ::testing::Test
{
protected:
    // Runs before each test, so no flags carry over from one test to the next, only between
    // updates within a test.
    void SetUp() override
    {
        bar = CreateMenu();
        HMENU first = CreatePopupMenu();
        HMENU second = CreatePopupMenu();
        HMENU nested = CreatePopupMenu();
        // Alternate entries go to different depths: 293 at index 0 lands in the nested pop-up,
        // 40670 at index 1 in the first one. Neighbours in the list thus sit in different menus,
        // and a lookup that stopped at one level would miss half of them.
        for (size_t i = 0; i < kAllCommands.size(); ++i)
            AppendMenuW(i % 2 ? first : nested, MF_STRING, kAllCommands[i], u"item");
        // Appending with MF_POPUP hands the submenu to its parent, so no handle but the bar has to
        // be kept for cleanup.
        AppendMenuW(second, MF_POPUP, reinterpret_cast<UINT_PTR>(nested), u"nested");
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(first), u"File");
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(second), u"Edit");
    }
    // DestroyMenu is recursive, so this one call also frees the three pop-ups attached in SetUp.
    void TearDown() override { DestroyMenu(bar); }

    // MF_BYCOMMAND searches the submenus too. For an id that is not in the bar GetMenuState
    // returns -1, which has every bit set, so this and Checked would both read true. A command
    // named in a test must therefore also stand in kAllCommands.
    bool Grayed(UINT id) const { return (GetMenuState(bar, id, MF_BYCOMMAND) & MF_GRAYED) != 0; }
    bool Checked(UINT id) const { return (GetMenuState(bar, id, MF_BYCOMMAND) & MF_CHECKED) != 0; }

    // A picture shown from its file: 24 bits, valid.
    static CommandStateRecord Shown(int loadState, int bits = 24)
    {
        // The baseline that tests vary one or two fields of. The format is an ordinary still
        // picture type, so that neither the audio, the video nor the exposure rules come into play
        // unless a test changes it.
        CommandStateRecord s;
        s.loadState = loadState;
        s.hasImage = true;
        s.format = kFileTypeJPG;
        s.bitsPerPixel = bits;
        s.pictureValid = true;
        s.fileCount = 1;
        return s;
    }

    void ExpectGrayed(std::initializer_list<UINT> ids, bool grayed)
    {
        // EXPECT rather than ASSERT lets the loop go on, so one run reports each wrong command.
        // The id is in the message because the reported source position is this helper's, not the
        // caller's.
        for (UINT id : ids)
            EXPECT_EQ(Grayed(id), grayed) << "command " << id;
    }

    // Owns the whole menu tree; valid from SetUp to TearDown.
    HMENU bar = nullptr;
};

TEST_F(MenuFixture, NothingShownGraysStepOneButSwitchMode)
{
    // The states start from every item enabled, as the resource gives them.
    ApplyCommandStates(bar, CommandStateRecord{});
    // 40139 is the single exception in the list: with no scan running it has to stay enabled even
    // when nothing is shown.
    for (UINT id : kStepOne)
        EXPECT_EQ(Grayed(id), id != 40139) << "command " << id;
    // Delete and Search are grayed with nothing shown and nothing selected.
    EXPECT_TRUE(Grayed(216));
    EXPECT_TRUE(Grayed(40357));
}

TEST_F(MenuFixture, FolderScanGraysSwitchMode)
{
    // No picture is set here, so the outcome rests on the scan flag and the file count alone.
    CommandStateRecord s;
    s.scanRunning = true;
    s.fileCount = 5;
    ApplyCommandStates(bar, s);
    ExpectGrayed({40139, 40002, 40003, 40028, 40029}, true);
    // The record now differs from the default one only in its 5 files. That is enough to enable
    // 40002, 40003, 40028 and 40029, which the default record leaves gray, and the second update
    // must lift the gray set by the first.
    s.scanRunning = false;
    ApplyCommandStates(bar, s);
    ExpectGrayed({40139, 40002, 40003, 40028, 40029}, false);
}

TEST_F(MenuFixture, FailedFileOffersFileCommandsOnly)
{
    // The file has a name and a place in the list but no usable pixels, so the commands that act
    // on the file stay while those that need a picture go gray.
    CommandStateRecord s = Shown(kMediaLoadFailed);
    s.pictureValid = false;
    ApplyCommandStates(bar, s);
    ExpectGrayed({293, 40023, 217, 214, 215, 216, 40120, 40705}, false);
    ExpectGrayed({40670, 40671, 206, 207, 208, 40116, 40005, 40011, 40049, 40948, 40050}, true);
    // Without a file object at all the picture steps are skipped the same way.
    s.hasImage = false;
    ApplyCommandStates(bar, s);
    ExpectGrayed({293, 40023, 216}, false);
    ExpectGrayed({40670, 206, 40005}, true);
}

TEST_F(MenuFixture, PictureInMemoryOffersSaveAndEditingButNoFileCommands)
{
    // The reverse of the failed file: pixels without a file behind them. 293 is enabled in both
    // cases, whereas 40023, 217, 214, 215, 216, 40120 and 40705 swap from enabled to gray.
    ApplyCommandStates(bar, Shown(kMediaWithoutFile));
    ExpectGrayed({293, 40670, 40671, 40005, 40006, 40011, 40012, 254, 40049, 40344, 40948, 206, 40050}, false);
    ExpectGrayed({40023, 217, 214, 215, 216, 40120, 40705, 40319}, true);
}

TEST_F(MenuFixture, DepthsChooseTheConversionsAndEffects)
{
    // One row per depth. The conversion to the depth the picture already has is the one grayed: at
    // 24 bits 40068 is gray and the other five are enabled. The alpha command needs 32 bits, the
    // effects 24 or 32, and the channel commands anything above 1 bit.
    struct Case
    {
        int bits;
        UINT ownConversion;
        bool alpha;
        bool effects;
        bool channels;
    } cases[] = {{1, 40024, false, false, false},
                 {4, 40025, false, false, true},
                 {8, 40026, false, false, true},
                 {16, 40027, false, false, true},
                 {24, 40068, false, true, true},
                 {32, 40121, true, true, true}};
    const UINT conversions[] = {40024, 40025, 40026, 40027, 40068, 40121};
    for (const Case& c : cases)
    {
        // Adds the depth to each failure message below, including those raised inside
        // ExpectGrayed. The bar is not rebuilt between rows, so each row must also undo the gray
        // of the one before.
        SCOPED_TRACE(c.bits);
        ApplyCommandStates(bar, Shown(kMediaLoaded, c.bits));
        for (UINT id : conversions)
            EXPECT_EQ(Grayed(id), id == c.ownConversion) << "conversion " << id;
        EXPECT_EQ(Grayed(41001), !c.alpha);
        for (UINT id : {40813u, 40951u, 40063u, 40684u, 40081u, 40686u})
            EXPECT_EQ(Grayed(id), !c.effects) << "effect " << id;
        for (UINT id : {40017u, 40035u, 40036u, 40038u})
            EXPECT_EQ(Grayed(id), !c.channels) << "channel " << id;
        // The retouch list stays at every depth, but for the cut-out tool of step 3.
        ExpectGrayed({40948, 40347, 40351, 40990, 41071}, false);
    }
}

TEST_F(MenuFixture, PlayingGraysPrintCropRotateAndRetouchButNotSave)
{
    CommandStateRecord s = Shown(kMediaLoaded);
    // The selection and the animation are in place before playback starts, and the commands are
    // first seen enabled. The gray that follows can then only come from animationPlaying.
    s.hasSelection = true;
    s.animationActive = true;
    ApplyCommandStates(bar, s);
    ExpectGrayed({205, 40057, 40011, 40948, 40351, 277, 40710, 41060}, false);
    s.animationPlaying = true;
    ApplyCommandStates(bar, s);
    ExpectGrayed({205, 40888, 40057, 40358, 40011, 40012, 254, 40005}, true);
    for (UINT id : {40948u, 40751u, 40347u, 40351u, 40872u, 40960u, 40804u, 40352u, 41003u, 41045u, 41104u})
        EXPECT_TRUE(Grayed(id)) << "retouch " << id;
    // Playback leaves these alone: 293, 40670, 40671 and 206 work on the picture as before, and
    // 277 stays enabled while the animation runs.
    ExpectGrayed({40670, 40671, 293, 206, 277}, false);
}

TEST_F(MenuFixture, TileViewGraysTheToolsOfStepSeven)
{
    CommandStateRecord s = Shown(kMediaLoaded);
    s.tileView = true;
    ApplyCommandStates(bar, s);
    ExpectGrayed({40351, 40872, 40960, 40751, 40804, 40352, 40833, 40987, 40808, 41037, 41104}, true);
    // Tools outside step 7 stay as step 3 left them.
    ExpectGrayed({40948, 40347, 40990}, false);
    // The tile view also shows as a check mark, set by the same update that grays the tools.
    EXPECT_TRUE(Checked(40051));
}

TEST_F(MenuFixture, AudioAndVideo)
{
    CommandStateRecord s = Shown(kMediaLoaded);
    s.format = kFileTypeSND;
    // Stays set for both formats, so the change of 277 from gray to enabled below is due to the
    // format and not to this flag.
    s.animationActive = true;
    ApplyCommandStates(bar, s);
    ExpectGrayed({40050, 206, 40671, 277, 40005, 205}, true);
    ExpectGrayed({40670, 293, 40319}, false);
    // Only the format changes. Video gets back 40050, 206 and 277, which audio had grayed, but
    // 40671 and 40005 stay gray for both.
    s.format = kFileTypeVID;
    ApplyCommandStates(bar, s);
    ExpectGrayed({40050, 206, 208, 40116, 277, 40710, 41060}, false);
    ExpectGrayed({40671, 40051, 40005}, true);
}

TEST_F(MenuFixture, HighDynamicRangeExposure)
{
    for (int format : {kFileTypeHDR, kFileTypePFM, kFileTypePlugIn, kFileTypeJPG})
    {
        CommandStateRecord s = Shown(kMediaLoaded);
        s.format = format;
        // The flag is raised for the plug-in format alone, which covers both ways in: HDR and PFM
        // enable the exposure commands by their format, a plug-in file by the flag. JPG has
        // neither and must stay gray.
        s.highDynamicRange = format == kFileTypePlugIn;
        ApplyCommandStates(bar, s);
        EXPECT_EQ(Grayed(40384), format == kFileTypeJPG) << format;
        EXPECT_EQ(Grayed(40390), format == kFileTypeJPG) << format;
    }
}

TEST_F(MenuFixture, UndoRedoAndCompare)
{
    CommandStateRecord s = Shown(kMediaLoaded);
    ApplyCommandStates(bar, s);
    ExpectGrayed({41005, 40079, 40303, 40915, 40916}, true);
    // 41046 runs against its neighbours: enabled while the adjust panel is closed, gray once it is
    // open, whereas 40915 and 40916 do the opposite.
    EXPECT_FALSE(Grayed(41046));
    s.canUndo = true;
    s.canRedo = true;
    s.adjustPanelOpen = true;
    ApplyCommandStates(bar, s);
    ExpectGrayed({41005, 40079, 40303, 40915, 40916}, false);
    EXPECT_TRUE(Grayed(41046));
    // Exactly one of the four commands is checked for each mode. At mode 3 that is 41046, although
    // the open panel has just been seen to gray it: the check and the gray are set independently.
    for (int mode = 0; mode < 4; ++mode)
    {
        s.compareMode = mode;
        ApplyCommandStates(bar, s);
        EXPECT_EQ(Checked(40914), mode == 0);
        EXPECT_EQ(Checked(40915), mode == 1);
        EXPECT_EQ(Checked(40916), mode == 2);
        EXPECT_EQ(Checked(41046), mode == 3);
    }
}

TEST_F(MenuFixture, BrowserSelection)
{
    CommandStateRecord s;
    // An open browser without a selection enables only the commands that need no selected file;
    // 217, 214, 215, 216 and 40319 wait for browserSelected to rise above zero.
    s.browserShown = true;
    ApplyCommandStates(bar, s);
    ExpectGrayed({40083, 40107, 40357}, false);
    ExpectGrayed({217, 214, 215, 216, 40319}, true);
    s.browserSelected = 2;
    ApplyCommandStates(bar, s);
    ExpectGrayed({217, 214, 215, 216, 40319}, false);
    // Hidden panes count as no browser.
    s.browserShown = false;
    ApplyCommandStates(bar, s);
    ExpectGrayed({40083, 40107, 40357, 217, 214, 215, 216}, true);
}

TEST_F(MenuFixture, CheckTableGroups)
{
    // Each row pairs a value with the command that must carry its mark. The sort command depends
    // on both order and direction: order 3 ascending gives 40847, order 4 descending gives 40849.
    struct Case
    {
        int sortOrder;
        bool ascending;
        UINT sortCommand;
        int group;
        UINT groupCommand;
        int style;
        UINT styleCommand;
        int retouch;
        UINT retouchCommand;
        int object;
        UINT objectCommand;
    } cases[] = {{0, false, 235, 6, 40935, 5, 40929, 2, 40352, 12, 41034},
                 {3, true, 40847, 14, 41058, 6, 40042, 0, 40347, 0, 40823},
                 {4, false, 40849, 0, 40977, 3, 40754, 21, 41104, 9, 40870}};
    // For these radio groups the whole group is listed, so the test catches a mark left over from
    // the previous row as well as a missing one.
    const std::set<UINT> sorts = {233, 234, 40847, 232, 40850, 235, 236, 40848, 237, 40849};
    const std::set<UINT> groups = {40977, 40978, 40979, 40980, 40981, 40982, 40935, 40939,
                                   40936, 40937, 40938, 41041, 41042, 41057, 41058};
    const std::set<UINT> styles = {40042, 40929, 40045, 40754};
    for (const Case& c : cases)
    {
        CommandStateRecord s = Shown(kMediaLoaded);
        s.sortOrder = c.sortOrder;
        s.sortAscending = c.ascending;
        s.groupOrder = c.group;
        s.browserStyle = c.style;
        s.retouchTool = c.retouch;
        s.objectTool = c.object;
        // View 4 marks 41001 and not 40017. The picture has 24 bits, where 41001 is gray, so this
        // is another mark that does not depend on the command being enabled.
        s.channelView = 4;
        ApplyCommandStates(bar, s);
        for (UINT id : sorts)
            EXPECT_EQ(Checked(id), id == c.sortCommand) << id;
        for (UINT id : groups)
            EXPECT_EQ(Checked(id), id == c.groupCommand) << id;
        for (UINT id : styles)
            EXPECT_EQ(Checked(id), id == c.styleCommand) << id;
        EXPECT_TRUE(Checked(c.retouchCommand));
        EXPECT_TRUE(Checked(c.objectCommand));
        EXPECT_FALSE(Checked(40017));
        EXPECT_TRUE(Checked(41001));
    }
}

TEST_F(MenuFixture, ObjectCommandsOnTheEditingTabOnly)
{
    CommandStateRecord s = Shown(kMediaLoaded);
    ApplyCommandStates(bar, s);
    ExpectGrayed({40819, 40820, 40824, 40858, 41034, 40968}, true);
    // The tab is the only field changed between the two updates, so it alone decides these
    // commands.
    s.mainTab = 2;
    ApplyCommandStates(bar, s);
    ExpectGrayed({40819, 40820, 40824, 40858, 41034, 40968}, false);
}

TEST_F(MenuFixture, UpdatesRepeatWithoutMemory)
{
    // Starts from a rich state and then applies the empty record. The outcome must match that of a
    // fresh bar in the first test, which fails if an update only adds gray or relies on what it
    // found.
    CommandStateRecord full = Shown(kMediaLoaded, 32);
    full.canUndo = true;
    full.browserShown = true;
    ApplyCommandStates(bar, full);
    ApplyCommandStates(bar, CommandStateRecord{});
    for (UINT id : kStepOne)
        EXPECT_EQ(Grayed(id), id != 40139) << "command " << id;
}

TEST(EditPopup, PasteAndCopy)
{
    // Rows three to five separate the paste rules: a bitmap cannot be pasted over a video entry
    // but can over a JPG one, and a file list can be pasted even over an audio entry. Cut is
    // expected to follow copy in every row.
    struct Case
    {
        int loadState;
        int fileCount;
        bool bitmap;
        bool files;
        int entryFormat;
        bool hasImage;
        bool pasteEnabled;
        bool copyEnabled;
    } cases[] = {
        {kMediaNothingLoaded, 0, false, true, 0, false, true, false}, // a file list, nothing shown
        {kMediaNothingLoaded, 0, false, false, 0, false, false, false},
        {kMediaLoaded, 3, true, false, kFileTypeVID, true, false, true}, // a picture over a video
        {kMediaLoaded, 3, true, false, kFileTypeJPG, true, true, true},
        {kMediaLoaded, 3, false, true, kFileTypeSND, true, true, true},
    };
    for (const Case& c : cases)
    {
        // A new popup per row starts with its items enabled, so here the rows do not depend on
        // each other.
        HMENU popup = CreatePopupMenu();
        AppendMenuW(popup, MF_STRING, 40054, u"Paste");
        AppendMenuW(popup, MF_STRING, 40053, u"Copy");
        AppendMenuW(popup, MF_STRING, 40052, u"Cut");
        PasteStateRecord s;
        s.loadState = c.loadState;
        s.fileCount = c.fileCount;
        s.clipboardBitmap = c.bitmap;
        s.clipboardFiles = c.files;
        s.shownEntryFormat = c.entryFormat;
        s.hasImage = c.hasImage;
        ApplyEditPopupStates(popup, s);
        EXPECT_EQ((GetMenuState(popup, 40054, MF_BYCOMMAND) & MF_GRAYED) == 0, c.pasteEnabled);
        EXPECT_EQ((GetMenuState(popup, 40053, MF_BYCOMMAND) & MF_GRAYED) == 0, c.copyEnabled);
        EXPECT_EQ((GetMenuState(popup, 40052, MF_BYCOMMAND) & MF_GRAYED) == 0, c.copyEnabled);
        DestroyMenu(popup);
    }
}

TEST(CommandIcons, TableSamples)
{
    // An icon of -1 means that the command has none, as for 0, 40001 and the unknown 12345. Icons
    // may be shared: 40990 and 40992 both give 195.
    const struct
    {
        UINT command;
        int icon;
    } samples[] = {{216, 24},   {40083, 0},   {235, 15},    {40050, 31},  {40319, 64},  {41059, 210},
                   {40990, 195}, {40992, 195}, {40825, 15},  {40776, 31},  {1, 91},      {40054, 34},
                   {12345, -1}, {0, -1},      {40001, -1},  {41100, 15},  {40121, 119}, {277, 85}};
    for (const auto& s : samples)
        EXPECT_EQ(GetCommandIconIndex(s.command), s.icon) << s.command;
    // The checked forms of the option and toggle icons.
    EXPECT_EQ(MyMainMenu::IconForItem(nullptr, nullptr, 216, false, -1), 24);
    EXPECT_EQ(MyMainMenu::IconForItem(nullptr, nullptr, 40050, true, -1), 17);
    EXPECT_EQ(MyMainMenu::IconForItem(nullptr, nullptr, 40050, false, -1), 31);
    EXPECT_EQ(MyMainMenu::IconForItem(nullptr, nullptr, 235, true, -1), 16);
}

TEST(CommandIcons, PopupEntriesByPosition)
{
    HMENU bar = CreateMenu();
    std::vector<HMENU> popups;
    // Sixteen entries per pop-up make position 15, the highest one tested, exist in each of the
    // three.
    for (int p = 0; p < 3; ++p)
    {
        HMENU popup = CreatePopupMenu();
        for (int i = 0; i < 16; ++i)
            AppendMenuW(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), u"sub");
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), u"top");
        popups.push_back(popup);
    }
    // A pop-up entry has no command id; its submenu handle, cut to 32 bits, stands in for it. Such
    // a value changes from run to run, so the icon has to be found by position.
    auto idOf = [&](int popup, int position)
    { return static_cast<UINT>(reinterpret_cast<UINT_PTR>(GetSubMenu(popups[popup], position))); };
    EXPECT_EQ(MyMainMenu::IconForItem(bar, popups[0], idOf(0, 0), false, 0), 105);
    EXPECT_EQ(MyMainMenu::IconForItem(bar, popups[0], idOf(0, 4), false, 4), 63);
    // Position 15 gives 77 in the second pop-up and 67 in the third, so the place of the pop-up in
    // the bar counts as well as the position within it.
    EXPECT_EQ(MyMainMenu::IconForItem(bar, popups[1], idOf(1, 15), false, 15), 77);
    EXPECT_EQ(MyMainMenu::IconForItem(bar, popups[2], idOf(2, 15), false, 15), 67);
    DestroyMenu(bar);
}
} // namespace

TEST(CommandIcons, AddedItemsDrawTheIconTheirSourceHolds)
{
    NImage red(16, 16, 32, RGB(255, 0, 0));
    // Done before the icon is made, because the checks below compare with exact red and a partly
    // transparent icon would blend with the background.
    red.FillChannel(4, 255);
    HICON icon = red.CreateIcon();
    ASSERT_NE(icon, nullptr);
    HMENU popup = CreatePopupMenu();
    HMENU more = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING, 40400, u"Viewer\tAlt+F1");
    AppendMenuW(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(more), u"More");
    MyMainMenu menu;
    // The icon stands 4 pixels in, centred on the item's height.
    auto iconPixel = [&](UINT id)
    {
        // A fresh black canvas per call keeps an icon drawn earlier from being read again. On a
        // row 24 high a 16 pixel icon covers 4 to 19 both across and down, so the pixel at 12, 12
        // lies well inside it.
        NImage canvas(200, 24, 24, RGB(0, 0, 0));
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_MENU;
        item.itemID = id;
        item.hDC = canvas.dc;
        item.rcItem = RECT{0, 0, 200, 24};
        menu.OnDrawItem(&item, popup);
        return GetPixel(canvas.dc, 12, 12);
    };
    EXPECT_NE(iconPixel(40400), RGB(255, 0, 0)) << "without a source";
    // The source answers for every identifier: a pop-up entry's (its menu) still gets none.
    SetMenuItemIconSource([icon](UINT) { return icon; });
    EXPECT_EQ(iconPixel(40400), RGB(255, 0, 0));
    EXPECT_NE(iconPixel(static_cast<UINT>(reinterpret_cast<UINT_PTR>(more))), RGB(255, 0, 0));
    // Now the source answers for 40401 only, so 40400 loses its icon: the source is asked with the
    // item's own id, and a null answer means no icon.
    SetMenuItemIconSource([icon](UINT id) { return id == 40401 ? icon : nullptr; });
    EXPECT_NE(iconPixel(40400), RGB(255, 0, 0));
    // The source is set through a free function and outlives this test's menu, and the earlier
    // lambdas hold the icon handle. It is removed before DestroyIcon so that no later drawing can
    // reach a destroyed icon.
    SetMenuItemIconSource(nullptr);
    DestroyMenu(popup);
    DestroyIcon(icon);
}
