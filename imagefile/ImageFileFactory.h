#pragma once
// The entry points through which the rest of the program reads and writes image files: they choose
// the format class for an identifier, pass the caller's options, call Load or Save, and handle the
// files whose class is the wrong one. The factories keep no state of their own; the table of
// format classes is filled once at start-up, before any thread decodes.
#include "imagefile/NImageFile.h"

#include <memory>

// Makes a new object of one format class.
typedef NImageFile* (*NImageFileConstructor)();

// Enters the class of an identifier: the built-in formats register theirs through one explicit call
// made at start-up by the program, its tools and the tests; the plug-in host registers the class of
// kFileTypePlugIn (the plug-in bridge). A later entry replaces an earlier one; null removes it. The
// JPEG class of this layer is known without an entry.
void RegisterImageFileClass(NImageFileType type, NImageFileConstructor constructor);

// A new object of the identifier's class for reading, or null when the identifier has none
// (FileTypeHasClass false, an identifier outside the table, or no class entered). The plug-in
// identifier is not made here: see CreatePlugInReader.
std::unique_ptr<NImageFile> CreateImageFileReader(NImageFileType type);
// The same for writing: only the identifiers for which FileTypeIsWritable holds.
std::unique_ptr<NImageFile> CreateImageFileWriter(NImageFileType type);

// Loads the file into a new object that goes to the caller: the given identifier's class (or the
// extension's), then once the class content detection names, then the embedded-JPEG scan into a
// generic object. kImageFileNotFound without a path (no object then); otherwise an object always comes back
// with the result of the try that ended the search, or of the scan (kImageFileFormatWrongId when it found no
// JPEG stream). A successful 32-bit picture without any alpha is reduced to 24 bits.
NImageFileResult OpenImageFile(std::unique_ptr<NImageFile>& file, const WCHAR* path, bool thumbnail,
                               bool firstFrameOnly, NImageFileLoadOptions* options, NImageFileType type);
// The same chain into the caller's image; no object survives.
NImageFileResult LoadImageFile(NImage* target, const WCHAR* path, bool thumbnail, bool firstFrameOnly,
                               NImageFileLoadOptions* options, NImageFileType type);

// Writes the object's picture: in its own format (identifier 0 or its own) through its own Save with
// its own metadata, else through a writer's SaveFrom. kImageFileNotFound without a path or object,
// kImageFileFormatUnknown for an identifier without writer.
NImageFileResult SaveOpenImageFile(NImageFile* source, const WCHAR* path, NImageFileType type,
                                   NImageFileSaveOptions* options);
// Writes the image with the writer's own, empty metadata; identifier 0 is the extension's.
NImageFileResult SaveImageFile(NImage* source, const WCHAR* path, NImageFileType type,
                               NImageFileSaveOptions* options);

// Loads a picture resource of the module through a temporary file named by its content.
// kImageFileResourceNotValid for a missing or empty resource, kImageFileResourceLoadFailed when it cannot be
// read; otherwise the load's result.
NImageFileResult LoadImageFromResource(NImage* target, HMODULE module, const WCHAR* name, const WCHAR* type);

// New plug-in objects (the class entered for kFileTypePlugIn; null while there is none). The first
// loaded plug-in that can decode (encode) and lists the path's extension becomes the host's current
// plug-in and its library path goes into the options: into the caller's record when one is given
// (which is changed), else into a fresh record of the object.
std::unique_ptr<NImageFile> CreatePlugInReader(const WCHAR* path, NImageFileLoadOptions* options);
std::unique_ptr<NImageFile> CreatePlugInWriter(const WCHAR* path, NImageFileSaveOptions* options);
