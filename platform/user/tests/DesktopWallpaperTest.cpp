// SPI_SETDESKWALLPAPER on the headless display: a bitmap file is taken, anything else refused with
// its error.
#include "platform/kernel/WinError.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "platform/user/SystemInfo.h"
#include "platform/user/UserValues.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

namespace
{
// A 2 x 1 24-bit BMP file, rows padded to 4 bytes.
void WriteBitmap(const std::string& path)
{
    const uint8_t file[] = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, // file header
                            40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0,
                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // info header
                            0, 0, 255, 255, 0, 0, 0, 0};                     // red, blue, padding
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file), sizeof file);
}

TEST(DesktopWallpaper, ABitmapFileIsTakenAndAnythingElseRefused)
{
    tvqtest::TestFolder folder;
    WriteBitmap(folder.Native("wall.bmp"));
    std::ofstream(folder.Native("text.bmp")) << "not a bitmap";
    std::u16string bitmap = folder.Wide("wall.bmp"), text = folder.Wide("text.bmp"),
                   missing = folder.Wide("missing.bmp"), empty;
    EXPECT_TRUE(SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, bitmap.data(), SPIF_UPDATEINIFILE));
    struct
    {
        std::u16string* path;
        DWORD error;
    } refused[] = {{&text, ERROR_INVALID_DATA}, {&missing, ERROR_FILE_NOT_FOUND}, {&empty, ERROR_INVALID_PARAMETER},
                   {nullptr, ERROR_INVALID_PARAMETER}};
    for (const auto& r : refused)
    {
        SetLastError(0);
        EXPECT_FALSE(SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, r.path ? r.path->data() : nullptr, 0));
        EXPECT_EQ(GetLastError(), r.error);
    }
}
} // namespace
