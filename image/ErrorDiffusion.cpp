/*
 * Reduces RGB rows to a packed 1- or 4-bit index buffer for a small set of colours.
 * DiffuseSerpentine drives the work: it hands each corrected pixel to the chooser, spreads the
 * error left by the colour chosen, and passes the index to a packing callback. The buffer stays
 * owned here until the diffusion succeeds, so a failure frees it and returns null.
 */
#include "image/ErrorDiffusion.h"

BYTE* DitherRowsToColors(const RgbRowReader& reader, int width, int height, const BYTE* colors, int count,
                         int outBits, const int* redWeights, const int* greenWeights, const int* blueWeights)
{
    if (width <= 0 || height <= 0 || !colors || count <= 0 || (outBits != 1 && outBits != 4))
        return nullptr;
    const size_t stride = DibStride(width, outBits);
    // The buffer must start zeroed, because the packing callbacks only OR bits in.
    std::unique_ptr<BYTE[]> indexes(new (std::nothrow) BYTE[stride * static_cast<size_t>(height)]());
    if (!indexes)
        return nullptr;
    BYTE* out = indexes.get();
    auto choose = [&](const float value[3], int chosen[3])
    {
        const int index = NearestWeightedColor(static_cast<int>(value[0]), static_cast<int>(value[1]),
                                               static_cast<int>(value[2]), colors, count, redWeights,
                                               greenWeights, blueWeights);
        for (int c = 0; c < 3; ++c)
            chosen[c] = colors[3 * index + c];
        return index;
    };
    bool done;
    if (outBits == 1)
        done = DiffuseSerpentine(reader, width, height, choose,
                                 [&](int row, int x, int index)
                                 {
                                     // The leftmost pixel takes the highest bit: x = 10 sets 0x20
                                     // in byte 1.
                                     if (index)
                                         out[row * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
                                 });
    else
        done = DiffuseSerpentine(reader, width, height, choose,
                                 [&](int row, int x, int index) {
                                     // Even columns take the high nibble: x = 5 goes to the low
                                     // half of byte 2.
                                     out[row * stride + x / 2] |=
                                         static_cast<BYTE>((x % 2 == 0) ? (index << 4) : (index & 0x0F));
                                 });
    return done ? indexes.release() : nullptr;
}
