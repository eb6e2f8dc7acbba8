// tvqimg: loads, decodes, splits and converts picture files through the image-file layer, so that
// tests, benchmarks and debugging sessions reach the format classes without the program.
//
//   tvqimg info FILE
//   tvqimg decode FILE OUT.pam [--thumbnail] [--first-frame] [--page N]
//   tvqimg frames FILE DIR
//   tvqimg convert IN OUT [--type ID] [--quality Q]
//
// convert writes an animation given as PNG (by --type 31 or the extension) as an animated PNG, and
// a multi-page GIF given as MNG as an MNG animation.
#include "base/NFile.h"
#include "editor/EditObject.h"
#include "base/ProgramFolder.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/ImagePlugInHost.h"
#include "imagefile/NImageFileJPG.h"
#include "imagefile/NImageFileMNG.h"
#include "imagefile/NImageFilePNG.h"
#include "platform/kernel/Utf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::u16string Wide(const char* text)
{
    return Utf8ToUtf16(text);
}

int Fail(NImageFileResult result, const char* what)
{
    std::fprintf(stderr, "tvqimg: %s: result=%d (%s)\n", what, result,
                 Utf16ToUtf8(U16View(ImageFileErrorName(result))).c_str());
    return 1;
}

int Usage()
{
    std::fprintf(stderr, "usage: tvqimg info FILE\n"
                         "       tvqimg decode FILE OUT.pam [--thumbnail] [--first-frame] [--page N]\n"
                         "       tvqimg frames FILE DIR\n"
                         "       tvqimg convert IN OUT [--type ID] [--quality Q]\n");
    return 2;
}

bool ParseNumber(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == 0 && value >= low && value <= high;
}

// One picture of a file: its rows from the given memory on (bottom-up, as NImage keeps them).
struct Picture
{
    const NImage* image = nullptr;
    const BYTE* firstRow = nullptr; // the lowest row
};

Picture WholeImage(const NImage& image)
{
    return {&image, image.pixels};
}

// Frame i of an animation stacked in one image: the rows from i × frame height on.
Picture StackedFrame(const NImage& image, uint32_t frame)
{
    return {&image, image.pixels + static_cast<size_t>(frame) * image.height * image.stride};
}

// Indexed pictures with a transparent index are written with alpha, so that it stays visible.
bool HasKeyedIndex(const NImage& image)
{
    return image.bitCount <= 8 && image.hasTransparency;
}

// One stored row as RGB or RGBA samples. The row and the output never overlap, which lets the
// compiler swap whole vectors of pixels at the direct-colour depths.
void ConvertRow(const NImage& image, const BYTE* __restrict row, BYTE* __restrict out)
{
    const size_t width = static_cast<size_t>(image.width);
    switch (image.bitCount)
    {
    case 32:
        for (size_t x = 0; x < width; ++x)
        {
            out[4 * x] = row[4 * x + 2];
            out[4 * x + 1] = row[4 * x + 1];
            out[4 * x + 2] = row[4 * x];
            out[4 * x + 3] = row[4 * x + 3];
        }
        break;
    case 24:
    {
        // Five pixels per 16-byte vector; the sixteenth byte is written again by the next step.
        using Bytes = unsigned char __attribute__((vector_size(16)));
        const Bytes swap = {2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15};
        size_t x = 0;
        for (; x + 6 <= width; x += 5)
        {
            Bytes v;
            std::memcpy(&v, row + 3 * x, sizeof v);
            v = __builtin_shuffle(v, swap);
            std::memcpy(out + 3 * x, &v, sizeof v);
        }
        for (; x < width; ++x)
        {
            out[3 * x] = row[3 * x + 2];
            out[3 * x + 1] = row[3 * x + 1];
            out[3 * x + 2] = row[3 * x];
        }
        break;
    }
    case 16:
        // 5-5-5 channels widened by repeating their high bits.
        for (size_t x = 0; x < width; ++x, out += 3)
        {
            const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
            const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            out[0] = static_cast<BYTE>((r << 3) | (r >> 2));
            out[1] = static_cast<BYTE>((g << 3) | (g >> 2));
            out[2] = static_cast<BYTE>((b << 3) | (b >> 2));
        }
        break;
    default:
    {
        // 1, 4 and 8 bits through the palette, the leftmost pixel in the high bits.
        const int bits = image.bitCount;
        const int perByte = 8 / bits;
        const unsigned mask = (1u << bits) - 1;
        const bool keyed = HasKeyedIndex(image);
        for (size_t x = 0; x < width; ++x, out += keyed ? 4 : 3)
        {
            const int shift = bits * (perByte - 1 - static_cast<int>(x % static_cast<size_t>(perByte)));
            const unsigned index = (row[x / static_cast<size_t>(perByte)] >> shift) & mask;
            const RGBTRIPLE& colour = image.palette[index];
            out[0] = colour.rgbtRed;
            out[1] = colour.rgbtGreen;
            out[2] = colour.rgbtBlue;
            if (keyed)
                out[3] = index == image.transparentIndex ? 0 : 255;
        }
        break;
    }
    }
}

