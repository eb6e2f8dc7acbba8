#pragma once
// The one entry through which the program applies an effect of the catalogue to a picture.
#include "image/NImage.h"
#include "platform/winapi.h"

class NProgressOverlay;

// Applies effect 1 to 101 at strength 1 to 10 in place; effect or strength 0 changes nothing. A
// picture below 24 bits becomes 24 bits first. The path is the picture's file (the date stamp reads
// it), the overlay shows the progress of the long effects; both may be null.
void ApplyImageEffect(NImage& image, int effect, const WCHAR* path, int strength, NProgressOverlay* overlay);
