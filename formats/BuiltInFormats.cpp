/*
 * Maps each format identifier to a function that constructs the codec class for it. A constant
 * table holds the pairs with their capability flags, and the functions below all read that one
 * table: one exposes it whole, one searches it by identifier, one builds an object from the entry
 * found, and one passes the constructors on to the image-file factories. The table is never
 * written after initialisation, so lookups need no lock and the pointers and spans handed out stay
 * valid for the life of the program.
 */
#include "formats/BuiltInFormats.h"

#include "formats/MetafileFormats.h"
#include "formats/NImageFileANI.h"
#include "formats/NImageFileBMP.h"
#include "formats/NImageFileDCX.h"
#include "formats/NImageFileGIF.h"
#include "formats/NImageFileHDR.h"
#include "formats/NImageFileICO.h"
#include "formats/NImageFileIFF.h"
#include "formats/NImageFileJPP.h"
#include "formats/NImageFileMAC.h"
#include "formats/NImageFilePCD.h"
#include "formats/NImageFilePCX.h"
#include "formats/NImageFilePDF.h"
#include "formats/NImageFilePFM.h"
#include "formats/NImageFilePIC.h"
#include "formats/NImageFilePIX.h"
#include "formats/NImageFilePPP.h"
#include "formats/NImageFilePSD.h"
#include "formats/NImageFileRAS.h"
#include "formats/NImageFileRLA.h"
#include "formats/NImageFileSGI.h"
#include "formats/NImageFileTGA.h"
#include "formats/NImageFileTVQ.h"
#include "formats/SmallBitmapFormats.h"
#include "formats/SmallRasterFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileAVIF.h"
#include "imagefile/NImageFileHEIC.h"
#include "imagefile/NImageFileJNG.h"
#include "imagefile/NImageFileJP2.h"
#include "imagefile/NImageFileJPS.h"
#include "imagefile/NImageFileJXL.h"
#include "imagefile/NImageFileJXR.h"
#include "imagefile/NImageFileMNG.h"
#include "imagefile/NImageFileMPO.h"
#include "imagefile/NImageFilePNG.h"
#include "imagefile/NImageFileSVG.h"
#include "imagefile/NImageFileTIF.h"
#include "imagefile/NImageFileWEBP.h"

