#pragma once
// The online-services library's own calls, for the program's binding. Only the program's entry
// links the library: the application's library and its tests keep the least interface, so that no
// test runs the library's start-up checks.
#include "app/CubraNetHandler.h"

// The library's exports, as the binding calls them.
const CubraInterface& OnlineLibraryInterface();
// Makes them the interface of the program's binding.
void InstallOnlineLibrary();
