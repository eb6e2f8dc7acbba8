// The slideshow's least form.
#include "app/SlideShow.h"

void SlideShowTimerStep() {}
void SlideShowPanZoomStep() {}
void SlideShowMusicStart() {}
void SlideShowMusicStop() {}
void SlideShowMusicNext() {}
