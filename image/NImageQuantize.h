#pragma once
// The octree colour quantiser: it takes the pixels of a picture and chooses up to the asked number of
// colours.
#include "platform/gdi/GdiTypes.h"

#include <cstdint>

struct OctreeNode
{
    int32_t isLeaf;
    int32_t pixelCount;
    // 64 bits: a leaf of a large picture holds more than 2^32 / 255 pixels.
    uint64_t redSum;
    uint64_t greenSum;
    uint64_t blueSum;
    OctreeNode* children[8]; // index red bit x 4 + green bit x 2 + blue bit
    OctreeNode* next;        // in the reducible list of the node's level
};

class NImageQuantize
{
public:
    // colorBits is the depth of the leaves, at most 8; the tree is reduced whenever it has more leaves than
    // maxColors, but never below 16 leaves.
    NImageQuantize(UINT maxColors, int colorBits);
    virtual ~NImageQuantize();
    NImageQuantize(const NImageQuantize&) = delete;
    NImageQuantize& operator=(const NImageQuantize&) = delete;

    // rows: bottom-up DIB rows of 4 or 8 bits (palette: 256 red-green-blue triples), 16 (5-5-5), 24 or 32
    // bits. 1 when the pixels were added; 0 for null rows, another depth, or when memory ran out.
    int AddPixels(const BYTE* rows, int width, int height, int bits, const BYTE* palette);
    // Writes one colour per leaf (at most maxColors); the reserved bytes are left as they were.
    void GetPalette(RGBQUAD* colors) const;

private:
    bool InsertColor(BYTE red, BYTE green, BYTE blue);
    bool MergeDeepestNode();
    static void FreeTree(OctreeNode* node);

    OctreeNode* root;
    UINT leafCount;
    OctreeNode* reducible[9];
    UINT leafLimit;
    UINT maxColors;
    int colorBits;
};
