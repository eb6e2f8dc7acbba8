/*
 * Turns JPEG XR data into a bottom-up picture through JxrReader, and pictures into JPEG XR through
 * EncodeJxrFromBmp. Load checks the first bytes, reads the whole file and gives the bytes to
 * LoadFromMemory, which opens, starts and finishes the decoder in that order; the same bytes then
 * supply the camera values. Save goes the other way: a BMP under a reserved temporary name is
 * written first and then handed to the encoder by name. Statuses from the codec are mapped to
 * result codes at both ends.
 */
#include "imagefile/NImageFileJXR.h"

#include "base/NLogMessage.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/JxrCodec.h"
#include "imagefile/ReadShellMetadata.h"
#include "imagefile/ShellPropertyStore.h"
#include "imagefile/StdioFile.h"
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/FileSystem.h"

#include <algorithm>
#include <vector>

namespace
{
// jxrlib opens files by 8-bit names: the path in the ANSI code page, at most 259 bytes; false when
// the path has no such form.
bool AnsiPath(const WCHAR* path, char (&ansi)[MAX_PATH])
{
    if (!path || !*path)
        return false;
    // Windows sets this when a character has no ANSI form and a substitute was put in; without the
    // test the encoder would be given the name of a different file. The length -1 includes the
    // terminator in the count, and a path that does not fit gives 0.
    BOOL usedDefault = FALSE;
    return WideCharToMultiByte(CP_ACP, 0, path, -1, ansi, MAX_PATH, nullptr, &usedDefault) > 0 &&
           !usedDefault;
}

// The reserved name of the BMP that the glue layer transcodes, in the user's temporary folder;
// the file goes with the object, however the save ends.
class TemporaryBitmap
{
public:
    // With a unique number of 0, GetTempFileNameW creates an empty file to hold the name, so the
    // destructor has something to delete even if no BMP was written. On failure the path stays
    // empty and IsReserved tells the caller.
    TemporaryBitmap()
    {
        WCHAR folder[MAX_PATH + 1] = {};
        WCHAR name[MAX_PATH + 16] = {};
        // GetTempPathW returns the size it needs when the buffer is too small, hence the upper
        // test besides the one for 0.
        const DWORD length = GetTempPathW(MAX_PATH, folder);
        if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, u"orv", 0, name) == 0)
            return;
        m_path = name;
    }
    ~TemporaryBitmap()
    {
        if (!m_path.IsEmpty())
            DeleteFileW(m_path);
    }
    // A copy would delete the file while the other object still counts on it.
    TemporaryBitmap(const TemporaryBitmap&) = delete;
    TemporaryBitmap& operator=(const TemporaryBitmap&) = delete;

    bool IsReserved() const { return !m_path.IsEmpty(); }
    const WCHAR* Path() const { return m_path; }

private:
    NString m_path;
};

bool ReadJxrExif(const BYTE* data, size_t size, NExifBlock& exif)
{
    const JxrExifBytes view = JxrExifView(data, size);
    return !view.empty() &&
           exif.LoadFromBytes(view.data(), static_cast<unsigned>(std::min<size_t>(view.size(), 0xFFFFFFFFu)));
}

bool ReadJxrShellProperties(const WCHAR* path, ShellPropertyStore& store)
{
    std::vector<BYTE> bytes;
    if (ReadWholeFile(path, bytes) != WholeFileRead::Done)
        return false;
    NExifBlock exif;
    return ReadJxrExif(bytes.data(), bytes.size(), exif) && ShellPropertiesFromExif(exif, store);
}
} // namespace

// A higher quality gives a smaller index: quality 80 gives -204, stored as 52; quality 1 gives -2,
// stored as 254; quality 100 gives -255, stored as 1, the same index as lossless.
uint8_t JxrQuantisation(int quality, bool lossless)
{
    if (lossless)
        return 1;
    const int held = std::clamp(quality, 1, 100);
    return static_cast<uint8_t>(-(held * 255) / 100);
}

NImageFileType NImageFileJXR::GetFileType() const
{
    return kFileTypeJXR;
}

void NImageFileJXR::RegisterShellPropertyReader()
{
    ::RegisterShellPropertyReader(kFileTypeJXR, ReadJxrShellProperties);
}

NImageFileResult NImageFileJXR::Load(const WCHAR* path, bool, bool, NImage* target)
{
    fileName = path ? path : u"";
    // Holds the eight bytes of the header test first, so a foreign file is turned away before it
    // is read whole, and then the complete file.
    std::vector<BYTE> bytes;
    if (!ReadFileHead(path, 8, bytes))
        return kImageFileImageDecodeFailed;
    // Another format under the JPEG XR name goes back to the factory, which asks content detection.
    if (!HasJxrHeader(bytes.data(), bytes.size()))
        return kImageFileFormatWrongId;
    switch (ReadWholeFile(path, bytes))
    {
    case WholeFileRead::OpenFailed:
        return kImageFileImageDecodeFailed;
    case WholeFileRead::NoMemory:
        return kImageFileMemoryAllocationFailed;
    case WholeFileRead::Done:
        break;
    }
    NImage& out = target ? *target : image;
    const NImageFileResult result = LoadFromMemory(bytes.data(), bytes.size(), &out);
    // The camera values from the bytes at hand: the file is not read a second time.
    NExifBlock exif;
    // Metadata is gathered after a successful decode, and a file without usable EXIF still returns
    // the decoder's success.
    ShellPropertyStore store;
    if (result == kImageFileNoError && ReadJxrExif(bytes.data(), bytes.size(), exif) &&
        ShellPropertiesFromExif(exif, store))
        ReadShellMetadata(path, &out, &metadata, true, true, store);
    return result;
}

