#pragma once
// The slideshow's steps and its background music. Until the slideshow is built this is its least
// form: no slideshow runs and no music plays.

// Timer 1: the next picture of the running slideshow.
void SlideShowTimerStep();
// Timer 12: one step of the pan-and-zoom effect.
void SlideShowPanZoomStep();
// The background music: start it; stop it; the next piece once one has ended.
void SlideShowMusicStart();
void SlideShowMusicStop();
void SlideShowMusicNext();
