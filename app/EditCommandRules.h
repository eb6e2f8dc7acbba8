#pragma once
// The pure parts of the editing commands, apart so that they can be checked without a window.
#include "base/AppSettings.h"
#include "platform/winapi.h"

// A one-click effect command: the catalogue effect it runs and whether the before-and-after
// display follows when "ViewerDualViewAfterAction" is on.
struct OneClickEffect
{
    UINT command;
    int effect;
    bool compare;
};
// Null for a command that is no one-click effect.
const OneClickEffect* FindOneClickEffect(UINT command);
// Whether the dehaze command warns first that the picture of that many pixels takes a while.
bool DehazeWarns(UINT command, long long pixels);

// A quick-fix tool command: its tool and the setting that shows the tool's help window, null for
// the tools without one.
struct QuickFixToolCommand
{
    UINT command;
    int tool;
    int AppSettingsRecord::*help;
};
const QuickFixToolCommand* FindQuickFixTool(UINT command);

// The bit depth of a depth conversion command, 0 for any other command.
int ConvertedBitDepth(UINT command);

// Where a cut, copy or paste goes.
enum class ClipboardTarget
{
    None,
    Objects,     // the drawing-object editor on the Edit tab
    Files,       // the browser's selected files, or files pasted into the current folder
    Picture      // the shown picture
};
struct ClipboardFacts
{
    bool editTab = false;
    bool browserShowing = false;
    int selectedItems = 0;
    bool fileShown = false;
    bool shownIsPicture = false;
    bool filesOnClipboard = false;
};
ClipboardTarget RouteClipboardCommand(UINT command, const ClipboardFacts& facts);
