/*
 * Keeps one in-process table of resource blocks and answers lookups from it. Registration reduces
 * the module to a number and the type and name to canonical strings, then stores a pointer to the
 * caller's bytes; a lookup builds the same keys and compares them. FindResourceExW hands out the
 * address of the matching entry as the resource handle, which LoadResource and SizeofResource cast
 * back. One mutex guards the list while it is searched or changed, and EnumResourceNamesW lets go
 * of it before calling out.
 */
#include "platform/kernel/Resource.h"

#include "platform/kernel/Module.h"
#include "platform/kernel/ResourceTable.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <dlfcn.h>
#include <link.h>

#include <list>
#include <mutex>
#include <string>

namespace
{
// A module as the table knows it: the program, or a shared library by its load address (the
// same whether the library names itself by an address of its own or the loader names it by
// its handle).
using ModuleKey = ULONG_PTR;
constexpr ModuleKey kProgram = 0;

// Module, type, name and language together identify an entry; Enter keeps at most one for each
// such combination.
struct Entry
{
    ModuleKey module;
    std::u16string type; // "#<id>" for identifiers, else the upper-case name
    std::u16string name;
    WORD language;
    const void* data;
    DWORD size;
};

struct Table
{
    std::mutex lock;
    std::list<Entry> entries; // a list: an entry's address is its handle and never moves
};

// The table is built on the first call, so registration may run from static initializers of other
// files, whatever their order.
Table& Resources()
{
    static Table* table = new Table; // never destroyed: resources are used during exit
    return *table;
}

std::u16string IdKey(WORD id)
{
    return u"#" + Utf8ToUtf16(std::to_string(id));
}

// Gives both spellings of an identifier one key: MAKEINTRESOURCEW(7), "#7" and "#007" become "#7",
// while "icon" becomes "ICON". A null pointer would pass for identifier 0, so the public functions
// refuse null before they come here.
std::u16string ResourceKey(LPCWSTR nameOrId)
{
    if (IS_INTRESOURCE(nameOrId))
        return IdKey(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(nameOrId)));
    std::u16string key(U16View(nameOrId));
    // "#123" names the identifier 123, as on Windows.
    if (key.size() > 1 && key[0] == u'#')
    {
        unsigned long value = 0;
        bool digits = true;
        for (size_t i = 1; i < key.size() && digits; ++i)
        {
            digits = key[i] >= u'0' && key[i] <= u'9';
            value = value * 10 + (key[i] - u'0');
            // Stopping at the first value above 0xFFFF keeps the sum from overflowing and the cast
            // below from truncating: "#65535" is an identifier, "#65536" stays a text.
            if (value > 0xFFFF)
                digits = false;
        }
        if (digits)
            return IdKey(static_cast<WORD>(value));
    }
    for (char16_t& c : key)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 0x20);
    return key;
}

std::u16string ResourceKey(const tvq::resources::ResourceName& name)
{
    // A text from a table takes the same path as a caller's, so "#12" written there also means
    // identifier 12. ReadResourceTable refuses zero units inside a name, so c_str() cuts nothing
    // off.
    return name.isId ? IdKey(name.id) : ResourceKey(name.text.c_str());
}

ModuleKey KeyOfHandle(HMODULE module)
{
    if (IsProgramModule(module))
        return kProgram;
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return static_cast<ModuleKey>(-1); // names no module with resources
    // l_addr is the same load offset that dl_iterate_phdr reports as dlpi_addr, so resources
    // entered through KeyOfAddress are found again through a library's handle.
    return map->l_addr ? map->l_addr : kProgram;
}

// Walks the loaded objects and takes the one with a PT_LOAD segment around the address.
ModuleKey KeyOfAddress(const void* address)
{
    struct Search
    {
        ULONG_PTR address;
        int index = 0;
        int found = -1;
        ULONG_PTR base = 0;
    } search{reinterpret_cast<ULONG_PTR>(address)};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data)
        {
            auto* s = static_cast<Search*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                ULONG_PTR start = info->dlpi_addr + segment.p_vaddr;
                // p_memsz rather than the file size, so zero-filled data at the end of a segment
                // counts too; the end address itself is outside.
                if (segment.p_type == PT_LOAD && s->address >= start && s->address < start + segment.p_memsz)
                {
                    s->found = s->index;
                    s->base = info->dlpi_addr;
                    return 1;
                }
            }
            ++s->index;
            return 0;
        },
        &search);
    // The first object is the program itself.
    return search.found <= 0 ? kProgram : search.base;
}

// The caller must hold the table's lock. A repeated entry is updated in place rather than added,
// so a handle given out earlier stays valid and from then on leads to the new bytes.
void Enter(ModuleKey owner, std::u16string typeKey, std::u16string nameKey, WORD language, const void* data,
           DWORD size)
{
    Table& table = Resources();
    for (Entry& entry : table.entries)
    {
        if (entry.module == owner && entry.type == typeKey && entry.name == nameKey && entry.language == language)
        {
            entry.data = data;
            entry.size = size;
            return;
        }
    }
    table.entries.push_back(Entry{owner, std::move(typeKey), std::move(nameKey), language, data, size});
}

