#pragma once
// Magic-number tests, one per format. Each looks at the bytes from the position on, where size is
// the size of the whole buffer, and answers false for null bytes, a size of 0 or fewer bytes after
// the position than it needs; it never reads outside the buffer. Content detection runs them in
// its fixed order; the format classes call their own test before decoding.
#include "platform/kernel/WinTypes.h"

#include <cstdint>

// Formats of the codec-library classes.
bool IsPngData(const BYTE* bytes, uint64_t position, uint64_t size);  // the 8-byte PNG signature
bool IsJpegData(const BYTE* bytes, uint64_t position, uint64_t size); // FF D8 FF; 10 bytes needed
bool IsTifData(const BYTE* bytes, uint64_t position, uint64_t size);  // "II" 2A|2B 00 or "MM" 00 2A|2B
bool IsWebpData(const BYTE* bytes, uint64_t position, uint64_t size); // "RIFF", "WEBP" at 8, "VP" at 12
// 49 49 BC 01 and "WMPHOTO" within the 1024 bytes from the position; more than 1024 bytes needed.
bool IsJxrData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsJngData(const BYTE* bytes, uint64_t position, uint64_t size);  // 8B "JNG"; 5 bytes needed
bool IsMngData(const BYTE* bytes, uint64_t position, uint64_t size);  // 8A "MNG"; 5 bytes needed
bool IsJp2Data(const BYTE* bytes, uint64_t position, uint64_t size);  // a codestream or the JP2 signature box
bool IsHeicData(const BYTE* bytes, uint64_t position, uint64_t size); // "ftyp" and a HEIF brand
bool IsAvifData(const BYTE* bytes, uint64_t position, uint64_t size); // "ftyp" and an AVIF brand
bool IsSvgData(const BYTE* bytes, uint64_t position, uint64_t size);  // never: SVG is known by extension
// libjxl's signature check of the whole buffer from its start; the position is not used.
bool IsJxlData(const BYTE* bytes, uint64_t position, uint64_t size);
// FF D8 FF and "JFIF", "Exif" or "Adob" six bytes on; 12 bytes needed. The two tests are the same.
bool IsMpoData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsJpsData(const BYTE* bytes, uint64_t position, uint64_t size);

// Formats of the built-in codecs.
bool IsBmpData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsTgaData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsPdfData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsTvqDocData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsGifData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsPcxData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsIcoData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsRasData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsRlaData(const BYTE* bytes, uint64_t position, uint64_t size); // never: RLA is known by extension
bool IsSgiData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsSoftimagePicData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsPcdData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsIffData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsMayaIffData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsHdrData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsEpsData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsAniData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsPsdData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsPfmData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsClpData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsFltData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsPictorPicData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsAniVgaPicData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsDcxData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsZbrData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsMspData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsGemData(const BYTE* bytes, uint64_t position, uint64_t size);
bool IsPppData(const BYTE* bytes, uint64_t position, uint64_t size);
