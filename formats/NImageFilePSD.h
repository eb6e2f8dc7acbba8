#pragma once
// Photoshop documents (.psd, .pdd) and their large form (.psb): the merged composite that follows
// the layer section is read, raw or PackBits coded, at 1, 8 or 16 bits a sample, in the bitmap,
// grey, indexed, RGB, CMYK, multichannel, duotone and Lab modes; layers are skipped. The writer
// stores an 8-bit RGB document, with one layer for the picture and one for every visible drawing
// object when the save options carry a document.
#include "imagefile/NImageFile.h"

#include <cstdint>
#include <vector>

class ByteReader;
class ByteWriter;

class NImageFilePSD : public NImageFile
{
public:
    // The flags change nothing. Result 0, 103, 200 (not "8BPS"), 206 (a version other than 1 and
    // 2, more than 16 channels, a mode, depth, channel layout or compression that is not read, a
    // picture beyond the decoding limit, or data that ends or breaks before the picture does) or
    // 403.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    // The metadata is not written. Result 0, 104 (the file cannot be created or written; the file
    // it replaces stays as it was), 206 (a side above 30000, or layers beyond the 32-bit section
    // lengths; nothing is written), 300 (a row could not be had) or 400.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    NImageFileType GetFileType() const override;

    // The layer-and-mask section of the layer lists at the writer's position, records from the
    // last layer to the first. False when a layer row could not be had.
    bool WriteLayerSection(ByteWriter& out);

    // Left, top, right, bottom in document pixels.
    struct LayerRect
    {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
    };

private:
    // Filled and emptied by every save: the pictures are the caller's (the saved image, the
    // objects' planes) and only read.
    std::vector<const NImage*> m_layerImages;
    std::vector<LayerRect> m_layerRects;
};
