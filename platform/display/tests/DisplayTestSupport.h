#pragma once
// Surfaces of one colour on a small headless screen, and the screen read back.
#include "platform/display/HeadlessDisplay.h"

#include <cstdint>
#include <vector>

namespace tvq::display::testing
{
constexpr int kScreenWidth = 200;
constexpr int kScreenHeight = 150;

constexpr std::uint32_t Bgra(BYTE r, BYTE g, BYTE b, BYTE a = 0)
{
    return static_cast<std::uint32_t>(b) | (static_cast<std::uint32_t>(g) << 8) | (static_cast<std::uint32_t>(r) << 16) |
           (static_cast<std::uint32_t>(a) << 24);
}

// What ReadScreen gives for the desktop.
constexpr std::uint32_t kDesktop = Bgra(GetRValue(kDesktopColor), GetGValue(kDesktopColor), GetBValue(kDesktopColor));

inline SurfaceDesc Desc(RECT rect, bool visible = true)
{
    SurfaceDesc desc;
    desc.rect = rect;
    desc.visible = visible;
    return desc;
}

// Presents the whole surface in one colour.
inline void Fill(Display& display, SurfaceId id, int width, int height, std::uint32_t color)
{
    std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * height, color);
    RECT all{0, 0, width, height};
    display.Present(id, pixels.data(), width, height, width * 4, &all, 1);
}

inline std::uint32_t PixelAt(Display& display, int x, int y)
{
    std::uint32_t pixel = 0xDEADBEEF;
    RECT one{x, y, x + 1, y + 1};
    display.ReadScreen(one, &pixel, 4);
    return pixel;
}
} // namespace tvq::display::testing
