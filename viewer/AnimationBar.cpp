// The animation bar's least form.
#include "viewer/AnimationBar.h"

AnimationBar::AnimationBar() = default;
