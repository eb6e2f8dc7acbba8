// The tables and rules of the editing commands.
#include "app/EditCommandRules.h"

#include <gtest/gtest.h>

namespace
{
// Checks pure lookup functions against tables, with no window or program running: a command
// number, sometimes with facts about the current state, goes in and an effect, tool, depth or
// target comes out. The two Find functions return a pointer that is null for a command they do not
// know, so tests assert it before reading through it. Failure messages carry the command or the
// case's name, because a loop would not otherwise tell which row failed.
TEST(EditCommandRules, OneClickEffectsRunTheirNumbersAndTheOptimisingOnesCompare)
{
    struct Row
    {
        UINT command;
        int effect;
        bool compare;
    };
    // The first four effects run without comparing; the eleven from 40949 on do compare.
    const Row rows[] = {
        {40063, 1, false}, {40081, 2, false}, {40037, 36, false}, {40064, 37, false}, {40949, 14, true},
        {40948, 15, true}, {40947, 16, true}, {40946, 17, true},  {40945, 18, true},  {40966, 19, true},
        {40990, 20, true}, {40991, 21, true}, {40992, 22, true},  {41071, 70, true},  {41072, 71, true},
    };
    for (const Row& r : rows)
    {
        const OneClickEffect* e = FindOneClickEffect(r.command);
        ASSERT_NE(e, nullptr) << r.command;
        EXPECT_EQ(e->effect, r.effect) << r.command;
        EXPECT_EQ(e->compare, r.compare) << r.command;
    }
    // Zero and numbers close to real entries, such as 40951 beside 40949, must find nothing.
    for (const UINT other : {0u, 40951u, 40032u, 40012u})
        EXPECT_EQ(FindOneClickEffect(other), nullptr) << other;
}

TEST(EditCommandRules, DehazeWarnsAboveItsPictureSizes)
{
    struct Row
    {
        UINT command;
        long long pixels;
        bool warns;
    };
    // The limits are inclusive and differ by command: 41071 warns from 6000000 pixels, 41072 from
    // 4000000, so 5999999 pixels warn for the second and not for the first. Any other command,
    // here 40949, does not warn even at 50000000.
    for (const Row& r : {Row{41071, 5999999, false}, Row{41071, 6000000, true}, Row{41072, 3999999, false},
                         Row{41072, 4000000, true}, Row{41072, 5999999, true}, Row{40949, 50000000, false}})
        EXPECT_EQ(DehazeWarns(r.command, r.pixels), r.warns) << r.command << " " << r.pixels;
}

TEST(EditCommandRules, QuickFixToolsAndTheirHelpSettings)
{
    using S = AppSettingsRecord;
    struct Row
    {
        UINT command;
        int tool;
        // A pointer to a member: it names which setting of the record belongs to the tool without
        // needing a record. Null means the tool has no such setting.
        int S::*help;
    };
    // Tool 0 is a real entry, so whether a command was found must be read from the returned
    // pointer and not from the tool number. Tools 2 and 3 share one setting.
    const Row rows[] = {
        {40347, 0, nullptr},
        {40351, 1, &S::EditQuickFixToolsShowHelpWindowSelect},
        {40352, 2, &S::EditQuickFixToolsShowHelpWindowRedEye},
        {40910, 3, &S::EditQuickFixToolsShowHelpWindowRedEye},
        {40804, 4, &S::EditQuickFixToolsShowHelpWindowStraightLine},
        {40808, 5, &S::EditQuickFixToolsShowHelpWindowClone},
        {40833, 6, &S::EditQuickFixToolsShowHelpWindowEraser},
        {40872, 7, nullptr},
        {40960, 8, nullptr},
        {40961, 9, &S::EditQuickFixToolsShowHelpWindowFloodFill},
        {40963, 10, &S::EditQuickFixToolsShowHelpWindowBlurPen},
        {40967, 11, &S::EditQuickFixToolsShowHelpWindowFocus},
        {40993, 12, nullptr},
        {40987, 13, nullptr},
        {40986, 14, nullptr},
        {40988, 15, nullptr},
        {40985, 16, nullptr},
        {41003, 17, nullptr},
        {41036, 18, &S::EditQuickFixToolsShowHelpWindowWhiteBalance},
        {41037, 19, &S::EditQuickFixToolsShowHelpWindowColorAccent},
        {41045, 20, nullptr},
        {41104, 21, &S::EditQuickFixToolsShowHelpWindowReplaceColor},
    };
    for (const Row& r : rows)
    {
        const QuickFixToolCommand* t = FindQuickFixTool(r.command);
        ASSERT_NE(t, nullptr) << r.command;
        EXPECT_EQ(t->tool, r.tool) << r.command;
        EXPECT_TRUE(t->help == r.help) << r.command;
    }
    EXPECT_EQ(FindQuickFixTool(40032), nullptr);
}

TEST(EditCommandRules, DepthConversions)
{
    // Six commands give their number of bits; 40023 gives 0, which is no bit depth, so callers
    // have to treat it separately.
    for (const auto& [command, depth] : {std::pair{40024u, 1}, {40025u, 4}, {40026u, 8}, {40027u, 16}, {40068u, 24},
                                         {40121u, 32}, {40023u, 0}})
        EXPECT_EQ(ConvertedBitDepth(command), depth) << command;
}

TEST(EditCommandRules, ClipboardCommandsGoToFilesInTheBrowserAndToThePictureInTheViewer)
{
    using T = ClipboardTarget;
    struct Case
    {
        const char* what;
        UINT command;
        // Filled by position in the table below. Five of the six facts are flags, so a changed
        // order of the fields would still compile and quietly alter the cases.
        ClipboardFacts facts;
        T target;
    };
    // editTab, browserShowing, selectedItems, fileShown, shownIsPicture, filesOnClipboard
    const Case cases[] = {
        {"copy on the Edit tab", 40053, {true, false, 0, true, true, false}, T::Objects},
        {"copy in the browser with a selection", 40053, {false, true, 2, true, true, false}, T::Files},
        {"copy in the viewer with a picture", 40053, {false, false, 0, true, true, false}, T::Picture},
        {"copy of a video with the browser showing", 40053, {false, true, 0, true, false, false}, T::Files},
        {"copy with nothing shown", 40053, {false, false, 0, false, false, false}, T::None},
        {"cut in the browser with a selection", 40052, {false, true, 1, true, true, false}, T::Files},
        {"cut of a sound in the viewer", 40052, {false, false, 0, true, false, false}, T::Files},
        {"cut of a picture in the viewer", 40052, {false, false, 0, true, true, false}, T::Picture},
        {"paste of files in the viewer", 40054, {false, false, 0, true, true, true}, T::Files},
        {"paste of files on the Edit tab", 40054, {true, false, 0, true, true, true}, T::Files},
        {"paste of a picture on the Edit tab", 40054, {true, false, 0, true, true, false}, T::Objects},
        {"paste of a picture in the viewer", 40054, {false, false, 0, true, true, false}, T::Picture},
        {"no clipboard command", 40057, {false, true, 3, true, true, true}, T::None},
    };
    // The cases fix which fact wins. On paste, files on the clipboard come before the Edit tab:
    // with both the target is Files, and without files it is Objects. On copy and cut, a shown
    // file that is no picture goes as a file, even with nothing selected.
    for (const Case& c : cases)
        EXPECT_EQ(RouteClipboardCommand(c.command, c.facts), c.target) << c.what;
}
} // namespace
