// A design's HTML files are data beside the program that anyone may replace: any bytes give a
// style text that is empty or runs from "<style>" without CR, and a thumbnail box of bounded
// measures, or none.
#include "tools/creative/CreateHTMLAlbum.h"

#include <cstdint>
#include <string>

namespace
{
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string style = HTMLDesignStyleOf(std::string(reinterpret_cast<const char*>(data), size));
    Require(style.empty() || style.rfind("<style>", 0) == 0);
    Require(style.find('\r') == std::string::npos && style.size() <= size);
    int width = 320, height = 240;
    if (MeasureHTMLDesignThumbnail(style, width, height))
    {
        Require(style.find("</head>") != std::string::npos);
        Require(width >= -1000000 && width <= 1000000 && height >= -1000000 && height <= 1000000);
    }
    else
        Require(width == 320 && height == 240);
    return 0;
}
