#pragma once
// Inside of the metafile calls: registering metafile bytes made by the converter and recorder.
#include "platform/gdi/GdiMetafile.h"

#include <vector>

// True when the bytes begin with a well-formed enhanced metafile header.
bool ValidEnhMetaFile(const BYTE* data, size_t size);
// Takes the bytes as a new metafile; null when their header is not valid.
HENHMETAFILE RegisterEnhMetaFile(std::vector<BYTE> bytes);
