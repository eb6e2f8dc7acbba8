// What other programs put on the clipboard or drop is outside data: file-list blocks, URI lists,
// PNG and BMP pictures give their result or nothing, never a crash or a read out of bounds. The
// first byte chooses the kind; the rest is the data.
#include "platform/display/Display.h"
#include "platform/display/PngMemory.h"
#include "platform/winapi.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool headless = [] { return setenv("TVQ_DISPLAY", "headless", 1) == 0; }();
    if (size < 1 || !headless)
        return 0;
    const uint8_t kind = data[0] % 7;
    const uint8_t* bytes = data + 1;
    const size_t n = size - 1;
    switch (kind)
    {
    case 0: tvq::user::FilesOfDropBlock(bytes, n); break;
    case 1: tvq::user::FilesOfUriList(std::string(reinterpret_cast<const char*>(bytes), n)); break;
    case 2: tvq::display::DecodePng(bytes, n); break;
    case 5:
    {
        // Another program's drag data as each format a drop target reads, whatever name it asks.
        const tvq::user::DisplayDataReader reader = [&](const std::string&)
        { return std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(bytes, bytes + n)); };
        for (UINT format : {CF_HDROP, CF_UNICODETEXT, CF_DIB, CF_BITMAP})
            if (HANDLE block = tvq::user::BlockOfDisplayData(format, reader))
                format == CF_BITMAP ? DeleteObject(block) : (GlobalFree(block), TRUE);
        break;
    }
    case 6:
    {
        // The file managers' cut or copy, read as the file list and its drop effect.
        static const UINT effect = RegisterClipboardFormatW(u"Preferred DropEffect");
        const tvq::user::DisplayDataReader reader = [&](const std::string& name)
        {
            if (name != "x-special/gnome-copied-files")
                return std::optional<std::vector<std::uint8_t>>();
            return std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(bytes, bytes + n));
        };
        for (UINT format : {CF_HDROP, effect})
            if (HANDLE block = tvq::user::BlockOfDisplayData(format, reader))
                GlobalFree(block);
        break;
    }
    default:
    {
        // Another program's picture as image/bmp or image/png, read as CF_DIB and CF_BITMAP.
        tvq::display::CurrentDisplay().SetClipboard({{kind == 3 ? "image/bmp" : "image/png", {bytes, bytes + n}}});
        if (OpenClipboard(nullptr))
        {
            GetClipboardData(CF_DIB);
            GetClipboardData(CF_BITMAP);
            CloseClipboard();
        }
        break;
    }
    }
    return 0;
}
