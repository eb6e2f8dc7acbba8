#pragma once
// The catalogue of the settings record: one row per stored value (or per list, or per numbered array) with
// its name, kind, field, default and handling. Loading, saving, resetting, exporting and importing all walk
// this one table, so a value is added to the program by adding its field to AppSettingsRecord and its row
// here.
#include "base/AppSettings.h"

#include <cstdint>
#include <span>

enum class SettingKind : uint8_t
{
    Number,        // REG_DWORD into a 32-bit field
    Byte,          // REG_DWORD whose low 8 bits fill a byte member of a LOGFONTW
    FixedText,     // REG_SZ into a WCHAR array of `units` units, terminator included
    Text,          // REG_SZ into an NString
    ScrambledText, // REG_SZ through the store's path-list scramble, plain NString in memory
    NumberArray,   // `units` numbers named by the format in `name`, numbered from 1
    // The count value `name`, then items 1 to count named by `itemFormat` (and `secondItemFormat`).
    List,
};

// Where a default comes from when it is not the constant of the row.
enum class SettingDefault : uint8_t
{
    Constant,
    PicturesFolder,
    AppDataFolder,          // roaming application data
    ScanFolder,             // the Pictures folder followed by "/TVQ Scan"
    ContentViewX,           // 0.52 times the full-screen client width, truncated
    ScreenWidth,            // the full-screen client width
    ScreenHeightAndCaption, // the full-screen client height plus the caption height
    ScaledByDpi,            // the constant, given at 96 DPI, scaled to the screen's DPI
    ButtonFaceColor,        // the system colour of button faces
};

enum SettingFlag : uint32_t
{
    kSettingNotSaved = 1u << 0,
    kSettingNotReset = 1u << 1,
    kSettingClamped = 1u << 2,        // a number kept within minimum..maximum at load
    kSettingNotRead = 1u << 3,        // 0 after every load, its stored value never read; still saved
    kSettingSavedAsZero = 1u << 4,    // read normally, always written as 0
    kSettingSavedMaximized = 1u << 5, // written as 1 also while the main window is maximised
    kSettingSkinName = 1u << 6,       // a skin without its INI file falls back to "Default"
    kSettingPrinterName = 1u << 7,    // "DefaultPrinter" stands for the system's default printer
    kSettingScrambledItems = 1u << 8, // list items go through the path-list scramble
    kSettingOpenWithList = 1u << 9,   // an empty list is refilled with the default programs at load
};

struct AppSettingDefinition
{
    const WCHAR* name = nullptr;
    SettingKind kind = SettingKind::Number;
    // The field of the value (the count field of a list; null for a list without one).
    void* (*field)(AppSettingsRecord& record) = nullptr;
    int units = 0;
    int defaultNumber = 0;
    const WCHAR* defaultText = nullptr;
    SettingDefault defaultFrom = SettingDefault::Constant;
    // Clamp of a number, or the bounds of a list's count: a smaller stored count loads no item, a larger one
    // loads `maximum` items.
    int minimum = 0;
    int maximum = 0;
    uint32_t flags = 0;
    const WCHAR* itemFormat = nullptr;
    std::vector<NString>* (*items)(AppSettingsRecord& record) = nullptr;
    const WCHAR* secondItemFormat = nullptr;
    std::vector<NString>* (*secondItems)(AppSettingsRecord& record) = nullptr;

    bool Has(uint32_t flag) const { return (flags & flag) != 0; }
};

// Every value of the record in the order LoadSettings reads them.
std::span<const AppSettingDefinition> GetAppSettingsCatalogue();

// Values of tools kept outside the record that ResetSettings deletes as well.
std::span<const WCHAR* const> GetAppSettingsResetToolValues();
