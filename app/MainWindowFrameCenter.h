#pragma once
// The frame centre's services of the main window, registered while the window exists.

// Registers the main window's services with the frame centre (on), or takes them back.
void RegisterFrameCenterHost(bool on);
