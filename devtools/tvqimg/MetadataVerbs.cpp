// The verbs that change a JPEG file's metadata in place: exif-set and iptc-add. Both keep the
// file's times, as the program's own metadata edits do.
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"
#include "imagefile/JpegData.h"
#include "imagefile/KeepFileTimes.h"
#include "imagefile/NExifBlock.h"
#include "imagefile/NIptcBlock.h"
#include "platform/kernel/Utf.h"
#include "platform/user/MessageBox.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// A decimal or 0x-hexadecimal number from low to high, the whole of the text.
bool ParseTagNumber(const char* text, long low, long high, long& value)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 0);
    return errno == 0 && end && *end == 0 && value >= low && value <= high;
}

// The file's EXIF block as read from its first EXIF section; a new, empty one when it has none.
bool ReadExif(const std::u16string& path, NExifBlock& block)
{
    JpegData jpeg;
    if (!jpeg.LoadFile(path.c_str()))
        return false;
    for (const JpegData::Section& s : jpeg.Sections())
    {
        if (s.marker == 0xE1 && s.bytes.size() > 10 && std::memcmp(s.bytes.data() + 4, kExifPrefix, 6) == 0 &&
            block.LoadFromBytes(s.bytes.data() + 4, static_cast<unsigned int>(s.bytes.size() - 4)))
            return true;
    }
    return block.CreateEmpty();
}

// Message boxes of the writers go to standard error while the verb runs.
struct BoxesToStandardError
{
    BoxesToStandardError()
    {
        SetMessageBoxHandler(
            [](HWND, std::u16string_view text, std::u16string_view, UINT)
            {
                std::fprintf(stderr, "tvqimg: %s\n", Utf16ToUtf8(text).c_str());
                return IDOK;
            });
    }
    ~BoxesToStandardError() { SetMessageBoxHandler(nullptr); }
};
} // namespace

int ExifSetVerb(VerbArguments arguments)
{
    long ifd = 0, tag = 0;
    if (arguments.size() != 4 || !ParseTagNumber(arguments[1], 0, 4, ifd) ||
        !ParseTagNumber(arguments[2], 0, 0xFFFF, tag))
        return Usage();
    const std::u16string path = Wide(arguments[0]);
    NExifBlock block;
    if (!ReadExif(path, block))
    {
        std::fprintf(stderr, "tvqimg: %s: not a readable JPEG file\n", arguments[0]);
        return 1;
    }
    if (!block.SetTagText(arguments[3], static_cast<int>(ifd), static_cast<int>(tag)))
    {
        std::fprintf(stderr, "tvqimg: %s: the tag does not take that text\n", arguments[0]);
        return 1;
    }
    BoxesToStandardError boxes;
    const KeepFileTimes times(path.c_str());
    if (!block.WriteToJpeg(path.c_str()))
    {
        std::fprintf(stderr, "tvqimg: %s: the EXIF block was not written\n", arguments[0]);
        return 1;
    }
    times.Restore();
    return 0;
}

int IptcAddVerb(VerbArguments arguments)
{
    long record = 0, tag = 0;
    if (arguments.size() != 4 || !ParseTagNumber(arguments[1], 1, 9, record) ||
        !ParseTagNumber(arguments[2], 0, 255, tag))
        return Usage();
    const std::u16string path = Wide(arguments[0]);
    NIptcBlock block;
    if (!block.ReadFromFile(path.c_str()) && !block.CreateEmpty())
        return 1;
    if (!block.AddText(Wide(arguments[3]).c_str(), static_cast<int>(record), static_cast<int>(tag)))
    {
        std::fprintf(stderr, "tvqimg: %s: the dataset was not made\n", arguments[0]);
        return 1;
    }
    BoxesToStandardError boxes;
    const KeepFileTimes times(path.c_str());
    if (!block.WriteToJpeg(path.c_str()))
    {
        std::fprintf(stderr, "tvqimg: %s: the IPTC record was not written\n", arguments[0]);
        return 1;
    }
    times.Restore();
    return 0;
}
