#pragma once
// Fixtures shared by the image tests: a GDI+ session per test and a grey palette.
#include "platform/gdiplus/GdiPlus.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <vector>

namespace imagetest
{
// Opens GDI+ before each test and closes it after.
class GdiPlusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GdiplusStartupInput input;
        ASSERT_EQ(GdiplusStartup(&token_, &input, nullptr), Ok);
    }
    void TearDown() override { GdiplusShutdown(token_); }
    ULONG_PTR token_ = 0;
};

// 256 red, green, blue triples; entry i is grey i.
inline std::vector<BYTE> GreyPalette()
{
    std::vector<BYTE> p(768);
    for (int i = 0; i < 256; ++i)
        p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = static_cast<BYTE>(i);
    return p;
}
} // namespace imagetest
