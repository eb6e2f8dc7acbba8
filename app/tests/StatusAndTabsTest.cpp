// The status bar's panes and the main tab control's rules, from the facts they are made of.
#include "app/AppState.h"
#include "app/MyMainTabCtrl.h"
#include "app/MyStatusBar.h"
#include "browser/FileEntry.h"
#include "imagefile/NExifBlock.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace
{
// The value passed with each tag below to say where in the EXIF data it belongs.
constexpr int kExif = 2;

std::u16string Text(const StatusPane& pane) { return std::u16string(static_cast<const WCHAR*>(pane.text)); }

// A 64 x 48 24-bit picture of the folder's second file, loaded in 250 ms.
StatusFacts Picture()
{
    StatusFacts f;
    f.loadState = kMediaLoaded;
    f.hasImage = true;
    f.format = kFileTypePNG;
    f.width = 64;
    f.height = 48;
    f.bitsPerPixel = 24;
    f.dpiX = 72;
    f.dpiY = 300;
    // A factor, not a percentage: 1.5 reads as "150 %" in the pane.
    f.zoom = 1.5f;
    f.path = u"/pictures/holiday/beach.png";
    f.fileCount = 3;
    // Counts from 0, while the pane counts from 1: index 1 of 3 files reads "2/3".
    f.fileIndex = 1;
    f.loadMilliseconds = 250;
    // The base of the pane widths; a round 10 makes the expected widths easy to work out.
    f.averageCharWidth = 10;
    f.currentFolder = u"/pictures/holiday";
    f.failedText = NString(u"Failed");
    f.sortingText = NString(u"Sorting");
    f.onlyMemoryText = NString(u"In memory");
    // The pattern receives seconds: 250 ms become 0.25.
    f.loadedText = NString(u"Loaded in %.2f sec");
    return f;
}

// Keeps the order of the panes, so an index into the result is the number of the pane.
std::vector<std::u16string> Texts(const StatusFacts& facts)
{
    std::vector<std::u16string> texts;
    for (const StatusPane& pane : BuildStatusPanes(facts))
        texts.push_back(Text(pane));
    return texts;
}

TEST(StatusPanes, APictureShowsItsFileAndPictureFactsThenTheLoadTime)
{
    FileEntry entry;
    entry.Size = 2048;
    StatusFacts f = Picture();
    // The facts hold a pointer to the entry, which therefore has to live until the panes are
    // built. 2048 bytes read as "2.00 KB".
    f.entry = &entry;
    const std::vector<StatusPane> panes = BuildStatusPanes(f);
    // Stops the test here if the count is off, as the lines below index up to pane 11.
    ASSERT_EQ(panes.size(), 12u);
    EXPECT_EQ(Text(panes[0]), u"2/3");
    EXPECT_EQ(Text(panes[1]), u"beach.png");
    EXPECT_EQ(Text(panes[2]), u"2.00 KB");
    EXPECT_EQ(Text(panes[4]), u"PNG");
    EXPECT_EQ(Text(panes[5]), u"64x48 px");
    EXPECT_EQ(Text(panes[6]), u"150 %");
    EXPECT_EQ(Text(panes[7]), u"RGB (24 bit)");
    // 64 x 48 are 3072 pixels, about 0.003 megapixels; a picture this small reads 0.1 and not 0.0.
    EXPECT_EQ(Text(panes[8]), u"0.1 MP");
    EXPECT_EQ(Text(panes[9]), u"72x300 DPI");
    EXPECT_EQ(Text(panes[10]), u"Loaded in 0.25 sec");
    // The last pane holds a single blank, and its width of -1 is a mark, not a count of
    // characters.
    EXPECT_EQ(Text(panes[11]), u" ");
    EXPECT_EQ(panes[11].width, -1);
    for (const StatusPane& pane : panes)
    {
        EXPECT_TRUE(pane.ownerDrawn);
        EXPECT_EQ(pane.alignment, 1);
    }
}

TEST(StatusPanes, OnePaneTellsTheStateWithoutAFileOfTheList)
{
    struct Case
    {
        const char* what;
        int state;
        int index;
        bool scanning;
        std::u16string text;
    };
    // With three files the valid indices are 0 to 2, so 3 and -1 are the nearest ones outside. The
    // last row has an index of 9 and still shows the picture's text: the state kMediaWithoutFile
    // is decided before the index. A running scan likewise wins over the text with folder and
    // count.
    const Case cases[] = {
        {"an index equal to the count", kMediaLoaded, 3, false, u"[/pictures/holiday] - [3]"},
        {"an index below the list", kMediaLoaded, -1, false, u"[/pictures/holiday] - [3]"},
        {"nothing loaded", kMediaNothingLoaded, 1, false, u"[/pictures/holiday] - [3]"},
        {"a scan running", kMediaNothingLoaded, 1, true, u"Sorting"},
        {"a failed load", kMediaLoadFailed, 1, false, u"Failed"},
        {"a picture of the program's", kMediaWithoutFile, 9, false, u"[64x48x24] [150%] In memory"},
    };
    for (const Case& c : cases)
    {
        // Everything not set here stays that of a well loaded picture, so the one pane results
        // from the row's three values.
        StatusFacts f = Picture();
        f.loadState = c.state;
        f.fileIndex = c.index;
        f.scanning = c.scanning;
        const std::vector<StatusPane> panes = BuildStatusPanes(f);
        ASSERT_EQ(panes.size(), 1u) << c.what;
        EXPECT_EQ(Text(panes[0]), c.text) << c.what;
        EXPECT_EQ(panes[0].width, 1) << c.what;
        EXPECT_EQ(panes[0].alignment, 0) << c.what;
    }
    // A slideshow list is no picture of the list either.
    StatusFacts list = Picture();
    // Loaded and with the valid index 1, so that the format alone leads to the single pane.
    list.format = kFileTypeQSLLIST;
    EXPECT_EQ(Texts(list), std::vector<std::u16string>{u"[/pictures/holiday] - [3]"});
}

TEST(StatusPanes, DepthMegapixelsAndTheLoadTimeOfZero)
{
    StatusFacts f = Picture();
    f.bitsPerPixel = 32;
    f.width = 100;
    f.height = 100; // 0.01 MP
    // Zero is raised to the smallest time the two decimals can show, 0.01 sec.
    f.loadMilliseconds = 0;
    const std::vector<std::u16string> texts = Texts(f);
    EXPECT_EQ(texts[7], u"RGBA (32 bit)");
    EXPECT_EQ(texts[8], u"0.1 MP");
    EXPECT_EQ(texts[10], u"Loaded in 0.01 sec");
}

TEST(StatusPanes, VideosAndSoundsHaveTheirOwnPanes)
{
    // Both kinds take the name of their format from the extension, in capitals: "Trip.mp4" gives
    // MP4 and "song.flac" gives FLAC.
    StatusFacts video = Picture();
    video.format = kFileTypeVID;
    video.path = u"/clips/Trip.mp4";
    // 1000 x 750 are 0.75 megapixels, rounded to 0.8. A video has one pane fewer than the twelve
    // of a still picture.
    video.width = 1000;
    video.height = 750;
    const std::vector<std::u16string> v = Texts(video);
    ASSERT_EQ(v.size(), 11u);
    EXPECT_EQ(v[4], u"MP4");
    EXPECT_EQ(v[5], u"1000x750 px");
    EXPECT_EQ(v[7], u"RGB (24 bit)");
    EXPECT_EQ(v[8], u"0.8 MP");

    StatusFacts sound = Picture();
    sound.format = kFileTypeSND;
    sound.path = u"/music/song.flac";
    // For a sound the two animation values are milliseconds, the position and the whole length:
    // 65000 are 65 seconds, so 0:01:05, and 200000 are 200 seconds, so 0:03:20.
    sound.animationValue = 65000;
    sound.animationTotal = 200000;
    const std::vector<std::u16string> s = Texts(sound);
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(s[4], u"FLAC");
    EXPECT_EQ(s[5], u"0:01:05 (0:03:20)");
}

TEST(StatusPanes, TheFrameCounterOfAnAnimation)
{
    StatusFacts f = Picture();
    f.animationActive = true;
    // The frame counts from 0 and is shown from 1, filled up to two digits: 2 of 12 reads
    // "[03/12]". The counter is a thirteenth pane, placed before the load time, which moves on by
    // one.
    f.animationValue = 2;
    f.animationTotal = 12;
    const std::vector<std::u16string> texts = Texts(f);
    ASSERT_EQ(texts.size(), 13u);
    EXPECT_EQ(texts[10], u"[03/12]");
}

// The EXIF panes after the resolution, by the exposure time and the other tags.
std::vector<std::u16string> ExifPanes(const std::function<void(NExifBlock&)>& fill)
{
    // The facts hold only a pointer to this block, so the texts are made while it is still alive.
    // CreateEmpty comes before the caller's tags, which need a block to go into.
    NExifBlock exif;
    EXPECT_TRUE(exif.CreateEmpty());
    fill(exif);
    StatusFacts f = Picture();
    f.exif = &exif;
    std::vector<std::u16string> texts = Texts(f);
    // The picture panes 0 to 9, then the EXIF panes, the load time and the last pane.
    return std::vector<std::u16string>(texts.begin() + 10, texts.end() - 2);
}

TEST(StatusPanes, TheExifPanesFollowTheShootingData)
{
    // The exposure time alone brings out six panes; the tags that are not set read as 0, as AWB
    // and as FLN. Less than a second is written as a fraction: 0.004 gives "1/250 sec".
    EXPECT_EQ(ExifPanes([](NExifBlock& e) { e.SetTagFraction(1.0 / 250, false, kExif, 33434); }),
              (std::vector<std::u16string>{u"1/250 sec", u"f/0.0", u"ISO 0", u"0 mm", u"AWB", u"FLN"}));
    EXPECT_EQ(ExifPanes(
                  [](NExifBlock& e)
                  {
                      // From one second up the time is written as a plain number. With all tags
                      // set there are eight panes, the last two for the light source and the
                      // metering, which appear only when their tags give a value.
                      e.SetTagFraction(2, false, kExif, 33434);
                      e.SetTagFraction(5.6, false, kExif, 33437);
                      e.SetTagInt(400, kExif, 34855);
                      e.SetTagFraction(35, false, kExif, 37386);
                      e.SetTagInt(1, kExif, 41987);
                      // 0x19 has bit 0, as the 1 of the next case has, and bits 3 and 4 besides.
                      // Those turn FL into FLA.
                      e.SetTagInt(0x19, kExif, 37385);
                      e.SetTagInt(17, kExif, 37384);
                      e.SetTagInt(5, kExif, 37383);
                  }),
              (std::vector<std::u16string>{u"2 sec", u"f/5.6", u"ISO 400", u"35 mm", u"CWB", u"FLA", u"LS17", u"MM5"}));
    // A fired flash that is not automatic; a light source of 0 adds no pane.
    EXPECT_EQ(ExifPanes(
                  [](NExifBlock& e)
                  {
                      // Half a second still counts as a fraction: 1 / 0.5 is 2, so "1/2 sec".
                      e.SetTagFraction(0.5, false, kExif, 33434);
                      e.SetTagInt(1, kExif, 37385);
                      e.SetTagInt(0, kExif, 37384);
                      e.SetTagInt(4, kExif, 37383);
                  }),
              (std::vector<std::u16string>{u"1/2 sec", u"f/0.0", u"ISO 0", u"0 mm", u"AWB", u"FL", u"MM4"}));
    // EXIF data without an exposure time shows none of the panes.
    EXPECT_TRUE(ExifPanes([](NExifBlock& e) { e.SetTagInt(400, kExif, 34855); }).empty());
    // A light source given as text reads as none: no pane, no crash.
    EXPECT_EQ(ExifPanes(
                  [](NExifBlock& e)
                  {
                      // The exposure time has to be set here, as without it no EXIF pane appears
                      // at all and the check would say nothing about the light source.
                      e.SetTagFraction(2, false, kExif, 33434);
                      const BYTE text[] = "LS4";
                      e.SetTagBytes(text, sizeof text, 2, kExif, 37384);
                  }),
              (std::vector<std::u16string>{u"2 sec", u"f/0.0", u"ISO 0", u"0 mm", u"AWB", u"FLN"}));
}

TEST(StatusPanes, SomeTextsAreDrawnAsIcons)
{
    // Several texts share an icon: LS1 and LS9 both give 4, FL and LS4 both give 6. A code past
    // the known ones, such as LS17 or MM7, a bare "LS" and the empty text give -1, which means
    // that the pane has no icon.
    const std::pair<const char16_t*, int> table[] = {
        {u"AWB", 0}, {u"CWB", 1},   {u"FL", 6},    {u"FLA", 7},   {u"FLN", 8},   {u"LS1", 4},   {u"LS2", 5},
        {u"LS3", 3}, {u"LS4", 6},   {u"LS9", 4},   {u"LS10", 10}, {u"LS11", 9},  {u"MM1", 11},  {u"MM2", 12},
        {u"MM3", 13}, {u"MM4", 14}, {u"MM5", 15},  {u"MM6", 16},  {u"LS17", -1}, {u"MM7", -1},  {u"LS", -1},
        {u"", -1},
    };
    for (const auto& [text, icon] : table)
        EXPECT_EQ(StatusIconOf(text), icon) << Utf16ToUtf8(text);
    // Null is allowed and counts as a text without an icon.
    EXPECT_EQ(StatusIconOf(nullptr), -1);
}

TEST(StatusPanes, WidthsFollowTheCharactersAndTheScreensDpi)
{
    struct Case
    {
        int dpi;
        int scaled; // the character width of the columns marked F for an average of 10
    };
    // The pairs 119 and 120, and 143 and 144, stand on both sides of the two steps at which the
    // character width changes. 96 and 192 show that it stays the same below the first and above
    // the second.
    for (const Case c : {Case{96, 10}, Case{119, 10}, Case{120, 8}, Case{143, 8}, Case{144, 7}, Case{192, 7}})
    {
        StatusFacts f = Picture();
        f.dpi = c.dpi;
        const std::vector<StatusPane> panes = BuildStatusPanes(f);
        // The width is the number of characters times the character width: "2/3" takes 30 at 96
        // dpi, 24 at 120 and 21 at 144.
        EXPECT_EQ(panes[0].width, 3 * c.scaled) << c.dpi;      // "2/3"
        EXPECT_EQ(panes[1].width, 9 * c.scaled) << c.dpi;      // "beach.png"
        // This column ignores the dpi and keeps 8 x 10 = 80 throughout.
        EXPECT_EQ(panes[5].width, 8 * 10) << c.dpi;            // "64x48 px", plain
        EXPECT_EQ(panes[7].width, 12 * c.scaled) << c.dpi;     // "RGB (24 bit)"
        EXPECT_EQ(panes[9].width, 10 * c.scaled) << c.dpi;     // "72x300 DPI"
    }
}

TEST(StatusPanes, TheLoadedTextIsDataAndReadsOnlyTheLoadTime)
{
    // The first "%.2f" is replaced by the seconds, and any other percent sequence stays as plain
    // text. Handing the text to a printf-style function would read arguments that do not exist. An
    // empty text leaves the pane in place, with nothing in it.
    for (const auto& [format, expected] : {std::pair<std::u16string, std::u16string>{u"%s %n", u"%s %n"},
                                           {u"%d%d%d%s", u"%d%d%d%s"},
                                           {u"%.2f s and %f", u"0.25 s and %f"},
                                           {u"", u""}})
    {
        StatusFacts f = Picture();
        f.loadedText = NString(format.c_str());
        EXPECT_EQ(Texts(f)[10], expected) << Utf16ToUtf8(format);
    }
}

TEST(StatusPanes, PicturesAtTheEndsOfTheSizes)
{
    StatusFacts f = Picture();
    // 30000 x 20000 are 600 million pixels, which still fit into a 32-bit int, and give 600.0 MP.
    f.width = 30000;
    f.height = 20000;
    f.zoom = 0.01f;
    EXPECT_EQ(Texts(f)[8], u"600.0 MP");
    f.width = 1;
    f.height = 1;
    // A factor of 50 gives 5000 %; there is no upper limit at a lower value.
    f.zoom = 50;
    EXPECT_EQ(Texts(f)[6], u"5000 %");
    EXPECT_EQ(Texts(f)[8], u"0.1 MP");
}

// The facts of the tab control's rules for the shown file.
MainTabFacts Shown(int format, bool animation = false)
{
    // An ordinary loaded file among five. Fields not set here keep their defaults, which stand for
    // the viewer with no panel open and no tool chosen, so a row changes only what it is about.
    MainTabFacts f;
    f.hasImage = true;
    f.validPicture = true;
    f.format = format;
    f.animationActive = animation;
    f.mediaLoadState = kMediaLoaded;
    f.fileCount = 5;
    return f;
}

TEST(MainTabs, SelectionsFallBackToCommonWhereTheShownFileCannotBeEdited)
{
    // Left at its defaults: the state without any picture.
    MainTabFacts none;
    MainTabFacts browser = Shown(kFileTypePNG);
    browser.browserShowing = true;
    MainTabFacts browserVideo = Shown(kFileTypeVID);
    browserVideo.browserShowing = true;
    struct Case
    {
        const char* what;
        MainTabFacts facts;
        int quickFix; // where QuickFix and Edit land
        int edit;
    };
    // A result equal to the tab asked for, 1 or 2, means that it may be selected; 0 is the
    // fall-back to Common. The animated TIFF splits the two: it keeps QuickFix but loses Edit,
    // while an animated GIF or MNG loses both.
    const Case cases[] = {
        {"no picture", none, 0, 0},
        {"a still picture", Shown(kFileTypePNG), 1, 2},
        {"an animated GIF", Shown(kFileTypeGIF, true), 0, 0},
        {"an animated MNG", Shown(kFileTypeMNG, true), 0, 0},
        {"a multi-page TIFF with the animation bar", Shown(kFileTypeTIF, true), 1, 0},
        {"a video", Shown(kFileTypeVID), 0, 0},
        {"a sound", Shown(kFileTypeSND), 0, 0},
        {"the browser with a picture", browser, 1, 2},
        {"the browser with a video", browserVideo, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FallBackTab(MyMainTabCtrl::kTabQuickFix, c.facts), c.quickFix) << c.what;
        EXPECT_EQ(FallBackTab(MyMainTabCtrl::kTabEdit, c.facts), c.edit) << c.what;
        // The other three tabs do not depend on the shown file, so they come back unchanged in all
        // rows.
        for (int tab : {0, 3, 4})
            EXPECT_EQ(FallBackTab(tab, c.facts), tab) << c.what;
    }
}

TEST(MainTabs, TheEnabledTabsFollowTheModeAndThePanels)
{
    MainTabFacts fullScreen = Shown(kFileTypePNG);
    fullScreen.displayMode = kDisplayFullScreen;
    MainTabFacts frames = Shown(kFileTypePNG);
    frames.frameCentreOpen = true;
    MainTabFacts adjust = Shown(kFileTypePNG);
    adjust.adjustPanelOpen = true;
    MainTabFacts slideshowList = Shown(kFileTypeQSLLIST);
    struct Case
    {
        const char* what;
        MainTabFacts facts;
        // Bit n stands for tab n: 0x1F is all five, 0x19 is tabs 0, 3 and 4, and 0x1B is all but
        // Edit. 0x07 leaves the first three, 0x04 Edit alone and 0x02 QuickFix alone.
        unsigned bits;
    };
    const Case cases[] = {
        {"a still picture", Shown(kFileTypePNG), 0x1F},
        {"no picture", MainTabFacts{}, 0x19},
        {"full screen", fullScreen, 0x07},
        {"the frame centre", frames, 0x04},
        {"the adjustment panel", adjust, 0x02},
        {"a multi-page TIFF with the animation bar", Shown(kFileTypeTIF, true), 0x1B},
        {"an animated GIF", Shown(kFileTypeGIF, true), 0x19},
        {"a slideshow list", slideshowList, 0x19},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EnabledTabs(c.facts), c.bits) << c.what;
    // An animation takes away the right to edit. The exception for several frames needs both the
    // right format and a running animation: a TIFF without one does not count, nor do the four
    // formats below with one.
    EXPECT_TRUE(IsEditablePicture(Shown(kFileTypeJPG)));
    EXPECT_FALSE(IsEditablePicture(Shown(kFileTypeJPG, true)));
    EXPECT_FALSE(IsMultiFrameException(Shown(kFileTypeTIF)));
    for (int format : {kFileTypeMPO, kFileTypeJPS, kFileTypeVID, kFileTypeSND})
        EXPECT_FALSE(IsMultiFrameException(Shown(format, true))) << format;
}

// An empty result means that the tab's table has no entry for the command, which differs from an
// entry that switches the button off.
std::optional<ToolBarButtonState> StateOf(int tab, const MainTabFacts& facts, int command)
{
    for (const ToolBarButtonState& state : ToolBarButtonStates(tab, facts))
        if (state.command == command)
            return state;
    return std::nullopt;
}

TEST(MainTabs, TheButtonsFollowTheStateTable)
{
    struct Case
    {
        const char* what;
        int tab;
        // Applied to a fresh still JPG in the viewer, so a row names just what differs from that.
        std::function<void(MainTabFacts&)> change;
        int command;
        // For this and the next field, 1 is yes, 0 is no, and -1 means that the table leaves that
        // side of the button alone.
        int enabled;
        int pressed;
    };
    auto none = [](MainTabFacts&) {};
    // Several tools may press one button: tool 17 presses the select menu and tool 14 the repair
    // menu, since these have no button of their own in the row. The row with tool 6 makes sure
    // that a button is released when another tool is on.
    const Case cases[] = {
        {"browser button in the browser", 0, [](MainTabFacts& f) { f.browserShowing = true; }, 40139, -1, 1},
        {"browser button in the viewer", 0, none, 40139, -1, 0},
        {"save with an editable picture", 0, none, 40670, 1, -1},
        {"save with a video", 0, [](MainTabFacts& f) { f.format = kFileTypeVID; }, 40670, 0, -1},
        {"next with five files", 0, none, 40002, 1, -1},
        {"next with one file", 0, [](MainTabFacts& f) { f.fileCount = 1; }, 40002, 0, -1},
        {"previous while scanning", 0, [](MainTabFacts& f) { f.scanRunning = true; }, 40003, 0, -1},
        {"slideshow running", 0, [](MainTabFacts& f) { f.slideShowRunning = true; }, 40132, 1, 1},
        {"slideshow in full screen", 0, [](MainTabFacts& f) { f.displayMode = 2; }, 40132, 0, 0},
        {"zoom with a sound", 0, [](MainTabFacts& f) { f.format = kFileTypeSND; }, 206, 0, -1},
        {"zoom with a video", 0, [](MainTabFacts& f) { f.format = kFileTypeVID; }, 208, 1, -1},
        {"full screen in full screen", 0, [](MainTabFacts& f) { f.displayMode = 2; }, 40050, 0, -1},
        {"e-mail without a loaded file", 0, [](MainTabFacts& f) { f.mediaLoadState = 0; }, 40832, 0, -1},
        {"wallpaper of a read-only file", 0, none, 40812, 0, -1},
        {"wallpaper of a writable file", 0, [](MainTabFacts& f) { f.writableFile = true; }, 40811, 1, -1},
        {"undo without steps", 1, none, 40079, 0, -1},
        {"undo all with steps", 1, [](MainTabFacts& f) { f.canUndo = true; }, 41005, 1, -1},
        {"redo", 1, [](MainTabFacts& f) { f.canRedo = true; }, 40303, 1, -1},
        {"adjust panel open", 1, [](MainTabFacts& f) { f.adjustPanelOpen = true; }, 40751, 1, 1},
        {"rotate with the panel open", 1, [](MainTabFacts& f) { f.adjustPanelOpen = true; }, 40011, 0, -1},
        {"scroll tool without a tool", 1, none, 40347, 1, 1},
        {"select menu for the cut-out tool", 1, [](MainTabFacts& f) { f.quickFixTool = 17; }, 40817, 1, 1},
        {"red eye for the automatic remover", 1, [](MainTabFacts& f) { f.quickFixTool = 2; }, 40910, 1, 1},
        {"clone tool", 1, [](MainTabFacts& f) { f.quickFixTool = 5; }, 40808, 1, 1},
        {"tilt-shift tool", 1, [](MainTabFacts& f) { f.quickFixTool = 12; }, 40993, 1, 1},
        {"repair menu for the lasso", 1, [](MainTabFacts& f) { f.quickFixTool = 14; }, 40989, 1, 1},
        {"replace colour tool", 1, [](MainTabFacts& f) { f.quickFixTool = 21; }, 41104, 1, 1},
        {"clone tool while another is on", 1, [](MainTabFacts& f) { f.quickFixTool = 6; }, 40808, 1, 0},
        {"copy without an object tool", 2, none, 40053, 0, -1},
        {"delete with an object tool", 2, [](MainTabFacts& f) { f.objectTool = 3; }, 40819, 1, -1},
        {"paste with objects on the clipboard", 2, [](MainTabFacts& f) { f.objectsOnClipboard = true; }, 40054, 1, -1},
        {"line for tool 11", 2, [](MainTabFacts& f) { f.objectTool = 11; }, 40827, -1, 1},
        {"arrow for tool 10", 2, [](MainTabFacts& f) { f.objectTool = 10; }, 40831, -1, 1},
        {"polyline for tool 12", 2, [](MainTabFacts& f) { f.objectTool = 12; }, 41034, -1, 1},
        {"panorama", 3, [](MainTabFacts& f) { f.format = kFileTypeVID; }, 40874, 1, -1},
        {"duplicates", 4, none, 40879, 1, -1},
    };
    for (const Case& c : cases)
    {
        MainTabFacts f = Shown(kFileTypeJPG);
        c.change(f);
        const std::optional<ToolBarButtonState> state = StateOf(c.tab, f, c.command);
        // Stops before the state is read through the optional, which would be empty for a command
        // missing from the table.
        ASSERT_TRUE(state.has_value()) << c.what;
        EXPECT_EQ(state->enabled, c.enabled) << c.what;
        EXPECT_EQ(state->pressed, c.pressed) << c.what;
    }
    // Undo all and insert bitmap of the Edit tool bar are left as they are.
    EXPECT_FALSE(StateOf(2, Shown(kFileTypeJPG), 41005).has_value());
    EXPECT_FALSE(StateOf(2, Shown(kFileTypeJPG), 40829).has_value());
}

TEST(MainTabs, TheCommandListsAndTheirToolTips)
{
    // One size for each tab, 0 to 4. Adding or removing a button in a list means changing its
    // number here; tab numbers outside that range give an empty list.
    const size_t sizes[] = {24, 31, 25, 11, 11};
    for (int tab = 0; tab < 5; ++tab)
        EXPECT_EQ(MainToolBarButtons(tab).size(), sizes[tab]) << tab;
    EXPECT_TRUE(MainToolBarButtons(5).empty());
    EXPECT_TRUE(MainToolBarButtons(-1).empty());

    // Each entry carries its own index, so the text that comes back tells which entry was read.
    std::vector<NString> tips;
    for (int i = 0; i < 26; ++i)
        tips.emplace_back(Utf8ToUtf16("tip " + std::to_string(i)).c_str());
    WCHAR text[80] = {};
    struct Case
    {
        int tab;
        int command;
        std::optional<std::u16string> tip;
    };
    // The index belongs to the pair of tab and command: 40347 on tab 1 and 40821 on tab 2 both
    // read entry 9. The order of the buttons is not that of the entries, as 207 reads 14 and 208
    // reads 13. A command that is not on the tab, such as 206 on tab 3, has no text.
    const Case cases[] = {
        {0, 206, u"tip 12"},   {0, 207, u"tip 14"},  {0, 208, u"tip 13"},   {0, 40120, u"tip 16"},
        {1, 40012, u"tip 25"}, {1, 40347, u"tip 9"}, {2, 40821, u"tip 9"},  {2, 40820, u"tip 8"},
        {2, 40831, u"tip 17"}, {3, 40666, u"tip 8"}, {4, 40918, u"tip 8"},  {0, 41005, std::nullopt},
        {3, 206, std::nullopt}, {0, 0, std::nullopt},
    };
    for (const Case& c : cases)
    {
        // Emptied for each row, so that a text left from the row before cannot pass for a new one.
        text[0] = 0;
        const bool wrote = ToolTipTextFor(c.tab, c.command, tips, text, 80);
        EXPECT_EQ(wrote, c.tip.has_value()) << c.tab << " " << c.command;
        if (c.tip)
        {
            EXPECT_EQ(std::u16string(text), *c.tip) << c.tab << " " << c.command;
        }
    }
    // A short list has no text for the later buttons; a long entry is cut at 79 characters.
    const std::vector<NString> shortList(3, NString(u"x"));
    // Command 206 reads entry 12, which a list of three does not have, so nothing is written and
    // the result is false. The entry of 40880 lies within the first three.
    EXPECT_FALSE(ToolTipTextFor(0, 206, shortList, text, 80));
    EXPECT_TRUE(ToolTipTextFor(0, 40880, shortList, text, 80));
    const std::vector<NString> longList(1, NString(std::u16string(200, u'a').c_str()));
    ASSERT_TRUE(ToolTipTextFor(0, 40139, longList, text, 80));
    // 79 characters and the terminator fill the 80 places of the buffer exactly.
    EXPECT_EQ(std::u16string(text), std::u16string(79, u'a'));
}
} // namespace
