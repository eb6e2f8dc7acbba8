#pragma once
// The program's desktop integration: its file associations, the "Browse with" verbs of folders and
// drives and the AutoPlay handler. Until the integration is built this is its least form.
#include "platform/winapi.h"

// Applies or removes the integration: the association page and its image, video and audio lists
// (null from the command line), then the flags allImages, allVideos, allAudio, removeUnchecked and
// registerExtras (1 = on). "-i" registers (the first and last flags), "-u" removes (removeUnchecked).
// For now it changes nothing.
void ApplyFileAssociations(HWND page, HWND imageList, HWND videoList, HWND audioList, BYTE allImages,
                           BYTE allVideos, BYTE allAudio, BYTE removeUnchecked, BYTE registerExtras);
