#include "platform/kernel/Resource.h"

#include "platform/kernel/Module.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"

#include <list>
#include <mutex>
#include <string>

namespace
{
struct Entry
{
    HMODULE module;
    std::u16string type; // "#<id>" for identifiers, else the upper-case name
    std::u16string name;
    const void* data;
    DWORD size;
};

struct Table
{
    std::mutex lock;
    std::list<Entry> entries; // a list: an entry's address is its handle and never moves
};

Table& Resources()
{
    static Table* table = new Table; // never destroyed: resources are used during exit
    return *table;
}

std::u16string Key(LPCWSTR nameOrId)
{
    if (IS_INTRESOURCE(nameOrId))
        return u"#" + Utf8ToUtf16(std::to_string(reinterpret_cast<ULONG_PTR>(nameOrId)));
    std::u16string key(U16View(nameOrId));
    // "#123" names the identifier 123, as on Windows.
    for (char16_t& c : key)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 0x20);
    return key;
}

HMODULE Normalise(HMODULE module)
{
    return IsProgramModule(module) ? GetModuleHandleW(nullptr) : module;
}
} // namespace

void RegisterResource(HMODULE module, LPCWSTR name, LPCWSTR type, const void* data, DWORD size)
{
    Table& table = Resources();
    std::lock_guard guard(table.lock);
    HMODULE owner = Normalise(module);
    std::u16string typeKey = Key(type), nameKey = Key(name);
    for (Entry& entry : table.entries)
    {
        if (entry.module == owner && entry.type == typeKey && entry.name == nameKey)
        {
            entry.data = data;
            entry.size = size;
            return;
        }
    }
    table.entries.push_back(Entry{owner, typeKey, nameKey, data, size});
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    if (!name || !type)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Table& table = Resources();
    std::lock_guard guard(table.lock);
    HMODULE owner = Normalise(module);
    std::u16string typeKey = Key(type), nameKey = Key(name);
    bool typeSeen = false;
    for (Entry& entry : table.entries)
    {
        if (entry.module != owner || entry.type != typeKey)
            continue;
        typeSeen = true;
        if (entry.name == nameKey)
            return reinterpret_cast<HRSRC>(&entry);
    }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    if (!resource)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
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
    return loaded;
}
