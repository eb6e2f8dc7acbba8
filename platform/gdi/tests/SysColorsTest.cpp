/*
 * Checks the system colours and their brushes against each other: an index in the table must give
 * a solid brush of the colour GetSysColor returns, while the gap at 25 and indexes out of range
 * give 0 and no brush. Brushes are shared handles, the same on repeated calls and from several
 * threads.
 */
#include "platform/gdi/SysColors.h"

#include "GdiTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
constexpr int kLast = COLOR_MENUBAR;

TEST(SysColors, EveryBrushIsASolidStockBrushOfItsColour)
{
    for (int i = 0; i <= kLast; ++i)
    {
        SCOPED_TRACE(i);
        HBRUSH brush = GetSysColorBrush(i);
        if (i == 25)
        {
            EXPECT_EQ(brush, nullptr);
            EXPECT_EQ(GetSysColor(i), 0u);
            continue;
        }
        ASSERT_NE(brush, nullptr);
        EXPECT_EQ(GetSysColorBrush(i), brush);
        LOGBRUSH lb = {};
        ASSERT_EQ(GetObjectW(brush, sizeof(lb), &lb), int(sizeof(lb)));
        EXPECT_EQ(lb.lbStyle, UINT(BS_SOLID));
        EXPECT_EQ(lb.lbColor, GetSysColor(i));
        // DeleteObject must report success and yet leave the brush in place, so callers that
        // delete a system brush do no harm to its other users.
        EXPECT_TRUE(DeleteObject(brush));
        EXPECT_EQ(GetObjectW(brush, sizeof(lb), &lb), int(sizeof(lb)))
            << "a stock brush outlives DeleteObject";
    }
}

TEST(SysColors, IndexesOutsideTheTableNameNothing)
{
    for (int i : {-1, 25, kLast + 1, 1000})
    {
        // Zero is also the colour of black, as COLOR_WINDOWTEXT shows, so only the null brush
        // tells an unknown index from a black entry.
        EXPECT_EQ(GetSysColor(i), 0u);
        EXPECT_EQ(GetSysColorBrush(i), nullptr);
    }
}

TEST(SysColors, LightLookAndAliases)
{
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(240, 240, 240));
    EXPECT_EQ(COLOR_3DFACE, COLOR_BTNFACE);
    EXPECT_EQ(COLOR_3DHILIGHT, COLOR_BTNHIGHLIGHT);
    // Edges get darker from highlight to dark shadow, as 3-D borders draw them.
    EXPECT_GT(GetRValue(GetSysColor(COLOR_3DHIGHLIGHT)), GetRValue(GetSysColor(COLOR_3DLIGHT)));
    EXPECT_GT(GetRValue(GetSysColor(COLOR_3DLIGHT)), GetRValue(GetSysColor(COLOR_BTNSHADOW)));
    EXPECT_GT(GetRValue(GetSysColor(COLOR_BTNSHADOW)), GetRValue(GetSysColor(COLOR_3DDKSHADOW)));
}

TEST(SysColors, BrushPaintsItsColourAndIsSharedAcrossThreads)
{
    std::vector<HBRUSH> seen(4);
    std::vector<std::thread> threads;
    // Each thread writes its own element of a vector sized beforehand, so no lock is needed; the
    // joins make the handles visible before they are compared.
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&seen, t] { seen[t] = GetSysColorBrush(COLOR_HIGHLIGHT); });
    for (auto& thread : threads)
        thread.join();
    for (HBRUSH b : seen)
        EXPECT_EQ(b, seen[0]);

    TestDib dib(4, 4, 24);
    RECT all = {0, 0, 4, 4};
    ASSERT_TRUE(FillRect(dib.dc, &all, GetSysColorBrush(COLOR_HIGHLIGHT)));
    EXPECT_EQ(GetPixel(dib.dc, 2, 2), GetSysColor(COLOR_HIGHLIGHT));
}
} // namespace
