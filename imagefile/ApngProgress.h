#pragma once
// What the animated-PNG writers do for the window while they work: keep it responsive between
// frames, and name the frame they are at in the progress overlay.
#include "base/NString.h"
#include "platform/kernel/WinTypes.h"

// The dispatch of at most this many waiting messages of the calling thread between frames, so
// that the window and the overlay stay responsive during long writes.
void DispatchWaitingMessages(int limit);
inline constexpr int kMessagesBetweenFrames = 100;

// The application's language text of the section and key (its default allowed), formatted with
// two numbers; an empty text before the application exists. The format is data: only the two
// numbers given are ever read.
NString FormatLanguageCount(const WCHAR* section, const WCHAR* key, int first, int second);
