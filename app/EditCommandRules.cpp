// The tables and rules of the editing commands.
#include "app/EditCommandRules.h"

#include <iterator>

namespace
{
constexpr OneClickEffect kOneClickEffects[] = {
    {40063, 1, false},  {40081, 2, false},  {40037, 36, false}, {40064, 37, false}, {40949, 14, true},
    {40948, 15, true},  {40947, 16, true},  {40946, 17, true},  {40945, 18, true},  {40966, 19, true},
    {40990, 20, true},  {40991, 21, true},  {40992, 22, true},  {41071, 70, true},  {41072, 71, true},
};

using S = AppSettingsRecord;
constexpr QuickFixToolCommand kQuickFixTools[] = {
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
} // namespace

const OneClickEffect* FindOneClickEffect(UINT command)
{
    for (const OneClickEffect& e : kOneClickEffects)
        if (e.command == command)
            return &e;
    return nullptr;
}

bool DehazeWarns(UINT command, long long pixels)
{
    return (command == 41071 && pixels > 5999999) || (command == 41072 && pixels > 3999999);
}

const QuickFixToolCommand* FindQuickFixTool(UINT command)
{
    for (const QuickFixToolCommand& t : kQuickFixTools)
        if (t.command == command)
            return &t;
    return nullptr;
}

int ConvertedBitDepth(UINT command)
{
    switch (command)
    {
    case 40024: return 1;
    case 40025: return 4;
    case 40026: return 8;
    case 40027: return 16;
    case 40068: return 24;
    case 40121: return 32;
    default: return 0;
    }
}

ClipboardTarget RouteClipboardCommand(UINT command, const ClipboardFacts& f)
{
    switch (command)
    {
    case 40052: // cut
        if (f.editTab)
            return ClipboardTarget::Objects;
        if ((f.browserShowing && f.selectedItems > 0) || !f.shownIsPicture)
            return ClipboardTarget::Files;
        return ClipboardTarget::Picture;
    case 40053: // copy
        if (f.editTab)
            return ClipboardTarget::Objects;
        if (f.browserShowing && (f.selectedItems > 0 || !f.shownIsPicture))
            return ClipboardTarget::Files;
        return f.fileShown ? ClipboardTarget::Picture : ClipboardTarget::None;
    case 40054: // paste: files go into the current folder wherever the program shows
        if (f.filesOnClipboard)
            return ClipboardTarget::Files;
        return f.editTab ? ClipboardTarget::Objects : ClipboardTarget::Picture;
    default:
        return ClipboardTarget::None;
    }
}
