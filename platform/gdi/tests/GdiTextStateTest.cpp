/*
 * Checks the text attributes of a memory DC: their defaults, the old values that the setters
 * return, their survival through SaveDC and RestoreDC, and the results for handles and modes that
 * are refused.
 */
#include "platform/gdi/GdiTextState.h"

#include "GdiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
TEST(GdiTextState, DefaultsExchangesAndSaveDc)
{
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
    EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(GetTextAlign(dc), UINT(TA_LEFT | TA_TOP));
    EXPECT_EQ(GetTextCharacterExtra(dc), 0);

    EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0));
    EXPECT_EQ(SetBkColor(dc, RGB(4, 5, 6)), RGB(255, 255, 255));
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    // TA_LEFT and TA_TOP are both 0, so the old alignment reads as 0.
    EXPECT_EQ(SetTextAlign(dc, TA_RIGHT | TA_BASELINE | TA_UPDATECP), UINT(0));
    EXPECT_EQ(SetTextCharacterExtra(dc, 3), 0);

    int level = SaveDC(dc);
    // The new values differ from the saved ones, so a restore that does nothing is caught.
    SetTextColor(dc, RGB(9, 9, 9));
    SetBkMode(dc, OPAQUE);
    SetTextAlign(dc, TA_CENTER);
    SetTextCharacterExtra(dc, -1);
    ASSERT_TRUE(RestoreDC(dc, level));
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
    EXPECT_EQ(GetBkColor(dc), RGB(4, 5, 6));
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    EXPECT_EQ(GetTextAlign(dc), UINT(TA_RIGHT | TA_BASELINE | TA_UPDATECP));
    EXPECT_EQ(GetTextCharacterExtra(dc), 3);
    DeleteDC(dc);
}

TEST(GdiTextState, BadHandlesAndModesGiveTheErrorValues)
{
    HDC stale = CreateCompatibleDC(nullptr);
    DeleteDC(stale);
    for (HDC dc : {HDC(nullptr), stale})
    {
        EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
        EXPECT_EQ(GetTextColor(dc), CLR_INVALID);
        EXPECT_EQ(SetBkColor(dc, 0), CLR_INVALID);
        EXPECT_EQ(SetBkMode(dc, OPAQUE), 0);
        EXPECT_EQ(SetTextAlign(dc, 0), GDI_ERROR);
        // 0 is a valid spacing, so failure needs a value of its own.
        EXPECT_EQ(SetTextCharacterExtra(dc, 0), int(0x80000000u));
    }
    HDC dc = CreateCompatibleDC(nullptr);
    // 3 is neither TRANSPARENT (1) nor OPAQUE (2); the refused call must leave the mode as it was.
    EXPECT_EQ(SetBkMode(dc, 3), 0);
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    DeleteDC(dc);
}
} // namespace