NImageFileResult NImageFileJXR::LoadFromMemory(const BYTE* data, size_t size, NImage* target)
{
    JxrReader reader;
    switch (reader.Open(data, size))
    {
    case JxrStatus::Done:
        break;
    case JxrStatus::NotJxr:
        return kImageFileFormatWrongId;
    case JxrStatus::Refused:
    case JxrStatus::UnsupportedPixels:
        return kImageFileImageDecodeFailed;
    }
    // Set as soon as the container is accepted, so a picture refused below for its size still has
    // its byte count.
    bytesRead = size;
    const JxrPictureInfo& info = reader.Info();
    const int bitCount = info.alpha ? 32 : 24;
    // Before anything of the picture's size is allocated.
    if (!FitsDecodeLimits(info.width, info.height, bitCount))
        return kImageFileFormatSubfeatureNotSupported;
    // The picture is made while the child decodes.
    if (reader.StartDecode() != JxrStatus::Done)
        return kImageFileImageDecodeFailed;
    NImage& out = target ? *target : image;
    if (!out.Create(info.width, info.height, bitCount, 0))
        return kImageFileImageCreationFailed;
    // Adding a half before the cast rounds to the nearest whole number: 95.9 becomes 96, not 95.
    out.dpiX = static_cast<UINT>(info.dpiX + 0.5f);
    out.dpiY = static_cast<UINT>(info.dpiY + 0.5f);
    // Written top row first into the bottom-up rows: no flip afterwards.
    if (reader.FinishDecode(out.Row(out.height - 1), -static_cast<ptrdiff_t>(out.stride)) != JxrStatus::Done)
    {
        // The rows may be partly filled by now, so the caller is not left with a half-decoded
        // picture.
        out.Destroy();
        return kImageFileImageDecodeFailed;
    }
    originalWidth = info.width;
    originalHeight = info.height;
    return kImageFileNoError;
}

NImageFileResult NImageFileJXR::SaveFrom(const WCHAR* path, NImageFile* source)
{
    return SaveFromSource(path, source);
}

NImageFileResult NImageFileJXR::Save(const WCHAR* path, NImage* picture, NImageMetadata*)
{
    NImage* source = picture ? picture : &image;
    if (!source->valid || !source->pixels)
        return kImageFileImageNotValid;
    JxrEncodeSettings settings;
    settings.quantisation = JxrQuantisation(saveOptions.jxrQuality, saveOptions.jxrLossless != 0);
    settings.alpha = source->bitCount == 32;

    char output[MAX_PATH];
    // Checked before the temporary file is reserved, so an unusable output path leaves nothing to
    // tidy up.
    if (!AnsiPath(path, output))
    {
        ShowNLogMessage(u"CreateStreamFromFilename %d", -102);
        return kImageFileFailedOpenWrite;
    }
    TemporaryBitmap bitmap;
    char bitmapPath[MAX_PATH];
    // The encoder opens the BMP by an 8-bit name too, so a temporary folder without an ANSI form
    // ends the save here.
    if (!bitmap.IsReserved() || !AnsiPath(bitmap.Path(), bitmapPath))
        return kImageFileImageEncodeFailed;
    NImage converted;
    NImage* written = source;
    // The conversion works on a copy, which keeps the caller's picture at its own depth; pictures
    // of 24 bits and more are written as they are.
    if (source->bitCount < 24)
    {
        if (!converted.CopyFrom(*source) || !converted.ConvertBitDepth(24, 0))
            return kImageFileImageEncodeFailed;
        written = &converted;
    }
    if (SaveImageFile(written, bitmap.Path(), kFileTypeBMP, nullptr) != kImageFileNoError)
        return kImageFileImageEncodeFailed;

    long code = 0;
    switch (EncodeJxrFromBmp(bitmapPath, output, settings, code))
    {
    case JxrEncodeStatus::Done:
        return kImageFileNoError;
    case JxrEncodeStatus::EncoderFailed:
        ShowNLogMessage(u"Failed PKImageEncode_Create_WMP %d", static_cast<int>(code));
        return kImageFileImageEncodeFailed;
    case JxrEncodeStatus::OutputFailed:
        ShowNLogMessage(u"CreateStreamFromFilename %d", static_cast<int>(code));
        return kImageFileFailedOpenWrite;
    case JxrEncodeStatus::FactoryFailed:
        ShowNLogMessage(u"PKCreateCodecFactory %d", static_cast<int>(code));
        return kImageFileImageEncodeFailed;
    case JxrEncodeStatus::SourceFailed:
        ShowNLogMessage(u"FAILED CreateDecoderFromFile %d - %s", static_cast<int>(code), bitmap.Path());
        return kImageFileImageEncodeFailed;
    // This failure returns the same code as an encoder failure but shows no message.
    case JxrEncodeStatus::WriteFailed:
        break;
    }
    return kImageFileImageEncodeFailed;
}
