// AVI files written through the FFmpeg module: the file object holds the writer, its streams a
// share of it, and the last release of the file completes it.
#include "platform/media/AviFile.h"

#include "platform/gdi/GdiTypes.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/media/VideoFileWriter.h"

#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

// Counts one reference for the opener and one for each stream made on it. The movie is completed
// when the last of them goes, so the caller may release the file before its streams.
struct PAVIFILE__
{
    std::string path;
    tvq::media::VideoFileWriter writer;
    bool started = false;
    ULONG references = 1;

    // A file never started or never completed is no movie: it goes.
    void Complete()
    {
        if (!started || !writer.Finish())
            ::unlink(path.c_str());
    }
};

// A stream holds one reference on its file and its own copy of the stream information. The bits
// and frame size stay 0 until AVIStreamSetFormat succeeds.
struct PAVISTREAM__
{
    PAVIFILE file = nullptr;
    AVISTREAMINFOW info{};
    bool compressed = false;
    std::string encoder;
    DWORD fourCC = 0;
    int bits = 0;
    size_t frameBytes = 0;
    ULONG references = 1;
};

namespace
{
// Works on the four characters one byte at a time, so "xvid" becomes "XVID". The mask keeps the
// argument within 0 to 255, as toupper requires.
DWORD UpperFourCC(DWORD code)
{
    DWORD upper = 0;
    for (int i = 0; i < 4; ++i)
        upper |= DWORD(std::toupper(int((code >> (8 * i)) & 0xFF))) << (8 * i);
    return upper;
}

// The first character goes into the lowest byte: "MJPG" gives 0x47504A4D. It is constexpr so that
// the codes can serve as case labels, and the array of 5 is four characters and the terminator.
constexpr DWORD Fcc(const char (&t)[5])
{
    return DWORD(BYTE(t[0])) | (DWORD(BYTE(t[1])) << 8) | (DWORD(BYTE(t[2])) << 16) | (DWORD(BYTE(t[3])) << 24);
}

// FFmpeg's encoder for the compressor, or null when there is none here.
const char* EncoderOf(DWORD fourCC)
{
    // The labels are upper case, so the code is raised first and a program may pass either case.
    switch (UpperFourCC(fourCC))
    {
    case Fcc("MJPG"):
        return "mjpeg";
    case Fcc("XVID"):
    case Fcc("DIVX"):
    case Fcc("DX50"):
    case Fcc("FMP4"):
    case Fcc("MP4V"):
        return "mpeg4";
    case Fcc("DIB "):
        return "rawvideo";
    default:
        return nullptr;
    }
}

// Completion needs the path and the writer, so it comes before the delete.
void ReleaseFile(PAVIFILE file)
{
    if (file && --file->references == 0)
    {
        file->Complete();
        delete file;
    }
}
} // namespace

void AVIFileInit() {}
void AVIFileExit() {}

HRESULT AVIFileOpenW(PAVIFILE* file, LPCWSTR path, UINT mode, GUID*)
{
    if (!file || !path)
        return AVIERR_BADPARAM;
    *file = nullptr;
    if (!(mode & OF_CREATE) || !(mode & (OF_WRITE | OF_READWRITE)))
        return AVIERR_UNSUPPORTED; // the program reads no AVI files through these functions
    const std::string native = Utf16ToPathBytes(U16View(path));
    // Creating the file now reports a bad path or missing permission at open time. An existing
    // file is emptied at once; the descriptor is closed again because the writer opens the file by
    // its path later.
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return AVIERR_FILEOPEN;
    ::close(fd);
    *file = new PAVIFILE__;
    (*file)->path = native;
    return AVIERR_OK;
}

HRESULT AVIFileCreateStream(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOW* info)
{
    if (!file || !stream || !info)
        return AVIERR_BADPARAM;
    *stream = nullptr;
    // The scale is a divisor when the frame rate is worked out in AVIStreamSetFormat, so zero is
    // turned away here.
    if (info->fccType != streamtypeVIDEO || info->dwScale == 0 || info->dwRate == 0)
        return AVIERR_UNSUPPORTED;
    // Taken for the stream and given back in AVIStreamRelease.
    ++file->references;
    *stream = new PAVISTREAM__;
    (*stream)->file = file;
    (*stream)->info = *info;
    return AVIERR_OK;
}

