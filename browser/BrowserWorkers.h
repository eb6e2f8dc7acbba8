#pragma once
// The browser's two workers. Each takes the content list and a stop token of its own, and reaches
// windows only by posting to them.
#include "browser/BrowserListView.h"

#include <functional>
#include <stop_token>

// Produces the thumbnails the views request (styles 3, 5 and 6): the newest request first, a
// sub-folder's preview or a file's record, yielding while the left mouse button is down.
void ThumbnailQueueThread(BrowserListView& list, std::stop_token stop);
// The same with the pause between looks at the queue and the mouse given, so that a test can
// follow the worker's waits.
void RunThumbnailQueue(BrowserListView& list, std::stop_token stop, const std::function<void(DWORD)>& pause);
// Walks the whole folder for records, places, content classes, hashes and checksums (styles 5 and
// 6; browser/FolderLoader.h).
void FolderLoaderThread(BrowserListView& list, std::stop_token stop);
