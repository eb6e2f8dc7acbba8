#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace
{
struct Probe : KernelObject
{
    explicit Probe(bool* destroyed) : destroyed(destroyed) {}
    ~Probe() override { *destroyed = true; }
    bool* destroyed;
};
} // namespace

TEST(KernelHandles, CloseReleasesTheObjectAndInvalidatesTheHandle)
{
    bool destroyed = false;
    HANDLE h = RegisterKernelObject(std::make_shared<Probe>(&destroyed));
    ASSERT_NE(h, nullptr);
    EXPECT_NE(LookupKernelObjectAs<Probe>(h), nullptr);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_TRUE(destroyed);
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(LookupKernelObject(h), nullptr);
}

TEST(KernelHandles, DuplicateKeepsTheObjectUntilBothAreClosed)
{
    bool destroyed = false;
    HANDLE h = RegisterKernelObject(std::make_shared<Probe>(&destroyed));
    HANDLE d = DuplicateKernelHandle(h);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d, h);
    CloseHandle(h);
    EXPECT_FALSE(destroyed);
    CloseHandle(d);
    EXPECT_TRUE(destroyed);
}

TEST(KernelHandles, ForgedHandlesAreRefused)
{
    EXPECT_EQ(LookupKernelObject(INVALID_HANDLE_VALUE), nullptr);
    EXPECT_EQ(LookupKernelObject(nullptr), nullptr);
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x12345))));
}

TEST(LastError, IsPerThreadAndMapsErrno)
{
    SetLastError(ERROR_ACCESS_DENIED);
    DWORD seenOnOtherThread = 1;
    std::thread([&] { seenOnOtherThread = GetLastError(); }).join();
    EXPECT_EQ(seenOnOtherThread, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Win32ErrorFromErrno(ENOENT), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Win32ErrorFromErrno(EACCES), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}
