#pragma once
// What the viewer's chrome (menu states, navigator, animation bar, full screen) asks of the main
// window, connected from the creation of the main window's children to the main window's end.
class MyMainWindow;

void ConnectViewerChrome(MyMainWindow& window);
void DisconnectViewerChrome();
