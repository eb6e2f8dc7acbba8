// The program's windows look the same on an X server as on the headless display: one scene of
// text, lines and a layered pop-up, shown by each and saved from the screen, pixel for pixel
// inside the client areas.
#include "platform/display/PngMemory.h"
#include "platform/kernel/WinTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>
// X headers last: they define None, Bool and Status as macros.
#include "platform/display/tests/x11/X11TestPeer.h"

namespace
{
struct Shown
{
    std::vector<RECT> clients;
    std::optional<tvq::display::BgraPicture> screen;
};

Shown ShowScene(x11test::TestServer& server, const char* display, const std::string& png)
{
    std::string out;
    Shown shown;
    const int code = server.Run({"/usr/bin/env", std::string("TVQ_DISPLAY=") + display, "TVQ_SCREEN=1024x768",
                                 TVQ_SCENE_PROGRAM, png},
                                {}, &out);
    EXPECT_EQ(code, 0) << display;
    std::istringstream lines(out);
    RECT r;
    while (lines >> r.left >> r.top >> r.right >> r.bottom)
        shown.clients.push_back(r);
    std::ifstream file(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    shown.screen = tvq::display::DecodePng(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    unlink(png.c_str());
    return shown;
}

TEST(X11Screenshot, TheSceneLooksAsOnTheHeadlessDisplay)
{
    x11test::TestServer* server = x11test::ServerOrSkip(1024, 768);
    if (!server)
        return;
    const std::string dir = ::testing::TempDir();
    const Shown headless = ShowScene(*server, "headless", dir + "/scene-headless.png");
    const Shown x11 = ShowScene(*server, "x11", dir + "/scene-x11.png");
    ASSERT_TRUE(headless.screen && x11.screen);
    ASSERT_EQ(headless.screen->width, x11.screen->width);
    ASSERT_EQ(headless.screen->height, x11.screen->height);
    ASSERT_EQ(headless.clients.size(), 2u);
    ASSERT_EQ(x11.clients.size(), 2u);
    int compared = 0, different = 0, red = 0;
    for (size_t i = 0; i < 2; ++i)
    {
        const RECT& r = headless.clients[i];
        ASSERT_EQ(std::memcmp(&r, &x11.clients[i], sizeof r), 0) << "client " << i;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
            {
                const size_t at = static_cast<size_t>(y) * headless.screen->width + x;
                const std::uint32_t a = headless.screen->pixels[at] & 0xFFFFFF, b = x11.screen->pixels[at] & 0xFFFFFF;
                ++compared;
                different += a != b;
                red += a == 0xC81E1E;
            }
    }
    EXPECT_EQ(different, 0) << "of " << compared << " pixels";
    EXPECT_GT(red, 100); // the lines are there, so the scene was drawn at all
}
} // namespace
