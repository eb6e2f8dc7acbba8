// The logical-to-device transform of a device context.
#include "image/DeviceWorldTransform.h"

#include "platform/gdi/GdiDc.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(DeviceWorldTransform, IsTheWorldTransformUnderTheTextMapping)
{
    HDC dc = CreateCompatibleDC(nullptr);
    NAffineTransform t;
    t.eM11 = 5;
    ASSERT_EQ(GetDeviceWorldTransform(&t, dc), 1);
    EXPECT_EQ(t.eM11, 1.0f);
    EXPECT_EQ(t.eM12, 0.0f);
    EXPECT_EQ(t.eDx, 0.0f);

    SetGraphicsMode(dc, GM_ADVANCED);
    NAffineTransform turn;
    turn.RotateAt(90, 10, 20);
    XFORM world;
    std::memcpy(&world, &turn, sizeof world); // the same layout
    ASSERT_TRUE(SetWorldTransform(dc, &world));
    ASSERT_EQ(GetDeviceWorldTransform(&t, dc), 1);
    EXPECT_EQ(t.eM11, turn.eM11);
    EXPECT_EQ(t.eM12, turn.eM12);
    EXPECT_EQ(t.eM21, turn.eM21);
    EXPECT_EQ(t.eM22, turn.eM22);
    EXPECT_EQ(t.eDx, turn.eDx);
    EXPECT_EQ(t.eDy, turn.eDy);
    DeleteDC(dc);

    EXPECT_EQ(GetDeviceWorldTransform(&t, dc), 0); // the DC is gone
    EXPECT_EQ(GetDeviceWorldTransform(nullptr, nullptr), 0);
}
