#pragma once
// The slideshow's background music, held by the application object. Until playback is built this
// is its least form: a player that is not initialised.
class NBackgroundMusicPlayer
{
public:
    NBackgroundMusicPlayer();
    bool IsInitialized() const { return initialized; }

private:
    bool initialized = false;
};
