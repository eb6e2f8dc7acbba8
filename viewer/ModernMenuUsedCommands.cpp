// The modern menu's count of the commands chosen in it, kept in "UsedCommands.ini".
#include "viewer/ModernMenu.h"

#include "platform/kernel/Ini.h"
#include "platform/kernel/WFormat.h"
#include "platform/shell/ShlObj.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr WCHAR kUsedSection[] = u"UsedCommands";

// Navigation, zoom, view styles, sorting and grouping, compare views, tool choices, undo and redo,
// help and settings and the drawing-object tools: what a user repeats without choosing it.
struct CommandRange
{
    UINT first, last;
};
constexpr CommandRange kNeverCounted[] = {
    {203, 203},     {206, 208},     {232, 237},     {248, 249},     {272, 275},     {40002, 40003}, {40028, 40029},
    {40033, 40033}, {40042, 40042}, {40045, 40045}, {40050, 40051}, {40079, 40079}, {40083, 40085}, {40091, 40091},
    {40102, 40102}, {40107, 40107}, {40116, 40118}, {40126, 40130}, {40138, 40139}, {40144, 40146}, {40158, 40160},
    {40163, 40167}, {40303, 40303}, {40324, 40324}, {40347, 40347}, {40351, 40352}, {40358, 40358}, {40378, 40378},
    {40384, 40384}, {40390, 40390}, {40393, 40394}, {40638, 40638}, {40651, 40651}, {40742, 40744}, {40746, 40748},
    {40754, 40754}, {40756, 40756}, {40769, 40771}, {40773, 40781}, {40783, 40783}, {40785, 40785}, {40804, 40804},
    {40808, 40808}, {40820, 40821}, {40823, 40831}, {40833, 40833}, {40840, 40841}, {40847, 40850}, {40853, 40858},
    {40865, 40865}, {40870, 40870}, {40872, 40872}, {40896, 40900}, {40902, 40904}, {40910, 40910}, {40914, 40916},
    {40924, 40925}, {40927, 40930}, {40935, 40939}, {40960, 40961}, {40963, 40963}, {40967, 40967}, {40977, 40982},
    {40985, 40988}, {40993, 40993}, {40998, 40998}, {41003, 41003}, {41005, 41005}, {41015, 41021}, {41023, 41029},
    {41031, 41032}, {41034, 41034}, {41037, 41037}, {41041, 41042}, {41045, 41046}, {41057, 41058}, {41073, 41073},
    {41084, 41084}, {41104, 41108},
};

bool MakeFolderIfMissing(const NString& folder)
{
    const DWORD attributes = GetFileAttributesW(folder);
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return CreateDirectoryW(folder, nullptr) != 0;
}

void IndexedKey(WCHAR* key, int index, int part) { u16snprintf(key, 32, u"It%.3d_%d", index, part); }
} // namespace

bool IsCountableCommand(UINT command)
{
    if (command < 200 || command > 50000)
        return false;
    for (const CommandRange& range : kNeverCounted)
        if (command >= range.first && command <= range.last)
            return false;
    const ModernMenuOnline& online = CurrentModernMenuOnline();
    return !(online.isOnlineItem && online.isOnlineItem(command));
}

NString UsedCommandsPath()
{
    WCHAR roaming[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, roaming) != S_OK || !roaming[0])
        return NString();
    // One folder for the program's per-user files, whatever spelling they were given.
    NString folder(roaming);
    for (const WCHAR* level : {u"Orvanta", u"Orvanta Vistrel Quelt 27"})
    {
        folder += u"/";
        folder += level;
        if (!MakeFolderIfMissing(folder))
            return NString();
    }
    folder += u"/UsedCommands.ini";
    return folder;
}

bool ModernMenu::LoadUsedCommands()
{
    usedCommands.clear();
    usedCommandsLoaded = true;
    const NString path = UsedCommandsPath();
    if (path.GetLength() == 0 || GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
        return false;
    // One reading of the file for all its keys.
    ProfileBatch batch(path);
    const int count = static_cast<int>(GetPrivateProfileIntW(kUsedSection, u"ItemsCount", 0, path));
    // A hand-edited count bounds nothing: only the keys that are there give entries.
    for (int i = 0; i < std::clamp(count, 0, 10000); ++i)
    {
        WCHAR commandKey[32], countKey[32];
        IndexedKey(commandKey, i, 1);
        IndexedKey(countKey, i, 2);
        const UINT command = GetPrivateProfileIntW(kUsedSection, commandKey, 0, path);
        const UINT uses = GetPrivateProfileIntW(kUsedSection, countKey, 0, path);
        if (IsCountableCommand(command))
            usedCommands.emplace_back(command, uses);
    }
    return true;
}

bool ModernMenu::SaveUsedCommands()
{
    const NString path = UsedCommandsPath();
    if (path.GetLength() == 0)
        return false;
    ProfileBatch batch(path);
    WCHAR value[32];
    u16snprintf(value, 32, u"%d", static_cast<int>(usedCommands.size()));
    WritePrivateProfileStringW(kUsedSection, u"ItemsCount", value, path);
    for (size_t i = 0; i < usedCommands.size(); ++i)
    {
        WCHAR key[32];
        IndexedKey(key, static_cast<int>(i), 1);
        u16snprintf(value, 32, u"%u", usedCommands[i].first);
        WritePrivateProfileStringW(kUsedSection, key, value, path);
        IndexedKey(key, static_cast<int>(i), 2);
        u16snprintf(value, 32, u"%u", usedCommands[i].second);
        WritePrivateProfileStringW(kUsedSection, key, value, path);
    }
    return batch.Commit() != FALSE;
}

void ModernMenu::RecordUse(UINT command)
{
    if (!IsCountableCommand(command))
        return;
    auto found = std::find_if(usedCommands.begin(), usedCommands.end(),
                              [command](const std::pair<UINT, UINT>& e) { return e.first == command; });
    if (found != usedCommands.end())
        ++found->second;
    else
        usedCommands.emplace_back(command, 1u);
    if (usedCommands.size() >= 2)
        std::stable_sort(usedCommands.begin(), usedCommands.end(),
                         [](const std::pair<UINT, UINT>& a, const std::pair<UINT, UINT>& b)
                         { return a.second > b.second; });
    RebuildMostUsedGroup();
    Layout(true, true);
    // The closed panel shows no items.
    if (!closed)
        UpdateLayered(255);
}
