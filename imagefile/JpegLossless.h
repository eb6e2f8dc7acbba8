#pragma once
// Lossless JPEG operations on the DCT coefficients: rotations, flips and transposes, and the
// cleaner that rewrites a file with optimised coding, progressive scans, greyscale or a choice of
// marker segments, without decoding it to pixels. Files are replaced only once the new contents
// are whole: a failure at any step leaves the original as it was.
#include "base/NString.h"
#include "base/ToolContext.h"
#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <vector>

// libjpeg-turbo's transform codes, and one more that takes the code from the EXIF orientation.
inline constexpr int kJpegTransformNone = 0;
inline constexpr int kJpegTransformFlipHorizontal = 1;
inline constexpr int kJpegTransformFlipVertical = 2;
inline constexpr int kJpegTransformTranspose = 3;
inline constexpr int kJpegTransformTransverse = 4;
inline constexpr int kJpegTransformRotate90 = 5;
inline constexpr int kJpegTransformRotate180 = 6;
inline constexpr int kJpegTransformRotate270 = 7;
inline constexpr int kJpegTransformByExif = 8;

// libjpeg-turbo's marker copy options.
inline constexpr int kJpegCopyNone = 0;
inline constexpr int kJpegCopyComments = 1;
inline constexpr int kJpegCopyAll = 2;
inline constexpr int kJpegCopyAllButIcc = 3;
inline constexpr int kJpegCopyIcc = 4;

// The transformation record of libjpeg-turbo's transform support.
struct JpegTransformRecord
{
    int transform = kJpegTransformNone;
    bool perfect = false;
    bool trim = false;
    bool forceGrayscale = false;
    bool crop = false;
};

struct JpegCleanOptions
{
    bool optimize = false;
    bool progressive = false;
    bool trim = false;
    bool grayscale = false;
    int copyOption = kJpegCopyAll;
};

// The cores on bytes. False, with the library's message, for data that is no whole JPEG (a warning
// of the library counts as a failure), holds more than 2^28 pixels or more than 1000 scans.
// The cleaner's output is what `jpegtran` writes with the same switches; the transform's that of
// `jpegtran -copy all -optimize -trim` with the transform's switch.
bool CleanJpegBytes(const BYTE* data, size_t size, const JpegCleanOptions& options, std::vector<BYTE>& out,
                    NString& error);
bool TransformJpegBytes(const BYTE* data, size_t size, int code, std::vector<BYTE>& out, NString& error);

// The transform code that turns a picture of that EXIF orientation upright; 0 when none is needed.
int TransformForExifOrientation(int orientation);

class CJPGCleaner : public ToolContext
{
public:
    // Cleans the file in place, keeping its times; never removes GPS data. A file that cannot be
    // read or is shorter than 20 bytes is left alone (false).
    bool CleanFile(const WCHAR* path, bool optimize, bool progressive, bool trim, bool grayscale, int copyOption);

    int copyOption = kJpegCopyAll;
    JpegTransformRecord transform;
};

// The lossless rewrite from source to target (a new file, written whole or not at all); with
// removeGps the target then loses its GPS tags. False with the error text.
bool CleanJpegFile(CJPGCleaner& cleaner, const WCHAR* source, const WCHAR* target, bool optimize, bool progressive,
                   bool trim, bool grayscale, int copyOption, bool removeGps, NString& error);
// Removes the GPS tags of the file's EXIF block and stamps the Software tag; a file without EXIF
// data stays as it is (true). False when the file cannot be read or written.
bool RemoveGpsData(const WCHAR* path);

class CJPGTransform : public ToolContext
{
public:
    // Transforms the file in place by a code 0 to 7, or 8 by its EXIF orientation, keeping its times;
    // every transform then sets the EXIF orientation to 1.
    bool TransformFile(const WCHAR* path, int code);
    // True when the file needed no transform or the transform succeeded.
    bool TransformByExifOrientation(const WCHAR* path, bool resetOrientation);

    int copyOption = kJpegCopyAll;
    JpegTransformRecord transform;
};

// Writes the transformed source to the target; true when both opened and the library reported
// neither an error nor a warning.
bool TransformJpegFile(CJPGTransform& transform, const WCHAR* source, const WCHAR* target, int code);
// Puts the temporary (a file in the same folder) in the place of the file, with the file's
// permissions, when both are readable; the rename replaces the file in one step.
bool ReplaceWithTransformedFile(CJPGTransform& transform, const WCHAR* path, const WCHAR* temporary);
