#pragma once
// The player bar of multi-frame pictures, held by the application object. Until the viewer's bars
// are built this is its least form: a bar that shows nothing.
class AnimationBar
{
public:
    AnimationBar();
    bool IsActive() const { return active; }

private:
    bool active = false;
};
