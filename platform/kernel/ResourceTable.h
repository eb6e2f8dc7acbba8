#pragma once
// The resource table the resource compiler writes into a module (little-endian throughout):
//
//   "TVQRSRC1"                 8 bytes
//   DWORD count
//   count entries, each starting on a 4-byte boundary of the table:
//     type, name               a name: WORD 0xFFFF then the WORD identifier, or a WORD length
//                              (1..256) then that many UTF-16 units
//     WORD language
//     DWORD size               then padding to 4 bytes, the resource's bytes, padding to 4 bytes
//
// The data of every entry starts on a 4-byte boundary, so dialog templates keep their alignment.
#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvq::resources
{
inline constexpr char kTableMagic[8] = {'T', 'V', 'Q', 'R', 'S', 'R', 'C', '1'};
inline constexpr size_t kMaxNameLength = 256;

struct ResourceName
{
    bool isId = true;
    WORD id = 0;
    std::u16string text; // as written; lookups compare ignoring ASCII case
};

struct TableEntry
{
    ResourceName type;
    ResourceName name;
    WORD language = 0;
    const std::uint8_t* data = nullptr; // within the table
    DWORD size = 0;
};

// Reads the whole table; false (and no entries) when any count, length or size runs past its
// end, a name is empty or too long, or the magic is wrong.
bool ReadResourceTable(const void* table, size_t size, std::vector<TableEntry>& entries);
} // namespace tvq::resources
