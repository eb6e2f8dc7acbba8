// The verb of the browser's thumbnail cache: cache.
#include "browser/CBrowserCache.h"
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"
#include "image/NImage.h"
#include "platform/kernel/Utf.h"
#include "platform/user/MessageBox.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Empty text returns early, so the view and the converter are used only on text that has content.
std::string Narrow(const NString& text)
{
    return text.IsEmpty() ? std::string() : Utf16ToUtf8(U16View(text));
}

// The picture upright, red, green, blue, as binary PPM.
bool WritePpm(const std::string& path, const NImage& image)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    std::fprintf(out, "P6\n%d %d\n255\n", image.width, image.height);
    // One output row of three bytes per pixel with no padding, as PPM wants it; a 100 pixel wide
    // picture gives 300 bytes.
    std::vector<unsigned char> line(static_cast<size_t>(image.width) * 3);
    // PPM begins with the top row, which the image holds at the highest index, so the rows are
    // walked downwards.
    for (int y = image.height - 1; y >= 0; --y)
    {
        const BYTE* row = image.Row(y);
        for (int x = 0; x < image.width; ++x)
        {
            // The source pixel lies in memory as blue, green, red, so bytes 0 and 2 change places.
            // The step of three bytes per pixel requires a 24-bit image.
            line[3 * static_cast<size_t>(x)] = row[3 * x + 2];
            line[3 * static_cast<size_t>(x) + 1] = row[3 * x + 1];
            line[3 * static_cast<size_t>(x) + 2] = row[3 * x];
        }
        std::fwrite(line.data(), 1, line.size(), out);
    }
    // Closing flushes what is still buffered, so a failure at that point also turns into false.
    return std::fclose(out) == 0;
}
} // namespace

// Reads the cache as the browser does: the catalogue, a lookup of every record's file by its
// size and time, one read of its thumbnail. Nothing is written back.
int CacheVerb(VerbArguments arguments)
{
    if (arguments.empty() || arguments.size() > 2)
        return Usage();
    // Boxes raised by the cache code would wait for a click; they are printed and answered with OK
    // instead. Standard output stays free for the table.
    SetMessageBoxHandler(
        [](HWND, std::u16string_view text, std::u16string_view, UINT)
        {
            std::fprintf(stderr, "tvqimg: %s\n", Utf16ToUtf8(text).c_str());
            return IDOK;
        });
    CBrowserCache cache;
    cache.SetBaseFolder(Wide(arguments[0]).c_str());
    if (!cache.Open())
        return 1;
    const std::string out = arguments.size() == 2 ? std::string(arguments[1]) : std::string();
    int status = 0;
    for (int i = 0; i < cache.RecordCount(); ++i)
    {
        const CacheRecord& r = cache.Records[static_cast<size_t>(i)];
        int current = -1;
        const bool free = r.Path.CompareNoCase(CBrowserCache::kFreeRecordPath) == 0;
        // The lookup must lead back to this very index. If records 3 and 8 share path, time and
        // size and the lookup answers 3, record 8 counts as not found.
        const bool found =
            !free && cache.FindRecord(r.Path, r.LastWriteTime, r.FileSize, current) && current == i;
        NImage thumbnail;
        CacheThumbnailEntry head;
        // The thumbnail is read before `found` is tested, because the printed row needs the
        // entry's head for each record, free ones included.
        const bool read = cache.ReadThumbnail(thumbnail, i, head);
        std::printf("%d\t%s\t%llu\t%u\t%u\t%u\t%u\t%u\t%u\t%u\n", i, Narrow(r.Path).c_str(),
                    static_cast<unsigned long long>(r.FileSize), r.Width, r.Height, r.BitsPerPixel,
                    head.Width, head.Height, head.Kind, r.Rating);
        // A free or unfound record is listed only: it writes no picture and leaves the exit status
        // as it is.
        if (!found)
            continue;
        if (!read)
        {
            std::fprintf(stderr, "tvqimg: record %d: the thumbnail does not read\n", i);
            status = 1;
            continue;
        }
        char name[24];
        // Record 7 becomes "/00007.ppm". Even a ten-digit index needs only 16 bytes with its
        // terminator, so the name fits.
        std::snprintf(name, sizeof name, "/%05d.ppm", i);
        if (!out.empty() && !WritePpm(out + name, thumbnail))
        {
            std::fprintf(stderr, "tvqimg: %s%s: not written\n", out.c_str(), name);
            status = 1;
        }
    }
    SetMessageBoxHandler(nullptr);
    return status;
}
