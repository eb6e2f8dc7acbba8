#pragma once
// Display names of EXIF and GPS tags from the language file, and the EXIF date-time text.
#include "base/NString.h"

#include <ctime>

class NLanguage;

// True when a label other than "Unknown" was found; without a language the label is not touched.
bool GetExifTagLabel(NString& label, int tag, const NLanguage* language);
// Reads "year:month:day hour:minute:second" (or month.day.year) into the calendar record.
bool ParseExifDateTime(struct tm& time, const char* text);
