#pragma once
// The file kinds the program can be made the handler of: the three check-box tables of the
// association page (images, videos, sound) and each row's registration data. A row is known by its
// place in its table, so the page's list index and the registration's row are the same number.
#include "base/NString.h"

#include <span>
#include <string>
#include <vector>

// One shown row: its short name ("JPG"), its description and its extensions as shown.
struct FileAssociationEntry
{
    NString name;
    NString description;
    NString extensions; // without dots, blank separated (a plug-in's as it gives them)
};

// What the page shows and the names of the two "Browse with" verbs.
struct FileAssociationTables
{
    std::vector<FileAssociationEntry> images;
    std::vector<FileAssociationEntry> videos;
    std::vector<FileAssociationEntry> audio;
    NString folderVerbKey{u"Directory\\shell\\Browse with Orvanta Vistrel"};
    NString driveVerbKey{u"Drive\\shell\\Browse with Orvanta Vistrel"};
};

// Each empties its table and fills it in catalogue order; the image table's reading plug-ins
// follow its 51 built-in rows.
void BuildImageAssociationTable(FileAssociationTables& tables);
void BuildVideoAssociationTable(FileAssociationTables& tables);
void BuildAudioAssociationTable(FileAssociationTables& tables);

// One built-in row of the catalogue with its registration data.
struct FileAssociationRow
{
    const char16_t* name;
    const char16_t* description;
    const char16_t* extensionText;
    const char16_t* extensions; // registered, with dots, blank separated, in catalogue order
    const char16_t* icon;       // in "Icons" beside the program
    bool print;
    const char16_t* probe;    // the extension whose owner decides whether the row is the program's
    const char16_t* handBack; // ".ext=ProgId" pairs removal hands back to the platform's own kinds
    const char* mimeType;     // the row's own MIME type, for extensions the system has no type for
};

std::span<const FileAssociationRow> ImageAssociationRows();
std::span<const FileAssociationRow> VideoAssociationRows();
std::span<const FileAssociationRow> AudioAssociationRows();

// A row as the registration uses it: a built-in row, a reading plug-in or the slideshow list type.
struct FileAssociationKind
{
    std::u16string progId; // "TVQ." and the short name
    std::u16string description;
    std::vector<std::u16string> extensions; // with dots
    std::u16string icon;                    // a file name in "Icons", or a plug-in library's path
    bool print = false;
    std::u16string probe;
    std::vector<std::pair<std::u16string, std::u16string>> handBack; // extension, platform kind
    std::string mimeType;
};

FileAssociationKind AssociationKindOf(const FileAssociationRow& row);
// The reading plug-ins of the host's list, in its order.
std::vector<FileAssociationKind> PlugInAssociationKinds();
// The slideshow list files: not a table row, a box of its own on the page.
FileAssociationKind ListAssociationKind();
// Every kind: images, plug-ins, videos, audio, then the list type.
std::vector<FileAssociationKind> AllAssociationKinds();
