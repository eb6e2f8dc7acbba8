#include "imagefile/NImageFile.h"

#include <cstdio>

namespace
{
struct ResultText
{
    NImageFileResult result;
    const WCHAR* text;
};

const ResultText kResultTexts[] = {
    {0, u"No Error"},
    {2, u"Not implemented"},
    {3, u"Not supported"},
    {100, u"File not found"},
    {101, u"File invalid size"},
    {102, u"File error"},
    {103, u"File failed open read"},
    {104, u"File failed open write"},
    {200, u"Format wrong ID"},
    {201, u"Format unknown"},
    {202, u"Format not supported"},
    {203, u"Format compression not supported"},
    {204, u"Format invalid"},
    {205, u"Format initialization"},
    {206, u"Format subfeature not supported"},
    {300, u"Memory allocation failed"},
    {301, u"Memory compression failed"},
    {302, u"Memory decompression failed"},
    {303, u"Memory insufficient"},
    {400, u"Image not valid"},
    {401, u"Image wrong Bpp"},
    {402, u"Image wrong format"},
    {403, u"Image creation failed"},
    {404, u"Image decode failed"},
    {405, u"Image encode failed"},
    {406, u"Image decode configuration"},
    {407, u"Image encode configuration"},
    {500, u"Resource not valid"},
    {501, u"Resource load failed"},
    {600, u"PlugIn missing"},
    {601, u"PlugIn struct size invalid"},
    {602, u"PlugIn function pointer"},
    {603, u"PlugIn initialize"},
};

template <typename T> T EntryOf(const std::vector<T>& entries, uint32_t index)
{
    return index < entries.size() ? entries[index] : T(0);
}
} // namespace

const WCHAR* ImageFileErrorName(NImageFileResult result)
{
    for (const ResultText& entry : kResultTexts)
    {
        if (entry.result == result)
            return entry.text;
    }
    return u"Unknown Error";
}

NImageFile::NImageFile()
{
    NImageFile::ResetSaveOptions();
    NImageFile::ResetLoadOptions();
}

NImageFile::~NImageFile()
{
    // The bitmap and its device context go first; the other members follow in reverse order.
    image.Destroy();
}

NImageFileResult NImageFile::Load(const WCHAR*, bool, bool, NImage*)
{
    return kImageFileFormatNotSupported;
}

NImageFileResult NImageFile::SaveFrom(const WCHAR*, NImageFile*)
{
    return kImageFileFormatNotSupported;
}

NImageFileResult NImageFile::Save(const WCHAR*, NImage*, NImageMetadata*)
{
    return kImageFileFormatNotSupported;
}

NImageFileType NImageFile::GetFileType() const
{
    return kFileTypeUnknown;
}

void NImageFile::SetLoadOptions(const NImageFileLoadOptions* options)
{
    if (options)
        loadOptions = *options;
}

void NImageFile::ResetLoadOptions()
{
    loadOptions = NImageFileLoadOptions();
}

void NImageFile::SetSaveOptions(const NImageFileSaveOptions* options)
{
    if (options)
        saveOptions = *options;
}

void NImageFile::ResetSaveOptions()
{
    saveOptions = NImageFileSaveOptions();
}

bool NImageFile::IsMultiPage() const
{
    return false;
}

uint32_t NImageFile::GetPageCount() const
{
    return 0;
}

void NImageFile::SetPage(uint32_t) {}

bool NImageFile::IsAnimation() const
{
    return false;
}

int64_t NImageFile::GetReserved() const
{
    return 0;
}

uint32_t NImageFile::GetColorTableSize() const
{
    return colorTableSize;
}

uint16_t NImageFile::GetFrameDelay(uint32_t frame) const
{
    return EntryOf(frameDelays, frame);
}

uint8_t NImageFile::GetFrameDisposal(uint32_t frame) const
{
    return EntryOf(frameDisposals, frame);
}

uint16_t NImageFile::GetFrameTransparentIndex(uint32_t frame) const
{
    return EntryOf(frameTransparentIndexes, frame);
}

bool NImageFile::IsHighDynamicRange() const
{
    return false;
}

uint64_t NImageFile::GetBytesRead() const
{
    return bytesRead;
}

void NImageFile::SetFileName(const WCHAR* path)
{
    fileName = path;
}

const WCHAR* NImageFile::GetFileName() const
{
    // Callers take the text as it is; a name never set reads as the empty text.
    const WCHAR* name = fileName;
    return name ? name : u"";
}

NImageFileResult NImageFile::BeginMultiPage(const WCHAR*, NImage*)
{
    return kImageFileNotImplemented;
}

NImageFileResult NImageFile::AddPage(NImage*)
{
    return kImageFileNotImplemented;
}

NImageFileResult NImageFile::EndMultiPage()
{
    return kImageFileNotImplemented;
}

NImageFileResult NImageFile::SaveFromSource(const WCHAR* path, NImageFile* source)
{
    if (!source)
        return kImageFileFormatInvalid;
    return Save(path, &source->image, &source->metadata);
}

NImageFileType NImageFileGeneric::GetFileType() const
{
    return fileType;
}

std::string WriterMakeText(const char* library)
{
    // Formatted, not joined with +: GCC 12's bounds check misreads that join of a literal and an
    // array.
    char text[128];
    std::snprintf(text, sizeof text, "%s %s", library ? library : "", kProductWebAddress);
    return text;
}