// The new stream shares the file, not the source: it copies the information and takes its own
// reference, so the source can be released first. The compressor is looked up before the count
// rises, so a failure leaves the file untouched.
HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, AVICOMPRESSOPTIONS* options, GUID*)
{
    if (!compressed || !source || !options)
        return AVIERR_BADPARAM;
    *compressed = nullptr;
    const char* encoder = EncoderOf(options->fccHandler);
    if (!encoder)
        return AVIERR_NOCOMPRESSOR;
    ++source->file->references;
    PAVISTREAM made = new PAVISTREAM__;
    made->file = source->file;
    made->info = source->info;
    made->compressed = true;
    made->encoder = encoder;
    made->fourCC = UpperFourCC(options->fccHandler);
    *compressed = made;
    return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG, LPVOID format, LONG size)
{
    if (!stream || !format || size < LONG(sizeof(BITMAPINFOHEADER)))
        return AVIERR_BADPARAM;
    PAVIFILE file = stream->file;
    // The started flag belongs to the file, so the first compressed stream to get a format is the
    // one movie stream; a second format is refused.
    if (!stream->compressed || file->started)
        return AVIERR_UNSUPPORTED;
    const auto* header = static_cast<const BITMAPINFOHEADER*>(format);
    // Zero or negative widths are refused, but a height may be negative, as bitmaps use the sign
    // for row order; its size alone goes into the settings. At the limits a 32-bit frame has 16384
    // * 16384 * 4 = 1073741824 bytes, which still fits the LONG size of a write.
    if ((header->biBitCount != 24 && header->biBitCount != 32) || header->biWidth <= 0 || header->biHeight == 0 ||
        header->biWidth > 16384 || std::abs(header->biHeight) > 16384)
        return AVIERR_BADFORMAT;
    tvq::media::VideoWriterSettings settings;
    settings.container = "avi";
    settings.videoCodec = stream->encoder;
    settings.fourCC = stream->fourCC;
    settings.width = header->biWidth;
    settings.height = std::abs(header->biHeight);
    // Whole division: rate 25 over scale 1 gives 25, while 1 over 2 gives 0 and is refused below.
    settings.framesPerSecond = int(stream->info.dwRate / stream->info.dwScale);
    if (settings.framesPerSecond <= 0 || !file->writer.Open(file->path, settings))
        return AVIERR_BADFORMAT;
    // Set after the writer has opened; until then the last release removes the file instead of
    // finishing it.
    file->started = true;
    stream->bits = header->biBitCount;
    stream->frameBytes = size_t(settings.width) * size_t(settings.height) * size_t(stream->bits / 8);
    return AVIERR_OK;
}

// Takes one frame per call, with start handed to the writer as its position. Both counts are
// zeroed before any check, so a failed call reports nothing written; either pointer may be null.
HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG size, DWORD,
                       LONG* samplesWritten, LONG* bytesWritten)
{
    if (samplesWritten)
        *samplesWritten = 0;
    if (bytesWritten)
        *bytesWritten = 0;
    if (!stream || !buffer || samples != 1 || start < 0)
        return AVIERR_BADPARAM;
    if (!stream->compressed || !stream->file->started)
        return AVIERR_UNSUPPORTED;
    // The buffer has to be exactly one frame: 640 by 480 at 32 bits is 1228800 bytes. A negative
    // size turns into a huge unsigned value and fails here too.
    if (size_t(size) != stream->frameBytes)
        return AVIERR_BADFORMAT;
    if (!stream->file->writer.WriteFrame(static_cast<const uint8_t*>(buffer), stream->bits, start))
        return AVIERR_FILEWRITE;
    if (samplesWritten)
        *samplesWritten = 1;
    if (bytesWritten)
        *bytesWritten = size;
    return AVIERR_OK;
}

// Returns the references left on the stream, not on the file. The last one also gives up the
// stream's share of the file, which may complete the movie; the stream is deleted after its file
// pointer has been read.
ULONG AVIStreamRelease(PAVISTREAM stream)
{
    if (!stream)
        return 0;
    const ULONG left = --stream->references;
    if (left == 0)
    {
        ReleaseFile(stream->file);
        delete stream;
    }
    return left;
}

ULONG AVIFileRelease(PAVIFILE file)
{
    if (!file)
        return 0;
    // Worked out beforehand because ReleaseFile may delete the file. A result above 0 means that
    // streams or other holders still keep the movie open.
    const ULONG left = file->references - 1;
    ReleaseFile(file);
    return left;
}
