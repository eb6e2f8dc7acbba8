#include "imagefile/DetectFileType.h"

#include "imagefile/ContentTests.h"
#include "platform/kernel/File.h"
#include "platform/kernel/KernelObject.h"

#include <array>

namespace
{
typedef bool (*ContentTest)(const BYTE* bytes, uint64_t position, uint64_t size);

struct Detection
{
    ContentTest test;
    NImageFileType type;
};

// The common formats, so that a typical file is classified after few tests.
const Detection kGroup1[] = {
    {IsPngData, 31}, {IsJpegData, 18},   {IsBmpData, 2},  {IsTgaData, 40},
    {IsPdfData, 49}, {IsTvqDocData, 50}, {IsTifData, 41}, {IsGifData, 12},
};

// WebP before ANI, which takes any RIFF file.
const Detection kGroup2[] = {
    {IsWebpData, 55}, {IsJxrData, 51}, {IsPcxData, 28},          {IsIcoData, 15}, {IsRasData, 35},
    {IsRlaData, 37},  {IsSgiData, 38}, {IsSoftimagePicData, 29}, {IsJngData, 17}, {IsPcdData, 26},
    {IsJp2Data, 19},  {IsIffData, 16}, {IsMayaIffData, 54},      {IsHdrData, 13}, {IsEpsData, 9},
    {IsAniData, 1},   {IsPsdData, 33}, {IsHeicData, 58},         {IsSvgData, 59}, {IsAvifData, 60},
    {IsJxlData, 61},
};

// Weak tests of two to four bytes; the stereo JPEG formats decide only when group 1 is off.
const Detection kGroup3[] = {
    {IsPfmData, 47}, {IsClpData, 4},  {IsFltData, 10}, {IsPictorPicData, 52}, {IsAniVgaPicData, 53},
    {IsDcxData, 6},  {IsZbrData, 45}, {IsMngData, 23}, {IsMspData, 25},       {IsGemData, 11},
    {IsPppData, 32}, {IsMpoData, 56}, {IsJpsData, 57},
};

constexpr DWORD kDetectionBytes = 4096;
constexpr uint64_t kSmallestDetectedFile = 20;

template <size_t N>
NImageFileType RunGroup(const Detection (&group)[N], const BYTE* bytes, uint64_t position, uint64_t size)
{
    for (const Detection& detection : group)
    {
        if (detection.test(bytes, position, size))
            return detection.type;
    }
    return kFileTypeUnknown;
}
} // namespace

NImageFileType DetectFileTypeInBuffer(const BYTE* bytes, uint64_t position, uint64_t size, bool group1,
                                      bool group2, bool group3)
{
    NImageFileType type = kFileTypeUnknown;
    if (group1)
        type = RunGroup(kGroup1, bytes, position, size);
    if (type == kFileTypeUnknown && group2)
        type = RunGroup(kGroup2, bytes, position, size);
    if (type == kFileTypeUnknown && group3)
        type = RunGroup(kGroup3, bytes, position, size);
    return type;
}

NImageFileType DetectFileType(const WCHAR* path)
{
    if (!path)
        return kFileTypeUnknown;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return kFileTypeUnknown;

    // A shorter file leaves zeros after its end, which the tests then see.
    std::array<BYTE, kDetectionBytes> buffer{};
    DWORD filled = 0;
    while (filled < kDetectionBytes)
    {
        DWORD got = 0;
        if (!ReadFile(file, buffer.data() + filled, kDetectionBytes - filled, &got, nullptr) || got == 0)
            break;
        filled += got;
    }
    LARGE_INTEGER fileSize{};
    const BOOL sized = GetFileSizeEx(file, &fileSize);
    CloseHandle(file);

    if (!sized || fileSize.QuadPart < static_cast<LONGLONG>(kSmallestDetectedFile))
        return kFileTypeUnknown;
    return DetectFileTypeInBuffer(buffer.data(), 0, kDetectionBytes, true, true, true);
}
