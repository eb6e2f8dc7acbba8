/*
 * Builds a temporary directory with a Skins folder and makes the reported module path point into
 * it for the object's lifetime. Tests add skins to it through WriteIni before loading them.
 */
#pragma once
// A program folder of the test's own, with a skin folder the test fills.
#include "platform/winapi.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace uitest
{
class ProgramFolder
{
public:
    ProgramFolder()
    {
        // Process id plus counter keep the folders of parallel runs and of successive objects
        // apart.
        root = std::filesystem::temp_directory_path() /
               ("tvq-ui-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(root / "Skins");
        const std::string program = (root / "tvq").string();
        // Widens byte by byte, which is right for ASCII paths.
        SetModuleFileNameForTesting(std::u16string(program.begin(), program.end()));
    }
    ~ProgramFolder()
    {
        SetModuleFileNameForTesting(u"");
        // With an error code remove_all reports failure instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::filesystem::path Skin(const std::string& name)
    {
        std::filesystem::create_directories(root / "Skins" / name);
        return root / "Skins" / name;
    }
    void WriteIni(const std::string& name, const std::string& body)
    {
        // The temporary stream closes at the end of the statement, so the file is complete on
        // return.
        std::ofstream(Skin(name) / (name + ".ini")) << "[Skin]\n" << body;
    }
    static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

    std::filesystem::path root;
    static inline int counter = 0;
};
} // namespace uitest
