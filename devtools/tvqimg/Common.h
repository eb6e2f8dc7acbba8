// What tvqimg's verbs share: arguments read as text and numbers, failures reported with their result.
#pragma once

#include "imagefile/NImageFile.h"

#include <string>

// A UTF-8 argument as the layer's text.
std::u16string Wide(const char* text);

// "tvqimg: WHAT: result=N (NAME)" on standard error; returns 1.
int Fail(NImageFileResult result, const char* what);

// A decimal number from low to high, the whole of the text.
bool ParseNumber(const char* text, long low, long high, long& value);

// Gives the text settings whose names begin with `prefix` their built-in defaults, without reading
// the user's store (a verb's options then change them for its one run).
void UseTextSettingDefaults(const char16_t* prefix);
