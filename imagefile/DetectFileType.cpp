/*
 * Classifies an image by trying content tests on its leading bytes until one accepts them. The
 * path entry point opens the file, fills a fixed, zeroed buffer and hands it to the buffer entry
 * point, which walks up to three tables that pair a test with its type. The order of the tables
 * and of the rows within them decides between tests that accept the same bytes. No state is kept
 * between calls.
 */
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
    {IsPngData, kFileTypePNG}, {IsJpegData, kFileTypeJPG}, {IsBmpData, kFileTypeBMP},
    {IsTgaData, kFileTypeTGA}, {IsPdfData, kFileTypePDF},  {IsTvqDocData, kFileTypeTVQ},
    {IsTifData, kFileTypeTIF}, {IsGifData, kFileTypeGIF},
};

// WebP before ANI, which takes any RIFF file.
const Detection kGroup2[] = {
    {IsWebpData, kFileTypeWEBP},    {IsJxrData, kFileTypeJXR},          {IsPcxData, kFileTypePCX},
    {IsIcoData, kFileTypeICO},      {IsRasData, kFileTypeRAS},          {IsRlaData, kFileTypeRLA},
    {IsSgiData, kFileTypeSGI},      {IsSoftimagePicData, kFileTypePIC}, {IsJngData, kFileTypeJNG},
    {IsPcdData, kFileTypePCD},      {IsJp2Data, kFileTypeJP2},          {IsIffData, kFileTypeIFF},
    {IsMayaIffData, kFileTypeIFF2}, {IsHdrData, kFileTypeHDR},          {IsEpsData, kFileTypeEPS},
    {IsAniData, kFileTypeANI},      {IsPsdData, kFileTypePSD},          {IsHeicData, kFileTypeHEIC},
    {IsSvgData, kFileTypeSVG},      {IsAvifData, kFileTypeAVIF},        {IsJxlData, kFileTypeJXL},
};

// Weak tests of two to four bytes; the stereo JPEG formats decide only when group 1 is off.
const Detection kGroup3[] = {
    {IsPfmData, kFileTypePFM},        {IsClpData, kFileTypeCLP},        {IsFltData, kFileTypeFLT},
    {IsPictorPicData, kFileTypePIC2}, {IsAniVgaPicData, kFileTypePIC3}, {IsDcxData, kFileTypeDCX},
    {IsZbrData, kFileTypeZBR},        {IsMngData, kFileTypeMNG},        {IsMspData, kFileTypeMSP},
    {IsGemData, kFileTypeGEM},        {IsPppData, kFileTypePPP},        {IsMpoData, kFileTypeMPO},
    {IsJpsData, kFileTypeJPS},
};

constexpr DWORD kDetectionBytes = 4096;
constexpr uint64_t kSmallestDetectedFile = 20;

// N is deduced from the array itself, so a row added to a table is run without a count to
// maintain.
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
    // A match from an earlier group stands, as this group runs only while the type is still
    // unknown.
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
    // Sharing read, write and delete lets the open succeed while another program has the file open
    // for writing.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return kFileTypeUnknown;

    // A shorter file leaves zeros after its end, which the tests then see.
    std::array<BYTE, kDetectionBytes> buffer{};
    DWORD filled = 0;
    // ReadFile may deliver less than was asked for, so reading goes on from filled until the
    // buffer is full, the file ends or a read fails; bytes already read are kept.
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

    // The handle is closed by now, so returning here leaks nothing. A file of 19 bytes is refused,
    // one of 20 is tested.
    if (!sized || fileSize.QuadPart < static_cast<LONGLONG>(kSmallestDetectedFile))
        return kFileTypeUnknown;
    // The tests are told 4096 whatever the file holds: a 100-byte file is seen as 4096 bytes, the
    // last 3996 of them zero.
    return DetectFileTypeInBuffer(buffer.data(), 0, kDetectionBytes, true, true, true);
}
