// Replays a seed corpus through a libFuzzer entry point once, so that the
// regular test run catches regressions without a fuzzing toolchain:
// `tvq_fuzz_replay NAME FILE-OR-FOLDER...`. Every input has a time budget: one
// that takes longer (a hang, or work that grows without bound) ends the replay
// with a failure that names it.
#include "fuzz/FuzzEntries.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Far above what any seed takes under the sanitizers, and far below what a hang costs.
constexpr std::chrono::seconds kBudget(10);

// Ends the process when the input being replayed runs past its budget.
class Watchdog
{
public:
    Watchdog() : m_thread([this] { Watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void Begin(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_name = name;
        m_deadline = std::chrono::steady_clock::now() + kBudget;
        m_running = true;
        ++m_generation;
        m_changed.notify_all();
    }
    void End()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        ++m_generation;
        m_changed.notify_all();
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stopping)
        {
            if (!m_running)
            {
                m_changed.wait(lock);
                continue;
            }
            const uint64_t generation = m_generation;
            if (m_changed.wait_until(lock, m_deadline, [&] { return m_stopping || m_generation != generation; }))
                continue;
            std::fprintf(stderr, "replay: %s took more than %lld s\n", m_name.c_str(),
                         static_cast<long long>(kBudget.count()));
            std::fflush(stderr);
            std::_Exit(1);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_name;
    std::chrono::steady_clock::time_point m_deadline;
    uint64_t m_generation = 0;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread;
};

const FuzzEntry* FindEntry(const char* name)
{
    for (size_t i = 0; i < kFuzzEntryCount; ++i)
        if (std::strcmp(kFuzzEntries[i].name, name) == 0)
            return &kFuzzEntries[i];
    return nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const FuzzEntry* entry = argc > 1 ? FindEntry(argv[1]) : nullptr;
    if (!entry)
    {
        std::fprintf(stderr, "usage: tvq_fuzz_replay NAME FILE-OR-FOLDER...\nnames:");
        for (size_t i = 0; i < kFuzzEntryCount; ++i)
            std::fprintf(stderr, " %s", kFuzzEntries[i].name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    Watchdog watchdog;
    size_t count = 0;
    for (int i = 2; i < argc; ++i)
    {
        std::vector<fs::path> files;
        if (fs::is_directory(argv[i]))
        {
            for (const auto& item : fs::recursive_directory_iterator(argv[i]))
                if (item.is_regular_file())
                    files.push_back(item.path());
        }
        else
            files.emplace_back(argv[i]);
        for (const auto& file : files)
        {
            std::ifstream in(file, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            watchdog.Begin(file.string());
            entry->run(bytes.data(), bytes.size());
            watchdog.End();
            ++count;
        }
    }
    // Also the empty input, which every entry point must survive.
    watchdog.Begin("the empty input");
    entry->run(nullptr, 0);
    watchdog.End();
    std::printf("replayed %zu inputs\n", count);
    return 0;
}
