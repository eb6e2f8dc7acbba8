// The verb of the slideshow lists and playlists: list export and list import, as the album tree's
// export and import commands write and read them.
#include "browser/ListFile.h"
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"
#include "platform/kernel/Utf.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr char16_t kListCreator[] = u"Orvanta Vistrel Quelt 27.0.3";

bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}
} // namespace

int ListVerb(VerbArguments arguments)
{
    if (arguments.size() < 2)
        return Usage();
    const std::string_view action = arguments[0];
    const std::string list = arguments[1];
    if (action == "export")
    {
        std::vector<std::u16string> paths;
        for (size_t i = 2; i < arguments.size(); ++i)
            paths.push_back(Wide(arguments[i]));
        bool written = false;
        if (EndsWith(list, ".qsllist"))
            written = WriteSlideShowList(Wide(list.c_str()), paths, kListCreator);
        else if (EndsWith(list, ".m3u"))
            written = WriteM3uList(Wide(list.c_str()), paths);
        else
            return Usage();
        if (!written)
            std::fprintf(stderr, "tvqimg: %s cannot be written\n", list.c_str());
        return written ? 0 : 1;
    }
    if (action == "import" && arguments.size() == 2)
    {
        // The album is named by the list's path; its files are those of the list that exist.
        const std::vector<std::u16string> paths = ListFilePaths(Wide(list.c_str()));
        std::printf("%s\n", list.c_str());
        for (const std::u16string& path : paths)
            std::printf("%s\n", Utf16ToUtf8(path).c_str());
        return 0;
    }
    return Usage();
}
