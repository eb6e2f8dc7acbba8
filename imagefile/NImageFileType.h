#pragma once
// Format identifiers: one integer per format the program handles (images, audio, video, lists,
// plug-in formats, the layered document), their names and extensions, the read and write tests
// and the filter texts of the open and save dialogs. The identifiers are stored in the settings and
// in batch files, so their values never change.
#include "platform/kernel/WinTypes.h"

#include <cstdint>

typedef int32_t NImageFileType;

// The identifiers by name: the class's name where the format has a class (kFileTypeTVQ for
// NImageFileTVQ), else the abbreviation of its display name (SND audio, VID video, QSLLIST lists).
constexpr NImageFileType kFileTypeUnknown = 0;
constexpr NImageFileType kFileTypeANI = 1;
constexpr NImageFileType kFileTypeBMP = 2;
constexpr NImageFileType kFileTypeCAM = 3;
constexpr NImageFileType kFileTypeCLP = 4;
constexpr NImageFileType kFileTypeCUT = 5;
constexpr NImageFileType kFileTypeDCX = 6;
constexpr NImageFileType kFileTypeDWG = 7;
constexpr NImageFileType kFileTypeEMF = 8;
constexpr NImageFileType kFileTypeEPS = 9;
constexpr NImageFileType kFileTypeFLT = 10;
constexpr NImageFileType kFileTypeGEM = 11;
constexpr NImageFileType kFileTypeGIF = 12;
constexpr NImageFileType kFileTypeHDR = 13;
constexpr NImageFileType kFileTypeHRZ = 14;
constexpr NImageFileType kFileTypeICO = 15;
constexpr NImageFileType kFileTypeIFF = 16;
constexpr NImageFileType kFileTypeJNG = 17;
constexpr NImageFileType kFileTypeJPG = 18;
constexpr NImageFileType kFileTypeJP2 = 19;
constexpr NImageFileType kFileTypeJPP = 20;
constexpr NImageFileType kFileTypeLVP = 21;
constexpr NImageFileType kFileTypeMAC = 22;
constexpr NImageFileType kFileTypeMNG = 23;
constexpr NImageFileType kFileTypeMOV = 24;
constexpr NImageFileType kFileTypeMSP = 25;
constexpr NImageFileType kFileTypePCD = 26;
constexpr NImageFileType kFileTypePCT = 27;
constexpr NImageFileType kFileTypePCX = 28;
constexpr NImageFileType kFileTypePIC = 29;
constexpr NImageFileType kFileTypePIX = 30;
constexpr NImageFileType kFileTypePNG = 31;
constexpr NImageFileType kFileTypePPP = 32;
constexpr NImageFileType kFileTypePSD = 33;
constexpr NImageFileType kFileTypePSP = 34;
constexpr NImageFileType kFileTypeRAS = 35;
constexpr NImageFileType kFileTypeRAW = 36;
constexpr NImageFileType kFileTypeRLA = 37;
constexpr NImageFileType kFileTypeSGI = 38;
constexpr NImageFileType kFileTypeSND = 39;
constexpr NImageFileType kFileTypeTGA = 40;
constexpr NImageFileType kFileTypeTIF = 41;
constexpr NImageFileType kFileTypeVID = 42;
constexpr NImageFileType kFileTypeWBMP = 43;
constexpr NImageFileType kFileTypeXBM = 44;
constexpr NImageFileType kFileTypeZBR = 45;
constexpr NImageFileType kFileTypeQSLLIST = 46;
constexpr NImageFileType kFileTypePFM = 47;
constexpr NImageFileType kFileTypePlugIn = 48;
constexpr NImageFileType kFileTypePDF = 49;
constexpr NImageFileType kFileTypeTVQ = 50;
constexpr NImageFileType kFileTypeJXR = 51;
constexpr NImageFileType kFileTypePIC2 = 52;
constexpr NImageFileType kFileTypePIC3 = 53;
constexpr NImageFileType kFileTypeIFF2 = 54;
constexpr NImageFileType kFileTypeWEBP = 55;
constexpr NImageFileType kFileTypeMPO = 56;
constexpr NImageFileType kFileTypeJPS = 57;
constexpr NImageFileType kFileTypeHEIC = 58;
constexpr NImageFileType kFileTypeSVG = 59;
constexpr NImageFileType kFileTypeAVIF = 60;
constexpr NImageFileType kFileTypeJXL = 61;
// Identifiers run from 0 to kFileTypeCount - 1.
constexpr NImageFileType kFileTypeCount = 62;

// Whether the factories have a format class for the identifier (the plug-in bridge for
// kFileTypePlugIn); the others are known by name only and fall back to content detection.
bool FileTypeHasClass(NImageFileType type);
// Whether the identifier's own class writes files: the identifiers that CanWriteImageFile accepts
// without asking a plug-in.
bool FileTypeIsWritable(NImageFileType type);
// Whether the format's files are JPEG streams carrying their metadata in JPEG sections (JPEG, MPO,
// JPS).
bool FileTypeIsJpegStream(NImageFileType type);

// Display name; "FileTypeToString: Unknown FileType" outside the identifiers.
const WCHAR* FileTypeToString(NImageFileType type);
// Default extension without a dot; "Unknown" for 0 and outside the identifiers.
const WCHAR* FileTypeToExtension(NImageFileType type);

// The identifier of a name's extension (the text after its last "."), compared without regard
// to case; extensions that a loaded decoding plug-in lists give kFileTypePlugIn; 0 otherwise.
NImageFileType FileNameToFileType(const WCHAR* fileName);

// "Known" rather than "image": audio, video and list files are readable.
bool CanReadImageFile(const WCHAR* fileName);
bool CanWriteImageFile(const WCHAR* fileName);
// The tests above on a name made of the identifier's abbreviation (the display name up to its
// first blank) as extension.
bool CanReadImageFileType(NImageFileType type);
bool CanWriteImageFileType(NImageFileType type);

// Copies the display name (for kFileTypePlugIn that of the current plug-in, when there is one),
// cut to capacity - 1 characters. False for a null buffer, a capacity below 1 or a negative type.
bool GetFileTypeDisplayName(WCHAR* buffer, int capacity, NImageFileType type);

// The filter list of the common file dialogs: label, NUL, pattern, NUL for each entry, then one
// more NUL. The images table (common images, all files, one entry per format) or the media table
// (common media, all files, the media kinds, the same format entries), then one entry per loaded
// decoding plug-in. Never writes beyond capacity: when the list
// does not fit, the buffer holds the whole entries that fit, terminated, and the result is false.
bool BuildImageFileFilter(WCHAR* buffer, int capacity, bool imagesOnly);
