// The screen saved as PNG, read back by Pillow pixel for pixel; at exit under TVQ_SCREENSHOT.
#include "platform/display/tests/DisplayTestSupport.h"
#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

using namespace tvq::display;
using namespace tvq::display::testing;

namespace
{
// The PNG's pixels as RGB bytes, converted by Pillow; empty when it is not an RGB PNG.
std::string PixelsOfPng(const std::string& png, const std::string& raw, int width, int height)
{
    const std::string command = "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                "assert im.format == 'PNG' and im.mode == 'RGB' and im.size == (" +
                                std::to_string(width) + ", " + std::to_string(height) +
                                "); open(sys.argv[2], 'wb').write(im.tobytes())\" '" + png + "' '" + raw + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream in(raw, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string RgbOf(const std::vector<std::uint32_t>& screen)
{
    std::string rgb;
    for (std::uint32_t p : screen)
    {
        rgb.push_back(static_cast<char>(p >> 16));
        rgb.push_back(static_cast<char>(p >> 8));
        rgb.push_back(static_cast<char>(p));
    }
    return rgb;
}

TEST(Screenshot, SavedPngHoldsTheScreenPixelForPixel)
{
    tvqtest::TestFolder folder;
    HeadlessDisplay display{ScreenSize{kScreenWidth, kScreenHeight}};
    SurfaceId id = display.CreateSurface(Desc({-20, 30, 90, 160}));
    std::vector<std::uint32_t> picture(110 * 130);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint32_t>(i * 2654435761u) | 0xFF000000u;
    const RECT all{0, 0, 110, 130};
    display.Present(id, picture.data(), 110, 130, 110 * 4, &all, 1);

    std::vector<std::uint32_t> screen(kScreenWidth * kScreenHeight);
    ASSERT_TRUE(display.ReadScreen({0, 0, kScreenWidth, kScreenHeight}, screen.data(), kScreenWidth * 4));
    ASSERT_TRUE(display.SaveScreenshot(folder.Wide("screen.png")));
    EXPECT_EQ(PixelsOfPng(folder.Native("screen.png"), folder.Native("screen.rgb"), kScreenWidth, kScreenHeight),
              RgbOf(screen));
}

TEST(Screenshot, UnwritablePathFailsAndLeavesNothing)
{
    tvqtest::TestFolder folder;
    HeadlessDisplay display{ScreenSize{kScreenWidth, kScreenHeight}};
    EXPECT_FALSE(display.SaveScreenshot(folder.Wide("missing/screen.png")));
    EXPECT_FALSE(display.SaveScreenshot(u""));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "missing"));
}

TEST(Screenshot, ProcessExitSavesTheScreenNamedByTheEnvironment)
{
    tvqtest::TestFolder folder;
    const std::string png = folder.Native("exit.png");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::setenv("TVQ_SCREENSHOT", png.c_str(), 1);
        Display& display = CurrentDisplay();
        SurfaceId id = display.CreateSurface(Desc({0, 0, 10, 10}));
        Fill(display, id, 10, 10, Bgra(1, 2, 3));
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string rgb = PixelsOfPng(png, folder.Native("exit.rgb"), 1920, 1080);
    ASSERT_EQ(rgb.size(), 1920u * 1080u * 3u);
    EXPECT_EQ(rgb.substr(0, 3), std::string("\x01\x02\x03", 3));
    const size_t desktop = (1079u * 1920u + 1919u) * 3u;
    EXPECT_EQ(static_cast<BYTE>(rgb[desktop]), GetRValue(kDesktopColor));
    EXPECT_EQ(static_cast<BYTE>(rgb[desktop + 2]), GetBValue(kDesktopColor));
}
} // namespace
