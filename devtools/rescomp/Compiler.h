#pragma once
// The resource script read into resources in their binary forms: dialogs as DLGTEMPLATEEX,
// menus as MENU or MENUEX templates, accelerator tables, string-table blocks, icon and cursor
// groups with their images, bitmaps without their file header, and raw data.
#include "devtools/rescomp/Lexer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rescomp
{
struct Name
{
    bool isId = true;
    std::uint16_t id = 0;
    std::u16string text;
};

struct Resource
{
    Name type;
    Name name;
    std::uint16_t language = 0;
    std::vector<std::uint8_t> data;
};

struct Compiled
{
    std::vector<Resource> resources;
    std::vector<std::string> filesRead; // scripts, headers and the files they name
};

// Throws ScriptError naming the file, the line and the reason for the first defect found.
Compiled CompileScripts(const std::vector<std::string>& scripts, const std::vector<std::string>& includeDirs);

// The resource table (platform/kernel/ResourceTable.h) holding the resources.
std::vector<std::uint8_t> WriteTable(const std::vector<Resource>& resources);
} // namespace rescomp
