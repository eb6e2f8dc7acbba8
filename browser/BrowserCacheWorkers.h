#pragma once
// The browser frame's two workers as the thumbnail cache stops and restarts them around the
// rewrite of its store.
#include "browser/BrowserFrame.h"
#include "browser/CBrowserCache.h"

class BrowserCacheWorkers : public CacheWorkerControl
{
public:
    explicit BrowserCacheWorkers(BrowserFrame& frame) : frame(frame) {}

    void StopWorkers() override
    {
        thumbnails = frame.ThumbnailRunning();
        loader = frame.LoaderRunning();
        frame.StopThumbnailThread();
        frame.StopLoaderThread();
    }
    void RestartWorkers() override
    {
        if (thumbnails && frame.IsOpen())
            frame.RestartThumbnailThread();
        if (loader && frame.IsOpen())
            frame.RestartLoaderThread();
        thumbnails = loader = false;
    }

private:
    BrowserFrame& frame;
    bool thumbnails = false;
    bool loader = false;
};
