// Named mutexes across processes: lock files in the per-user runtime folder.
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/MutexLockFiles.h"
#include "platform/kernel/RuntimeFolder.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/WinError.h"
#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace tvq::file;

namespace
{
mode_t ModeOf(const std::string& path)
{
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

class MutexLockFiles : public ::testing::Test
{
protected:
    tvqtest::TestFolder folder;
    tvqtest::ScopedEnv runtime{"XDG_RUNTIME_DIR", folder.Native()};
    const std::string runFolder = folder.Native("Orvanta");
};

// A child process that creates the named mutex, reports the last error and then waits until it
// is killed or told to go.
class MutexHolder
{
public:
    explicit MutexHolder(const char16_t* name)
    {
        int up[2], down[2];
        EXPECT_EQ(::pipe(up), 0);
        EXPECT_EQ(::pipe(down), 0);
        pid_ = ::fork();
        if (pid_ == 0)
        {
            ::close(up[0]);
            ::close(down[1]);
            HANDLE mutex = CreateMutexW(nullptr, TRUE, name);
            const char verdict = mutex && GetLastError() == ERROR_SUCCESS ? 'y' : 'n';
            if (::write(up[1], &verdict, 1) != 1)
                ::_exit(2);
            char ignored;
            while (::read(down[0], &ignored, 1) < 0 && errno == EINTR)
            {
            }
            ::_exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        toChild_ = down[1];
        char verdict = 0;
        EXPECT_EQ(::read(up[0], &verdict, 1), 1);
        ::close(up[0]);
        created = verdict == 'y';
    }
    ~MutexHolder()
    {
        ::close(toChild_);
        int status;
        ::waitpid(pid_, &status, 0);
    }
    void Crash()
    {
        ::kill(pid_, SIGKILL);
        int status;
        ::waitpid(pid_, &status, 0);
    }

    bool created = false;

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
};

TEST_F(MutexLockFiles, AnotherProcessSeesTheNameUntilItEnds)
{
    const char16_t* name = u"Local\\TVQ27Mutex test";
    MutexHolder holder(name);
    ASSERT_TRUE(holder.created);
    HANDLE seen = CreateMutexW(nullptr, FALSE, name);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_NE(seen, nullptr);
    // The name is only known, not owned, here: this process may take the mutex itself.
    EXPECT_EQ(WaitForSingleObject(seen, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(seen));
    CloseHandle(seen);

    holder.Crash();
    HANDLE fresh = CreateMutexW(nullptr, FALSE, name);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(fresh);
}

TEST_F(MutexLockFiles, TheLastHolderRemovesTheLockFile)
{
    HANDLE mine = CreateMutexW(nullptr, TRUE, u"TVQ-held-here");
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    const std::string lockFile = runFolder + "/" + MutexLockFileName(u"TVQ-held-here");
    EXPECT_TRUE(tvqtest::Exists(lockFile));
    CloseHandle(mine);
    EXPECT_FALSE(tvqtest::Exists(lockFile)); // the last holder removes the file
    HANDLE again = CreateMutexW(nullptr, FALSE, u"TVQ-held-here");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(again);
}

TEST_F(MutexLockFiles, TwoOtherProcessesShareOneName)
{
    MutexHolder first(u"TVQ-first");
    ASSERT_TRUE(first.created);
    MutexHolder second(u"TVQ-first");
    EXPECT_FALSE(second.created);
}

TEST_F(MutexLockFiles, BlockedCandidatesArePassedOver)
{
    tvqtest::ScopedEnv home("HOME", folder.Native("home"));
    tvqtest::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    tvqtest::WriteBytes(runFolder, "in the way");
    ASSERT_EQ(::mkdir(folder.Native("home").c_str(), 0700), 0);
    tvqtest::WriteBytes(folder.Native("home/.config"), "in the way");
    EXPECT_EQ(PerUserRuntimeFolder(), "/tmp/tvq-" + std::to_string(::geteuid()));

    ::unlink(folder.Native("home/.config").c_str());
    EXPECT_EQ(PerUserRuntimeFolder(), folder.Native("home/.config/Orvanta/run"));
}

TEST_F(MutexLockFiles, RuntimeFolderIsPrivate)
{
    EXPECT_EQ(PerUserRuntimeFolder(), runFolder);
    EXPECT_EQ(ModeOf(runFolder), 0700u);
    ASSERT_EQ(::chmod(runFolder.c_str(), 0755), 0);
    EXPECT_EQ(PerUserRuntimeFolder(), runFolder);
    EXPECT_EQ(ModeOf(runFolder), 0700u);

    // A link in its place, or a folder of another user, is never used.
    const std::string elsewhere = folder.Native("elsewhere");
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::rmdir(runFolder.c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), runFolder.c_str()), 0);
    EXPECT_FALSE(MakePrivateFolder(runFolder));
    EXPECT_NE(PerUserRuntimeFolder(), runFolder);
    if (::geteuid() == 0)
    {
        ASSERT_EQ(::chown(elsewhere.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(MakePrivateFolder(elsewhere));
    }
}

TEST(MutexLockFileNames, KeepSafeCharactersAndEscapeTheRest)
{
    EXPECT_EQ(MutexLockFileName(u"TVQ27Mutex"), "mutex-TVQ27Mutex.lock");
    EXPECT_EQ(MutexLockFileName(u"Local\\a b/.."), "mutex-Local%5Ca%20b%2F...lock");
    EXPECT_EQ(MutexLockFileName(u"\u00e9"), "mutex-%C3%A9.lock");
    const std::u16string longName(300, u'x');
    std::u16string otherLong = longName;
    otherLong.back() = u'y';
    EXPECT_LE(MutexLockFileName(longName).size(), 190u);
    EXPECT_NE(MutexLockFileName(longName), MutexLockFileName(otherLong));
}
} // namespace
