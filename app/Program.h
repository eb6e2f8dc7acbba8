#pragma once
// The whole life of the program on the UI thread, as its entry function runs it: the processor's
// line in the library log, the switches that end at once, OLE, DPI and the settings, the rule of one
// instance, the application object with its main window, the start-up state from the command line,
// the message loop and the release of the process-wide services. main() calls it, and so do the
// tests that start the whole program in process. The command line is GetCommandLineW's.
int RunProgram();
