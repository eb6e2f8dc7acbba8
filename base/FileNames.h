#pragma once
// Splitting file names and paths, and new names that do not exist yet.
#include "base/NString.h"

#include <vector>

// The text after the last dot of the file name (at most 15 units, lower-cased) becomes the
// extension; when the extension (so assigned, or as passed in when the name has no dot) is not
// empty, the path up to that dot (at most 259 units) becomes the base. A dot in a folder name
// does not count. False only for a null path.
bool SplitFileExtension(const WCHAR* path, NString& base, NString& extension);
// The path's components in order, each without separators; the first is the part before the
// first separator (empty for an absolute path). False only for a null path.
bool SplitPathComponents(const WCHAR* path, std::vector<NString>& components);
// Every "|" becomes a space, in place; false for a null text.
bool ReplaceBarsWithSpaces(WCHAR* text);
// Equal ignoring the case of the ASCII and Latin-1 letters; a null text is the empty text.
bool IsSameTextNoCase(const WCHAR* first, const WCHAR* second);
// When something exists at the path: the first of "name (1).ext" to "name (999).ext" at which
// nothing exists; otherwise, or when all exist, the path is left as it is. The buffer form also
// leaves it when the new name does not fit the buffer.
void MakeUniqueFileName(WCHAR* buffer, int count);
void MakeUniqueFileName(NString& path);