// Writes the picture top-down as PAM: RGB for 1 to 24 bits (indexed pictures through their
// palette), RGB_ALPHA for 32 bits and for indexed pictures with a transparent index.
bool WritePam(const Picture& picture, const std::u16string& path)
{
    const NImage& image = *picture.image;
    if (!image.valid || !picture.firstRow || image.width <= 0 || image.height <= 0)
        return false;
    const int depth = image.bitCount == 32 || HasKeyedIndex(image) ? 4 : 3;
    char header[160];
    std::snprintf(header, sizeof header,
                  "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n", image.width,
                  image.height, depth, depth == 4 ? "RGB_ALPHA" : "RGB");
    NFile file;
    if (!file.OpenForSafeSave(path.c_str()) || !file.Write(header, static_cast<DWORD>(std::strlen(header))))
        return false;
    const size_t rowBytes = static_cast<size_t>(image.width) * depth;
    // Rows go out in blocks of about a megabyte.
    const int rowsPerBlock = static_cast<int>(std::max<size_t>(1, (1u << 20) / rowBytes));
    std::vector<BYTE> block(rowBytes * static_cast<size_t>(rowsPerBlock));
    int filled = 0;
    for (int y = 0; y < image.height; ++y)
    {
        const BYTE* row = picture.firstRow + static_cast<size_t>(image.height - 1 - y) * image.stride;
        ConvertRow(image, row, block.data() + static_cast<size_t>(filled) * rowBytes);
        if (++filled == rowsPerBlock || y == image.height - 1)
        {
            if (!file.Write(block.data(), static_cast<DWORD>(rowBytes * static_cast<size_t>(filled))))
                return false;
            filled = 0;
        }
    }
    return file.Commit();
}

// The PAM file of a JPEG picture written as its rows are decoded: colour rows are swapped to RGB,
// grey rows widened to RGB, in blocks of about a megabyte as WritePam writes them.
class PamRowWriter : public NImageFileJPG::RowSink
{
public:
    explicit PamRowWriter(const std::u16string& path) : path(path) {}

    bool Start(int width, int height, int bitCount) override
    {
        shape.width = width;
        shape.height = height;
        shape.bitCount = static_cast<uint8_t>(bitCount);
        for (int i = 0; i < 256; ++i)
            shape.palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i)};
        char header[160];
        std::snprintf(header, sizeof header,
                      "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", width, height);
        started = true;
        if (!file.OpenForSafeSave(path.c_str()) ||
            !file.Write(header, static_cast<DWORD>(std::strlen(header))))
            return Failed();
        rowBytes = static_cast<size_t>(width) * 3;
        rowsPerBlock = std::max<size_t>(1, (1u << 20) / rowBytes);
        block.resize(rowBytes * rowsPerBlock);
        return true;
    }

    bool Row(const BYTE* row) override
    {
        ConvertRow(shape, row, block.data() + filled * rowBytes);
        if (++filled == rowsPerBlock && !Flush())
            return Failed();
        return true;
    }

    // Whether the decoder handed its rows here (else the picture is in the image).
    bool Started() const { return started; }
    // Whether the file could not be written: the decoder was stopped for it.
    bool WriteFailed() const { return writeFailed; }

    bool Finish() { return Flush() && file.Commit(); }

private:
    bool Failed()
    {
        writeFailed = true;
        return false;
    }

    bool Flush()
    {
        const bool written = filled == 0 || file.Write(block.data(), static_cast<DWORD>(rowBytes * filled));
        filled = 0;
        return written;
    }

    std::u16string path;
    NFile file;
    NImage shape; // the size, depth and grey palette ConvertRow reads; no pixels
    bool started = false;
    bool writeFailed = false;
    size_t rowBytes = 0;
    size_t rowsPerBlock = 0;
    size_t filled = 0;
    std::vector<BYTE> block;
};

