/*
 * Moves the settings record between memory and its store by walking the catalogue, so no single
 * setting is named in the code here. A load first asks the host for the folders, screen sizes and
 * printer that defaults depend on, then SettingsReader fills one field per row; SettingsWriter
 * does the reverse for a save. Both work through an NRegistry that ConfigureStore points either at
 * the registry or at one section of an INI file. A reset deletes the stored values and then loads
 * again. The record AppSettings and the host pointer gHost are shared state used without a lock
 * here, and a host of one's own must be set before the first load.
 */
#include "base/AppSettingsStore.h"

#include "base/AppSettingsCatalogue.h"
#include "base/NRegistry.h"
#include "base/ProgramFolder.h"

#include "platform/kernel/Ini.h"
#include "platform/shell/KnownFolders.h"
#include "platform/kernel/Path.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <optional>

namespace
{

// The host used until another is set. As a static object it lives as long as the program, so gHost
// can point at it from the start.
AppSettingsHost gBuiltInHost;
// Never null, because SetAppSettingsHost puts the built-in host in place of a null one. The code
// below therefore calls through it without a test.
AppSettingsHost* gHost = &gBuiltInHost;

// Counts up to the terminator but looks at no more than the given number of units, so an array
// that was filled to its last unit without a terminator is not read past its end.
int TextLength(const WCHAR* text, int units)
{
    int length = 0;
    while (length < units && text[length] != 0)
    {
        length++;
    }
    return length;
}

// Cuts the text to units - 1 so that the terminator has room: with 32 units at most 31 are copied
// and the zero goes to index 31 at the latest. A null text gives an empty field.
void CopyToFixed(WCHAR* field, int units, const WCHAR* text)
{
    const int length = text ? TextLength(text, units - 1) : 0;
    std::copy(text, text + length, field);
    field[length] = 0;
}

// Builds the name of one element of a numbered array or list. Callers pass numbers that start at
// 1, while the arrays and vectors in memory start at 0.
NString ValueName(const WCHAR* format, int index)
{
    NString name;
    name.Format(format, index);
    return name;
}

// Gives formatting and store calls a pointer that is not null even when the string yields one. The
// pointer is borrowed from the string, so it must not be kept after the string changes or goes
// away.
const WCHAR* NonNull(const NString& text)
{
    const WCHAR* pointer = text;
    return pointer ? pointer : u"";
}

// The store on HKEY_CURRENT_USER with the switches of a load or save.
void ConfigureStore(NRegistry& store, bool scramble, const WCHAR* iniFile, const WCHAR* iniSection)
{
    store.scramble = scramble ? 1 : 0;
    // INI mode needs both the file and the section. With only one of them the store stays on the
    // registry, which matches the test in LoadSettings.
    if (iniFile && iniSection)
    {
        store.iniMode = 1;
        store.iniFilePath = iniFile;
        store.iniSection = iniSection;
    }
}

// Fetches the names of the sections in the file and compares them without regard to case. It lets
// an import refuse a foreign file before any field is touched.
bool IniSectionExists(const WCHAR* iniFile, const WCHAR* iniSection)
{
    std::vector<WCHAR> names(4096);
    for (;;)
    {
        const DWORD length =
            GetPrivateProfileSectionNamesW(names.data(), static_cast<DWORD>(names.size()), iniFile);
        // A full buffer is reported as its size less 2, so only a smaller length proves that the
        // list is complete. Otherwise the buffer grows fourfold, from 4096 to 16384 and so on; at
        // 16777216 units the search makes do with what it got, which keeps the loop finite.
        if (length + 2 < names.size() || names.size() >= (1u << 24))
        {
            break;
        }
        names.resize(names.size() * 4);
    }
    // The names lie one after another, each with its own terminator, and an empty name ends the
    // list. An empty list ends the loop at once.
    for (const WCHAR* name = names.data(); *name; name += std::u16string_view(name).size() + 1)
    {
        if (NString(name).CompareNoCase(iniSection) == 0)
        {
            return true;
        }
    }
    return false;
}

// Returns an empty string when the folder can't be had. Only S_OK counts, as the call can also
// answer with a success code that means the folder does not exist.
NString ShellFolder(int folder)
{
    WCHAR path[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, folder | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
    {
        path[0] = 0;
    }
    return NString(path);
}

// Reads one catalogue row at a time into the record. It keeps references to the store and the
// environment and the bare key pointer, so these must outlive the reader; LoadSettings holds them
// as locals around its loop.
class SettingsReader
{
public:
    SettingsReader(NRegistry& store, const WCHAR* key, const AppSettingsEnvironment& environment)
        : m_store(store), m_key(key), m_environment(environment)
    {
    }

    // The row hands out its field as an untyped pointer and the kind alone decides the cast. A row
    // whose kind does not fit the type of its member would overwrite neighbouring memory without
    // any compile error.
    void Read(const AppSettingDefinition& value, AppSettingsRecord& record) const
    {
        switch (value.kind)
        {
        case SettingKind::Number:
            ReadNumber(value, *static_cast<int*>(value.field(record)));
            break;
        case SettingKind::Byte:
            *static_cast<BYTE*>(value.field(record)) =
                static_cast<BYTE>(m_store.ReadInt(m_key, value.name, value.defaultNumber) & 0xFF);
            break;
        case SettingKind::FixedText:
            ReadFixedText(value, static_cast<WCHAR*>(value.field(record)));
            break;
        case SettingKind::Text:
            ReadText(value, *static_cast<NString*>(value.field(record)));
            break;
        case SettingKind::ScrambledText:
            m_store.ReadStringScrambled(m_key, value.name, DefaultText(value),
                                        *static_cast<NString*>(value.field(record)));
            break;
        case SettingKind::NumberArray:
        {
            int* numbers = static_cast<int*>(value.field(record));
            for (int i = 0; i < value.units; i++)
            {
                // Each element falls back on its own, so a partly stored array mixes stored
                // numbers with the row's constant default.
                numbers[i] = m_store.ReadInt(m_key, ValueName(value.name, i + 1), value.defaultNumber);
            }
            break;
        }
        case SettingKind::List:
            ReadList(value, record);
            break;
        }
    }

private:
    // Resolves the default of a text row. The screen and colour sources make no sense for a text
    // and fall through to the constant of the row.
    NString DefaultText(const AppSettingDefinition& value) const
    {
        switch (value.defaultFrom)
        {
        case SettingDefault::PicturesFolder:
            return m_environment.PicturesFolder;
        case SettingDefault::AppDataFolder:
            return m_environment.AppDataFolder;
        case SettingDefault::ScanFolder:
            return m_environment.PicturesFolder + u"/TVQ Scan";
        default:
            return NString(value.defaultText);
        }
    }

    // Resolves the default of a number row. With a client width of 1920, ContentViewX gives 998,
    // since 998.4 is truncated.
    int DefaultNumber(const AppSettingDefinition& value) const
    {
        switch (value.defaultFrom)
        {
        case SettingDefault::ContentViewX:
            return static_cast<int>(m_environment.FullScreenWidth * 0.52);
        case SettingDefault::ScreenWidth:
            return m_environment.FullScreenWidth;
        case SettingDefault::ScreenHeightAndCaption:
            return m_environment.FullScreenHeight + m_environment.CaptionHeight;
        case SettingDefault::ScaledByDpi:
            // The product is formed in 64 bits so that it can't overflow before the division. A
            // constant of 20 at 144 DPI becomes 20 * 144 / 96 = 30.
            return static_cast<int>(static_cast<long long>(value.defaultNumber) * m_environment.Dpi / 96);
        case SettingDefault::ButtonFaceColor:
            return m_environment.ButtonFaceColor;
        default:
            return value.defaultNumber;
        }
    }

    void ReadNumber(const AppSettingDefinition& value, int& field) const
    {
        if (value.Has(kSettingNotRead))
        {
            field = 0;
            return;
        }
        field = m_store.ReadInt(m_key, value.name, DefaultNumber(value));
        if (value.Has(kSettingClamped))
        {
            // Clamping comes after the read and so covers a computed default as well as a stored
            // number.
            field = std::clamp(field, value.minimum, value.maximum);
        }
    }

    // A stored text too long for its field is damage: a path cut to fit would name another folder, so the
    // field takes the default instead.
    void ReadFixedText(const AppSettingDefinition& value, WCHAR* field) const
    {
        const NString fallback = DefaultText(value);
        NString text;
        m_store.ReadString(m_key, value.name, fallback, text);
        // The terminator counts towards the units, so a text of exactly that length is already too
        // long: a field of 260 units takes 259. If the default does not fit either, the field
        // becomes empty.
        if (text.GetLength() >= value.units)
        {
            text = fallback.GetLength() < value.units ? fallback : NString();
        }
        // The placeholder is replaced only in memory and only when the system has a default
        // printer; otherwise the word itself stays in the field. The swap follows the length
        // check, so a printer name that is too long is cut by CopyToFixed.
        if (value.Has(kSettingPrinterName) && text.CompareNoCase(u"DefaultPrinter") == 0 &&
            !m_environment.DefaultPrinter.IsEmpty())
        {
            text = m_environment.DefaultPrinter;
        }
        CopyToFixed(field, value.units, text);
    }

    void ReadText(const AppSettingDefinition& value, NString& field) const
    {
        m_store.ReadString(m_key, value.name, DefaultText(value), field);
        // The name Default is accepted without looking at the disk, which ensures that the
        // fallback can't fail its own test.
        if (value.Has(kSettingSkinName) && field.CompareNoCase(u"Default") != 0 && !SkinExists(field))
        {
            field = u"Default";
        }
    }

    // A skin is a folder of "Skins" beside the program holding an INI file of its own name; a name that is
    // not a plain folder name (an imported file may hold anything) is no skin.
    bool SkinExists(const NString& name) const
    {
        if (name.IsEmpty() || name.Find(u'/') >= 0 || name.Compare(u".") == 0 || name.Compare(u"..") == 0)
        {
            return false;
        }
        NString path;
        path.Format(u"%s/Skins/%s/%s.ini", NonNull(m_environment.ProgramFolder), NonNull(name),
                    NonNull(name));
        return PathFileExistsW(path) != FALSE;
    }

    // Reads the count, then the items, then settles the count field. The vectors get only as many
    // items as the clamped count allows: with a maximum of 20, a stored 50 loads 20 items and a
    // stored -1 loads none.
    void ReadList(const AppSettingDefinition& value, AppSettingsRecord& record) const
    {
        const int stored = m_store.ReadInt(m_key, value.name, 0);
        const int count = std::clamp(stored, 0, value.maximum);
        ReadItems(value, value.itemFormat, count, *value.items(record));
        if (value.secondItems)
        {
            ReadItems(value, value.secondItemFormat, count, *value.secondItems(record));
        }
        // A list without a count field is described by the size of its vector alone.
        if (value.field == nullptr)
        {
            return;
        }
        // A negative count loads nothing but is kept: for the open-with list it marks a list the user emptied
        // on purpose, which is then not rebuilt.
        int& countField = *static_cast<int*>(value.field(record));
        countField = stored < 0 ? stored : count;
        if (value.Has(kSettingOpenWithList) && countField == 0)
        {
            std::vector<NString>& paths = *value.items(record);
            std::vector<NString>& descriptions = *value.secondItems(record);
            gHost->AddDefaultOpenWithPrograms(paths, descriptions);
            // The host may have added more paths than descriptions or more programs than the list
            // may hold. Cutting both vectors to the smallest of the three numbers keeps them in
            // step: 12 paths, 11 descriptions and a maximum of 10 leave 10 of each.
            const size_t found =
                std::min({paths.size(), descriptions.size(), static_cast<size_t>(value.maximum)});
            paths.resize(found);
            descriptions.resize(found);
            countField = static_cast<int>(found);
        }
    }

    // Replaces the old contents. A missing item takes the default text instead of being skipped,
    // so the vector ends up with exactly count entries and two parallel lists keep matching
    // positions.
    void ReadItems(const AppSettingDefinition& value, const WCHAR* format, int count,
                   std::vector<NString>& items) const
    {
        const NString fallback = DefaultText(value);
        items.clear();
        items.reserve(count);
        for (int i = 1; i <= count; i++)
        {
            NString item;
            if (value.Has(kSettingScrambledItems))
            {
                m_store.ReadStringScrambled(m_key, ValueName(format, i), fallback, item);
            }
            else
            {
                m_store.ReadString(m_key, ValueName(format, i), fallback, item);
            }
            items.push_back(std::move(item));
        }
    }

    NRegistry& m_store;
    const WCHAR* m_key;
    const AppSettingsEnvironment& m_environment;
};

// Writes one catalogue row at a time and remembers whether any write failed. A failure does not
// stop the walk, so the remaining values still reach the store.
class SettingsWriter
{
public:
    SettingsWriter(NRegistry& store, const WCHAR* key) : m_store(store), m_key(key) {}

    void Write(const AppSettingDefinition& value, AppSettingsRecord& record)
    {
        if (value.Has(kSettingNotSaved))
        {
            return;
        }
        switch (value.kind)
        {
        case SettingKind::Number:
            WriteInt(value.name, StoredNumber(value, *static_cast<int*>(value.field(record))));
            break;
        case SettingKind::Byte:
            WriteInt(value.name, *static_cast<BYTE*>(value.field(record)));
            break;
        case SettingKind::FixedText:
        {
            const WCHAR* field = static_cast<WCHAR*>(value.field(record));
            NString text;
            // The length is measured within units - 1, so the copy does not rely on the array
            // being terminated.
            text.AssignCopy(TextLength(field, value.units - 1), field);
            Check(m_store.WriteString(m_key, value.name, NonNull(text)));
            break;
        }
        case SettingKind::Text:
            Check(
                m_store.WriteString(m_key, value.name, NonNull(*static_cast<NString*>(value.field(record)))));
            break;
        case SettingKind::ScrambledText:
            Check(m_store.WriteStringScrambled(m_key, value.name,
                                               NonNull(*static_cast<NString*>(value.field(record)))));
            break;
        case SettingKind::NumberArray:
        {
            const int* numbers = static_cast<int*>(value.field(record));
            for (int i = 0; i < value.units; i++)
            {
                WriteInt(ValueName(value.name, i + 1), numbers[i]);
            }
            break;
        }
        case SettingKind::List:
            WriteList(value, record);
            break;
        }
    }

    bool Succeeded() const { return m_succeeded; }

private:
    // Translates the number in memory into the one to store without changing the record. Saving as
    // zero goes first; a row saved as maximised turns into 0 or 1, so a field of 5 is stored as 1.
    static int StoredNumber(const AppSettingDefinition& value, int field)
    {
        if (value.Has(kSettingSavedAsZero))
        {
            return 0;
        }
        if (value.Has(kSettingSavedMaximized))
        {
            return field != 0 || gHost->IsMainWindowMaximized() ? 1 : 0;
        }
        return field;
    }

    // Items beyond the count an earlier, longer list left in the store stay there; the load never reads them.
    void WriteList(const AppSettingDefinition& value, AppSettingsRecord& record)
    {
        const std::vector<NString>& items = *value.items(record);
        size_t available = items.size();
        if (value.secondItems)
        {
            // A pair of lists is only as long as its shorter half, or the loop below would index
            // past the end of the other.
            available = std::min(available, value.secondItems(record)->size());
        }
        int count = static_cast<int>(available);
        if (value.field)
        {
            const int countField = *static_cast<int*>(value.field(record));
            // The count field may shorten the list but not lengthen it: a field of 6 with 4 items
            // stores 4. A negative field is written as it stands and the loop then writes no
            // items, which preserves the mark for a list emptied on purpose.
            count = countField < 0 ? countField : std::min(countField, count);
        }
        WriteInt(value.name, count);
        for (int i = 1; i <= count; i++)
        {
            WriteItem(value, ValueName(value.itemFormat, i), items[i - 1]);
            if (value.secondItems)
            {
                WriteItem(value, ValueName(value.secondItemFormat, i), (*value.secondItems(record))[i - 1]);
            }
        }
    }

    void WriteItem(const AppSettingDefinition& value, const NString& name, const NString& item)
    {
        if (value.Has(kSettingScrambledItems))
        {
            Check(m_store.WriteStringScrambled(m_key, name, NonNull(item)));
        }
        else
        {
            Check(m_store.WriteString(m_key, name, NonNull(item)));
        }
    }

    void WriteInt(const WCHAR* name, int number) { Check(m_store.WriteInt(m_key, name, number)); }

    // The write has already happened when its result arrives here, so one failure makes the final
    // result false without skipping later writes.
    void Check(bool written) { m_succeeded = m_succeeded && written; }

    NRegistry& m_store;
    const WCHAR* m_key;
    bool m_succeeded = true;
};

} // namespace

// Starts from the default values of the structure, then fills the three folders. The screen sizes,
// DPI and button colour keep those defaults and the printer name stays empty.
void AppSettingsHost::GetEnvironment(AppSettingsEnvironment& environment)
{
    environment = AppSettingsEnvironment{};
    environment.PicturesFolder = ShellFolder(CSIDL_MYPICTURES);
    environment.AppDataFolder = ShellFolder(CSIDL_APPDATA);
    GetProgramFolder(environment.ProgramFolder);
}

bool AppSettingsHost::IsMainWindowMaximized()
{
    return false;
}

// Adds nothing, so under the built-in host an open-with list with a count of 0 remains empty after
// the load.
void AppSettingsHost::AddDefaultOpenWithPrograms(std::vector<NString>& paths,
                                                 std::vector<NString>& descriptions)
{
}

void SetAppSettingsHost(AppSettingsHost* host)
{
    gHost = host ? host : &gBuiltInHost;
}

bool LoadSettings(bool scramble, const WCHAR* iniFile, const WCHAR* iniSection, const WCHAR* keyPath)
{
    const bool iniMode = iniFile && iniSection;
    // An import reads its file once, not once per value.
    std::optional<ProfileBatch> import;
    if (iniMode)
    {
        import.emplace(iniFile);
    }
    // This test stands before the first write to AppSettings, so a refused import leaves the
    // record as it was.
    if (iniMode && !IniSectionExists(iniFile, iniSection))
    {
        return false;
    }
    AppSettingsEnvironment environment;
    gHost->GetEnvironment(environment);

    NRegistry store(HKEY_CURRENT_USER);
    ConfigureStore(store, scramble, iniFile, iniSection);
    const SettingsReader reader(store, keyPath ? keyPath : kSettingsKeyPath, environment);
    for (const AppSettingDefinition& value : GetAppSettingsCatalogue())
    {
        reader.Read(value, AppSettings);
    }
    return true;
}

bool SaveSettings(bool scramble, const WCHAR* iniFile, const WCHAR* iniSection)
{
    NRegistry store(HKEY_CURRENT_USER);
    ConfigureStore(store, scramble, iniFile, iniSection);
    // An export writes its file once, not once per value.
    std::optional<ProfileBatch> export_;
    if (store.iniMode)
    {
        export_.emplace(iniFile);
    }
    SettingsWriter writer(store, kSettingsKeyPath);
    for (const AppSettingDefinition& value : GetAppSettingsCatalogue())
    {
        writer.Write(value, AppSettings);
    }
    // The registry writes its hive a moment later; the whole record is on disk when the save returns.
    const bool flushed =
        store.iniMode ? export_->Commit() != FALSE : RegFlushKey(HKEY_CURRENT_USER) == ERROR_SUCCESS;
    return writer.Succeeded() && flushed;
}

// Removes stored values row by row, then rebuilds the record from what is left. Rows marked as not
// reset keep their stored values and are read back by the final load.
void ResetSettings()
{
    {
        NRegistry store(HKEY_CURRENT_USER);
        const WCHAR* key = kSettingsKeyPath;
        for (const AppSettingDefinition& value : GetAppSettingsCatalogue())
        {
            if (value.Has(kSettingNotReset))
            {
                continue;
            }
            if (value.kind == SettingKind::NumberArray)
            {
                for (int i = 1; i <= value.units; i++)
                {
                    store.DeleteKey(key, ValueName(value.name, i));
                }
                continue;
            }
            if (value.kind == SettingKind::List)
            {
                // The count has to be read before the line below deletes it, as it tells how many
                // numbered items exist. A negative or missing count means that there are no items
                // to delete.
                const int count = std::clamp(store.ReadInt(key, value.name, 0), 0, value.maximum);
                for (int i = 1; i <= count; i++)
                {
                    store.DeleteKey(key, ValueName(value.itemFormat, i));
                    if (value.secondItemFormat)
                    {
                        store.DeleteKey(key, ValueName(value.secondItemFormat, i));
                    }
                }
            }
            store.DeleteKey(key, value.name);
        }
        for (const WCHAR* name : GetAppSettingsResetToolValues())
        {
            store.DeleteKey(key, name);
        }
    }
    RegFlushKey(HKEY_CURRENT_USER);
    // With no INI file given this reads the product key, where the deleted values now take their
    // defaults.
    LoadSettings(true);
}

void ConstructSettingsRecord()
{
    AppSettings = AppSettingsRecord{};
}
