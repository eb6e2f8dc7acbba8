#include "formats/BuiltInFormats.h"

#include "formats/NImageFileBMP.h"
#include "formats/NImageFileGIF.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileJPS.h"
#include "imagefile/NImageFileMPO.h"
#include "imagefile/NImageFilePNG.h"
#include "imagefile/NImageFileTIF.h"
#include "imagefile/NImageFileWEBP.h"

namespace
{
template <typename T> NImageFile* Make()
{
    return new T();
}

const BuiltInFormat kFormats[] = {
    {2, true, false, false, &Make<NImageFileBMP>},
    {12, true, true, true, &Make<NImageFileGIF>},
    {31, true, true, true, &Make<NImageFilePNG>},
    {41, true, true, true, &Make<NImageFileTIF>},
    {55, true, true, false, &Make<NImageFileWEBP>},
    {56, false, true, false, &Make<NImageFileMPO>},
    {57, false, true, false, &Make<NImageFileJPS>},
};
} // namespace

std::span<const BuiltInFormat> BuiltInFormats()
{
    return kFormats;
}

const BuiltInFormat* FindBuiltInFormat(NImageFileType type)
{
    for (const BuiltInFormat& format : kFormats)
        if (format.type == type)
            return &format;
    return nullptr;
}

std::unique_ptr<NImageFile> CreateBuiltInImageFile(NImageFileType type)
{
    const BuiltInFormat* format = FindBuiltInFormat(type);
    return std::unique_ptr<NImageFile>(format ? format->create() : nullptr);
}

void RegisterBuiltInFormats()
{
    for (const BuiltInFormat& format : kFormats)
        RegisterImageFileClass(format.type, format.create);
    NImageFileTIF::RegisterShellPropertyReader();
}