// Ranks a language against the one asked for; higher is better. For 0x0409 wanted, 0x0409 gives 4,
// 0x0809 gives 3 (same primary 9), 0x0000 gives 2 and 0x0407 gives 1. The lowest rank is 1, not 0,
// so a resource in an unrelated language is still found when nothing better exists.
int LanguageRank(WORD have, WORD wanted)
{
    if (have == wanted)
        return 4;
    // Neutral is left out here because sharing the neutral primary language says nothing about a
    // match; such entries get 2 below.
    if (PRIMARYLANGID(have) == PRIMARYLANGID(wanted) && PRIMARYLANGID(wanted) != LANG_NEUTRAL)
        return 3;
    if (PRIMARYLANGID(have) == LANG_NEUTRAL)
        return 2;
    return 1;
}
} // namespace

void RegisterResource(HMODULE module, LPCWSTR name, LPCWSTR type, const void* data, DWORD size)
{
    RegisterResourceEx(module, name, type, 0, data, size);
}

void RegisterResourceEx(HMODULE module, LPCWSTR name, LPCWSTR type, WORD language, const void* data, DWORD size)
{
    if (!name || !type)
        return;
    std::lock_guard guard(Resources().lock);
    Enter(KeyOfHandle(module), ResourceKey(type), ResourceKey(name), language, data, size);
}

bool RegisterResourceTable(const void* anchor, const void* table, DWORD size)
{
    std::vector<tvq::resources::TableEntry> entries;
    if (!tvq::resources::ReadResourceTable(table, size, entries))
        return false;
    // The table is parsed before the lock is taken, so a malformed one returns without touching
    // the shared list.
    ModuleKey owner = KeyOfAddress(anchor);
    std::lock_guard guard(Resources().lock);
    for (const auto& entry : entries)
        Enter(owner, ResourceKey(entry.type), ResourceKey(entry.name), entry.language, entry.data, entry.size);
    return true;
}

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language)
{
    if (!name || !type)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Table& table = Resources();
    std::lock_guard guard(table.lock);
    ModuleKey owner = KeyOfHandle(module);
    std::u16string typeKey = ResourceKey(type), nameKey = ResourceKey(name);
    // Remembers whether the module has the type at all, which decides between the two error codes
    // at the end.
    bool typeSeen = false;
    Entry* best = nullptr;
    int bestRank = 0;
    for (Entry& entry : table.entries)
    {
        if (entry.module != owner || entry.type != typeKey)
            continue;
        typeSeen = true;
        if (entry.name != nameKey)
            continue;
        int rank = LanguageRank(entry.language, language);
        // Strictly greater, so among equal ranks the first entered wins; starting at 0 lets the
        // first match of any rank in.
        if (rank > bestRank)
        {
            best = &entry;
            bestRank = rank;
        }
    }
    if (best)
        return reinterpret_cast<HRSRC>(best);
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    // The two functions take type and name in opposite order, hence the swap.
    return FindResourceExW(module, type, name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    if (!resource)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The entry already holds the address of the bytes, so loading is only a cast; the module
    // argument is not consulted.
    return const_cast<void*>(reinterpret_cast<Entry*>(resource)->data);
}

DWORD SizeofResource(HMODULE module, HRSRC resource)
{
    if (!resource)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return reinterpret_cast<Entry*>(resource)->size;
}

LPVOID LockResource(HGLOBAL loaded)
{
    // LoadResource returned the data pointer itself, so there is nothing left to lock.
    return loaded;
}

BOOL FreeResource(HGLOBAL)
{
    return FALSE;
}

BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW procedure, LONG_PTR parameter)
{
    if (!type || !procedure)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Names are copied out under the lock and then walked from the copy, so the procedure may
    // register resources without disturbing the walk; those new names are not visited.
    std::vector<std::u16string> names;
    {
        Table& table = Resources();
        std::lock_guard guard(table.lock);
        const ModuleKey owner = KeyOfHandle(module);
        const std::u16string typeKey = ResourceKey(type);
        for (const Entry& entry : table.entries)
        {
            // A name entered in several languages has several entries but is reported once, at the
            // place of its first entry.
            if (entry.module == owner && entry.type == typeKey &&
                std::find(names.begin(), names.end(), entry.name) == names.end())
                names.push_back(entry.name);
        }
    }
    if (names.empty())
    {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    // The procedure runs outside the table's lock: it may well look resources up itself.
    for (std::u16string& name : names)
    {
        LPWSTR argument = name.data();
        if (name.size() > 1 && name[0] == u'#')
            argument = MAKEINTRESOURCEW(std::stoul(Utf16ToUtf8(name.substr(1))));
        if (!procedure(module, type, argument, parameter))
            break;
    }
    // Also reached when the procedure stopped the walk, so TRUE does not mean that all names were
    // visited.
    return TRUE;
}
