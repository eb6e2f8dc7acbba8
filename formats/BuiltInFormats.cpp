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
    {kFileTypeBMP, false, false, &Make<NImageFileBMP>},  {kFileTypeGIF, true, true, &Make<NImageFileGIF>},
    {kFileTypePNG, true, true, &Make<NImageFilePNG>},    {kFileTypeTIF, true, true, &Make<NImageFileTIF>},
    {kFileTypeWEBP, true, false, &Make<NImageFileWEBP>}, {kFileTypeMPO, true, false, &Make<NImageFileMPO>},
    {kFileTypeJPS, true, false, &Make<NImageFileJPS>},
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
