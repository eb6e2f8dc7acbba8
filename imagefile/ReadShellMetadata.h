#pragma once
// The EXIF block of readers whose codec gives no camera metadata (TIFF, HEIC, JPEG XR, plug-ins),
// filled from what the desktop knows about the file (imagefile/ShellPropertyStore.h).
#include "image/NImage.h"
#include "imagefile/NImageFile.h"

// False only without a metadata record. A file the store knows nothing about leaves the metadata
// as it was. Otherwise the block (created when missing, with the picture's resolution, size and
// orientation 1) gains the date taken, the camera maker, model and orientation, and, for a real
// date and a known camera, the camera values and the GPS position when asked for. A reader that
// knows the file's format passes it, so that the file is not recognised a second time.
bool ReadShellMetadata(const WCHAR* path, const NImage* image, NImageMetadata* metadata, bool cameraValues,
                       bool position, NImageFileType knownType = kFileTypeUnknown);

struct ShellPropertyStore;
// The same with the store already read, by a reader that holds the file's bytes and so need not
// read the file a second time (the path still gives its modification time).
bool ReadShellMetadata(const WCHAR* path, const NImage* image, NImageMetadata* metadata, bool cameraValues,
                       bool position, const ShellPropertyStore& store);
