#pragma once
// The personal-days file ("Calendar.txt"): one entry a line, "MM DD;text;" and CR LF, in the
// system's 8-bit code page; and the date label of the editor's list.
#include "tools/creative/CreateCalendar.h"

#include <string>
#include <string_view>
#include <vector>

// The file's bytes for the entries, each line written literally.
std::string FormatPersonalDaysText(const std::vector<PersonalDay>& days);
// Appends the entries of the bytes while the list holds fewer than 199; lines that are not of the
// file's form are skipped. The number of entries added.
size_t ParsePersonalDaysText(std::string_view bytes, std::vector<PersonalDay>& days);

// The file written whole or not at all; false when it cannot be.
bool ExportPersonalDays(const WCHAR* path, const std::vector<PersonalDay>& days);
// Appends the entries of the file; false when it cannot be read (nothing is added).
bool ImportPersonalDays(const WCHAR* path, std::vector<PersonalDay>& days);

// "DD.MM" in German ("de-de", any case), "MM-DD" in every other language.
NString PersonalDayLabel(int month, int day, const WCHAR* languageCode);
