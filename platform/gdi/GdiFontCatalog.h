#pragma once
// Inside of the drawing layer: the installed and private font files as fontconfig knows them,
// and the choice of a face for a logical font.
#include "platform/gdi/GdiTypes.h"

#include <functional>
#include <string>
#include <vector>

struct GdiFontMatch
{
    std::string file;
    int index = 0;
    std::u16string family; // as installed: the substitute's name when one was taken
    int weight = 400;      // of the face found
    bool italic = false;   // of the face found
};

// The face for a LOGFONT: the Windows faces by their substitutes, a face that is not installed
// by the substitute of its pitch and family (serif, monospaced or sans). False only when no
// face at all can be found.
bool MatchFontFace(const LOGFONTW& font, GdiFontMatch& out);
// The installed family a face name stands for: the face itself when installed, else its
// substitute; false for a name that is neither.
bool FindFontFamily(std::u16string_view face, std::u16string& family);

struct GdiFontFamily
{
    std::u16string name;
    std::u16string style; // of the face that stands for the family
    std::string file;     // of that face
    int index = 0;
    bool scalable = true;
    std::vector<BYTE> charSets; // the character sets the family covers
};

// Every family, sorted by name, the private ones included.
std::vector<GdiFontFamily> ListFontFamilies();

// Private font files: the number of faces in the file, 0 when it holds none fontconfig takes.
int AddPrivateFontFile(const std::string& file);
bool RemovePrivateFontFile(const std::string& file);
