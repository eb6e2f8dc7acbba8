// Global memory blocks: fixed and movable, locks counted, sizes kept, bad handles refused.
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/WinError.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
TEST(GlobalMemory, BlocksAreZeroedAndKeepTheirSize)
{
    // GHND and GPTR ask for zeroed memory, the other two do not, yet zeros are expected from all
    // four.
    for (UINT flags : {GMEM_FIXED, GMEM_MOVEABLE, GHND, GPTR})
    {
        SCOPED_TRACE(flags);
        HGLOBAL block = GlobalAlloc(flags, 100);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(GlobalSize(block), 100u);
        auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
        ASSERT_NE(bytes, nullptr);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(bytes[i], 0);
        std::memset(bytes, 0xAB, 100);
        // Locking a movable block again must not move it. It is then freed while still locked, and
        // that has to succeed.
        if (flags & GMEM_MOVEABLE)
            EXPECT_EQ(GlobalLock(block), bytes);
        else
            EXPECT_EQ(static_cast<void*>(bytes), block); // a fixed block's handle is its address
        EXPECT_EQ(GlobalFree(block), nullptr);
    }
}

TEST(GlobalMemory, MovableLocksAreCounted)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(GlobalLock(block), nullptr);
    ASSERT_NE(GlobalLock(block), nullptr);
    EXPECT_TRUE(GlobalUnlock(block));
    // Two locks are held at first: one unlock leaves 1 and answers true, the next reaches 0 and
    // answers false with NO_ERROR, a third finds none and answers false with ERROR_NOT_LOCKED.
    // Only the last error separates the two false results, so a stale one is planted here.
    SetLastError(ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    GlobalFree(block);
}

TEST(GlobalMemory, FreedAndForgedHandlesAreRefused)
{
    HGLOBAL movable = GlobalAlloc(GHND, 16);
    HGLOBAL fixed = GlobalAlloc(GPTR, 16);
    ASSERT_EQ(GlobalFree(movable), nullptr);
    ASSERT_EQ(GlobalFree(fixed), nullptr);
    int local = 0;
    for (HGLOBAL bad : {movable, fixed, static_cast<HGLOBAL>(&local), static_cast<HGLOBAL>(nullptr)})
    {
        EXPECT_EQ(GlobalLock(bad), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(GlobalSize(bad), 0u);
        // GlobalFree answers null on success and the handle itself on failure. For the null handle
        // both look alike, so the last error decides.
        EXPECT_EQ(GlobalFree(bad), bad);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
}

TEST(GlobalMemory, EmptyAndImpossibleBlocks)
{
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GlobalSize(empty), 0u);
    EXPECT_EQ(GlobalLock(empty), nullptr);
    GlobalFree(empty);
    HGLOBAL fixedEmpty = GlobalAlloc(GMEM_FIXED, 0);
    ASSERT_NE(fixedEmpty, nullptr);
    EXPECT_EQ(GlobalSize(fixedEmpty), 0u);
    GlobalFree(fixedEmpty);
    // Half of the address range: the complement is taken before the division.
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, ~SIZE_T{0} / 2), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}
} // namespace