int Info(const char* path)
{
    std::unique_ptr<NImageFile> file;
    const NImageFileResult result = OpenImageFile(file, Wide(path).c_str(), false, false, nullptr, 0);
    const NImage* image = file ? &file->image : nullptr;
    std::printf("result=%d type=%d width=%d height=%d bpp=%d pages=%u\n", result,
                file ? file->GetFileType() : 0, image ? image->width : 0, image ? image->height : 0,
                image ? image->bitCount : 0, file ? file->GetPageCount() : 0u);
    return result == 0 ? 0 : 1;
}

// The file's page or frame: a frame of a stacked animation, else the page decoded on demand.
NImageFileResult LoadPage(std::unique_ptr<NImageFile>& file, const std::u16string& path, uint32_t page,
                          bool thumbnail, bool firstFrame, Picture& picture)
{
    if (file->IsAnimation())
    {
        if (page >= std::max<uint32_t>(1, file->GetPageCount()))
            return kImageFileFormatInvalid;
        picture = StackedFrame(file->image, page);
        return kImageFileNoError;
    }
    if (page > 0)
    {
        if (page >= file->GetPageCount())
            return kImageFileFormatInvalid;
        file->SetPage(page);
        const NImageFileResult result = file->Load(path.c_str(), thumbnail, firstFrame, nullptr);
        if (result != kImageFileNoError)
            return result;
    }
    picture = WholeImage(file->image);
    return kImageFileNoError;
}

int Decode(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    bool thumbnail = false;
    bool firstFrame = false;
    long page = -1;
    for (int i = 4; i < argc; ++i)
    {
        if (!std::strcmp(argv[i], "--thumbnail"))
            thumbnail = true;
        else if (!std::strcmp(argv[i], "--first-frame"))
            firstFrame = true;
        else if (!std::strcmp(argv[i], "--page") && i + 1 < argc &&
                 ParseNumber(argv[i + 1], 0, 0x7FFFFFFF, page))
            ++i;
        else
            return Usage();
    }
    const std::u16string path = Wide(argv[2]);
    const std::u16string out = Wide(argv[3]);
    if (page < 0 && FileNameToFileType(path.c_str()) == kFileTypeJPG)
    {
        // A JPEG by its name goes to the output as it is decoded. Any other outcome than
        // "not a JPEG" ends here as the chain of LoadImageFile would end.
        std::unique_ptr<NImageFile> reader = CreateImageFileReader(kFileTypeJPG);
        auto* jpeg = dynamic_cast<NImageFileJPG*>(reader.get());
        if (jpeg)
        {
            PamRowWriter writer(out);
            jpeg->rowSink = &writer;
            const NImageFileResult result = jpeg->Load(path.c_str(), thumbnail, firstFrame, nullptr);
            if (writer.WriteFailed() || (writer.Started() && result == kImageFileNoError && !writer.Finish()))
                return Fail(kImageFileFailedOpenWrite, "write");
            if (writer.Started() && result == kImageFileNoError)
                return 0;
            if (result == kImageFileNoError)
                return WritePam(WholeImage(jpeg->image), out) ? 0 : Fail(kImageFileFailedOpenWrite, "write");
            if (result != kImageFileFormatWrongId)
                return Fail(result, "decode");
        }
    }
    if (page < 0)
    {
        NImage image;
        const NImageFileResult result =
            LoadImageFile(&image, path.c_str(), thumbnail, firstFrame, nullptr, 0);
        if (result != kImageFileNoError)
            return Fail(result, "decode");
        if (!WritePam(WholeImage(image), out))
            return Fail(kImageFileFailedOpenWrite, "write");
        return 0;
    }
    std::unique_ptr<NImageFile> file;
    NImageFileResult result = OpenImageFile(file, path.c_str(), thumbnail, firstFrame, nullptr, 0);
    if (result != kImageFileNoError)
        return Fail(result, "decode");
    Picture picture;
    result = LoadPage(file, path, static_cast<uint32_t>(page), thumbnail, firstFrame, picture);
    if (result != kImageFileNoError)
        return Fail(result, "page");
    if (!WritePam(picture, out))
        return Fail(kImageFileFailedOpenWrite, "write");
    return 0;
}

