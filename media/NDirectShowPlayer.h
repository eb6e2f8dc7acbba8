#pragma once
// The viewer's video player, held by the application object. Until playback is built this is its
// least form: a player that is stopped.
class NDirectShowPlayer
{
public:
    enum State
    {
        kStopped,
        kPaused,
        kRunning
    };

    NDirectShowPlayer();
    State GetState() const { return state; }

private:
    State state = kStopped;
};
