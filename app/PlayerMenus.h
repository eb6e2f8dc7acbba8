#pragma once
// The player bar's context menu ("ANIMATIONPOPUP") with the audio languages of a video, and the
// slideshow menu ("SLIDESHOWPOPUP") with its rules for the presentation window and the monitors.
#include "base/NString.h"
#include "media/NMediaFoundationPlayer.h"
#include "platform/winapi.h"

#include <vector>

class MyMainWindow;

// What the player menu's items depend on.
struct AnimationMenuFacts
{
    bool barActive = false;
    int barFormat = 0;          // the format identifier of what the bar plays
    bool shownIsVideo = false;  // the shown file is a video by its name
    bool mediaFoundation = false; // the video plays through the Media Foundation player
    std::vector<AudioStreamInfo> streams;
};

// Greys and enables the player menu's items and fills its "Audio Language" pop-up.
void PrepareAnimationMenu(HMENU popup, const AnimationMenuFacts& facts);
// "%d: %s (%s)": the stream's number from 1, its language's name and its own name.
NString AudioStreamItemText(int index, const AudioStreamInfo& stream);
// The player menu at the cursor through the main menu bar; the choice goes to the main window.
BOOL ShowAnimationPopupMenu();

// What the slideshow menu's items depend on.
struct SlideShowMenuFacts
{
    bool hasFileList = false;
    bool slideShowRunning = false;
    bool presentationOpen = false;
    int monitorCount = 1;
    int mainMonitor = 0; // the index of the monitor that holds the main window
};
void UpdateSlideShowMenuStates(HMENU menu, const SlideShowMenuFacts& facts);
// The same with the main window's facts, its monitor list refreshed first.
void UpdateSlideShowMenuStates(MyMainWindow& window, HMENU menu);
