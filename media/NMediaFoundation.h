#pragma once
// The start-up object of the second player, held by the application object. Until playback is
// built this is its least form: not started, without a player.
class NMediaFoundation
{
public:
    NMediaFoundation();
    bool IsStarted() const { return started; }

private:
    bool started = false;
};