int Frames(int argc, char** argv)
{
    if (argc != 4)
        return Usage();
    const std::u16string path = Wide(argv[2]);
    std::unique_ptr<NImageFile> file;
    NImageFileResult result = OpenImageFile(file, path.c_str(), false, false, nullptr, 0);
    if (result != kImageFileNoError)
        return Fail(result, "decode");
    const uint32_t count = std::max<uint32_t>(1, file->GetPageCount());
    for (uint32_t i = 0; i < count; ++i)
    {
        Picture picture;
        result = LoadPage(file, path, i, false, false, picture);
        if (result != kImageFileNoError)
            return Fail(result, "page");
        char name[32];
        std::snprintf(name, sizeof name, "/%03u.pam", i);
        if (!WritePam(picture, Wide(argv[3]) + Wide(name)))
            return Fail(kImageFileFailedOpenWrite, "write");
        std::printf("frame=%u delay=%u\n", i, file->GetFrameDelay(i));
    }
    return 0;
}

int Convert(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    long type = 0;
    long quality = -1;
    for (int i = 4; i < argc; ++i)
    {
        if (!std::strcmp(argv[i], "--type") && i + 1 < argc &&
            ParseNumber(argv[i + 1], 0, kFileTypeCount - 1, type))
            ++i;
        else if (!std::strcmp(argv[i], "--quality") && i + 1 < argc &&
                 ParseNumber(argv[i + 1], 1, 100, quality))
            ++i;
        else
            return Usage();
    }
    const NImageFileType output =
        type ? static_cast<NImageFileType>(type) : FileNameToFileType(Wide(argv[3]).c_str());
    if (output == kFileTypePNG)
    {
        std::unique_ptr<NImageFile> source;
        if (OpenImageFile(source, Wide(argv[2]).c_str(), false, false, nullptr, 0) == kImageFileNoError &&
            source->IsAnimation() && source->GetPageCount() > 1)
        {
            NImageFilePNG writer;
            const std::u16string target = Wide(argv[3]);
            const NImageFileResult written =
                writer.SaveAnimationFrom(target.c_str(), source.get(), nullptr, false, true, false, false);
            return written == kImageFileNoError ? 0 : Fail(written, "save");
        }
    }
    if (output == kFileTypeMNG)
    {
        std::unique_ptr<NImageFile> source;
        if (OpenImageFile(source, Wide(argv[2]).c_str(), false, false, nullptr, 0) == kImageFileNoError &&
            source->GetFileType() == kFileTypeGIF && source->GetPageCount() > 1)
        {
            NImageFileMNG writer;
            const NImageFileResult written = writer.SaveFrom(Wide(argv[3]).c_str(), source.get());
            return written == kImageFileNoError ? 0 : Fail(written, "save");
        }
    }
    NImage image;
    NImageFileResult result = LoadImageFile(&image, Wide(argv[2]).c_str(), false, false, nullptr, 0);
    if (result != kImageFileNoError)
        return Fail(result, "load");
    NImageFileSaveOptions options;
    // A converted picture has no drawing objects, and the layered-document writer wants a list.
    EditObjectList noObjects;
    if (output == kFileTypeTVQ)
        options.document = &noObjects;
    if (quality > 0)
    {
        const int q = static_cast<int>(quality);
        options.jpegQuality = options.jngQuality = options.jxlQuality = options.jxrQuality =
            options.webpQuality = q;
        options.jxlLossless = options.jxrLossless = options.webpLossless = q == 100;
        options.jp2Lossless = q == 100;
    }
    result = SaveImageFile(&image, Wide(argv[3]).c_str(), static_cast<NImageFileType>(type), &options);
    if (result != kImageFileNoError)
        return Fail(result, "save");
    return 0;
}

// The format plug-ins in "PlugIns" beside tvqimg, found and released as the program does.
struct PlugInsBesideTheProgram
{
    PlugInsBesideTheProgram()
    {
        NString folder;
        GetProgramFolder(folder);
        if (folder.IsEmpty())
            return;
        folder += u"/PlugIns";
        StartImagePlugIns(folder);
    }
    ~PlugInsBesideTheProgram() { StopImagePlugIns(); }
    PlugInsBesideTheProgram(const PlugInsBesideTheProgram&) = delete;
    PlugInsBesideTheProgram& operator=(const PlugInsBesideTheProgram&) = delete;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    RegisterBuiltInFormats();
    const PlugInsBesideTheProgram plugIns;
    const std::string command = argv[1];
    if (command == "info" && argc == 3)
        return Info(argv[2]);
    if (command == "decode")
        return Decode(argc, argv);
    if (command == "frames")
        return Frames(argc, argv);
    if (command == "convert")
        return Convert(argc, argv);
    return Usage();
}
