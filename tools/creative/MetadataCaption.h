#pragma once
// The caption of a picture from its metadata, as the slideshow video and the HTML album show it.
#include "base/NString.h"

class NImageFile;

// The caption of an open picture; empty for a null file or a picture without one.
void GetMetadataCaption(NImageFile* file, NString& caption);
