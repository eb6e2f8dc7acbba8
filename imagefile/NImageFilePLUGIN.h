#pragma once
// The format class of identifier 48: a bridge to the plug-in library named by the load or save
// option plugInPath. Every Load and Save loads that library, binds the exports it needs, calls
// them and unloads it again, on a record of its own, so that objects on several threads never
// share a library load.
#include "imagefile/NImageFile.h"

class NImageFilePLUGIN : public NImageFile
{
public:
    // Result kImageFilePlugInMissing (no plug-in file), kImageFilePlugInInitialize (the library does not load
    // or answers another interface version), kImageFileNoError without decoding when the plug-in cannot
    // decode, otherwise the decode's result.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    // The common body: Save with the other object's image and metadata; kImageFileFormatInvalid without one.
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    // Result kImageFileImageNotValid, kImageFilePlugInMissing, kImageFilePlugInInitialize, kImageFileNoError
    // without writing when the plug-in cannot encode, otherwise the encode's result. The metadata is not
    // handed to the plug-in.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileType GetFileType() const override;
    bool IsHighDynamicRange() const override;

    uint8_t highDynamicRange = 0;
};

// The constructor entered for identifier 48 with the factories.
NImageFile* CreateNImageFilePLUGIN();
