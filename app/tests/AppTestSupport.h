#pragma once
// A home folder of the test's own: HOME and the XDG folders (settings hive, per-user folder) in a
// fresh temporary folder, put back when the test ends; the runtime folder of the window directory
// and the named mutexes, private to the test process and the processes it starts; and the
// program's settings written into it.
#include "base/AppSettingsStore.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace apptest
{
// A value of the program's settings key in the private home, as the program stores it.
inline void WriteSetting(const WCHAR* name, DWORD value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    RegCloseKey(key);
}

inline void WriteSetting(const WCHAR* name, const std::u16string& text)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    RegCloseKey(key);
}

// A process keeps the runtime folder its first window met, so the folder is one for the whole
// test process, made before any test runs; the processes it starts inherit it. Other test runs
// and programs of the user meet elsewhere.
inline const std::string& TestRuntimeFolder()
{
    static const std::string folder = []
    {
        constexpr const char* kInherited = "TVQ_APP_TEST_RUNTIME";
        if (const char* inherited = std::getenv(kInherited); inherited && *inherited == '/')
            return std::string(inherited);
        std::string made = (std::filesystem::temp_directory_path() / "tvq-app-test-XXXXXX").string();
        if (!::mkdtemp(made.data()))
            return std::string();
        ::setenv(kInherited, made.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", made.c_str(), 1);
        // Only the process that made it takes it away.
        static const pid_t owner = ::getpid();
        static std::string toRemove = made;
        std::atexit(
            []
            {
                if (::getpid() == owner)
                {
                    std::error_code ignored;
                    std::filesystem::remove_all(toRemove, ignored);
                }
            });
        return made;
    }();
    return folder;
}
inline const bool kTestRuntimeFolderMade = !TestRuntimeFolder().empty();

class PrivateHome
{
public:
    PrivateHome()
    {
        const std::string home = folder.Native("home");
        std::filesystem::create_directories(home);
        for (const auto& [name, value] :
             std::vector<std::pair<const char*, std::string>>{{"HOME", home},
                                                              {"XDG_CONFIG_HOME", home + "/.config"},
                                                              {"XDG_DATA_HOME", home + "/.local/share"},
                                                              {"XDG_CACHE_HOME", home + "/.cache"},
                                                              {"XDG_RUNTIME_DIR", TestRuntimeFolder()}})
            settings.push_back(std::make_unique<tvqtest::ScopedEnv>(name, value));
    }

    std::string Home() const { return folder.Native("home"); }
    // The per-user folder of the program under the roaming application data.
    std::string PerUserFolder() const { return Home() + "/.config/Orvanta/Orvanta Vistrel Quelt 27"; }
    const tvqtest::TestFolder& Folder() const { return folder; }

private:
    tvqtest::TestFolder folder;
    std::vector<std::unique_ptr<tvqtest::ScopedEnv>> settings;
};
} // namespace apptest
