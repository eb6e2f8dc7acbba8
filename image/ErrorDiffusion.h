#pragma once
// The serpentine Floyd-Steinberg error diffusion that every reduction to a palette shares, and the dither to
// a few given colours with a weighted colour distance.
#include "image/RgbRowReader.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

// Walks the rows in memory order, even rows left to right and odd rows right to left. For each pixel,
// choose(const float value[3], int chosen[3]) gets the red, green and blue corrected by the error carried to
// the pixel (clamped to 0..255), returns the index of the colour it picks and writes that colour's channels;
// store(row, x, index) records the pick. The error is spread 7/16 ahead, 3/16 below behind, 5/16 below and
// 1/16 below ahead; shares beyond the row's ends fall into a spare cell at each end and are never read.
// False when memory runs out before the first row.
template <class Choose, class Store>
bool DiffuseSerpentine(const RgbRowReader& reader, int width, int height, Choose&& choose, Store&& store)
{
    const size_t cells = 3 * (static_cast<size_t>(width) + 2);
    std::unique_ptr<float[]> errors(new (std::nothrow) float[2 * cells]());
    std::unique_ptr<BYTE[]> rgb(new (std::nothrow) BYTE[3 * static_cast<size_t>(width)]);
    if (!errors || !rgb)
        return false;
    float* current = errors.get();
    float* below = errors.get() + cells;
    constexpr float kSixteenth = 1.0f / 16.0f;
    for (int row = 0; row < height; ++row)
    {
        reader.Read(row, rgb.get());
        const int step = (row % 2 == 0) ? 1 : -1;
        int x = (step > 0) ? 0 : width - 1;
        // The cells of the row below are written first by their 1/16 share, except the one under the first
        // pixel, which receives nothing before its 5/16.
        std::fill_n(below + 3 * (x + 1), 3, 0.0f);
        for (int i = 0; i < width; ++i, x += step)
        {
            float* here = current + 3 * (x + 1);
            float* ahead = here + 3 * step;
            float* under = below + 3 * (x + 1);
            const BYTE* source = rgb.get() + 3 * static_cast<size_t>(x);
            float value[3];
            for (int c = 0; c < 3; ++c)
                value[c] = std::clamp(static_cast<float>(source[c]) + here[c], 0.0f, 255.0f);
            int chosen[3];
            store(row, x, choose(value, chosen));
            for (int c = 0; c < 3; ++c)
            {
                const float error = (value[c] - static_cast<float>(chosen[c])) * kSixteenth;
                ahead[c] += error * 7.0f;
                under[c - 3 * step] += error * 3.0f;
                under[c] += error * 5.0f;
                under[c + 3 * step] = error;
            }
        }
        std::swap(current, below);
    }
    return true;
}

// The index of the colour (red-green-blue triples) nearest to red, green, blue by the weighted squared
// distance of the three tables (each indexed by the absolute channel difference); the lowest index wins ties.
inline int NearestWeightedColor(int red, int green, int blue, const BYTE* colors, int count,
                                const int* redWeights, const int* greenWeights, const int* blueWeights)
{
    int best = 0;
    int bestDistance = 0x7FFFFFFF;
    for (int i = 0; i < count; ++i)
    {
        const BYTE* c = colors + 3 * i;
        // Green weighs most, so it rules out a candidate soonest.
        int distance = greenWeights[std::abs(green - c[1])];
        if (distance >= bestDistance)
            continue;
        distance += redWeights[std::abs(red - c[0])];
        if (distance >= bestDistance)
            continue;
        distance += blueWeights[std::abs(blue - c[2])];
        if (distance >= bestDistance)
            continue;
        best = i;
        bestDistance = distance;
        if (distance == 0)
            break;
    }
    return best;
}

// Dithers the rows to count colours (red-green-blue triples) with the weighted distance; returns a new,
// zero-padded index buffer of outBits (1 or 4) per pixel and DIB row stride, freed with delete[], or null.
BYTE* DitherRowsToColors(const RgbRowReader& reader, int width, int height, const BYTE* colors, int count,
                         int outBits, const int* redWeights, const int* greenWeights, const int* blueWeights);
