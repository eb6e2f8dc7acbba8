// Walking the sub-keys of a key by index, as every caller of RegEnumKeyExW does: each step should
// cost the same however many sub-keys come before it.
#include "platform/kernel/Registry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
void BM_EnumerateSubKeys(benchmark::State& state)
{
    char pattern[] = "/tmp/tvq-bench-registry-XXXXXX";
    const std::filesystem::path root = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    HKEY parent = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Bench", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parent,
                    nullptr);
    const auto count = static_cast<DWORD>(state.range(0));
    for (DWORD i = 0; i < count; ++i)
    {
        const std::u16string name = u"key" + std::u16string(1, char16_t(u'a' + i % 26)) +
                                    std::u16string(1, char16_t(u'a' + i / 26 % 26)) +
                                    std::u16string(1, char16_t(u'a' + i / 676 % 26));
        HKEY child = nullptr;
        RegCreateKeyExW(parent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr);
        RegCloseKey(child);
    }
    WCHAR name[32];
    for (auto _ : state)
    {
        for (DWORD i = 0;; ++i)
        {
            DWORD length = 32;
            if (RegEnumKeyExW(parent, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
        }
    }
    state.SetComplexityN(state.range(0));
    RegCloseKey(parent);
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Bench");
    RegFlushKey(HKEY_CURRENT_USER);
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_EnumerateSubKeys)->RangeMultiplier(4)->Range(256, 16384)->Complexity();
} // namespace
