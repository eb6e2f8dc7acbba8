// The thumbnail cache's read path, as the browser takes it for a folder already seen: the
// catalogue read, then for every file a lookup by its size and time and one read of its thumbnail.
//
// Besides the Google Benchmark options it has two plain modes for the script cache-vs-cat.sh:
//   bench_cache --make BASE N WIDTH HEIGHT   fills the cache under BASE with N records of raw
//                                            WIDTH x HEIGHT thumbnails
//   bench_cache --hits BASE N                reads them all as the browser does and prints the
//                                            microseconds it took (the process's start left out)
#include "browser/CBrowserCache.h"
#include "image/NImage.h"
#include "platform/kernel/Utf.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::u16string FilePath(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "/bench/photos/%05d.jpg", i);
    return Utf8ToUtf16(name);
}

FILETIME FileTime(int i)
{
    return FILETIME{static_cast<DWORD>(i), 0x01D90000u};
}

bool MakeCache(const std::string& base, int count, int width, int height)
{
    CBrowserCache cache;
    cache.SetBaseFolder(Utf8ToUtf16(base).c_str());
    if (!cache.Open())
        return false;
    NImage thumbnail(width, height, 24, RGB(90, 140, 200));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 3 * width; ++x)
            thumbnail.Row(y)[x] = static_cast<BYTE>(x * 7 + y * 13);
    for (int i = 0; i < count; ++i)
        if (!cache.AddRecord(FilePath(i).c_str(), FileTime(i), 1000000u + static_cast<unsigned>(i), thumbnail,
                             4000, 3000, 24, kCachePayloadRaw, u"JPEG", 1, u"4000 x 3000", u"", FileTime(i),
                             0, 0, 0, 0, 0, 0, 0, -1))
            return false;
    return cache.Close();
}

// Every record's file looked up and its thumbnail read, from a cache opened anew.
bool ReadAll(const std::u16string& base, int count)
{
    CBrowserCache cache;
    cache.SetBaseFolder(base.c_str());
    if (!cache.Open())
        return false;
    NImage thumbnail;
    for (int i = 0; i < count; ++i)
    {
        int record = -1;
        if (!cache.FindRecord(FilePath(i).c_str(), FileTime(i), 1000000u + static_cast<unsigned>(i),
                              record) ||
            !cache.ReadThumbnail(thumbnail, record))
            return false;
    }
    return true;
}

void BM_CacheHits(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("tvq_bench_cache_" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    if (!MakeCache(base.string(), count, 136, 102))
    {
        state.SkipWithError("the cache could not be made");
        return;
    }
    const std::u16string wide = Utf8ToUtf16(base.string());
    for (auto _ : state)
        if (!ReadAll(wide, count))
            state.SkipWithError("a hit failed");
    state.SetItemsProcessed(state.iterations() * count);
    std::filesystem::remove_all(base);
}
BENCHMARK(BM_CacheHits)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "--make") == 0)
        return MakeCache(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "--hits") == 0)
    {
        const auto start = std::chrono::steady_clock::now();
        if (!ReadAll(Utf8ToUtf16(argv[2]), std::atoi(argv[3])))
            return 1;
        const auto took = std::chrono::steady_clock::now() - start;
        std::printf("%lld\n", static_cast<long long>(
                                  std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
