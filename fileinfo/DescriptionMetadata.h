#pragma once
// A picture's description and tags as the description strip reads and writes them: the description
// from IPTC Headline or Caption, EXIF ImageDescription, XPTitle or UserComment, or the comment; the
// tags from EXIF XPKeywords or IPTC Keywords. Writes go into the file in place, JPEG through its
// EXIF and IPTC writers and PNG through its eXIf and comment chunks (the picture is never encoded
// again), and keep the file's times.
#include "base/NString.h"
#include "imagefile/NImageFile.h"

// The first description the metadata holds, empty when none: IPTC Headline (2:105), IPTC
// Caption/Abstract (2:120), then ImageDescription, XPTitle and UserComment each in IFD 0, IFD 1
// and the EXIF IFD, then a comment of more than one character.
NString FindDescription(const NImageMetadata& metadata);
// Whether a description read from a file is one of the texts cameras and programs put there on
// their own ("OLYMPUS DIGITAL CAMERA", "gimp", ...); other formats than JPEG and PNG know only two.
bool IsCameraText(const WCHAR* text, bool jpegOrPng);
// The tags, ", " between them, empty when none: XPKeywords of IFD 0 (UTF-16 or UTF-8, ";" shown
// as ","), else every IPTC Keywords dataset (2:25) in record order.
NString FindTags(const NImageMetadata& metadata);

// Fresh EXIF data holding only this program's Make, Model and Software in IFD 0.
bool CreateIdentifiedExif(NExifBlock& exif);
// The EXIF block into the file of that type: JPEG through its APP1 section, PNG as its eXIf
// chunk; every other byte stays. False for other types or when the file was not written.
bool WriteExifInPlace(const WCHAR* path, NImageFileType type, const NExifBlock& exif);

// The description into the file and the record: ImageDescription (and the comment in memory; in a
// PNG its comment chunk), for JPEG also the IPTC Headline. False when a write failed.
bool WriteDescription(NImageFile& file, const WCHAR* text);
// The tags into the file and the record: XPKeywords as UTF-16LE with the whole text, for JPEG one
// IPTC Keywords dataset per tag between commas, trimmed. False when a write failed.
bool WriteTags(NImageFile& file, const WCHAR* text);
// Removes the description: ImageDescription and XPTitle, for JPEG the Headlines and the comment
// section, for PNG its comment chunk.
bool RemoveDescription(NImageFile& file);
// Removes XPKeywords and, for JPEG, the IPTC Keywords.
bool RemoveTags(NImageFile& file);
