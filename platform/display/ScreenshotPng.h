#pragma once
// Writes a 32-bit BGRA top-down picture as an 8-bit RGB PNG file (the alpha bytes are dropped).
#include <cstdint>
#include <string>

namespace tvq::display
{
// False when the file cannot be made or written; a partly written file is removed.
bool WriteScreenshotPng(const std::string& nativePath, const std::uint32_t* pixels, int width, int height,
                        int strideBytes);
} // namespace tvq::display
