#pragma once
// PNG pictures in memory, as the clipboard and drag and drop carry them between programs.
#include <cstdint>
#include <optional>
#include <vector>

namespace tvq::display
{
struct BgraPicture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // top-down, alpha in the top byte
};

// An 8-bit RGB PNG of a BGRA top-down picture (its alpha bytes dropped); empty when it fails.
std::vector<std::uint8_t> EncodePng(const std::uint32_t* pixels, int width, int height, int strideBytes);

// Any PNG as BGRA with straight alpha; nullopt for a broken file or one over kMaxPngPixels.
constexpr long long kMaxPngPixels = 64LL << 20;
std::optional<BgraPicture> DecodePng(const std::uint8_t* bytes, size_t size);
} // namespace tvq::display
