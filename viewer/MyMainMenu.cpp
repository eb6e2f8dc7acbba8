// The classic menu bar and the command states of the whole program.
#include "viewer/MyMainMenu.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/MenuTexts.h"
#include "browser/FileEntry.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/user/Clipboard.h"
#include "platform/user/Menus.h"
#include "ui/NSkin.h"

#include <algorithm>
#include <initializer_list>
#include <span>

namespace
{
// The commands every update grays first; later steps enable them as the state allows. Delete (216)
// and Search (40357) are among them, so that nothing shown and nothing selected grays them too.
constexpr UINT kGrayedFirst[] = {
    293,   40670, 40671, 40023, 40139, 205,   40888, 217,   215,   214,   40120, 40705, 40815, 41005, 40079,
    40303, 40053, 40052, 40057, 40083, 40107, 277,   40710, 41060, 40050, 40051, 206,   208,   207,   40358,
    40002, 40003, 40028, 40029, 40116, 40117, 40118, 40915, 40916, 41046, 40813, 40005, 40006, 40011, 40012,
    254,   40714, 40017, 41001, 40035, 40036, 40038, 41045, 40024, 40025, 40026, 40027, 40068, 40121, 40951,
    40063, 40684, 40081, 40686, 40384, 40390, 40049, 40344, 40319, 41038, 216,   40357};

// The retouch commands.
constexpr UINT kRetouchList[] = {40948, 40751, 41036, 40990, 40991, 40992, 41071, 41072, 40347, 40351,
                                 40872, 40960, 40804, 40352, 40910, 40808, 40833, 40961, 40963, 40967,
                                 40993, 41037, 41104, 41003, 40987, 40986, 40985, 40988};

// The tools that need a picture ready for them (step 7).
constexpr UINT kToolCommands[] = {40751, 40804, 40352, 40833, 40987, 40986, 40988, 40985, 40808,
                                  40961, 40963, 40967, 41003, 40993, 41037, 41045, 41104};

// The drawing-object commands, offered on the editing tab only.
constexpr UINT kObjectCommands[] = {40819, 40820, 40821, 40840, 40841, 40823, 40968, 41044, 40824, 40825,
                                    40826, 40827, 40828, 40829, 40830, 40831, 40870, 40858, 41034};

struct CheckEntry
{
    int value;
    UINT command;
};

constexpr CheckEntry kBrowserStyles[] = {{6, 40042}, {5, 40929}, {1, 40045}, {3, 40754}};
constexpr CheckEntry kSortAscending[] = {{0, 233}, {2, 234}, {3, 40847}, {1, 232}, {4, 40850}};
constexpr CheckEntry kSortDescending[] = {{0, 235}, {2, 236}, {3, 40848}, {1, 237}, {4, 40849}};
constexpr CheckEntry kGroupOrders[] = {{0, 40977},  {1, 40978},  {4, 40979},  {5, 40980},  {2, 40981},
                                       {3, 40982},  {6, 40935},  {7, 40939},  {8, 40936},  {9, 40937},
                                       {10, 40938}, {11, 41041}, {12, 41042}, {13, 41057}, {14, 41058}};
constexpr CheckEntry kRetouchTools[] = {{0, 40347},  {1, 40351},  {2, 40352},  {3, 40910},  {4, 40804},  {5, 40808},
                                        {6, 40833},  {7, 40872},  {8, 40960},  {9, 40961},  {10, 40963}, {11, 40967},
                                        {12, 40993}, {13, 40987}, {14, 40986}, {15, 40988}, {16, 40985}, {17, 41003},
                                        {18, 41036}, {19, 41037}, {20, 41045}, {21, 41104}};
constexpr CheckEntry kObjectTools[] = {{0, 40823}, {1, 40824}, {2, 40825}, {3, 40826},  {5, 40829}, {6, 40828},
                                       {7, 40830}, {9, 40870}, {10, 40831}, {11, 40827}, {12, 41034}};

void Enable(HMENU menu, UINT id, bool enable)
{
    EnableMenuItem(menu, id, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

void EnableAll(HMENU menu, std::span<const UINT> ids, bool enable)
{
    for (UINT id : ids)
        Enable(menu, id, enable);
}

void EnableAll(HMENU menu, std::initializer_list<UINT> ids, bool enable = true)
{
    for (UINT id : ids)
        Enable(menu, id, enable);
}

void Check(HMENU menu, UINT id, bool check)
{
    CheckMenuItem(menu, id, MF_BYCOMMAND | (check ? MF_CHECKED : MF_UNCHECKED));
}

void CheckGroup(HMENU menu, std::span<const CheckEntry> group, int value)
{
    for (const CheckEntry& entry : group)
        Check(menu, entry.command, entry.value == value);
}

// Cells of the icon strips and the commands that show them; a pair {first, last} is a range.
struct IconRange
{
    UINT first;
    UINT last;
    int icon;
};

constexpr IconRange kIcons[] = {
    {40083, 40083, 0},   {40360, 40360, 1},   {40669, 40669, 1},   {40742, 40742, 1},   {41064, 41064, 1},
    {40079, 40079, 2},   {41005, 41005, 2},   {208, 208, 8},       {206, 206, 9},       {207, 207, 10},
    {40120, 40120, 11},  {40744, 40744, 11},  {40062, 40062, 12},  {40139, 40139, 13},  {40743, 40743, 13},
    {40105, 40105, 14},
    // The option icon, drawn in its checked form (16) when checked.
    {232, 237, 15},      {40017, 40017, 15},  {40042, 40042, 15},  {40045, 40045, 15},  {40347, 40347, 15},
    {40351, 40351, 15},  {40352, 40352, 15},  {40378, 40378, 15},  {40754, 40754, 15},  {40804, 40804, 15},
    {40808, 40808, 15},  {40823, 40831, 15},  {40833, 40833, 15},  {40847, 40850, 15},  {40858, 40858, 15},
    {40870, 40870, 15},  {40872, 40872, 15},  {40896, 40900, 15},  {40902, 40902, 15},  {40910, 40910, 15},
    {40914, 40916, 15},  {40929, 40929, 15},  {40935, 40939, 15},  {40960, 40961, 15},  {40963, 40963, 15},
    {40967, 40967, 15},  {40977, 40982, 15},  {40985, 40988, 15},  {40993, 40993, 15},  {41001, 41001, 15},
    {41003, 41003, 15},  {41034, 41034, 15},  {41036, 41037, 15},  {41041, 41042, 15},  {41045, 41046, 15},
    {41057, 41058, 15},  {41084, 41084, 15},  {41086, 41089, 15},  {41092, 41092, 15},  {41094, 41104, 15},
    {40053, 40053, 18},  {40084, 40085, 18},  {40907, 40908, 18},  {41015, 41015, 18},  {41023, 41023, 18},
    {41073, 41073, 18},  {41105, 41105, 18},  {41107, 41107, 18},  {214, 214, 19},      {248, 248, 19},
    {40057, 40057, 20},  {40052, 40052, 21},  {41017, 41017, 21},  {41025, 41025, 21},  {216, 216, 24},
    {40746, 40746, 24},  {40819, 40819, 24},  {40924, 40924, 24},  {41018, 41018, 24},  {41026, 41026, 24},
    {40138, 40138, 25},  {40002, 40002, 27},  {40840, 40840, 27},  {40003, 40003, 28},  {40841, 40841, 28},
    {215, 215, 30},      {249, 249, 30},
    // The toggle icon, drawn in its checked form (17) when checked.
    {50, 58, 31},        {40050, 40051, 31},  {40165, 40165, 31},  {40769, 40771, 31},  {40773, 40781, 31},
    {40783, 40783, 31},
    {200, 200, 32},      {40033, 40033, 33},  {40126, 40126, 33},  {40324, 40324, 33},  {40903, 40904, 33},
    {40054, 40054, 34},  {41016, 41016, 34},  {41024, 41024, 34},  {274, 274, 38},      {272, 272, 40},
    {275, 275, 41},      {273, 273, 43},      {40164, 40164, 44},  {40167, 40167, 44},  {40390, 40390, 44},
    {40821, 40821, 44},  {41020, 41020, 44},  {41028, 41028, 44},  {41031, 41032, 44},  {40163, 40163, 45},
    {40166, 40166, 45},  {40384, 40384, 45},  {40820, 40820, 45},  {41019, 41019, 45},  {41021, 41021, 45},
    {41027, 41027, 45},  {41029, 41029, 45},  {205, 205, 46},      {40340, 40340, 46},  {40676, 40676, 46},
    {40888, 40888, 46},  {40102, 40102, 47},  {40107, 40107, 48},  {40023, 40023, 49},  {41044, 41044, 49},
    {217, 217, 50},      {40747, 40747, 50},  {40671, 40671, 52},  {40927, 40927, 52},  {203, 203, 53},
    {40012, 40012, 55},  {40011, 40011, 56},  {254, 254, 57},      {40005, 40005, 58},  {40006, 40006, 59},
    {40303, 40303, 60},  {40357, 40357, 61},  {40928, 40928, 62},  {293, 293, 64},      {40127, 40127, 64},
    {40319, 40319, 64},  {41054, 41054, 64},  {40832, 40832, 65},  {40972, 40972, 65},  {40998, 40998, 65},
    {40358, 40358, 66},  {40670, 40670, 68},  {40710, 40710, 68},  {40751, 40751, 72},  {40802, 40802, 72},
    {40022, 40022, 73},  {40801, 40801, 74},  {40049, 40049, 75},  {40344, 40344, 76},  {40338, 40338, 79},
    {40668, 40668, 81},  {40330, 40330, 82},  {40332, 40332, 83},  {41068, 41068, 83},  {41038, 41038, 84},
    {277, 277, 85},      {40368, 40368, 86},  {40678, 40678, 86},  {40372, 40372, 87},  {40643, 40643, 89},
    {40091, 40091, 90},  {1, 1, 91},          {40638, 40638, 93},  {40664, 40664, 101}, {41060, 41060, 101},
    {40665, 40665, 102}, {41066, 41066, 102}, {40666, 40666, 103}, {40667, 40667, 104}, {40651, 40651, 105},
    {40748, 40748, 105}, {40705, 40705, 107}, {40881, 40881, 107}, {40313, 40313, 110}, {40394, 40394, 110},
    {40317, 40317, 111}, {40393, 40393, 111}, {40714, 40714, 113}, {40024, 40024, 114}, {40025, 40025, 115},
    {40026, 40026, 116}, {40027, 40027, 117}, {40068, 40068, 118}, {40121, 40121, 119}, {40063, 40063, 120},
    {40953, 40953, 120}, {40957, 40957, 120}, {40684, 40684, 121}, {40081, 40081, 122}, {40954, 40954, 122},
    {40958, 40958, 122}, {40686, 40686, 123}, {40037, 40037, 124}, {40064, 40064, 125}, {40955, 40955, 125},
    {40959, 40959, 125}, {40695, 40695, 126}, {40690, 40690, 127}, {40696, 40696, 128}, {40697, 40697, 129},
    {40693, 40693, 130}, {40701, 40701, 131}, {40702, 40702, 132}, {40703, 40703, 133}, {40035, 40035, 134},
    {40036, 40036, 135}, {40038, 40038, 136}, {40128, 40128, 140}, {40930, 40930, 140}, {40129, 40129, 142},
    {40756, 40756, 143}, {40130, 40130, 144}, {40925, 40925, 144}, {40028, 40028, 145}, {40029, 40029, 146},
    {40787, 40787, 148}, {40785, 40785, 149}, {40905, 40905, 149}, {40144, 40144, 150}, {40145, 40145, 151},
    {40146, 40146, 152}, {40158, 40158, 153}, {40159, 40159, 154}, {40160, 40160, 155}, {40116, 40116, 158},
    {40117, 40117, 159}, {40118, 40118, 160}, {40791, 40791, 161}, {40796, 40796, 163}, {40797, 40797, 164},
    {40800, 40800, 165}, {40940, 40940, 165}, {40956, 40956, 165}, {40803, 40803, 166}, {40805, 40805, 167},
    {40815, 40815, 168}, {40813, 40813, 169}, {40818, 40818, 170}, {40851, 40851, 171}, {40874, 40874, 173},
    {40878, 40878, 175}, {40996, 40996, 175}, {40885, 40885, 176}, {40886, 40886, 177}, {40887, 40887, 178},
    {40884, 40884, 179}, {40918, 40918, 182}, {40868, 40868, 183}, {40951, 40951, 184}, {41106, 41106, 186},
    {41108, 41108, 186}, {40949, 40949, 191}, {40948, 40948, 192}, {40946, 40946, 193}, {40947, 40947, 194},
    {40966, 40966, 194}, {40990, 40992, 195}, {40945, 40945, 196}, {41071, 41072, 196}, {40970, 40970, 197},
    {40941, 40941, 198}, {40964, 40964, 199}, {40968, 40968, 200}, {40974, 40974, 201}, {40975, 40975, 202},
    {41062, 41062, 203}, {41049, 41049, 204}, {41050, 41050, 206}, {41051, 41051, 207}, {41052, 41052, 208},
    {41053, 41053, 209}, {41059, 41059, 210},
};

bool IsAudioOrVideo(int format) { return format == kFileTypeSND || format == kFileTypeVID; }

// The position of an item (by command, or by its pop-up handle for a pop-up entry), -1 when absent.
int PositionOfItem(HMENU menu, UINT id)
{
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i)
    {
        HMENU sub = GetSubMenu(menu, i);
        if (sub ? static_cast<UINT>(reinterpret_cast<UINT_PTR>(sub)) == id : GetMenuItemID(menu, i) == id)
            return i;
    }
    return -1;
}

int PositionOfPopup(HMENU bar, HMENU popup)
{
    if (!bar || !popup)
        return -1;
    const int count = GetMenuItemCount(bar);
    for (int i = 0; i < count; ++i)
        if (GetSubMenu(bar, i) == popup)
            return i;
    return -1;
}

bool CommandAt(HMENU menu, int position, UINT command)
{
    return position < GetMenuItemCount(menu) && !GetSubMenu(menu, position) && GetMenuItemID(menu, position) == command;
}
} // namespace

int GetCommandIconIndex(UINT command)
{
    for (const IconRange& range : kIcons)
        if (command >= range.first && command <= range.last)
            return range.icon;
    return -1;
}

void ApplyCommandStates(HMENU menu, const CommandStateRecord& s)
{
    if (!menu)
        return;
    const bool audio = s.format == kFileTypeSND;
    const bool audioOrVideo = IsAudioOrVideo(s.format);
    const bool editable = !s.animationPlaying && !audioOrVideo;

    // 1.
    EnableAll(menu, kGrayedFirst, false);
    EnableAll(menu, kRetouchList, false);

    // 2.
    bool skipImage = false;
    if (s.loadState == kMediaLoaded || s.loadState == kMediaLoadFailed)
    {
        EnableAll(menu, {293, 40023, 217, 214, 215, 216, 40120, 40705});
        if (!s.hasImage)
            skipImage = true;
        else if (!audio && s.animationActive)
            EnableAll(menu, {277, 40710, 41060});
    }
    else if (s.browserShown && s.browserSelected > 0)
        EnableAll(menu, {214, 215});

    // 3.
    if (!skipImage && s.hasImage)
    {
        if (s.loadState == kMediaLoaded)
        {
            Enable(menu, 40319, true);
            if (s.format == kFileTypeHDR || s.format == kFileTypePFM ||
                (s.format == kFileTypePlugIn && s.highDynamicRange))
                EnableAll(menu, {40384, 40390});
        }
        if (s.pictureValid && s.loadState != kMediaLoadFailed)
        {
            EnableAll(menu, {293, 40670, 40053, 40052});
            if (!audioOrVideo)
                EnableAll(menu, {40671, 40051, 40815});
            if (editable)
            {
                EnableAll(menu, {205, 40888, 41038});
                if (s.hasSelection)
                    EnableAll(menu, {40057, 40358});
            }
            if (!audio)
                EnableAll(menu, {40050, 206, 208, 207, 40116, 40117, 40118});
            EnableAll(menu, {41005, 40079}, s.canUndo);
            Enable(menu, 40303, s.canRedo);
            if (editable)
            {
                Enable(menu, 40915, s.canUndo || s.adjustPanelOpen);
                Enable(menu, 40916, s.canUndo || s.adjustPanelOpen);
                Enable(menu, 41046, !s.adjustPanelOpen);
                EnableAll(menu, {40005, 40006, 40011, 40012, 254, 40714});
                if (s.bitsPerPixel > 1)
                    EnableAll(menu, {40017, 40035, 40036, 40038});
                if (s.bitsPerPixel == 32)
                    Enable(menu, 41001, true);
                constexpr struct
                {
                    UINT command;
                    int bits;
                } conversions[] = {{40024, 1}, {40025, 4}, {40026, 8}, {40027, 16}, {40068, 24}, {40121, 32}};
                for (const auto& c : conversions)
                    if (c.bits != s.bitsPerPixel)
                        Enable(menu, c.command, true);
                if (s.bitsPerPixel >= 24)
                    EnableAll(menu, {40813, 40951, 40063, 40684, 40081, 40686});
                for (UINT id : kRetouchList)
                    if (id != 41003)
                        Enable(menu, id, true);
                EnableAll(menu, {40049, 40344});
            }
        }
    }

    // 4.
    if (!s.scanRunning)
    {
        Enable(menu, 40139, true);
        if (s.fileCount > 1)
            EnableAll(menu, {40028, 40029, 40002, 40003});
    }

    // 5.
    if (s.browserShown)
    {
        EnableAll(menu, {40083, 40107, 40357});
        if (s.browserSelected > 0 && !s.hasImage)
            EnableAll(menu, {217, 214, 215, 216, 40319});
    }

    // 6.
    Check(menu, 40051, s.tileView);
    Check(menu, 40017, s.channelView == 0);
    Check(menu, 41001, s.channelView == 4);
    CheckGroup(menu, kBrowserStyles, s.browserStyle);
    CheckGroup(menu, kSortAscending, s.sortAscending ? s.sortOrder : -1);
    CheckGroup(menu, kSortDescending, s.sortAscending ? -1 : s.sortOrder);
    CheckGroup(menu, kGroupOrders, s.groupOrder);
    CheckGroup(menu, kRetouchTools, s.retouchTool);

    // 7.
    if (s.hasImage)
    {
        const bool ready = s.pictureValid && !s.animationPlaying && !s.tileView && !audioOrVideo;
        EnableAll(menu, {40351, 40872, 40960}, ready);
        Check(menu, 40914, s.compareMode == 0);
        Check(menu, 40915, s.compareMode == 1);
        Check(menu, 40916, s.compareMode == 2);
        Check(menu, 41046, s.compareMode == 3);
        EnableAll(menu, kToolCommands, ready);
    }

    // 8.
    CheckGroup(menu, kObjectTools, s.objectTool);
    EnableAll(menu, kObjectCommands, s.mainTab == 2);
}

void ApplyEditPopupStates(HMENU popup, const PasteStateRecord& s)
{
    if (!popup)
        return;
    if (s.loadState == kMediaLoaded && s.fileCount != 0 && s.clipboardBitmap && IsAudioOrVideo(s.shownEntryFormat))
        Enable(popup, 40054, false);
    else
        Enable(popup, 40054, s.clipboardBitmap || s.clipboardFiles);
    const bool copy = (s.browserShown && s.browserSelected > 0) || s.hasImage;
    Enable(popup, 40053, copy);
    Enable(popup, 40052, copy);
}

CommandStateRecord CommandStatesFromSharedState()
{
    CommandStateRecord s;
    s.loadState = MediaLoadState;
    s.hasImage = CurrentImage != nullptr;
    if (CurrentImage)
    {
        s.format = CurrentImage->GetFileType();
        s.bitsPerPixel = CurrentImage->image.bitCount;
        s.pictureValid = CurrentImage->image.valid != 0;
        s.highDynamicRange = s.format == kFileTypePlugIn && CurrentImage->IsHighDynamicRange();
    }
    s.fileCount = FileCount;
    s.scanRunning = ViewerScanRunning != 0;
    s.hasSelection = SelectionRect.right > SelectionRect.left && SelectionRect.bottom > SelectionRect.top;
    s.tileView = TileMapView == 1;
    s.channelView = ChannelViewMode;
    s.compareMode = CompareMode;
    s.sortOrder = AppSettings.GeneralSortOrder;
    s.sortAscending = AppSettings.GeneralSortAscending != 0;
    s.groupOrder = AppSettings.GeneralGroupOrder;
    s.browserStyle = AppSettings.BrowserStyle;
    return s;
}

void MyMainMenu::OnCreate()
{
    if (NSkin* skin = CurrentSkin(); skin && skin->LoadSkinImage(logo, u"MenuBarLogo", true))
    {
        logo.PremultiplyAlpha();
        SetBackgroundImage(logo);
    }
    NMenuBar::OnCreate();
    created = true;
}

void MyMainMenu::OnDestroy(WPARAM wParam, LPARAM lParam)
{
    created = false;
    logo.Destroy();
    NToolBar::OnDestroy(wParam, lParam);
}

void MyMainMenu::ApplyLanguageTexts()
{
    if (HMENU m = GetMenu())
        ApplyMainMenuTexts(m);
}

void MyMainMenu::GatherStates(CommandStateRecord& state, PasteStateRecord& paste) const
{
    state = CommandStatesFromSharedState();
    paste.loadState = state.loadState;
    paste.fileCount = state.fileCount;
    paste.hasImage = state.hasImage;
    if (FileList && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount)
        paste.shownEntryFormat = FileNameToFileType(FileList[CurrentFileIndex].Path);
    if (stateSource)
        stateSource(state, paste);
    paste.browserShown = state.browserShown;
    paste.browserSelected = state.browserSelected;
}

void MyMainMenu::UpdateCommandStates()
{
    CommandStateRecord state;
    PasteStateRecord paste;
    GatherStates(state, paste);
    ApplyCommandStates(GetMenu(), state);
}

void MyMainMenu::OnInitMenuPopup(HMENU popup)
{
    HMENU bar = GetMenu();
    if (!bar || !popup)
        return;
    if (popupFiller)
        popupFiller(popup);
    if (popup == GetSubMenu(bar, 1))
    {
        CommandStateRecord state;
        PasteStateRecord paste;
        GatherStates(state, paste);
        paste.clipboardBitmap = IsClipboardFormatAvailable(CF_BITMAP) != 0;
        paste.clipboardFiles = IsClipboardFormatAvailable(CF_HDROP) != 0;
        ApplyEditPopupStates(popup, paste);
    }
}

int MyMainMenu::IconForItem(HMENU barMenu, HMENU itemMenu, UINT id, bool checked, int position)
{
    int icon = GetCommandIconIndex(id);
    if (icon == 15 && checked)
        icon = 16;
    else if (icon == 31 && checked)
        icon = 17;
    const int popup = PositionOfPopup(barMenu, itemMenu);
    if (position >= 0 && itemMenu && GetSubMenu(itemMenu, position))
    {
        struct Fixed
        {
            int popup, position, icon;
        };
        constexpr Fixed fixed[] = {{0, 0, 105},  {0, 1, 183}, {0, 4, 63},   {1, 12, 112}, {1, 13, 172}, {1, 14, 69},
                                   {1, 15, 77},  {1, 16, 78}, {1, 17, 70},  {1, 18, 71},  {2, 3, 138},  {2, 4, 23},
                                   {2, 5, 181},  {2, 8, 139}, {2, 15, 67}};
        for (const Fixed& f : fixed)
            if (f.popup == popup && f.position == position)
                icon = f.icon;
    }
    // Context pop-ups drawn by the bar: their sub-menu entries by position.
    if (itemMenu && popup < 0 && position >= 0)
    {
        struct Context
        {
            int markPosition;
            UINT markCommand;
            int position;
            int icon;
        };
        constexpr Context contexts[] = {{0, 272, 14, 156},   {0, 272, 15, 157},   {14, 40158, 19, 156},
                                        {14, 40158, 20, 157}, {11, 40120, 8, 156},  {11, 40120, 9, 157},
                                        {21, 40671, 18, 63},  {6, 40705, 10, 63},   {6, 40107, 12, 18},
                                        {6, 40107, 11, 63},   {10, 40332, 21, 18},  {3, 40840, 0, 18},
                                        {3, 40840, 1, 18}};
        for (const Context& c : contexts)
            if (c.position == position && CommandAt(itemMenu, c.markPosition, c.markCommand))
                icon = c.icon;
    }
    return icon;
}

namespace
{
std::function<HICON(UINT)>& ItemIconSource()
{
    static std::function<HICON(UINT)> source;
    return source;
}
} // namespace

void SetMenuItemIconSource(std::function<HICON(UINT)> source) { ItemIconSource() = std::move(source); }

HICON MenuItemIcon(UINT command)
{
    const std::function<HICON(UINT)>& source = ItemIconSource();
    return source && command ? source(command) : nullptr;
}

void MyMainMenu::OnDrawItem(DRAWITEMSTRUCT* item, HMENU itemMenu)
{
    if (!item)
        return;
    const int position = itemMenu ? PositionOfItem(itemMenu, item->itemID) : -1;
    const bool checked = (item->itemState & ODS_CHECKED) != 0;
    int icon = IconForItem(GetMenu(), itemMenu, item->itemID, checked, position);
    // A pop-up entry's identifier is its menu, never a command.
    const bool popupEntry = position >= 0 && itemMenu && GetSubMenu(itemMenu, position);
    if (HICON added = popupEntry ? nullptr : MenuItemIcon(item->itemID))
    {
        itemIcon = added;
        icon = -2;
    }
    DrawMenuItem(item, itemMenu, item->itemID, icon);
    itemIcon = nullptr;
}
