#pragma once
// What the codec tests of every layer share: a folder of its own for each test (CTest runs the
// cases in parallel processes), whole-file helpers and the running of the reference programs.
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace codectest
{
namespace fs = std::filesystem;

inline void WriteBytes(const fs::path& path, const std::string& bytes);

class TempFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        dir = fs::temp_directory_path() / ("tvq_codec_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path Path(const std::string& name) const { return dir / name; }
    std::u16string U16(const std::string& name) const { return Utf8ToUtf16(Path(name).string()); }
    // The path of a file of the folder quoted for the shell.
    std::string Q(const std::string& name) const { return "'" + Path(name).string() + "'"; }

    // The bytes loaded whole as the file `name` of the folder by a fresh File: its result.
    template <class File>
    auto LoadFileBytes(const std::string& name, const std::string& bytes) const
    {
        WriteBytes(Path(name), bytes);
        File file;
        return file.Load(U16(name).c_str(), false, false, nullptr);
    }
    // The file with `span` bytes spoilt every `step` bytes from `from` on, loaded each time: any
    // result, never a crash.
    template <class File>
    void LoadDamaged(const std::string& whole, size_t from, size_t step, size_t span, const std::string& name) const
    {
        for (size_t at = from; at < whole.size(); at += step)
        {
            std::string damaged = whole;
            for (size_t i = at; i < std::min(at + span, damaged.size()); ++i)
                damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
            LoadFileBytes<File>(name, damaged);
        }
    }

    fs::path dir;
};

inline void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A shell command's standard output, and whether it exited with 0.
struct CommandResult
{
    std::string out;
    bool ok = false;
};

inline CommandResult RunChecked(const std::string& command)
{
    CommandResult result;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            result.out.append(buffer, n);
        result.ok = ::pclose(pipe) == 0;
    }
    return result;
}

// The command's standard output; an empty text when it cannot run.
inline std::string RunCommand(const std::string& command)
{
    return RunChecked(command).out;
}
} // namespace codectest
