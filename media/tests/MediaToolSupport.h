#pragma once
// What the writer, extraction and capture tests share: the reference tools' answers, files as
// bytes, and pictures of our own.
#include "platform/kernel/WinTypes.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mediatest
{
// The standard output of a shell command.
inline std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
            out.append(chunk, n);
        ::pclose(pipe);
    }
    return out;
}

inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }

inline std::vector<BYTE> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 24-bit picture, rows from the bottom, of blocks in colours that depend on the seed.
inline std::vector<BYTE> Picture(int width, int height, int seed)
{
    std::vector<BYTE> pixels(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            BYTE* p = &pixels[(size_t(y) * width + x) * 3];
            const int block = (x / 16 + y / 16 + seed) % 4;
            p[0] = BYTE(block * 60 + seed * 40);
            p[1] = BYTE(x * 255 / width);
            p[2] = BYTE(y * 255 / height);
        }
    return pixels;
}

// The mean difference per byte between a picture of ours (rows from the bottom) and a frame that
// ffmpeg gives as bgr24 rows from the top.
inline double MeanDifference(const std::vector<BYTE>& ours, const BYTE* frame, int width, int height)
{
    const size_t row = size_t(width) * 3;
    double total = 0;
    for (int y = 0; y < height; ++y)
    {
        const BYTE* a = &ours[size_t(height - 1 - y) * row];
        const BYTE* b = frame + size_t(y) * row;
        for (size_t i = 0; i < row; ++i)
            total += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    }
    return total / double(row * height);
}
} // namespace mediatest
