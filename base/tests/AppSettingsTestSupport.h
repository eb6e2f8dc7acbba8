/*
 * Gives each settings test a throwaway environment. SetUp builds a temporary folder tree, points
 * XDG_CONFIG_HOME into it, fills in the host's environment, installs the host and only then
 * constructs the settings record. TearDown undoes this in an order that keeps late registry writes
 * inside the temporary folder. Tests change m_host to alter what the settings code is told, and
 * FindSetting looks up a catalogue row by name.
 */
#pragma once
// A private settings world per test: its own registry hive under a temporary XDG_CONFIG_HOME, a host with
// fixed folders, screen, printer and programs, and a fresh record.
#include "base/AppSettingsCatalogue.h"
#include "base/AppSettingsStore.h"

#include "platform/kernel/Registry.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

inline std::string Narrow(const WCHAR* text)
{
    return Utf16ToUtf8(U16View(text));
}

inline NString Wide(const std::string& text)
{
    return NString(Utf8ToUtf16(text).c_str());
}

class TestSettingsHost : public AppSettingsHost
{
public:
    void GetEnvironment(AppSettingsEnvironment& environment) override { environment = Environment; }
    bool IsMainWindowMaximized() override { return Maximized; }
    void AddDefaultOpenWithPrograms(std::vector<NString>& paths, std::vector<NString>& descriptions) override
    {
        // Counts calls, not programs, so a test can tell a list that was built again from one that
        // was kept.
        OpenWithBuilds++;
        for (const auto& [path, description] : Programs)
        {
            paths.push_back(path);
            descriptions.push_back(description);
        }
    }

    AppSettingsEnvironment Environment;
    bool Maximized = false;
    std::vector<std::pair<NString, NString>> Programs;
    int OpenWithBuilds = 0;
};

class SettingsWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tvq-settings-XXXXXX";
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
        {
            // Copied at once, because the setenv below may invalidate the pointer from getenv. An
            // unset variable leaves the optional empty, which TearDown tells apart from an empty
            // value.
            m_oldConfigHome = old;
        }
        setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        std::filesystem::create_directories(m_root / "config");
        std::filesystem::create_directories(m_root / "Pictures");
        std::filesystem::create_directories(m_root / "program" / "Skins" / "Blue");
        std::ofstream(m_root / "program" / "Skins" / "Blue" / "Blue.ini") << "[Skin]\n";

        AppSettingsEnvironment& environment = m_host.Environment;
        environment.PicturesFolder = Wide((m_root / "Pictures").string());
        environment.AppDataFolder = Wide((m_root / "config").string());
        environment.ProgramFolder = Wide((m_root / "program").string());
        environment.DefaultPrinter = u"Office Laser";
        environment.FullScreenWidth = 1600;
        environment.FullScreenHeight = 870;
        environment.CaptionHeight = 30;
        environment.Dpi = 96;
        environment.ButtonFaceColor = 0x00E0D0C0;
        SetAppSettingsHost(&m_host);
        ConstructSettingsRecord();
    }

    void TearDown() override
    {
        // The hive is written a moment after a change: write it now, while it still goes to this test's
        // folder.
        RegFlushKey(HKEY_CURRENT_USER);
        // The host is a member of this fixture, so the global pointer to it must be dropped before
        // the fixture dies.
        SetAppSettingsHost(nullptr);
        ConstructSettingsRecord();
        if (m_oldConfigHome)
        {
            setenv("XDG_CONFIG_HOME", m_oldConfigHome->c_str(), 1);
        }
        else
        {
            unsetenv("XDG_CONFIG_HOME");
        }
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    NString Path(const std::string& relative) const { return Wide((m_root / relative).string()); }

    std::filesystem::path m_root;
    TestSettingsHost m_host;

private:
    std::optional<std::string> m_oldConfigHome;
};

inline const AppSettingDefinition& FindSetting(const char16_t* name)
{
    for (const AppSettingDefinition& value : GetAppSettingsCatalogue())
    {
        if (U16View(value.name) == U16View(name))
        {
            return value;
        }
    }
    // ADD_FAILURE marks the test as failed but lets it run on, so a reference still has to be
    // returned; front() needs a catalogue with at least one row.
    ADD_FAILURE() << "no catalogue row " << Narrow(name);
    return GetAppSettingsCatalogue().front();
}
