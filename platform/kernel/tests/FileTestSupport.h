#pragma once
// Fixtures of the file tests: a fresh folder per test (the test cases run in parallel
// processes), environment settings that are put back, and whole-file helpers.
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tvqtest
{
class TestFolder
{
public:
    TestFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            std::string(info ? info->test_suite_name() : "suite") + "-" + (info ? info->name() : "test");
        for (char& c : name)
            if (c == '/')
                c = '_';
        m_path =
            std::filesystem::temp_directory_path() / ("tvq-files-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TestFolder()
    {
        std::error_code ignored;
        // Read-only entries must become writable again before they can be removed.
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }
    std::string Native(const std::string& name = "") const
    {
        return name.empty() ? m_path.string() : (m_path / name).string();
    }
    std::u16string Wide(const std::string& name = "") const { return Utf8ToUtf16(Native(name)); }

private:
    std::filesystem::path m_path;
};

// Sets or clears an environment variable for the lifetime of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Runs one probe test of this test program in a new process (fork and exec, so that nothing of
// this process's state is shared) and answers its exit code, or -1 when it did not exit. A probe
// is a test that skips itself unless TVQ_PROBE is set, reads its arguments from TVQ_PROBE_ARG0...
// and ends the process with its verdict.
inline int RunProbe(const std::string& probe, const std::vector<std::string>& args)
{
    pid_t child = ::fork();
    if (child == 0)
    {
        ::setenv("TVQ_PROBE", "1", 1);
        for (size_t i = 0; i < args.size(); ++i)
            ::setenv(("TVQ_PROBE_ARG" + std::to_string(i)).c_str(), args[i].c_str(), 1);
        std::string filter = "--gtest_filter=Probe." + probe;
        int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0)
        {
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
        }
        ::execl("/proc/self/exe", "probe", filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Starts the probe test Probe.<probe> of this program as another process, with its arguments in
// TVQ_PROBE_ARG0... and the descriptors of this one. The test process has threads (listeners), so
// the child runs this program afresh: a forked copy could inherit a lock one of them held.
inline pid_t SpawnProbe(const std::string& probe, const std::vector<std::string>& args)
{
    std::vector<std::string> settings = {"TVQ_PROBE=1"};
    for (size_t i = 0; i < args.size(); ++i)
        settings.push_back("TVQ_PROBE_ARG" + std::to_string(i) + "=" + args[i]);
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable)
        environment.push_back(*variable);
    for (std::string& setting : settings)
        environment.push_back(setting.data());
    environment.push_back(nullptr);
    std::string filter = "--gtest_filter=Probe." + probe;
    char name[] = "probe";
    char* arguments[] = {name, filter.data(), nullptr};
    const int quiet = ::open("/dev/null", O_WRONLY);
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::dup2(quiet, 1);
        ::execve("/proc/self/exe", arguments, environment.data());
        ::_exit(127);
    }
    ::close(quiet);
    return child;
}

inline bool IsProbe()
{
    return std::getenv("TVQ_PROBE") != nullptr;
}

inline std::string ProbeArg(int i)
{
    const char* value = std::getenv(("TVQ_PROBE_ARG" + std::to_string(i)).c_str());
    return value ? value : "";
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found;
}

// Makes every write of this process past the given size fail as a full disk does, until it goes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old;
    void (*m_oldHandler)(int);
};
} // namespace tvqtest
