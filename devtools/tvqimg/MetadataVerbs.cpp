// The verbs of a file's metadata: exif-set and iptc-add change a JPEG file in place and keep its
// times, as the program's own metadata edits do; fileinfo lists what the file-information dialog
// shows.
#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/NLanguage.h"
#include "browser/FileEntry.h"
#include "devtools/tvqimg/Common.h"
#include "fileinfo/FileInfoRows.h"
#include "imagefile/ImageFileFactory.h"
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
#include <memory>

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

// The program's English texts from the language folder beside tvqimg, for the listing's labels.
class EnglishTexts final : public NAppServices
{
public:
    EnglishTexts()
    {
        NString folder = ProgramFolderFromModulePath();
        folder += u"/lang";
        language.Init(folder, u"TVQ", u"parovex");
        language.Load(u"en-us");
        previous = SetNGetApp(this);
    }
    ~EnglishTexts() { SetNGetApp(previous); }
    NLanguage& GetLanguage() override { return language; }

private:
    NLanguage language;
    NAppServices* previous = nullptr;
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

int FileInfoVerb(VerbArguments arguments)
{
    if (arguments.size() != 1)
        return Usage();
    const std::u16string path = Wide(arguments[0]);
    std::unique_ptr<NImageFile> file;
    const NImageFileResult result = OpenImageFile(file, path.c_str(), false, false, nullptr, 0);
    if (!file || result != kImageFileNoError)
        return Fail(result, arguments[0]);
    EnglishTexts texts;
    BoxesToStandardError boxes;
    // The file is shown, as the only file of the browser's list.
    FileEntry entry;
    CurrentImage = file.get();
    FileList = &entry;
    FileCount = 1;
    std::vector<FileInfoRow> rows;
    SetFileInfoRowList(&rows);
    ListFileInfoRows(path.c_str());
    SetFileInfoRowList(nullptr);
    CurrentImage = nullptr;
    FileList = nullptr;
    FileCount = 0;
    std::fputs(Utf16ToUtf8(FileInfoRowsText(rows)).c_str(), stdout);
    return 0;
}
