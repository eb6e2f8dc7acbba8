#pragma once
// The main window's side of the viewer's video window and sound panel: what they need of the
// window and the application (registered while the window exists), and the media commands.
#include "platform/winapi.h"

class MyMainWindow;
class VideoControlsPlayer;

// Registers the window as the media windows' host; null withdraws it.
void RegisterMediaWindowHost(MyMainWindow* window);
// The sound panel's button clicks. True when the control was one of its buttons.
bool RunMediaCommand(MyMainWindow& window, UINT id, HWND control);
// The player of the shown video, whichever engine shows it, as the video control bar drives it.
VideoControlsPlayer& ShownVideoControlsPlayer();
