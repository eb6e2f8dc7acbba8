// Start-up cost of the settings: every value of the catalogue loaded from a populated hive, and the save at
// exit.
#include "base/AppSettingsCatalogue.h"
#include "base/AppSettingsStore.h"

#include "platform/kernel/Registry.h"
#include "platform/kernel/Utf.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{

// Folders inside the benchmark's own tree, so that no run creates the user's Pictures folder.
class BenchHost : public AppSettingsHost
{
public:
    explicit BenchHost(const std::filesystem::path& root) : m_root(root) {}

    void GetEnvironment(AppSettingsEnvironment& environment) override
    {
        environment = AppSettingsEnvironment{};
        environment.PicturesFolder = Utf8ToUtf16((m_root / "Pictures").string()).c_str();
        environment.AppDataFolder = Utf8ToUtf16(m_root.string()).c_str();
    }

private:
    std::filesystem::path m_root;
};

// A private hive under a temporary XDG_CONFIG_HOME, holding every value with a stored, non-default form.
class PopulatedHive
{
public:
    PopulatedHive()
    {
        char pattern[] = "/tmp/tvq-bench-settings-XXXXXX";
        m_root = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
        m_host = std::make_unique<BenchHost>(m_root);
        SetAppSettingsHost(m_host.get());
        LoadSettings(true);
        AppSettings.SlideShowMusicPath.assign(20, NString(u"/home/user/Music/Album/Track.ogg"));
        AppSettings.SlideShowMusicCount = 20;
        AppSettings.CopyToDir.assign(30, NString(u"/home/user/Pictures/Holidays"));
        AppSettings.CopyToDirCount = 30;
        AppSettings.LastSaveDirMRU.assign(20, NString(u"/home/user/Pictures/Exports"));
        AppSettings.LastOpenDir = u"/home/user/Pictures/Camera";
        SaveSettings(true);
    }

    ~PopulatedHive()
    {
        RegFlushKey(HKEY_CURRENT_USER);
        SetAppSettingsHost(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

private:
    std::filesystem::path m_root;
    std::unique_ptr<BenchHost> m_host;
};

void BM_LoadSettings(benchmark::State& state)
{
    PopulatedHive hive;
    for (auto _ : state)
    {
        LoadSettings(true);
        benchmark::DoNotOptimize(AppSettings.SlideShowDelay);
    }
    state.counters["values"] = static_cast<double>(GetAppSettingsCatalogue().size());
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMillisecond);

void BM_SaveSettings(benchmark::State& state)
{
    PopulatedHive hive;
    for (auto _ : state)
    {
        AppSettings.SlideShowDelay++;
        SaveSettings(true);
    }
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMillisecond);

} // namespace
