#pragma once
// The red-eye correction: inside the ellipse of the picture's size the red becomes the mean of green
// and blue at the centre, blending back to its own value towards the border.
#include "image/NImage.h"

// False when the picture is not valid or below 24 bits; alpha bytes never change.
bool RedEyeCorrect(NImage& picture);