namespace
{
// Gives every codec class the same plain function signature, which is what lets one table column
// hold them all. T must be default-constructible and convertible to NImageFile, otherwise its
// table entry does not compile.
template <typename T> NImageFile* Make()
{
    // The raw pointer is owning: whoever calls through the create column must delete the object or
    // wrap it. A failed allocation throws and does not come back as null.
    return new T();
}

// One entry a line, so that formats join without touching their neighbours.
// clang-format off
const BuiltInFormat kFormats[] = {
    {kFileTypeANI, true, false, &Make<NImageFileANI>},
    {kFileTypeBMP, false, false, &Make<NImageFileBMP>},
    {kFileTypeCLP, false, false, &Make<NImageFileCLP>},
    {kFileTypeCUT, false, false, &Make<NImageFileCUT>},
    {kFileTypeDCX, true, true, &Make<NImageFileDCX>},
    {kFileTypeDWG, false, false, &Make<NImageFileDWG>},
    {kFileTypeEMF, false, false, &Make<NImageFileEMF>},
    {kFileTypeEPS, false, false, &Make<NImageFileEPS>},
    {kFileTypeFLT, false, false, &Make<NImageFileFLT>},
    {kFileTypeGEM, false, false, &Make<NImageFileGEM>},
    {kFileTypeGIF, true, true, &Make<NImageFileGIF>},
    {kFileTypeHDR, false, false, &Make<NImageFileHDR>},
    {kFileTypeHRZ, false, false, &Make<NImageFileHRZ>},
    {kFileTypeICO, true, false, &Make<NImageFileICO>},
    {kFileTypeIFF, false, false, &Make<NImageFileIFF>},
    {kFileTypeJNG, false, false, &Make<NImageFileJNG>},
    {kFileTypeJP2, false, false, &Make<NImageFileJP2>},
    {kFileTypeJPP, false, false, &Make<NImageFileJPP>},
    {kFileTypeMAC, false, false, &Make<NImageFileMAC>},
    {kFileTypeMNG, true, true, &Make<NImageFileMNG>},
    {kFileTypeMSP, false, false, &Make<NImageFileMSP>},
    {kFileTypePCD, false, false, &Make<NImageFilePCD>},
    {kFileTypePCT, false, false, &Make<NImageFilePCT>},
    {kFileTypePCX, false, false, &Make<NImageFilePCX>},
    {kFileTypePIC, false, false, &Make<NImageFilePIC>},
    {kFileTypePIX, false, false, &Make<NImageFilePIX>},
    {kFileTypePNG, true, true, &Make<NImageFilePNG>},
    {kFileTypePPP, false, false, &Make<NImageFilePPP>},
    {kFileTypePSD, false, false, &Make<NImageFilePSD>},
    {kFileTypeRAS, false, false, &Make<NImageFileRAS>},
    {kFileTypeRLA, false, false, &Make<NImageFileRLA>},
    {kFileTypeSGI, false, false, &Make<NImageFileSGI>},
    {kFileTypeTGA, false, false, &Make<NImageFileTGA>},
    {kFileTypeTIF, true, true, &Make<NImageFileTIF>},
    {kFileTypeWBMP, false, false, &Make<NImageFileWBMP>},
    {kFileTypeXBM, false, false, &Make<NImageFileXBM>},
    {kFileTypeZBR, false, false, &Make<NImageFileZBR>},
    {kFileTypePFM, false, false, &Make<NImageFilePFM>},
    {kFileTypePDF, true, true, &Make<NImageFilePDF>},
    {kFileTypeTVQ, false, false, &Make<NImageFileTVQ>},
    {kFileTypeJXR, false, false, &Make<NImageFileJXR>},
    {kFileTypePIC2, false, false, &Make<NImageFilePIC2>},
    {kFileTypePIC3, false, false, &Make<NImageFilePIC3>},
    {kFileTypeIFF2, false, false, &Make<NImageFileIFF2>},
    {kFileTypeWEBP, true, false, &Make<NImageFileWEBP>},
    {kFileTypeMPO, true, false, &Make<NImageFileMPO>},
    {kFileTypeJPS, true, false, &Make<NImageFileJPS>},
    {kFileTypeHEIC, false, false, &Make<NImageFileHEIC>},
    {kFileTypeSVG, false, false, &Make<NImageFileSVG>},
    {kFileTypeAVIF, true, false, &Make<NImageFileAVIF>},
    {kFileTypeJXL, false, false, &Make<NImageFileJXL>},
};
// clang-format on
} // namespace

// The span refers to the table itself, not to a copy, so callers can keep it and compare entry
// addresses with those from FindBuiltInFormat.
std::span<const BuiltInFormat> BuiltInFormats()
{
    return kFormats;
}

// Answers a pointer into the table, which the caller must not delete.
const BuiltInFormat* FindBuiltInFormat(NImageFileType type)
{
    // A linear search that compares identifiers and does not rely on the table's order. Were an
    // identifier listed twice, the first entry would win here, while RegisterBuiltInFormats would
    // hand over both.
    for (const BuiltInFormat& format : kFormats)
        if (format.type == type)
            return &format;
    // An identifier without an entry is an ordinary outcome, so callers have to test for null
    // before they use the flags or create.
    return nullptr;
}

// Works from the table directly and so does not depend on RegisterBuiltInFormats having run.
std::unique_ptr<NImageFile> CreateBuiltInImageFile(NImageFileType type)
{
    const BuiltInFormat* format = FindBuiltInFormat(type);
    // The unique_ptr takes over the raw pointer from Make at once. It deletes through the base
    // class, so NImageFile needs a virtual destructor.
    return std::unique_ptr<NImageFile>(format ? format->create() : nullptr);
}

void RegisterBuiltInFormats()
{
    // The factories receive the same create functions that CreateBuiltInImageFile calls, so both
    // routes build the same class for an identifier.
    for (const BuiltInFormat& format : kFormats)
        RegisterImageFileClass(format.type, format.create);
    // These codecs have a second registration besides their constructor. It is not a column of the
    // table, so adding a format to kFormats alone does not bring it about.
    NImageFileTIF::RegisterShellPropertyReader();
    NImageFileHEIC::RegisterShellPropertyReader();
    NImageFileAVIF::RegisterShellPropertyReader();
    NImageFileJXL::RegisterShellPropertyReader();
    NImageFileJXR::RegisterShellPropertyReader();
}
