// Draws the clone brush's mask: a grey disc whose weight falls softly from 255 in the middle to 0 at
// the rim, as a 64 x 64 PNG.
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "clonemask: <out.png>\n");
        return 2;
    }
    RegisterBuiltInFormats();
    constexpr int kSide = 64;
    NImage mask(kSide, kSide, 24, 0);
    if (!mask.valid)
        return 1;
    const double centre = (kSide - 1) / 2.0, radius = kSide / 2.0;
    for (int y = 0; y < kSide; ++y)
    {
        BYTE* row = mask.Row(y);
        for (int x = 0; x < kSide; ++x)
        {
            const double d = std::hypot(x - centre, y - centre) / radius;
            // Full weight inside two thirds of the radius, then a smooth fall to the rim.
            const double t = std::clamp((1.0 - d) / (1.0 / 3.0), 0.0, 1.0);
            const BYTE weight = static_cast<BYTE>(std::lround(255 * t * t * (3 - 2 * t)));
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = weight;
        }
    }
    const std::filesystem::path path(argv[1]);
    std::filesystem::create_directories(path.parent_path());
    const std::u16string wide = path.u16string();
    return SaveImageFile(&mask, wide.c_str(), kFileTypePNG, nullptr) == kImageFileNoError ? 0 : 1;
}
