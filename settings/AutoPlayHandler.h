#pragma once
// The program as the handler of memory cards and cameras that arrive: a hidden desktop entry
// for x-content/image-dcf and x-content/camera that starts the photo import on the medium, and
// the still-image service's launch registration.

// Writes the entry and lists it for both types, then registers the launch application.
void RegisterAutoPlayHandler();
// Takes the entry and its names away and removes the launch registration.
void UnregisterAutoPlayHandler();
// True when the entry exists, starts the program that runs now and both types list it.
bool IsAutoPlayHandlerRegistered();
