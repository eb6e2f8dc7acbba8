#pragma once
// The catalogue of the codecs the program implements itself: one class per format identifier,
// with what it answers beyond loading. The load and save factories of the image-file layer make
// these objects once RegisterBuiltInFormats has handed them the constructors.
#include "imagefile/NImageFile.h"

#include <memory>
#include <span>

struct BuiltInFormat
{
    NImageFileType type;
    bool pages;           // answers the multi-page flag, the page count and the page index itself
    bool multiPageWriter; // BeginMultiPage, AddPage and EndMultiPage
    NImageFile* (*create)();

    // Its own Save, and SaveFrom through it, else both answer kImageFileFormatNotSupported: what the
    // identifier table says of the format (FileTypeIsWritable).
    bool Writes() const { return FileTypeIsWritable(type); }
};

// In identifier order.
std::span<const BuiltInFormat> BuiltInFormats();

// The entry of the identifier, or null when no built-in class has it.
const BuiltInFormat* FindBuiltInFormat(NImageFileType type);

// A new object of the identifier's class, or null.
std::unique_ptr<NImageFile> CreateBuiltInImageFile(NImageFileType type);

// Enters every built-in class with the factories (RegisterImageFileClass). Called once at start-up,
// before any thread loads a file, by the program, its tools and the tests; static initialisers
// would be dropped with the unused objects of a static library.
void RegisterBuiltInFormats();
