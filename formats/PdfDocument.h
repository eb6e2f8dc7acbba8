#pragma once
// The PDF document the writer builds in memory: its header, the texts and JPEG data of each page
// (five objects a page), the closing objects and the cross-reference entries, put together into
// one file image when the document is finished.
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct PdfPage
{
    std::vector<BYTE> jpeg; // the image stream, unchanged
    uint32_t width = 0;     // pixels, which are points on the page
    uint32_t height = 0;
    uint32_t pageObject = 0;
    std::string head; // the image object up to its "stream" line
    std::string foot; // the rest of the image object and the page's four other objects
};

struct PdfDocument
{
    static constexpr uint32_t kMaxPages = 15256;

    std::vector<PdfPage> pages; // in page order
    uint32_t pageCount = 0;
    std::string header;
    std::string tail; // the closing objects, cross-reference section and trailer
    // One 20-character entry per object number, from the free entry of object 0 on.
    std::vector<std::string> xref;
    uint32_t nextObject = 2; // object 1 is the page tree
    uint64_t runningLength = 0; // where the next text begins in the file
    uint32_t imageIndex = 0;    // the number in the resource name of the next page's picture
};
