#pragma once
// The base of the format classes whose files hold several pages or frames: the page accessors
// answer what the class's Load found (multiPage, pageCount) and keep the page the next Load reads.
#include "imagefile/NImageFile.h"

class NPagedImageFile : public NImageFile
{
public:
    bool IsMultiPage() const override { return multiPage != 0; }
    uint32_t GetPageCount() const override { return pageCount; }
    void SetPage(uint32_t pageIndex) override { page = pageIndex; }
};
